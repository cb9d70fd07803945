#pragma once
// Files for the playlist reader tests: plain files and ZIP workbooks written
// member by member with libzip.

#include <zip.h>

#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PlaylistImport/PlaylistImport.h"

namespace quavel::test {

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A ZIP archive holding exactly these members (name, bytes), deflated.
inline void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed for " + path);
    for (const auto& [name, bytes] : members) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("zip_file_add failed for " + name);
        }
    }
    // The buffers must stay alive until here: zip_close reads them.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("zip_close failed for " + path);
    }
}

constexpr const char* kSheetNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A worksheet member around the given <row> elements.
inline std::string sheetXml(const std::string& rows) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") +
           kSheetNamespace + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// A shared-strings member around the given <si> contents.
inline std::string sharedStringsXml(const std::vector<std::string>& items) {
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"") + kSheetNamespace +
                      "\" count=\"" + std::to_string(items.size()) + "\">";
    for (const auto& item : items) xml += "<si>" + item + "</si>";
    return xml + "</sst>";
}

// An inline-string cell.
inline std::string inlineCell(const std::string& reference, const std::string& text) {
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

}  // namespace quavel::test

namespace quavel::PlaylistImport {

// Readable rows in test failure messages.
inline void PrintTo(const Row& r, std::ostream* os) {
    *os << "{title '" << r.title << "', artist '" << r.artist << "', album '" << r.album << "', path '" << r.path
        << "', duration " << r.duration << "}";
}

}  // namespace quavel::PlaylistImport
