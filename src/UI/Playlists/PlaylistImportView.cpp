/*
 * Shows an import session as a dialog and keeps it in step through the session's two signals.
 * followItems brings the cards up to date with the items, and followState does the same for the
 * reading row, the error messages and the summary; both set the import button from canApply. Edits
 * run the other way, from each card straight into the session. The view keeps no copy of the
 * import's state, so the session, store and stats must outlive it.
 */
#include "UI/Playlists/PlaylistImportView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"
#include "UI/Pages/PageLook.h"
#include "UI/Playlists/ImportItemCard.h"
#include "UI/Playlists/PlaylistImportSession.h"

namespace quavel {

PlaylistImportView::PlaylistImportView(PlaylistImportSession& session, PlaylistStore& store, PlayStats& stats,
                                       QWidget* parent)
    : QDialog(parent), session_(session), store_(store), stats_(stats) {
    setObjectName(QStringLiteral("PlaylistImportView"));
    // A window of its own: it takes the theme's colours itself, now and on every change.
    const auto recolour = [this] { setPalette(Theme::palette(Theme::isDark())); };
    // Called once by hand, since the signal below reports only later changes.
    recolour();
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, recolour);
    setWindowTitle(PageLook::loc("Importar listas"));
    setSizeGripEnabled(true);
    setMinimumSize(560, 420);
    resize(640, 520);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* heading = new QLabel(PageLook::loc("Importar listas"), this);
    heading->setFont(Fonts::text(20, QFont::DemiBold));
    column->addWidget(heading);
    auto* about = PageLook::mutedLabel(
        PageLook::loc("Quavel busca cada canción en tu biblioteca por la ruta del archivo o, si no la hay, por título, "
                      "artista, álbum y duración."),
        this);
    about->setWordWrap(true);
    column->addWidget(about);

    reading_ = new QWidget(this);
    auto* readingRow = new QHBoxLayout(reading_);
    readingRow->setContentsMargins(0, 0, 0, 0);
    readingRow->setSpacing(8);
    auto* spinner = new QProgressBar(reading_);
    // An empty range makes the bar show endless activity, as no share of the work done is known
    // here.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(32, 6);
    readingRow->addWidget(spinner);
    readingRow->addWidget(new QLabel(PageLook::loc("Leyendo…"), reading_));
    readingRow->addStretch(1);
    column->addWidget(reading_);

    errors_ = new QWidget(this);
    auto* errorColumn = new QVBoxLayout(errors_);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(4);
    column->addWidget(errors_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("importItems"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the cards' controls, not to the bare list
    scroll->setWidgetResizable(true);
    // A bar that is always there keeps the cards from changing width when their number grows past
    // the visible height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* cards = new QWidget(scroll);
    cardColumn_ = new QVBoxLayout(cards);
    cardColumn_->setContentsMargins(0, 0, 0, 0);
    cardColumn_->setSpacing(12);
    // Takes up the free height so that few cards stay at the top. It must remain the last entry,
    // because followItems inserts in front of it.
    cardColumn_->addStretch(1);
    scroll->setWidget(cards);
    column->addWidget(scroll, 1);

    done_ = new QLabel(this);
    done_->setObjectName(QStringLiteral("importDone"));
    PageLook::tint(*done_, &Theme::good);
    column->addWidget(done_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = new QPushButton(PageLook::loc("Cerrar"), this);
    // Dialog buttons are auto-default unless told otherwise, and a focused one would then take the
    // Return key from the import button.
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close_);
    import_ = new QPushButton(PageLook::loc("Importar"), this);
    import_->setAutoDefault(false);
    import_->setDefault(true);
    connect(import_, &QPushButton::clicked, this, &PlaylistImportView::apply);
    buttons->addWidget(import_);
    column->addLayout(buttons);

    connect(&session_, &PlaylistImportSession::itemsChanged, this, &PlaylistImportView::followItems);
    connect(&session_, &PlaylistImportSession::stateChanged, this, &PlaylistImportView::followState);
    // The session may already hold items or be reading when the window opens, so both run once
    // now. They need the widgets made above, hence their place at the end.
    followItems();
    followState();
}

// Read from the layout, so the order is the one on screen. The closing stretch has no widget and
// fails the cast, which leaves it out.
std::vector<ImportItemCard*> PlaylistImportView::cards() const {
    std::vector<ImportItemCard*> out;
    for (int i = 0; i < cardColumn_->count(); ++i)
        if (auto* card = qobject_cast<ImportItemCard*>(cardColumn_->itemAt(i)->widget())) out.push_back(card);
    return out;
}

QStringList PlaylistImportView::errorTexts() const {
    QStringList out;
    for (auto* label : errors_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) out << label->text();
    return out;
}

void PlaylistImportView::apply() {
    // Checked again here because apply is public and can be called without going through the
    // button.
    if (session_.canApply()) session_.apply(store_, stats_);
}

void PlaylistImportView::followItems() {
    // Cards already shown stay (with their edits and focus); new items get theirs.
    std::vector<ImportItemCard*> shown = cards();
    const auto& items = session_.items();
    // Cards can stay only if they match the first items one by one. With cards A and B and items
    // A, B and C, both stay and only C is built. After begin the items are empty, 2 <= 0 fails,
    // and all the cards go.
    bool same = shown.size() <= items.size();
    for (size_t i = 0; same && i < shown.size(); ++i) same = shown[i]->property("item").toString() ==
                                                             QString::fromStdString(items[i].id.text());
    if (!same) {
        // Deleting a widget also takes it out of its layout, so cardColumn_ is left with just the
        // stretch.
        for (ImportItemCard* card : shown) delete card;
        shown.clear();
    }
    QWidget* host = cardColumn_->parentWidget();
    for (size_t i = shown.size(); i < items.size(); ++i) {
        auto* card = new ImportItemCard(session_, items[i], host);
        // This id is what the comparison above reads on the next call; without it, every call
        // would rebuild all the cards.
        card->setProperty("item", QString::fromStdString(items[i].id.text()));
        // Before the closing stretch.
        cardColumn_->insertWidget(cardColumn_->count() - 1, card);
        // A child created under a parent that is already visible starts hidden.
        card->show();
    }
    import_->setEnabled(session_.canApply());
}

void PlaylistImportView::followState() {
    reading_->setVisible(session_.busy());
    // The labels are rebuilt from the whole list each time. findChildren returns a list of its
    // own, so deleting while going through it is fine.
    for (auto* label : errors_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) delete label;
    for (const std::string& message : session_.errors()) {
        auto* label = new QLabel(QString::fromStdString(message), errors_);
        label->setWordWrap(true);
        PageLook::tint(*label, &Theme::warn);
        errors_->layout()->addWidget(label);
        label->show();
    }
    // Hidden when empty, so the column leaves no gap for it.
    errors_->setVisible(!session_.errors().empty());
    done_->setText(session_.done() ? QString::fromStdString(*session_.done()) : QString());
    done_->setVisible(session_.done().has_value());
    // This is what enables the button after reading: while results arrive the session is busy and
    // canApply is false, and finish sends only stateChanged.
    import_->setEnabled(session_.canApply());
}

}  // namespace quavel
