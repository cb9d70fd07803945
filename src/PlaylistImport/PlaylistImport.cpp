/*
 * Picks a reader by the playlist file's extension and returns the rows it yields. M3U and
 * delimited text are loaded whole and decoded here first, while a workbook is opened by its own
 * reader from the path. Failure builds its message in its constructor from the kind and the file
 * name.
 */
#include "PlaylistImport/PlaylistImport.h"

#include "PlaylistImport/ImportText.h"
#include "PlaylistImport/XlsxReader.h"
#include "Platform/ReadOnlyFile.h"
#include "Records/Loc.h"

namespace quavel::PlaylistImport {

namespace {

std::string describe(Failure::Kind kind, const std::string& fileName) {
    switch (kind) {
    case Failure::Kind::unreadable:
        return Loc::translate("No se puede leer «%@».", {fileName});
    case Failure::Kind::noColumns:
        return Loc::translate("«%@» no tiene columnas de título y artista reconocibles.", {fileName});
    }
    return {};
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The whole file as text; a file over the cap is unreadable.
std::string readText(const std::string& path, size_t maxBytes) {
    const Failure unreadable(Failure::Kind::unreadable, std::string(detail::lastComponent(path)));
    const auto file = ReadOnlyFile::open(path);
    if (!file) throw unreadable;
    // One byte past the cap is asked for, so a file of exactly maxBytes passes and a longer one
    // shows itself by the extra byte without being read whole.
    const auto bytes = file->read(0, uint64_t(maxBytes) + 1);
    if (!bytes || bytes->size() > maxBytes) throw unreadable;
    return detail::decodeText(*bytes);
}

}  // namespace

Failure::Failure(Kind kind, std::string fileName)
    : std::runtime_error(describe(kind, fileName)), kind_(kind), fileName_(std::move(fileName)) {}

std::vector<Row> rows(const std::string& path, const Limits& limits) {
    const std::string_view name = detail::lastComponent(path);
    const size_t dot = name.rfind('.');
    // A dot at position 0 belongs to the name: ".m3u" has no extension and is read as a text
    // table, while "List.M3U8" gives "m3u8".
    const std::string extension = dot == std::string_view::npos || dot == 0 ? "" : lowerAscii(name.substr(dot + 1));
    if (extension == "m3u" || extension == "m3u8") return m3u(readText(path, limits.textBytes), path);
    if (extension == "xlsx") return table(xlsx(path, limits), path);
    return table(csv(readText(path, limits.textBytes)), path);
}

}  // namespace quavel::PlaylistImport
