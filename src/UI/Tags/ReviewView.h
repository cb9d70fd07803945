#pragma once
// The "Por completar" page: every album whose tags or cover are incomplete,
// with what is missing and a button that opens the tag fixer for it. The
// albums are checked off the main thread when the page is shown and after
// each new track list of the library; only the latest check is shown.
// Main thread.

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "Tags/ReviewScan.h"
#include "UI/Pages/PageContext.h"

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace quavel {

class SerialQueue;
class TagFixerSheet;

class ReviewView : public QWidget {
    Q_OBJECT
public:
    // Opens the fixer for an album; the default shows TagFixerSheet.
    using OpenFixer = std::function<void(const Album&)>;

    ReviewView(const PageContext& context, QWidget* parent = nullptr, OpenFixer openFixer = {});
    ~ReviewView() override;

    void compute();
    bool scanning() const { return scanning_; }
    const std::vector<ReviewRow>& rows() const { return rows_; }
    // The "Completar…" button of a row, for tests.
    QWidget* completeButton(size_t row) const;

signals:
    void scanned();

private:
    void display(std::vector<ReviewRow> rows);

    PageContext context_;
    OpenFixer openFixer_;
    std::unique_ptr<SerialQueue> queue_;
    QProgressBar* progress_;
    QLabel* allGood_;
    QVBoxLayout* list_;
    std::vector<QWidget*> buttons_;
    std::vector<ReviewRow> rows_;
    bool scanning_ = true;
    uint64_t generation_ = 0;
};

}  // namespace quavel
