// Display texts of the engine records, in both languages.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>

#include "Records/AudioDevice.h"
#include "Platform/SystemError.h"
#include "Records/DSPSettings.h"
#include "Records/SessionLocale.h"
#include "Records/SourceFormat.h"
#include "Records/SystemErrorText.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

using test::ScopedLanguage;

TEST(SourceFormatSummary, ReadsAsOneLineInEachLanguage) {
    struct Case {
        SourceFormat format;
        const char* spanish;
        const char* english;
    };
    // The last two flags are DSD and lossless. A bit depth of 0 is left out and a rate of 0
    // becomes a dash. DSD replaces the codec name with its multiple of 44100, so 5644800 gives
    // DSD128, and its rate is shown in MHz instead of kHz.
    const Case cases[] = {
        {{"FLAC", 44100, 16, 2, false, true}, "FLAC · 44,1 kHz · 16 bits", "FLAC · 44.1 kHz · 16 bits"},
        {{"WAV", 96000, 24, 2, false, true}, "WAV · 96 kHz · 24 bits", "WAV · 96 kHz · 24 bits"},
        {{"MP3", 44100, 0, 2, false, false}, "MP3 · 44,1 kHz", "MP3 · 44.1 kHz"},
        {{"DSF", 2822400, 1, 2, true, true}, "DSD64 · 2,8224 MHz · 1 bit", "DSD64 · 2.8224 MHz · 1 bit"},
        {{"DFF", 5644800, 1, 2, true, true}, "DSD128 · 5,6448 MHz · 1 bit", "DSD128 · 5.6448 MHz · 1 bit"},
        {{"OGG", 0, 0, 2, false, true}, "OGG · —", "OGG · —"},
    };
    // The flag beside each language code picks the column of expected texts.
    for (const auto& [language, spanish] : {std::pair{"es", true}, std::pair{"en", false}}) {
        ScopedLanguage scope(language);
        for (const Case& c : cases) EXPECT_EQ(c.format.summary(), spanish ? c.spanish : c.english) << language;
    }
}

// Each case starts from the default module of its kind and applies one edit, so an empty edit
// shows the defaults: no gain, centred balance, both channels inverted, no filter loaded.
TEST(DSPModuleSummary, DescribesEachKindsSetting) {
    struct Case {
        DSPKind kind;
        std::function<void(DSPModule&)> edit;
        const char* spanish;
        const char* english;
    };
    const Case cases[] = {
        {DSPKind::preamp, [](DSPModule& m) { m.gainDB = 3; }, "+3.0 dB", "+3.0 dB"},
        {DSPKind::preamp, [](DSPModule& m) { m.gainDB = -2.45; }, "\u22122.5 dB", "\u22122.5 dB"},
        {DSPKind::preamp, [](DSPModule&) {}, "+0.0 dB", "+0.0 dB"},
        {DSPKind::eq,
         [](DSPModule& m) {
             // Three bands count, whether they boost or cut; the fifth is below the threshold. The
             // indexes need a default equalizer with at least five bands.
             m.bands[0].gainDB = 2;
             m.bands[1].gainDB = -1;
             m.bands[3].gainDB = 4;
             m.bands[4].gainDB = 0.0005;  // too small to act
         },
         "3 bandas activas", "3 active bands"},
        {DSPKind::balance, [](DSPModule& m) { m.balance = -0.25; }, "I 25 %", "I 25 %"},
        {DSPKind::balance, [](DSPModule& m) { m.balance = 0.5; }, "D 50 %", "D 50 %"},
        {DSPKind::balance, [](DSPModule&) {}, "Centro", "Center"},
        {DSPKind::crossfeed, [](DSPModule&) {}, "700 Hz · \u22126 dB", "700 Hz · \u22126 dB"},
        {DSPKind::polarity, [](DSPModule&) {}, "Ambos canales", "Both channels"},
        {DSPKind::polarity, [](DSPModule& m) { m.invertRight = false; }, "Izquierdo", "Left"},
        {DSPKind::polarity, [](DSPModule& m) { m.invertLeft = false; }, "Derecho", "Right"},
        {DSPKind::polarity, [](DSPModule& m) { m.invertLeft = m.invertRight = false; }, "Ninguno", "None"},
        {DSPKind::mono, [](DSPModule&) {}, "L+R", "L+R"},
        {DSPKind::convolution, [](DSPModule&) {}, "Sin filtro", "No filter"},
        {DSPKind::convolution, [](DSPModule& m) { m.irFile = "X.wav"; m.irName = "Salón"; }, "Salón", "Salón"},
    };
    for (const auto& [language, spanish] : {std::pair{"es", true}, std::pair{"en", false}}) {
        ScopedLanguage scope(language);
        for (const Case& c : cases) {
            // Built anew for each case and language, because the edit changes the module in place.
            DSPModule m = DSPModule::make(c.kind);
            c.edit(m);
            EXPECT_EQ(m.summary(), spanish ? c.spanish : c.english) << language << " " << rawValue(c.kind);
        }
    }
}

// Every text that is translated has an entry in the program's English table.
TEST(RecordTexts, TranslatedLabelsHaveEnglishEntries) {
    // The scope lasts for the whole call, so every label is looked up in the requested language
    // before the list is returned. Both calls push in the same order, which lets the check below
    // pair the two lists by index.
    auto labelsIn = [](const char* language) {
        ScopedLanguage scope(language);
        std::vector<std::string> out;
        for (EQFilterType t : allCases<EQFilterType>()) out.push_back(label(t));
        for (DSPKind k : allCases<DSPKind>()) out.push_back(label(k));
        // Listed by hand, since only these transports are expected to differ in English; the next
        // test covers some that keep their names.
        for (AudioTransport t : {AudioTransport::builtIn, AudioTransport::aggregate, AudioTransport::other})
            out.push_back(transportText(t));
        return out;
    };
    std::vector<std::string> spanish = labelsIn("es");
    std::vector<std::string> english = labelsIn("en");
    // Fixes the Spanish texts and the order of the cases as well: five filter types, seven module
    // kinds, three transports. A new case in either enum has to be added here.
    EXPECT_EQ(spanish, (std::vector<std::string>{"Campana", "Shelf graves", "Shelf agudos", "Paso bajo",
                                                 "Paso alto", "Preamplificador", "EQ paramétrico", "Balance",
                                                 "Crossfeed", "Inversión de polaridad", "Mono",
                                                 "Convolución (corrección de sala)", "Integrado", "Agregado",
                                                 "Otro"}));
    // Names that are the same in both languages are excluded from the check.
    for (size_t i = 0; i < spanish.size(); ++i)
        if (spanish[i] != "Balance" && spanish[i] != "Crossfeed" && spanish[i] != "Mono") {
            // A text without an entry comes back as its Spanish key, so equal texts reveal the
            // gap.
            EXPECT_NE(english[i], spanish[i]) << "no English entry for " << spanish[i];
        }
}

// Runs in English, where an unwanted translation would show.
TEST(RecordTexts, UntranslatedTransportsKeepTheirNames) {
    ScopedLanguage scope("en");
    EXPECT_EQ(transportText(AudioTransport::usb), "USB");
    EXPECT_EQ(transportText(AudioTransport::virtualDevice), "Virtual");
    EXPECT_EQ(transportText(AudioTransport::bluetooth), "Bluetooth");
    EXPECT_EQ(transportText(AudioTransport::hdmi), "HDMI");
}

// A failed system call reads in the session's language.
TEST(SystemErrorText, TellsAFailedCallInEachLanguage) {
    // Created once, before any language is set, and then read in both: the wording is chosen when
    // the text is asked for, not when the error is made.
    const SystemError denied = SystemError::fromErrno("open", "/m/a.flac", EACCES);
    // An exception that is not a SystemError passes its own message through, so it stays Spanish
    // even in the English round.
    const std::runtime_error other("Ya no está en la biblioteca.");
    for (const auto& [language, spanish] : {std::pair{"es", true}, std::pair{"en", false}}) {
        ScopedLanguage scope(language);
        EXPECT_EQ(SystemErrorText::of(denied), spanish ? "/m/a.flac: Permiso denegado" : "/m/a.flac: Permission denied");
        // With an empty path the "path: " prefix disappears instead of leaving a bare colon.
        EXPECT_EQ(SystemErrorText::of("", EPERM), spanish ? "Operación no permitida" : "Operation not permitted");
        // A number without a known meaning still yields a text that carries the number.
        EXPECT_EQ(SystemErrorText::meaning(4095), spanish ? "Error del sistema 4095" : "System error 4095");
        EXPECT_EQ(SystemErrorText::of(other), "Ya no está en la biblioteca.");
    }
}

// The locale of dates and numbers follows the interface's language, keeping
// the desktop's region when the desktop speaks that language.
TEST(SessionLocale, FollowsTheLanguageAndKeepsAMatchingRegion) {
    // The desktop's locale is kept only when it has the chosen language and a region: es with
    // es_MX stays es_MX. Another language, a bare "es", "C" or an empty text leads to the default
    // region, es_ES or en_US.
    const struct {
        const char* language;
        const char* desktop;
        const char* chosen;
    } cases[] = {{"es", "C", "es_ES"},    {"en", "C", "en_US"},    {"es", "es_MX", "es_MX"}, {"en", "es_MX", "en_US"},
                 {"en", "en_GB", "en_GB"}, {"es", "en_GB", "es_ES"}, {"es", "es", "es_ES"},     {"en", "", "en_US"}};
    for (const auto& c : cases) EXPECT_EQ(SessionLocale::choose(c.language, c.desktop), c.chosen) << c.language << " " << c.desktop;
    ScopedLanguage english("en");
    // Only the language is compared, because the region depends on the desktop running the test.
    EXPECT_EQ(SessionLocale::qt().language(), QLocale::English);
}

}  // namespace
}  // namespace quavel
