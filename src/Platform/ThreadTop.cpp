/*
 * Logs an exception that reached the top of a thread, and re-enters a serving loop that threw
 * until it returns normally.
 */
#include "Platform/ThreadTop.h"

#include <QtGlobal>
#include <exception>

namespace quavel {

std::string caughtAtThreadTop(const std::string& thread) {
    std::string what = "an exception of no standard type";
    try {
        // Rethrows the exception being handled to find its type; with none being handled this
        // calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    qWarning("%s: work ended by an error nothing caught: %s", thread.c_str(), what.c_str());
    return what;
}

void serveOn(const std::string& thread, const std::function<void()>& loop) {
    for (;;) {
        try {
            loop();
            return;
        } catch (...) {
            caughtAtThreadTop(thread);
        }
    }
}

}  // namespace quavel
