#include "Update/UpdateChecker.h"

namespace quavel {

UpdateChecker& UpdateChecker::shared() {
    static UpdateChecker checker;
    return checker;
}

}  // namespace quavel
