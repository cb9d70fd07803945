#include "Remote/RemoteServer.h"

namespace quavel {

RemoteServer& RemoteServer::shared() {
    static RemoteServer server;
    return server;
}

}  // namespace quavel
