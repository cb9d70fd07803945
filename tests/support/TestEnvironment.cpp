#include "support/TestEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace quavel::test {

namespace {
std::string g_root;
std::atomic<unsigned> g_counter{0};
}  // namespace

const std::string& testRoot() { return g_root; }

void isolateEnvironment() {
    if (!g_root.empty()) return;
    std::string tmpl = (fs::temp_directory_path() / "quavel-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    g_root = tmpl;
    const std::string home = g_root + "/home";
    fs::create_directories(home + "/.config");
    fs::create_directories(home + "/.local/share");
    fs::create_directories(home + "/.cache");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    // Per-session locks (a device's exclusive-use lock) stay inside this test
    // program, so test runs side by side on one machine never meet.
    const std::string run = g_root + "/run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // Tests never speak to the developer's desktop session.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // A fixed language, so texts compare the same on every machine.
    setenv("LANGUAGE", "es", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
}

void removeTestRoot() {
    if (g_root.empty() || std::getenv("QUAVEL_KEEP_TEST_ROOT")) return;
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

std::string makeTempDir(const std::string& prefix) {
    const std::string dir = g_root + "/" + prefix + "-" + std::to_string(g_counter.fetch_add(1));
    fs::create_directories(dir);
    return dir;
}

bool underCI() {
    const char* ci = std::getenv("CI");
    if (!ci) return false;
    const std::string value = ci;
    return value == "true" || value == "TRUE" || value == "True" || value == "1";
}

std::string fixturePath(const std::string& relative) {
    return std::string(QUAVEL_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

}  // namespace quavel::test
