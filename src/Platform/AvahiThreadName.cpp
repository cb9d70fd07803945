#include "Platform/AvahiThreadName.h"

#include <avahi-common/thread-watch.h>
#include <avahi-common/watch.h>
#include <pthread.h>
#include <sys/time.h>

namespace quavel {

void nameAvahiThread(AvahiThreadedPoll* poll) {
    const AvahiPoll* api = avahi_threaded_poll_get(poll);
    // Due at once; the poll frees it with itself.
    const struct timeval due {};
    api->timeout_new(api, &due, [](AvahiTimeout*, void*) { pthread_setname_np(pthread_self(), "Quavel.dnssd"); },
                     nullptr);
}

}  // namespace quavel
