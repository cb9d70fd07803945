/*
 * Keeps the visible content in step with a tab box that it shares with its owner. A click on a tab
 * button only writes the box; the box's changed signal then runs showTab, which replaces the
 * content widget and repaints the strip. The buttons read the same box while painting, so a tab
 * chosen from elsewhere lights the right button too. The box is held by reference, here and in
 * each button, and must outlive the view.
 */
#include "UI/Inspector/InspectorView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "Records/Loc.h"
#include "UI/DSP/DSPRackView.h"
#include "UI/Inspector/QueueView.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {

QFont tabFont() {
    QFont f = Fonts::mono(12, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    return f;
}

// One tab of the strip: the caption over a gradient underline while selected.
class TabButton : public QAbstractButton {
public:
    TabButton(InspectorTab tab, const StateBox<InspectorTab>& selected, QWidget* parent)
        : QAbstractButton(parent), tab_(tab), selected_(selected) {
        setText(InspectorView::caption(tab));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Caption height, then the 7 point gap and 3 point underline that paintEvent draws, so these
    // numbers must match the ones there. The room is kept for unselected tabs too, and the strip's
    // height stays the same.
    QSize sizeHint() const override { return {80, int(QFontMetricsF(tabFont()).height() + 7 + 3)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = selected_.value() == tab_;
        const QFontMetricsF m(tabFont());
        p.setFont(tabFont());
        p.setPen(on ? HomeStyle::fg() : HomeStyle::muted());
        p.drawText(QRectF(0, 0, width(), m.height()), Qt::AlignCenter, text());
        if (on) {
            // Centred under the caption: in a tab 120 points wide the line runs from 39 to 81.
            const QRectF line(width() / 2.0 - 21, m.height() + 7, 42, 3);
            QPainterPath capsule;
            capsule.addRoundedRect(line, 1.5, 1.5);
            p.fillPath(capsule, HomeStyle::grad(line));
        }
        FocusRing::paint(p, *this);
    }

private:
    InspectorTab tab_;
    const StateBox<InspectorTab>& selected_;
};

}  // namespace

InspectorView::InspectorView(Player& player, StateBox<InspectorTab>& tab, Sources sources, QWidget* parent)
    : QWidget(parent), player_(player), tab_(tab), sources_(std::move(sources)) {
    setPalette(Theme::palette(true));
    setAutoFillBackground(false);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 14, 0, 0);
    column_->setSpacing(0);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(0);
    strip->setContentsMargins(0, 0, 0, 10);
    for (const auto& [value, raw] : RawValues<InspectorTab>::cases) {
        auto* b = new TabButton(value, tab_, this);
        connect(b, &QAbstractButton::clicked, this, [this, value = value] { tab_.set(value); });
        strip->addWidget(b, 1);
        // Indexed by the enum's own value, as tabButton expects, so the values must stay within 0
        // to 2.
        buttons_[size_t(value)] = b;
    }
    column_->addLayout(strip);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20);"));
    column_->addWidget(divider);
    connect(&tab_, &StateBoxSignals::changed, this, &InspectorView::showTab);
    // shown_ already equals the tab here; it is the null content_ that gets the first showTab past
    // its early return. The buttons must exist by then, because showTab repaints each of them.
    shown_ = tab_.value();
    content_ = nullptr;
    showTab();
}

QString InspectorView::caption(InspectorTab tab) {
    return QString::fromStdString(Loc::translate(std::string(rawValue(tab)))).toUpper();
}

void InspectorView::showTab() {
    const InspectorTab tab = tab_.value();
    if (content_ && tab == shown_) return;  // choosing the selected tab again changes nothing
    shown_ = tab;
    // A deleted widget drops out of its layout, so the new content lands in the same place, last
    // in the column.
    delete content_;
    switch (tab) {
        case InspectorTab::signal: content_ = new SignalPathView(player_, sources_.signal, this); break;
        case InspectorTab::queue: content_ = new QueueView(player_, sources_.radio, sources_.covers, this); break;
        case InspectorTab::dsp: content_ = new DSPRackView(player_, sources_.dsp, this); break;
    }
    column_->addWidget(content_, 1);
    content_->show();
    for (QAbstractButton* b : buttons_) b->update();
}

void InspectorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), HomeStyle::bg());
    QRadialGradient glow(QPointF(width() / 2.0, 0), 420);
    QColor copper = HomeStyle::copper();
    // Both stops use the same copper and only the opacity falls, from 10% at the top centre to
    // nothing 420 points away.
    copper.setAlphaF(0.10f);
    glow.setColorAt(0, copper);
    copper.setAlphaF(0);
    glow.setColorAt(1, copper);
    p.fillRect(rect(), glow);
}

}  // namespace quavel
