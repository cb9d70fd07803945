// The C library's number format after the application object has taken the
// desktop's locale: a desktop that writes decimals with a comma must not
// turn the program's "−7.2 dB" into "−7,2 dB".

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "Platform/NumericLocale.h"
#include "support/CommaLocale.h"

namespace quavel {
namespace {

std::string printed(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%+.1f", value);
    return buffer;
}

TEST(NumericLocale, NumbersKeepThePointWhateverTheDesktopsLocale) {
    ASSERT_TRUE(test::useCommaLocale());
    ASSERT_EQ(printed(-7.2), "-7,2");  // what the desktop's locale alone gives
    NumericLocale::usePoint();
    EXPECT_EQ(printed(-7.2), "-7.2");
    EXPECT_EQ(printed(0.05), "+0.1");
}

}  // namespace
}  // namespace quavel
