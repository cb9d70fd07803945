/*
 * Lays a row of meters out across a dark strip and keeps it in step with the settings and the
 * models. Setting changes go through follow(), which creates or deletes the optional instruments
 * and then calls layoutRow(), as a resize does too. Model signals push levels straight into the
 * widgets, and OnScreen decides when the models are attached to the player. The optional widgets
 * are null while switched off, so code that uses them tests the pointer first.
 */
#include "UI/Meters/VUDrawer.h"

#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

#include "Platform/Settings.h"
#include "UI/Meters/MeterKeys.h"
#include "Player/Player.h"
#include "Records/Loc.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Meters/CassetteDeck.h"
#include "UI/Meters/OnScreen.h"
#include "UI/Meters/SpectrumView.h"
#include "UI/Meters/TapeDeckView.h"
#include "UI/Meters/VUMeterFace.h"
#include "UI/Meters/VUMeterModel.h"
#include "UI/Meters/VisualsMenuItems.h"
#include "UI/Meters/VisualsModel.h"
#include "UI/Shell/ShellText.h"

namespace quavel {

namespace {
constexpr double kGap = 18, kSideInset = 22, kTopInset = 14;
constexpr double kRowHeight = VUDrawer::kHeight - 2 * kTopInset;  // 172
constexpr double kSpectrumMin = 200, kSpectrumMax = 360;
}  // namespace

VUDrawer::VUDrawer(Models models, QWidget* parent)
    : QWidget(parent),
      models_(models),
      settings_(models.settings ? *models.settings : Settings::shared()),
      vu_(new VUMeterModel(models.clock, models.tap, &settings_, this)),
      visuals_(new VisualsModel(models.clock, this)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    faces_[0] = new VUMeterFace(QStringLiteral("L"), this);
    faces_[1] = new VUMeterFace(QStringLiteral("R"), this);
    connect(vu_, &VUMeterModel::deflectionChanged, this, [this] {
        for (int c = 0; c < 2; ++c) faces_[c]->setDeflection(vu_->deflection()[size_t(c)]);
    });
    connect(vu_, &VUMeterModel::peakLitChanged, this, [this] {
        for (int c = 0; c < 2; ++c) faces_[c]->setPeak(vu_->peakLit()[size_t(c)]);
    });
    connect(visuals_, &VisualsModel::changed, this, [this] {
        // The spectrum comes and goes with its setting while visuals_ stays, so the pointer is
        // tested on each change.
        if (spectrum_) spectrum_->setBands(visuals_->levels(), visuals_->peaks());
    });

    settingsButton_ = new QToolButton(this);
    settingsButton_->setAutoRaise(true);
    settingsButton_->setIcon(Symbols::icon("slider.horizontal.3", QColor(255, 255, 255, 153), 16));
    settingsButton_->setToolTip(loc("Ajustes del modo visual"));
    settingsButton_->setPopupMode(QToolButton::InstantPopup);
    settingsButton_->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; background: transparent; padding: 2px; }"
        "QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(settingsButton_);
    new VisualsMenuItems(menu, settings_, menu);
    settingsButton_->setMenu(menu);
    // No QLayout manages the button, so it is sized here; layoutRow() reads its width to place it.
    settingsButton_->adjustSize();

    connect(new OnScreen(this), &OnScreen::changed, this, [this](bool on) {
        if (on && models_.player) {
            vu_->attach(*models_.player);
            visuals_->attach(*models_.player);
        } else {
            vu_->detach();
            visuals_->detach();
        }
    });

    connect(&settings_, &Settings::changed, this, &VUDrawer::follow);
    // Builds the initial state through the same path as later changes. It has to come last, since
    // follow() uses the faces, both models and the settings button.
    for (const auto* key : {&MeterKeys::vuTheme.name, &MeterKeys::showSpectrum.name, &MeterKeys::showCassette.name})
        follow(*key);
}

VUDrawer::~VUDrawer() {
    // The faces and models are child objects that ~QWidget deletes later, so they still exist
    // while the models detach.
    vu_->detach();
    visuals_->detach();
}

void VUDrawer::follow(const std::string& key) {
    if (MeterKeys::vuTheme.is(key)) {
        theme_ = MeterKeys::vuThemeOf(settings_);
        for (VUMeterFace* face : faces_) face->setTheme(theme_);
    } else if (MeterKeys::showSpectrum.is(key)) {
        const bool on = MeterKeys::showSpectrum.read(settings_);
        if (on && !spectrum_) {
            spectrum_ = new SpectrumView(this);
            // Hands over the current bands at once, so the new view need not wait for the next
            // change.
            spectrum_->setBands(visuals_->levels(), visuals_->peaks());
            // A child created after its parent was shown stays hidden until it is shown
            // explicitly.
            spectrum_->show();
        } else if (!on && spectrum_) {
            delete spectrum_;
            spectrum_ = nullptr;
        }
    } else if (MeterKeys::showCassette.is(key)) {
        const bool on = MeterKeys::showCassette.read(settings_);
        if (on && !deck_) {
            deck_ = new CassetteDeck(models_.player, models_.clock, models_.tap, this);
            deck_->show();
        } else if (!on && deck_) {
            delete deck_;
            deck_ = nullptr;
        }
    } else {
        // Other settings do not affect the row, so no layout is done for them.
        return;
    }
    layoutRow();
    // A newly created instrument is stacked above its older siblings and could cover the button.
    settingsButton_->raise();
}

void VUDrawer::layoutRow() {
    const double available = width() - 2 * kSideInset;
    // The aspect-bound instruments share one height; the spectrum takes what is left up to its maximum.
    double aspects = 2 * VUMeterFace::kAspect + (deck_ ? TapeDeckView::kAspect : 0);
    const int items = 2 + (spectrum_ ? 1 : 0) + (deck_ ? 1 : 0);
    // Width left for the instruments once the gaps are taken off: with all four at width 1200,
    // 1200 - 44 - 54 = 1102.
    const double rest = available - kGap * (items - 1);
    double h = kRowHeight, s = 0;
    if (spectrum_) {
        // With that 1102, full height is kept while the faces and the deck need at most 902
        // together; the spectrum then gets the remainder, from 200 to 360.
        if (rest - aspects * kRowHeight >= kSpectrumMin) {
            s = std::min(rest - aspects * kRowHeight, kSpectrumMax);
        } else {
            s = kSpectrumMin;
            // The spectrum holds its minimum and the others shrink together. At width 900 with all
            // four, rest is 802, so they share 602. The floor of 0 keeps a very narrow drawer from
            // giving a negative height.
            h = std::max(0.0, (rest - s) / aspects);
        }
    } else {
        h = std::clamp(rest / aspects, 0.0, kRowHeight);
    }
    const double total = s + aspects * h + kGap * (items - 1);
    // Spare width is split evenly on both sides; a row that is too wide starts at the inset and
    // runs over on the right.
    double x = kSideInset + std::max(0.0, (available - total) / 2);
    // Shrunken instruments stay centred on the row: a height of 100 gives a top of 14 + 36 = 50.
    const double top = kTopInset + (kRowHeight - h) / 2;
    auto place = [&](QWidget* w, double width, double y, double height) {
        w->setGeometry(QRectF(x, y, width, height).toRect());
        // The position advances by the unrounded width, so pixel rounding does not add up along
        // the row.
        x += width + kGap;
    };
    if (spectrum_) place(spectrum_, s, kTopInset, kRowHeight);
    place(faces_[0], VUMeterFace::kAspect * h, top, h);
    place(faces_[1], VUMeterFace::kAspect * h, top, h);
    if (deck_) place(deck_, TapeDeckView::kAspect * h, top, h);
    settingsButton_->move(width() - 8 - settingsButton_->width(), 8);
}

void VUDrawer::paintBackground(QPainter& p, const QRect& rect) {
    QLinearGradient back(0, rect.top(), 0, rect.top() + rect.height());
    back.setColorAt(0, QColor::fromRgbF(0.11f, 0.11f, 0.11f));
    back.setColorAt(1, QColor::fromRgbF(0.06f, 0.06f, 0.06f));
    p.fillRect(rect, back);
    // The drawer is always dark, so its rule is the dark appearance's line.
    p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), Theme::dyn(ThemePalette::line, true));
}

void VUDrawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    background_.paint(p, QRectF(rect()), QString(), [this](QPainter& q) { paintBackground(q, rect()); });
}

void VUDrawer::resizeEvent(QResizeEvent*) {
    // The gradient and the rule span the whole widget, so a background kept for the old size no
    // longer fits.
    background_.drop();
    layoutRow();
}

}  // namespace quavel
