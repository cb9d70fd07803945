// M3U and M3U8 playlists: "#EXTINF:" lines describe the next entry, other
// "#" lines are skipped, every other line is an entry location.

#include <filesystem>

#include "PlaylistImport/ImportText.h"
#include "PlaylistImport/PlaylistImport.h"

namespace quavel::PlaylistImport {

namespace {

using namespace detail;

struct Pending {
    std::string title;
    std::string artist;
    double duration = 0;
};

// "#EXTINF:" payload: cut at commas into at most two non-empty parts, the
// first being the duration and the second "artist - title" or the title.
void readExtinf(std::string_view info, Pending& pending) {
    const size_t start = info.find_first_not_of(',');
    std::string_view first, second;
    if (start != std::string_view::npos) {
        const size_t comma = info.find(',', start);
        first = info.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (comma != std::string_view::npos) second = info.substr(comma + 1);
    }
    pending.duration = parseNumber(first).value_or(0);
    if (second.empty()) return;

    constexpr std::string_view kDash = " - ";
    const size_t dash = second.find(kDash);
    if (dash == std::string_view::npos) {
        pending.title = std::string(second);
    } else {
        pending.artist = std::string(second.substr(0, dash));
        pending.title = std::string(second.substr(dash + kDash.size()));
    }
}

std::string entryPath(std::string_view line, const std::string& playlistPath) {
    if (auto path = fileUrlPath(line)) return *path;
    if (line.starts_with('/')) return std::string(line);
    // Lexical only: the playlist's folder is never read.
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(playlistPath, error).string();
    std::string joined(parentFolder(absolute));
    joined += '/';
    joined += line;
    return standardizePath(joined);
}

}  // namespace

std::vector<Row> m3u(std::string_view text, const std::string& path) {
    std::vector<Row> out;
    Pending pending;
    for (std::string_view line : splitLines(text)) {
        line = trimByteOrderMarks(trimWhite(line));
        if (line.empty()) continue;
        if (line.starts_with("#EXTINF:")) {
            readExtinf(line.substr(8), pending);
        } else if (!line.starts_with('#')) {
            out.push_back(Row{std::move(pending.title), std::move(pending.artist), {}, entryPath(line, path),
                              pending.duration});
            pending = Pending{};
        }
    }
    return out;
}

}  // namespace quavel::PlaylistImport
