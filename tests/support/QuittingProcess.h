#pragma once
// A case that quits as the program does, in a process of its own: the test
// starts its own test program again as a quitting child, by name, which ends
// its services as main() does and returns, so that the exit handlers run as
// the program's; the threads it leaves are seen by their names. A child is no
// test: the test program never lists it, so ctest never runs it alone nor
// counts it as a test that passed.
//
//     QUAVEL_QUITTING_CHILD(ServiceQuits) { ...; return 0; }
//     const test::QuitOutcome quit = test::runQuitting("ServiceQuits");

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

#include <optional>
#include <string>

class QProcess;

namespace quavel::test {

using QuittingBody = int (*)();

// Adds a child by name (QUAVEL_QUITTING_CHILD does).
bool addQuittingChild(const char* name, QuittingBody body);

// When this process was started as a quitting child, runs it and gives its
// exit status; the test mains call it once the application exists, in place
// of the tests. An unknown name gives 2.
std::optional<int> runQuittingChildIfAsked();

// Starts this test program as the child `name`, with `environment`, its
// standard error forwarded to the test's; for a child the test talks to.
// `through`: a program and its arguments that start the child in turn
// (unshare, for namespaces of the child's own).
void startQuitting(QProcess& process, const std::string& name,
                   QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                   QStringList through = {});

// Whether the child started by startQuitting has printed `what`, waiting for
// it at most `ms`; false as soon as the child ends without having printed it.
// What it printed is left to read.
bool quittingSaid(QProcess& process, const QByteArray& what, int ms);

struct QuitOutcome {
    bool ended = false;  // within two minutes, by itself, exit code 0
    std::string out;     // what the child printed
};
// Runs the child `name` to its end.
QuitOutcome runQuitting(const std::string& name,
                        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                        QStringList through = {});

// How many of this process's threads are named `name` (the kernel keeps 15 bytes).
int threadsNamed(const std::string& name);

}  // namespace quavel::test

#define QUAVEL_QUITTING_CHILD(name)                                                                          \
    static int quavelQuittingChild_##name();                                                                 \
    [[maybe_unused]] static const bool quavelQuittingChildAdded_##name =                                     \
        ::quavel::test::addQuittingChild(#name, quavelQuittingChild_##name);                                 \
    static int quavelQuittingChild_##name()
