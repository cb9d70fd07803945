// The signal path in four steps, as the full player's column shows it: one
// table of playback situations (local exclusive, shared, DSP, DSD as DoP and
// as PCM, lossy, waiting, idle, network renderers and AirPlay), the output
// card's name and detail, and the loudspeaker maker's prefix.

#include <gtest/gtest.h>

#include "UI/Inspector/SignalPathModel.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

// The defaults matter to the waiting case: it has no source format from the player, so its
// expected "FLAC 24 bit / 96 kHz" can come only from the track built here.
Track track(const std::string& codec = "FLAC", int64_t rate = 96000, int64_t bits = 24) {
    Track t;
    t.id = 1;
    t.path = "/music/a.flac";
    t.codec = codec;
    t.sampleRate = rate;
    t.bitDepth = bits;
    t.lossless = codec != "MP3";
    return t;
}

// Maker and transport are set apart because the card's detail depends on both: with a maker the
// cases expect the maker, with an empty one they expect the transport, "USB" by default.
AudioDevice device(const std::string& name, const std::string& maker, const std::string& transport = "USB") {
    AudioDevice d;
    d.id = 3;
    d.uid = "hw:X";
    d.name = name;
    d.manufacturer = maker;
    d.transport = transport;
    return d;
}

// The cast flag picks which alternative the kind holds, and with it the protocol name the steps
// show. The model may be empty; the detail is then the protocol alone.
NetworkDevice renderer(const std::string& name, const std::string& model, bool cast) {
    NetworkDevice n;
    n.id = name;
    n.name = name;
    n.model = model;
    if (cast) n.kind = NetworkDevice::Cast{};
    else n.kind = NetworkDevice::UPnP{"http://127.0.0.1:1/ctl", std::nullopt};
    return n;
}

// Facts for a local device in the middle of playing. The track is built from the same source
// format, so status and track agree on rate and depth. The verdict is given by hand and not worked
// out from the formats, so a case can pair any verdict with any source.
SignalPathModel::Facts playing(SourceFormat source, Verdict verdict) {
    SignalPathModel::Facts f;
    f.status.playing = true;
    f.status.index = 0;
    f.status.source = source;
    // Stream and device rate start equal to the source rate, meaning no conversion; a case that
    // needs another rate overwrites it afterwards.
    f.status.output.streamRate = source.sampleRate;
    f.status.output.deviceRate = source.sampleRate;
    f.currentTrack = track(source.codec, int64_t(source.sampleRate), source.bitDepth);
    f.currentDevice = device("E30", "Topping");
    f.assessment.verdict = verdict;
    return f;
}

TEST(SignalPathSteps, Situations) {
    test::ScopedLanguage spanish{"es"};
    // The two closing flags differ by source: the fifth value is true only for the DSF one, the
    // sixth only for the FLAC one. The depth of 0 for the mp3 stands for no depth to show.
    const SourceFormat hiRes{"FLAC", 96000, 24, 2, false, true};
    const SourceFormat dsd{"DSF", 2822400, 1, 2, true, false};
    const SourceFormat mp3{"mp3", 44100, 0, 2, false, false};
    struct Case {
        const char* name;
        SignalPathModel::Facts facts;
        // The brace lists below fill the fields in the order source, decode, output, device,
        // outputName, outputDetail, sentence. Device and outputName are equal for the local cases,
        // so only the network cases would reveal a swap of the two.
        SignalPathModel::Steps want;
    };
    std::vector<Case> cases;
    {
        auto f = playing(hiRes, Verdict::bitPerfect);
        // The flag alone adds "modo exclusivo" to the output step; the shared case below leaves it
        // unset and expects plain "ALSA".
        f.status.output.exclusive = true;
        cases.push_back({"local exclusive", f,
                         {"FLAC 24 bit / 96 kHz", "Bit-perfect (sin pérdida)", "ALSA \u00b7 modo exclusivo", "E30", "E30",
                          "Topping", "La señal se reproduce sin alteraciones."}});
    }
    cases.push_back({"shared", playing(hiRes, Verdict::transparent),
                     {"FLAC 24 bit / 96 kHz", "Sin pérdida", "ALSA", "E30", "E30", "Topping",
                      "Conversión mínima, sin pérdida audible."}});
    // Same source as the shared case with another verdict: only the closing sentence changes, as
    // the decode step still speaks of a lossless source.
    cases.push_back({"DSP", playing(hiRes, Verdict::processed),
                     {"FLAC 24 bit / 96 kHz", "Sin pérdida", "ALSA", "E30", "E30", "Topping",
                      "El sonido se está modificando (DSP, volumen digital\u2026)."}});
    {
        auto f = playing(dsd, Verdict::bitPerfect);
        f.status.output.isDoP = true;
        // DoP packs 16 one-bit samples into each PCM frame of a channel, so 2822400 / 16 = 176400.
        // The source step keeps the DSD rate, named by its multiple of the CD rate: 2822400 /
        // 44100 = 64, hence DSD64.
        f.status.output.streamRate = 176400;
        cases.push_back({"DSD as DoP", f,
                         {"DSF DSD64 \u00b7 1 bit", "DoP (DSD nativo)", "ALSA", "E30", "E30", "Topping",
                          "La señal se reproduce sin alteraciones."}});
        // The case above holds its own copy of the facts, so changing f here leaves it alone. The
        // stream rate stays at 176400 and now appears as the PCM rate, 176.4 kHz.
        f.status.output.isDoP = false;
        f.assessment.verdict = Verdict::processed;
        cases.push_back({"DSD to PCM", f,
                         {"DSF DSD64 \u00b7 1 bit", "DSD \u2192 PCM 176.4 kHz", "ALSA", "E30", "E30", "Topping",
                          "El sonido se está modificando (DSP, volumen digital\u2026)."}});
    }
    // With a depth of 0 the source step has no bit part. It shows the codec in capitals, while the
    // decode step quotes it as the source gives it, "mp3".
    cases.push_back({"lossy", playing(mp3, Verdict::transparent),
                     {"MP3 44.1 kHz", "Con pérdida (mp3)", "ALSA", "E30", "E30", "Topping",
                      "Conversión mínima, sin pérdida audible."}});
    {
        // A track is chosen but the status keeps its defaults, so the source step falls back on
        // the track and decode says it is waiting.
        SignalPathModel::Facts f;
        f.currentTrack = track();
        f.currentDevice = device("E30", "");
        cases.push_back({"waiting", f,
                         {"FLAC 24 bit / 96 kHz", "En espera", "ALSA", "E30", "E30", "USB", "Nada sonando ahora mismo."}});
        // Neither track nor device: the steps become dashes and the card's detail stays empty. The
        // output step does not need a device and still reports the exclusive mode.
        SignalPathModel::Facts idle;
        idle.status.output.exclusive = true;
        cases.push_back({"idle", idle,
                         {"\u2014", "\u2014", "ALSA \u00b7 modo exclusivo", "\u2014", "Sin salida", "",
                          "Nada sonando ahora mismo."}});
    }
    {
        // playing() has also set the local device E30, so this case checks that a network renderer
        // takes its place in every device text.
        auto f = playing(hiRes, Verdict::transparent);
        f.networkDevice = renderer("Cocina", "", true);
        cases.push_back({"Chromecast", f,
                         {"FLAC 24 bit / 96 kHz", "Sin pérdida", "Chromecast", "Cocina \u00b7 Chromecast", "Cocina",
                          "Chromecast", "Conversión mínima, sin pérdida audible."}});
        f.networkDevice = renderer("Salón", "WiiM Pro", false);
        cases.push_back({"UPnP", f,
                         {"FLAC 24 bit / 96 kHz", "Sin pérdida", "UPnP/DLNA", "Salón \u00b7 UPnP/DLNA", "Salón",
                          "WiiM Pro \u00b7 UPnP/DLNA", "Conversión mínima, sin pérdida audible."}});
        // Cleared so that only the AirPlay flag is left to replace the local device, and the case
        // does not depend on which of the two would win.
        f.networkDevice.reset();
        f.airPlay = true;
        f.assessment.verdict = Verdict::processed;
        cases.push_back({"AirPlay", f,
                         {"FLAC 24 bit / 96 kHz", "Sin pérdida", "AirPlay", "AirPlay 2", "AirPlay 2", "AirPlay",
                          "El sonido se está modificando (DSP, volumen digital\u2026)."}});
    }
    // EXPECT rather than ASSERT, so one wrong text does not hide the others; the case name tells
    // which row failed.
    for (const Case& c : cases) {
        const SignalPathModel::Steps got = SignalPathModel::steps(c.facts);
        EXPECT_EQ(got.source, c.want.source) << c.name;
        EXPECT_EQ(got.decode, c.want.decode) << c.name;
        EXPECT_EQ(got.output, c.want.output) << c.name;
        EXPECT_EQ(got.device, c.want.device) << c.name;
        EXPECT_EQ(got.outputName, c.want.outputName) << c.name;
        EXPECT_EQ(got.outputDetail, c.want.outputDetail) << c.name;
        EXPECT_EQ(got.sentence, c.want.sentence) << c.name;
    }
}

TEST(SignalPathSteps, LoudspeakerMakerPrefix) {
    test::ScopedLanguage spanish{"es"};
    SignalPathModel::Facts f = playing({"FLAC", 44100, 16, 2, false, true}, Verdict::bitPerfect);
    // The maker is left empty, so the prefix has to come from the model name. It goes on the
    // device step only: the card keeps the bare name and shows the maker as its detail.
    f.currentDevice = device("LSX II", "");
    auto steps = SignalPathModel::steps(f);
    EXPECT_EQ(steps.device, "KEF LSX II");
    EXPECT_EQ(steps.outputName, "LSX II");
    EXPECT_EQ(steps.outputDetail, "KEF");
    // This name already holds the maker, in another letter case and not at the start, so no second
    // prefix is expected.
    f.currentDevice = device("my Kef LS50", "");
    steps = SignalPathModel::steps(f);
    EXPECT_EQ(steps.device, "my Kef LS50");
    EXPECT_EQ(steps.outputName, "my Kef LS50");
}

TEST(SignalPathSteps, English) {
    test::ScopedLanguage english{"en"};
    const auto steps = SignalPathModel::steps(playing({"FLAC", 96000, 24, 2, false, true}, Verdict::bitPerfect));
    EXPECT_EQ(steps.decode, "Bit-perfect (lossless)");
    EXPECT_EQ(steps.sentence, "The signal plays unaltered.");
}

}  // namespace
}  // namespace quavel
