#pragma once
// The state of the latest playlist import, shown by the import window: one
// item per file read (its matches, the playlist name and what applying does
// with it), the messages of the files that could not be read, whether files
// are still being read, and the summary of the last apply.
//
// Every import is a generation. A result that arrives for an import older
// than the latest one is dropped, and only the latest import ends the
// reading, so a slow earlier import never mixes its files into the review of
// a newer one. Main thread.

#include <QObject>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PlaylistImport/PlaylistMatch.h"
#include "Records/Uuid.h"

namespace quavel {

class PlaylistStore;
class PlayStats;

class PlaylistImportSession : public QObject {
    Q_OBJECT
public:
    // What applying does with a file's tracks.
    enum class Target { playlist, favorites, both };
    static constexpr std::array<Target, 3> kTargets{Target::playlist, Target::favorites, Target::both};
    // The target's identity and Spanish label: "Lista", "Favoritas", "Lista y favoritas".
    static const char* rawValue(Target target);

    struct Item {
        Uuid id;  // fresh for every item, never changes
        PlaylistImport::Result result;
        std::string name;  // of the playlist to create; starts as the result's name
        Target target = Target::playlist;
        bool showMissing = false;
    };

    // The process's session, made on first use.
    static PlaylistImportSession& shared();
    explicit PlaylistImportSession(QObject* parent = nullptr);

    const std::vector<Item>& items() const { return items_; }
    const std::vector<std::string>& errors() const { return errors_; }
    bool busy() const { return busy_; }
    const std::optional<std::string>& done() const { return done_; }
    // The latest import's generation (0 before the first).
    uint64_t generation() const { return generation_; }

    // A new import: items, errors and the summary cleared, reading under way.
    // Returns its generation.
    uint64_t begin();
    // A file of import `generation` was read and matched: a new item, its
    // target guessed from the list's name. Dropped when a later import began.
    void addResult(uint64_t generation, PlaylistImport::Result result);
    // A file of import `generation` could not be read.
    void addError(uint64_t generation, std::string message);
    // Import `generation` has handled its last file.
    void finish(uint64_t generation);

    // Edits from the window; an id no item has changes nothing.
    void setName(const Uuid& item, std::string name);
    void setTarget(const Uuid& item, Target target);
    void setShowMissing(const Uuid& item, bool shown);

    // "Importar" can run: nothing is being read, the import was not applied
    // yet, and some item has a matched track.
    bool canApply() const;
    // Makes a playlist of each item with matches and/or marks its tracks as
    // favourites, as its target says, then stores and returns the summary.
    // Does nothing while canApply() is false (returns nothing then).
    std::optional<std::string> apply(PlaylistStore& store, PlayStats& stats);

    // "1 lista creada · 10 canciones marcadas como favoritas." and the like.
    static std::string summary(int64_t playlists, int64_t favorites);
    // A list whose lower-cased name speaks of favourites starts as such.
    static Target initialTarget(const std::string& name);

signals:
    // Items were added or cleared (not sent for edits of an item).
    void itemsChanged();
    // The errors, busy or done changed.
    void stateChanged();

private:
    Item* find(const Uuid& id);

    std::vector<Item> items_;
    std::vector<std::string> errors_;
    bool busy_ = false;
    std::optional<std::string> done_;
    uint64_t generation_ = 0;
};

}  // namespace quavel
