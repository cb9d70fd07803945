/*
 * Runs outside programs for tests and hands back their exit code and output. Both public runners
 * go through one helper, which resolves the program against the list in tools.txt and then on
 * PATH, starts it, feeds its input and waits. They differ only in whether this thread's event loop
 * turns during the wait. The list is read again on each lookup.
 */
#include "support/Tools.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace quavel::test {

// Words after the second are ignored, and a line with a single word is dropped. If the file can't
// be opened the list is empty, so toolPath then reports the program as not listed.
std::vector<std::pair<std::string, std::string>> listedTools() {
    std::vector<std::pair<std::string, std::string>> tools;
    std::ifstream in(std::string(QUAVEL_SOURCE_DIR) + "/tests/support/tools.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string program, package;
        if (fields >> program >> package) tools.emplace_back(program, package);
    }
    return tools;
}

std::string toolPath(const std::string& program) {
    bool listed = false;
    for (const auto& [name, package] : listedTools()) listed = listed || name == program;
    if (!listed) {
        ADD_FAILURE() << program << " is not listed in tests/support/tools.txt";
        return {};
    }
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(program));
    if (path.isEmpty()) {
        ADD_FAILURE() << program << " is not installed (scripts/deps installs it)";
        return {};
    }
    return path.toStdString();
}

namespace {

ToolResult run(const std::string& program, const std::vector<std::string>& args, double timeoutSeconds,
               const std::string& input, bool serveEvents) {
    ToolResult result;
    const std::string path = toolPath(program);
    if (path.empty()) return result;
    QStringList arguments;
    for (const auto& a : args) arguments << QString::fromStdString(a);
    QProcess process;
    process.start(QString::fromStdString(path), arguments);
    // This wait of up to 10 seconds comes on top of timeoutSeconds.
    if (!process.waitForStarted(10000)) return result;
    if (!input.empty()) process.write(input.data(), static_cast<qint64>(input.size()));
    // Signals end of input even when none was given; a program that reads to the end would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    const int ms = static_cast<int>(timeoutSeconds * 1000);
    const bool finished = serveEvents
                              ? QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms)
                              : processEnded(process, ms);
    // After a timeout, output produced so far is discarded and exitCode stays -1.
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
        return result;
    }
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    // A crash also gives -1, but here the output is kept.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

}  // namespace

bool processEnded(QProcess& process, int ms) {
    return process.state() == QProcess::NotRunning || process.waitForFinished(ms);
}

ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   double timeoutSeconds, const std::string& input) {
    return run(program, args, timeoutSeconds, input, false);
}

ToolResult runToolServing(const std::string& program, const std::vector<std::string>& args,
                          double timeoutSeconds) {
    return run(program, args, timeoutSeconds, {}, true);
}

}  // namespace quavel::test
