#pragma once
// A chooser that hangs below a tower item, mirroring a model flag both ways:
// shown while the flag is set, and a click outside (which closes it) clears
// the flag. The outside click is not replayed, so the key that opened it
// does not reopen it at once. Main thread.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsItem;

namespace quavel {

class TowerPopover : public QObject {
    Q_OBJECT
public:
    // Takes ownership of `content`, made a popup window.
    TowerPopover(QWidget* content, std::function<bool()> isOpen, std::function<void(bool)> setOpen,
                 QObject* parent = nullptr);
    ~TowerPopover() override;

    // Shows the content under `anchor` or hides it, as the flag says.
    void sync(const QGraphicsItem* anchor);
    QWidget* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPointer<QWidget> content_;
    std::function<bool()> isOpen_;
    std::function<void(bool)> setOpen_;
    bool syncing_ = false;
};

}  // namespace quavel
