/*
 * Runs the test program a second time as a child process that executes one registered function
 * instead of the tests. The parent puts the child's name in an environment variable and starts its
 * own executable; in the child, runQuittingChildIfAsked finds that variable and calls the function
 * registered under the name. The parent then reads what the child printed and how it ended.
 */
#include "support/QuittingProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "support/Tools.h"

namespace quavel::test {

namespace {

const char* const kVariable = "QUAVEL_QUITTING_CHILD";

// A static inside the function, because addQuittingChild runs from static initialisers of other
// source files, whose order against this file's is not fixed.
std::map<std::string, QuittingBody>& children() {
    static std::map<std::string, QuittingBody> added;
    return added;
}

}  // namespace

bool addQuittingChild(const char* name, QuittingBody body) {
    children()[name] = body;
    return true;
}

std::optional<int> runQuittingChildIfAsked() {
    const char* name = std::getenv(kVariable);
    if (!name || !*name) return std::nullopt;
    const auto it = children().find(name);
    if (it == children().end()) {
        std::fprintf(stderr, "no quitting child named %s in this program\n", name);
        return 2;
    }
    return it->second();
}

void startQuitting(QProcess& process, const std::string& name, QProcessEnvironment environment, QStringList through) {
    environment.insert(QString::fromLatin1(kVariable), QString::fromStdString(name));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The executable goes last, after the optional launcher: {"unshare", "-n"} starts unshare with
    // "-n" and the test program as arguments, while an empty list starts the test program
    // directly.
    through << QCoreApplication::applicationFilePath();
    const QString program = through.takeFirst();
    process.start(program, through);
}

bool quittingSaid(QProcess& process, const QByteArray& what, int ms) {
    const auto said = [&] { return process.peek(1 << 16).contains(what); };
    // The wait also succeeds when the child ends, so the output is checked once more afterwards:
    // only the text itself gives true. The check peeks at the first 65536 unread bytes.
    return QTest::qWaitFor([&] {
        process.waitForReadyRead(50);
        return said() || process.state() == QProcess::NotRunning;
    }, ms) && said();
}

QuitOutcome runQuitting(const std::string& name, QProcessEnvironment environment, QStringList through) {
    QProcess quitting;
    startQuitting(quitting, name, std::move(environment), std::move(through));
    QuitOutcome outcome;
    const bool finished = processEnded(quitting, 120000);
    outcome.out = quitting.readAll().toStdString();
    outcome.ended = finished && quitting.exitStatus() == QProcess::NormalExit && quitting.exitCode() == 0;
    return outcome;
}

int threadsNamed(const std::string& name) {
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        count += comm == name.substr(0, 15);
    }
    return count;
}

}  // namespace quavel::test
