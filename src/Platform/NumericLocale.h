#pragma once
// The C library's number format. Qt's application object adopts the
// desktop's locale for every category, so on a Spanish desktop printf would
// write "−7,2 dB" while the program's texts want the point: the program puts
// the point and decides itself where the session's language wants a comma.

namespace quavel::NumericLocale {

// Sets the C library's number format back to "C". Main thread, right after
// the application object is made and before other threads format numbers.
void usePoint();

}  // namespace quavel::NumericLocale
