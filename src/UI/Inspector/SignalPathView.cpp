/*
 * Shows the signal path and keeps it in step with the player at little cost. A player change while
 * visible rebuilds the model through refresh, which touches the widgets only if the new model
 * differs; a status whose key matches the stored one just moves the buffer bar. While hidden, both
 * signals merely mark the view stale, and the next show rebuilds once. key_ and model_ describe
 * what is on screen, so they have to be updated along with the widgets.
 */
#include "UI/Inspector/SignalPathView.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "Engine/DeviceLayer.h"
#include "Player/Player.h"
#include "Records/Loc.h"
#include "UI/Inspector/PathToneColor.h"
#include "UI/Inspector/StageView.h"
#include "UI/Inspector/VerdictHero.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/SectionLabel.h"

namespace quavel {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Setting a style sheet makes Qt restyle the widget even when the text is the same, so an equal
// sheet is skipped. HexArgb keeps the colour's alpha.
void colour(QLabel* label, const QColor& c) {
    const QString sheet = QStringLiteral("color: %1").arg(c.name(QColor::HexArgb));
    if (label->styleSheet() != sheet) label->setStyleSheet(sheet);
}

// The buffer's fill as a thin rounded bar.
class FillBar : public QWidget {
public:
    explicit FillBar(QWidget* parent) : QWidget(parent) {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Repaints only when the fill's end moves by a device pixel or the tint changes.
    void set(double fill, QColor tint) {
        if (fill == fill_ && tint == tint_) return;
        const double pixels = width() * devicePixelRatioF();
        // Compared with shown_, the fill last asked to be painted, so small steps add up. On 200
        // device pixels with 0.500 shown, 0.502 still ends at pixel 100 and waits, while 0.503
        // rounds to 101 and repaints. A bar without width yet counts as moved.
        const bool moves = pixels <= 0 || std::lround(fill * pixels) != std::lround(shown_ * pixels);
        fill_ = fill;
        if (!moves && tint == tint_) return;
        tint_ = tint;
        shown_ = fill;
        ++repaints_;
        update();
    }
    int repaints() const { return repaints_; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Qt also repaints on its own, after a resize for instance, and then the latest fill_ is
        // drawn, even one that set held back; shown_ has to follow, or the next comparison would
        // start from an outdated bar.
        shown_ = fill_;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 3, 3);
        p.fillPath(track, QColor::fromRgbF(1, 1, 1, 0.08f));
        QPainterPath done;
        done.addRoundedRect(QRectF(0, 0, width() * fill_, height()), 3, 3);
        p.fillPath(done, tint_);
    }

private:
    double fill_ = 0;
    double shown_ = 0;  // the fill of the last repaint asked for
    QColor tint_;
    int repaints_ = 0;
};

}  // namespace

SignalPathView::SignalPathView(Player& player, Sources sources, QWidget* parent)
    : QWidget(parent), player_(player), sources_(std::move(sources)) {
    if (!sources_.nominalRate) sources_.nominalRate = [](uint32_t device) { return DeviceLayer::listedNominalRate(device); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    hero_ = new VerdictHero(body);
    column->addWidget(hero_);
    outputs_ = new OutputControls(player_, sources_.outputs, body);
    column->addWidget(outputs_);
    column->addSpacing(6);
    column->addWidget(new Eyebrow(q(Loc::translate("Ruta de señal")), body));
    auto* chain = new QVBoxLayout;
    chain->setSpacing(0);
    for (auto& s : stages_) {
        s = new StageView(body);
        chain->addWidget(s);
    }
    column->addLayout(chain);

    notesBox_ = new QWidget(body);
    notesLayout_ = new QVBoxLayout(notesBox_);
    notesLayout_->setContentsMargins(0, 0, 0, 0);
    notesLayout_->setSpacing(6);
    column->addWidget(notesBox_);

    diagnostics_ = new QWidget(body);
    auto* diag = new QVBoxLayout(diagnostics_);
    diag->setContentsMargins(0, 0, 0, 0);
    diag->setSpacing(6);
    diag->addWidget(new SectionLabel(QStringLiteral("Buffer"), diagnostics_));
    bar_ = new FillBar(diagnostics_);
    diag->addWidget(bar_);
    underruns_ = new QLabel(diagnostics_);
    underruns_->setFont(Fonts::text(11));
    diag->addWidget(underruns_);
    handoff_ = new QLabel(diagnostics_);
    handoff_->setFont(Fonts::text(11));
    handoff_->setWordWrap(true);
    colour(handoff_, pathToneColor(PathTone::muted));
    diag->addWidget(handoff_);
    column->addWidget(diagnostics_);
    column->addStretch(1);

    connect(&player_.live(), &PlaybackState::statusChanged, this, &SignalPathView::statusChanged);
    connect(&player_, &Player::changed, this, [this] {
        if (hidden_) stale_ = true;
        else refresh();
    });
    refresh();
}

// Adds the idle rate to the player's facts. stops_ goes up when playing turns to stopped, and the
// rate is read again when the device or that count changes: device 7 has the key (7, 0) at first
// and (7, 1) after one stop, since playing may have left it at another rate. With a network device
// or AirPlay the rate stays 0.
SignalPathModel::Facts SignalPathView::facts() {
    SignalPathModel::Facts f = SignalPathModel::Facts::of(player_);
    if (wasPlaying_ && !f.status.playing) ++stops_;
    wasPlaying_ = f.status.playing;
    if (!f.status.playing && f.currentDevice && !f.networkDevice && !f.airPlay) {
        const std::pair<uint32_t, int> key{f.currentDevice->id, stops_};
        if (rateKey_ != key) {
            rateKey_ = key;
            idleRate_ = sources_.nominalRate(f.currentDevice->id);
            ++rateReads_;
        }
        f.idleRate = idleRate_;
    }
    return f;
}

void SignalPathView::statusChanged() {
    if (hidden_) {
        stale_ = true;
        return;
    }
    if (!shown_ || !(SignalPathModel::Key::of(player_) == key_)) {
        refresh();
        return;
    }
    if (!model_.diagnostics.shown) return;
    // With the path as it was, only the buffer's fill moves: its bar
    // follows, and the texts, which change with the path alone, stay.
    PathDiagnostics& d = model_.diagnostics;
    // The fill goes into model_ as well as the bar, so the next refresh compares with what is
    // really shown.
    SignalPathModel::setFill(d, player_.live().status().bufferFill);
    static_cast<FillBar*>(bar_)->set(d.fill, pathToneColor(d.fillTone));
}

void SignalPathView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    hidden_ = false;
    if (stale_) {
        stale_ = false;
        refresh();
    }
}

void SignalPathView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    hidden_ = true;
}

void SignalPathView::refresh() {
    // Stored even if the model turns out equal below, or each later status would differ from the
    // old key and rebuild again.
    key_ = SignalPathModel::Key::of(player_);
    ++builds_;
    SignalPathModel m = SignalPathModel::build(facts());
    if (shown_ && m == model_) return;
    hero_->set(m.verdict, m.playing, m.bySoundServer, m.ready);
    for (size_t i = 0; i < stages_.size(); ++i) stages_[i]->setStage(m.stages[i]);
    if (!shown_ || m.notes != model_.notes) showNotes(m.notes);
    if (!shown_ || !(m.diagnostics == model_.diagnostics)) showDiagnostics(m.diagnostics);
    model_ = std::move(m);
    shown_ = true;
}

void SignalPathView::showNotes(const std::vector<std::string>& notes) {
    // takeAt hands over the layout item, but its widget stays a child of notesBox_, so both are
    // deleted by hand; otherwise the old notes would stay visible.
    while (QLayoutItem* item = notesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString muted = pathToneColor(PathTone::muted).name();
    for (const std::string& n : notes) {
        auto* row = new QLabel(notesBox_);
        row->setObjectName(QStringLiteral("note"));
        row->setWordWrap(true);
        row->setFont(Fonts::text(11));
        row->setTextFormat(Qt::PlainText);
        row->setText(QStringLiteral("•  ") + q(n));
        row->setProperty("noteText", q(n));
        row->setStyleSheet(QStringLiteral("color: %1").arg(muted));
        notesLayout_->addWidget(row);
    }
    notesBox_->setVisible(!notes.empty());
}

QStringList SignalPathView::noteTexts() const {
    QStringList out;
    for (int i = 0; i < notesLayout_->count(); ++i)
        if (auto* w = notesLayout_->itemAt(i)->widget()) out << w->property("noteText").toString();
    return out;
}

// The constructor makes bar_ a FillBar, which is what makes this cast valid; a bar of another type
// would break it and the ones in statusChanged and showDiagnostics.
int SignalPathView::fillRepaints() const { return static_cast<FillBar*>(bar_)->repaints(); }

// Hiding leaves the old figures in the widgets; when shown is true again, the bar and both texts
// are set anew in the same call.
void SignalPathView::showDiagnostics(const PathDiagnostics& d) {
    diagnostics_->setVisible(d.shown);
    if (!d.shown) return;
    static_cast<FillBar*>(bar_)->set(d.fill, pathToneColor(d.fillTone));
    underruns_->setText(q(d.underruns));
    colour(underruns_, pathToneColor(d.underrunTone));
    handoff_->setText(q(d.handoff));
    handoff_->setVisible(!d.handoff.empty());
}

}  // namespace quavel
