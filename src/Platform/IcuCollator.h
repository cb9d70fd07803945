#pragma once
// The collators of Text and SortKey: one per locale, strength and digit rule,
// per thread (an ICU collator is not shared between threads). Internal to
// the platform layer.

#include <unicode/coll.h>

#include <string>

namespace quavel::IcuCollator {

// `locale` is an ICU id ("" is the process's default locale); numeric orders
// runs of digits by their value.
icu::Collator& get(const std::string& locale, icu::Collator::ECollationStrength strength, bool numeric);

}  // namespace quavel::IcuCollator
