#pragma once
// Opens the album grid of one genre, by the genre's name. Names compare as
// canonically equivalent texts.

#include <cstddef>
#include <functional>
#include <string>

namespace quavel {

struct GenreRef {
    std::string name;
    bool operator==(const GenreRef& other) const;
    size_t hash() const;
};

}  // namespace quavel

template <>
struct std::hash<quavel::GenreRef> {
    size_t operator()(const quavel::GenreRef& ref) const { return ref.hash(); }
};
