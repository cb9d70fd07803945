#pragma once
// The home page's statistics card "Lo que has estado escuchando": a period
// picker and three panels, the genre donut, the top artists and the top
// albums, each row a bar of its listening time that opens the artist or
// album page; or a word that there is nothing in the period. Main thread.

#include <QWidget>

#include <optional>
#include <string>
#include <unordered_map>

#include "Library/ListeningBreakdown.h"
#include "UI/Pages/PageContext.h"

class QComboBox;
class QLabel;
class QHBoxLayout;

namespace quavel {

class ArtistPortraits;
class BarRow;
class GenreDonut;

class HomeBreakdown : public QWidget {
    Q_OBJECT
public:
    HomeBreakdown(const PageContext& context, ArtistPortraits* portraits, QWidget* parent = nullptr);

    using Covers = std::unordered_map<std::string, std::optional<Track>>;
    // Shows a breakdown of `period`; `covers` holds the artists' fallback covers.
    void setBreakdown(ListeningBreakdown::Period period, const ListeningBreakdown& breakdown, const Covers& covers = {});
    ListeningBreakdown::Period period() const { return period_; }
    void setPeriod(ListeningBreakdown::Period period);
    QComboBox* picker() const { return picker_; }
    bool showsPanels() const;
    QString emptyText() const;
    // The rows' widgets, to click in tests: artists then albums.
    const std::vector<QWidget*>& rows() const { return rows_; }

    // How often the panels were built anew (a change of values alone updates them in place).
    int panelBuilds() const { return panelBuilds_; }

signals:
    void periodChosen(ListeningBreakdown::Period period);

private:
    QWidget* panel(const QString& title, QWidget* content);
    bool updateInPlace(ListeningBreakdown::Period period, const ListeningBreakdown& breakdown);

    PageContext context_;
    ArtistPortraits* portraits_;
    ListeningBreakdown::Period period_ = ListeningBreakdown::Period::week;
    QComboBox* picker_;
    QWidget* panels_ = nullptr;
    QHBoxLayout* panelRow_;
    QLabel* empty_;
    std::vector<QWidget*> rows_;
    std::vector<BarRow*> bars_;  // artists', then albums'
    GenreDonut* donut_ = nullptr;
    ListeningBreakdown shown_;
    int panelBuilds_ = 0;
};

}  // namespace quavel
