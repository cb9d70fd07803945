#pragma once
// The start page of the main window: the greeting with today's date, the
// four library counters, then recent activity, the listen-later shelf,
// listening time by weekday, the listening breakdown, recent artists and
// genres, in one column at most 1500 wide, always in the dark look. Its
// figures come from a HomeFeed, worked out off the main thread whenever the
// library, the statistics or the log change, and applied in one step; cards
// whose content did not change are left as they are. Main thread.

#include <QPixmap>
#include <QWidget>

#include <memory>
#include <string>

#include "UI/Pages/PageContext.h"

class QScrollArea;

namespace quavel {

class AppNav;
class ArtistPortraits;
class Clock;
class HomeBreakdown;
class HomeFeed;
class HomeGenres;
class HomeHeader;
class HomeListeningTime;
class HomeRecentActivity;
class HomeRecentArtists;
class HomeStatCards;
class ListenLaterCard;
class ListeningLog;
class PlayStats;

class HomeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxColumn = 1500;

    struct Sources {
        PlayStats* stats = nullptr;            // the player's
        ListeningLog* log = nullptr;           // the player's
        ArtistPortraits* portraits = nullptr;  // ArtistPortraits::shared()
        const Clock* clock = nullptr;          // the system clock
        std::optional<std::string> fullName;   // the account's full name when unset
    };

    HomeView(const PageContext& context, Sources sources, QWidget* parent = nullptr);
    ~HomeView() override;

    HomeFeed& feed() const { return *feed_; }
    // Digests applied so far.
    int applied() const { return applied_; }
    QScrollArea* scroll() const { return scroll_; }
    QWidget* column() const { return column_; }
    HomeHeader* header() const { return header_; }
    HomeStatCards* statCards() const { return stats_; }
    HomeRecentActivity* recentActivity() const { return recent_; }
    ListenLaterCard* listenLater() const { return later_; }
    HomeListeningTime* listeningTime() const { return time_; }
    HomeBreakdown* breakdown() const { return breakdown_; }
    HomeRecentArtists* recentArtists() const { return artists_; }
    HomeGenres* genres() const { return genres_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void apply();
    void checkWeek();
    void paintBackground(QPixmap& target) const;

    PageContext context_;
    const Clock& clock_;
    std::string fullName_;
    std::unique_ptr<HomeFeed> feed_;
    int applied_ = 0;
    QScrollArea* scroll_;
    QWidget* column_;
    HomeHeader* header_;
    HomeStatCards* stats_;
    HomeRecentActivity* recent_;
    ListenLaterCard* later_;
    HomeListeningTime* time_;
    HomeBreakdown* breakdown_;
    HomeRecentArtists* artists_;
    HomeGenres* genres_;
    QPixmap background_;
};

}  // namespace quavel
