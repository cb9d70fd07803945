#pragma once
// Running outside programs from tests: sox and ffmpeg to make fixtures,
// metaflac and ffprobe to cross-check, curl and playerctl as real peers.

#include <string>
#include <vector>

class QProcess;

namespace quavel::test {

struct ToolResult {
    int exitCode = -1;       // -1 when the program could not be started or timed out
    std::string out;         // standard output
    std::string err;         // standard error
};

// Absolute path of a program listed in tests/support/tools.txt, found on PATH.
// Fails the current test (and returns "") when the program is not listed or missing.
std::string toolPath(const std::string& program);

// Runs a listed program with the given arguments (no shell), waiting at most
// timeoutSeconds. Optional text on standard input.
ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   double timeoutSeconds = 120, const std::string& input = {});

// The same, while this thread goes on serving its events: for a peer that
// calls back into the test program (over D-Bus, say) before it finishes.
ToolResult runToolServing(const std::string& program, const std::vector<std::string>& args,
                          double timeoutSeconds = 30);

// Whether `process` has ended, waiting for its end at most `ms`. Unlike
// QProcess::waitForFinished, which is false for a process that ended before
// the call (one that ended during a wait for its output, say), true then too.
bool processEnded(QProcess& process, int ms);

// The (program, package) pairs of tools.txt.
std::vector<std::pair<std::string, std::string>> listedTools();

}  // namespace quavel::test
