#include "UI/Tower/HiFiTowerView.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QMenu>
#include <QPixmapCache>
#include <QVBoxLayout>

#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Player/Tower/TowerModel.h"
#include "Records/Loc.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/CDModule.h"
#include "UI/Tower/CassetteModule.h"
#include "UI/Tower/DACModule.h"
#include "UI/Tower/EQModule.h"
#include "UI/Tower/PowerModule.h"
#include "UI/Tower/PreampModule.h"
#include "UI/Tower/StreamerModule.h"
#include "UI/Tower/TowerCabinet.h"
#include "UI/Tower/TowerCanvas.h"
#include "UI/Tower/TowerChassis.h"
#include "UI/Tower/TowerEnvironment.h"
#include "UI/Tower/TowerLive.h"
#include "UI/Tower/TowerViewKeys.h"

namespace quavel {
namespace {

// Unit heights from the top: streamer, CD, preamp, equaliser, cassette, converter, power amplifier.
constexpr double kHeights[7] = {158, 118, 232, 330, 218, 112, 236};

// The canvas over the warm backdrop that fills the window, margins included.
class BackdropCanvas : public TowerCanvas {
public:
    using TowerCanvas::TowerCanvas;

protected:
    void drawBackground(QPainter* p, const QRectF&) override {
        const QRectF all = mapToScene(viewport()->rect()).boundingRect();
        QLinearGradient base(all.topLeft(), all.bottomLeft());
        base.setColorAt(0, Alu::rgb(0.13, 0.11, 0.09));
        base.setColorAt(1, Alu::rgb(0.05, 0.045, 0.04));
        p->fillRect(all, base);
        QRadialGradient glow(all.left() + 0.5 * all.width(), all.top() + 0.3 * all.height(), 900 / scale());
        glow.setColorAt(0, Alu::rgb(0.55, 0.36, 0.16, 0.22));
        glow.setColorAt(1, Alu::rgb(0.55, 0.36, 0.16, 0));
        p->fillRect(all, glow);
    }
};

}  // namespace

std::vector<double> HiFiTowerView::unitTops() {
    std::vector<double> tops;
    double y = 30;
    for (double h : kHeights) {
        tops.push_back(y);
        y += h + 7;
    }
    tops.push_back(y);  // the cabinet
    return tops;
}

HiFiTowerView::HiFiTowerView(Parts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), deck_(parts_.player, parts_.library, parts_.playlists) {
    auto timers = parts_.timers ? parts_.timers : TowerTimers::qt();
    env_ = std::make_unique<TowerEnvironment>(timers);
    model_ = std::make_unique<TowerModel>(parts_.settings, timers);
    live_ = std::make_unique<TowerLive>(parts_.clock, parts_.tap, &parts_.settings);
    env_->setPowered(model_->powerOn());

    // The units keep their still parts as pictures at the window's scale
    // (about 4 MB a unit at full size): room for all of them while the window
    // is open, or every frame would draw them again.
    pictureRoomBefore_ = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(std::max(pictureRoomBefore_, 96 * 1024));
    scene_ = new QGraphicsScene(0, 0, kDesignWidth, kDesignHeight, this);
    scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
    canvas_ = new BackdropCanvas(scene_, {kDesignWidth, kDesignHeight}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas_);

    TowerRig rig{parts_.player, deck_, *model_, *live_, *env_, &parts_.library, &parts_.playlists, parts_.openWindow,
                 parts_.clock};
    const auto tops = unitTops();
    const VUTheme theme = vuTheme();
    const auto place = [&](QGraphicsItem* unit, int slot) {
        scene_->addItem(unit);
        unit->setPos((kDesignWidth - TowerChassis::kWidth) / 2, tops[slot]);
    };
    place(streamer_ = new StreamerModule(rig), 0);
    place(cd_ = new CDModule(rig), 1);
    place(preamp_ = new PreampModule(rig, theme), 2);
    place(eq_ = new EQModule(rig), 3);
    place(cassette_ = new CassetteModule(rig, theme), 4);
    place(dac_ = new DACModule(rig), 5);
    place(power_ = new PowerModule(rig, theme), 6);
    auto* cabinet = new TowerCabinet;
    scene_->addItem(cabinet);
    cabinet->setPos(0, tops[7]);

    connect(&parts_.player, &Player::changed, this, &HiFiTowerView::playerChanged);
    connect(model_.get(), &TowerModel::changed, this, &HiFiTowerView::modelChanged);
    cdAlbum_ = model_->cdAlbumID();
    tapeList_ = model_->tapeListID();
    wasPlaying_ = parts_.player.isPlaying();
    for (const Track& t : parts_.player.queue()) queueIDs_.push_back(t.id);
}

HiFiTowerView::~HiFiTowerView() {
    live_->detach();
    // The units hold references to the model and meters: let them go first.
    delete canvas_;
    delete scene_;
    // The room goes with the window: left raised, the cache kept for hours
    // what the style had drawn for windows long closed.
    QPixmapCache::setCacheLimit(pictureRoomBefore_);
}

void HiFiTowerView::openInSlices() {
    canvas_->setDrawsInSlices(true);
    for (TowerChassis* unit : std::initializer_list<TowerChassis*>{streamer_, cd_, preamp_, eq_, cassette_, dac_, power_})
        unit->drawFaceAhead();
}

VUTheme HiFiTowerView::vuTheme() const {
    return TowerViewKeys::vuThemeOf(parts_.settings);
}

void HiFiTowerView::setVUTheme(VUTheme theme) {
    TowerViewKeys::vuTheme.write(parts_.settings, std::string(rawValue(theme)));
    preamp_->setTheme(theme);
    cassette_->setTheme(theme);
    power_->setTheme(theme);
}

void HiFiTowerView::attach() {
    live_->attach(parts_.player);
    model_->refreshOwner(deck_);
    model_->syncInput(deck_);
}

void HiFiTowerView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    attach();
    cassette_->startReels();
}

void HiFiTowerView::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Hidden or closed, the tower steps no meters and turns no reels.
    live_->detach();
    cassette_->stopReels();
}

void HiFiTowerView::playerChanged() {
    std::vector<long long> ids;
    ids.reserve(parts_.player.queue().size());
    for (const Track& t : parts_.player.queue()) ids.push_back(t.id);
    if (ids != queueIDs_) {
        queueIDs_ = std::move(ids);
        if (isVisible()) {
            attach();
        } else {
            model_->refreshOwner(deck_);
            model_->syncInput(deck_);
        }
    }
    const bool playing = parts_.player.isPlaying();
    if (playing != wasPlaying_) {
        wasPlaying_ = playing;
        model_->refreshOwner(deck_);
        model_->syncInput(deck_);
    }
}

void HiFiTowerView::modelChanged() {
    env_->setPowered(model_->powerOn());
    // Switching off pauses through the model only: a second request from here
    // could resume what the model has just paused.
    if (model_->cdAlbumID() != cdAlbum_ || model_->tapeListID() != tapeList_) {
        cdAlbum_ = model_->cdAlbumID();
        tapeList_ = model_->tapeListID();
        model_->refreshOwner(deck_);
    }
}

void HiFiTowerView::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    menu.addSection(QString::fromStdString(Loc::translate("Color de los VU")));
    auto* group = new QActionGroup(&menu);
    group->setExclusive(true);
    const auto stored = TowerViewKeys::vuTheme.read(parts_.settings);
    for (const auto& [theme, raw] : RawValues<VUTheme>::cases) {
        QAction* action = menu.addAction(QString::fromStdString(label(theme)));
        action->setCheckable(true);
        action->setChecked(raw == stored);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, theme = theme] { setVUTheme(theme); });
    }
    menu.exec(e->globalPos());
}

}  // namespace quavel
