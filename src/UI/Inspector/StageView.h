#pragma once
// One step of the signal chain: a round badge with the stage's symbol on a
// rail that joins it to the next stage, the caption in copper capitals, and
// the stage's lines. Painted in one pass; setStage repaints only when the
// stage differs from the one shown, so the 20 Hz status costs a comparison.
// Main thread.

#include <QWidget>

#include "UI/Inspector/SignalPathModel.h"

namespace quavel {

class QualityBadgeView;

class StageView : public QWidget {
    Q_OBJECT
public:
    explicit StageView(QWidget* parent = nullptr);

    void setStage(const PathStage& stage);
    const PathStage& stage() const { return stage_; }
    // How many times a changed stage was taken (for tests of the tick's cost).
    int changes() const { return changes_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Placed {
        QRectF rect;
        const PathLine* line;
    };
    std::vector<Placed> place(double width, double* height) const;
    void placeBadge();

    PathStage stage_;
    QualityBadgeView* badge_ = nullptr;
    int changes_ = 0;
};

}  // namespace quavel
