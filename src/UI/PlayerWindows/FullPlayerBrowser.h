#pragma once
// The full player's library browser: a stack of pages whose root is the
// chosen section's list (the album grid, the artists, a track table), on
// which album tiles and artist links push an album's page or an artist's
// albums. "Atrás" (while a page is pushed) and "Ahora suena" float at its top
// left. It follows the library, never the player's status. Main thread.

#include <QWidget>

#include <string>
#include <vector>

#include "Records/AppNav.h"
#include "UI/Pages/PageContext.h"
#include "UI/Shell/NavValue.h"

class QAbstractButton;
class QStackedWidget;

namespace quavel {

class FullPlayerBrowser : public QWidget {
    Q_OBJECT
public:
    // The pages ask the library and the player through `context`; its
    // navigation is the browser's own.
    explicit FullPlayerBrowser(PageContext context, QWidget* parent = nullptr);

    // The section's list as the root, made anew, with nothing pushed.
    void showRoot(const SidebarItem& item);
    // Pushes an album's page or an artist's albums; other values have no page here.
    void push(const NavValue& value);
    // Removes the page on top (nothing at the root).
    void back();

    size_t depth() const { return path_.size(); }
    QWidget* rootPage() const { return root_; }
    QWidget* currentPage() const;
    QAbstractButton* backButton() const { return back_; }
    QAbstractButton* nowPlayingButton() const { return now_; }

    // The albums of `albums` whose artist is exactly `name`, in their order.
    static std::vector<Album> albumsOf(const std::vector<Album>& albums, const std::string& name);

signals:
    void nowPlayingRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* makePage(const NavValue& value);
    void placeButtons();

    PageContext context_;
    std::vector<NavValue> path_;
    QStackedWidget* stack_ = nullptr;
    QWidget* root_ = nullptr;
    QWidget* buttons_ = nullptr;
    QAbstractButton* back_ = nullptr;
    QAbstractButton* now_ = nullptr;
};

}  // namespace quavel
