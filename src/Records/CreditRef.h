#pragma once
// Opens the page of a credited person: the name, and the MusicBrainz
// identifier when the credit carries one. Names compare as canonically
// equivalent texts; both fields take part in equality and hash.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace quavel {

struct CreditRef {
    std::string name;
    std::optional<std::string> mbid;
    bool operator==(const CreditRef& other) const;
    size_t hash() const;
};

}  // namespace quavel

template <>
struct std::hash<quavel::CreditRef> {
    size_t operator()(const quavel::CreditRef& ref) const { return ref.hash(); }
};
