#pragma once
// Other computers running Quavel on the home network, through the Avahi
// daemon: their DNS-SD names ("_quavel._tcp"), and the numeric address and
// port of one by its name. Main thread.

#include <memory>
#include <string>

#include "Remote/RemoteLibrary.h"

namespace quavel {

std::unique_ptr<RemoteLibrary::Browser> makeAvahiRemoteBrowser();

// The host text of a resolved address for a URL: a link-local IPv6 address
// keeps its zone as "%25" + interface; any other address loses its zone.
std::string urlHost(const std::string& address);

}  // namespace quavel
