#include "UI/Shell/MainWindow.h"

#include "UI/Kit/PlaceholderView.h"

namespace quavel {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    auto* content = new PlaceholderView(QStringLiteral("Quavel"), "opticaldisc");
    content->setMinimumSize(minimumContentSize());
    setCentralWidget(content);
}

}  // namespace quavel
