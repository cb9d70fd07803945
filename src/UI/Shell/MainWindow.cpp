/*
 * Frames either a placeholder or a given content view as the central widget, with the same minimum
 * size.
 */
#include "UI/Shell/MainWindow.h"

#include <QToolBar>

#include "UI/Kit/PlaceholderView.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Shell/ContentView.h"

namespace quavel {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    auto* content = new PlaceholderView(QStringLiteral("Quavel"), "opticaldisc");
    content->setMinimumSize(minimumContentSize());
    setCentralWidget(content);
}

MainWindow::MainWindow(ContentView* content, QWidget* parent) : QMainWindow(parent), content_(content) {
    WindowFit::setMinimum(content, minimumContentSize());
    setCentralWidget(content);
    // The content builds the toolbar, but docking it needs the main window, so it is handed over
    // here.
    addToolBar(Qt::TopToolBarArea, content->toolBar());
    setUnifiedTitleAndToolBarOnMac(true);
}

}  // namespace quavel
