#pragma once
// The drawer's lyrics tab: the current track's lyrics (synchronised, plain
// or instrumental), a searching line while they come, or the reason there
// are none, over a footer naming the track and the lyrics' source with
// "Buscar de nuevo". Outcomes already shown in this run come back at once.
// Each load carries a number: an answer for a track that is no longer the
// current one is remembered for that track but never shown. Main thread.

#include <QWidget>

#include <cstdint>
#include <optional>

#include "Info/Lyrics.h"
#include "Records/Track.h"
#include "UI/Inspector/DrawerSources.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quavel {

class Player;
class SyncedLyricsView;

class LyricsPane : public QWidget {
    Q_OBJECT
public:
    enum class Shown { noTrack, searching, synced, plain, instrumental, notFound, failed };

    LyricsPane(Player& player, DrawerSources sources, QWidget* parent = nullptr);

    Shown shown() const { return shown_; }
    const std::optional<LyricsResult>& result() const { return result_; }
    std::optional<int64_t> loadedFor() const { return loadedFor_; }
    // The footer's texts; empty while there is no footer.
    QString footerTitle() const;
    QString footerSource() const;
    QPushButton* searchAgain() const { return again_; }
    SyncedLyricsView* synced() const { return synced_; }
    // The message, the plain text or the placeholder shown in the body.
    QString bodyText() const { return bodyText_; }

    // Reloads for the current track when it changed (the player's changes call it).
    void follow();
    // "Buscar de nuevo" for the footer's track.
    void refresh();

private:
    void display(std::optional<LyricsResult> result);

    Player& player_;
    DrawerSources sources_;
    std::optional<LyricsResult> result_;
    std::optional<int64_t> loadedFor_;
    std::optional<Track> track_;   // the footer's track
    uint64_t generation_ = 0;
    Shown shown_ = Shown::noTrack;
    QString bodyText_;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* footer_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* source_ = nullptr;
    QPushButton* again_ = nullptr;
    SyncedLyricsView* synced_ = nullptr;
};

}  // namespace quavel
