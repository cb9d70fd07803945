/*
 * Builds the update pane's rows once, in the constructor, and afterwards changes only the
 * last-check row. readLastCheck runs at the end of construction and again on each show event,
 * taking the time from the settings, which are held by reference and must outlive the pane. It
 * either fills the row or hides it, and lastCheckText answers from that state without reading the
 * settings again.
 */
#include "Update/UpdateSettings.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/Settings.h"
#include "Records/VersionText.h"
#include "Records/SessionLocale.h"
#include "UI/Settings/BoundToggle.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Shell/ShellText.h"
#include "Update/VersionCompare.h"
#include "Update/UpdateKeys.h"

namespace quavel {

UpdateSettings::UpdateSettings(Settings& settings, const RunningSystem& system, std::function<void()> checkNow,
                               QWidget* parent)
    : QWidget(parent), settings_(settings) {
    auto* form = new SettingsForm(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(form);

    atLaunch_ = new BoundToggle(settings, UpdateKeys::checkAtLaunch, loc("Buscar actualizaciones al abrir Quavel"));
    form->addRow(atLaunch_);
    form->addNote(loc("Quavel consulta su web al arrancar. Si hay una versión nueva te lo dice y, si aceptas, la "
                      "descarga, comprueba que el archivo es el publicado, la instala y se vuelve a abrir. No se envía "
                      "ningún dato tuyo."));
    form->addValue(loc("Versión instalada"), QString::fromStdString(VersionText::text(system.version, system.build)));

    lastRow_ = new QWidget;
    auto* row = new QHBoxLayout(lastRow_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(loc("Última comprobación"));
    name->setTextFormat(Qt::PlainText);
    lastValue_ = new QLabel;
    lastValue_->setTextFormat(Qt::PlainText);
    lastValue_->setObjectName("lastCheck");
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(lastValue_);
    form->addRow(lastRow_);

    QHBoxLayout* buttons = form->addRowLayout();
    auto* now = new QPushButton(loc("Buscar actualizaciones ahora"));
    now->setObjectName("checkNow");
    buttons->addWidget(now);
    buttons->addStretch(1);
    // With the pane as context object, the connection ends when the pane is destroyed. An empty
    // checkNow leaves the button without effect.
    connect(now, &QPushButton::clicked, this, [checkNow = std::move(checkNow)] {
        if (checkNow) checkNow();
    });
    form->finish();
    readLastCheck();
}

// isHidden reads the row's own flag, so the text is available even while the pane is off screen,
// when isVisible would be false.
QString UpdateSettings::lastCheckText() const { return lastRow_->isHidden() ? QString() : lastValue_->text(); }

void UpdateSettings::showEvent(QShowEvent* event) {
    readLastCheck();
    QWidget::showEvent(event);
}

void UpdateSettings::readLastCheck() {
    const auto stored = UpdateKeys::lastCheck.stored(settings_);
    const QDateTime when =
        stored ? QDateTime::fromString(QString::fromStdString(*stored), Qt::ISODate) : QDateTime();
    // A missing entry and one that is not an ISO date both end here. The label keeps its old text,
    // which is why lastCheckText looks at the row first.
    if (!when.isValid()) {
        lastRow_->setHidden(true);
        return;
    }
    lastValue_->setText(SessionLocale::qt().toString(when.toLocalTime(), QLocale::ShortFormat));
    lastRow_->setHidden(false);
}

}  // namespace quavel
