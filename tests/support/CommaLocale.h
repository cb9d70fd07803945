#pragma once
// A C locale whose numbers take a decimal comma, as a Spanish or German
// desktop's do. The machine may have none generated (Debian's `locales`
// brings the compiler and the sources, and generates only what
// /etc/locale.gen lists), so it is compiled with localedef into a folder of
// the test's own.

namespace quavel::test {

// Sets LC_NUMERIC to that locale; false (the test's failure) when it could
// not be made.
bool useCommaLocale();

}  // namespace quavel::test
