/*
 * Judges what happens to the samples of the playing track and collects the sentences that explain
 * the verdict. assessment() copies the player's state into a SignalPathInputs, and
 * assessSignalPath() picks one of three routes from it: a network device, an external renderer or
 * the local output. The first two are judged by the source format, with the device's kind added
 * for the network. The local route first gathers what alters the samples, then looks at how the
 * output is opened. Without a playing source the verdict stays idle.
 */
#include "Player/SignalPath.h"

#include <charconv>
#include <cmath>

#include "Player/Player.h"
#include "Records/AudioDevice.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"

namespace quavel {

namespace {

constexpr double kCastMaxRate = 96000;
constexpr double kRateTolerance = 0.5;
constexpr double kGainEpsilonDB = 0.001;
constexpr double kFullVolume = 0.9999;

// "+1.50", "-3.20": sign always, two decimals, no locale.
std::string signedGain(double db) {
    // The sign is put in front of the formatted absolute value, because a negative gain takes
    // U+2212 and not the ASCII hyphen to_chars would write; zero gets a plus.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(db), std::chars_format::fixed, 2);
    return std::string(db < 0 ? "\u2212" : "+") + std::string(buf, res.ptr);
}

// A DSP stage's text up to its first " · ".
std::string stageName(const std::string& text) {
    const auto cut = text.find(" · ");
    return cut == std::string::npos ? text : text.substr(0, cut);
}

PathAssessment networkPath(const SourceFormat& source, const NetworkDevice& device) {
    PathAssessment a;
    a.notes.push_back(Loc::translate(
        "El archivo original viaja por la red y lo decodifica %@: el DSP, ReplayGain y el crossfade de Quavel no se "
        "aplican.",
        {device.name}));
    // A 192 kHz PCM file on a Cast device ends here as processed, before the note that the samples
    // arrive intact. DSD sources skip this test whatever their rate.
    if (device.isCast() && !source.isDSD && source.sampleRate > kCastMaxRate) {
        a.notes.push_back(Loc::translate("Chromecast admite hasta 96 kHz: %@ convierte %@ por su cuenta.",
                                         {device.name, FormatText::kHz(source.sampleRate)}));
        a.verdict = Verdict::processed;
        return a;
    }
    a.notes.push_back(
        Loc::translate("Las muestras llegan intactas al aparato (el volumen lo aplica el propio aparato)."));
    a.verdict = source.lossless ? Verdict::bitPerfect : Verdict::transparent;
    return a;
}

PathAssessment airPlayPath(const SourceFormat& source) {
    PathAssessment a;
    a.notes.push_back(
        Loc::translate("AirPlay transmite ALAC 16 bits / 44,1 kHz; el DSP, ReplayGain y el crossfade de Quavel no se "
                       "aplican."));
    // A rate that is not a finite number is simply not CD rate.
    const bool cdRate = std::isfinite(source.sampleRate) && std::trunc(source.sampleRate) == 44100.0;
    // A lossless 16-bit file at 44.1 kHz fits what AirPlay carries and is rated transparent; 24
    // bits or 48 kHz falls through to the reduction note.
    if (source.lossless && !source.isDSD && cdRate && source.bitDepth <= 16) {
        a.notes.push_back(Loc::translate("Fuente en calidad CD: llega sin pérdidas al receptor AirPlay."));
        a.verdict = Verdict::transparent;
        return a;
    }
    a.notes.push_back(Loc::translate("La fuente (%@) se reduce a 16 bits / 44,1 kHz para AirPlay.", {source.summary()}));
    a.verdict = Verdict::processed;
    return a;
}

PathAssessment localPath(const SignalPathInputs& in) {
    const CoreStatus& s = in.status;
    const SourceFormat& source = *s.source;
    const OutputState& out = s.output;
    PathAssessment a;
    // Set by each step of the player's own that alters samples. Those steps do not return early,
    // so all their notes are listed before one verdict is given.
    bool changed = false;

    if (source.isDSD && !out.isDoP) {
        a.notes.push_back(Loc::translate("DSD convertido a PCM (necesario para DSP y para dispositivos sin DoP)."));
        changed = true;
    }
    if (!s.dspActive.empty()) {
        std::string stages;
        for (const std::string& stage : s.dspActive) {
            if (!stages.empty()) stages += ", ";
            stages += stageName(stage);
        }
        a.notes.push_back(Loc::translate("DSP activo: ") + stages);
        changed = true;
    }
    if (std::fabs(s.replayGainDB) > kGainEpsilonDB) {
        a.notes.push_back(Loc::translate("ReplayGain %@ dB.", {signedGain(s.replayGainDB)}));
        changed = true;
    }
    // Device volume without a hardware control counts as digital: 0.5 there marks the samples as
    // changed, while 0.5 on a hardware control does not.
    const bool digitalVolume = in.volumeMode == VolumeMode::digital ||
                               (in.volumeMode == VolumeMode::device && !in.hasHardwareVolume);
    if (digitalVolume && in.volume < kFullVolume && !out.isDoP) {
        a.notes.push_back(Loc::translate("Volumen digital por debajo del 100 %."));
        changed = true;
    }

    auto deviceFailures = [&] {
        if (out.rateSwitchFailed) a.notes.push_back(Loc::translate("No se pudo cambiar la frecuencia del dispositivo."));
        if (out.hogFailed) a.notes.push_back(Loc::translate("Otra app tiene el dispositivo en modo exclusivo."));
    };
    // A rate mismatch settles the verdict by itself, even for an exclusive output: 44100 against
    // 48000 is processed, while a difference of up to 0.5 Hz counts as equal.
    if (std::fabs(out.deviceRate - out.streamRate) > kRateTolerance) {
        // The output's own converter does the work: ALSA never resamples here.
        a.notes.push_back(Loc::translate("El dispositivo está a %@; Quavel remuestrea desde %@.",
                                         {FormatText::kHz(out.deviceRate), FormatText::kHz(out.streamRate)}));
        deviceFailures();
        a.verdict = Verdict::processed;
        return a;
    }
    deviceFailures();

    // The order matters: a change by the player outranks the way the output is opened. With a
    // ReplayGain of -3 dB through the sound server the verdict is processed but bySoundServer
    // stays false, since the server is not the only cause.
    if (changed) {
        a.verdict = Verdict::processed;
    } else if (out.exclusive) {
        a.notes.push_back(Loc::translate(
            "Modo exclusivo, misma frecuencia y sin procesado: las muestras llegan intactas al DAC."));
        a.verdict = Verdict::bitPerfect;
    } else if (throughSoundServer(out)) {
        // The server may resample and mix on its own, unseen by us: never called transparent.
        a.notes.push_back(Loc::translate(
            "Modo compartido a través del servidor de sonido: puede remuestrear la señal y mezclarla con otros "
            "sonidos del sistema."));
        a.verdict = Verdict::processed;
        a.bySoundServer = true;
    } else {
        a.notes.push_back(Loc::translate(
            "Modo compartido: ALSA deja la señal intacta a volumen 100 %, pero otros sonidos del sistema pueden "
            "mezclarse."));
        a.verdict = Verdict::transparent;
    }
    return a;
}

}  // namespace

bool throughSoundServer(const OutputState& output) {
    return output.pcm == "default" || output.transport == transportText(AudioTransport::virtualDevice);
}

PathAssessment assessSignalPath(const SignalPathInputs& in) {
    // The routes below dereference the source without checking it, so this test must come first. A
    // network device is tried before the renderer and decides even when both are set.
    if (!in.status.playing || !in.status.source) return {};
    if (in.networkDevice) return networkPath(*in.status.source, *in.networkDevice);
    if (in.renderer) return airPlayPath(*in.status.source);
    return localPath(in);
}

PathAssessment assessment(Player& player) {
    SignalPathInputs in;
    in.status = player.liveStatus();
    in.networkDevice = player.networkDevice();
    in.renderer = player.renderer() != nullptr;
    in.volumeMode = player.volumeMode();
    in.volume = player.vol().volume();
    // Asked only when it decides something: it may reach the device layer.
    if (in.status.playing && in.volumeMode == VolumeMode::device && !in.renderer)
        in.hasHardwareVolume = player.hasHardwareVolume();
    return assessSignalPath(in);
}

}  // namespace quavel
