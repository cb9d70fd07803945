/*
 * Collects lyrics texts from the tags of one file. read() first tries a FLAC file's comments
 * through fromComments(); other files, and a FLAC file whose comments fail, go on to a check for a
 * leading ID3 tag and then to a reader chosen by extension. Those readers all fill one TagSet,
 * whose lyrics are the answer.
 */
#include "Library/LyricsTags.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "Library/FlacComments.h"
#include "Library/ID3.h"
#include "Library/MetadataReader.h"
#include "Library/FfmpegTagReader.h"
#include "Library/TagSet.h"

namespace quavel::LyricsTags {
namespace {

constexpr uint64_t kMaxTagBytes = uint64_t(16) << 20;

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/song" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

std::vector<std::string> fromComments(const std::vector<std::string>& entries) {
    std::vector<std::string> out;
    for (const std::string name : {"SYNCEDLYRICS", "LYRICS", "UNSYNCEDLYRICS", "UNSYNCED LYRICS"}) {
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) {
            // The size test comes first because it makes e[name.size()] a valid index. Requiring
            // '=' there keeps LYRICS from matching a longer name such as LYRICSX.
            return e.size() > name.size() && e[name.size()] == '=' && strncasecmp(e.data(), name.data(), name.size()) == 0;
        });
        if (it != entries.end()) out.push_back(it->substr(name.size() + 1));
    }
    return out;
}

std::vector<std::string> read(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "flac") try {
            return fromComments(FlacComments::read(path));
        } catch (const FlacCommentsError&) {
            // Read like any other file below.
        }

    TagSet tags;
    const auto head = MetadataReader::readRange(path, 0, 10);
    // The tag's presence decides before the extension does, so a file of another kind that starts
    // with ID3 is read here too. The 10 added below is the tag's header, which tagSize leaves out.
    if (head && head->size() == 10 && head->compare(0, 3, "ID3") == 0) {
        if (const auto tag = MetadataReader::readRange(path, 0, std::min<uint64_t>(10 + ID3::tagSize(*head), kMaxTagBytes)))
            ID3::parse(*tag, tags, false);
    } else if (ext == "wav" || ext == "aif" || ext == "aiff") {
        if (const auto tag = MetadataReader::findChunkID3(path, ext != "wav")) ID3::parse(*tag, tags, false);
    } else if (ext == "ogg" || ext == "oga" || ext == "opus") {
        if (const auto bytes = MetadataReader::readRange(path, 0, kMaxTagBytes)) {
            Track ignored;
            MetadataReader::parseOgg(*bytes, ignored, tags);
        }
    } else if (ext != "flac" && ext != "dsf" && ext != "dff") {
        // FLAC, DSF and DFF files without a leading ID3 tag skip this and return no lyrics.
        FfmpegTagReader::readMetadata(path, tags, false);
    }
    return tags.lyrics;
}

}  // namespace quavel::LyricsTags
