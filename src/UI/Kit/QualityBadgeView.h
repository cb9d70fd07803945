#pragma once
// The two-part metal plate that classifies a track or a playing source as
// hi-res (gold), CD-quality lossless (silver) or native DSD (violet), with the
// resolution on its black right half. A lossy tier draws nothing and takes no
// space. `scale` multiplies every size (views use 0.9 to 1.4). The widget keeps
// a margin around the plate for its glow.

#include <QString>
#include <QWidget>

#include "Records/QualityTier.h"
#include "Records/SourceFormat.h"
#include "Records/Track.h"

namespace quavel {

class QualityBadgeView : public QWidget {
    Q_OBJECT
public:
    QualityBadgeView(QualityTier tier, const QString& detail, double scale = 1.0, QWidget* parent = nullptr);
    // Classified and labelled by the shared rules.
    static QualityBadgeView* forTrack(const Track& track, double scale = 1.0, QWidget* parent = nullptr);
    static QualityBadgeView* forFormat(const SourceFormat& format, double scale = 1.0, QWidget* parent = nullptr);

    QualityTier tier() const { return tier_; }
    QString detail() const { return detail_; }
    double scale() const { return scale_; }
    void set(QualityTier tier, const QString& detail);

    // The plate itself, without the glow margin (empty for lossy).
    QRectF plateRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Layout {
        double leftWidth = 0, rightWidth = 0, height = 0, margin = 0;
    };
    Layout layout() const;

    QualityTier tier_;
    QString detail_;
    double scale_;
};

}  // namespace quavel
