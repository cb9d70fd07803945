#pragma once
// Who listens on a loopback port. Loopback ports are shared by every user of
// the machine, so before the bridge sends its token it makes sure that the
// socket a connection to 127.0.0.1:port would reach belongs to this user.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace quavel::mcp {

enum class ListenerState {
    Own,      // every listening socket that can take the connection is this user's
    Missing,  // nothing listens there (or the tables cannot be read)
    Foreign,  // a socket of another user could take the connection
};

// From the kernel's socket tables (the text of /proc/net/tcp and
// /proc/net/tcp6). Sockets bound to 127.0.0.1, 0.0.0.0, :: and
// ::ffff:127.0.0.1 in the listening state count.
ListenerState loopbackListener(int port, uid_t uid, std::string_view tcp, std::string_view tcp6);

// The same for this process's tables and user. Unreadable tables give Missing:
// the token is then not sent.
ListenerState loopbackListener(int port);

}  // namespace quavel::mcp
