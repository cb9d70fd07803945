/*
 * Builds the queue tab and keeps it in step with the player. Two signals drive it: the player's
 * change runs followQueue, which copies the queue, recounts the times and resets the rows if the
 * contents differ, while a status change runs only followStatus, which moves the mark and rewrites
 * the summary. Row actions and the clear button just call the player; the view alters its rows in
 * answer to those signals. The model points at shownQueue_, so a new copy must be followed by
 * setQueue.
 */
#include "UI/Inspector/QueueView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Library/ArtworkStore.h"
#include "Player/Player.h"
#include "Player/Radio.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "UI/Inspector/QueueRows.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

namespace {
QString loc(const char* key, const std::vector<std::string>& args = {}) {
    return QString::fromStdString(Loc::translate(key, args));
}
}  // namespace

QueueView::QueueView(Player& player, Radio* radio, ArtworkStore* covers, QWidget* parent)
    : QWidget(parent), player_(player), radio_(radio) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(8);
    auto* captions = new QVBoxLayout;
    captions->setSpacing(2);
    captions->addWidget(new Eyebrow(loc("Cola"), this));
    summary_ = new QLabel(this);
    summary_->setFont(Fonts::mono(11));
    summary_->setStyleSheet(QStringLiteral("color: %1").arg(HomeStyle::muted().name()));
    captions->addWidget(summary_);
    header->addLayout(captions);
    header->addStretch(1);
    auto* radioButton = new QToolButton(this);
    radioButton->setCheckable(true);
    radioButton->setText(loc("Radio"));
    radioButton->setIcon(Symbols::icon("dot.radiowaves.left.and.right", HomeStyle::fg(), 14));
    radioButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    radioButton->setToolTip(loc("Al acabar la cola, seguir con música parecida de tu biblioteca"));
    radioButton_ = radioButton;
    header->addWidget(radioButton);
    auto* clear = new QPushButton(loc("Vaciar"), this);
    clear_ = clear;
    header->addWidget(clear);
    column->addLayout(header);

    rows_ = new QueueRows(this);
    list_ = new QListView(this);
    list_->setModel(rows_);
    auto* delegate = new QueueRowDelegate(*rows_, covers ? *covers : ArtworkStore::shared(), list_);
    list_->setItemDelegate(delegate);
    // Lets the view take one row's size for all of them, which holds because the delegate's
    // sizeHint is constant.
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    column->addWidget(list_, 1);
    // The signal names no row, and several rows may share the cover, so the whole visible area is
    // repainted.
    connect(delegate, &QueueRowDelegate::coverArrived, list_->viewport(), qOverload<>(&QWidget::update));

    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) { player_.jump(index.row()); });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = list_->indexAt(at);
        if (!index.isValid()) return;
        menuFor(index.row())->popup(list_->viewport()->mapToGlobal(at));
    });
    connect(clear, &QPushButton::clicked, this, [this] { player_.clearQueue(); });

    if (radio_) {
        // Set before the connections are made, so the initial state is not sent back to the radio.
        radioButton->setChecked(radio_->enabled());
        connect(radioButton, &QToolButton::toggled, this, [this](bool on) {
            if (radio_->enabled() != on) radio_->setEnabled(on);
        });
        // This connection and the one above feed each other; each compares before it sets, so a
        // change settles after one round.
        connect(radio_, &Radio::enabledChanged, radioButton, [radioButton](bool on) {
            if (radioButton->isChecked() != on) radioButton->setChecked(on);
        });
        // The model reads the radio's own set through this pointer. Passing it again after a
        // change is what repaints the marks.
        connect(radio_, &Radio::addedChanged, this, [this] { rows_->setRadioPaths(&radio_->added()); });
        rows_->setRadioPaths(&radio_->added());
    } else {
        radioButton->hide();
    }

    connect(&player_, &Player::changed, this, &QueueView::followQueue);
    connect(&player_.live(), &PlaybackState::statusChanged, this, &QueueView::followStatus);
    followQueue();
}

// One menu exists at a time: the previous one is deleted here, so a pointer returned earlier must
// not be used after another call. The actions capture the row number.
QMenu* QueueView::menuFor(int row) {
    delete menu_;
    menu_ = new QMenu(this);
    QAction* play = menu_->addAction(loc("Reproducir ahora"));
    connect(play, &QAction::triggered, this, [this, row] { player_.jump(row); });
    QAction* remove = menu_->addAction(loc("Quitar de la cola"));
    // The loaded entry cannot be taken out from here; whether the row is the loaded one is decided
    // as the menu is built.
    remove->setEnabled(!(current_ && *current_ == row));
    connect(remove, &QAction::triggered, this, [this, row] { player_.removeFromQueue({row}); });
    return menu_;
}

void QueueView::followQueue() {
    const std::vector<Track>& queue = player_.queue();
    // A signal that left the queue as it was skips the copy, the recount and the model reset,
    // which would drop the list's selection. An empty queue at the start also counts as unchanged,
    // so the model gets its pointer with the first entries.
    if (queue != shownQueue_ || rows_->rowCount() != int(queue.size())) {
        shownQueue_ = queue;
        times_.setQueue(shownQueue_);
        ++recounts_;
        rows_->setQueue(&shownQueue_);
    }
    clear_->setEnabled(!shownQueue_.empty());
    followStatus();
}

void QueueView::followStatus() {
    const CoreStatus& s = player_.live().status();
    std::optional<int> current;
    // Queue and status come by separate signals, so the index is checked against the copy on show:
    // index 5 with 3 entries marks nothing.
    if (s.index && *s.index >= 0 && size_t(*s.index) < shownQueue_.size()) current = s.index;
    current_ = current;
    rows_->setCurrent(current);
    const auto count = int64_t(shownQueue_.size());
    // remaining gets the unchecked index: a missing or negative one counts from the first entry,
    // one past the end gives 0.
    const QString text = QString::fromStdString(Loc::plural(
        count, "%@ pista · %@", "%@ pistas · %@",
        {FormatText::decimal(count), FormatText::duration(times_.remaining(s.index, s.position))}));
    // The status may change often while the text stays the same, so the label is touched only for
    // a new text.
    if (summary_->text() != text) summary_->setText(text);
}

QString QueueView::summaryText() const { return summary_->text(); }

}  // namespace quavel
