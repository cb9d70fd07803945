/*
 * Builds the menu entries for the VU theme, the 0 VU reference and two visibility switches, and
 * ties each to a stored setting. A click writes the setting; refresh() goes the other way and sets
 * the check marks from the settings, once at construction and again whenever the menu is about to
 * show.
 */
#include "UI/Meters/VisualsMenuItems.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <cmath>

#include "Records/Loc.h"
#include "UI/Meters/MeterKeys.h"
#include "UI/Meters/VUTheme.h"
#include "UI/Shell/ShellText.h"

namespace quavel {
VisualsMenuItems::VisualsMenuItems(QMenu* menu, Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    themes_ = menu->addMenu(loc("Color del VU"));
    auto* themeGroup = new QActionGroup(themes_);
    for (const auto& [theme, raw] : RawValues<VUTheme>::cases) {
        QAction* a = themes_->addAction(QString::fromStdString(label(theme)));
        a->setCheckable(true);
        // refresh() compares this raw value with the stored one, so the check mark doesn't depend
        // on the translated label.
        a->setData(QString::fromUtf8(raw.data(), int(raw.size())));
        themeGroup->addAction(a);
        // Connected to triggered, which setChecked() doesn't emit, so refresh() can't write
        // settings back.
        connect(a, &QAction::triggered, this, [this, raw = std::string(raw)] { MeterKeys::vuTheme.write(settings_, raw); });
    }

    references_ = menu->addMenu(loc("Referencia 0 VU"));
    auto* refGroup = new QActionGroup(references_);
    for (double ref : references) {
        // The label uses the minus sign, not a hyphen.
        QAction* a = references_->addAction(QStringLiteral("0 VU = \u2212%1 dBFS").arg(int(-ref)));
        a->setCheckable(true);
        a->setData(ref);
        refGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, ref] { MeterKeys::vuRef.write(settings_, ref); });
    }

    menu->addSeparator();
    spectrum_ = menu->addAction(loc("Analizador de espectro"));
    spectrum_->setCheckable(true);
    connect(spectrum_, &QAction::triggered, this, [this](bool on) { MeterKeys::showSpectrum.write(settings_, on); });
    cassette_ = menu->addAction(loc("Casete"));
    cassette_->setCheckable(true);
    connect(cassette_, &QAction::triggered, this, [this](bool on) { MeterKeys::showCassette.write(settings_, on); });

    connect(menu, &QMenu::aboutToShow, this, &VisualsMenuItems::refresh);
    refresh();
}

void VisualsMenuItems::refresh() {
    const std::string theme = MeterKeys::vuTheme.read(settings_);
    for (QAction* a : themes_->actions()) a->setChecked(a->data().toString().toStdString() == theme);
    const double ref = MeterKeys::vuRef.read(settings_);
    // Compared with a tolerance because these are doubles. A reference that isn't in the list
    // leaves every item unchecked.
    for (QAction* a : references_->actions()) a->setChecked(std::abs(a->data().toDouble() - ref) < 1e-9);
    spectrum_->setChecked(MeterKeys::showSpectrum.read(settings_));
    cassette_->setChecked(MeterKeys::showCassette.read(settings_));
}

}  // namespace quavel
