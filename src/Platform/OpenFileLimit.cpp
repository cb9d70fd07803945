/*
 * Lifts the soft descriptor limit to the hard one, which needs no privilege.
 */
#include "Platform/OpenFileLimit.h"

#include <sys/resource.h>

namespace quavel {

// Gives 0 when the limit cannot be read, and the old soft limit when raising it is refused.
uint64_t raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return raised.rlim_cur;
    }
    return limit.rlim_cur;
}

}  // namespace quavel
