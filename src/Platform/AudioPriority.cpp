#include "Platform/AudioPriority.h"

#include <pthread.h>
#include <sched.h>

namespace quavel {

bool raiseToAudioPriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

void dropAudioPriority() {
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

}  // namespace quavel
