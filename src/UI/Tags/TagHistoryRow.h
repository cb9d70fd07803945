#pragma once
// One snapshot in the tag history sheet: its source symbol, title and
// caption, the "Ver"/"Ocultar" and "Restaurar" buttons, and when open the
// tags it saved file by file (at most 30 lines). Main thread.

#include <QWidget>

#include "Tags/TagSnapshot.h"

class QPushButton;

namespace quavel {

class TagHistoryRow : public QWidget {
    Q_OBJECT
public:
    // The symbol of a snapshot's source.
    static const char* sourceSymbol(const std::string& source);
    // How the sheet writes a snapshot's date.
    static QString dateText(int64_t date);

    TagHistoryRow(const TagSnapshot& entry, bool expanded, bool busy, QWidget* parent = nullptr);

    QPushButton& toggleButton() { return *toggle_; }
    QPushButton& restoreButton() { return *restore_; }
    // The file lines shown (0 when closed), for tests.
    int fileLines() const { return fileLines_; }

signals:
    void toggled();
    void restoreRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* toggle_;
    QPushButton* restore_;
    int fileLines_ = 0;
};

}  // namespace quavel
