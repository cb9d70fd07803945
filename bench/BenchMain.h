#pragma once
// The one main of every benchmark program. It isolates the process as the
// test programs are (HOME and the XDG folders in a fresh temporary root,
// removed at the end; a fixed language), sets the offscreen Qt platform
// unless one is chosen, makes the QApplication, and runs Google Benchmark.
//
// A program that needs more registers its steps once, at static
// initialisation:
//
//   const bool hooked = quavel::bench::hook({.setUp = makeFixtures, .report = printTable});

#include <functional>
#include <optional>

namespace quavel::bench {

struct Hooks {
    // First of all, before the environment and the application exist: a
    // program that re-executes itself (in its own namespaces, or as a child
    // doing one step) returns its exit code here; nothing goes on.
    std::function<std::optional<int>(int argc, char** argv)> first = {};
    // After the application exists and the flags are read, before any
    // benchmark runs: fixtures, benchmarks registered at run time.
    std::function<void()> setUp = {};
    // After the benchmarks ran: the comparison tables, cleaning up.
    std::function<void()> report = {};
};

// Installs this program's hooks; true, for use as a static initialiser.
bool hook(Hooks hooks);

}  // namespace quavel::bench
