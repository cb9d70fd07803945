#pragma once
// The card where the user keeps a personal note about an album or an
// artist. The note under `key` is read when the card first shows that key
// (showing it again keeps what is typed) and whenever the key changes; every
// edit goes to the notes store at once, which keeps a note blank after
// trimming as no note and writes its file a moment later. The check mark says
// only that the editor is not empty. Main thread.

#include <QWidget>

#include <string>

class QLabel;
class QPlainTextEdit;

namespace quavel {

class NotesStore;

class NotesCard : public QWidget {
    Q_OBJECT
public:
    // store: NotesStore::shared() when null.
    NotesCard(std::string key, const QString& placeholder, NotesStore* store = nullptr, QWidget* parent = nullptr);

    const std::string& key() const { return key_; }
    // Shows another key's note (read at once while shown, else when shown).
    void setKey(std::string key);
    QString text() const;
    QPlainTextEdit* editor() const { return editor_; }
    bool showsCheck() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void edited();

    NotesStore& store_;
    std::string key_;
    std::string loadedKey_;
    bool loading_ = false;
    QPlainTextEdit* editor_;
    QLabel* check_;
};

}  // namespace quavel
