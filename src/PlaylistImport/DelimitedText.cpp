// Delimited text tables. The state machine walks bytes: every character it
// acts on is ASCII, and UTF-8 never uses ASCII bytes inside other characters.

#include <algorithm>

#include "PlaylistImport/ImportText.h"
#include "PlaylistImport/PlaylistImport.h"

namespace quavel::PlaylistImport {

namespace {

char separatorOf(std::string_view text) {
    const std::string_view first = text.substr(0, text.find('\n'));
    const auto count = [&](char c) { return std::count(first.begin(), first.end(), c); };
    char separator = ';';
    auto best = count(';');
    if (count('\t') > best) separator = '\t', best = count('\t');
    if (count(',') > best) separator = ',';
    return separator;
}

}  // namespace

std::vector<std::vector<std::string>> csv(std::string_view text) {
    const char separator = separatorOf(text);
    std::vector<std::vector<std::string>> table;
    std::vector<std::string> row;
    std::string field;
    bool inQuotes = false, justClosed = false;

    const auto endField = [&] {
        row.push_back(std::string(detail::trimByteOrderMarks(field)));
        field.clear();
    };
    const auto endRow = [&] {
        endField();
        if (std::any_of(row.begin(), row.end(), [](const std::string& f) { return !f.empty(); }))
            table.push_back(std::move(row));
        row.clear();
    };

    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
                justClosed = true;
            } else {
                field += c;
                if (crlf) field += text[++i];
            }
            continue;
        }
        if (c == '"') {
            // A quote right after a closing one is a literal quote inside the field.
            if (justClosed) field += '"';
            inQuotes = true;
            continue;
        }
        justClosed = false;
        if (c == separator) {
            endField();
        } else if (c == '\n' || crlf) {
            if (crlf) ++i;
            endRow();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.empty() || !row.empty()) endRow();
    return table;
}

}  // namespace quavel::PlaylistImport
