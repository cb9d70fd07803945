/*
 * Shows timed lyrics in a scroll area and keeps the line being sung in view. The view owns the
 * lines and the current index; the column inside it reads both through a reference, paints the
 * rows and passes clicks to seekTo. Each player status runs follow(), which looks up the line and,
 * only if it changed, repaints two rows and scrolls. Rows must be laid out before any scrolling,
 * because the target comes from their rectangles and the scroll bar's range.
 */
#include "UI/Inspector/SyncedLyricsView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <cmath>

#include "Player/Player.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {
constexpr int kTop = 60;
constexpr int kBottom = 120;
constexpr int kSpacing = 12;
constexpr int kMaxWidth = 700;
// Shared by all views and read by follow() alone; resizing and showing jump without animation in
// any case.
bool animated = true;

QFont currentFont() { return Fonts::text(22, QFont::Bold); }
QFont lineFont() { return Fonts::text(17); }
}  // namespace

// The column of lines, laid out once per width (each row as tall as its text
// in the current line's larger font, so a change of line never moves the rows).
class LyricsColumn : public QWidget {
public:
    explicit LyricsColumn(SyncedLyricsView& view) : QWidget(view.viewport()), view_(view) {
        setCursor(Qt::PointingHandCursor);
    }

    // Builds one rectangle per lyric line in the same order, so a row's index is also its line's
    // index. The rows run downwards without overlap, which the search in paintEvent depends on.
    void layOut(int width) {
        const QFontMetrics m(currentFont());
        // A width of 1000 gives 700, 400 gives 360, and 100 gives 80 instead of 60.
        const int textWidth = std::min(kMaxWidth, std::max(80, width - 40));
        rows_.clear();
        int y = kTop + kSpacing;
        for (const Lyrics::Line& l : view_.lines_) {
            // An empty line gets a note, so its row has a height and can be seen and clicked;
            // paintEvent must draw the same text.
            const QString text = l.text.empty() ? QStringLiteral("♪") : QString::fromStdString(l.text);
            const int h = m.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap | Qt::AlignHCenter, text).height();
            rows_.push_back(QRect((width - textWidth) / 2, y, textWidth, h));
            y += h + kSpacing;
        }
        // The space below the last row lets the final lines scroll up towards the middle. The
        // scroll area does not resize its widget here, so this size sets the scroll range.
        setFixedSize(width, y + kBottom);
    }
    // An index outside the rows gives a null rectangle.
    QRect row(int i) const { return i >= 0 && size_t(i) < rows_.size() ? rows_[size_t(i)] : QRect(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto cur = view_.current_;
        // In the look of the window the drawer lies in.
        const bool dark = Theme::isDark(palette());
        const QColor accent = Theme::dyn(ThemePalette::accent, dark);
        QColor before = Theme::dyn(ThemePalette::muted, dark);
        before.setAlphaF(0.7f);
        QColor after = Theme::dyn(ThemePalette::text, dark);
        after.setAlphaF(0.75f);
        // Only the rows in the exposed band: the column may hold thousands.
        auto first = std::lower_bound(rows_.begin(), rows_.end(), event->rect().top(),
                                      [](const QRect& r, int top) { return r.bottom() < top; });
        // Starts at the first row that reaches into the band and stops at the first one below it.
        for (auto it = first; it != rows_.end() && it->top() <= event->rect().bottom(); ++it) {
            const int i = int(it - rows_.begin());
            const Lyrics::Line& l = view_.lines_[size_t(i)];
            const bool isCurrent = cur && *cur == i;
            p.setFont(isCurrent ? currentFont() : lineFont());
            // Before the first line there is no current index, and every row takes the colour of
            // lines still to come.
            p.setPen(isCurrent ? accent : (cur && i < *cur) ? before : after);
            p.drawText(*it, Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignVCenter,
                       l.text.empty() ? QStringLiteral("♪") : QString::fromStdString(l.text));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        // Each row's target reaches 6 up and 6 down, half the spacing, so neighbouring targets
        // meet without a gap or an overlap. The 1000 on either side lets a click beside the text
        // count too.
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].adjusted(-1000, -kSpacing / 2, 1000, kSpacing / 2).contains(at)) {
                view_.seekTo(int(i));
                return;
            }
    }

private:
    SyncedLyricsView& view_;
    std::vector<QRect> rows_;
};

SyncedLyricsView::SyncedLyricsView(Player& player, std::vector<Lyrics::Line> lines, QWidget* parent)
    : QScrollArea(parent), player_(player), lines_(std::move(lines)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    column_ = new LyricsColumn(*this);
    setWidget(column_);
    setWidgetResizable(false);
    animation_ = new QPropertyAnimation(verticalScrollBar(), "value", this);
    animation_->setDuration(400);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    // The viewport may not have its final width yet, hence the floor of 200; resizeEvent lays the
    // rows out again.
    column_->layOut(std::max(200, viewport()->width()));
    // Set directly instead of through follow(), so nothing scrolls yet; showEvent does the first
    // positioning.
    current_ = current(lines_, player_.live().status().position);
    connect(&player_.live(), &PlaybackState::statusChanged, this, &SyncedLyricsView::follow);
}

void SyncedLyricsView::setAnimated(bool on) { animated = on; }

std::optional<int> SyncedLyricsView::current(const std::vector<Lyrics::Line>& lines, double position) {
    // Converted to int before subtracting, so an empty list gives high = -1 and the loop is
    // skipped.
    int low = 0, high = int(lines.size()) - 1;
    std::optional<int> answer;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (position + kLead >= lines[size_t(middle)].time) {
            answer = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return answer;
}

QRect SyncedLyricsView::rowRect(int line) const { return column_->row(line); }

void SyncedLyricsView::follow() {
    const std::optional<int> now = current(lines_, player_.live().status().position);
    if (now == current_) return;
    const auto old = current_;
    // Must be set before scrollToCurrent, which reads it.
    current_ = now;
    for (auto r : {old, now})
        if (r) column_->update(column_->row(*r).adjusted(-4, -4, 4, 4));
    // After a seek to before the first line there is no row to centre, and the scroll position
    // stays.
    if (now) scrollToCurrent(animated);
}

void SyncedLyricsView::scrollToCurrent(bool animate) {
    if (!current_) return;
    const QRect r = column_->row(*current_);
    // Puts the row's middle at the viewport's middle: a centre at 900 in a viewport of 400 gives
    // 700, or 600 if the bar ends there. The first lines clamp to 0.
    target_ = std::clamp(r.center().y() - viewport()->height() / 2, 0, verticalScrollBar()->maximum());
    // A scroll still running would go on writing the bar's value and undo a jump.
    animation_->stop();
    if (!animate) {
        verticalScrollBar()->setValue(target_);
        return;
    }
    // Starts from where the bar is now, so an interrupted scroll carries on from that point.
    animation_->setStartValue(verticalScrollBar()->value());
    animation_->setEndValue(target_);
    animation_->start();
}

// The index is not checked; the column passes only indices of its rows, which match the lines.
void SyncedLyricsView::seekTo(int line) { player_.seek(lines_[size_t(line)].time); }

void SyncedLyricsView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // A new width changes the wrapping and so the position of the rows, which is why the current
    // line is centred again afterwards.
    column_->layOut(viewport()->width());
    scrollToCurrent(false);
}

void SyncedLyricsView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    scrollToCurrent(false);
}

}  // namespace quavel
