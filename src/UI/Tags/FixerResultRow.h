#pragma once
// One search hit in the tag fixer's list: thumbnail, title, credit, details,
// track count and how likely the hit is the album. Main thread.

#include <QImage>
#include <QWidget>

#include "Info/MBRecords.h"

class QLabel;

namespace quavel {

class FixerResultRow : public QWidget {
    Q_OBJECT
public:
    FixerResultRow(const MBReleaseSummary& hit, int64_t localCount, QWidget* parent = nullptr);
    void setThumbnail(const QImage& image);
    const QString& likelihoodText() const { return likelihood_; }

private:
    QLabel* thumb_;
    QString likelihood_;
};

}  // namespace quavel
