/*
 * Builds the form that settings rows are stacked on: a scroll area holds a page, the page holds
 * one painted panel, and the panel's vertical layout takes the rows in the order they are added.
 * Labelled rows and value rows go through the plain row call and share its spacing, while notes
 * and warnings enter the layout directly to sit closer to what they explain. Callers add rows from
 * top to bottom and finish last.
 */
#include "UI/Settings/SettingsForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"

namespace quavel {
namespace {

// The rounded panel the rows sit on.
class FormPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side puts the one-pixel outline on pixel centres: a panel 100
        // wide gets a box from 0.5 to 99.5, so the stroke is neither smeared over two pixels nor
        // cut off at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        p.fillPath(path, Theme::panel());
        p.setPen(QPen(Theme::line(), 1));
        p.drawPath(path);
    }
};

// A label whose text colour follows the appearance.
class TintedLabel : public QLabel {
public:
    TintedLabel(const QString& text, QColor (*tint)(), QWidget* parent) : QLabel(text, parent), tint_(tint) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        // The caption size of the form's own font.
        QFont caption = QApplication::font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        setFont(caption);
        recolour();
        connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, [this] { recolour(); });
    }

private:
    // Calls tint_ again each time, because the palette stores a plain colour that would otherwise
    // stay that of the old appearance.
    void recolour() {
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, tint_());
        setPalette(pal);
    }
    QColor (*tint_)();
};

}  // namespace

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent), panel_(nullptr), rows_(nullptr) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Tab goes to the controls inside (which scroll into view); a stop on the
    // bare form would show nothing. Page Down still scrolls from any of them.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(20, 16, 20, 16);
    panel_ = new FormPanel(page);
    rows_ = new QVBoxLayout(panel_);
    rows_->setContentsMargins(16, 12, 16, 12);
    rows_->setSpacing(8);
    outer->addWidget(panel_);
    outer->addStretch(1);
    // The layout has to be on the page before this call; the scroll area then owns the page and,
    // through it, the panel and its rows.
    setWidget(page);
    viewport()->setAutoFillBackground(false);
}

// The panel owns the row from here on. The row is returned so a caller can create and add it in
// one expression.
QWidget* SettingsForm::addRow(QWidget* row) {
    row->setParent(panel_);
    // Space above every control but the first; its note follows it closely.
    if (rows_->count() > 0) rows_->addSpacing(6);
    rows_->addWidget(row);
    return row;
}

QHBoxLayout* SettingsForm::addRowLayout() {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    addRow(holder);
    return row;
}

QWidget* SettingsForm::addLabelled(const QString& label, QWidget* control) {
    QHBoxLayout* row = addRowLayout();
    auto* name = new QLabel(label);
    name->setTextFormat(Qt::PlainText);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(control);
    return control;
}

QLabel* SettingsForm::addValue(const QString& label, const QString& value) {
    auto* text = new QLabel(value);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addLabelled(label, text);
    return text;
}

QLabel* SettingsForm::note(const QString& text, QWidget* parent) {
    return new TintedLabel(text, &Theme::muted, parent);
}

QLabel* SettingsForm::warning(const QString& text, QWidget* parent) {
    return new TintedLabel(text, &Theme::warn, parent);
}

QLabel* SettingsForm::addNote(const QString& text) {
    QLabel* label = note(text, panel_);
    // Bypasses addRow, so the note gets the layout's spacing of 8 without the further 6 put before
    // a control.
    rows_->addWidget(label);
    return label;
}

QLabel* SettingsForm::addWarning(const QString& text) {
    QLabel* label = warning(text, panel_);
    rows_->addWidget(label);
    return label;
}

// A row added after this would land below the stretch.
void SettingsForm::finish() { rows_->addStretch(0); }

}  // namespace quavel
