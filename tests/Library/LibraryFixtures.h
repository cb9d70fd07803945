#pragma once
// Fixtures for the tag reader: DSF and DSDIFF files written byte by byte (no
// packaged tool encodes DSD), ID3 tags made by mid3v2, and ffprobe's view of
// a file as the independent reader of containers.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace quavel::test {

// An ID3v2.4 tag made by mid3v2 with these frame options (e.g. {"-t", "Title"}).
std::string id3TagBytes(const std::string& dir, const std::vector<std::string>& options);

// A DSF file: stereo unless told otherwise, `bytesPerChannel` bytes of DSD
// data per channel, and the tag behind the data (pointed to by the header).
std::string makeDsf(const std::string& path, uint32_t dsdRate, uint32_t channels, uint64_t bytesPerChannel,
                    const std::string& id3 = {});
// A DSDIFF file; title/artist go into a DIIN chunk when not empty.
std::string makeDff(const std::string& path, uint32_t dsdRate, uint16_t channels, uint64_t bytesPerChannel,
                    const std::string& id3 = {}, const std::string& title = {}, const std::string& artist = {},
                    const std::string& compression = "DSD ");

// A stereo FLAC made by sox (a short tone unless `seconds` asks for a
// longer silence), tagged by metaflac with the given NAME=value comments
// (e.g. {"TITLE=Uno", "ARTIST=Ana"}). Parent folders are made.
void makeFlac(const std::string& path, const std::vector<std::string>& tags = {}, double seconds = 0);

// Sets a file's modification time (seconds since 1970, fractions kept).
void setModificationTime(const std::string& path, double seconds);

// ffprobe -show_format -show_streams as JSON.
nlohmann::json probe(const std::string& path);
// A tag of ffprobe's format or first stream (case-insensitive key), "" when absent.
std::string probeTag(const nlohmann::json& info, const std::string& key);

}  // namespace quavel::test
