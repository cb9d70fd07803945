// What the signal tab says for each kind of playback: the stages' texts,
// tones and symbols, the verdict card, the notes and the diagnostics, built
// from plain status snapshots.

#include <gtest/gtest.h>

#include "UI/Inspector/SignalPathModel.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

using Style = PathLine::Style;

// Keeps the wording alone, so a stage can be compared with a plain list. Styles and tones are
// checked separately.
std::vector<std::string> texts(const PathStage& stage) {
    std::vector<std::string> out;
    for (const PathLine& l : stage.lines) out.push_back(l.text);
    return out;
}

// Leaves the format fields unset. The source stage must then take the format from the status, and
// the file name, "01 Gloria's Step.flac", from the path.
Track flac() {
    Track t;
    t.id = 1;
    t.path = "/music/Bill Evans/01 Gloria's Step.flac";
    t.title = "Gloria's Step";
    return t;
}

// The values are codec, rate, bits, channels, whether it is DSD and whether it is lossless, in
// that order.
SourceFormat cd() { return {"FLAC", 44100, 16, 2, false, true}; }

// The supported rates are given directly and appear in the device stage as "Admite 44,1 · 48 ·
// 88,2 · 96 kHz".
AudioDevice dac() {
    AudioDevice d;
    d.id = 7;
    d.uid = "hw:DAC";
    d.name = "Topping E30";
    d.transport = "USB";
    d.sampleRates = {44100, 48000, 88200, 96000};
    return d;
}

// The starting point of the cases: stream and device run at the same rate in shared mode, with no
// gain or DSP. A test changes the one fact it is about.
SignalPathModel::Facts playing(SourceFormat source) {
    SignalPathModel::Facts f;
    f.status.playing = true;
    f.status.index = 0;
    f.status.source = source;
    f.status.decode = "FLAC nativo";
    // DSD travels as DoP here, with 16 DSD bits in each sample, so DSD64 at 2822400 Hz needs
    // 2822400 / 16 = 176400 Hz. PCM keeps its own rate.
    f.status.output.streamRate = source.isDSD ? 176400 : source.sampleRate;
    f.status.output.deviceRate = f.status.output.streamRate;
    f.status.output.channels = 2;
    f.status.bufferFill = 0.8;
    f.currentTrack = flac();
    f.currentDevice = dac();
    // Set by hand and not worked out from the status. The cases below change the status without
    // the verdict following, and look at the stages alone.
    f.assessment.verdict = Verdict::bitPerfect;
    return f;
}

class SignalPathModelTest : public ::testing::Test {
protected:
    // The expected texts are in Spanish, with its decimal comma; a test that wants English opens a
    // scope of its own.
    test::ScopedLanguage spanish{"es"};
};

// No track and a default status still give five stages, each with something to say, so the view
// never has to deal with a missing one.
TEST_F(SignalPathModelTest, NothingQueuedIsIdleWithoutNotesOrDiagnostics) {
    SignalPathModel::Facts f;
    f.currentDevice = dac();
    // Nothing plays, so the status has no device rate. This one fills the device line as "USB · 48
    // kHz".
    f.idleRate = 48000;
    const SignalPathModel m = SignalPathModel::build(f);
    EXPECT_EQ(m.verdict, Verdict::idle);
    EXPECT_EQ(SignalPathModel::look(m.verdict).title, "En reposo");
    ASSERT_EQ(m.stages.size(), 5u);
    EXPECT_EQ(texts(m.stages[0]), std::vector<std::string>{"Nada en reproducción"});
    EXPECT_EQ(m.stages[0].tone, PathTone::muted);
    EXPECT_EQ(texts(m.stages[1]), std::vector<std::string>{"—"});
    EXPECT_EQ(texts(m.stages[3]), std::vector<std::string>{"Inactivo"});
    // While idle the device line shows the rate the device itself reports.
    EXPECT_EQ(texts(m.stages[4]),
              (std::vector<std::string>{"Topping E30", "USB · 48 kHz", "Admite 44,1 · 48 · 88,2 · 96 kHz"}));
    EXPECT_TRUE(m.stages[4].last);
    EXPECT_TRUE(m.notes.empty());
    EXPECT_FALSE(m.diagnostics.shown);
}

TEST_F(SignalPathModelTest, StagesFollowTheStatus) {
    struct Case {
        const char* name;
        // Changes the facts of a CD quality track that is already playing, so a case states just
        // what differs from it.
        std::function<void(SignalPathModel::Facts&)> change;
        int stage;
        std::vector<std::string> lines;
        PathTone tone;
    };
    // Declared before the table because several cases capture it by reference and run later, in
    // the loop.
    SourceFormat dsd{"DSF", 2822400, 1, 2, true, true};
    // Each case looks at one stage. Some pairs mark a limit: a gain of 0.0005 dB is too small for
    // a line of text yet still turns the stage to the warning tone, and a device at 44100.5 Hz
    // against a 44100 Hz stream does not count as resampling. A gain is written with two decimals
    // and a true minus sign, so -6.5 reads "−6.50 dB".
    const Case cases[] = {
        {"bit-perfect CD in exclusive mode: nothing processed",
         [](auto& f) { f.status.output.exclusive = true; }, 2, {"Ninguno · bypass"}, PathTone::good},
        {"exclusive output", [](auto& f) { f.status.output.exclusive = true; }, 3,
         {"Float32 · 44,1 kHz · 2 canales", "Modo exclusivo (Hog): solo Quavel usa el dispositivo"}, PathTone::good},
        {"ReplayGain without DSP", [](auto& f) { f.status.replayGainDB = -6.5; }, 2,
         {"ReplayGain \u22126.50 dB", "A 44,1 kHz, la frecuencia de origen"}, PathTone::warn},
        {"DSP and clipping",
         [](auto& f) {
             // The DSP's name and the count of clipped samples get a line each, with the rate
             // between them. The count is grouped in the Spanish way, 12345 as "12.345".
             f.status.dspActive = {"EQ · 3 bandas"};
             f.status.dspClips = 12345;
         },
         2, {"EQ · 3 bandas", "A 44,1 kHz, la frecuencia de origen", "12.345 muestras recortadas: baja el preamplificador"},
         PathTone::warn},
        {"a gain too small to name still colours the stage", [](auto& f) { f.status.replayGainDB = 0.0005; }, 2,
         {"Ninguno · bypass"}, PathTone::warn},
        {"resampled in shared mode", [](auto& f) { f.status.output.deviceRate = 96000; }, 3,
         {"Float32 · 44,1 kHz · 2 canales", "Modo compartido", "Remuestreo a 96 kHz"}, PathTone::info},
        {"half a hertz apart is no resampling", [](auto& f) { f.status.output.deviceRate = 44100.5; }, 3,
         {"Float32 · 44,1 kHz · 2 canales", "Modo compartido"}, PathTone::info},
        {"DSD as DoP", [&dsd](auto& f) {
             // Source and output change together, since the DoP line comes from the output's flag
             // and rates: 176.4 kHz carries the 2.8224 MHz source.
             f.status.source = dsd;
             f.status.output.isDoP = true;
             f.status.output.streamRate = 176400;
             f.status.output.deviceRate = 176400;
         },
         3, {"DoP · 24 bits en Float32 · 176,4 kHz", "Modo compartido"}, PathTone::info},
        {"DSD source", [&dsd](auto& f) { f.status.source = dsd; }, 0,
         {"01 Gloria's Step.flac", "DSF", "DSD64 · 2,8224 MHz · 1 bit", "2 canales · sin pérdida"}, PathTone::dsd},
        {"lossy source read over the network", [](auto& f) {
             // A bit depth of 0 means there is none to show, so the format reads "MP3 · 44,1 kHz"
             // with no bits after it.
             f.status.source = SourceFormat{"MP3", 44100, 0, 2, false, false};
             f.status.sourceNetwork = true;
         },
         0, {"01 Gloria's Step.flac", "MP3", "MP3 · 44,1 kHz", "2 canales · con pérdida", "En red · lectura directa"},
         PathTone::muted},
        {"cached copy of a network file", [](auto& f) {
             // Both flags are set, and the cached copy wins: one network line names the cache in
             // place of direct reading.
             f.status.sourceNetwork = true;
             f.status.sourceCached = true;
         },
         0,
         {"01 Gloria's Step.flac", "FLAC", "FLAC · 44,1 kHz · 16 bits", "2 canales · sin pérdida",
          "En red · reproduciendo desde la caché local"},
         PathTone::accent},
        {"source not known yet", [](auto& f) { f.status.source.reset(); }, 0, {"Nada en reproducción"}, PathTone::muted},
        {"a track kept from the last run, not opened yet", [](auto& f) {
             // Resetting the status removes the source, so the stage falls back to what the
             // library knows of the track. The lines are the same as for an open file, where a
             // missing source on a track without these fields gives "Nada en reproducción".
             f.status = CoreStatus{};
             f.currentTrack->codec = "FLAC";
             f.currentTrack->sampleRate = 44100;
             f.currentTrack->bitDepth = 16;
             f.currentTrack->channels = 2;
             f.currentTrack->lossless = true;
         },
         0, {"01 Gloria's Step.flac", "FLAC", "FLAC · 44,1 kHz · 16 bits", "2 canales · sin pérdida"}, PathTone::accent},
        {"playing device with physical bits", [](auto& f) { f.status.output.physicalBits = 24; }, 4,
         {"Topping E30", "USB · 44,1 kHz · 24 bits físicos", "Admite 44,1 · 48 · 88,2 · 96 kHz"}, PathTone::accent},
        {"Cast device without a model", [](auto& f) {
             // A network device takes the place of the local one in the last stage. With no model
             // there are two lines, not a third empty one.
             NetworkDevice d;
             d.id = "cast1";
             d.name = "Salón";
             f.networkDevice = d;
         },
         4, {"Salón", "Chromecast · el archivo viaja intacto"}, PathTone::accent},
        {"UPnP device with a model", [](auto& f) {
             // The kind decides the protocol's name, here "UPnP/DLNA", and the model adds a third
             // line.
             NetworkDevice d;
             d.id = "uuid:1";
             d.name = "Estudio";
             d.model = "WiiM Pro";
             d.kind = NetworkDevice::UPnP{"http://127.0.0.1/av", std::nullopt};
             f.networkDevice = d;
         },
         4, {"Estudio", "UPnP/DLNA · el archivo viaja intacto", "WiiM Pro"}, PathTone::accent},
        {"AirPlay whatever the source", [&dsd](auto& f) {
             // The source is DSD on purpose: the AirPlay line stays "ALAC · 16 bits · 44,1 kHz"
             // and takes nothing from the source's rate or depth.
             f.airPlay = true;
             f.status.source = dsd;
         },
         4, {"AirPlay 2", "ALAC · 16 bits · 44,1 kHz"}, PathTone::accent},
        {"no device at all", [](auto& f) { f.currentDevice.reset(); }, 4, {"Sin dispositivo"}, PathTone::accent},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so one change cannot leak into the next.
        SignalPathModel::Facts f = playing(cd());
        c.change(f);
        const SignalPathModel m = SignalPathModel::build(f);
        EXPECT_EQ(texts(m.stages[size_t(c.stage)]), c.lines) << c.name;
        EXPECT_EQ(m.stages[size_t(c.stage)].tone, c.tone) << c.name;
    }
}

// The badge shortens 24 bits at 96000 Hz to "24/96" and takes the second line, below the file
// name. A long file name is cut in the middle, which keeps its start and its extension.
TEST_F(SignalPathModelTest, SourceBadgeAndTheNoDeviceTone) {
    SignalPathModel::Facts f = playing(SourceFormat{"FLAC", 96000, 24, 2, false, true});
    SignalPathModel m = SignalPathModel::build(f);
    EXPECT_EQ(m.stages[0].badgeTier, QualityTier::hiRes);
    EXPECT_EQ(m.stages[0].badgeDetail, "24/96");
    EXPECT_EQ(m.stages[0].lines[1].style, Style::badge);
    EXPECT_TRUE(m.stages[0].lines[0].elideMiddle);
    f.currentDevice.reset();
    m = SignalPathModel::build(f);
    // Without a device the line itself takes the bad tone, while the stage as a whole keeps its
    // accent, as the last case of the table above shows.
    EXPECT_EQ(m.stages[4].lines[0].tone, PathTone::bad);
}

TEST_F(SignalPathModelTest, DiagnosticsWhilePlaying) {
    struct Case {
        double fill;
        uint64_t underruns;
        bool handoff;
        PathTone fillTone, underrunTone;
        std::string underrunText;
    };
    // The two fills stand around the limit: 0.10 is low, while 0.15 itself already counts as
    // enough. Underruns turn from muted to a warning once there are some, and the zero is still
    // written out.
    const Case cases[] = {
        {0.10, 0, false, PathTone::bad, PathTone::muted, "Cortes de audio (underruns): 0"},
        {0.15, 3, true, PathTone::accent, PathTone::warn, "Cortes de audio (underruns): 3"},
    };
    for (const Case& c : cases) {
        SignalPathModel::Facts f = playing(cd());
        f.status.bufferFill = c.fill;
        f.status.underruns = c.underruns;
        f.status.formatHandoff = c.handoff;
        // The notes come from the assessment and must reach the model unchanged, whatever the
        // buffer does.
        f.assessment.notes = {"Una nota."};
        const SignalPathModel m = SignalPathModel::build(f);
        ASSERT_TRUE(m.diagnostics.shown);
        EXPECT_EQ(m.diagnostics.fillTone, c.fillTone) << c.fill;
        EXPECT_EQ(m.diagnostics.underrunTone, c.underrunTone);
        EXPECT_EQ(m.diagnostics.underruns, c.underrunText);
        // The handoff text is left empty unless the status reports a handoff.
        EXPECT_EQ(m.diagnostics.handoff.empty(), !c.handoff);
        EXPECT_EQ(m.notes, std::vector<std::string>{"Una nota."});
    }
}

TEST_F(SignalPathModelTest, VerdictTitles) {
    EXPECT_EQ(SignalPathModel::look(Verdict::bitPerfect).title, "Bit-perfect");
    EXPECT_EQ(SignalPathModel::look(Verdict::transparent).tone, PathTone::info);
    EXPECT_EQ(SignalPathModel::look(Verdict::processed).symbol, "slider.horizontal.3");
    // The inner scope replaces Spanish until the test ends. "Bit-perfect" reads the same in both
    // languages, so the idle title is what shows the change.
    test::ScopedLanguage english{"en"};
    EXPECT_EQ(SignalPathModel::look(Verdict::bitPerfect).title, "Bit-perfect");
    EXPECT_EQ(SignalPathModel::look(Verdict::idle).title, "Idle");
    // Rates are given in kHz without the unit and with no needless decimals, 48000 as "48". The
    // decimal mark and the grouping follow the language: "44.1" and "1,234" here, "44,1" and
    // "12.345" in Spanish.
    EXPECT_EQ(SignalPathModel::rateList({44100, 48000, 88200, 96000}), "44.1 · 48 · 88.2 · 96");
    EXPECT_EQ(SignalPathModel::grouped(1234), "1,234");
}

}  // namespace
}  // namespace quavel
