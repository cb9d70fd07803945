#include "UI/PlayerWindows/UpNextCard.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Player/Player.h"
#include "Records/Loc.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/PlayerText.h"
#include "UI/PlayerWindows/WindowLook.h"

#include <algorithm>

namespace quavel {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr int kRowHeight = 44;
// A row and the space below it: the list scrolls by whole rows and shows whole rows.
constexpr int kRowPitch = kRowHeight + 8;
constexpr int kMargin = 18, kCompactMargin = 12;

// One upcoming entry: cover, title over artist, duration.
class UpNextRow : public QAbstractButton {
public:
    UpNextRow(ArtworkStore* covers, QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(kRowHeight);
        cover_ = new ArtworkView(std::nullopt, 120, 3, this, covers);
        cover_->setGeometry(0, 0, 44, 44);
        cover_->setAlwaysDark(true);
        cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setTrack(const Track& track) {
        cover_->setTrack(track);
        title_ = q(track.displayTitle());
        artist_ = q(track.displayArtist());
        duration_ = q(PlayerText::time(track.duration));
        setText(title_);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFont titleFont = Fonts::text(15), artistFont = Fonts::text(14), timeFont = Fonts::mono(14);
        const QFontMetrics tm(titleFont), am(artistFont), dm(timeFont);
        const int dw = dm.horizontalAdvance(duration_);
        const int x = 44 + 14;
        const int w = std::max(width() - x - 14 - dw, 10);
        const int top = (height() - tm.height() - 3 - am.height()) / 2;
        p.setFont(titleFont);
        p.setPen(Graphite::text());
        p.drawText(QRect(x, top, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tm.elidedText(title_, Qt::ElideRight, w));
        p.setFont(artistFont);
        p.setPen(Graphite::sub());
        p.drawText(QRect(x, top + tm.height() + 3, w, am.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   am.elidedText(artist_, Qt::ElideRight, w));
        p.setFont(timeFont);
        p.drawText(QRect(width() - dw, 0, dw, height()), Qt::AlignRight | Qt::AlignVCenter, duration_);
    }

private:
    ArtworkView* cover_;
    QString title_, artist_, duration_;
};

}  // namespace

UpNextCard::Window UpNextCard::upcoming(std::optional<int> index, size_t queueSize) {
    const size_t start = index && *index >= 0 ? size_t(*index) + 1 : 0;
    if (start >= queueSize) return {start, 0};
    return {start, std::min(queueSize - start, kMaxRows)};
}

UpNextCard::UpNextCard(Player& player, ArtworkStore* covers, QWidget* parent)
    : QWidget(parent), player_(player), covers_(covers) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* caption = new QLabel(q(Loc::translate("A CONTINUACIÓN")), this);
    QFont captionFont = Fonts::text(13, QFont::Medium);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    caption->setFont(captionFont);
    WindowLook::tint(caption, Graphite::sub());
    auto* clear = new QPushButton(q(Loc::translate("Limpiar")), this);
    clear->setFlat(true);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setFont(Fonts::text(14));
    clear->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                             .arg(Graphite::dim().name()));
    connect(clear, &QPushButton::clicked, this, [this] { player_.clearUpcoming(); });
    clear_ = clear;
    header->addWidget(caption);
    header->addStretch();
    header->addWidget(clear);
    column->addLayout(header);

    empty_ = new QLabel(q(Loc::translate("No hay nada más en la cola.")), this);
    empty_->setFont(Fonts::text(14));
    empty_->setContentsMargins(0, 8, 0, 8);
    WindowLook::tint(empty_, Graphite::dim());
    column->addWidget(empty_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    WindowLook::fillOwnBackground(content, Graphite::panel());
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, kRowPitch - kRowHeight);
    rows_->setSpacing(kRowPitch - kRowHeight);
    rows_->addStretch(1);
    scroll_->setWidget(content);
    WindowLook::fillOwnBackground(scroll_->viewport(), Graphite::panel());
    scroll_->verticalScrollBar()->setSingleStep(kRowPitch);
    // On a short window the list keeps one row in view and scrolls the rest.
    scroll_->setMinimumHeight(kRowPitch);
    column->addWidget(scroll_, 1);
    column->addStretch(0);

    setCompact(false);

    connect(&player_, &Player::changed, this, &UpNextCard::follow);
    connect(&player_.live(), &PlaybackState::statusChanged, this, &UpNextCard::follow);
    follow();
}

void UpNextCard::follow() {
    const std::vector<Track>& queue = player_.queue();
    const Window window = upcoming(player_.live().status().index, queue.size());
    // Compared by position and track id, without copying a track.
    bool same = built_ && window == window_ && shown_.size() == window.count;
    for (size_t i = 0; same && i < window.count; ++i) same = shown_[i] == queue[window.start + i].id;
    if (same) return;
    built_ = true;
    ++rebuilds_;
    window_ = window;
    // The at most 40 entries shown, copied once.
    const std::vector<Track> entries(queue.begin() + std::ptrdiff_t(window.start),
                                     queue.begin() + std::ptrdiff_t(window.start + window.count));
    const size_t rowsBefore = shown_.size();
    shown_.clear();
    for (const Track& t : entries) shown_.push_back(t.id);
    while (rowWidgets_.size() < entries.size()) {
        auto* row = new UpNextRow(covers_, scroll_->widget());
        const size_t offset = rowWidgets_.size();
        // The target is the row's index when it was made, not one read again at the click.
        connect(row, &QAbstractButton::clicked, this, [this, offset] {
            if (offset < shown_.size()) player_.jump(rowTarget(offset));
        });
        rows_->insertWidget(int(offset), row);
        rowWidgets_.push_back(row);
    }
    for (size_t i = 0; i < rowWidgets_.size(); ++i) {
        rowWidgets_[i]->setVisible(i < entries.size());
        if (i < entries.size()) static_cast<UpNextRow*>(rowWidgets_[i])->setTrack(entries[i]);
    }
    empty_->setVisible(entries.empty());
    scroll_->setVisible(!entries.empty());
    fitRows();
    if (shown_.size() != rowsBefore) emit rowsChanged();
}

int UpNextCard::secondRowHeight() const { return shown_.size() >= 2 ? kRowPitch : 0; }

void UpNextCard::setCompact(bool compact) {
    const int margin = compact ? kCompactMargin : kMargin;
    // The list's last row is followed by its own space.
    layout()->setContentsMargins(margin, margin, margin, margin - (kRowPitch - kRowHeight));
    fitRows();
}

int UpNextCard::compactSaving() { return 2 * (kMargin - kCompactMargin); }

int UpNextCard::aroundRows() const {
    const QMargins m = layout()->contentsMargins();
    return m.top() + layout()->itemAt(0)->sizeHint().height() + layout()->spacing() + m.bottom();
}

void UpNextCard::setRoom(int room) {
    const int fit = std::max((room - aroundRows()) / kRowPitch, 1);
    setMaximumHeight(int(shown_.size()) > fit ? aroundRows() + fit * kRowPitch : QWIDGETSIZE_MAX);
}

void UpNextCard::fitRows() {
    // The list shows whole rows: all of them when they fit, else as many as
    // the card's room holds (one at least), and scrolls the rest by rows. A
    // row cut through its lines reads as a fault, and a list that scrolls by a
    // few pixels has nothing to show. The card ends below the last row in view.
    const int rows = std::max(int(shown_.size()), 1);
    const int fit = std::clamp((height() - aroundRows()) / kRowPitch, 1, rows);
    scroll_->setMaximumHeight(fit * kRowPitch);
    // A bar only while a row is out of view: one the list showed while it
    // was shorter would stay over rows that all fit now.
    scroll_->setVerticalScrollBarPolicy(fit < int(shown_.size()) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    update();
}

void UpNextCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitRows();
}

QAbstractButton* UpNextCard::row(size_t offset) const {
    return offset < shown_.size() ? rowWidgets_[offset] : nullptr;
}

QString UpNextCard::rowTitle(size_t offset) const {
    return offset < shown_.size() ? rowWidgets_[offset]->text() : QString();
}

bool UpNextCard::showsEmptyText() const { return empty_->isVisibleTo(this); }

void UpNextCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QWidget* last = scroll_->isVisibleTo(this) ? static_cast<QWidget*>(scroll_) : empty_;
    const int bottom = std::min(height(), last->geometry().bottom() + 1 + layout()->contentsMargins().bottom());
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), bottom), 10, 10);
    p.fillPath(path, Graphite::panel());
}

}  // namespace quavel
