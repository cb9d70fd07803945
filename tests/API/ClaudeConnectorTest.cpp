// The connector edits another program's configuration: it must keep
// everything of the user's that it does not own, never write over a file it
// cannot read, and keep the file's secrets as private as they were.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "API/ClaudeConnector.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
using nlohmann::json;
namespace Connector = quavel::ClaudeConnector;

namespace {

// Runs the connector's install and uninstall on a Claude configuration inside a temporary folder
// and checks the file's contents, its mode, its backup and the alert shown. The fixture makes the
// folder and a stand-alone executable for the bridge, but no configuration file, so each test
// writes the one it starts from. Both fixture wrappers collect the alerts through a callback and
// expect exactly one per call. The last test goes through the menu's entry points instead, which
// use the default path and a global presenter.
struct Alert {
    std::string title, text, button;
};

// Bytes are read as they are. A missing file also gives an empty string, so tests that care
// whether the file exists ask for that separately.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the mode is set. Setting the mode explicitly keeps the umask from changing it.
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

// Looks at the name itself and does not follow a link, so a link left in place would not pass with
// its target's mode. A missing file gives 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class ClaudeConnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = quavel::test::makeTempDir("claude");
        fs::create_directories(root + "/bin");
        helper = root + "/bin/quavel-mcp";
        writeFile(helper, "#!/bin/false\n", 0755);
        claudeDir = root + "/config/Claude";
        config = claudeDir + "/claude_desktop_config.json";
        backup = claudeDir + "/claude_desktop_config.quavel-backup.json";
        fs::create_directories(claudeDir);
    }

    // An empty path stands for the fixture's own bridge. When no alert came, a blank one is
    // returned, so the caller's comparisons fail instead of reading past the end of the list.
    Alert install(const std::string& helperPath = {}) {
        std::vector<Alert> alerts;
        Connector::install(helperPath.empty() ? helper : helperPath, config,
                           [&](const std::string& t, const std::string& x, const std::string& b) {
                               alerts.push_back({t, x, b});
                           });
        EXPECT_EQ(alerts.size(), 1u);
        return alerts.empty() ? Alert{} : alerts[0];
    }
    Alert uninstall() {
        std::vector<Alert> alerts;
        Connector::uninstall(config, [&](const std::string& t, const std::string& x, const std::string& b) {
            alerts.push_back({t, x, b});
        });
        EXPECT_EQ(alerts.size(), 1u);
        return alerts.empty() ? Alert{} : alerts[0];
    }
    // The arguments need an explicit empty array, because empty braces would become null.
    json entry() const { return json{{"command", helper}, {"args", json::array()}}; }

    std::string root, helper, claudeDir, config, backup;
};

TEST_F(ClaudeConnectorTest, MissingClaudeFolderIsReportedAndNeverCreated) {
    // The connector takes this folder as the sign that Claude is there, so it must report its
    // absence and not make it.
    fs::remove_all(claudeDir);
    const Alert a = install();
    EXPECT_EQ(a.title, "No encuentro Claude para escritorio");
    EXPECT_NE(a.text.find("«Conectar con Claude…»"), std::string::npos);
    EXPECT_EQ(a.button, "Aceptar");
    EXPECT_FALSE(fs::exists(claudeDir));
}

TEST_F(ClaudeConnectorTest, NewFileHoldsOnlyTheEntryIsPrivateAndHasNoBackup) {
    const Alert a = install();
    EXPECT_EQ(a.title, "Quavel ya está conectado con Claude");
    EXPECT_NE(a.text.find("(Ctrl+Q)"), std::string::npos);
    EXPECT_NE(a.text.find("vuelve a abrirlo.\n\nDespués"), std::string::npos);
    EXPECT_EQ(json::parse(readFile(config)), (json{{"mcpServers", {{"quavel", entry()}}}}));
    // A file the connector creates is readable by its owner alone; the tests below show that an
    // existing file keeps its own mode.
    EXPECT_EQ(modeOf(config), 0600u);
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(ClaudeConnectorTest, AlertsAreTranslated) {
    quavel::test::ScopedLanguage english("en");
    const Alert a = install();
    EXPECT_EQ(a.title, "Quavel is now connected to Claude");
    // The 52 characters are the first sentence, 50 long, and the two line breaks after it.
    EXPECT_EQ(a.text.substr(0, 52), "Quit Claude completely (Ctrl+Q) and open it again.\n\n");
    EXPECT_EQ(a.button, "OK");
    // An array is valid JSON but cannot hold the settings, and it gets the same message as broken
    // text.
    writeFile(config, "[]");
    EXPECT_EQ(install().text, config + " is not valid JSON. I have not changed it.");
}

TEST_F(ClaudeConnectorTest, EmptyFileCountsAsNoSettings) {
    writeFile(config, "", 0640);
    EXPECT_EQ(install().title, "Quavel ya está conectado con Claude");
    EXPECT_EQ(json::parse(readFile(config)), (json{{"mcpServers", {{"quavel", entry()}}}}));
    EXPECT_EQ(modeOf(config), 0640u);
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(ClaudeConnectorTest, OtherServersAndSettingsAreKeptAndTheOldFileIsBackedUpWithItsMode) {
    const std::string before = R"({"theme": "dark", "mcpServers": {"other": {"command": "/usr/bin/other",
        "args": ["--x"], "env": {"API_KEY": "secret"}}, "quavel": {"command": "/old/path", "args": []}},
        "nested": {"a": [1, 2.5, null]}})";
    writeFile(config, before, 0640);
    EXPECT_EQ(install().title, "Quavel ya está conectado con Claude");

    json expected = json::parse(before);
    // The expected result is the old file with this one entry replaced, so any other change, even
    // to the null inside the nested array, fails the comparison.
    expected["mcpServers"]["quavel"] = entry();
    const std::string after = readFile(config);
    // Equality of parsed objects ignores the order of their keys, which is why the order is
    // checked on the text further down.
    EXPECT_EQ(json::parse(after), expected);
    EXPECT_EQ(after.find("\\/"), std::string::npos) << "slashes are written unescaped";
    EXPECT_EQ(readFile(backup), before);
    EXPECT_EQ(modeOf(config), 0640u);
    EXPECT_EQ(modeOf(backup), 0640u) << "the backup holds the same secrets";
    // The user's key order survives the rewrite.
    EXPECT_LT(after.find("\"theme\""), after.find("\"mcpServers\""));
    EXPECT_LT(after.find("\"mcpServers\""), after.find("\"nested\""));
}

TEST_F(ClaudeConnectorTest, InstallingTwiceKeepsOneEntryAndRefreshesTheBackup) {
    install();
    const std::string first = readFile(config);
    install();
    // The backup is the file as it stood before the latest install, here the result of the first
    // one, and not the oldest version.
    EXPECT_EQ(readFile(backup), first);
    EXPECT_EQ(json::parse(readFile(config))["mcpServers"].size(), 1u);
}

TEST_F(ClaudeConnectorTest, ServersOfAnotherTypeAreReplacedByAnObject) {
    for (const std::string servers : {R"("text")", "[1, 2]", "null", "7"}) {
        SCOPED_TRACE(servers);
        // The key beside the servers shows that only the value of the wrong type is replaced, not
        // the whole file.
        writeFile(config, R"({"keep": true, "mcpServers": )" + servers + "}");
        install();
        EXPECT_EQ(json::parse(readFile(config)), (json{{"keep", true}, {"mcpServers", {{"quavel", entry()}}}}));
    }
}

TEST_F(ClaudeConnectorTest, AFileThatIsNotAJsonObjectIsLeftUntouched) {
    // Cut-off JSON, an array, a text, plain words and bytes that are not UTF-8: all are refused
    // before the backup is made.
    for (const std::string bytes : {"{\"mcpServers\": {", "[1, 2]", "\"text\"", "not json at all", "\xff\xfe{}"}) {
        SCOPED_TRACE(bytes);
        writeFile(config, bytes, 0600);
        const Alert a = install();
        EXPECT_EQ(a.title, "No puedo leer la configuración de Claude");
        EXPECT_EQ(a.text, config + " no es JSON válido. No lo he modificado.");
        EXPECT_EQ(readFile(config), bytes);
        EXPECT_FALSE(fs::exists(backup));
    }
}

TEST_F(ClaudeConnectorTest, AnUnreadableConfigurationIsReportedAndNothingIsWritten) {
    // A folder where the file should be cannot be read, as a file without
    // read permission cannot (tests may run as root, who reads anything).
    fs::create_directories(config);
    // Something inside the folder makes a replacement visible: if the folder were swapped for a
    // file, this would be gone.
    fs::create_directories(config + "/inside");
    const Alert a = install();
    EXPECT_EQ(a.title, "No puedo leer la configuración de Claude");
    EXPECT_TRUE(fs::is_directory(config + "/inside"));
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(ClaudeConnectorTest, ALinkPlantedAtTheBackupNameIsReplacedNotFollowed) {
    // The file the link points to has mode 0644 and the configuration 0600, so the last check also
    // shows that the backup takes its mode from the configuration.
    const std::string victim = root + "/victim.txt";
    writeFile(victim, "precious", 0644);
    fs::create_symlink(victim, backup);
    writeFile(config, R"({"mcpServers": {}})", 0600);
    install();
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(backup));
    EXPECT_EQ(readFile(backup), R"({"mcpServers": {}})");
    EXPECT_EQ(modeOf(backup), 0600u);
}

TEST_F(ClaudeConnectorTest, AMissingBridgeIsReportedWithItsPath) {
    // Nothing exists at this path, and no configuration may be written that points to it.
    const std::string absent = root + "/nowhere/quavel-mcp";
    const Alert a = install(absent);
    EXPECT_EQ(a.title, "Falta el conector");
    EXPECT_EQ(a.text, "No encuentro QuavelMCP dentro de la app (" + absent + "). Vuelve a compilar Quavel.");
    EXPECT_FALSE(fs::exists(config));
}

TEST_F(ClaudeConnectorTest, TheInstalledBridgeWinsOnlyWhenItIsAnExecutableFile) {
    // The installed folder is tried first and the running program's folder is the fallback. Each
    // step below puts something different at the installed name, and only the last is accepted.
    const std::string installed = root + "/prefix/bin", running = root + "/build";
    fs::create_directories(installed);
    EXPECT_EQ(Connector::helperPath(installed, running), running + "/quavel-mcp") << "not installed";
    writeFile(installed + "/quavel-mcp", "x", 0644);
    EXPECT_EQ(Connector::helperPath(installed, running), running + "/quavel-mcp") << "not executable";
    fs::remove(installed + "/quavel-mcp");
    // Folders normally carry the execute bit, so a check of permissions alone would take this one
    // for the bridge.
    fs::create_directories(installed + "/quavel-mcp");
    EXPECT_EQ(Connector::helperPath(installed, running), running + "/quavel-mcp") << "a folder";
    fs::remove(installed + "/quavel-mcp");
    writeFile(installed + "/quavel-mcp", "x", 0755);
    EXPECT_EQ(Connector::helperPath(installed, running), installed + "/quavel-mcp");
}

TEST_F(ClaudeConnectorTest, UninstallRemovesOnlyTheEntryThenReportsNothingToRemove) {
    const std::string before = R"({"a": 1, "mcpServers": {"other": {"command": "o"}}})";
    writeFile(config, before, 0640);
    install();
    const Alert removed = uninstall();
    EXPECT_EQ(removed.title, "Conector de Claude quitado");
    EXPECT_EQ(removed.text, "Reinicia Claude para que deje de ver Quavel.");
    // Compared as parsed JSON, since the rewrite may lay the text out differently.
    EXPECT_EQ(json::parse(readFile(config)), json::parse(before));
    EXPECT_EQ(modeOf(config), 0640u);

    const std::string now = readFile(config);
    const Alert again = uninstall();
    EXPECT_EQ(again.title, "Quavel no estaba conectado con Claude");
    EXPECT_EQ(again.text, "");
    // The second call finds no entry and must leave the file byte for byte as it was.
    EXPECT_EQ(readFile(config), now);
}

TEST_F(ClaudeConnectorTest, UninstallOfTheLastEntryKeepsAnEmptyServersObject) {
    install();
    uninstall();
    // The servers object stays, even when uninstalling leaves nothing in it.
    EXPECT_EQ(json::parse(readFile(config)), (json{{"mcpServers", json::object()}}));
}

TEST_F(ClaudeConnectorTest, UninstallWithoutAnEntryWritesNothing) {
    // Broken JSON, a wrong top type, no servers, servers of the wrong type, only another server,
    // and an empty file. The bytes are compared, so even a rewrite with the same meaning would
    // fail.
    const std::vector<std::string> files = {"{oops", "[]", R"({"a": 1})", R"({"mcpServers": "quavel"})",
                                            R"({"mcpServers": {"other": {}}})", ""};
    for (const auto& bytes : files) {
        SCOPED_TRACE(bytes);
        writeFile(config, bytes);
        EXPECT_EQ(uninstall().title, "Quavel no estaba conectado con Claude");
        EXPECT_EQ(readFile(config), bytes);
    }
    fs::remove(config);
    EXPECT_EQ(uninstall().title, "Quavel no estaba conectado con Claude");
    EXPECT_FALSE(fs::exists(config));
}

TEST_F(ClaudeConnectorTest, TheMenuActionsUseTheConfigFolderAndThePresenter) {
    // Needs XDG_CONFIG_HOME to be set, because building a string from a null pointer is undefined.
    EXPECT_EQ(Connector::configPath(), std::string(std::getenv("XDG_CONFIG_HOME")) +
                                           "/Claude/claude_desktop_config.json");
    std::vector<Alert> alerts;
    Connector::setAlertPresenter([&](const std::string& t, const std::string& x, const std::string& b) {
        alerts.push_back({t, x, b});
    });
    Connector::uninstall();  // the test HOME has no Claude configuration
    // The presenter refers to the local list, so it is taken away before the assertion below,
    // which can leave the test early.
    Connector::setAlertPresenter(nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Quavel no estaba conectado con Claude");
}

}  // namespace
