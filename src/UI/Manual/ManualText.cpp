/*
 * Reads the markup of the manual's texts and gives it back in several forms: links, menu paths,
 * plain words and rich text. Each public function starts from pieces(), which cuts a text into
 * words, links and menu paths in reading order, so they agree on what counts as markup. No state
 * is kept between calls.
 */
#include "UI/Manual/ManualText.h"

namespace quavel::ManualText {
namespace {

const std::string kLevelSeparator = " \xE2\x96\xB8 ";  // " ▸ "

// One piece of a text: plain words, a link or a menu path.
struct Piece {
    enum class Kind { words, link, menu } kind;
    std::string text;    // words, a link's label, a menu path without braces
    std::string target;  // a link's target
};

// Splits a text into its pieces. A bracket or brace that opens no complete
// link or path is taken as an ordinary character.
std::vector<Piece> pieces(const std::string& s) {
    std::vector<Piece> out;
    std::string words;
    const auto flush = [&] {
        // The clear() below is needed after the move, which leaves `words` valid but with
        // unspecified contents.
        if (!words.empty()) out.push_back({Piece::Kind::words, std::move(words), {}});
        words.clear();
    };
    size_t i = 0;
    // Goes byte by byte, which suits UTF-8: the ASCII brackets and braces looked for do not occur
    // inside a longer character.
    while (i < s.size()) {
        if (s[i] == '[') {
            const size_t close = s.find("](", i);
            const size_t end = close == std::string::npos ? close : s.find(')', close + 2);
            // Another '[' before the "](" means the link starts there, so this bracket is an
            // ordinary character: "[a [b](c)" gives the words "[a " and a link "b" to "c". With no
            // further '[', find returns npos, which is greater than `close`.
            if (end != std::string::npos && s.find('[', i + 1) > close) {
                flush();
                // In "[AirPlay](airplay)" close is 8 and end is 17, so the label is the 7 bytes
                // from 1 and the target the 7 bytes from 10.
                out.push_back({Piece::Kind::link, s.substr(i + 1, close - i - 1), s.substr(close + 2, end - close - 2)});
                i = end + 1;
                continue;
            }
        } else if (s[i] == '{') {
            const size_t end = s.find('}', i);
            if (end != std::string::npos) {
                flush();
                out.push_back({Piece::Kind::menu, s.substr(i + 1, end - i - 1), {}});
                i = end + 1;
                continue;
            }
        }
        words += s[i++];
    }
    flush();
    return out;
}

// Gives at least one level, the whole path when it has no separator. In "Archivo ▸ Reindexar
// biblioteca" the separator is found at 7 and is 5 bytes long, so the second level starts at 12.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t at = path.find(kLevelSeparator, from);
        out.push_back(path.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + kLevelSeparator.size();
    }
}

}  // namespace

std::vector<Link> links(const std::string& text) {
    std::vector<Link> out;
    for (const Piece& p : pieces(text)) {
        if (p.kind != Piece::Kind::link) continue;
        const size_t hash = p.target.find('#');
        // For "problemas#cortes" hash is 9, giving "problemas" and "cortes". Without a '#', hash
        // is npos and substr takes the whole target as the chapter.
        out.push_back({p.text, p.target.substr(0, hash), hash == std::string::npos ? "" : p.target.substr(hash + 1)});
    }
    return out;
}

std::vector<MenuPath> menuPaths(const std::string& text) {
    std::vector<MenuPath> out;
    const std::vector<Piece> all = pieces(text);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind != Piece::Kind::menu) continue;
        MenuPath path{split(all[i].text), {}};
        // "{Archivo ▸ Reindexar biblioteca} (Ctrl+Mayús+R)": the item's shortcut.
        if (i + 1 < all.size() && all[i + 1].kind == Piece::Kind::words && all[i + 1].text.rfind(" (", 0) == 0) {
            const size_t close = all[i + 1].text.find(')');
            // The 2 skips the " (" just matched, and close - 2 leaves out the closing parenthesis.
            if (close != std::string::npos) path.shortcut = all[i + 1].text.substr(2, close - 2);
        }
        out.push_back(std::move(path));
    }
    return out;
}

std::string plain(const std::string& text) {
    std::string out;
    for (const Piece& p : pieces(text)) out += p.text;
    return out;
}

QString html(const std::string& text, const QColor& linkColour) {
    QString out;
    for (const Piece& p : pieces(text)) {
        // Escaped before the tags are put round it, so a '<' or '&' in a text shows as itself.
        const QString escaped = QString::fromStdString(p.text).toHtmlEscaped();
        switch (p.kind) {
        case Piece::Kind::words:
            out += escaped;
            break;
        case Piece::Kind::link:
            // The three values go into one arg() call, which replaces the markers in a single
            // pass, so a "%2" inside a target or label is left alone.
            out += QStringLiteral("<a href=\"manual:%1\" style=\"color:%2; text-decoration:none; font-weight:600\">%3</a>")
                       .arg(QString::fromStdString(p.target).toHtmlEscaped(), linkColour.name(), escaped);
            break;
        case Piece::Kind::menu:
            out += QStringLiteral("<span style=\"font-weight:600\">%1</span>").arg(escaped);
            break;
        }
    }
    return out;
}

}  // namespace quavel::ManualText
