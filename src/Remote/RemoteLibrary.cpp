#include "Remote/RemoteLibrary.h"

namespace quavel {

RemoteLibrary& RemoteLibrary::shared() {
    static RemoteLibrary client;
    return client;
}

std::string RemoteLibrary::Server::base() const { return "http://" + host + ":" + std::to_string(port); }

void RemoteLibrary::attach(Library*) {}

}  // namespace quavel
