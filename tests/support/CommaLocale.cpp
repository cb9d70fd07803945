/*
 * Writes a small locale source, compiles it with localedef and switches LC_NUMERIC to the result,
 * leaving the process's other locale categories as they were.
 */
#include "support/CommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {

bool useCommaLocale() {
    const std::string dir = makeTempDir("locale");
    const std::string source = dir + "/comma.def";
    FILE* f = std::fopen(source.c_str(), "w");
    if (!f) return false;
    std::fputs("LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
               "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
    std::fclose(f);
    // -c: the categories left out are no error.
    runTool("localedef", {"-c", "-i", source, "-f", "ANSI_X3.4-1968", dir + "/comma"});
    // The C library searches LOCPATH while setlocale runs, so the variable is set around that call
    // only.
    setenv("LOCPATH", dir.c_str(), 1);
    const bool set = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    unsetenv("LOCPATH");
    return set;
}

}  // namespace quavel::test
