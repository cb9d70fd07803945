#pragma once
// Which albums of the library have incomplete tags or no cover, and what is
// missing: the list behind the "Por completar" page. Reads records and lists
// one folder per album; runs off the main thread.

#include <string>
#include <vector>

#include "Records/Album.h"

namespace quavel {

struct ReviewRow {
    Album album;
    std::vector<std::string> issues;  // translated labels, never empty
};

namespace ReviewScan {

// The labels of what the album lacks, in a fixed order: "Sin artista",
// "Sin álbum", "Sin año", "Sin títulos", "Sin portada".
std::vector<std::string> issues(const Album& album);

// The albums with at least one issue, in the given order.
std::vector<ReviewRow> scan(const std::vector<Album>& albums);

}  // namespace ReviewScan
}  // namespace quavel
