#include "support/QuittingProcess.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quavel::test {

namespace {
const char* const kVariable = "QUAVEL_QUITTING_CHILD";
}

bool quittingProcess() { return std::getenv(kVariable) != nullptr; }

QuitOutcome runQuitting(const std::string& testCase) {
    QProcess quitting;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kVariable, "1");
    quitting.setProcessEnvironment(env);
    quitting.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quitting.start(QCoreApplication::applicationFilePath(), {QString::fromStdString("--gtest_filter=" + testCase)});
    QuitOutcome outcome;
    const bool finished = quitting.waitForFinished(120000);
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
