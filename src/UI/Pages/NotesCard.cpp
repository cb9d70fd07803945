/*
 * Keeps a text editor in step with one note in the store. The text is read lazily: loadedKey_
 * records which key the editor holds, and load() runs when the card is visible or becomes visible
 * with a different key_. Filling the editor fires the same signal as typing, so loading_ tells
 * edited() which changes to write back.
 */
#include "UI/Pages/NotesCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "Stores/NotesStore.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/PageParts.h"

namespace quavel {

namespace {

// The editor's box: a faint rounded panel with a hairline outline.
class EditorBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(HomeStyle::line(), 1));
        // The alpha comes to int(10.2) = 10 of 255, a barely visible white.
        p.setBrush(QColor(255, 255, 255, int(0.04 * 255)));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

}  // namespace

NotesCard::NotesCard(std::string key, const QString& placeholder, NotesStore* store, QWidget* parent)
    : QWidget(parent), store_(store ? *store : NotesStore::shared()), key_(std::move(key)) {
    auto* column = PageParts::card(*this, 24, 12);
    QWidget* card = column->parentWidget();

    auto* head = new QHBoxLayout;
    head->addWidget(new SectionTitle(PageLook::loc("Personal"), PageLook::loc("Tus notas"), card));
    head->addStretch(1);
    check_ = new QLabel(card);
    check_->setPixmap(Symbols::pixmap("checkmark.circle.fill", 18, HomeStyle::copper(), devicePixelRatioF()));
    check_->setToolTip(PageLook::loc("Guardado"));
    head->addWidget(check_, 0, Qt::AlignVCenter);
    column->addLayout(head);

    auto* box = new EditorBox(card);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(8, 8, 8, 8);
    editor_ = new QPlainTextEdit(box);
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(Fonts::text(13.5));
    editor_->setMinimumHeight(110);
    editor_->setTabChangesFocus(true);  // Tab goes on to the next control, as in every field
    editor_->setPlaceholderText(placeholder);
    // Both the viewport's fill and the style's background are turned off, so the panel painted by
    // EditorBox shows behind the text.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    QPalette pal = editor_->palette();
    pal.setColor(QPalette::Text, HomeStyle::fg());
    QColor hint = HomeStyle::muted();
    hint.setAlphaF(0.7);
    pal.setColor(QPalette::PlaceholderText, hint);
    editor_->setPalette(pal);
    inner->addWidget(editor_);
    column->addWidget(box);

    connect(editor_, &QPlainTextEdit::textChanged, this, &NotesCard::edited);
    // Hidden explicitly, as Qt would otherwise show it together with its parent.
    check_->setVisible(false);
}

// The same key returns early, so text being edited is not replaced. Nothing has to be saved before
// the switch, because edited() has already stored each change under the old key. While the card is
// hidden only key_ moves on, and text() still gives the previous note until the next show.
void NotesCard::setKey(std::string key) {
    if (key == key_) return;
    key_ = std::move(key);
    if (isVisible()) load();
}

QString NotesCard::text() const { return editor_->toPlainText(); }

bool NotesCard::showsCheck() const { return !check_->isHidden(); }

// Show events also come when a minimised window is restored. The comparison keeps those from
// reloading the editor, which would lose the cursor position and undo history.
void NotesCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (loadedKey_ != key_) load();
}

void NotesCard::load() {
    loadedKey_ = key_;
    // setPlainText() emits textChanged before it returns. Without the flag, edited() would write
    // the note just read straight back to the store.
    loading_ = true;
    editor_->setPlainText(QString::fromStdString(store_.note(key_)));
    loading_ = false;
    check_->setVisible(!editor_->document()->isEmpty());
}

void NotesCard::edited() {
    check_->setVisible(!editor_->document()->isEmpty());
    // The check mark is updated above this test so that it follows loaded text too; only the write
    // is skipped.
    if (loading_) return;
    store_.set(key_, editor_->toPlainText().toStdString());
}

}  // namespace quavel
