/*
 * Builds the start page as one scrolling column of sections and keeps them filled from a HomeFeed.
 * A period chosen in the breakdown goes to the feed, and the feed's digestChanged signal comes
 * back to apply, which hands one digest to the sections. checkWeek may move the period to all
 * time, both at construction and when the page is shown again. The view paints its own background
 * from a cached pixmap.
 */
#include "UI/Pages/HomeView.h"

#include <QDateTime>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Library/HomeFeed.h"
#include "Library/Library.h"
#include "Platform/Clock.h"
#include "Records/AppNav.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/PageFrame.h"
#include "UI/Pages/HomeBreakdown.h"
#include "UI/Pages/HomeGenres.h"
#include "UI/Pages/HomeHeader.h"
#include "UI/Pages/HomeListeningTime.h"
#include "UI/Pages/HomeRecentActivity.h"
#include "UI/Pages/HomeRecentArtists.h"
#include "UI/Pages/HomeStatCards.h"
#include "UI/Pages/ListenLaterCard.h"

namespace quavel {
// The clock is kept by reference, so one passed in `sources` must outlive the view. Clock and full
// name have fallbacks here.
HomeView::HomeView(const PageContext& context, Sources sources, QWidget* parent)
    : QWidget(parent), context_(context), clock_(sources.clock ? *sources.clock : Clock::system()),
      fullName_(sources.fullName ? *sources.fullName : HomeHeader::fullName()) {
    setObjectName(QStringLiteral("HomeView"));
    setPalette(PageFrame::darkPalette());
    AppNav& nav = context_.nav ? *context_.nav : AppNav::shared();
    // The library, the statistics and the log are dereferenced without a fallback, so the caller
    // must supply all three.
    feed_ = std::make_unique<HomeFeed>(*context_.library, *sources.stats, *sources.log, clock_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // A bar that is always there keeps the viewport's width the same whether the content needs
    // scrolling or not.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the viewport from filling its own background over what paintEvent draws.
    scroll_->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);

    column_ = new QWidget;
    auto* page = new PageFrame::CentredColumn(column_, kMaxColumn);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(44, 28, 44, 28);
    stack->setSpacing(56);

    header_ = new HomeHeader(column_);
    stack->addWidget(header_);
    stats_ = new HomeStatCards(nav, column_);
    stack->addWidget(stats_);
    recent_ = new HomeRecentActivity(context_, nav, column_);
    stack->addWidget(recent_);
    later_ = new ListenLaterCard(context_, column_);
    stack->addWidget(later_);
    time_ = new HomeListeningTime(column_);
    stack->addWidget(time_);
    breakdown_ = new HomeBreakdown(context_, sources.portraits, column_);
    stack->addWidget(breakdown_);
    artists_ = new HomeRecentArtists(context_, nav, sources.portraits, column_);
    stack->addWidget(artists_);
    genres_ = new HomeGenres(context_, column_);
    stack->addWidget(genres_);
    // Takes up spare height, so the sections stay at the top in a tall window.
    stack->addStretch(1);
    // The scroll area becomes the owner of the page, and with it of the column and its sections.
    scroll_->setWidget(page);

    // The clock counts in seconds and Qt wants milliseconds: 1.5 becomes 1500. Setting this now
    // gives the header its greeting before the first digest is there.
    header_->setMoment(QDateTime::fromMSecsSinceEpoch(qint64(clock_.now() * 1000)), fullName_);
    connect(breakdown_, &HomeBreakdown::periodChosen, feed_.get(), &HomeFeed::setPeriod);
    connect(feed_.get(), &HomeFeed::digestChanged, this, &HomeView::apply);
    // Needs breakdown_ and feed_, and runs after the connections so that a digest following the
    // change of period reaches apply.
    checkWeek();
}

// Defined here because the header only forward-declares HomeFeed, and unique_ptr needs the full
// type to delete it.
HomeView::~HomeView() = default;

void HomeView::checkWeek() {
    // With nothing heard in the last week the breakdown opens on all time.
    if (!feed_->listenedLastWeek()) {
        // Breakdown and feed are both told, so that the period on show and the one being worked
        // out agree. The change goes one way: plays in the last week leave the current period
        // alone.
        breakdown_->setPeriod(ListeningBreakdown::Period::all);
        feed_->setPeriod(ListeningBreakdown::Period::all);
    }
}

void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; they leave the chosen period as it is.
    if (!event->spontaneous()) checkWeek();
}

void HomeView::apply() {
    const auto digest = feed_->digest();
    // Without a digest the sections keep what they show, and applied_ does not count the call.
    if (!digest) return;
    ++applied_;
    // Read once, so the header and the recent activity work from the same moment.
    const double now = clock_.now();
    header_->setMoment(QDateTime::fromMSecsSinceEpoch(qint64(now * 1000)), fullName_);
    stats_->setDigest(*digest);
    recent_->setDigest(*digest, now);
    time_->setWeeks(digest->weeks);
    // A digest of a period left meanwhile is followed by one of the chosen period.
    if (digest->period == feed_->period()) breakdown_->setBreakdown(digest->period, digest->breakdown, digest->artistCovers);
    artists_->setNames(digest->recentArtists, digest->artistCovers);
    genres_->setShelves(digest->genres);
}

void HomeView::paintEvent(QPaintEvent* event) {
    // The glows are drawn once per size: a repaint of a card copies its part.
    const qreal dpr = devicePixelRatioF();
    // The pixmap is measured in device pixels: a view of 1000 × 800 at a ratio of 1.5 needs 1500 ×
    // 1200. Comparing that size also catches a move to a screen with another ratio.
    if (background_.size() != size() * dpr) {
        background_ = QPixmap(size() * dpr);
        // Must be set before painting, so that paintBackground can work in the widget's own
        // coordinates.
        background_.setDevicePixelRatio(dpr);
        paintBackground(background_);
    }
    // The target is in widget coordinates but the source in device pixels. At a ratio of 2, an
    // area at (10, 20) of 100 × 50 is read from (20, 40) with 200 × 100.
    QPainter(this).drawPixmap(event->rect(), background_, QRectF(QPointF(event->rect().topLeft()) * dpr, QSizeF(event->rect().size()) * dpr));
}

void HomeView::paintBackground(QPixmap& target) const {
    QPainter p(&target);
    p.fillRect(rect(), HomeStyle::bg());
    // `unit` is a fraction of the view's size and `radius` an absolute length, so the glow moves
    // with a resize but does not grow. Both stops use the same colour and only the alpha falls to
    // 0, which fades it without a shift in tint.
    auto glow = [&](QPointF unit, double radius, QColor color, double alpha) {
        const QPointF centre(unit.x() * width(), unit.y() * height());
        QRadialGradient g(centre, radius);
        color.setAlphaF(float(alpha));
        g.setColorAt(0, color);
        color.setAlphaF(0);
        g.setColorAt(1, color);
        p.fillRect(rect(), g);
    };
    glow({0.85, 0}, 700, HomeStyle::magenta(), 0.16);
    glow({0.1, 0}, 600, HomeStyle::copper(), 0.14);
}

}  // namespace quavel
