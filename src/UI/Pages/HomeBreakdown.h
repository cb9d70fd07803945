#pragma once
// The home page's statistics card "Lo que has estado escuchando": a period
// picker and three panels, the genre donut, the top artists and the top
// albums, each row a bar of its listening time that opens the artist or
// album page; or a word that there is nothing in the period. Main thread.

#include <QWidget>

#include "Library/ListeningBreakdown.h"
#include "UI/Pages/PageContext.h"

class QComboBox;
class QLabel;
class QHBoxLayout;

namespace quavel {

class ArtistPortraits;

class HomeBreakdown : public QWidget {
    Q_OBJECT
public:
    HomeBreakdown(const PageContext& context, ArtistPortraits* portraits, QWidget* parent = nullptr);

    // Shows a breakdown of `period`.
    void setBreakdown(ListeningBreakdown::Period period, const ListeningBreakdown& breakdown);
    ListeningBreakdown::Period period() const { return period_; }
    void setPeriod(ListeningBreakdown::Period period);
    QComboBox* picker() const { return picker_; }
    bool showsPanels() const;
    QString emptyText() const;
    // The rows' widgets, to click in tests: artists then albums.
    const std::vector<QWidget*>& rows() const { return rows_; }

signals:
    void periodChosen(ListeningBreakdown::Period period);

private:
    QWidget* panel(const QString& title, QWidget* content);

    PageContext context_;
    ArtistPortraits* portraits_;
    ListeningBreakdown::Period period_ = ListeningBreakdown::Period::week;
    QComboBox* picker_;
    QWidget* panels_ = nullptr;
    QHBoxLayout* panelRow_;
    QLabel* empty_;
    std::vector<QWidget*> rows_;
};

}  // namespace quavel
