#pragma once
// Avahi's threaded poll runs its thread under the process's own name: it is
// named as ours ("Quavel.dnssd") by the first thing it runs, so that a thread
// of it left at the end says whose it is.

typedef struct AvahiThreadedPoll AvahiThreadedPoll;

namespace quavel {

// Before avahi_threaded_poll_start.
void nameAvahiThread(AvahiThreadedPoll* poll);

}  // namespace quavel
