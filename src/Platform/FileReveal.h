#pragma once
// Shows a file in the desktop's file manager: through the desktop portal
// (which opens the folder with the file selected), else by starting
// `xdg-open` on the folder's file:// address. The path is never handed to a
// shell and never read as an option: it travels as a file descriptor or as a
// percent-encoded URI. Main thread.

#include <functional>
#include <string>
#include <vector>

namespace quavel::FileReveal {

struct Hooks {
    // Asks the portal to open the folder of `path` with it selected; false
    // when there is no portal or it refuses.
    std::function<bool(const std::string& path)> portal;
    // Starts `program` with `args` detached, without a shell; false when it cannot start.
    std::function<bool(const std::string& program, const std::vector<std::string>& args)> start;
};

// The session bus's portal and QProcess.
Hooks defaultHooks();

// "file://" and the percent-encoded absolute path.
std::string fileUri(const std::string& path);

// False when neither way could be started.
bool reveal(const std::string& path, const Hooks& hooks = defaultHooks());

}  // namespace quavel::FileReveal
