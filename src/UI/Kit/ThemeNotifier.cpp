#include "UI/Kit/ThemeNotifier.h"

namespace quavel {

ThemeNotifier& ThemeNotifier::shared() {
    static ThemeNotifier notifier;
    return notifier;
}

}  // namespace quavel
