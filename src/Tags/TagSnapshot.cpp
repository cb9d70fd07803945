/*
 * Turns a snapshot into JSON text and back, and looks up single tag values in a file's comment
 * list. toJson writes the date as UTC text, which fromJson reads back through the strict parser
 * here. fromJson checks the presence and type of the keys before taking values, and gives nothing
 * at the first mismatch rather than a partly filled snapshot.
 */
#include "Tags/TagSnapshot.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <nlohmann/json.hpp>


namespace quavel {
namespace {

// Changes ASCII letters only, so the length stays the same and the bytes of other UTF-8 characters
// are left alone; value relies on that length.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string isoDate(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toStdString();
}

// The shape is checked by hand first because Qt's ISO parser also takes looser forms, such as a
// date without a zone.
std::optional<int64_t> parseIsoDate(const std::string& text) {
    // An internet date-time with whole seconds and a zone: "Z" or ±hh:mm.
    const std::string_view shape = text.size() == 20 ? "dddd-dd-ddTdd:dd:ddZ" : "dddd-dd-ddTdd:dd:dd+dd:dd";
    if (text.size() != shape.size()) return std::nullopt;
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        const bool ok = shape[i] == 'd' ? (c >= '0' && c <= '9') : shape[i] == '+' ? (c == '+' || c == '-') : c == shape[i];
        if (!ok) return std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    // The shape lets any digits through; this refuses impossible ones, such as month 13.
    if (!date.isValid()) return std::nullopt;
    return date.toSecsSinceEpoch();
}

}  // namespace

std::string TagSnapshot::value(std::string_view key, const FileTags& file) {
    // The "=" is part of the match: key "title" finds "Title=Aire" and returns "Aire", but passes
    // over "TITLESORT=Aire".
    const std::string prefix = upper(key) + "=";
    for (const std::string& c : file.comments)
        if (c.size() >= prefix.size() && upper(std::string_view(c).substr(0, prefix.size())) == prefix)
            return c.substr(prefix.size());
    return {};
}

std::string TagSnapshot::toJson() const {
    // Started as an array so that a snapshot without files writes [] and not null, which fromJson
    // would refuse.
    nlohmann::json files_ = nlohmann::json::array();
    for (const auto& f : files) files_.push_back({{"path", f.path}, {"comments", f.comments}});
    const nlohmann::json j = {{"version", version}, {"id", id},         {"date", isoDate(date)},
                              {"source", source},   {"title", title},   {"files", files_}};
    return j.dump(2) + "\n";
}

std::optional<TagSnapshot> TagSnapshot::fromJson(std::string_view text) {
    // With exceptions turned off, malformed text comes back as a discarded value.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    const auto has = [&](const nlohmann::json& o, const char* key, auto check) {
        const auto it = o.find(key);
        return it != o.end() && check(*it);
    };
    const auto isString = [](const nlohmann::json& v) { return v.is_string(); };
    // These checks must come before the lookups below: operator[] on a const object requires the
    // key to exist, and get throws on a wrong type.
    if (!has(j, "version", [](const nlohmann::json& v) { return v.is_number_integer(); }) ||
        !has(j, "id", isString) || !has(j, "date", isString) || !has(j, "source", isString) ||
        !has(j, "title", isString) || !has(j, "files", [](const nlohmann::json& v) { return v.is_array(); }))
        return std::nullopt;
    TagSnapshot s;
    s.version = j["version"].get<int>();
    s.id = j["id"].get<std::string>();
    s.source = j["source"].get<std::string>();
    s.title = j["title"].get<std::string>();
    const auto date = parseIsoDate(j["date"].get<std::string>());
    if (!date) return std::nullopt;
    s.date = *date;
    for (const auto& f : j["files"]) {
        // One bad entry refuses the whole snapshot.
        if (!f.is_object() || !has(f, "path", isString) || !has(f, "comments", [](const nlohmann::json& v) { return v.is_array(); }))
            return std::nullopt;
        FileTags tags;
        tags.path = f["path"].get<std::string>();
        for (const auto& c : f["comments"]) {
            if (!c.is_string()) return std::nullopt;
            tags.comments.push_back(c.get<std::string>());
        }
        s.files.push_back(std::move(tags));
    }
    return s;
}

}  // namespace quavel
