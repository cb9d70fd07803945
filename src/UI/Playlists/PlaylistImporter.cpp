/*
 * Runs each import as one job on a serial queue, away from the main thread. start() takes a
 * generation number from the session and records it in latest_; the job then reads and matches
 * file by file and posts each outcome back to the main loop. The job shares only latest_ with its
 * importer, so a later start() or the destructor makes it stop by changing that number.
 */
#include "UI/Playlists/PlaylistImporter.h"

#include <QPointer>

#include <filesystem>

#include "PlaylistImport/MatchIndex.h"
#include "PlaylistImport/PlaylistMatch.h"
#include "Platform/MainLoop.h"
#include "Records/Loc.h"
#include "UI/Playlists/PlaylistImportSession.h"

namespace quavel {

PlaylistImporter& PlaylistImporter::shared() {
    static PlaylistImporter* importer = new PlaylistImporter;
    return *importer;
}

PlaylistImporter::PlaylistImporter(Reader reader) : reader_(std::move(reader)) {
    if (!reader_) reader_ = [](const std::string& path) { return PlaylistImport::rows(path); };
}

// queue_ is declared last and so is destroyed first, while reader_ and latest_ still exist.
PlaylistImporter::~PlaylistImporter() {
    // Whatever is still queued finds itself outdated and posts nothing more.
    latest_->store(UINT64_MAX);
}

uint64_t PlaylistImporter::start(std::vector<std::string> files, TrackList tracks, PlaylistImportSession& session) {
    const uint64_t generation = session.begin();
    latest_->store(generation);
    // Turns null when the session is destroyed; it is tested only on the main thread, just before
    // use.
    QPointer<PlaylistImportSession> target(&session);
    queue_.async([files = std::move(files), tracks = std::move(tracks), generation, target, reader = reader_,
                  latest = latest_] {
        // The library's side of matching, built once for all the files.
        const PlaylistImport::MatchIndex index(tracks);
        const auto deliver = [target](std::function<void(PlaylistImportSession&)> fn) {
            MainLoop::post([target, fn = std::move(fn)] {
                if (target) fn(*target);
            });
        };
        for (const std::string& file : files) {
            // An outdated import leaves here without posting finish().
            if (latest->load() != generation) return;
            try {
                auto result = PlaylistImport::match(reader(file), index, file);
                deliver([generation, result = std::move(result)](PlaylistImportSession& s) mutable {
                    s.addResult(generation, std::move(result));
                });
            } catch (const std::exception& e) {
                // A Failure's own message is shown as it is; another exception gives a general one
                // with the bare file name, so "/m/lista.m3u" is reported as «lista.m3u».
                const bool known = dynamic_cast<const PlaylistImport::Failure*>(&e) != nullptr;
                std::string message = known ? std::string(e.what())
                                            : Loc::translate("No se puede leer «%@».",
                                                             {std::filesystem::path(file).filename().string()});
                deliver([generation, message = std::move(message)](PlaylistImportSession& s) mutable {
                    s.addError(generation, std::move(message));
                });
            }
        }
        deliver([generation](PlaylistImportSession& s) { s.finish(generation); });
    });
    return generation;
}

}  // namespace quavel
