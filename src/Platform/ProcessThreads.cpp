/*
 * Rereads the kernel's task list every few milliseconds until no unexpected thread is left or the
 * deadline has passed, then returns the last list read.
 */
#include "Platform/ProcessThreads.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace quavel {

namespace {

std::vector<std::string> listOthers(const std::vector<std::string>& apart) {
    // The task directories are named by kernel thread id, which a std::thread::id need not match.
    const std::string self = std::to_string(::gettid());
    std::vector<std::string> names;
    std::error_code error;
    // If the directory can't be opened, the loop runs zero times and the result is empty.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        if (task.path().filename() == self) continue;
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread that ended meanwhile has no name left to read.
        if (!std::getline(comm, name)) continue;
        // The kernel cuts names to 15 characters, so a longer entry in `apart` never matches.
        if (std::find(apart.begin(), apart.end(), name) == apart.end()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> otherThreads(double waitSeconds, const std::vector<std::string>& apart) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                              std::chrono::duration<double>(waitSeconds));
    for (;;) {
        std::vector<std::string> names = listOthers(apart);
        // Checked after listing, so a wait of 0 still looks once.
        if (names.empty() || std::chrono::steady_clock::now() >= limit) return names;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace quavel
