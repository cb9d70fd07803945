#pragma once
// The full player's now-playing screen: the cover with its shadow, the title
// with the engraved quality tag, the favourite heart and the "…" menu, the
// artist, album and metadata lines, what the player tells the listener (a
// wait, an error), the gold seek bar level with the cover's
// foot, then the cassette deck and the motto.
//
// Player, library and favourite changes bring it up to date; a status tick
// moves only the seek bar (whose parts fill their own background) and
// touches the quality tag only when the playing format changed. Main thread.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/Kit/FittedTitle.h"
#include "UI/PlayerViews/PlayerMoreMenu.h"
#include "UI/PlayerWindows/PlayerWindowText.h"

class QAbstractButton;
class QLabel;

class QHBoxLayout;

namespace quavel {

class ArtworkStore;
class ArtworkView;
class CassetteDeck;
class ConditionLine;
class ElidedLabel;
class FrameClock;
class GoldSeekBar;
class GoldTag;
class Library;
class Player;
class SymbolButton;

class FullPlayerCentre : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        Library* library = nullptr;
        ArtworkStore* covers = nullptr;   // null: the shared store
        FrameClock* frames = nullptr;     // the cassette deck's; null: the shared clock
        PlayerMoreMenu::Actions more;     // the "…" menu's
    };

    // The room the title keeps beside the tag, heart and menu: two or three common words.
    static constexpr int kTitleRoom = 300;

    FullPlayerCentre(Player& player, Parts parts, QWidget* parent = nullptr);
    // Whether the tag lies in the title's row (else beside the artist and album).
    bool tagBesideTitle() const;

    QString titleText() const { return title_; }
    // The title as shown, wrapped into its lines.
    FittedTitle* titleLabel() const { return titleLabel_; }
    QString artistText() const;
    QString albumText() const;
    QString metaText() const;
    bool detailsShown() const;
    // What the player tells the listener, as shown; empty while hidden.
    QString conditionText() const;
    // The engraved tag's two lines; empty while hidden.
    QStringList qualityTag() const;
    QAbstractButton* favoriteButton() const;
    bool showsFavorite() const;
    PlayerMoreMenu* moreMenu() const { return more_; }
    GoldSeekBar* seekBar() const { return seek_; }
    CassetteDeck* deck() const { return deck_; }

    // The widgets the per-tick status may repaint.
    std::vector<QWidget*> liveWidgets() const;
    int refreshes() const { return refreshes_; }
    // How many times the engraved tag's lines were worked out.
    int tagWorks() const { return tagWorks_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void followStatus();
    // The tag sits beside the title while that leaves the title kTitleRoom;
    // in a narrower column it moves beside the artist and album lines.
    void placeTag();

    Player& player_;
    Parts parts_;
    QString title_;
    std::optional<std::string> shownPath_;
    bool shownTrack_ = false;
    int refreshes_ = 0;
    std::optional<PlayerWindowText::Heard> tagFor_;  // what the tag shows
    int tagWorks_ = 0;

    QWidget* coverFrame_ = nullptr;
    ArtworkView* cover_ = nullptr;
    FittedTitle* titleLabel_ = nullptr;
    QWidget* deckPlace_ = nullptr;
    GoldTag* tag_ = nullptr;
    QWidget* info_ = nullptr;
    QHBoxLayout* titleRow_ = nullptr;
    QHBoxLayout* detailsRow_ = nullptr;
    SymbolButton* heart_ = nullptr;
    PlayerMoreMenu* more_ = nullptr;
    QWidget* details_ = nullptr;
    ConditionLine* condition_ = nullptr;
    ElidedLabel* artist_ = nullptr;
    ElidedLabel* album_ = nullptr;
    ElidedLabel* meta_ = nullptr;
    GoldSeekBar* seek_ = nullptr;
    CassetteDeck* deck_ = nullptr;
};

}  // namespace quavel
