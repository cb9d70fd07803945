/*
 * Changes LC_NUMERIC alone; the other locale categories stay as they are.
 */
#include "Platform/NumericLocale.h"

#include <clocale>

namespace quavel::NumericLocale {

void usePoint() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace quavel::NumericLocale
