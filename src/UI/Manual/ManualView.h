#pragma once
// The manual window's content: the chapter list on the left (300 wide, wider
// when a chapter's title needs it) and
// the chosen chapter on the right, a scrolling page whose text column is at
// most 760 wide and keeps to the left. Each page ends with a button to the
// next chapter. The selection starts at the first chapter each time the view
// is made and is not kept between runs. Main thread.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "UI/Manual/ManualModel.h"

class QListWidget;
class QPushButton;
class QScrollArea;

namespace quavel {

class ManualView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidebarWidth = 300;
    static constexpr int kColumnWidth = 760;
    static constexpr int kMinWidth = 960;
    static constexpr int kMinHeight = 620;

    // Shows `chapters` (the program's manual() unless a test gives its own),
    // which must outlive the view.
    explicit ManualView(QWidget* parent = nullptr);
    explicit ManualView(const std::vector<MChapter>& chapters, QWidget* parent = nullptr);

    // The chosen chapter's id; empty when the list has no selection.
    const std::optional<std::string>& selection() const { return selection_; }
    // Chooses a chapter (or none): the list follows and the page shows it from its top.
    void setSelection(std::optional<std::string> id);
    // Follows a link: "chapter" or "chapter#section" (the page scrolls to the section).
    void openLink(const QString& target);

    // The chapter on the page.
    const MChapter* shownChapter() const { return shown_; }
    QListWidget* chapterList() const { return list_; }
    QScrollArea* page() const { return page_; }
    // The page's text column and its next-chapter button (null on the last chapter).
    QWidget* column() const { return column_; }
    QPushButton* footerButton() const { return footer_; }

    QSize sizeHint() const override { return {1100, 780}; }

private:
    void build();
    // The width the list needs to show every chapter's title whole.
    int titleRoom() const;
    void showPage();
    void restyle();

    const std::vector<MChapter>& chapters_;
    std::optional<std::string> selection_ = std::string("inicio");
    const MChapter* shown_ = nullptr;
    QListWidget* list_ = nullptr;
    QScrollArea* page_ = nullptr;
    QWidget* column_ = nullptr;
    QPushButton* footer_ = nullptr;
    bool syncing_ = false;
};

}  // namespace quavel
