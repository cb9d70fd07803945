#pragma once
// A file path on one line in the monospaced caption font and the muted
// colour, shortened in the middle when it does not fit; its tooltip is the
// whole path. Main thread.

#include <QWidget>

namespace quavel {

class ElidedPath : public QWidget {
    Q_OBJECT
public:
    explicit ElidedPath(const QString& path, QWidget* parent = nullptr);
    QString path() const { return path_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString path_;
};

}  // namespace quavel
