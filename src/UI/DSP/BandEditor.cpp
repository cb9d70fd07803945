/*
 * Edits one EQ band through a binding, without keeping a copy of it. Each control's signal reads
 * the band afresh, changes one field and writes the whole band back, while refresh() goes the
 * other way and sets the controls from the stored band. Frequency is the only value converted on
 * the way: its slider works in log10 of hertz, so sliderPosition() and a power of ten translate
 * between the two.
 */
#include "UI/DSP/BandEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "UI/DSP/LabeledSlider.h"
#include "UI/DSP/RackLook.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

namespace {
constexpr double kLowPosition = 1.3010299956639813;   // log10(20)
constexpr double kHighPosition = 4.3010299956639813;  // log10(20000)
}  // namespace

double BandEditor::sliderPosition(double frequency) {
    const double p = std::log10(frequency);
    // Written as a negated >= because every comparison with NaN is false; a plain p < kLowPosition
    // would let NaN through to std::min.
    if (!(p >= kLowPosition)) return kLowPosition;  // also NaN and −inf
    return std::min(p, kHighPosition);
}

QString BandEditor::frequencyText(double position) { return RackLook::number("%.0f", std::pow(10.0, position)); }

BandEditor::BandEditor(Binding<EQBand> band, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), band_(std::move(band)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    enabled_ = new QCheckBox(this);
    enabled_->setAccessibleName(RackLook::loc("Activa"));
    type_ = new QComboBox(this);
    // The enum value travels as item data, so reading and selecting a type do not depend on the
    // order of the entries.
    for (const auto& [value, raw] : RawValues<EQFilterType>::cases)
        type_->addItem(QString::fromStdString(label(value)), int(value));
    delete_ = new QToolButton(this);
    delete_->setAutoRaise(true);
    delete_->setIcon(Symbols::icon("minus.circle", RackLook::muted(), 14));
    delete_->setAccessibleName(RackLook::loc("Eliminar"));
    delete_->setCursor(Qt::PointingHandCursor);
    header->addWidget(enabled_);
    header->addWidget(type_);
    header->addStretch(1);
    header->addWidget(delete_);
    column->addLayout(header);

    frequency_ = new LabeledSlider(RackLook::loc("Frec."), kLowPosition, kHighPosition, QStringLiteral("Hz"), "%.0f",
                                   &BandEditor::frequencyText, this);
    gain_ = new LabeledSlider(RackLook::loc("Ganancia"), -15, 15, QStringLiteral("dB"), "%+.1f", {}, this);
    q_ = new LabeledSlider(QStringLiteral("Q"), 0.2, 10, QString(), "%.2f", {}, this);
    column->addWidget(frequency_);
    column->addWidget(gain_);
    column->addWidget(q_);

    // Starting from a fresh read keeps the other fields as they are stored now, even if something
    // else changed them since the last refresh().
    auto write = [this](auto change) {
        EQBand b = band_.get();
        change(b);
        band_.set(b);
    };
    connect(enabled_, &QCheckBox::toggled, this, [write](bool on) { write([on](EQBand& b) { b.enabled = on; }); });
    // activated comes only from the user's choice, not from setCurrentIndex(). The refresh()
    // afterwards is needed because the gain row appears or disappears with the type.
    connect(type_, &QComboBox::activated, this, [this, write](int index) {
        const auto type = EQFilterType(type_->itemData(index).toInt());
        write([type](EQBand& b) { b.type = type; });
        refresh();
    });
    connect(delete_, &QToolButton::clicked, this, [onDelete = std::move(onDelete)] {
        if (onDelete) onDelete();
    });
    connect(frequency_, &LabeledSlider::moved, this,
            [write](double p) { write([p](EQBand& b) { b.frequency = std::pow(10.0, p); }); });
    connect(gain_, &LabeledSlider::moved, this, [write](double v) { write([v](EQBand& b) { b.gainDB = v; }); });
    connect(q_, &LabeledSlider::moved, this, [write](double v) { write([v](EQBand& b) { b.q = v; }); });
    refresh();
}

void BandEditor::refresh() {
    const EQBand b = band_.get();
    {
        // Without the blocker, setChecked() would emit toggled and write the band back while it is
        // only being shown.
        const QSignalBlocker quiet(enabled_);
        enabled_->setChecked(b.enabled);
    }
    {
        const QSignalBlocker quiet(type_);
        type_->setCurrentIndex(type_->findData(int(b.type)));
    }
    frequency_->setValue(sliderPosition(b.frequency));
    gain_->setValue(b.gainDB);
    // The gain is set even when its row is hidden, so switching back to a type that uses it shows
    // the stored value.
    gain_->setVisible(usesGain(b.type));
    q_->setValue(b.q);
}

void BandEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    QColor fill = RackLook::bg();
    fill.setAlphaF(0.5f);
    p.fillPath(shape, fill);
}

}  // namespace quavel
