/*
 * Compares and hashes a genre by its name alone, through the matching canonical helpers.
 */
#include "Records/GenreRef.h"

#include "Records/CanonicalText.h"

namespace quavel {

bool GenreRef::operator==(const GenreRef& o) const { return canonical::equal(name, o.name); }

size_t GenreRef::hash() const { return canonical::hash(name); }

}  // namespace quavel
