/*
 * Builds FLAC files for the tag tests in two ways and reads them back for checking. Real files go
 * through ffmpeg, flac and metaflac, while hand-made ones are assembled from bytes: a comment body
 * is wrapped in a block, and the blocks are joined behind the signature and a STREAMINFO block.
 * The remaining helpers report block layout, audio checksum and leftover temporary files.
 */
#include "Tags/FlacFixtures.h"

#include <dirent.h>

#include <sstream>

#include "support/AudioFixtures.h"
#include "support/Tools.h"

namespace quavel::test {

// The intermediate .wav and .png stay in dir beside the result, so a test that lists or scans the
// folder will meet them.
std::string makeTaggedFlac(const std::string& dir, const std::string& name, const std::vector<std::string>& tags,
                           int64_t frames) {
    const std::string wav = makeNoiseWav(dir, name + ".wav", 44100, 16, frames);
    const std::string png = dir + "/" + name + ".png";
    const std::string flac = dir + "/" + name;
    runOk("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=red:s=8x8", "-frames:v", "1", png});
    runOk("flac", {"-s", "-f", "-o", flac, wav});
    std::vector<std::string> args;
    for (const auto& t : tags) args.push_back("--set-tag=" + t);
    args.push_back("--import-picture-from=" + png);
    args.push_back("--add-padding=1000");
    args.push_back(flac);
    runOk("metaflac", args);
    return flac;
}

namespace {
// Comment lengths are little-endian, unlike the big-endian length in the block header: 300 is
// written as 2C 01 00 00.
void le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
}  // namespace

std::string flacBlock(uint8_t type, const std::string& body, bool last) {
    const auto n = uint32_t(body.size());
    // The top bit of the first byte marks the last block, so type 4 becomes 0x84. The length has
    // 24 bits, which limits a body to 16 MiB less one byte.
    std::string out{char(type | (last ? 0x80 : 0)), char((n >> 16) & 0xFF), char((n >> 8) & 0xFF), char(n & 0xFF)};
    return out + body;
}

std::string commentBody(const std::string& vendor, const std::vector<std::string>& entries) {
    std::string body;
    le32(body, uint32_t(vendor.size()));
    body += vendor;
    le32(body, uint32_t(entries.size()));
    for (const auto& e : entries) {
        le32(body, uint32_t(e.size()));
        body += e;
    }
    return body;
}

std::string flacBytes(const std::vector<std::string>& blocks, const std::string& audio) {
    // STREAMINFO must come first and is 34 bytes long. It carries the last flag itself only when
    // no other blocks follow.
    std::string out = "fLaC" + flacBlock(0, std::string(34, '\x11'), blocks.empty());
    for (const auto& b : blocks) out += b;
    return out + audio;
}

std::vector<std::pair<std::string, uint64_t>> listedBlocks(const std::string& path) {
    std::vector<std::pair<std::string, uint64_t>> out;
    std::istringstream in(runTool("metaflac", {"--list", path}).out);
    bool blockStart = false;  // a picture has a "type:" line of its own
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("METADATA block #", 0) == 0) {
            blockStart = true;
        } else if (blockStart && line.rfind("  type: ", 0) == 0) {
            blockStart = false;
            // Takes the name between the brackets, so "  type: 4 (VORBIS_COMMENT)" yields
            // VORBIS_COMMENT. The length stays 0 until its own line arrives.
            const size_t open = line.find('('), close = line.find(')');
            out.emplace_back(line.substr(open + 1, close - open - 1), 0);
        } else if (line.rfind("  length: ", 0) == 0 && !out.empty()) {
            out.back().second = std::stoull(line.substr(10));
        }
    }
    return out;
}

std::string audioMd5(const std::string& path) { return runTool("metaflac", {"--show-md5sum", path}).out; }

std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> out;
    // A folder that cannot be opened gives an empty list, the same as one with no leftovers.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name).find(".quavel-tmp") != std::string::npos) out.push_back(e->d_name);
        ::closedir(d);
    }
    return out;
}

}  // namespace quavel::test
