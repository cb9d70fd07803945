#pragma once
// Every text a person can read on a widget tree: what its widgets paint (caught
// by a paint device that records each run of text instead of drawing it),
// window titles, tool tips, placeholders, the titles and items of menus, and
// the accessible names and descriptions through which views that paint from
// cached pictures tell what they show.
// Header-only: for test programs with widgets.

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QTextItem>
#include <QToolButton>
#include <QWidget>

#include <set>

namespace quavel::test {

// A paint engine that keeps the text of each drawn run and draws nothing.
class TextCaptureEngine : public QPaintEngine {
public:
    explicit TextCaptureEngine(std::set<QString>& texts) : QPaintEngine(AllFeatures), texts_(texts) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    // A run drawn right where the last one ended, on its line, continues it:
    // a text with an underlined mnemonic letter comes in pieces ("Q", "uavel").
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const bool continues = !run_.isEmpty() && qAbs(at.y() - runY_) < 0.5 && qAbs(at.x() - runEnd_) < 0.5;
        if (continues) {
            if (piece_) texts_.erase(run_.trimmed());
            run_ += item.text();
        } else {
            run_ = item.text();
        }
        runY_ = at.y();
        runEnd_ = at.x() + item.width();
        const QString text = run_.trimmed();
        piece_ = !text.isEmpty() && texts_.insert(text).second;
    }
    Type type() const override { return User; }

private:
    std::set<QString>& texts_;
    QString run_;
    qreal runY_ = 0, runEnd_ = 0;
    bool piece_ = false;  // the run's text so far was inserted by this run
};

// A device of a widget's size that hands all that is drawn on it to `Engine`.
template <class Engine>
class EngineDevice : public QPaintDevice {
public:
    template <class Sink>
    EngineDevice(QSize size, Sink& sink) : size_(size), engine_(sink) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size_;
    mutable Engine engine_;
};

using TextCaptureDevice = EngineDevice<TextCaptureEngine>;

// Strips the mnemonic marks of a menu or button text ("&Archivo" → "Archivo").
inline QString withoutMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.trimmed();
}

inline void addText(std::set<QString>& texts, const QString& text) {
    const QString t = withoutMnemonic(text);
    if (!t.isEmpty()) texts.insert(t);
}

inline void collectMenu(QMenu* menu, std::set<QString>& texts) {
    // Menus that fill themselves as they open.
    emit menu->aboutToShow();
    addText(texts, menu->title());
    for (QAction* action : menu->actions()) {
        if (!action->isVisible()) continue;
        addText(texts, action->text());
        if (action->toolTip() != action->text() && !action->text().isEmpty()) addText(texts, action->toolTip());
        if (action->menu()) collectMenu(action->menu(), texts);
    }
}

// The texts of `widget` and everything below it that is not hidden.
inline std::set<QString> visibleTexts(QWidget* widget) {
    std::set<QString> texts;
    widget->ensurePolished();
    if (widget->size().isEmpty()) widget->resize(widget->sizeHint());
    TextCaptureDevice device(widget->size(), texts);
    widget->render(&device);
    if (widget->isWindow()) addText(texts, widget->windowTitle());
    QList<QWidget*> all = widget->findChildren<QWidget*>();
    all.prepend(widget);
    for (QWidget* w : all) {
        if (w != widget && !w->isVisibleTo(widget)) continue;
        addText(texts, w->toolTip());
        addText(texts, w->accessibleName());
        addText(texts, w->accessibleDescription());
        if (auto* label = qobject_cast<QLabel*>(w)) addText(texts, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) addText(texts, button->text());
        if (auto* edit = qobject_cast<QLineEdit*>(w)) addText(texts, edit->placeholderText());
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i) addText(texts, combo->itemText(i));
        if (auto* menu = qobject_cast<QMenu*>(w)) collectMenu(menu, texts);
        if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->menu()) collectMenu(tool->menu(), texts);
        if (auto* push = qobject_cast<QPushButton*>(w); push && push->menu()) collectMenu(push->menu(), texts);
        for (QAction* action : w->actions())
            if (action->isVisible() && action->menu()) collectMenu(action->menu(), texts);
    }
    return texts;
}

}  // namespace quavel::test
