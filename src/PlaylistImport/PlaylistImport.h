#pragma once
// Importing playlists made by other players: reading M3U/M3U8 files, delimited
// text tables (CSV, TSV, TXT) and XLSX workbooks into rows, and matching those
// rows to library tracks (PlaylistMatch.h).
//
// The paths a file names are lookup keys only: nothing here opens, stats or
// stores them.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quavel::PlaylistImport {

// What a file says about one entry; an empty text means the file does not give it.
struct Row {
    std::string title;
    std::string artist;
    std::string album;     // M3U files never give one
    std::string path;      // made absolute where the file allows it
    double duration = 0;   // seconds; 0 when not given or unreadable (may be negative)

    bool operator==(const Row&) const = default;
};

// A file that cannot be imported. what() is the translated description that
// names the file.
class Failure : public std::runtime_error {
public:
    enum class Kind { unreadable, noColumns };
    Failure(Kind kind, std::string fileName);
    Kind kind() const { return kind_; }
    const std::string& fileName() const { return fileName_; }

private:
    Kind kind_;
    std::string fileName_;
};

// Bounds on what one file may make the reader read or keep. Beyond them a
// text file or workbook member is unreadable; a sheet stops at its last row
// within the bounds.
struct Limits {
    size_t textBytes = size_t(64) << 20;           // a whole M3U file or text table
    size_t sheetBytes = size_t(256) << 20;         // the worksheet member, uncompressed
    size_t sharedStringsBytes = size_t(64) << 20;  // the shared-strings member, uncompressed
    size_t relationsBytes = size_t(4) << 20;       // the workbook's relations member
    size_t rows = 1'048'576;                       // sheet rows kept
    size_t cells = size_t(8) << 20;                // sheet cells kept, counting the empty ones of sparse rows
    size_t sharedStrings = size_t(4) << 20;        // shared strings kept
};

// The rows of the playlist file at `path`, chosen by its extension: "m3u" and
// "m3u8" (any case) are M3U, "xlsx" a workbook, anything else a text table.
// Throws Failure only. Touches no shared state; runs on any thread.
std::vector<Row> rows(const std::string& path, const Limits& limits = {});

// Splits delimited text into rows of fields: the separator is the semicolon,
// tab or comma, whichever the first line holds most of; double quotes quote.
std::vector<std::vector<std::string>> csv(std::string_view text);

// Rows of cells (first row the header) as rows of the playlist file `path`.
// Throws Failure(noColumns) when the header has neither a title nor a path column.
std::vector<Row> table(const std::vector<std::vector<std::string>>& cells, const std::string& path);

// The rows of an M3U text whose file is `path` (relative entries are resolved
// against its folder).
std::vector<Row> m3u(std::string_view text, const std::string& path);

}  // namespace quavel::PlaylistImport
