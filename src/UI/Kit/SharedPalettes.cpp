/*
 * Looks a palette up in a short list ordered by last use and hands out the kept copy, so that
 * equal colours share one cache key.
 */
#include "UI/Kit/SharedPalettes.h"

#include <algorithm>

namespace quavel {

QPalette SharedPalettes::shared(const QPalette& palette) {
    const auto it = std::find_if(kept_.begin(), kept_.end(),
                                 [&](const QPalette& p) { return p.isCopyOf(palette) || p == palette; });
    if (it == kept_.end()) {
        kept_.push_front(palette);
        if (kept_.size() > kKept) kept_.pop_back();
    } else if (it != kept_.begin()) {
        // Moves the entry found to the front and the ones before it back by one: A B C with C
        // found becomes C A B.
        std::rotate(kept_.begin(), it, it + 1);
    }
    QPalette out = kept_.front();
    // Comparing palettes ignores the current colour group, so the kept one may carry another; only
    // the copy handed out is changed.
    out.setCurrentColorGroup(palette.currentColorGroup());
    return out;
}

}  // namespace quavel
