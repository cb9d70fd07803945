/*
 * Shared helpers that give the tag sheets their fonts, labels, translated text and window setup.
 * Widgets are created under the given parent, which then owns them. Labels show plain text, so a
 * tag value containing markup such as "<b>" appears literally.
 */
#include "UI/Tags/TagSheetLook.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>

#include "Records/Loc.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel::TagSheetLook {

QString loc(const char* key, const std::vector<std::string>& args) {
    return QString::fromStdString(Loc::translate(key, args));
}

// Pixels, not points, so the size doesn't vary with the font DPI.
QFont sized(int px, int weight) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QLabel* label(const QString& text, QWidget* parent, const QFont& font, QColor color) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    setColoredText(*l, text, color);
    return l;
}

void setColoredText(QLabel& label, const QString& text, QColor color) {
    label.setText(text);
    // An invalid colour leaves the palette alone; it doesn't undo a colour set earlier on the same
    // label.
    if (color.isValid()) {
        QPalette p = label.palette();
        p.setColor(QPalette::WindowText, color);
        label.setPalette(p);
    }
}

QWidget* symbolLabel(const char* symbol, const QString& text, QColor color, const QFont& font, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(box);
    // The symbol follows the text height but never drops below 12: a height of 16 gives 14, and 13
    // gives 12 rather than 11.
    const int size = std::max(12, QFontMetrics(font).height() - 2);
    icon->setPixmap(Symbols::pixmap(symbol, size, color, box->devicePixelRatioF()));
    row->addWidget(icon);
    auto* words = label(text, box, font, color);
    // The name lets the text label be found inside the returned box.
    words->setObjectName("text");
    words->setWordWrap(true);
    row->addWidget(words, 1);
    return box;
}

QLabel* capsule(const QString& text, QColor color, double opacity, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QColor fill = color;
    fill.setAlphaF(opacity);
    QFont f = l->font();
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    // Only the background is translucent, as name() leaves out alpha. The style sheet takes alpha
    // from 0 to 255, so an opacity of 0.2 is written as 51.
    l->setStyleSheet(QString("QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 8px; padding: 2px 7px; }")
                         .arg(color.name())
                         .arg(fill.red())
                         .arg(fill.green())
                         .arg(fill.blue())
                         .arg(fill.alpha()));
    return l;
}

void prepareSheet(QDialog& sheet, int width, int height, bool dark) {
    // The size is fixed, so content that can grow has to scroll, wrap or be elided by the sheet.
    sheet.setFixedSize(width, height);
    sheet.setModal(true);
    sheet.setPalette(Theme::palette(dark));
    sheet.setAutoFillBackground(true);
}

}  // namespace quavel::TagSheetLook
