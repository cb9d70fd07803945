/*
 * Scans the arguments in order and lets the first help or version option decide the outcome. The
 * usage text goes line by line through the translator to the given stream, while the version line
 * is the same in every language.
 */
#include "App/CommandLine.h"

#include <cstring>
#include <string>

#include "App/UsersLanguage.h"
#include "Records/Loc.h"
#include "Version.h"

namespace quavel::CommandLine {

namespace {

void printUsage(std::FILE* out) {
    // Comes before the first translate() call below, so that the language is settled by the time
    // the texts are looked up.
    UsersLanguage::fromReadOnlySettings();
    const auto line = [out](const std::string& text) { std::fprintf(out, "%s\n", text.c_str()); };
    line(Loc::translate("Uso: quavel [opciones]"));
    line("");
    line(Loc::translate("Reproduce tu música desde sus archivos, sin alterarla, en tu equipo de audio."));
    line("");
    line(Loc::translate("Opciones:"));
    line("  -h, --help     " + Loc::translate("Muestra esta ayuda y termina"));
    line("  --version      " + Loc::translate("Muestra la versión y termina"));
    line("");
    line(Loc::translate("También acepta las opciones de Qt (como -platform offscreen). Sin pantalla arranca en la "
                        "plataforma offscreen; si Quavel ya está abierto, su ventana pasa al frente."));
}

}  // namespace

std::optional<int> answer(int argc, const char* const* argv, std::FILE* out) {
    // Starts at 1, since argv[0] is the program's name. The first match wins: "--help --version"
    // prints only the usage, and "-platform offscreen" matches nothing and gives nullopt.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(out);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fprintf(out, "Quavel %s\n", kVersion);
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace quavel::CommandLine
