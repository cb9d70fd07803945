#pragma once
// The duplicates screen: songs kept in more than one file, one card per
// group with the best copy first (a seal) and the other copies (a copy
// icon), each with its format badge, its path and buttons to show the file
// and to play it alone. The groups are worked out off the main thread from
// the library's track list, again whenever the library publishes a new one.
// Main thread.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "Library/DuplicateGroup.h"
#include "UI/Pages/PageContext.h"

class QVBoxLayout;

namespace quavel {

class SerialQueue;

class DuplicatesView : public QWidget {
    Q_OBJECT
public:
    explicit DuplicatesView(const PageContext& context, QWidget* parent = nullptr);
    ~DuplicatesView() override;

    const std::vector<DuplicateGroup>& groups() const { return groups_; }
    // Shows these groups (what a finished computation does).
    void display(std::vector<DuplicateGroup> groups);

signals:
    // New groups are on screen.
    void groupsShown();

private:
    void reload();

    PageContext context_;
    std::vector<DuplicateGroup> groups_;
    QWidget* cards_ = nullptr;
    QVBoxLayout* cardsLayout_ = nullptr;
    uint64_t generation_ = 0;
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace quavel
