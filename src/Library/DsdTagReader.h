#pragma once
// DSF and DSDIFF files: stream information from the container header and the
// ID3 tag (and DSDIFF title and artist) the file carries.

#include <string>

#include "Library/TagSet.h"
#include "Records/Track.h"

namespace quavel::DsdTagReader {

// False when the container does not parse (not DSD, incomplete, DST-compressed).
bool read(const std::string& path, const std::string& codec, Track& track, TagSet& tags, bool wantPicture);

}  // namespace quavel::DsdTagReader
