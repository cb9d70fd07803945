#pragma once
// The home page's card of recent albums: two tabs, the albums played most
// recently ("REPRODUCIDO") and those added most recently ("AÑADIDO", shown
// first), up to 20 album cards each with how long ago, in a row that scrolls
// sideways (SideRow); "MÁS" opens the matching smart list. The
// row is rebuilt only when what it shows changes. Main thread.

#include <QWidget>

#include <vector>

#include "Library/RecentActivity.h"
#include "UI/Pages/PageContext.h"

class QLabel;

namespace quavel {

class AppNav;
class PillButton;
class SideRow;
struct HomeDigest;

class HomeRecentActivity : public QWidget {
    Q_OBJECT
public:
    HomeRecentActivity(const PageContext& context, AppNav& nav, QWidget* parent = nullptr);

    void setDigest(const HomeDigest& digest, double now);
    int tab() const { return tab_; }
    void setTab(int tab);
    // The albums shown with their captions.
    const std::vector<std::pair<Album, QString>>& shown() const { return shown_; }
    bool showsEmptyText() const;
    PillButton* more() const { return more_; }
    QWidget* tabButton(int tab) const { return tabs_[tab]; }
    int rowBuilds() const { return rowBuilds_; }
    // Album cards made so far (a card still shown is kept when the row changes).
    int cardsMade() const { return cardsMade_; }
    SideRow* row() const { return row_; }

private:
    void rebuild();

    PageContext context_;
    AppNav& nav_;
    int tab_ = 1;
    std::vector<RecentActivity::Dated> played_, added_;
    double now_ = 0;
    std::vector<std::pair<Album, QString>> shown_;
    QWidget* tabs_[2]{};
    PillButton* more_;
    SideRow* row_;
    QWidget* emptyBox_;
    QLabel* empty_;
    std::vector<QWidget*> cards_;  // one per shown_ entry
    int rowBuilds_ = 0;
    int cardsMade_ = 0;
};

}  // namespace quavel
