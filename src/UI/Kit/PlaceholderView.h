#pragma once
// Stands in for the content of a window whose part of the program is not in
// this build: the window's title and symbol, centred on the window background.

#include <QSize>
#include <QString>
#include <QWidget>

#include <string>

namespace quavel {

class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    // `preferred` is the size the view asks for (windows that follow their content take it).
    PlaceholderView(const QString& title, const std::string& symbol, QSize preferred = QSize(480, 320),
                    QWidget* parent = nullptr);

    QString title() const { return title_; }
    QSize sizeHint() const override { return preferred_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::string symbol_;
    QSize preferred_;
};

}  // namespace quavel
