/*
 * Mirrors the library's folders and scan state without keeping a list of its own. Changes to the
 * folders, their availability or the remote name run rebuildRows, which discards all rows and
 * builds them anew; scan changes run followScan, which only updates the buttons and the progress
 * line. The row buttons just call the library, and the view changes when the library's signals
 * come back.
 */
#include "UI/Pages/FoldersView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Library/Library.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/PageLook.h"

namespace quavel {

FoldersView::FoldersView(const PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("FoldersView"));
    PageLook::paintBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(PageLook::kPadding, PageLook::kPadding, PageLook::kPadding, PageLook::kPadding);
    column->setSpacing(16);
    column->addWidget(PageLook::heading(PageLook::loc("Carpetas vigiladas"), this));
    remote_ = new QLabel(this);
    remote_->setWordWrap(true);
    PageLook::tint(*remote_, &Theme::warn);
    column->addWidget(remote_);
    auto* intro = PageLook::mutedLabel(PageLook::loc("Quavel vigila estas carpetas con inotify: lo que añadas, "
                                                     "cambies o borres se refleja solo en la biblioteca."),
                                       this);
    intro->setWordWrap(true);
    column->addWidget(intro);

    list_ = new QFrame(this);
    list_->setObjectName(QStringLiteral("folderList"));
    list_->setStyleSheet(QStringLiteral("#folderList { background: %1; border-radius: 8px; }").arg(Theme::panel().name()));
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addWidget(list_);

    auto* controls = new QHBoxLayout;
    add_ = new QPushButton(Symbols::icon("plus", ThemePalette::text, 14), PageLook::loc("Añadir carpeta…"), this);
    connect(add_, &QPushButton::clicked, this, &FoldersView::addFolders);
    controls->addWidget(add_);
    reindex_ = new QPushButton(Symbols::icon("arrow.clockwise", ThemePalette::text, 14), PageLook::loc("Reindexar"), this);
    connect(reindex_, &QPushButton::clicked, this, [this] { context_.library->rescan(true); });
    controls->addWidget(reindex_);
    // The spinner and the status text share this parent, so followScan shows or hides both with
    // one call.
    progress_ = new QWidget(this);
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(progress_);
    // A range from 0 to 0 makes Qt draw a busy bar, with no share of the work done.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(32, 6);
    progressRow->addWidget(spinner);
    status_ = PageLook::mutedLabel(QString(), progress_);
    progressRow->addWidget(status_);
    controls->addWidget(progress_);
    controls->addStretch(1);
    column->addLayout(controls);
    column->addStretch(1);

    Library* lib = context_.library;
    connect(lib, &Library::foldersChanged, this, &FoldersView::rebuildRows);
    connect(lib, &Library::unavailableFoldersChanged, this, &FoldersView::rebuildRows);
    connect(lib, &Library::remoteNameChanged, this, &FoldersView::rebuildRows);
    connect(lib, &Library::scanningChanged, this, &FoldersView::followScan);
    connect(lib, &Library::scanStatusChanged, this, &FoldersView::followScan);
    // Fills the view for the first time. It has to come after all the widgets are built, since
    // rebuildRows and the followScan at its end use the label, the rows, the reindex button and
    // the progress line.
    rebuildRows();
}

void FoldersView::rebuildRows() {
    Library& lib = *context_.library;
    const auto& remote = lib.remoteName();
    // Without a remote name the warning is only hidden; its old text stays in the label until the
    // next name arrives.
    remote_->setVisible(remote.has_value());
    if (remote)
        remote_->setText(PageLook::loc("Este ordenador usa la biblioteca de «%@»: sus carpetas se gestionan allí. "
                                       "Para volver a las carpetas de este ordenador, ve a Ajustes ▸ Biblioteca.",
                                       {*remote}));
    // Rows and dividers sit in the same layout, so this loop clears both. They are deleted at
    // once, together with the buttons and labels inside them.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const std::string& path : lib.folders()) {
        // An offline folder stays in the list; it differs by its icon, a warning line and the
        // reconnect button.
        const bool offline = lib.unavailableFolders().count(path) > 0;
        auto* row = new QWidget(list_);
        row->setObjectName(QStringLiteral("folderRow"));
        // The path also goes on the row as a dynamic property, so the folder can be read from the
        // widget without searching its labels.
        row->setProperty("path", QString::fromStdString(path));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 12, 12, 12);
        auto* icon = new QLabel(row);
        icon->setPixmap(Symbols::pixmap(offline ? "externaldrive.badge.xmark" : "folder.fill", 18,
                                        offline ? Theme::warn() : Theme::accent(), devicePixelRatioF()));
        h->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* pathLabel = new QLabel(QString::fromStdString(path), row);
        pathLabel->setFont(Theme::mono());
        PageLook::tint(*pathLabel, &Theme::text);
        texts->addWidget(pathLabel);
        if (offline) {
            auto* warning = new QLabel(PageLook::loc("No disponible: el disco o la carpeta compartida no está "
                                                     "conectado. Sus pistas se conservan."),
                                       row);
            warning->setFont(Fonts::text(11));
            PageLook::tint(*warning, &Theme::warn);
            texts->addWidget(warning);
        }
        // The stretch lets the texts take the spare width and keeps the buttons at the right.
        h->addLayout(texts, 1);
        if (offline) {
            auto* reconnect = new QPushButton(PageLook::loc("Reconectar"), row);
            // followScan finds these buttons by this name, so the two strings must stay the same.
            reconnect->setObjectName(QStringLiteral("reconnect"));
            connect(reconnect, &QPushButton::clicked, this, [this] { context_.library->reconnect(); });
            h->addWidget(reconnect);
        }
        // Both closures below hold their own copy of the path, since the loop's reference is gone
        // by the time of a click.
        auto* remove = new QPushButton(PageLook::loc("Quitar"), row);
        remove->setObjectName(QStringLiteral("remove"));
        // Queued: removing republishes the folders, which rebuilds this row.
        connect(remove, &QPushButton::clicked, this,
                [this, path] { QMetaObject::invokeMethod(this, [this, path] { context_.library->removeFolder(path); },
                                                         Qt::QueuedConnection); });
        h->addWidget(remove);
        rows_->addWidget(row);
        auto* divider = new QFrame(list_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        // The name is asked for with alpha, because the plain form would drop the colour's
        // transparency.
        divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::line().name(QColor::HexArgb)));
        rows_->addWidget(divider);
    }
    // New reconnect buttons start out enabled, so a rebuild in the middle of a scan has to apply
    // the scan state again.
    followScan();
}

void FoldersView::followScan() {
    const bool scanning = context_.library->isScanning();
    reindex_->setEnabled(!scanning);
    // Looked up on each call rather than stored, because every rebuild replaces the buttons and
    // stored pointers would dangle.
    for (auto* b : list_->findChildren<QPushButton*>(QStringLiteral("reconnect"))) b->setEnabled(!scanning);
    progress_->setVisible(scanning);
    status_->setText(QString::fromStdString(context_.library->scanStatus()));
}

void FoldersView::addFolders() {
    // The folder chooser is a hook in the context; when it is not set, the button does nothing.
    if (!context_.chooseFolders) return;
    const auto chosen = context_.chooseFolders(this, PageLook::loc("Añadir a la biblioteca"),
                                               PageLook::loc("Elige las carpetas donde guardas tu música (FLAC, "
                                                             "ALAC, DSF…)"));
    // No value means nothing was chosen and ends here. An empty list gets past this line but adds
    // nothing either.
    if (!chosen) return;
    for (const std::string& path : *chosen) context_.library->addFolder(path);
}

}  // namespace quavel
