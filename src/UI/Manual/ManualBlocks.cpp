/*
 * Turns manual chapters and blocks into Qt widgets. `block` picks a builder by the block's kind,
 * and the builders for rows, steps, key tables and callouts put together the same pieces: `text`
 * for wrapped rich text, `symbol` for icons and `Backdrop` for rounded shapes. Each public
 * function returns a new widget without a parent, which the caller has to place or delete. Most
 * colours are fixed when a widget is built, so a changed theme needs new widgets.
 */
#include "UI/Manual/ManualBlocks.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Manual/ManualText.h"
#include "UI/Shell/ShellText.h"

namespace quavel::ManualBlocks {
namespace {

// Replaces the colour's own alpha rather than multiplying it; the caller's colour is untouched, as
// `c` is a copy.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Sets both text roles, so the colour holds whichever of them the label draws with; the other
// roles keep their values.
void setColour(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

// A wrapped label whose height is only ever its height at its own width: a
// plain QLabel's minimum height is taken at a narrow guessed width, which
// the page's layout would honour as extra space under short texts.
// Its text is set once, so the height for each width is worked out once:
// the page's layouts ask for it many times while they settle.
class WrappedText : public QLabel {
public:
    // The width stays QLabel's own; with a minimum height of 0, the height comes from
    // `heightForWidth` alone.
    QSize minimumSizeHint() const override { return {QLabel::minimumSizeHint().width(), 0}; }
    int heightForWidth(int width) const override {
        // Nothing clears these heights: a text or font changed after the first measurement would
        // still get the old ones.
        for (const auto& [w, h] : heights_)
            if (w == width) return h;
        const int h = QLabel::heightForWidth(width);
        // At most four widths are kept, and the one measured first goes first: after 300, 310, 320
        // and 330, asking for 340 drops 300, even if it was just used.
        if (heights_.size() == 4) heights_.erase(heights_.begin());
        heights_.emplace_back(width, h);
        return h;
    }

private:
    mutable std::vector<std::pair<int, int>> heights_;
};

// A text of the page: wrapped, selectable, with its links live.
QLabel* text(const std::string& s, double size, QFont::Weight weight, const QColor& colour, int lineSpacing,
             const LinkHandler& onLink) {
    auto* label = new WrappedText;
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(Fonts::text(size, weight));
    setColour(label, colour);
    // Extra leading as a percentage of the font's own line height.
    const int percent = 100 + int(std::lround(100.0 * lineSpacing / (size * 1.25)));
    // Size 14 with spacing 3 gives 100 + round(300 / 17.5) = 117%. The percentage is filled in
    // before the text, so a "%1" within the manual's text is not taken for a placeholder.
    label->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                       .arg(percent)
                       .arg(ManualText::html(s, Theme::accent())));
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The label's own text is HTML, so assistive tools are given the plain wording instead.
    label->setAccessibleName(QString::fromStdString(ManualText::plain(s)));
    // With an empty handler nothing is connected, and a click on a link does nothing. The handler
    // is copied into the connection, which ends with the label.
    if (onLink) QObject::connect(label, &QLabel::linkActivated, label, [onLink](const QString& link) {
        // "manual:" is seven characters long, so "manual:mixer#gain" reaches the handler as
        // "mixer#gain"; links of other schemes are ignored.
        if (link.startsWith(QStringLiteral("manual:"))) onLink(link.mid(7));
    });
    return label;
}

QLabel* symbol(const std::string& name, int size, const QColor& colour) {
    auto* label = new QLabel;
    label->setPixmap(Symbols::pixmap(name, size, colour, 2.0));
    // Fixed, so that a layout neither stretches the label nor squeezes the symbol.
    label->setFixedSize(size, size);
    return label;
}

// A rounded shape painted behind its children.
class Backdrop : public QWidget {
public:
    Backdrop(double radius, QColor fill, QColor stroke = {}, double strokeWidth = 0)
        : radius_(radius), fill_(fill), stroke_(stroke), strokeWidth_(strokeWidth) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen draws half its width on either side of the path. Moving the path in by that half
        // keeps the whole stroke inside the widget: a 0.6 stroke is inset by 0.3.
        const double inset = strokeWidth_ / 2;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
        p.fillPath(path, fill_);
        // A width of 0 must skip the pen, as Qt draws a zero-width pen as a hairline.
        if (strokeWidth_ > 0) {
            p.setPen(QPen(stroke_, strokeWidth_));
            p.drawPath(path);
        }
    }

private:
    double radius_;
    QColor fill_;
    QColor stroke_;
    double strokeWidth_;
};

// A filled circle with a centred number.
class NumberDot : public QWidget {
public:
    explicit NumberDot(int number) : number_(number) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Read at each painting, unlike the label colours, which are set once.
        p.setBrush(Theme::accent());
        p.drawEllipse(rect());
        p.setPen(Theme::bg());
        p.setFont(Fonts::text(12, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
};

QWidget* controlRow(const MBlock& b, const LinkHandler& onLink) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(14);
    auto* tile = new Backdrop(8, withAlpha(Theme::accent(), 0.12));
    tile->setFixedSize(34, 34);
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(symbol(b.icon, 17, Theme::accent()), 0, Qt::AlignCenter);
    // Aligned to the top, so the tile stays beside the title when the description wraps over
    // several lines.
    line->addWidget(tile, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(text(b.title, 14, QFont::DemiBold, Theme::text(), 0, onLink));
    column->addWidget(text(b.text, 13, QFont::Normal, Theme::muted(), 2, onLink));
    // The stretch gives the texts all the width the tile leaves, and their wrapping follows from
    // it.
    line->addLayout(column, 1);
    return row;
}

QWidget* steps(const MBlock& b, const LinkHandler& onLink) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (size_t i = 0; i < b.steps.size(); ++i) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        // Steps count from 1 while the index starts at 0; the dot stays level with the first line
        // of a long step.
        line->addWidget(new NumberDot(int(i + 1)), 0, Qt::AlignTop);
        line->addWidget(text(b.steps[i], 14, QFont::Normal, Theme::text(), 0, onLink), 1);
        column->addLayout(line);
    }
    return box;
}

// A key caption on its rounded key cap.
QWidget* keyCap(const std::string& caption) {
    auto* cap = new Backdrop(6, Theme::panelHi(), Theme::line(), 1);
    auto* layout = new QHBoxLayout(cap);
    layout->setContentsMargins(10, 4, 10, 4);
    auto* label = new QLabel(QString::fromStdString(caption));
    // Captions are shown as written, never read as markup, unlike the texts made by `text`.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::text(13, QFont::DemiBold));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setColour(label, Theme::text());
    layout->addWidget(label);
    return cap;
}

QWidget* keys(const MBlock& b, const LinkHandler& onLink) {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    for (size_t i = 0; i < b.keys.size(); ++i) {
        // Left-aligned, so each cap keeps the width of its caption instead of filling the column,
        // which is as wide as the widest cap.
        grid->addWidget(keyCap(b.keys[i].first), int(i), 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(text(b.keys[i].second, 14, QFont::Normal, Theme::text(), 0, onLink), int(i), 1);
    }
    // Spare width goes to the explanations, not to the key caps.
    grid->setColumnStretch(1, 1);
    return box;
}

}  // namespace

QWidget* header(const MChapter& chapter) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 6);
    line->setSpacing(12);
    line->addWidget(symbol(chapter.icon, 28, Theme::accent()), 0, Qt::AlignVCenter);
    // The empty handler leaves any link in a title without effect.
    QLabel* title = text(chapter.title, 28, QFont::Bold, Theme::text(), 0, {});
    // The name lets other code find the title with `findChild`.
    title->setObjectName(QStringLiteral("chapterTitle"));
    line->addWidget(title, 1, Qt::AlignVCenter);
    return row;
}

QWidget* callout(const std::string& s, const char* icon, const QColor& colour, const QString& title,
                 const LinkHandler& onLink) {
    // Fill and outline are the same colour at 10% and 30% opacity, so one argument tints the whole
    // callout.
    auto* box = new Backdrop(10, withAlpha(colour, 0.10), withAlpha(colour, 0.30), 0.6);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(10);
    line->addWidget(symbol(icon, 16, colour), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Fonts::text(12, QFont::Bold));
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setColour(heading, colour);
    column->addWidget(heading);
    column->addWidget(text(s, 13, QFont::Normal, Theme::text(), 0, onLink));
    line->addLayout(column, 1);
    return box;
}

QWidget* block(const MBlock& b, const LinkHandler& onLink) {
    switch (b.kind) {
    case MBlock::Kind::p:
        return text(b.text, 14, QFont::Normal, Theme::text(), 3, onLink);
    case MBlock::Kind::h: {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 10, 0, 0);
        layout->addWidget(text(b.text, 17, QFont::DemiBold, Theme::text(), 0, onLink));
        // The name goes on the box, not on the label, so a lookup gives the position with the 10
        // pixels of space above the heading. An anchor "gain" gives "section:gain"; without an
        // anchor the box stays unnamed.
        if (!b.anchor.empty()) box->setObjectName(QStringLiteral("section:") + QString::fromStdString(b.anchor));
        return box;
    }
    case MBlock::Kind::button:
        return controlRow(b, onLink);
    case MBlock::Kind::steps:
        return steps(b, onLink);
    case MBlock::Kind::tip:
        return callout(b.text, "lightbulb.fill", Theme::good(), loc("Consejo"), onLink);
    case MBlock::Kind::warn:
        return callout(b.text, "exclamationmark.triangle.fill", Theme::warn(), loc("Ojo"), onLink);
    case MBlock::Kind::keys:
        return keys(b, onLink);
    }
    // A kind without a case gives an empty widget, so callers always get one they can add to a
    // layout.
    return new QWidget;
}

}  // namespace quavel::ManualBlocks
