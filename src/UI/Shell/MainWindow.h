#pragma once
// The main window's frame: the menu bar and, until the main window's own
// content is built, a placeholder under the program's name. Its content cannot
// be made smaller than 1060 × 660.

#include <QMainWindow>

namespace quavel {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    static QSize minimumContentSize() { return {1060, 660}; }
};

}  // namespace quavel
