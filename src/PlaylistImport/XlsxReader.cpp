// XLSX workbooks: the first worksheet's cells as rows of texts, shared
// strings resolved. Members are read into memory with caps; the XML is parsed
// with namespace processing and without any DTD, so no entity is ever defined.

#include "PlaylistImport/XlsxReader.h"

#include <map>

#include <QByteArray>
#include <QXmlStreamReader>

#include "PlaylistImport/ImportText.h"
#include "Platform/Zip/ZipArchive.h"

namespace quavel::PlaylistImport {

namespace {

// The format's own maximum: column XFD.
constexpr int kMaxColumns = 16384;

// How a parse ended. xlsx() fails on refused alone; after stopped, whether from a full handler or
// an XML error, it goes on with what the handler had gathered.
enum class XmlEnd { complete, stopped, refused };

// Feeds the parser's events to the handler until the end, an XML error, a
// handler that is full (stopped) or a DTD (refused: workbook parts have none).
template <class Handler>
XmlEnd parseXml(const std::string& data, Handler& handler) {
    // fromRawData does not copy, so data must outlive the reader, which it does within this call.
    QXmlStreamReader xml(QByteArray::fromRawData(data.data(), qsizetype(data.size())));
    xml.setNamespaceProcessing(true);
    xml.setEntityExpansionLimit(0);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            return XmlEnd::refused;
        case QXmlStreamReader::StartElement:
            // The views handed to a handler hold until the next readNext(), so handlers copy the
            // text they keep.
            handler.start(xml.name(), xml.attributes());
            break;
        case QXmlStreamReader::EndElement:
            handler.end(xml.name());
            break;
        case QXmlStreamReader::Characters:
            handler.characters(xml.text());
            break;
        default:
            break;
        }
        if (handler.full) return XmlEnd::stopped;
    }
    // atEnd() is also true after an error, so the error has to be asked for separately.
    return xml.hasError() ? XmlEnd::stopped : XmlEnd::complete;
}

void append(std::string& out, QStringView text) { out += text.toUtf8().toStdString(); }

// Each "si" is the concatenation of its "t" texts; phonetic guides ("rPh")
// are readings of the text, not part of it.
struct SharedStrings {
    size_t max = 0;
    std::vector<std::string> out;
    std::string cur;
    bool inT = false;
    // Depth of open "rPh" elements; a "t" that starts inside one is ignored.
    int phonetic = 0;
    bool full = false;

    void start(QStringView name, const QXmlStreamAttributes&) {
        // Clearing at "si" rather than at "t" joins formatted runs: "Can" and "ción" in one item
        // give "Canción".
        if (name == u"si") cur.clear();
        else if (name == u"rPh") ++phonetic;
        else if (name == u"t" && phonetic == 0) inT = true;
    }
    void end(QStringView name) {
        if (name == u"t") inT = false;
        else if (name == u"rPh") phonetic = std::max(0, phonetic - 1);
        else if (name == u"si") {
            out.push_back(std::move(cur));
            cur.clear();
            // Position in out is the index cells refer to, so an item without text is still
            // pushed. Parsing stops once max strings are held.
            full = out.size() >= max;
        }
    }
    void characters(QStringView text) {
        if (inT) append(cur, text);
    }
};

// "B12" → 1; -1 without letters or beyond the last column.
int columnOf(QStringView reference) {
    // Letters are base-26 digits from A = 1 to Z = 26: "AA12" gives 1 * 26 + 1 = 27, so index 26.
    // Checking the limit inside the loop keeps a long run of letters from overflowing and bounds
    // the width of a row.
    int number = 0;
    for (const QChar c : reference) {
        if (!c.isLetter()) break;
        number = number * 26 + (int(c.unicode()) - 64);
        if (number > kMaxColumns) return -1;
    }
    return number - 1;
}

// An attribute without a namespace, as cells carry "r" and "t".
std::optional<QStringView> attribute(const QXmlStreamAttributes& attributes, QStringView name) {
    // A prefixed attribute with the same local name is passed over. The view returned points into
    // the attributes and is valid while they are.
    for (const auto& a : attributes)
        if (a.namespaceUri().isEmpty() && a.name() == name) return a.value();
    return std::nullopt;
}

// A sign is accepted: "+5" gives 5 and "-0" gives 0, but "-3" gives nothing.
std::optional<size_t> decimalIndex(std::string_view text) {
    if (text.starts_with('+') || text.starts_with('-')) {
        const bool negative = text[0] == '-';
        text.remove_prefix(1);
        if (negative) return text.find_first_not_of('0') == std::string_view::npos && !text.empty()
                                 ? std::optional<size_t>(0)
                                 : std::nullopt;
    }
    // Eighteen digits fit in an unsigned long long, so stoull cannot throw here.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return size_t(std::stoull(std::string(text)));
}

// Collects one row at a time, keyed by column, and stores it densely when the row closes. Shared
// strings are resolved as each cell closes, so they must be parsed beforehand. The strings and
// limits are held by reference and must outlive the parser.
struct SheetParser {
    SheetParser(const std::vector<std::string>& s, const Limits& l) : shared(s), limits(l) {}

    const std::vector<std::string>& shared;
    const Limits& limits;
    std::vector<std::vector<std::string>> rows;
    std::map<int, std::string> row;
    int col = -1;
    std::string type;
    std::string text;
    bool inV = false;
    int phonetic = 0;
    size_t cells = 0;
    bool full = false;

    void start(QStringView name, const QXmlStreamAttributes& attributes) {
        if (name == u"row") {
            row.clear();
        } else if (name == u"c") {
            const auto t = attribute(attributes, u"t");
            type = t ? t->toUtf8().toStdString() : std::string();
            text.clear();
            const auto r = attribute(attributes, u"r");
            // A cell without a usable reference gets -1 and is dropped when it closes.
            col = r ? columnOf(*r) : -1;
        } else if (name == u"rPh") {
            // Phonetic guides can occur in inline strings too, so they are skipped here as in the
            // shared strings.
            ++phonetic;
        } else if ((name == u"v" || name == u"t") && phonetic == 0) {
            inV = true;
        }
    }
    void end(QStringView name) {
        if (name == u"v" || name == u"t") {
            inV = false;
        } else if (name == u"rPh") {
            phonetic = std::max(0, phonetic - 1);
        } else if (name == u"c") {
            std::string value = std::move(text);
            text.clear();
            // Type "s" means the value is an index into the shared strings. One that does not
            // parse or lies past the strings kept leaves the cell's raw text.
            if (type == "s")
                if (auto i = decimalIndex(value); i && *i < shared.size()) value = shared[*i];
            if (col >= 0) row[col] = std::move(value);
        } else if (name == u"row") {
            endRow();
        }
    }
    void characters(QStringView t) {
        if (inV) append(text, t);
    }
    void endRow() {
        // The map is ordered, so its last key is the rightmost column: cells in B and D alone give
        // width 4, with A and C empty.
        const size_t width = row.empty() ? 0 : size_t(row.rbegin()->first) + 1;
        // Checked before storing, so a row that would exceed the cell limit is left out whole and
        // the earlier rows stand.
        if (rows.size() >= limits.rows || cells + width > limits.cells) {
            full = true;
            return;
        }
        cells += width;
        std::vector<std::string> dense(width);
        for (auto& [c, value] : row) dense[size_t(c)] = std::move(value);
        rows.push_back(std::move(dense));
        row.clear();
        // Stops as soon as the last permitted row is stored, without parsing into the next one.
        full = rows.size() >= limits.rows;
    }
};

// The first "worksheets/sheetN.xml" named in the workbook's relations.
std::optional<std::string> sheetTarget(std::string_view relations) {
    constexpr std::string_view kStem = "worksheets/sheet";
    // A plain text search in the order the relations are written; a stem without digits or ".xml"
    // after it is passed over.
    for (size_t at = relations.find(kStem); at != std::string_view::npos; at = relations.find(kStem, at + 1)) {
        const size_t digits = at + kStem.size();
        size_t end = digits;
        while (end < relations.size() && relations[end] >= '0' && relations[end] <= '9') ++end;
        // end may equal the size, where substr gives an empty view rather than throwing.
        if (end > digits && relations.substr(end, 4) == ".xml") return std::string(relations.substr(at, end + 4 - at));
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::vector<std::string>> xlsx(const std::string& path, const Limits& limits) {
    const Failure unreadable(Failure::Kind::unreadable, std::string(detail::lastComponent(path)));
    const auto archive = ZipArchive::open(path);
    if (!archive) throw unreadable;

    // A member that is absent or empty is missing; one present but over its cap,
    // encrypted or damaged makes the workbook unreadable.
    const auto entry = [&](const std::string& name, size_t maxBytes) -> std::optional<std::string> {
        if (!archive->contains(name)) return std::nullopt;
        auto bytes = archive->read(name, maxBytes);
        if (!bytes) throw unreadable;
        if (bytes->empty()) return std::nullopt;
        return bytes;
    };

    // The usual name is tried first; the relations are read only when that member is absent or
    // empty.
    auto sheet = entry("xl/worksheets/sheet1.xml", limits.sheetBytes);
    if (!sheet) {
        const auto relations = entry("xl/_rels/workbook.xml.rels", limits.relationsBytes);
        if (!relations || !detail::isUtf8(*relations)) throw unreadable;
        const auto target = sheetTarget(*relations);
        if (!target) throw unreadable;
        // The target is relative to "xl/": "worksheets/sheet3.xml" becomes
        // "xl/worksheets/sheet3.xml".
        sheet = entry("xl/" + *target, limits.sheetBytes);
        if (!sheet) throw unreadable;
    }

    SharedStrings strings;
    strings.max = limits.sharedStrings;
    // A workbook may lack this member, for instance when its cells hold numbers or inline text;
    // the list then stays empty.
    if (const auto data = entry("xl/sharedStrings.xml", limits.sharedStringsBytes))
        if (parseXml(*data, strings) == XmlEnd::refused) throw unreadable;

    // Created after the strings are complete, since it resolves cells against strings.out while
    // parsing.
    SheetParser parser(strings.out, limits);
    if (parseXml(*sheet, parser) == XmlEnd::refused) throw unreadable;
    return std::move(parser.rows);
}

}  // namespace quavel::PlaylistImport
