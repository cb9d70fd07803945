/*
 * Builds the card for one session item and sends each edit back to the session under that item's
 * id. The constructor copies the id and the unmatched rows, so the card keeps no pointer into the
 * session's items, whose storage can move as results arrive. The controls are filled once, at
 * construction; later only the list of unmatched rows is made and destroyed, as the disclosure is
 * clicked.
 */
#include "UI/Playlists/ImportItemCard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/PageLook.h"

namespace quavel {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Green when every row was found, orange when some were, red when none were.
QColor (*countColor(size_t matched, size_t missing))() {
    // Nothing missing gives green even for 0 of 0; the matched count decides only between orange
    // and red.
    if (missing == 0) return &Theme::good;
    return matched > 0 ? &Theme::warn : &Theme::bad;
}

}  // namespace

ImportItemCard::ImportItemCard(PlaylistImportSession& session, const PlaylistImportSession::Item& item,
                               QWidget* parent)
    : QFrame(parent), session_(session), id_(item.id), missing_(item.result.missing) {
    setObjectName(QStringLiteral("importItem"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    name_ = new QLineEdit(q(item.name), this);
    name_->setPlaceholderText(PageLook::loc("Nombre"));
    name_->setMaximumWidth(260);
    // textEdited fires only for typing by the user, so setting the text from code does not reach
    // the session.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { session_.setName(id_, text.toStdString()); });
    row->addWidget(name_, 1);

    target_ = new QComboBox(this);
    for (auto target : PlaylistImportSession::kTargets)
        target_->addItem(PageLook::loc(PlaylistImportSession::rawValue(target)), int(target));
    // The enum value serves as the index because kTargets lists the targets in enum order: both is
    // 2 and sits in row 2. It is set before the connection below, so building the card writes
    // nothing to the session.
    target_->setCurrentIndex(int(item.target));
    target_->setFixedWidth(170);
    connect(target_, &QComboBox::currentIndexChanged, this, [this](int index) {
        session_.setTarget(id_, PlaylistImportSession::Target(target_->itemData(index).toInt()));
    });
    row->addWidget(target_);
    row->addStretch(1);

    // The total is the sum of both parts: 7 matched and 3 missing read "7 de 10".
    const size_t matched = item.result.matched.size();
    count_ = new QLabel(PageLook::loc("%@ de %@", {std::to_string(matched), std::to_string(matched + missing_.size())}),
                        this);
    count_->setObjectName(QStringLiteral("importCount"));
    count_->setFont(Fonts::mono(13));
    PageLook::tint(*count_, countColor(matched, missing_.size()));
    row->addWidget(count_);
    column_->addLayout(row);

    if (!missing_.empty()) {
        disclosure_ = new QToolButton(this);
        disclosure_->setObjectName(QStringLiteral("missingDisclosure"));
        disclosure_->setText(PageLook::loc("%@ sin encontrar", {std::to_string(missing_.size())}));
        disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        disclosure_->setAutoRaise(true);
        disclosure_->setFont(Fonts::text(12));
        connect(disclosure_, &QToolButton::clicked, this, [this] {
            // Whether the list exists is the open state, so a click on a closed card asks to open
            // it. The session is told too, so that a card made later for the same item starts the
            // same way.
            const bool on = missingList_ == nullptr;
            session_.setShowMissing(id_, on);
            showMissing(on);
        });
        column_->addWidget(disclosure_, 0, Qt::AlignLeft);
        showMissing(item.showMissing);
    }
}

QString ImportItemCard::missingText(const PlaylistImport::Row& row) {
    QStringList parts;
    // Empty fields leave no stray separator: artist "A", no title and album "B" give "A — B".
    for (const std::string* part : {&row.artist, &row.title, &row.album})
        if (!part->empty()) parts << q(*part);
    return parts.isEmpty() ? q(row.path) : parts.join(QStringLiteral(" — "));
}

// Makes the list match the wanted state by dropping the old one and, if shown, building a new one.
// It needs disclosure_, so it may run only on a card with missing rows.
void ImportItemCard::showMissing(bool shown) {
    disclosure_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    delete missingList_;
    missingList_ = nullptr;
    if (!shown) return;
    // Built only while open: a file may have thousands of rows not found.
    missingList_ = new QWidget(this);
    auto* list = new QVBoxLayout(missingList_);
    list->setContentsMargins(18, 0, 0, 0);
    list->setSpacing(2);
    // With 5000 rows missing, 200 labels are made, while the disclosure's text still says 5000.
    const size_t shownRows = std::min(missing_.size(), size_t(kMissingShown));
    for (size_t i = 0; i < shownRows; ++i) {
        auto* label = new QLabel(missingText(missing_[i]), missingList_);
        label->setFont(Fonts::text(11));
        // Names come from the imported file, so plain text keeps anything that looks like markup
        // from being rendered as such.
        label->setTextFormat(Qt::PlainText);
        // Overrides the label's own minimum, which is as wide as its text, so a long row is cut
        // off instead of widening the card.
        label->setMinimumWidth(1);
        PageLook::tint(*label, &Theme::muted);
        list->addWidget(label);
    }
    column_->addWidget(missingList_);
    missingList_->show();
}

QStringList ImportItemCard::missingShown() const {
    QStringList out;
    if (!missingList_) return out;
    for (auto* label : missingList_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) out << label->text();
    return out;
}

void ImportItemCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour is read at each paint, so a repaint after a theme change picks up the new one.
    QColor fill = Theme::text();
    fill.setAlphaF(0.05f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, fill);
}

}  // namespace quavel
