#pragma once
// Small file helpers shared by the store tests.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quavel::test {

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline nlohmann::json readJson(const std::string& path) {
    return nlohmann::json::parse(readBytes(path));
}

// Files beside `path` that a bad copy of it was moved to (path.bad-*).
inline std::vector<std::string> movedAside(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    const fs::path p(path);
    const std::string stem = p.filename().string() + ".bad-";
    for (const auto& entry : fs::directory_iterator(p.parent_path()))
        if (entry.path().filename().string().rfind(stem, 0) == 0) out.push_back(entry.path().string());
    return out;
}

// File names that are not UTF-8 text: Latin-1 "café" and "Été", and a valid
// name that holds the characters such bytes are written as (U+EF80, and the
// form of Latin-1 "é"). Each must come back byte for byte.
inline const std::vector<std::string> kByteNames = {
    "/m/caf\xe9.flac",
    "/m/\xc9t\xe9/01.flac",
    "/m/\xee\xbe\x80 \xee\xbf\xa9.flac",
};

// The kinds of bad file every store must survive.
struct BadFile {
    const char* name;
    std::string bytes;
};

}  // namespace quavel::test
