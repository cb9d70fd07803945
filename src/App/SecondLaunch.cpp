/*
 * Handles a launch that may find another instance holding the lock. The loop in run tries the
 * lock, then asks over the socket, and repeats until it holds the lock, gets an answer or runs out
 * of time. The language is set only once the lock is given up, and before the first translation.
 */
#include "App/SecondLaunch.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "App/UsersLanguage.h"
#include "Platform/InstanceChannel.h"
#include "Records/Loc.h"

namespace quavel::SecondLaunch {

std::string lockPath(const std::string& supportDir) { return supportDir + "/quavel.lock"; }

std::string socketPath(const std::string& supportDir) { return supportDir + "/quavel.socket"; }

Outcome run(const std::string& supportDir, double seconds) {
    using Clock = std::chrono::steady_clock;
    // The cast is needed because fractional seconds do not convert implicitly to the clock's
    // integer ticks.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    InstanceChannel::Answer answer = InstanceChannel::Answer::nobody;
    for (;;) {
        // The running one may have ended (it quit) since the lock was last tried.
        if (auto lock = InstanceLock::take(lockPath(supportDir))) return {std::move(lock), 0};
        // Can be negative on the last pass: a pause begun 20 ms before the deadline leaves about
        // -0.03 s. The loop then ends after that ask.
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        answer = InstanceChannel::ask(socketPath(supportDir), left);
        // Nobody at the door: the running one is still starting, or quits.
        if (answer != InstanceChannel::Answer::nobody || Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    UsersLanguage::fromReadOnlySettings();
    const bool shown = answer == InstanceChannel::Answer::shown;
    const std::string message =
        shown ? Loc::translate("Quavel ya está abierto: su ventana pasa al frente.")
              : Loc::translate("Quavel ya está abierto para este usuario, pero no responde.");
    std::fprintf(stderr, "Quavel: %s\n", message.c_str());
    // Any answer but shown gives exit code 1.
    return {std::nullopt, shown ? 0 : 1};
}

int predecessorStillRunning() {
    UsersLanguage::fromReadOnlySettings();
    const std::string message = Loc::translate(
        "La versión anterior de Quavel todavía se está cerrando. Vuelve a abrir Quavel cuando se haya cerrado.");
    std::fprintf(stderr, "Quavel: %s\n", message.c_str());
    return 1;
}

}  // namespace quavel::SecondLaunch
