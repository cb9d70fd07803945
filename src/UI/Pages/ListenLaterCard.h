#pragma once
// The home page's shelf of albums saved for later: the saved albums the
// library has, newest first, as album cards in a row that scrolls sideways
// (SideRow), or an empty state that says how to save albums. Saved keys the library
// does not have are skipped and kept. Follows the list and the library.
// Main thread.

#include <QWidget>

#include <string>
#include <vector>

#include "UI/Pages/PageContext.h"


namespace quavel {

class ListenLater;
class SideRow;

class ListenLaterCard : public QWidget {
    Q_OBJECT
public:
    explicit ListenLaterCard(const PageContext& context, QWidget* parent = nullptr);

    // For each key in order, the album with that id; keys without one skipped.
    static std::vector<Album> savedAlbums(const std::vector<std::string>& keys, const std::vector<Album>& albums);
    // The card's caption: the year when above 0, else one space.
    static QString caption(const Album& album);

    const std::vector<Album>& shown() const { return shown_; }
    bool showsEmptyState() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void reload();

    PageContext context_;
    ListenLater& later_;
    std::vector<Album> shown_;
    SideRow* row_;
    QWidget* empty_;
};

}  // namespace quavel
