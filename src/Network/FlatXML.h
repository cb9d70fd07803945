#pragma once
// A small XML document (a SOAP reply) read into a flat map from element
// local name to its trimmed text, the first non-empty occurrence winning.
// Elements with children keep only text after their last child, which is
// normally blank, so mainly leaf elements give entries.
//
// Outside input: a document type declaration stops the reading (no entity of
// the sender's is ever expanded), and what was gathered before a syntax
// error is kept. Pure; any thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quavel {

struct FlatXML {
    using Map = std::map<std::string, std::string>;

    // The root element the document must have, by namespace and local name;
    // a document with another root gives an empty map.
    struct Root {
        std::string_view namespaceURI;
        std::string_view name;
    };

    static Map parse(std::string_view bytes, std::optional<Root> root = std::nullopt);
};

}  // namespace quavel
