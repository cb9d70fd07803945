#pragma once
// The Vorbis comments of a FLAC file, read without changing it. The one
// reader of FLAC comment blocks for the lyrics and the tag writer.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quavel {

// The file is not FLAC, is damaged, or cannot be read.
class FlacCommentsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace FlacComments {

// The entries ("NAME=value") of the VORBIS_COMMENT block in stored order; an
// entry that is not UTF-8 is left out, and a file without the block gives an
// empty list. An ID3v2 tag before the FLAC marker is skipped. Throws
// FlacCommentsError.
std::vector<std::string> read(const std::string& path);

// The entries of a VORBIS_COMMENT block body. Throws FlacCommentsError when
// the body is cut short.
std::vector<std::string> entries(std::string_view body);

}  // namespace FlacComments
}  // namespace quavel
