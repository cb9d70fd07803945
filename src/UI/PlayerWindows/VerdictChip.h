#pragma once
// The now-playing window's small capsule naming the signal path's verdict:
// "Bit-perfect" (never translated) in the good colour, "Transparente",
// "Procesado" or "En reposo", on a faint fill of its colour with a thin
// outline. Main thread.

#include <QWidget>

#include <utility>

#include "Player/SignalPath.h"

namespace quavel {

class VerdictChip : public QWidget {
    Q_OBJECT
public:
    explicit VerdictChip(Verdict verdict, QWidget* parent = nullptr);

    // The word (translated) and the colour, in the current appearance.
    static std::pair<QString, QColor> style(Verdict verdict);

    void setVerdict(Verdict verdict);
    Verdict verdict() const { return verdict_; }
    QString word() const { return style(verdict_).first; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Verdict verdict_;
};

}  // namespace quavel
