/*
 * Carries out the import and export commands by asking the picker for paths and passing them on.
 * An import hands the chosen files and the library's track list to the importer, then opens the
 * review window on the same session the importer fills. An export looks up the playlist, asks for
 * a destination and writes the store's M3U text there. Paths leave the dialogs as encoded bytes,
 * and a cancelled dialog ends the command before anything is started or written.
 */
#include "UI/Playlists/PlaylistFiles.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include "Library/Library.h"
#include "Platform/AtomicFile.h"
#include "Records/Loc.h"
#include "Stores/PlayStats.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Playlists/PlaylistImportSession.h"
#include "UI/Playlists/PlaylistImportWindow.h"
#include "UI/Playlists/PlaylistImporter.h"

namespace quavel::PlaylistFiles {
namespace {

QString loc(const char* key) { return QString::fromStdString(Loc::translate(key)); }

// Paths travel as the bytes the file system uses.
std::string bytes(const QString& file) { return QFile::encodeName(file).toStdString(); }

// Blocks in the dialog's own event loop until it closes; a cancel gives an empty list, which
// importFiles takes as nothing to do.
std::vector<std::string> chooseImportInDialog(QWidget* parent) {
    QFileDialog dialog(parent, loc("Importar listas"));
    // Qt's own dialog, so the explanation can stand above the files.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList patterns;
    // All extensions go into a single filter, "*.m3u *.m3u8 *.xlsx" and so on, so the different
    // kinds of file are listed together.
    for (const char* extension : kImportExtensions) patterns << QStringLiteral("*.") + QLatin1String(extension);
    dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    dialog.setDirectory(QDir::homePath());
    // The explanation depends on the dialog's layout being a grid; with another layout the cast
    // gives null and the dialog opens without it.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* message = new QLabel(
            loc("Listas .m3u / .m3u8 u hojas de cálculo (.xlsx, .csv) exportadas de Roon, iTunes u otro reproductor."),
            &dialog);
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    WindowFit::open(&dialog, {760, 480});
    if (dialog.exec() != QDialog::Accepted) return {};
    std::vector<std::string> files;
    for (const QString& f : dialog.selectedFiles()) files.push_back(bytes(f));
    return files;
}

std::optional<std::string> chooseExportInDialog(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("*.m3u8"));
    // Added when the typed name has no extension: "Mix" is saved as "Mix.m3u8".
    dialog.setDefaultSuffix(QStringLiteral("m3u8"));
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(suggested);
    WindowFit::open(&dialog, dialog.sizeHint());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return bytes(dialog.selectedFiles().front());
}

}  // namespace

Picker dialogPicker() { return Picker{chooseImportInDialog, chooseExportInDialog}; }

// The returned function keeps the raw library pointer, so it must not be called after the library
// is gone.
TrackLookup lookup(Library* library) {
    return [library](const std::string& path) -> std::optional<Track> {
        if (!library) return std::nullopt;
        return library->track(path);
    };
}

// "AC/DC" becomes "AC-DC.m3u8"; every slash in the name is replaced.
QString suggestedName(const std::string& playlistName) {
    QString name = QString::fromStdString(playlistName);
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + QStringLiteral(".m3u8");
}

void importFiles(Library* library, const Services& services) {
    // A picker may come without this function, and calling an empty std::function would throw.
    if (!services.picker.chooseImport) return;
    std::vector<std::string> files = services.picker.chooseImport(services.parent);
    // Returning before start leaves the import now under review untouched when the user cancels.
    if (files.empty()) return;
    // Each service falls back to the shared one by itself, so a caller may give only some of them.
    // The importer and the window must get the same session, or the window would not show the
    // files being read.
    PlaylistImportSession& session = services.session ? *services.session : PlaylistImportSession::shared();
    PlaylistImporter& importer = services.importer ? *services.importer : PlaylistImporter::shared();
    // The library's tracks as they are now: the files are matched off the main thread.
    importer.start(std::move(files), library ? library->trackList() : nullptr, session);
    PlaylistImportWindow::show(session, services.store ? *services.store : PlaylistStore::shared(),
                               services.stats ? *services.stats : PlayStats::shared());
}

void exportList(const Uuid& id, Library* library, const Services& services) {
    PlaylistStore& store = services.store ? *services.store : PlaylistStore::shared();
    // Looked up before asking, so an unknown id opens no dialog. The suggested name comes from
    // this look-up, while the written text is made from the id after the dialog has closed.
    const auto list = store.list(id);
    if (!list || !services.picker.chooseExport) return;
    const auto path = services.picker.chooseExport(services.parent, suggestedName(list->name));
    if (!path) return;
    // A failed write is not reported; the file at that place stays as it was.
    AtomicFile::write(*path, store.m3u(id, lookup(library)));
}

}  // namespace quavel::PlaylistFiles
