/*
 * Turns the table in rows() into a column of painted buttons, with the product name above and the
 * settings row at the foot. The constructor makes a NavRow for each entry and files it in buttons_
 * under its key, which is also what a click sends out through chosen(). A click doesn't move the
 * highlight: whoever listens has to call setSection(), which records the key and reselects the
 * rows. The settings row has its own signal and isn't in buttons_, so it is never highlighted.
 */
#include "UI/PlayerWindows/FullPlayerSidebar.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/Symbols.h"
#include "UI/PlayerWindows/EngravedText.h"

namespace quavel {

namespace {

// One row: a symbol in a 26-wide column and the title, gold on a faint gold
// plate while selected.
class NavRow : public QAbstractButton {
public:
    // Height and least width come from the font and the padding. A section row needs 16 + 26 + 16
    // + 16 = 74 besides its title's width, and 20 on top of the font's height.
    NavRow(const QString& title, std::string symbol, int symbolSize, int symbolColumn, int spacing, QMargins padding,
           QWidget* parent)
        : QAbstractButton(parent),
          symbol_(std::move(symbol)),
          symbolSize_(symbolSize),
          symbolColumn_(symbolColumn),
          spacing_(spacing),
          padding_(padding) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(Fonts::text(16));
        setFixedHeight(QFontMetrics(font()).height() + padding.top() + padding.bottom());
        setMinimumWidth(padding.left() + symbolColumn + spacing + QFontMetrics(font()).horizontalAdvance(title) +
                        padding.right());
    }
    // setSection() calls this on all its rows, and the early return leaves at most two of them to
    // repaint: the old choice and the new.
    void setSelected(bool on) {
        if (on == selected_) return;
        selected_ = on;
        update();
    }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (selected_) {
            QColor plate = Gold::base();
            plate.setAlphaF(0.13);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(path, plate);
        }
        const QColor color = selected_ ? Gold::text() : Graphite::text();
        const int x = padding_.left();
        // The symbol is centred in its column, so titles line up whatever the symbol's size: 18 in
        // 26 puts it 4 in, at x 20, and the title starts at 16 + 26 + 16 = 58.
        const QRect glyph(x + (symbolColumn_ - symbolSize_) / 2, (height() - symbolSize_) / 2, symbolSize_,
                          symbolSize_);
        p.drawPixmap(glyph, Symbols::pixmap(symbol_, symbolSize_, color, devicePixelRatioF()));
        p.setPen(color);
        p.setFont(font());
        p.drawText(QRect(x + symbolColumn_ + spacing_, 0, width() - x - symbolColumn_ - spacing_, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    std::string symbol_;
    int symbolSize_, symbolColumn_, spacing_;
    QMargins padding_;
    bool selected_ = false;
};

// A hairline with `space` above and below: 14 gives a box 29 high, 0 just the line.
QWidget* divider(QWidget* parent, int space) {
    auto* box = new QWidget(parent);
    box->setFixedHeight(1 + 2 * space);
    auto* line = new QWidget(box);
    // A plain widget paints no background of its own; without this the palette's Window colour,
    // which is the line, wouldn't show.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Graphite::line());
    line->setPalette(pal);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, space, 16, space);
    line->setFixedHeight(1);
    layout->addWidget(line);
    return box;
}

QLabel* tracked(const QString& text, int size, double tracking, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = Fonts::text(size, QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

}  // namespace

// Built at the first call and kept, so references to it stay valid. The smart entries have to stay
// together at the end: the constructor puts one divider and caption before the first of them, and
// anything after it falls under that caption.
const std::vector<FullPlayerSidebar::Row>& FullPlayerSidebar::rows() {
    static const std::vector<Row> table = {
        {"now", "Ahora suena", true, "waveform", false},
        {"library", "Biblioteca", true, "music.note", false},
        {"albums", "Álbumes", true, "square.stack", false},
        {"artists", "Artistas", true, "person", false},
        {"tracks", "Pistas", true, "list.bullet", false},
        {"fav", "Favoritas", true, "heart", true},
        {"recent", "Recientes", true, "clock", true},
        {"most", "Más escuchadas", true, "chart.bar", true},
        {"80s", "Años 80", true, "star", true},
        {"hires", "Alta resolución", true, "list.bullet.rectangle", true},
    };
    return table;
}

FullPlayerSidebar::FullPlayerSidebar(QWidget* parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    // The space above and below the name gives way first in a short window.
    column->addSpacerItem(new QSpacerItem(0, 58, QSizePolicy::Minimum, QSizePolicy::Preferred));
    auto* header = new QVBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    auto* name = new EngravedText(QStringLiteral("QUAVEL"), EngravedText::serif(34, QFont::Bold),
                                  {{0, Gold::light()}, {0.5, Gold::base()}, {1, Gold::dark()}}, std::nullopt, this);
    header->addWidget(name, 0, Qt::AlignHCenter);
    header->addWidget(tracked(QStringLiteral("PLAYER"), 12, 7, Graphite::text(), this), 0, Qt::AlignHCenter);
    column->addLayout(header);
    // The column's spacing of 2 is added to the 26 here, which leaves 28 under the header.
    column->addSpacerItem(new QSpacerItem(0, 28 - 2, QSizePolicy::Minimum, QSizePolicy::Preferred));

    bool smartShown = false;
    for (const Row& r : rows()) {
        if (r.smart && !smartShown) {
            smartShown = true;
            column->addWidget(divider(this, 14));
            auto* caption = tracked(QString::fromStdString(Loc::translate("LISTAS INTELIGENTES")), 12, 2, Graphite::dim(), this);
            caption->setContentsMargins(30, 0, 30, 6);
            column->addWidget(caption);
        }
        const QString title = r.translated ? QString::fromStdString(Loc::translate(r.title)) : QString::fromUtf8(r.title);
        auto* row = new NavRow(title, r.symbol, 18, 26, 16, QMargins(16, 10, 16, 10), this);
        row->setObjectName(QString::fromLatin1(r.key));
        const std::string key = r.key;
        connect(row, &QAbstractButton::clicked, this, [this, key] { emit chosen(QString::fromStdString(key)); });
        auto* outer = new QHBoxLayout;
        outer->setContentsMargins(14, 0, 14, 0);
        outer->addWidget(row);
        column->addLayout(outer);
        buttons_.emplace_back(key, row);
    }
    column->addStretch(1);
    column->addWidget(divider(this, 0));
    // No inset layout here: the padding of 30 equals the other rows' 14 + 16, so the symbol
    // columns start at the same x.
    auto* settings = new NavRow(QString::fromStdString(Loc::translate("Ajustes")), "gearshape", 17, 24, 14,
                                QMargins(30, 14, 30, 14), this);
    connect(settings, &QAbstractButton::clicked, this, &FullPlayerSidebar::settingsRequested);
    settings_ = settings;
    column->addWidget(settings);
    setSection(section_);
}

// A key without a row clears the highlight, yet section() still returns it. The cast holds because
// buttons_ gets NavRows and nothing else.
void FullPlayerSidebar::setSection(const std::string& key) {
    section_ = key;
    for (auto& [k, button] : buttons_) static_cast<NavRow*>(button)->setSelected(k == key);
}

// Null for a key not in the table; rowTitle() turns that into an empty string.
QAbstractButton* FullPlayerSidebar::row(const std::string& key) const {
    for (const auto& [k, button] : buttons_)
        if (k == key) return button;
    return nullptr;
}

QString FullPlayerSidebar::rowTitle(const std::string& key) const {
    QAbstractButton* button = row(key);
    return button ? button->text() : QString();
}

// The rows paint no ground of their own, just a faint plate when selected, so this colour shows
// through them.
void FullPlayerSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Graphite::side());
}

}  // namespace quavel
