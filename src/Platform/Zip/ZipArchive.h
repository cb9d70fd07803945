#pragma once
// A ZIP archive opened read-only through libzip, whose members are read into
// memory by exact name. Nothing is ever extracted to disk.

#include <memory>
#include <optional>
#include <string>

struct zip;

namespace quavel {

class ZipArchive {
public:
    // Nothing when the path is not a regular file or not a readable archive.
    static std::optional<ZipArchive> open(const std::string& path);

    bool contains(const std::string& name) const;

    // The bytes of the member named exactly `name`; nothing when it is
    // missing, encrypted, damaged or longer than maxBytes once uncompressed
    // (counted while reading, whatever the archive's directory claims).
    std::optional<std::string> read(const std::string& name, size_t maxBytes) const;

private:
    struct Close {
        void operator()(zip* archive) const;
    };
    explicit ZipArchive(zip* archive) : archive_(archive) {}
    std::unique_ptr<zip, Close> archive_;
};

}  // namespace quavel
