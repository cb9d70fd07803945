#pragma once

#include <string>
#include <vector>

#include "PlaylistImport/PlaylistImport.h"

namespace quavel::PlaylistImport {

// The cells of the workbook's first worksheet, row by row in document order; a
// row has as many cells as its last column, empty where the sheet has none.
// Throws Failure(unreadable) for a file that is no readable workbook, has no
// worksheet, carries a DTD, or has a member over its cap.
std::vector<std::vector<std::string>> xlsx(const std::string& path, const Limits& limits);

}  // namespace quavel::PlaylistImport
