#pragma once
// The tray's player panel, 320 px wide: cover, title, artist, album and
// format badges of the current track, its position, the transport (shuffle,
// previous, play/pause, next, repeat, favourite) and buttons that open the
// main window or the full player, or quit. It keeps no state of its own:
// every control calls the player or the play statistics.
//
// The widgets are made once. A published change of the player or of the
// statistics updates their contents; the player's 20 Hz status updates only
// the position row. Main thread.

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "Records/Track.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace quavel {

class ArtworkStore;
class FittedTitle;
class ArtworkView;
class FormatBadge;
class PlayStats;
class Player;

class TrayPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    struct Actions {
        // Opens (or brings forward) the window with this identifier and
        // brings the program to the front.
        std::function<void(const std::string& id)> openWindow;
        std::function<void()> quit;
    };

    enum class Control { shuffle, previous, playPause, next, repeat, favorite, openMain, openPlayer, quit };

    // covers: the cover store; the shared one when null.
    TrayPlayer(Player& player, Actions actions, QWidget* parent = nullptr, ArtworkStore* covers = nullptr);

    // What is shown.
    QString titleText() const;
    QString artistText() const;
    // Empty while the album line is absent.
    QString albumText() const;
    // The format badge's text, empty while absent.
    QString formatText() const;
    QColor formatColor() const;
    bool showsAirPlay() const;
    bool showsPosition() const;
    // The bar's filled fraction, 0 … 1.
    double progress() const { return progress_; }
    QString elapsedText() const;
    QString remainingText() const;
    QAbstractButton* control(Control which) const;
    // The symbol name and tint a transport button is drawn with.
    std::string symbol(Control which) const;
    QColor tint(Control which) const;
    bool transportEnabled() const;

    // How many times the whole panel was brought up to date, and how many
    // times only the position row was.
    int refreshes() const { return refreshes_; }
    int positionUpdates() const { return positionUpdates_; }

private:
    struct Button {
        QToolButton* button = nullptr;
        std::string symbol;
        QColor color;
    };

    void build();
    QToolButton* makeButton(Control which, const QString& tip);
    QPushButton* makeTextButton(const QString& text);
    void setSymbol(Control which, const std::string& symbol, const QColor& color);
    void applyPalette();
    // Everything from the player's published values.
    void refresh();
    // The position row from the per-tick status.
    void followStatus();
    void followFavorite();
    void toggleFavorite();
    bool sameTrack(const std::optional<Track>& track) const;

    Player& player_;
    PlayStats& stats_;
    Actions actions_;
    std::optional<Track> shownTrack_;
    double progress_ = 0;
    int refreshes_ = 0;
    int positionUpdates_ = 0;

    ArtworkView* cover_ = nullptr;
    FittedTitle* title_ = nullptr;
    QLabel* artist_ = nullptr;
    QLabel* album_ = nullptr;
    QWidget* badges_ = nullptr;
    FormatBadge* format_ = nullptr;
    FormatBadge* airPlay_ = nullptr;
    QWidget* positionRow_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* remaining_ = nullptr;
    QWidget* transport_ = nullptr;
    std::array<Button, 6> buttons_{};
    QFrame* divider_ = nullptr;
    QPushButton* openMain_ = nullptr;
    QPushButton* openPlayer_ = nullptr;
    QPushButton* quit_ = nullptr;
};

}  // namespace quavel
