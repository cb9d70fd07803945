#pragma once
// The home page's row of the twelve artists played most recently, each a
// large portrait that opens the artist page; "MÁS" opens the artist list.
// The row is rebuilt only when its names change. Main thread.

#include <QWidget>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "UI/Pages/PageContext.h"

class QLabel;

namespace quavel {

class AppNav;
class ArtistPortraits;
class PillButton;
class SideRow;

class HomeRecentArtists : public QWidget {
    Q_OBJECT
public:
    HomeRecentArtists(const PageContext& context, AppNav& nav, ArtistPortraits* portraits, QWidget* parent = nullptr);

    using Covers = std::unordered_map<std::string, std::optional<Track>>;
    // Shows the names; an entry already shown is kept, new ones take their
    // fallback cover from `covers`.
    void setNames(const std::vector<std::string>& names, const Covers& covers = {});
    const std::vector<std::string>& names() const { return names_; }
    bool showsEmptyText() const;
    PillButton* more() const { return more_; }
    // The entries, to click in tests.
    std::vector<QWidget*> entries() const;

private:
    PageContext context_;
    ArtistPortraits* portraits_;
    std::vector<std::string> names_;
    PillButton* more_;
    SideRow* row_;
    QLabel* empty_;
    std::unordered_map<std::string, QWidget*> shown_;
};

}  // namespace quavel
