/*
 * Shows the library's folders, track count and place of storage, and turns button clicks into
 * library commands. No command edits the rows itself: the library's signals bring the change back.
 * Changes of folders, availability or scanning go to followFolders, which rebuilds all rows;
 * changes of tracks or remote name go to follow, which only updates texts and the visibility of
 * the folder block. Both also run once at the end of the constructor, when the widgets they write
 * to exist.
 */
#include "UI/Settings/LibraryPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Library/Library.h"
#include "Records/Loc.h"
#include "Records/SessionLocale.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Shell/ShellText.h"

namespace quavel {
namespace {


// A path shortened in the middle to the width it is given.
class PathLabel : public QLabel {
public:
    // The full path stays in the tooltip and in path_; the label's own text is just the shortened
    // form for the current width.
    explicit PathLabel(QString path) : path_(std::move(path)) {
        setFont(Fonts::mono(12));
        setToolTip(path_);
        setMinimumWidth(80);
        // Ignored makes the layout disregard the text's own width, so a long path cannot widen the
        // pane and the label takes the space left over, down to the 80 pixel minimum.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Shortening starts from path_ and not from the text shown, so a label that grows wider
        // gets back the characters it had dropped.
        setText(fontMetrics().elidedText(path_, Qt::ElideMiddle, width()));
    }

private:
    QString path_;
};

}  // namespace

LibraryPane::LibraryPane(Parts parts, QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      folderBlock_(new QWidget),
      folderRows_(new QVBoxLayout),
      add_(new QPushButton(loc("Añadir carpeta…"))),
      rescan_(new QPushButton(loc("Reindexar"))),
      tracks_(nullptr) {
    auto* form = new SettingsForm(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(form);

    // Two things may be absent: the function itself, and the widget it returns. In either case no
    // row is added.
    if (parts_.sourceSection)
        if (QWidget* section = parts_.sourceSection()) form->addRow(section);

    auto* block = new QVBoxLayout(folderBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    folderRows_->setSpacing(4);
    block->addLayout(folderRows_);
    auto* commands = new QHBoxLayout;
    commands->addWidget(add_);
    commands->addWidget(rescan_);
    commands->addStretch(1);
    block->addLayout(commands);
    form->addRow(folderBlock_);
    connect(add_, &QPushButton::clicked, this, &LibraryPane::addFolders);
    connect(rescan_, &QPushButton::clicked, this, [this] { parts_.library.rescan(true); });

    // Both this value and the storage note start empty and get their text from follow.
    tracks_ = form->addValue(loc("Pistas"), QString());
    QLabel* data = form->addValue(loc("Datos"), QString::fromStdString(parts_.dataFolder));
    data->setFont(Fonts::mono(11));
    storage_ = form->addNote(QString());
    form->finish();

    Library& library = parts_.library;
    connect(&library, &Library::foldersChanged, this, &LibraryPane::followFolders);
    connect(&library, &Library::unavailableFoldersChanged, this, &LibraryPane::followFolders);
    connect(&library, &Library::scanningChanged, this, &LibraryPane::followFolders);
    connect(&library, &Library::remoteNameChanged, this, &LibraryPane::follow);
    connect(&library, &Library::tracksChanged, this, &LibraryPane::follow);
    // The signals report later changes only, so the present state has to be read once by hand.
    followFolders();
    follow();
}

void LibraryPane::addFolders() {
    if (!parts_.chooseFolders) return;
    const auto chosen = parts_.chooseFolders(this, loc("Añadir a la biblioteca"),
                                             loc("Elige las carpetas donde guardas tu música (FLAC, ALAC, DSF…)"));
    // A cancelled dialog ends here; an empty list would pass and simply add nothing.
    if (!chosen) return;
    // The library stores each one, remembers it and rescans (a rescan asked
    // during a running one waits as a single pending rescan).
    for (const std::string& path : *chosen) parts_.library.addFolder(path);
}

// Searches the rows now in the layout by their "path" property, which followFolders sets. The
// pointer is good only until the next rebuild, which deletes every row.
QWidget* LibraryPane::folderRow(const std::string& path) const {
    for (int i = 0; i < folderRows_->count(); ++i)
        if (QWidget* row = folderRows_->itemAt(i)->widget())
            if (row->property("path").toString().toStdString() == path) return row;
    return nullptr;
}

void LibraryPane::followFolders() {
    // takeAt hands over the layout item, and deleting that item does not delete its widget, so
    // both are deleted. Taking index 0 each time empties the layout until it returns null.
    while (QLayoutItem* item = folderRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    Library& library = parts_.library;
    // Read once, so that the reconnect buttons and the re-index button agree within one rebuild.
    // They are disabled during a scan, and the rebuild on scanningChanged enables them again.
    const bool scanning = library.isScanning();
    for (const std::string& folder : library.folders()) {
        auto* row = new QWidget;
        row->setProperty("path", QString::fromStdString(folder));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // An unavailable folder keeps its row and gains a warning icon and a reconnect button; it
        // can still be removed.
        const bool missing = library.unavailableFolders().count(folder) != 0;
        if (missing) {
            auto* icon = new QLabel;
            icon->setPixmap(Symbols::pixmap("externaldrive.badge.xmark", 16, Theme::warn(), devicePixelRatioF()));
            icon->setToolTip(loc("No disponible: el disco o la carpeta compartida no está conectado"));
            line->addWidget(icon, 0, Qt::AlignVCenter);
        }
        line->addWidget(new PathLabel(QString::fromStdString(folder)), 1, Qt::AlignVCenter);
        if (missing) {
            auto* reconnect = new QPushButton(loc("Reconectar"));
            reconnect->setObjectName(QStringLiteral("reconnect"));
            reconnect->setEnabled(!scanning);
            connect(reconnect, &QPushButton::clicked, this, [this] { parts_.library.reconnect(); });
            line->addWidget(reconnect, 0, Qt::AlignVCenter);
        }
        auto* remove = new QPushButton(loc("Quitar"));
        remove->setObjectName(QStringLiteral("remove"));
        // Deferred: the click's own row is rebuilt by the change it causes.
        connect(remove, &QPushButton::clicked, this,
                [this, folder] { QMetaObject::invokeMethod(this, [this, folder] { parts_.library.removeFolder(folder); },
                                                           Qt::QueuedConnection); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        folderRows_->addWidget(row);
    }
    rescan_->setEnabled(!scanning);
}

void LibraryPane::follow() {
    Library& library = parts_.library;
    // A remote name means that another computer's library is shown. It hides the whole folder
    // block, add and re-index buttons included, and selects the storage note.
    const auto remote = library.remoteName();
    folderBlock_->setVisible(!remote.has_value());
    // Where the library lives: here, or on the other computer it comes from.
    storage_->setText(remote ? loc("Quavel no tiene telemetría. La biblioteca que ves está en «%@» y su música llega de "
                                   "allí por la red.",
                                   {*remote})
                             : loc("Todo se guarda en este equipo. Quavel no tiene telemetría ni necesita conexión."));
    // The number is written with the session locale's digit grouping, not the C locale's.
    tracks_->setText(SessionLocale::qt().toString(qlonglong(library.tracks().size())));
}

}  // namespace quavel
