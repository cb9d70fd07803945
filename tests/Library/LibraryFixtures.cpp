/*
 * Builds audio files and tags for tests and reads files back through outside tools. DSF and DFF
 * files are put together byte by byte, little-endian for the first and big-endian nested chunks
 * for the second, with one repeated byte as sample data; the bytes written are also returned. FLAC
 * files come from sox and metaflac, and bare ID3 tags from mid3v2, in a form that can be passed on
 * to be embedded in a DSF or DFF file. ffprobe's JSON output is the source for looking up a tag by
 * name.
 */
#include "LibraryFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <filesystem>

#include "support/AudioFixtures.h"
#include "support/Tools.h"

namespace quavel::test {

namespace {

// Writes the low n bytes of v, lowest first: le(28, 4) is 1C 00 00 00. n may be at most 8, as a
// wider shift is undefined.
std::string le(uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
    return s;
}
std::string be(uint64_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += char(v >> (8 * i));
    return s;
}
std::string chunk(const std::string& id, const std::string& body) {
    // The size leaves out the padding byte that keeps the next chunk on an even offset. A body of
    // 3 bytes takes 4 + 8 + 3 + 1 = 16 but states 3.
    return id + be(body.size(), 8) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

}  // namespace

std::string id3TagBytes(const std::string& dir, const std::vector<std::string>& options) {
    const std::string file = dir + "/tag.id3";
    // Starting from an empty file means that what is read back is the tag alone. A second call
    // with the same folder overwrites the first file.
    writeFile(file, "");
    std::vector<std::string> args = options;
    args.push_back(file);
    const auto r = runTool("mid3v2", args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readFile(file);
}

std::string makeDsf(const std::string& path, uint32_t dsdRate, uint32_t channels, uint64_t bytesPerChannel,
                    const std::string& id3) {
    // Sample data comes in blocks of 4096 bytes per channel, the last one padded.
    const uint64_t padded = (bytesPerChannel + 4095) / 4096 * 4096;
    // Unlike a DFF chunk, this size includes its own 12-byte header. With 5000 bytes per channel
    // and two channels, padded is 8192 and dataSize 16396.
    const uint64_t dataSize = 12 + padded * channels;
    const uint64_t total = 28 + 52 + dataSize + id3.size();
    // The last field is the offset of the ID3 tag, directly behind the sample data, or 0 when
    // there is no tag.
    std::string f = "DSD " + le(28, 8) + le(total, 8) + le(id3.empty() ? 0 : 28 + 52 + dataSize, 8);
    // The sample count is the real one, eight one-bit samples per byte, without the block padding.
    f += "fmt " + le(52, 8) + le(1, 4) + le(0, 4) + le(channels == 1 ? 1 : 2, 4) + le(channels, 4) +
         le(dsdRate, 4) + le(1, 4) + le(bytesPerChannel * 8, 8) + le(4096, 4) + le(0, 4);
    f += "data" + le(dataSize, 8) + std::string(padded * channels, '\x69');
    f += id3;
    writeFile(path, f);
    return f;
}

std::string makeDff(const std::string& path, uint32_t dsdRate, uint16_t channels, uint64_t bytesPerChannel,
                    const std::string& id3, const std::string& title, const std::string& artist,
                    const std::string& compression) {
    // CHNL holds a four-character identifier per channel. In CMPR the byte 0E is the length of the
    // 14 characters after it.
    std::string prop = "SND " + chunk("FS  ", be(dsdRate, 4)) + chunk("CHNL", be(channels, 2) + std::string(4 * channels, 'C')) +
                       chunk("CMPR", compression + "\x0e" + "not compressed");
    std::string body = "DSD " + chunk("FVER", be(0x01050000, 4)) + chunk("PROP", prop);
    body += chunk(compression == "DSD " ? "DSD " : "DST ", std::string(bytesPerChannel * channels, '\x69'));
    if (!title.empty() || !artist.empty()) {
        std::string diin;
        if (!artist.empty()) diin += chunk("DIAR", be(artist.size(), 4) + artist);
        if (!title.empty()) diin += chunk("DITI", be(title.size(), 4) + title);
        body += chunk("DIIN", diin);
    }
    if (!id3.empty()) body += chunk("ID3 ", id3);
    // The outer size counts everything behind it, the form type "DSD " included.
    const std::string f = "FRM8" + be(body.size(), 8) + body;
    writeFile(path, f);
    return f;
}

void makeFlac(const std::string& path, const std::vector<std::string>& tags, double seconds) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A positive length gives silence of that duration; otherwise the file holds a short 440 Hz
    // tone.
    if (seconds > 0)
        runOk("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", path, "trim", "0", std::to_string(seconds)});
    else
        runOk("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "0.05", "sine", "440"});
    if (tags.empty()) return;
    // sox adds a comment of its own, so the old tags are cleared to leave only those given.
    std::vector<std::string> args = {"--remove-all-tags"};
    for (const auto& t : tags) args.push_back("--set-tag=" + t);
    args.push_back(path);
    runOk("metaflac", args);
}

void setModificationTime(const std::string& path, double seconds) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    // floor keeps the nanoseconds from going negative: 1.5 gives 1 s and 500000000 ns, -0.5 gives
    // -1 s and 500000000 ns. The access time is left alone.
    times[1].tv_sec = time_t(std::floor(seconds));
    times[1].tv_nsec = long((seconds - std::floor(seconds)) * 1e9);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

nlohmann::json probe(const std::string& path) {
    const auto r = runTool("ffprobe", {"-v", "quiet", "-of", "json", "-show_format", "-show_streams", path});
    EXPECT_EQ(r.exitCode, 0) << path;
    // Output that is not JSON gives a discarded value instead of an exception.
    return nlohmann::json::parse(r.out, nullptr, false);
}

std::string probeTag(const nlohmann::json& info, const std::string& key) {
    auto lower = [](std::string s) {
        // tolower is undefined for negative values, which bytes above 7F can be in a plain char.
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    auto find = [&](const nlohmann::json& tags) -> std::string {
        if (!tags.is_object()) return {};
        for (auto it = tags.begin(); it != tags.end(); ++it)
            if (lower(it.key()) == lower(key)) return it.value().get<std::string>();
        return {};
    };
    // Tags of the container come first; those of the first stream are used only if that gives
    // nothing. `info` must have both keys, since operator[] on a const object cannot add a missing
    // one.
    std::string v = find(info["format"].value("tags", nlohmann::json()));
    if (v.empty() && info["streams"].is_array() && !info["streams"].empty())
        v = find(info["streams"][0].value("tags", nlohmann::json()));
    return v;
}

}  // namespace quavel::test
