#pragma once
// The settings window's content: one tab per pane ("Apariencia", "Salida",
// "DSD", "Reproducción", "Biblioteca", "Información", then the panes the
// program registers, such as "Actualizaciones"), 640 × 420 unless the tabs
// need more width in the session's language. Panes of layers
// above the interface (the updater, the music source of the other computer's
// library) are handed in as factories, so this window knows none of them.
// The player's and library's panes are left out while this build has none.
// Main thread.

#include <QTabWidget>

#include <functional>
#include <string>
#include <vector>

#include "UI/Settings/LibraryPane.h"

namespace quavel {

class LocalCache;
class Player;
class QueueStore;
class Radio;
class Settings;

class SettingsView : public QTabWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 420;

    // A tab brought by the program: its translated label, its symbol and its content.
    struct ExtraPane {
        std::function<QString()> label;
        std::string symbol;
        std::function<QWidget*()> make;
    };

    struct Models {
        Settings& settings;
        Player* player = nullptr;
        Library* library = nullptr;
        Radio* radio = nullptr;
        QueueStore* queueStore = nullptr;
        LocalCache* cache = nullptr;
        LibraryPane::ChooseFolders chooseFolders{};
        std::string cachesDir{};   // where the lyrics and information caches live
        std::string dataFolder{};  // the library's data folder
        std::function<bool()> relaunch{};
        std::function<QWidget*()> librarySource{};
        std::vector<ExtraPane> extraPanes{};  // after the built-in tabs, in order
    };

    explicit SettingsView(Models models, QWidget* parent = nullptr);

    // 640 × 420, or wider where the tabs' titles need it: every tab stays in view.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The tab whose content is `pane`'s type, or null.
    template <typename Pane>
    Pane* pane() const {
        for (int i = 0; i < count(); ++i)
            if (auto* p = qobject_cast<Pane*>(widget(i))) return p;
        return nullptr;
    }

private:
    void addPane(QWidget* pane, const QString& label, const char* symbol);
    void recolourIcons();

    std::vector<std::string> symbols_;
};

}  // namespace quavel
