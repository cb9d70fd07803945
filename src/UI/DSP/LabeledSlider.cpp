/*
 * Joins a caption, a slider and a value text in one row. The slider holds the only copy of the
 * number, and the text is rewritten from it on two paths: when the slider reports a movement,
 * which is also passed on as moved(), and when setValue() is called from outside.
 */
#include "UI/DSP/LabeledSlider.h"

#include <QHBoxLayout>
#include <QLabel>

#include "UI/DSP/RackLook.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GoldSlider.h"

namespace quavel {

LabeledSlider::LabeledSlider(const QString& title, double lower, double upper, const QString& unit,
                             std::string format, Display display, QWidget* parent)
    : QWidget(parent), format_(std::move(format)), unit_(unit), display_(std::move(display)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    title_ = new QLabel(title, this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Fonts::text(11));
    title_->setFixedWidth(58);
    title_->setWordWrap(true);  // a long title ("Ajuste de nivel") takes two lines rather than being cut
    title_->setStyleSheet(QStringLiteral("color: %1").arg(RackLook::muted().name()));
    slider_ = new GoldSlider(lower, upper, 12, 3, this);
    value_ = new QLabel(this);
    value_->setTextFormat(Qt::PlainText);
    value_->setFont(Fonts::mono(11));
    value_->setFixedWidth(70);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setStyleSheet(QStringLiteral("color: %1").arg(RackLook::text().name()));
    row->addWidget(title_, 0, Qt::AlignVCenter);
    // Only the slider stretches. The caption and the value have fixed widths, so the sliders of
    // stacked rows line up.
    row->addWidget(slider_, 1, Qt::AlignVCenter);
    row->addWidget(value_, 0, Qt::AlignVCenter);
    // Starts at the lower end, before the handler below is connected.
    setValue(lower);
    value_->setText(valueText());
    // The text is updated before moved() goes out, so a receiver that reads valueText() gets the
    // new one.
    connect(slider_, &GoldSlider::valueChanged, this, [this](double v) {
        value_->setText(valueText());
        emit moved(v);
    });
}

double LabeledSlider::value() const { return slider_->value(); }

void LabeledSlider::setValue(double value) {
    slider_->setValue(value);
    // Needed here because setting the slider does not run the handler above. The text comes from
    // the slider's value after the call, not from the argument.
    value_->setText(valueText());
}

QString LabeledSlider::title() const { return title_->text(); }

QString LabeledSlider::valueText() const { return valueText(value(), format_, unit_, display_); }

QString LabeledSlider::valueText(double value, const std::string& format, const QString& unit, const Display& display) {
    const QString t = display ? display(value) : RackLook::number(format.c_str(), value);
    // 700 with "%.0f" and "Hz" gives "700 Hz"; an empty unit adds no trailing space.
    return unit.isEmpty() ? t : t + QLatin1Char(' ') + unit;
}

}  // namespace quavel
