/*
 * Turns a finished listening breakdown into a card with a picker and either three panels or a
 * single message. Every breakdown enters through setBreakdown, which first lets updateInPlace push
 * new numbers into the existing bars and donut. When the period or the listed names differ, the
 * panels are thrown away and built again. The rows, bars and donut are plain pointers into the
 * panels' widget tree, so they are reset together with it. Picking a period only records it and
 * emits periodChosen; the card changes when the next breakdown is handed in.
 */
#include "UI/Pages/HomeBreakdown.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <limits>

#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AdaptiveGridLayout.h"
#include "UI/Pages/ArtistPhoto.h"
#include "UI/Pages/HomeCharts.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLink.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/ReflowLayout.h"

namespace quavel {
namespace {

using Period = ListeningBreakdown::Period;

// A panel's least width: its picture, a bar row and its padding.
constexpr int kPanelWidth = 300;

// A framed panel on the page background.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps its outer
        // half inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        QColor fill = HomeStyle::bg();
        fill.setAlphaF(0.7f);
        p.fillPath(shape, fill);
        p.setPen(QPen(HomeStyle::line(), 1));
        p.drawPath(shape);
    }
};

// A row that opens a page when clicked.
using LinkRow = PageLink;

}  // namespace

HomeBreakdown::HomeBreakdown(const PageContext& context, ArtistPortraits* portraits, QWidget* parent)
    : QWidget(parent), context_(context), portraits_(portraits) {
    setObjectName(QStringLiteral("ListeningBreakdown"));
    auto* column = HomeParts::cardColumn(*this, 26);
    QWidget* card = column->parentWidget();
    // The period picker beside the title, or under it on a narrow page.
    auto* header = new ReflowLayout(22, 14);
    header->addPart(new SectionTitle(PageLook::loc("Estadísticas"), PageLook::loc("Lo que has estado escuchando"), card),
                    1);
    picker_ = new QComboBox(card);
    picker_->setFixedWidth(170);
    // Each item carries its period as data, while setPeriod uses the period's number as the item
    // index. Both agree only as long as kPeriods lists the periods in the order of their numbers,
    // from 0.
    for (Period p : ListeningBreakdown::kPeriods) picker_->addItem(PageLook::loc(ListeningBreakdown::name(p)), int(p));
    // The activated signal fires for a choice by the user and not for setCurrentIndex, so
    // setPeriod does not come back through periodChosen.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        period_ = Period(picker_->itemData(index).toInt());
        emit periodChosen(period_);
    });
    header->addPart(picker_);
    column->addLayout(header);
    panelRow_ = new QHBoxLayout;
    panelRow_->setSpacing(22);
    column->addLayout(panelRow_);
    empty_ = HomeParts::label(QString(), Fonts::text(15), HomeStyle::muted(), card);
    empty_->setContentsMargins(0, 30, 0, 30);
    column->addWidget(empty_);
}

void HomeBreakdown::setPeriod(Period period) {
    period_ = period;
    picker_->setCurrentIndex(int(period));
}

// isHidden reads the widget's own flag, so the answer does not depend on the page itself being on
// screen.
bool HomeBreakdown::showsPanels() const { return panels_ && !panels_->isHidden(); }

// setBreakdown writes a message even when it hides the label, so the text counts only while the
// label is not hidden.
QString HomeBreakdown::emptyText() const { return empty_->isHidden() ? QString() : empty_->text(); }

QWidget* HomeBreakdown::panel(const QString& title, QWidget* content) {
    auto* frame = new Panel;
    frame->setMinimumHeight(440);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(24);
    column->addWidget(HomeParts::label(title, Fonts::text(20, QFont::Bold), HomeStyle::fg(), frame));
    // The content moves under the frame, which then owns it; the frame itself gets its parent when
    // the caller adds it to the grid.
    content->setParent(frame);
    column->addWidget(content);
    // The stretch takes up what is left of the 440-pixel minimum, so short content stays at the
    // top.
    column->addStretch(1);
    return frame;
}

// Returns false when the panels have to be rebuilt: there are none yet, the period changed, the
// breakdown is empty, or a list differs in length, order or naming. Order counts because a row's
// picture, text and link are fixed when it is built.
bool HomeBreakdown::updateInPlace(Period period, const ListeningBreakdown& b) {
    if (!panels_ || period != period_ || !b.any()) return false;
    const auto sameNames = [](const auto& x, const auto& y) {
        return x.size() == y.size() &&
               std::equal(x.begin(), x.end(), y.begin(), [](const auto& a, const auto& c) { return a.name == c.name; });
    };
    // Title and artist are compared besides the id because the row shows both; an album renamed
    // under the same id needs new rows.
    const auto sameAlbums = [](const auto& x, const auto& y) {
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](const auto& a, const auto& c) {
                   return a.album.id() == c.album.id() && a.album.title() == c.album.title() &&
                          a.album.artist() == c.album.artist();
               });
    };
    // The donut comes last because its update already takes the new values when it agrees, so the
    // row checks must have passed by then.
    if (!sameNames(b.artists, shown_.artists) || !sameAlbums(b.albums, shown_.albums) || !donut_->update(b.genres))
        return false;
    // One index runs through both lists, as bars_ holds the artists' bars first and the albums'
    // after them: with 3 artists and 2 albums, the albums use 3 and 4. The first entry of each
    // list sets the full width, so the lists are expected largest first.
    size_t i = 0;
    for (const auto& a : b.artists) bars_[i++]->setValues(a.seconds, b.artists.front().seconds);
    for (const auto& a : b.albums) bars_[i++]->setValues(a.seconds, b.albums.front().seconds);
    shown_ = b;
    return true;
}

void HomeBreakdown::setBreakdown(Period period, const ListeningBreakdown& b, const Covers& covers) {
    // This has to run before setPeriod, since it compares the new period with the old period_;
    // afterwards the two would always be equal.
    if (updateInPlace(period, b)) return;
    setPeriod(period);
    // These pointers lead into the old panels, so they are dropped before those panels are given
    // up for deletion.
    rows_.clear();
    bars_.clear();
    donut_ = nullptr;
    shown_ = b;
    if (panels_) {
        panelRow_->removeWidget(panels_);
        // deleteLater keeps the old panels alive until control is back in the event loop, so a
        // rebuild started from one of their own event handlers does not destroy the widget under
        // it.
        panels_->deleteLater();
        panels_ = nullptr;
    }
    empty_->setHidden(b.any());
    empty_->setText(PageLook::loc(period == Period::all ? "Todavía no has escuchado nada con Quavel."
                                                         : "No hay escuchas en este periodo. Prueba con «Siempre»."));
    // panels_ stays null here, which makes the next breakdown that has entries go through a full
    // build.
    if (!b.any()) return;
    ++panelBuilds_;
    panels_ = new QWidget(this);
    // Three side by side, or as many as the width holds.
    auto* three = new AdaptiveGridLayout(kPanelWidth, std::numeric_limits<int>::max(), 22, 22, panels_);
    donut_ = new GenreDonut(b.genres);
    three->addWidget(panel(PageLook::loc("Géneros"), donut_));

    // A list of rows, each a picture beside a bar, that open a page.
    const auto list = [](QWidget*& host) {
        host = new QWidget;
        auto* column = new QVBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(22);
        return column;
    };
    const auto addRow = [this](QVBoxLayout* column, NavValue target, QWidget* picture, BarRow* bar) {
        // The link keeps its own copies of the callback and the target, so it does not depend on
        // the breakdown passed in. An empty callback makes the click do nothing.
        auto* row = new LinkRow([nav = context_.navigate, target] { if (nav) nav(target); }, column->parentWidget());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(18);
        picture->setParent(row);
        bar->setParent(row);
        // The order of these calls is the order updateInPlace counts on: all artists, then all
        // albums.
        bars_.push_back(bar);
        line->addWidget(picture);
        line->addWidget(bar, 1);
        column->addWidget(row);
        rows_.push_back(row);
    };

    QWidget* artists = nullptr;
    QVBoxLayout* artistColumn = list(artists);
    // The 1 only avoids calling front() on an empty list; the loop below then adds no rows.
    const double artistMax = b.artists.empty() ? 1 : b.artists.front().seconds;
    for (const auto& a : b.artists)
        addRow(artistColumn, ArtistRef{a.name},
               new ArtistPhoto(context_, a.name, covers.contains(a.name) ? covers.at(a.name) : std::nullopt, 84, portraits_),
               new BarRow(QString::fromStdString(a.name), std::nullopt, a.seconds, artistMax));
    three->addWidget(panel(PageLook::loc("Tus artistas top"), artists));

    QWidget* albums = nullptr;
    QVBoxLayout* albumColumn = list(albums);
    const double albumMax = b.albums.empty() ? 1 : b.albums.front().seconds;
    for (const auto& a : b.albums) {
        // The cover is taken from the album's first track; an album without tracks passes no track
        // at all.
        std::optional<Track> first;
        if (!a.album.tracks().empty()) first = a.album.tracks().front();
        auto* cover = new ArtworkView(first, 160, 2, nullptr, context_.artwork);
        cover->setFixedSize(84, 84);
        addRow(albumColumn, a.album, cover,
               new BarRow(QString::fromStdString(a.album.title()), QString::fromStdString(a.album.artist()), a.seconds,
                          albumMax));
    }
    three->addWidget(panel(PageLook::loc("Tus discos top"), albums));
    panelRow_->addWidget(panels_);
}

}  // namespace quavel
