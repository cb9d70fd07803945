#include "UI/Inspector/InfoDrawer.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Records/AppNav.h"
#include "Records/Loc.h"
#include "UI/Inspector/AlbumPane.h"
#include "UI/Inspector/ArtistPane.h"
#include "UI/Inspector/EmptyPane.h"
#include "UI/Inspector/InspectorKeys.h"
#include "UI/Inspector/LyricsPane.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {

QString loc(const char* key) { return QString::fromStdString(Loc::translate(key)); }

QToolButton* segment(const QString& text, const std::string& symbol, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    if (!symbol.empty()) {
        b->setIcon(Symbols::icon(symbol, Theme::text(), 14));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

std::string tabSymbol(DrawerTab tab) {
    switch (tab) {
        case DrawerTab::lyrics: return "quote.bubble";
        case DrawerTab::artist: return "music.mic";
        case DrawerTab::album: return "opticaldisc";
    }
    return {};
}

}  // namespace

// The strip along the top edge that resizes the drawer.
class DrawerGrab : public QWidget {
public:
    explicit DrawerGrab(InfoDrawer& drawer) : QWidget(&drawer), drawer_(drawer) {
        setFixedHeight(6);
        setCursor(Qt::SizeVerCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = Theme::muted();
        c.setAlphaF(0.4f);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(width() / 2.0 - 20, 1, 40, 4), 2, 2);
        p.fillPath(capsule, c);
    }
    void mousePressEvent(QMouseEvent* e) override {
        pressY_ = e->globalPosition().y();
        pressHeight_ = drawer_.height_;
        dragging_ = false;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const double travel = pressY_ - e->globalPosition().y();
        if (!dragging_ && std::fabs(travel) < InfoDrawer::kDragThreshold) return;
        dragging_ = true;
        drawer_.dragTo(InfoDrawer::dragHeight(pressHeight_, int(std::lround(travel))));
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (dragging_) drawer_.dragEnded(pressHeight_);
        dragging_ = false;
    }

private:
    InfoDrawer& drawer_;
    double pressY_ = 0;
    int pressHeight_ = 0;
    bool dragging_ = false;
};

InfoDrawer::InfoDrawer(Player& player, StateBox<std::optional<DrawerTab>>& tab, Settings& settings,
                       DrawerSources sources, QWidget* parent)
    : QWidget(parent), player_(player), tab_(tab), settings_(settings), sources_(sources.withDefaults()) {
    setObjectName(QStringLiteral("InfoDrawer"));
    setAutoFillBackground(true);
    QPalette pal = Theme::palette(Theme::isDark());
    pal.setColor(QPalette::Window, Theme::panel());
    setPalette(pal);
    height_ = int(std::clamp<int64_t>(InspectorKeys::infoDrawerHeight.read(settings_), kMinHeight, kMaxHeight));
    setFixedHeight(height_);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    grab_ = new DrawerGrab(*this);
    column_->addWidget(grab_);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 18, 8);
    header->setSpacing(12);
    auto* picker = new QWidget(this);
    picker->setFixedWidth(300);
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    for (const auto& [value, raw] : RawValues<DrawerTab>::cases) {
        auto* b = segment(QString::fromStdString(Loc::translate(std::string(raw))), tabSymbol(value), picker);
        pickerRow->addWidget(b);
        tabs_[size_t(value)] = b;
        connect(b, &QToolButton::clicked, this, [this, value = value] { tab_.set(value); });
    }
    header->addWidget(picker);
    sourcePicker_ = new QWidget(this);
    sourcePicker_->setFixedWidth(200);
    auto* sourceRow = new QHBoxLayout(sourcePicker_);
    sourceRow->setContentsMargins(0, 0, 0, 0);
    sourceRow->setSpacing(0);
    sourceButtons_[0] = segment(loc("Sonando"), {}, sourcePicker_);
    sourceButtons_[1] = segment(loc("Seleccionado"), {}, sourcePicker_);
    for (int i = 0; i < 2; ++i) {
        sourceRow->addWidget(sourceButtons_[size_t(i)]);
        connect(sourceButtons_[size_t(i)], &QAbstractButton::clicked, this, [this, i] {
            useSelected_ = i == 1;
            follow();
        });
    }
    header->addWidget(sourcePicker_);
    header->addStretch(1);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(Symbols::icon("chevron.down", Theme::muted(), 13));
    close->setToolTip(loc("Cerrar"));
    close->setAccessibleName(loc("Cerrar"));
    close_ = close;
    connect(close, &QToolButton::clicked, this, [this] { tab_.set(std::nullopt); });
    header->addWidget(close);
    column_->addLayout(header);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::line().name(QColor::HexArgb)));
    column_->addWidget(divider);

    connect(&tab_, &StateBoxSignals::changed, this, &InfoDrawer::follow);
    connect(&player_, &Player::changed, this, &InfoDrawer::follow);
    connect(sources_.nav, &AppNav::selectedAlbumChanged, this, &InfoDrawer::follow);
    follow();
}

int InfoDrawer::dragHeight(int pressHeight, int travelUp) {
    return std::clamp(pressHeight + travelUp, kMinHeight, kMaxHeight);
}

void InfoDrawer::dragTo(int height) {
    if (height == height_) return;
    height_ = height;
    setFixedHeight(height_);
}

void InfoDrawer::dragEnded(int pressHeight) {
    // One write per drag, not one per step of it.
    if (height_ != pressHeight) InspectorKeys::infoDrawerHeight.write(settings_, height_);
}

DrawerTab InfoDrawer::pickerTab() const { return tab_.value().value_or(DrawerTab::lyrics); }

bool InfoDrawer::offersSource() const { return sourcePicker_->isVisibleTo(this); }

void InfoDrawer::follow() {
    DrawerPaneChoice choice{tab_.value(), sources_.nav->selectedAlbum(), player_.currentTrack(), useSelected_};
    for (auto [value, raw] : RawValues<DrawerTab>::cases) tabs_[size_t(value)]->setChecked(value == pickerTab());
    sourcePicker_->setVisible(choice.offersSource());
    sourceButtons_[useSelected_ ? 1 : 0]->setChecked(true);
    DrawerPane next = choice.pane(sources_.albums());
    if (hasPane_ && next.sameAs(shown_)) return;
    shown_ = std::move(next);
    hasPane_ = true;
    delete pane_;
    switch (shown_.kind) {
        case DrawerPane::Kind::lyrics: pane_ = new LyricsPane(player_, sources_, this); break;
        case DrawerPane::Kind::artist: pane_ = new ArtistPane(shown_.artist, sources_, this); break;
        case DrawerPane::Kind::album: pane_ = new AlbumPane(player_, *shown_.album, sources_, this); break;
        case DrawerPane::Kind::empty: pane_ = new EmptyPane(QString::fromStdString(shown_.text), this); break;
    }
    column_->addWidget(pane_, 1);
    pane_->show();
}

}  // namespace quavel
