// Rows of cells with a header row, from a text table or a workbook, turned
// into playlist rows: the header names the title, artist, album, path and
// duration columns, in English or Spanish.

#include <optional>

#include "PlaylistImport/ImportText.h"
#include "PlaylistImport/PlaylistImport.h"
#include "Platform/Text.h"

namespace quavel::PlaylistImport {

namespace {

using namespace detail;
using Names = std::vector<std::string_view>;

// First an exact header for each name in order, then a header containing it
// and none of the excluded texts.
std::optional<size_t> column(const std::vector<std::string>& header, const Names& names, const Names& excluding = {}) {
    // Name order outranks column order: with the headers "name" and "title", "title" is found
    // although it stands second. Exclusions do not apply to exact matches.
    for (const auto name : names)
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return i;
    // This pass accepts longer headers such as "song title"; the exclusions keep "track number"
    // from matching "track".
    for (const auto name : names)
        for (size_t i = 0; i < header.size(); ++i) {
            const std::string& h = header[i];
            if (h.find(name) == std::string::npos) continue;
            bool excluded = false;
            for (const auto ex : excluding) excluded = excluded || h.find(ex) != std::string::npos;
            if (!excluded) return i;
        }
    return std::nullopt;
}

// "3:25" = 205 s, "1:02:03" = 3723 s, "245" = 245 s, "0,0028356" a fraction of a day.
double duration(std::string_view cell) {
    std::vector<double> numbers;
    size_t start = 0;
    // The last piece ends at cell.size(), which moves start one past it and ends the loop.
    while (start <= cell.size()) {
        size_t colon = cell.find(':', start);
        if (colon == std::string_view::npos) colon = cell.size();
        std::string piece(cell.substr(start, colon - start));
        start = colon + 1;
        // Pieces that are empty or not numbers add nothing, so ":45" is read as 45 seconds.
        if (piece.empty()) continue;
        // parseNumber expects a point, so a decimal comma is turned into one.
        for (char& c : piece)
            if (c == ',') c = '.';
        if (auto n = parseNumber(piece)) numbers.push_back(*n);
    }
    if (numbers.empty()) return 0;
    // A single number below 1 is taken as a fraction of a day, as spreadsheets store times: 0.5
    // gives 43200 s.
    if (numbers.size() == 1) return numbers[0] < 1 ? numbers[0] * 86400 : numbers[0];
    double value = numbers[0];
    // Each step shifts the total up by one base-60 place: "1:02:03" goes 1, then 62, then 3723.
    for (size_t i = 1; i < numbers.size(); ++i) value = value * 60 + numbers[i];
    return value;
}

std::string cellPath(const std::string& cell) {
    // A URL that cannot be decoded is kept as written, as is a plain path, relative or not.
    if (cell.starts_with("file://"))
        if (auto path = fileUrlPath(cell)) return *path;
    return cell;
}

}  // namespace

std::vector<Row> table(const std::vector<std::vector<std::string>>& cells, const std::string& path) {
    if (cells.empty()) return {};
    std::vector<std::string> header;
    // Folding makes case and accents irrelevant, so the names looked up below are written in lower
    // case without accents.
    for (const auto& h : cells.front()) header.push_back(std::string(trimWhite(Text::fold(h))));

    const auto title = column(header, {"title", "titulo", "track title", "track name", "song", "cancion", "name",
                                       "nombre", "track"},
                              {"album", "#", "number", "numero", "no."});
    // "album artist" contains "artist", so it is excluded here and tried on the next line only
    // when no column for the track's own artist is found.
    auto artist = column(header, {"artist", "artista", "track artist", "performer", "artists", "interprete"}, {"album"});
    if (!artist) artist = column(header, {"album artist", "artista del album"});
    const auto album = column(header, {"album", "album title", "disco"}, {"artist", "artista"});
    const auto file = column(header, {"path", "file", "file path", "location", "ruta", "archivo", "filename"});
    const auto length = column(header, {"duration", "length", "time", "duracion", "tiempo"});
    // A path column alone is enough, because matching can take the title from the file name.
    if (!title && !file) throw Failure(Failure::Kind::noColumns, std::string(lastComponent(path)));

    std::vector<Row> out;
    for (size_t r = 1; r < cells.size(); ++r) {
        const auto& line = cells[r];
        const auto field = [&](const std::optional<size_t>& c) {
            // Lines may be shorter than the header; a column they do not reach reads as empty,
            // like one the header lacks.
            return c && *c < line.size() ? std::string(trimWhite(line[*c])) : std::string();
        };
        Row row{field(title), field(artist), field(album), cellPath(field(file)), 0};
        const std::string durationCell = field(length);
        if (!durationCell.empty()) row.duration = duration(durationCell);
        // With neither title nor path there is nothing to match by, so blank lines and lines
        // giving just an artist or album are dropped.
        if (row.title.empty() && row.path.empty()) continue;
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace quavel::PlaylistImport
