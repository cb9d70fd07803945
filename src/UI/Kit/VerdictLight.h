#pragma once
// The signal path's verdict as a glowing lamp and its word: "Bit-Perfect"
// (green, never translated), "Transparente" (blue), "Procesado" (amber),
// "En reposo" (grey). Main thread.

#include <QColor>
#include <QString>
#include <QWidget>

#include <utility>

#include "Player/SignalPath.h"

namespace quavel {

class VerdictLight : public QWidget {
    Q_OBJECT
public:
    explicit VerdictLight(Verdict verdict, QWidget* parent = nullptr);

    // The word (translated) and the lamp's colour.
    static std::pair<QString, QColor> style(Verdict verdict);

    void setVerdict(Verdict verdict);
    Verdict verdict() const { return verdict_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Verdict verdict_;
};

}  // namespace quavel
