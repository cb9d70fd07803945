#pragma once
// The updater. Not available in this build yet: no version feed is read, so
// both checks start nothing and report that no check ran.

namespace quavel {

class UpdateChecker {
public:
    static UpdateChecker& shared();
    // The quiet check at launch; false: no check started.
    bool checkAtLaunch() { return false; }
    // The check the user asks for; false: no check started.
    bool checkNow() { return false; }
};

}  // namespace quavel
