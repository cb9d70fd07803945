#pragma once
// Points XDG_DATA_HOME (where the tag history lives) at a folder for the
// life of a test and puts the program's value back afterwards.

#include <stdlib.h>

#include <string>

namespace quavel::test {

class ScopedDataHome {
public:
    explicit ScopedDataHome(const std::string& dir) : old_(getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "") { point(dir); }
    ~ScopedDataHome() { ::setenv("XDG_DATA_HOME", old_.c_str(), 1); }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;
    void point(const std::string& dir) { ::setenv("XDG_DATA_HOME", dir.c_str(), 1); }

private:
    std::string old_;
};

}  // namespace quavel::test
