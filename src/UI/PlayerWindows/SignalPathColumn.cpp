#include "UI/PlayerWindows/SignalPathColumn.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Player/Player.h"
#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/VerdictLight.h"
#include "UI/PlayerWindows/UpNextCard.h"
#include "UI/PlayerWindows/WindowLook.h"

namespace quavel {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The column's top and bottom margins, the space between its cards and the steps'
// connectors, in full and on a short window.
constexpr int kTop = 32, kCompactTop = 16, kBottom = 16;
constexpr int kSpacing = 16, kCompactSpacing = 10;
constexpr int kConnector = 22, kCompactConnector = 10;
// The signal-path card's padding and the gaps under its header and above its verdict.
constexpr int kPad = 18, kCompactPad = 12;
constexpr int kHeaderGap = 16, kCompactHeaderGap = 8;
constexpr int kVerdictGap = 14, kCompactVerdictGap = 8;
// What the compact column saves, besides the up-next card's shorter padding.
constexpr int kSaved = (kTop - kCompactTop) + 2 * (kSpacing - kCompactSpacing) + 3 * (kConnector - kCompactConnector) +
                       2 * (kPad - kCompactPad) + (kHeaderGap - kCompactHeaderGap) + (kVerdictGap - kCompactVerdictGap);

void roundedPanel(QPainter& p, const QRectF& r, double radius, const QColor& fill) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
}

// One step: a symbol on a raised circle, a connector down to the next
// circle unless it is the last, and the label over a one-line value.
class StepRow : public QWidget {
public:
    StepRow(const char* symbol, const QString& label, bool last, QWidget* parent)
        : QWidget(parent), symbol_(symbol), label_(label), last_(last) {
        setConnector(kConnector);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // The connector's length down to the next step.
    void setConnector(int length) {
        connector_ = length;
        setFixedHeight(last_ ? kCircle : kCircle + connector_);
    }
    void setValue(const QString& value) {
        if (value == value_) return;
        value_ = value;
        update();
    }
    const QString& value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0.5, 0.5, kCircle - 1, kCircle - 1);
        p.setBrush(Graphite::panelHi());
        p.setPen(QPen(QColor(255, 255, 255, 31), 1));
        p.drawEllipse(circle);
        const int s = 15;
        p.drawPixmap(QRect((kCircle - s) / 2, (kCircle - s) / 2, s, s),
                     Symbols::pixmap(symbol_, s, Gold::text(), devicePixelRatioF()));
        if (!last_) p.fillRect(QRectF(kCircle / 2.0 - 0.5, kCircle, 1, connector_), QColor(255, 255, 255, 36));
        const int x = kCircle + 16;
        const int w = width() - x;
        QFont labelFont = Fonts::text(16);
        p.setFont(labelFont);
        p.setPen(Graphite::text());
        const QFontMetrics lm(labelFont);
        p.drawText(QRect(x, 4, w, lm.height()), Qt::AlignLeft | Qt::AlignTop, label_);
        QFont valueFont = Fonts::text(14);
        p.setFont(valueFont);
        p.setPen(Graphite::sub());
        const QFontMetrics vm(valueFont);
        p.drawText(QRect(x, 4 + lm.height() + 3, w, vm.height()), Qt::AlignLeft | Qt::AlignTop,
                   vm.elidedText(value_, Qt::ElideRight, w));
    }

private:
    static constexpr int kCircle = 44;
    std::string symbol_;
    QString label_;
    QString value_;
    bool last_;
    int connector_ = kConnector;
};

// The verdict's lamp, word and sentence on a faint plate of its colour.
class VerdictBox : public QWidget {
public:
    explicit VerdictBox(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void set(Verdict verdict, const QString& sentence) {
        if (verdict == verdict_ && sentence == sentence_ && shown_) return;
        shown_ = true;
        verdict_ = verdict;
        sentence_ = sentence;
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const QFontMetrics wm(wordFont()), sm(sentenceFont());
        const QRect text = sm.boundingRect(QRect(0, 0, textWidth(w), 10000), Qt::TextWordWrap, sentence_);
        return kPad + wm.height() + 4 + text.height() + kPad;
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto [word, color] = VerdictLight::style(verdict_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = color, edge = color;
        fill.setAlphaF(0.10);
        edge.setAlphaF(0.45);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(plate, fill);
        p.strokePath(plate, QPen(edge, 1));
        // The lamp's glow, then the lamp, level with the first line.
        const QPointF lamp(kPad + 6, kPad + 3 + 6);
        QRadialGradient glow(lamp, 11);
        QColor halo = color;
        halo.setAlphaF(0.9);
        glow.setColorAt(0, halo);
        halo.setAlphaF(0);
        glow.setColorAt(1, halo);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(lamp, 11, 11);
        p.setBrush(color);
        p.drawEllipse(lamp, 6, 6);
        const int x = kPad + 12 + 12;
        const QFontMetrics wm(wordFont());
        p.setFont(wordFont());
        p.setPen(color);
        p.drawText(QRect(x, kPad, textWidth(width()), wm.height()), Qt::AlignLeft | Qt::AlignTop, word.toUpper());
        p.setFont(sentenceFont());
        p.setPen(Graphite::sub());
        p.drawText(QRect(x, kPad + wm.height() + 4, textWidth(width()), height()), Qt::AlignLeft | Qt::AlignTop |
                   Qt::TextWordWrap, sentence_);
    }

private:
    static constexpr int kPad = 14;
    static QFont wordFont() { return Fonts::text(15, QFont::DemiBold); }
    static QFont sentenceFont() { return Fonts::text(13); }
    static int textWidth(int w) { return std::max(w - kPad - 12 - 12 - kPad, 20); }
    Verdict verdict_ = Verdict::idle;
    QString sentence_;
    bool shown_ = false;
};

// The output in use; a click opens the settings.
class OutputCard : public QAbstractButton {
public:
    explicit OutputCard(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(70 + 2 * 14);
        setToolTip(q(Loc::translate("Ajustes de salida")));
    }
    void set(const QString& name, const QString& detail) {
        if (name == name_ && detail == detail_) return;
        name_ = name;
        detail_ = detail;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        roundedPanel(p, QRectF(rect()), 10, Graphite::panel());
        const QRectF tile(14, 14, 70, 70);
        roundedPanel(p, tile, 8, Graphite::panelHi());
        p.drawPixmap(QRect(int(tile.x()) + 20, int(tile.y()) + 20, 30, 30),
                     Symbols::pixmap("hifispeaker.fill", 30, Graphite::sub(), devicePixelRatioF()));
        const int chevron = 16;
        const int x = 14 + 70 + 16;
        const int w = width() - x - 16 - chevron - 14;
        const QFont nameFont = Fonts::text(18, QFont::DemiBold), detailFont = Fonts::text(15);
        const QFontMetrics nm(nameFont), dm(detailFont);
        const int top = (height() - nm.height() - 4 - dm.height()) / 2;
        p.setFont(nameFont);
        p.setPen(Graphite::text());
        p.drawText(QRect(x, top, w, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nm.elidedText(name_, Qt::ElideRight, w));
        p.setFont(detailFont);
        p.setPen(Graphite::sub());
        p.drawText(QRect(x, top + nm.height() + 4, w, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   dm.elidedText(detail_, Qt::ElideRight, w));
        p.drawPixmap(QRect(width() - 14 - chevron, (height() - chevron) / 2, chevron, chevron),
                     Symbols::pixmap("chevron.right", chevron, Graphite::text(), devicePixelRatioF()));
    }

private:
    QString name_, detail_;
};

// The signal-path card's rounded panel behind its header, steps and box.
class PathCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        roundedPanel(p, QRectF(rect()), 10, Graphite::panel());
    }
};

}  // namespace

SignalPathColumn::SignalPathColumn(Player& player, Parts parts, QWidget* parent)
    : QWidget(parent), player_(player), parts_(std::move(parts)) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, kTop, 16, kBottom);
    column->setSpacing(kSpacing);

    auto* card = new PathCard(this);
    auto* rows = new QVBoxLayout(card);
    cardRows_ = rows;
    rows->setContentsMargins(kPad, kPad, kPad, kPad);
    rows->setSpacing(0);
    auto* header = new QLabel(q(Loc::translate("RUTA DE SEÑAL")), card);
    QFont caption = Fonts::text(13, QFont::Medium);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    header->setFont(caption);
    WindowLook::tint(header, Graphite::sub());
    rows->addWidget(header);
    headerGap_ = new QSpacerItem(0, kHeaderGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    rows->addSpacerItem(headerGap_);
    const std::pair<const char*, const char*> steps[] = {
        {"doc", "Archivo de origen"},
        {"waveform.path.ecg", "Decodificación"},
        {"rectangle.connected.to.line.below", "Salida de audio"},
        {"hifispeaker", "Dispositivo de salida"},
    };
    for (size_t i = 0; i < 4; ++i) {
        auto* row = new StepRow(steps[i].first, q(Loc::translate(steps[i].second)), i == 3, card);
        rows->addWidget(row);
        stepRows_.push_back(row);
    }
    verdictGap_ = new QSpacerItem(0, kVerdictGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    rows->addSpacerItem(verdictGap_);
    verdictBox_ = new VerdictBox(card);
    rows->addWidget(verdictBox_);
    column->addWidget(card);

    auto* output = new OutputCard(this);
    connect(output, &QAbstractButton::clicked, this, [this] {
        if (parts_.openWindow) parts_.openWindow("settings");
    });
    outputCard_ = output;
    column->addWidget(output);

    upNext_ = new UpNextCard(player_, parts_.covers, this);
    column->addWidget(upNext_, 1);

    // Two entries waiting ask for room for two rows.
    connect(upNext_, &UpNextCard::rowsChanged, this, &SignalPathColumn::refit);

    connect(&player_, &Player::changed, this, &SignalPathColumn::follow);
    // A status that moved only the position or the fill changes no step.
    connect(&player_.live(), &PlaybackState::statusChanged, this, [this] {
        if (!(SignalPathModel::Key::of(player_) == key_)) follow();
    });
    follow();
}

void SignalPathColumn::follow() {
    ++rebuilds_;
    key_ = SignalPathModel::Key::of(player_);
    const SignalPathModel::Facts f = SignalPathModel::Facts::of(player_);
    SignalPathModel::Steps steps = SignalPathModel::steps(f);
    if (shown_ && steps == steps_ && f.assessment.verdict == verdict_) return;
    shown_ = true;
    steps_ = std::move(steps);
    verdict_ = f.assessment.verdict;
    const std::string* values[] = {&steps_.source, &steps_.decode, &steps_.output, &steps_.device};
    for (size_t i = 0; i < 4; ++i) static_cast<StepRow*>(stepRows_[i])->setValue(q(*values[i]));
    static_cast<VerdictBox*>(verdictBox_)->set(verdict_, q(steps_.sentence));
    // The card takes the verdict's new height before the column lays the cards
    // out again: left to the posted requests, the column kept the card's old
    // height on a window already shown, the note's last line cut.
    cardRows_->activate();
    layout()->invalidate();
    layout()->activate();
    static_cast<OutputCard*>(outputCard_)->set(q(steps_.outputName), q(steps_.outputDetail));
}

bool SignalPathColumn::event(QEvent* event) {
    // The column lies in a scroll area: its height is what the area's viewport shows.
    if (event->type() == QEvent::ParentChange && parentWidget()) parentWidget()->installEventFilter(this);
    const bool done = QWidget::event(event);
    // A card that grew or shrank (the verdict's note a line longer as playing
    // begins) changes what the column needs in full.
    if (event->type() == QEvent::LayoutRequest) refit();
    return done;
}

void SignalPathColumn::refit() {
    if (parentWidget()) fitHeight(parentWidget()->height());
}

bool SignalPathColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) fitHeight(parentWidget()->height());
    return QWidget::eventFilter(watched, event);
}

int SignalPathColumn::heightForWidth(int width) const { return layout()->totalMinimumHeightForWidth(width); }

void SignalPathColumn::fitHeight(int room) {
    // The height the column needs in full: the compact one plus what compacting
    // saved, with the up-next card's second row when two entries wait: a list
    // of one row and a scroll bar over room that the compact column would fill
    // with the next one reads as a fault.
    const int saved = kSaved + UpNextCard::compactSaving();
    const auto least = [this] { return layout()->totalMinimumHeightForWidth(width()) - shared_; };
    const bool compact = room < least() + (compact_ ? saved : 0) + upNext_->secondRowHeight();
    if (compact != compact_) setCompact(compact);
    // The up-next card takes the whole rows that its room holds; what is left
    // of the column's room, less than a row, is shared among the column's
    // margins and the spaces between its cards rather than left empty under the
    // last row in view.
    const int more = std::max(room - least(), 0);
    const int card = upNext_->minimumSizeHint().height();
    upNext_->setRoom(card + more);
    const int kept = upNext_->maximumHeight();
    const int shared = kept < QWIDGETSIZE_MAX ? std::max(card + more - kept, 0) : 0;
    if (shared != shared_) {
        shared_ = shared;
        setGaps();
    }
}

void SignalPathColumn::setGaps() {
    // Four gaps: above the first card, between the three, below the last.
    const int share = shared_ / 4;
    const QMargins m = layout()->contentsMargins();
    layout()->setContentsMargins(m.left(), (compact_ ? kCompactTop : kTop) + share, m.right(),
                                 kBottom + shared_ - 3 * share);
    layout()->setSpacing((compact_ ? kCompactSpacing : kSpacing) + share);
}

void SignalPathColumn::setCompact(bool compact) {
    compact_ = compact;
    setGaps();
    for (QWidget* row : stepRows_) static_cast<StepRow*>(row)->setConnector(compact ? kCompactConnector : kConnector);
    const int pad = compact ? kCompactPad : kPad;
    cardRows_->setContentsMargins(pad, pad, pad, pad);
    headerGap_->changeSize(0, compact ? kCompactHeaderGap : kHeaderGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verdictGap_->changeSize(0, compact ? kCompactVerdictGap : kVerdictGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    upNext_->setCompact(compact);
    cardRows_->invalidate();
}

void SignalPathColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Graphite::bg());
}

}  // namespace quavel
