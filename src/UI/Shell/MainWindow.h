#pragma once
// The main window's frame: the menu bar, and the main window's content with
// its toolbar (a placeholder under the program's name when none is given).
// Its content cannot be made smaller than 1060 × 660.

#include <QMainWindow>

namespace quavel {

class ContentView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Shows `content` (owned from here on).
    explicit MainWindow(ContentView* content, QWidget* parent = nullptr);

    ContentView* content() const { return content_; }

    static QSize minimumContentSize() { return {1060, 660}; }

private:
    ContentView* content_ = nullptr;
};

}  // namespace quavel
