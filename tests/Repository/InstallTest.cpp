// `cmake --install` gives a desktop what it needs: both programs, a menu
// entry the desktop's own checker accepts, and the icon it names.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QXmlStreamReader>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace fs = std::filesystem;

namespace {

// Gives the value of the first line that starts with the key and its equals sign: with "Exec", the
// line "Exec=quavel" gives "quavel", while "TryExec=quavel" is passed over. A missing file or key
// gives an empty string.
std::string entry(const std::string& desktopFile, const std::string& key) {
    std::ifstream in(desktopFile);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

TEST(Install, PutsTheProgramsTheMenuEntryAndTheIconInPlace) {
    const std::string prefix = quavel::test::makeTempDir("install");
    // Installs from the build tree, which must be built already, into a fresh folder, so nothing
    // on the system is touched.
    const auto installed = quavel::test::runTool("cmake", {"--install", QUAVEL_BINARY_DIR, "--prefix", prefix}, 120);
    ASSERT_EQ(installed.exitCode, 0) << installed.err << installed.out;

    for (const char* program : {"quavel", "quavel-mcp"}) {
        struct stat st {};
        ASSERT_EQ(::stat((prefix + "/bin/" + program).c_str(), &st), 0) << program;
        EXPECT_TRUE(st.st_mode & S_IXUSR) << program;
    }

    const std::string desktop = prefix + "/share/applications/quavel.desktop";
    const auto valid = quavel::test::runTool("desktop-file-validate", {desktop});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    EXPECT_EQ(entry(desktop, "Exec"), "quavel");
    // Works because Exec is a bare program name, without folder or arguments.
    EXPECT_TRUE(fs::exists(prefix + "/bin/" + entry(desktop, "Exec")));

    // The icon the entry names, a well-formed SVG drawing.
    const std::string icon = prefix + "/share/icons/hicolor/scalable/apps/" + entry(desktop, "Icon") + ".svg";
    // An entry without an Icon would make the path end in "/.svg", and the open below would fail.
    QFile file(QString::fromStdString(icon));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << icon;
    QXmlStreamReader svg(&file);
    ASSERT_TRUE(svg.readNextStartElement());
    EXPECT_EQ(svg.name(), QLatin1String("svg"));
    EXPECT_FALSE(svg.attributes().value("viewBox").isEmpty());
    while (!svg.atEnd()) svg.readNext();
    // The reader meets errors only as it advances, so the whole drawing is read first; atEnd is
    // also true after an error, which ends that loop.
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
}

}  // namespace
