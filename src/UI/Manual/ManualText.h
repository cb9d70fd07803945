#pragma once
// The little markup of the manual's running texts. "[label](target)" is a
// link to a chapter ("airplay") or to a section of one ("problemas#cortes");
// "{Archivo ▸ Reindexar biblioteca}" names a menu item by its path. The
// viewer shows links in the accent colour and menu paths in semibold; the
// markup itself is never shown.

#include <QColor>
#include <QString>

#include <string>
#include <vector>

namespace quavel::ManualText {

struct Link {
    std::string label;
    std::string chapter;
    std::string anchor;  // "" for the chapter itself
};

// The links of a text, in order.
std::vector<Link> links(const std::string& text);
// The menu paths of a text, in order, each split at " ▸ " into its levels,
// with the shortcut written right after it in parentheses ("" when none).
struct MenuPath {
    std::vector<std::string> levels;
    std::string shortcut;
};
std::vector<MenuPath> menuPaths(const std::string& text);

// The text as a reader sees it: labels for links, paths without braces.
std::string plain(const std::string& text);
// The text as rich text for a label: escaped, links as "manual:<target>"
// anchors in `linkColour`, menu paths in semibold.
QString html(const std::string& text, const QColor& linkColour);

}  // namespace quavel::ManualText
