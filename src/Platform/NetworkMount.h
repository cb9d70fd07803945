#pragma once
// Asks the desktop's virtual file system (GIO) to mount a network share, so a
// library folder on it becomes reachable again. Only addresses of network
// shares are accepted; the program is started with the address as one
// argument, never through a shell.

#include <functional>
#include <string>
#include <vector>

namespace quavel::NetworkMount {

// An address with a host and one of the share schemes smb, nfs, sftp, ftp,
// ftps, dav, davs or afp (any letter case).
bool isShareAddress(const std::string& address);

// Starts a program detached with these arguments; false when it cannot start.
using Launcher = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;

// Starts "gio mount -- <address>" without waiting for it (the mount shows up
// in the mount table when it succeeds). False, and nothing started, for an
// address that is not a share's, or when gio cannot be started. An empty
// launcher starts the real program.
bool mount(const std::string& address, const Launcher& launcher = {});

}  // namespace quavel::NetworkMount
