// The C library's number format after the application object has taken the
// desktop's locale: a desktop that writes decimals with a comma must not
// turn the program's "−7.2 dB" into "−7,2 dB".

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/NumericLocale.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel {
namespace {

std::string printed(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%+.1f", value);
    return buffer;
}

// A locale whose numbers take a decimal comma, as a Spanish desktop's do,
// compiled into a folder of the test's own (the machine may have none).
bool useCommaLocale() {
    const std::string dir = test::makeTempDir("locale");
    const std::string source = dir + "/comma.def";
    FILE* f = std::fopen(source.c_str(), "w");
    if (!f) return false;
    std::fputs("LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
               "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
    std::fclose(f);
    // -c: the categories left out are no error.
    test::runTool("localedef", {"-c", "-i", source, "-f", "ANSI_X3.4-1968", dir + "/comma"});
    setenv("LOCPATH", dir.c_str(), 1);
    const bool set = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    unsetenv("LOCPATH");
    return set;
}

TEST(NumericLocale, NumbersKeepThePointWhateverTheDesktopsLocale) {
    ASSERT_TRUE(useCommaLocale());
    ASSERT_EQ(printed(-7.2), "-7,2");  // what the desktop's locale alone gives
    NumericLocale::usePoint();
    EXPECT_EQ(printed(-7.2), "-7.2");
    EXPECT_EQ(printed(0.05), "+0.1");
}

}  // namespace
}  // namespace quavel
