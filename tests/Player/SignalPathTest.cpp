// The signal-path verdicts and their notes, one row per output situation.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Player/SignalPath.h"
#include "Records/AudioDevice.h"
#include "PlayerHarness.h"

namespace quavel {
namespace {

// The notes are compared as whole strings, so accents, decimal commas and the space before a
// percent sign all count. Rewording a note in the assessment means changing it here too.
const std::string kExclusiveNote =
    "Modo exclusivo, misma frecuencia y sin procesado: las muestras llegan intactas al DAC.";
const std::string kSharedNote =
    "Modo compartido: ALSA deja la señal intacta a volumen 100 %, pero otros sonidos del sistema pueden mezclarse.";
const std::string kServerNote =
    "Modo compartido a través del servidor de sonido: puede remuestrear la señal y mezclarla con otros sonidos del "
    "sistema.";
const std::string kRateSwitchNote = "No se pudo cambiar la frecuencia del dispositivo.";
const std::string kHogNote = "Otra app tiene el dispositivo en modo exclusivo.";
const std::string kVolumeNote = "Volumen digital por debajo del 100 %.";
const std::string kNetworkNote =
    "El archivo original viaja por la red y lo decodifica Salón: el DSP, ReplayGain y el crossfade de Quavel no se "
    "aplican.";
const std::string kIntactNote = "Las muestras llegan intactas al aparato (el volumen lo aplica el propio aparato).";
const std::string kAirPlayNote =
    "AirPlay transmite ALAC 16 bits / 44,1 kHz; el DSP, ReplayGain y el crossfade de Quavel no se aplican.";

// The defaults describe a lossless stereo FLAC. The MP3 rows pass 0 bits and lossless false, and
// their expected text then leaves the bit depth out.
SourceFormat pcm(double rate, int bits, bool lossless = true, const std::string& codec = "FLAC") {
    SourceFormat f;
    f.codec = codec;
    f.sampleRate = rate;
    f.bitDepth = bits;
    f.channels = 2;
    f.lossless = lossless;
    return f;
}

// 2822400 Hz is 64 times 44100 at one bit per sample. The lossless flag is set as well, because
// the network rows expect DSD to be judged bit-perfect.
SourceFormat dsd() {
    SourceFormat f;
    f.codec = "DSF";
    f.sampleRate = 2822400;
    f.bitDepth = 1;
    f.channels = 2;
    f.isDSD = true;
    f.lossless = true;
    return f;
}

// A local hardware device playing `source` with nothing in the way, in
// exclusive or shared mode, at the device's rate; fixed volume.
SignalPathInputs local(SourceFormat source, double rate, bool exclusive) {
    // Stream rate and device rate get the same value, so no resampling note appears until a row
    // changes one of them. With fixed volume at 1 there is no volume note either, which leaves
    // each row to introduce its own single obstacle.
    SignalPathInputs in;
    in.status.playing = true;
    in.status.source = source;
    in.status.output.transport = "USB";
    // In ALSA, hw opens the card directly while plughw goes through the converting plug layer.
    // Rows that stay on plughw expect the shared note; rows that replace the name with default or
    // pulse expect the sound server note.
    in.status.output.pcm = exclusive ? "hw:CARD=DAC,DEV=0" : "plughw:CARD=DAC,DEV=0";
    in.status.output.streamRate = rate;
    in.status.output.deviceRate = rate;
    in.status.output.exclusive = exclusive;
    in.volumeMode = VolumeMode::fixed;
    in.volume = 1;
    return in;
}

NetworkDevice renderer(bool cast) {
    NetworkDevice d;
    d.id = "r1";
    // This name is written out in the network note and in the Chromecast note, so it can't be
    // changed here alone.
    d.name = "Salón";
    // For Cast the kind stays at its default value, and the rows built that way expect the 96 kHz
    // limit to apply.
    if (!cast) d.kind = NetworkDevice::UPnP{"http://192.168.1.9/ctl", std::nullopt};
    return d;
}

SignalPathInputs network(SourceFormat source, bool cast) {
    SignalPathInputs in;
    in.status.playing = true;
    in.status.source = source;
    // A network device together with the renderer flag selects the network notes. The AirPlay
    // helper sets the flag without a device, and that difference is what separates the two
    // situations.
    in.networkDevice = renderer(cast);
    in.renderer = true;
    return in;
}

SignalPathInputs airPlay(SourceFormat source) {
    SignalPathInputs in;
    in.status.playing = true;
    in.status.source = source;
    in.renderer = true;
    return in;
}

struct Case {
    const char* name;
    SignalPathInputs in;
    Verdict verdict;
    // Compared as a whole vector, so order and number matter: an empty list asserts that there are
    // no notes at all.
    std::vector<std::string> notes;
};

class SignalPathTest : public ::testing::Test {};

TEST_F(SignalPathTest, VerdictsAndNotesPerOutputSituation) {
    std::vector<Case> cases;
    // The inputs are taken by value, so each row keeps a snapshot. The blocks below rely on this
    // when they go on changing the same variable after adding a row.
    auto add = [&](const char* name, SignalPathInputs in, Verdict v, std::vector<std::string> notes) {
        cases.push_back({name, std::move(in), v, std::move(notes)});
    };

    {
        SignalPathInputs in = local(pcm(96000, 24), 96000, true);
        in.status.playing = false;
        add("stopped", in, Verdict::idle, {});
        in = local(pcm(96000, 24), 96000, true);
        // Playing is still true here, so a missing source is enough by itself to give the idle
        // verdict.
        in.status.source.reset();
        add("no source yet", in, Verdict::idle, {});
        in = local(pcm(96000, 24), 96000, true);
        in.status.paused = true;
        add("paused still describes the path", in, Verdict::bitPerfect, {kExclusiveNote});
    }
    add("exclusive, same rate, nothing in the way", local(pcm(96000, 24), 96000, true), Verdict::bitPerfect,
        {kExclusiveNote});
    add("shared on the card itself", local(pcm(96000, 24), 96000, false), Verdict::transparent, {kSharedNote});
    {
        SignalPathInputs in = local(pcm(44100, 16), 44100, false);
        // Only the PCM name changes and the transport stays USB. Both rates are 44100, so the
        // processed verdict comes from the route through the server and not from resampling.
        in.status.output.pcm = "default";
        add("shared through the sound server after a busy card", in, Verdict::processed, {kServerNote});
        in = local(pcm(44100, 16), 44100, false);
        in.status.output.transport = "Virtual";
        in.status.output.pcm = "pulse";
        add("a mixing PCM of the sound server", in, Verdict::processed, {kServerNote});
    }
    {
        SignalPathInputs in = local(pcm(96000, 24), 96000, true);
        // The note writes the sign as U+2212, not as an ASCII hyphen, and pads to two decimals:
        // -3.2 becomes −3.20. The exclusive note disappears once the gain alters the samples.
        in.status.replayGainDB = -3.2;
        add("ReplayGain with sign and two decimals", in, Verdict::processed, {"ReplayGain \u22123.20 dB."});
        in.status.replayGainDB = 1.5;
        add("positive ReplayGain", in, Verdict::processed, {"ReplayGain +1.50 dB."});
        // A gain this small counts as none, so the verdict returns to bit-perfect and no +0.00 dB
        // note is shown.
        in.status.replayGainDB = 0.0005;
        add("ReplayGain below a thousandth of a dB", in, Verdict::bitPerfect, {kExclusiveNote});
    }
    {
        SignalPathInputs in = local(pcm(96000, 24), 96000, true);
        // Each stage name is cut at the middle dot and the rest are joined with a comma, so the
        // band count does not reach the note.
        in.status.dspActive = {"EQ paramétrico · 3 bandas", "Crossfeed"};
        add("two DSP stages, detail cut", in, Verdict::processed, {"DSP activo: EQ paramétrico, Crossfeed"});
    }
    {
        SignalPathInputs in = local(pcm(96000, 24), 96000, true);
        in.volumeMode = VolumeMode::device;
        in.hasHardwareVolume = true;
        in.volume = 0.5;
        add("device volume on hardware", in, Verdict::bitPerfect, {kExclusiveNote});
        // The volume is still 0.5 from the row above. Without a hardware control the same setting
        // has to scale the samples, so the verdict drops to processed.
        in.hasHardwareVolume = false;
        add("device volume without hardware is digital", in, Verdict::processed, {kVolumeNote});
        in.volumeMode = VolumeMode::digital;
        // Only 0.00005 short of full scale, which must be treated as 1 and not as attenuation.
        in.volume = 0.99995;
        add("digital volume at full scale", in, Verdict::bitPerfect, {kExclusiveNote});
    }
    {
        // DoP packs 16 DSD bits into each PCM frame, so 2822400 / 16 gives the 176400 Hz device
        // rate.
        SignalPathInputs in = local(dsd(), 176400, true);
        in.status.output.isDoP = true;
        in.volumeMode = VolumeMode::digital;
        in.volume = 0.5;
        add("DoP at half volume: no volume note", in, Verdict::bitPerfect, {kExclusiveNote});
        // The volume is still digital at 0.5. Once the stream is converted to PCM that volume
        // applies, so its note follows the conversion note.
        in.status.output.isDoP = false;
        add("DSD converted to PCM with digital volume", in, Verdict::processed,
            {"DSD convertido a PCM (necesario para DSP y para dispositivos sin DoP).", kVolumeNote});
    }
    {
        SignalPathInputs in = local(pcm(44100, 16), 44100, false);
        // The source and stream stay at 44100 while the device runs at 48000. The note prints them
        // as 48 kHz and 44,1 kHz, with a decimal comma and no trailing zeros.
        in.status.output.deviceRate = 48000;
        in.status.output.hogFailed = true;
        add("device at another rate, hog failed", in, Verdict::processed,
            {"El dispositivo está a 48 kHz; Quavel remuestrea desde 44,1 kHz.", kHogNote});
        // The failed switch is reported between the resampling note and the hog note, so this row
        // also pins the order of the three.
        in.status.output.rateSwitchFailed = true;
        add("rate switch and hog failed", in, Verdict::processed,
            {"El dispositivo está a 48 kHz; Quavel remuestrea desde 44,1 kHz.", kRateSwitchNote, kHogNote});
    }
    {
        SignalPathInputs in = local(pcm(96000, 24), 96000, true);
        // The difference is 0.4 Hz, inside the tolerance, so no resampling is reported. The
        // failure flag still adds its note but leaves the verdict alone.
        in.status.output.deviceRate = 96000.4;
        in.status.output.rateSwitchFailed = true;
        add("rates equal within 0.5 Hz, switch reported failed", in, Verdict::bitPerfect,
            {kRateSwitchNote, kExclusiveNote});
    }
    add("Cast, 192 kHz FLAC", network(pcm(192000, 24), true), Verdict::processed,
        {kNetworkNote, "Chromecast admite hasta 96 kHz: Salón convierte 192 kHz por su cuenta."});
    add("Cast, 96 kHz FLAC", network(pcm(96000, 24), true), Verdict::bitPerfect, {kNetworkNote, kIntactNote});
    // The DSD rate is far above 96 kHz, yet the Chromecast conversion note must not appear for it.
    add("Cast, DSD skips the rate rule", network(dsd(), true), Verdict::bitPerfect, {kNetworkNote, kIntactNote});
    add("UPnP, DSD marked lossless", network(dsd(), false), Verdict::bitPerfect, {kNetworkNote, kIntactNote});
    add("UPnP, MP3", network(pcm(44100, 0, false, "MP3"), false), Verdict::transparent, {kNetworkNote, kIntactNote});
    // Even a source that already matches 44.1 kHz and 16 bits is rated transparent over AirPlay,
    // not bit-perfect.
    add("AirPlay, CD-quality FLAC", airPlay(pcm(44100, 16)), Verdict::transparent,
        {kAirPlayNote, "Fuente en calidad CD: llega sin pérdidas al receptor AirPlay."});
    add("AirPlay, 24-bit FLAC", airPlay(pcm(44100, 24)), Verdict::processed,
        {kAirPlayNote, "La fuente (FLAC · 44,1 kHz · 24 bits) se reduce a 16 bits / 44,1 kHz para AirPlay."});
    add("AirPlay, 48 kHz FLAC", airPlay(pcm(48000, 16)), Verdict::processed,
        {kAirPlayNote, "La fuente (FLAC · 48 kHz · 16 bits) se reduce a 16 bits / 44,1 kHz para AirPlay."});
    // The rate matches CD, but a lossy source does not qualify for the CD note and is reported as
    // reduced.
    add("AirPlay, MP3", airPlay(pcm(44100, 0, false, "MP3")), Verdict::processed,
        {kAirPlayNote, "La fuente (MP3 · 44,1 kHz) se reduce a 16 bits / 44,1 kHz para AirPlay."});
    {
        SignalPathInputs in = airPlay(pcm(44100, 16));
        // Comparisons with NaN are false, so a test written as "differs by more than a tolerance"
        // would accept this rate as 44.1 kHz.
        in.status.source->sampleRate = std::numeric_limits<double>::quiet_NaN();
        PathAssessment a = assessSignalPath(in);
        EXPECT_EQ(a.verdict, Verdict::processed) << "a rate that is not a number is not CD rate";
    }

    for (const Case& c : cases) {
        const PathAssessment a = assessSignalPath(c.in);
        EXPECT_EQ(int(a.verdict), int(c.verdict)) << c.name;
        EXPECT_EQ(a.notes, c.notes) << c.name;
    }
}

// The player's own state feeds the assessment: the published status, the
// volume mode and whether the device has a hardware volume.
TEST_F(SignalPathTest, ReadsThePlayersStateAndDevice) {
    test::PlayerHarness h;
    AudioDevice dac = test::device("hw:CARD=DAC,DEV=0", "DAC");
    dac.transport = "USB";
    h.backend.add(dac);
    // The settings are stored before the player starts, so they are already in place when it comes
    // up.
    h.settings->set("deviceUID", dac.uid);
    h.settings->set("volumeMode", "device");
    h.settings->set("volume", 0.5);
    Player& p = h.start();
    EXPECT_EQ(assessment(p).verdict, Verdict::idle);

    CoreStatus s = test::PlayerHarness::playing(0, 10);
    s.source = pcm(96000, 24);
    // The output is the ideal exclusive one at the source's rate, which leaves the 0.5 volume as
    // the only possible reason for a processed verdict.
    s.output = local(pcm(96000, 24), 96000, true).status.output;
    h.tick(s);
    const PathAssessment a = assessment(p);
    EXPECT_EQ(a.verdict, Verdict::processed) << "no hardware volume: the half volume is digital";
    EXPECT_EQ(a.notes, std::vector<std::string>{kVolumeNote});
}

}  // namespace
}  // namespace quavel
