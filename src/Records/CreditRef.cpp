#include "Records/CreditRef.h"

#include "Records/CanonicalText.h"

namespace quavel {

bool CreditRef::operator==(const CreditRef& o) const {
    if (!canonical::equal(name, o.name) || mbid.has_value() != o.mbid.has_value()) return false;
    return !mbid || canonical::equal(*mbid, *o.mbid);
}

size_t CreditRef::hash() const {
    size_t h = canonical::hash(name);
    // An absent identifier hashes apart from an empty one.
    canonical::combine(h, mbid ? canonical::hash(*mbid) + 1 : 0);
    return h;
}

}  // namespace quavel
