#pragma once
// What the FLAC tag writer reports: the file is damaged, could not be
// written, or is not FLAC, or a value cannot be written into it. The
// message is the user's text, translated.

#include <stdexcept>
#include <string>

namespace quavel {

class FLACWriteError : public std::runtime_error {
public:
    enum class Kind { corrupt, io, notFLAC, badValue };

    // detail is already translated.
    static FLACWriteError corrupt(const std::string& detail);
    static FLACWriteError io(const std::string& detail);
    static FLACWriteError notFLAC();
    // A value for `key` that a comment cannot hold: not UTF-8, or with a NUL.
    static FLACWriteError badValue(const std::string& key);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    FLACWriteError(Kind kind, std::string detail, const std::string& description)
        : std::runtime_error(description), kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

}  // namespace quavel
