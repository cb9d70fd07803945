// The real program asked for --help or --version without a display: it
// answers on standard output in the user's language and ends with status 0
// at once, before it makes a window, takes the instance lock or writes a file.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include "Version.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

struct Outcome {
    int status = -1;
    bool ended = false;
    std::string out, err;
};

Outcome runQuavel(const QStringList& args, const std::string& home, const char* language) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "LC_ALL"})
        env.remove(name);
    env.insert("HOME", QString::fromStdString(home));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) env.remove(name);
    env.insert("LANGUAGE", language);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUAVEL_APP_PATH), args);
    Outcome run;
    run.ended = process.waitForStarted(10000) && process.waitForFinished(20000);
    if (!run.ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

TEST(CommandLine, HelpAndVersionAnswerAndEndWithoutStartingTheProgram) {
    struct Case {
        QStringList args;
        const char* language;
        std::string firstLine;
    };
    const std::string version = std::string("Quavel ") + kVersion;
    const Case cases[] = {
        {{"--help"}, "en", "Usage: quavel [options]"},
        {{"-h"}, "en", "Usage: quavel [options]"},
        {{"--help"}, "es", "Uso: quavel [opciones]"},
        {{"--version"}, "en", version},
        {{"-platform", "offscreen", "--version"}, "es", version},
    };
    for (const Case& c : cases) {
        const std::string home = test::makeTempDir("home");
        const Outcome run = runQuavel(c.args, home, c.language);
        const std::string what = c.args.join(' ').toStdString() + " (" + c.language + ")";
        ASSERT_TRUE(run.ended) << what << " did not end; it said:\n" << run.out << run.err;
        EXPECT_EQ(run.status, 0) << what;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.firstLine) << what;
        EXPECT_EQ(run.err, "") << what;
        if (c.args.contains("--help")) { EXPECT_NE(run.out.find("--version"), std::string::npos) << what; }
        // Nothing of the program started: no folders of its own in the home.
        EXPECT_TRUE(QDir(QString::fromStdString(home)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << what;
    }
}

}  // namespace
}  // namespace quavel
