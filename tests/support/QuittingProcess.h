#pragma once
// A case that quits as the program does, in a process of its own: the test
// program runs again with only that case, which ends its services as main()
// does and returns, so that the exit handlers run as the program's; the
// threads it leaves are seen by their names.

#include <string>

namespace quavel::test {

// True in the process a quitting case runs in; elsewhere that case returns at once.
bool quittingProcess();

struct QuitOutcome {
    bool ended = false;  // within two minutes, by itself, exit code 0
    std::string out;     // what the case printed
};
// Runs this test program again with only `testCase` ("Suite.Name").
QuitOutcome runQuitting(const std::string& testCase);

// How many of this process's threads are named `name` (the kernel keeps 15 bytes).
int threadsNamed(const std::string& name);

}  // namespace quavel::test
