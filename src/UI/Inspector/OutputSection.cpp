/*
 * A collapsible group: a hand-drawn header row over a content box that the owner fills. Whether it
 * is open lives only in the settings, under the key given at construction; toggle writes it there
 * and follow applies it to the box. The header stores no state of its own but asks the section
 * while painting, so each setter has only to record its value and request a repaint.
 */
#include "UI/Inspector/OutputSection.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Platform/Settings.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

namespace {

QFont eyebrowFont() {
    QFont f = Fonts::mono(12, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.9);
    return f;
}

// The header: drawn by hand so the chevron, caption, count and active name sit on one line.
class SectionHeader : public QAbstractButton {
public:
    // Only keeps the reference, since the section is still under construction when it creates its
    // header.
    SectionHeader(const OutputSection& section, QString title, QWidget* parent)
        : QAbstractButton(parent), section_(section), title_(std::move(title)) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(title_);
    }
    QSize sizeHint() const override { return {240, 26}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double cy = height() / 2.0;
        const QPixmap chevron = Symbols::pixmap("chevron.right", 12, HomeStyle::copper(), devicePixelRatioF());
        p.save();
        // The origin moves to the middle of the 12 point chevron so that the quarter turn spins it
        // in place, from pointing right to pointing down. Restoring the painter keeps the turn
        // away from the rest of the line.
        p.translate(6, cy);
        if (section_.isOpen()) p.rotate(90);
        p.drawPixmap(QPointF(-6, -6), chevron);
        p.restore();
        // From here x is the running left edge, and each part moves it on by its own width plus a
        // gap. The caption must be measured in upper case with the spaced font, exactly as drawn,
        // or the count would overlap it.
        double x = 20;
        p.setFont(eyebrowFont());
        p.setPen(HomeStyle::copper());
        const QFontMetricsF em(eyebrowFont());
        const QString caption = title_.toUpper();
        p.drawText(QPointF(x, cy - em.height() / 2 + em.ascent()), caption);
        x += em.horizontalAdvance(caption) + 8;
        const QFont countFont = Fonts::mono(10);
        const QFontMetricsF cm(countFont);
        const QString count = QString::number(section_.count());
        // Adds 6 points on either side of the number and 1 above and below; the radius of half the
        // height then makes the ends round.
        const QRectF pill(x, cy - (cm.height() + 2) / 2, cm.horizontalAdvance(count) + 12, cm.height() + 2);
        QPainterPath capsule;
        capsule.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.fillPath(capsule, QColor::fromRgbF(1, 1, 1, 0.06f));
        p.setFont(countFont);
        p.setPen(HomeStyle::muted());
        p.drawText(pill, Qt::AlignCenter, count);
        x = pill.right() + 8;
        const QString active = section_.shownActiveName();
        if (!active.isEmpty()) {
            QPainterPath dot;
            const QRectF d(x, cy - 3, 6, 6);
            dot.addEllipse(d);
            p.fillPath(dot, HomeStyle::grad(d));
            // The dot's 6 points and a 5 point gap. The name comes last and is cut to whatever
            // width is left.
            x += 11;
            const QFont nameFont = Fonts::text(11.5);
            const QFontMetricsF nm(nameFont);
            QColor fg = HomeStyle::fg();
            fg.setAlphaF(0.85f);
            p.setFont(nameFont);
            p.setPen(fg);
            p.drawText(QPointF(x, cy - nm.height() / 2 + nm.ascent()),
                       nm.elidedText(active, Qt::ElideRight, width() - x));
        }
        FocusRing::paint(p, *this);
    }

private:
    const OutputSection& section_;
    QString title_;
};

}  // namespace

OutputSection::OutputSection(const QString& title, SettingKey<bool> openKey, Settings& settings, QWidget* parent)
    : QWidget(parent), title_(title), openKey_(std::move(openKey)), settings_(settings) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    headerRow_ = new QHBoxLayout;
    headerRow_->setContentsMargins(0, 4, 0, 4);
    headerRow_->setSpacing(8);
    header_ = new SectionHeader(*this, title, this);
    // The stretch lets the header take the whole row and pushes an accessory to the right end.
    headerRow_->addWidget(header_, 1);
    column->addLayout(headerRow_);
    contentBox_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(contentBox_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(8);
    column->addWidget(contentBox_);
    connect(header_, &QAbstractButton::clicked, this, &OutputSection::toggle);
    // Applies the stored state at once, so a group closed in an earlier run starts closed.
    follow();
}

// Read from the settings on each call and never cached, so what is written there is what the next
// paint shows.
bool OutputSection::isOpen() const { return openKey_.read(settings_); }

// The write must come first, because follow reads the new state back from the settings.
void OutputSection::toggle() {
    openKey_.write(settings_, !isOpen());
    follow();
}

void OutputSection::follow() {
    contentBox_->setVisible(isOpen());
    header_->update();
}

// The owner calls this on every refresh, mostly with the same number, so an unchanged count costs
// no repaint.
void OutputSection::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    header_->update();
}

void OutputSection::setActiveName(std::optional<std::string> name) {
    if (name == activeName_) return;
    activeName_ = std::move(name);
    header_->update();
}

// The name stands in for the cards while they are hidden: a closed group with an active device
// shows it, and opening the group empties it.
QString OutputSection::shownActiveName() const {
    if (isOpen() || !activeName_) return {};
    return QString::fromStdString(*activeName_);
}

// Takes over the widget and deletes the one before it; null just removes it. The check for the
// same pointer comes first, otherwise setting the current accessory again would delete it and then
// add it back.
void OutputSection::setAccessory(QWidget* accessory) {
    if (accessory_ == accessory) return;
    delete accessory_;
    accessory_ = accessory;
    if (accessory_) headerRow_->addWidget(accessory_);
}

}  // namespace quavel
