/*
 * Builds a form whose controls write to the settings and are set again from them. A choice in the
 * language box or the radio group is stored at once; the settings' changed signal then leads to
 * follow(), which reads both values back and selects the matching entries. Changes made elsewhere
 * take the same path, so the controls keep no separate copy. The tray icon toggle is handed the
 * settings and its key directly and has no part in follow(). Picking a language also reveals the
 * restart row, whose button calls the relaunch callback.
 */
#include "UI/Settings/AppearancePane.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

#include "Platform/Settings.h"
#include "Records/Loc.h"
#include "Records/LocKeys.h"
#include "Records/ThemePalette.h"
#include "UI/Kit/AppearanceKeys.h"
#include "UI/Settings/BoundToggle.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/ShellKeys.h"

namespace quavel {
namespace {

// The appearance choices by stored value; the order is the radio group's.
constexpr const auto& kModes = RawValues<AppearanceMode>::cases;

}  // namespace

// Keeps a reference to the settings, which must outlive the pane. The restart warning and the tray
// toggle start as null because they are made further down, at their place in the form.
AppearancePane::AppearancePane(Settings& settings, std::function<bool()> relaunch, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      relaunch_(std::move(relaunch)),
      language_(new QComboBox),
      restartRow_(new QWidget),
      restartFailed_(nullptr),
      menuBarIcon_(nullptr),
      appearance_(new QButtonGroup(this)) {
    auto* form = new SettingsForm(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(form);

    // The two language names read the same in every language.
    language_->addItem(loc("Automático"), QStringLiteral("auto"));
    // The second argument is the stored value, which follow() searches for; the visible name is
    // never saved.
    language_->addItem(QStringLiteral("Español"), QStringLiteral("es"));
    language_->addItem(QStringLiteral("English"), QStringLiteral("en"));
    form->addLabelled(loc("Idioma"), language_);
    // Connected after the items are added: the first item put into an empty combo box changes the
    // current index, which would otherwise store "auto" and show the restart row.
    connect(language_, &QComboBox::currentIndexChanged, this, [this] {
        Loc::setPreference(language_->currentData().toString().toStdString());
        // Stays once shown: the language only changes at the next launch.
        restartRow_->show();
    });

    auto* restart = new QHBoxLayout(restartRow_);
    restart->setContentsMargins(0, 0, 0, 0);
    restart->addWidget(SettingsForm::note(loc("El idioma nuevo se aplica al volver a abrir Quavel.")), 1,
                       Qt::AlignVCenter);
    auto* button = new QPushButton(loc("Reiniciar Quavel"));
    restart->addWidget(button, 0, Qt::AlignVCenter);
    form->addRow(restartRow_);
    // An explicitly hidden child stays hidden when its parent is shown, so the row waits for a
    // language change.
    restartRow_->hide();
    restartFailed_ = form->addWarning(loc("No se pudo abrir Quavel de nuevo. Ciérrala y vuelve a abrirla."));
    restartFailed_->hide();
    // A relaunch that cannot start leaves the program running and says so.
    connect(button, &QPushButton::clicked, this, [this] {
        // An empty callback counts as a failed start. Nothing hides the warning again once it is
        // shown.
        if (relaunch_ && relaunch_()) return;
        restartFailed_->show();
    });

    menuBarIcon_ = new BoundToggle(settings_, ShellKeys::menuBarIcon, loc("Icono en la bandeja del sistema"));
    form->addRow(menuBarIcon_);
    form->addNote(loc("Muestra lo que suena, con portada, controles y favorito, sin abrir la ventana. La pista y la "
                      "portada también aparecen en el panel de multimedia del escritorio."));

    auto* modes = new QWidget;
    auto* modeColumn = new QVBoxLayout(modes);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    modeColumn->setSpacing(4);
    // Matched to kModes by position, so the order must be the same and a fourth mode needs a
    // fourth label, or the loop would read past the array.
    const std::array<QString, 3> labels{loc("Automático (según el escritorio)"), loc("Claro"), loc("Oscuro")};
    for (size_t i = 0; i < kModes.size(); ++i) {
        auto* choice = new QRadioButton(labels[i]);
        // The button's id is its index in kModes, which the click handler and follow() both use to
        // get from button to stored value and back.
        appearance_->addButton(choice, int(i));
        modeColumn->addWidget(choice);
    }
    form->addLabelled(loc("Modo"), modes);
    // idClicked answers clicks only, not setChecked(), so follow() can select a button without
    // writing the setting back.
    connect(appearance_, &QButtonGroup::idClicked, this,
            [this](int id) { AppearanceKeys::appearance.write(settings_, std::string(kModes[size_t(id)].second)); });
    form->addNote(loc("En Automático, Quavel cambia entre claro y oscuro a la vez que el escritorio. Se ven siempre "
                      "oscuros el inicio, las páginas de álbum y de artista, el reproductor completo, el mini "
                      "reproductor, el inspector, el editor de etiquetas y el panel de medidores (VU, espectro y "
                      "casete), como un aparato de verdad."));
    form->finish();

    connect(&settings_, &Settings::changed, this, [this](const std::string& key) {
        if (AppearanceKeys::appearance.is(key) || LocKeys::appLanguage.is(key)) follow();
    });
    // Sets the first selection, and needs the language items and radio buttons to exist already.
    follow();
}

void AppearancePane::follow() {
    const std::string language = LocKeys::appLanguage.read(settings_);
    const int index = language_->findData(QString::fromStdString(language));
    {
        // Without the blocker, selecting the stored language would run the change handler, which
        // writes the preference again and shows the restart row though the user picked nothing.
        const QSignalBlocker quiet(language_);
        // findData gives -1 for a stored value not in the list, which then shows as the first
        // entry, automatic.
        language_->setCurrentIndex(index < 0 ? 0 : index);
    }
    const std::string mode = AppearanceKeys::appearance.read(settings_);
    int id = 2;  // an unknown value shows the default
    for (size_t i = 0; i < kModes.size(); ++i)
        if (mode == kModes[i].second) id = int(i);
    // The group is exclusive, so checking one button clears the others.
    appearance_->button(id)->setChecked(true);
}

}  // namespace quavel
