// A green run on a machine where someone installed a tool by hand must not hide
// a missing install step: every program the tests call has to come from
// scripts/deps, and every test that calls one goes through the listed tools.
// The run command's list holds nothing the tests bring.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <sys/wait.h>
#include <vector>

#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace fs = std::filesystem;

using quavel::test::readFile;

namespace {

// The packages of one of scripts/deps's lists (`run_packages`, `test_packages`, `peer_packages`).
std::set<std::string> packagesInDeps(const std::string& list) {
    const std::string deps = readFile(fs::path(QUAVEL_SOURCE_DIR) / "scripts" / "deps");
    std::set<std::string> packages;
    const auto open = deps.find("\n" + list + "=(");
    if (open == std::string::npos) return packages;
    const auto close = deps.find("\n)", open);
    std::istringstream lines(deps.substr(open + list.size() + 3, close - open - list.size() - 3));
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        while (words >> word) packages.insert(word);
    }
    return packages;
}

std::set<std::string> packagesInDeps() {
    std::set<std::string> all;
    for (const char* list : {"run_packages", "test_packages", "peer_packages"}) all.merge(packagesInDeps(list));
    return all;
}

// The services a package installed here brings: systemd units and init scripts.
std::vector<std::string> servicesOf(const std::string& package) {
    const auto isService = [](const std::string& path) {
        if (path.rfind("/etc/init.d/", 0) == 0) return true;
        if (path.find("/systemd/system/") == std::string::npos && path.find("/systemd/user/") == std::string::npos)
            return false;
        const std::string kind = fs::path(path).extension().string();
        return kind == ".service" || kind == ".socket" || kind == ".timer" || kind == ".path";
    };
    for (const std::string& name : {package, package + ":amd64", package + ":all"}) {
        std::ifstream list("/var/lib/dpkg/info/" + name + ".list");
        if (!list) continue;
        std::vector<std::string> services;
        for (std::string path; std::getline(list, path);)
            if (isService(path)) services.push_back(path);
        return services;
    }
    ADD_FAILURE() << package << " is not installed (scripts/deps installs it)";
    return {};
}

}  // namespace

TEST(Repository, EveryListedToolComesFromScriptsDeps) {
    const auto packages = packagesInDeps();
    ASSERT_FALSE(packagesInDeps("run_packages").empty());
    ASSERT_FALSE(packagesInDeps("test_packages").empty());
    ASSERT_FALSE(packagesInDeps("peer_packages").empty());
    for (const auto& [program, package] : quavel::test::listedTools()) {
        EXPECT_TRUE(packages.count(package)) << program << ": package " << package << " is not in scripts/deps";
        EXPECT_FALSE(quavel::test::toolPath(program).empty()) << program;
    }
}

// The run command installs what building and running the program needs: no
// package of the tests' lists, and no package that brings a service, where a
// test peer (a renderer anyone on the network can play to, a music daemon)
// would start on the listener's machine.
TEST(Repository, TheRunCommandInstallsNoTestPackageAndNoService) {
    const auto run = packagesInDeps("run_packages");
    ASSERT_FALSE(run.empty());
    for (const char* list : {"test_packages", "peer_packages"})
        for (const std::string& package : packagesInDeps(list))
            EXPECT_FALSE(run.count(package)) << package << " is in the run's list and in " << list;
    for (const std::string& package : run)
        for (const std::string& service : servicesOf(package))
            ADD_FAILURE() << package << " in the run's list brings the service " << service;
}

TEST(Repository, TestsCallOnlyListedTools) {
    std::set<std::string> listed;
    for (const auto& tool : quavel::test::listedTools()) listed.insert(tool.first);
    const std::regex call(R"((?:runTool|toolPath)\(\s*"([^"]+)\")");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QUAVEL_SOURCE_DIR) / "tests")) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string text = readFile(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
            EXPECT_TRUE(listed.count((*it)[1].str())) << entry.path() << " calls " << (*it)[1].str();
    }
}

// On a Debian without sudo (one installed with a root password): a listener
// who is not root is told what to run as root, and nothing is installed; root
// installs without sudo.
TEST(Repository, DepsWithoutSudoInstallsAsRootOrSaysWhatToRunAsRoot) {
    struct Case {
        const char* uid;
        int exitCode;
        bool installs;
    };
    for (const Case c : {Case{"1000", 1, false}, Case{"0", 0, true}}) {
        // A user with nothing installed and no sudo on the path; apt-get leaves a
        // mark; the files root would write (the services' policy) are not written.
        const std::string bin = quavel::test::makeTempDir("deps-path");
        const auto program = [&](const std::string& name, const std::string& body) {
            ASSERT_TRUE(quavel::test::writeFile(bin + "/" + name, "#!/bin/sh\n" + body + "\n"));
            fs::permissions(bin + "/" + name, fs::perms::owner_all);
        };
        program("id", std::string("case \"$1\" in -u) echo ") + c.uid + " ;; -un) echo ana ;; esac");
        program("dpkg-query", "[ $# -lt 3 ]");  // no package installed; the whole list, empty
        program("apt-get", "echo \"$@\" >> '" + bin + "/apt-get-ran'");
        program("tee", "while read -r line; do :; done");
        for (const char* name : {"chmod", "rm", "find", "head"}) program(name, "exit 0");
        for (const char* tool : {"grep", "awk"}) fs::create_symlink(fs::path("/usr/bin") / tool, bin + "/" + tool);
        const std::string script = QUAVEL_SOURCE_DIR "/scripts/deps";
        const std::string said = bin + "/stderr";
        const std::string command = "PATH='" + bin + "' /bin/bash '" + script + "' run 2>'" + said + "' >/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.uid;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.uid;
        const std::string text = readFile(said);
        EXPECT_EQ(text.find("not found"), std::string::npos) << c.uid << ": " << text;
        EXPECT_EQ(text.find("su -c '" + script + " run'") != std::string::npos, !c.installs) << c.uid << ": " << text;
        EXPECT_EQ(readFile(bin + "/apt-get-ran").find("install") != std::string::npos, c.installs) << c.uid;
    }
}
