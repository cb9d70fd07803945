// A full update of a temporary installed bundle from a loopback feed server:
// found, downloaded, verified, extracted, swapped in and restarted; every
// tampered or impossible update refused with the installed bundle untouched.

#include <QTest>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Update/BundleArchive.h"
#include "TarFixture.h"
#include "UpdateFixtures.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using namespace quavel::test;
namespace fs = std::filesystem;
using Phase = UpdateChecker::Phase;
using K = TarEntry::Kind;

namespace {

// The text of a bundle's bundle.json. An update is accepted only if the version and build in it
// are those of the signed feed.
std::string manifest(const std::string& version, int64_t build) {
    return R"({"id":"quavel","version":")" + version + R"(","build":)" + std::to_string(build) +
           R"(,"architecture":"x86_64","minimumGlibc":"2.36"})";
}

// A file that cannot be opened reads as an empty string, so a missing program shows up as a failed
// comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct InstallRig {
    SigningKey key;
    FeedServer server;
    std::string root = makeTempDir("inst");
    // Members are initialised in the order they are declared: root has to come before bundle, and
    // dir before settings. The checker is last, so it is destroyed first, while the settings it
    // points to still exist.
    std::string bundle = root + "/Quavel";
    std::string dir = makeTempDir("set");
    Settings settings{dir + "/settings.json"};
    std::string tar;
    std::vector<std::string> launched;
    bool launchWorks = true, writable = true;
    int quits = 0;
    std::unique_ptr<UpdateChecker> checker;

    InstallRig(const std::string& bundleJson, const std::string& programPath = {}) {
        fs::create_directories(bundle + "/bin");
        std::ofstream(bundle + "/bin/quavel") << "old";
        std::ofstream(bundle + "/bundle.json") << manifest("2.0.3", 38);
        // The manifest inside the archive comes from the caller, while the feed always offers
        // 2.1.0 build 41. Since the feed is made from this very archive, a wrong manifest passes
        // the signature and the hash and can only be caught after extraction.
        tar = makeTarXz({{K::Folder, "Quavel/bin", "", 0755},
                                           {K::File, "Quavel/bin/quavel", "new", 0755},
                                           {K::File, "Quavel/bundle.json", bundleJson}});
        server.offerBundle(tar, key);
        settings.set("updateFeedURL", server.url("/version.json"));
        UpdateChecker::Environment env;
        env.http = &Http::shared();
        env.settings = &settings;
        env.clock = &Clock::system();
        env.publicKey = key.publicKey();
        env.system = testSystem();
        env.programPath = programPath.empty() ? bundle + "/bin/quavel" : programPath;
        env.arguments = {"--flag"};
        // Asks about the folder that holds the bundle, not the bundle itself, because replacing
        // the bundle means renaming within that folder. Any other folder counts as not writable.
        env.writable = [this](const std::string& folder) { return writable && folder == root; };
        env.launch = [this](const std::string& program, const std::vector<std::string>& args) {
            // Records what the program file contains at the moment of the launch. "new" at the end
            // of the entry proves that the bundle was swapped in before the restart.
            launched.push_back(program + " " + args.at(0) + " " + readFile(program));
            return launchWorks;
        };
        env.quit = [this] { ++quits; };
        checker = std::make_unique<UpdateChecker>(env);
    }

    // Goes through a whole update as a user would, check first and then install, and returns the
    // phase it ended in. A check that does not end in Available returns early, without trying to
    // install.
    Phase run() {
        checker->checkNow();
        (void)QTest::qWaitFor([&] { return checker->state().phase != Phase::Checking; }, 30000);
        if (checker->state().phase != Phase::Available) return checker->state().phase;
        checker->install(checker->state().info);
        (void)QTest::qWaitFor([&] {
            auto p = checker->state().phase;
            // After a successful install the phase stays at Installing, as the real program would
            // be quitting, so the count of quits ends the wait. A failure ends it by leaving both
            // working phases.
            return quits > 0 || (p != Phase::Downloading && p != Phase::Installing);
        }, 30000);
        return checker->state().phase;
    }
    // Only the installed bundle is left beside it.
    std::vector<std::string> beside() const {
        // Lists everything in the bundle's parent folder, so a leftover download, extraction
        // folder or backup there would make the comparison fail.
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root)) out.push_back(e.path().filename().string());
        return out;
    }
};

}  // namespace

TEST(UpdateInstall, InstallsTheSignedBundleAndRestartsIntoIt) {
    InstallRig rig(manifest("2.1.0", 41));
    // Installing is how success looks here: quit only counts, so no later phase follows.
    EXPECT_EQ(rig.run(), Phase::Installing);
    EXPECT_EQ(rig.quits, 1);
    EXPECT_EQ(rig.launched, std::vector<std::string>{rig.bundle + "/bin/quavel --flag new"});
    EXPECT_EQ(readFile(rig.bundle + "/bin/quavel"), "new");
    EXPECT_EQ(rig.beside(), std::vector<std::string>{"Quavel"});
}

TEST(UpdateInstall, RefusesWhatItCannotInstallAndKeepsTheOldBundle) {
    // bundleJson is what the archive says about itself. tamper changes the rig once its feed is
    // signed, and is null where the wrong manifest is already the whole fault.
    struct Case {
        const char* what;
        std::string bundleJson;
        std::function<void(InstallRig&)> tamper;
        const char* message;
    } cases[] = {
        {"bad hash", manifest("2.1.0", 41),
         [](InstallRig& r) { r.server.put("/Quavel.tar.xz", std::string(r.tar.size(), 'x')); },
         "El archivo descargado no coincide"},
        {"tampered build", manifest("2.1.0", 40), nullptr, "no es la versión publicada"},
        {"tampered version", manifest("2.1.1", 41), nullptr, "no es la versión publicada"},
        {"restart fails", manifest("2.1.0", 41), [](InstallRig& r) { r.launchWorks = false; },
         "Quavel sigue como estaba"},
        {"not writable", manifest("2.1.0", 41), [](InstallRig& r) { r.writable = false; },
         "no tiene permiso para sustituirse en"},
    };
    for (auto& c : cases) {
        InstallRig rig(c.bundleJson);
        // The bad archive is exactly as long as the real one, so its size still matches the feed
        // and only the hash gives it away.
        if (c.tamper) c.tamper(rig);
        EXPECT_EQ(rig.run(), Phase::Failed) << c.what;
        EXPECT_NE(rig.checker->state().message.find(c.message), std::string::npos)
            << c.what << ": " << rig.checker->state().message;
        EXPECT_EQ(rig.quits, 0) << c.what;
        // When the restart fails, the new bundle was already in place as launch was called, so
        // reading "old" here shows that the previous one was put back.
        EXPECT_EQ(readFile(rig.bundle + "/bin/quavel"), "old") << c.what;
        EXPECT_EQ(rig.beside(), std::vector<std::string>{"Quavel"}) << c.what;
    }
}

TEST(UpdateInstall, OutsideAnInstalledBundleItSaysHowToUpdate) {
    // The feed is in order and the update is found; it is only the program's path, outside any
    // bundle, that makes the install fail.
    InstallRig rig(manifest("2.1.0", 41), "/usr/bin/quavel");
    EXPECT_EQ(rig.run(), Phase::Failed);
    EXPECT_NE(rig.checker->state().message.find("gestor de paquetes"), std::string::npos);
    // The refusal comes before the download, so the user does not wait for an archive that could
    // not be used.
    EXPECT_EQ(rig.server.requestCount("/Quavel.tar.xz"), 0u);
}

// scripts/make-bundle's bundle and signed feed, served as they are written,
// are accepted by the updater and installed.
TEST(UpdateInstall, InstallsWhatMakeBundleBuilds) {
    // Only the rig's key and its old installation matter here. The archive and feed it made are
    // replaced further down by the script's.
    InstallRig rig(manifest("2.1.0", 41));
    const std::string work = makeTempDir("make-bundle");
    fs::create_directories(work + "/tree/bin");
    fs::create_directories(work + "/tree/share");
    std::ofstream(work + "/tree/bin/quavel") << "made";
    // A file written through ofstream is not executable, so the program gets its permission here.
    fs::permissions(work + "/tree/bin/quavel", fs::perms::owner_all);
    // The script signs with the private half of the key whose public half the checker already
    // holds.
    std::ofstream(work + "/key.pem") << rig.key.privatePem();
    std::ofstream(work + "/notes.txt") << "Primera nota\n\nSegunda nota\n";
    // QUAVEL_SOURCE_DIR is a string literal that the compiler joins to its neighbours. The single
    // quotes keep paths with spaces in one piece for the shell.
    const std::string command = "'" QUAVEL_SOURCE_DIR "/scripts/make-bundle' --tree '" + work +
                                "/tree' --version 2.1.0 --build 41 --url bundle.tar.xz --key '" + work +
                                "/key.pem' --notes '" + work + "/notes.txt' --out '" + work + "/out' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string archive;
    // The script names the archive itself, so it is found by its extension: for a name ending in
    // .tar.xz, extension() gives ".xz".
    for (const auto& e : fs::directory_iterator(work + "/out"))
        if (e.path().extension() == ".xz") archive = e.path().string();
    ASSERT_FALSE(archive.empty());
    // Served under the name passed as --url, whatever the file on disk is called, since that is
    // the name in the signed feed.
    rig.server.put("/bundle.tar.xz", readFile(archive));
    // The feed goes out byte for byte as the script wrote it. Parsing it and writing it again
    // could change the bytes and break the signature.
    rig.server.put("/version.json", readFile(work + "/out/version.json"));
    rig.server.put("/version.json.sig", readFile(work + "/out/version.json.sig"));

    EXPECT_EQ(rig.run(), Phase::Installing) << rig.checker->state().message;
    // The blank line in notes.txt separates the notes and does not become an empty one.
    EXPECT_EQ(rig.checker->state().info.notes, (std::vector<std::string>{"Primera nota", "Segunda nota"}));
    EXPECT_EQ(rig.quits, 1);
    EXPECT_EQ(readFile(rig.bundle + "/bin/quavel"), "made");
    const auto installed = BundleArchive::readManifest(rig.bundle);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->version, "2.1.0");
    EXPECT_EQ(installed->build, 41);
}

// The program's own launch of the installed update starts it as this
// process's successor, so that it waits for this one to end instead of
// finding its instance lock taken.
TEST(UpdateInstall, TheNewProgramStartsAsThisOnesSuccessor) {
    const std::string out = makeTempDir("successor") + "/parent";
    // The real environment, not the rig's substitutes, because the launch function itself is under
    // test.
    const UpdateChecker::Environment env = UpdateChecker::defaultEnvironment();
    // With sh -c, the argument after the script becomes $0, here the path in out. The text is
    // written to a .part file and then renamed, so the file waited for below is complete as soon
    // as it exists.
    ASSERT_TRUE(env.launch("/bin/sh", {"-c", "printf %s \"$QUAVEL_RELAUNCH_PARENT\" > \"$0.part\" && mv \"$0.part\" \"$0\"", out}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(out); }, 10000));
    // The variable holds the process id of the program that did the launch, which is this test.
    EXPECT_EQ(readFile(out), std::to_string(::getpid()));
}
