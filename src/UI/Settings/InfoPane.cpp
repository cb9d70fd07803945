/*
 * Builds two switches, each tied to its own settings key, and a button that deletes two cache
 * folders. The switches read and write the settings by themselves; the pane only places them and
 * keeps pointers for its accessors.
 */
#include "UI/Settings/InfoPane.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "UI/Settings/BoundToggle.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Shell/ShellText.h"
#include "Info/InfoKeys.h"

namespace quavel {

InfoPane::InfoPane(Settings& settings, std::string cachesDir, QWidget* parent) : QWidget(parent) {
    auto* form = new SettingsForm(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(form);

    lyrics_ = new BoundToggle(settings, InfoKeys::lyricsOnline, loc("Buscar letras en Internet (LRCLIB)"));
    form->addRow(lyrics_);
    form->addNote(loc("Primero se usa la letra que trae el propio archivo o un .lrc con el mismo nombre junto a la "
                      "pista. Si no hay, se busca en LRCLIB (letras sincronizadas de la comunidad). Se guardan en "
                      "caché."));
    info_ = new BoundToggle(settings, InfoKeys::infoOnline, loc("Fichas de artista y álbum (MusicBrainz y Wikipedia)"));
    form->addRow(info_);
    form->addNote(loc("Datos de MusicBrainz y la introducción del artículo de Wikipedia en español (o en inglés si no "
                      "existe). Se guardan 30 días en caché."));
    QHBoxLayout* row = form->addRowLayout();
    clear_ = new QPushButton(loc("Vaciar la caché de letras e información"));
    row->addWidget(clear_);
    row->addStretch(1);
    // The handler owns the path, moved out of the constructor's argument, so the pane needs no
    // field for it. The deletion runs within the click, on the calling thread.
    connect(clear_, &QPushButton::clicked, this, [dir = std::move(cachesDir)] { clearCaches(dir); });
    form->finish();
}

void InfoPane::clearCaches(const std::string& cachesDir) {
    // With an empty base the paths would become the relative "lyrics" and "info", and remove_all
    // would delete folders of those names in the working directory.
    if (cachesDir.empty()) return;
    for (const char* name : {"lyrics", "info"}) {
        std::error_code ignored;  // a missing folder or a file that stays does not stop the other
        std::filesystem::remove_all(std::filesystem::path(cachesDir) / name, ignored);
    }
}

}  // namespace quavel
