#pragma once
// Watches the file a decoder reads for a rewrite in place: a tagger that
// saves into the same file (opened, truncated or moved within, written) gives
// it another size or modification time under the same inode, and a decoder
// reading on would meet its new bytes at the old offsets. A file replaced by
// a rename is no rewrite: the open file still reads the old one whole. A
// rewrite is taken as done once the file has stayed the same for a while.
// Decode thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quavel {

class RewriteWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kQuiet{150};

    // Takes the file as it is now as the one being read.
    explicit RewriteWatch(std::string path);

    // The file was rewritten in place since it was taken.
    bool changed() const;
    // Changed, and has stayed as it is for kQuiet since it was last seen to
    // change (each call looks again).
    bool settled(Clock::time_point now);

private:
    struct Stamp {
        uint64_t device = 0, inode = 0;
        int64_t size = 0, modified = 0;  // bytes; nanoseconds since 1970
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stampOf(const std::string& path);

    std::string path_;
    std::optional<Stamp> taken_;
    std::optional<Stamp> lastSeen_;
    Clock::time_point lastChange_{};
};

}  // namespace quavel
