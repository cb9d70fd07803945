/*
 * Makes one painted capsule per genre and leaves the wrapping to a FlowLayout. The chips are built
 * once in the constructor, and texts reads them back from the layout, so it returns the shortened,
 * lower-cased list on screen.
 */
#include "UI/Pages/GenreChips.h"

#include <QPainter>
#include <QPainterPath>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Pages/FlowLayout.h"

namespace quavel {

namespace {

// Shared by sizeHint and paintEvent, so the text is measured with the letter spacing it is drawn
// with.
QFont chipFont() {
    QFont font = Fonts::mono(10.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

// One capsule, at the size of its text.
class Chip : public QWidget {
public:
    Chip(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        setObjectName(QStringLiteral("genreChip"));
        setAccessibleName(text);
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetrics m(chipFont());
        // Leaves 10 at each side of the text and 5 above and below it.
        return {m.horizontalAdvance(text_) + 20, m.height() + 10};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so the 1 wide edge falls on whole pixels and is not
        // clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = HomeStyle::copper(), edge = HomeStyle::copper();
        fill.setAlphaF(0.12);
        edge.setAlphaF(0.30);
        p.setPen(QPen(edge, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(HomeStyle::amber());
        p.setFont(chipFont());
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

}  // namespace

GenreChips::GenreChips(const std::vector<std::string>& genres, QWidget* parent) : QWidget(parent) {
    auto* flow = new FlowLayout(6, this);
    for (size_t i = 0; i < genres.size() && i < kMost; ++i)
        flow->addWidget(new Chip(QString::fromStdString(genres[i]).toLower(), this));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a parent layout ask for the height at a given width, which grows as chips wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList GenreChips::texts() const {
    QStringList out;
    for (int i = 0; i < layout()->count(); ++i)
        if (auto* chip = dynamic_cast<Chip*>(layout()->itemAt(i)->widget())) out << chip->text();
    return out;
}

}  // namespace quavel
