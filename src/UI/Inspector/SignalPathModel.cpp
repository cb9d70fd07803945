/*
 * Turns a snapshot of the player into the texts, tones and symbols of the signal path. Facts::of
 * gathers the snapshot, and build puts the stages together in the order the sound travels, then
 * adds the notes and the buffer figures. steps tells the same path in short form from the same
 * facts, without going through build. Key::of takes a cheaper reading whose equality tells the
 * caller that a rebuild can be skipped, and setFill then refreshes the fill, which the key leaves
 * out. Nothing is kept between calls.
 */
#include "UI/Inspector/SignalPathModel.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Player/Player.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "UI/Kit/PlayerText.h"

namespace quavel {

namespace {

using Style = PathLine::Style;

std::string say(const char* key, const std::vector<std::string>& args = {}) { return Loc::translate(key, args); }
std::string dec(long long v) { return FormatText::decimal(v); }

PathLine line(std::string text, Style style, PathTone tone = PathTone::text, std::string symbol = {}) {
    return PathLine{std::move(text), style, tone, std::move(symbol), false};
}

// The format the library read from a track's file.
SourceFormat formatOf(const Track& t) {
    return SourceFormat{t.codec, double(t.sampleRate), int(t.bitDepth), int(t.channels), t.isDSD, t.lossless};
}

PathStage source(const SignalPathModel::Facts& f) {
    const CoreStatus& s = f.status;
    PathStage stage{say("Fuente"), "doc.waveform", PathTone::muted, false, {}, QualityTier::lossy, {}};
    // A track that waits in the player unopened (a queue kept from the last
    // run, a stop) is told by what the library read from its file.
    const bool known = f.currentTrack && (s.source || !f.currentTrack->codec.empty());
    if (!known) {
        stage.lines.push_back(line(say("Nada en reproducción"), Style::body, PathTone::muted));
        return stage;
    }
    const SourceFormat src = s.source ? *s.source : formatOf(*f.currentTrack);
    // DSD is tested first, so a DSD source that is also lossless gets the dsd tone and not the
    // accent.
    stage.tone = src.isDSD ? PathTone::dsd : src.lossless ? PathTone::accent : PathTone::muted;
    PathLine file = line(std::filesystem::path(f.currentTrack->path).filename().string(), Style::callout);
    file.elideMiddle = true;
    stage.lines.push_back(file);
    stage.badgeTier = qualityTier(src);
    stage.badgeDetail = QualityBadge::detail(src);
    stage.lines.push_back(line(src.codec, Style::badge));
    stage.lines.push_back(line(src.summary(), Style::mono));
    stage.lines.push_back(line(Loc::plural(src.channels, "%@ canal · %@", "%@ canales · %@",
                                           {dec(src.channels), src.lossless ? say("sin pérdida") : say("con pérdida")}),
                               Style::mono, PathTone::muted));
    // Both flags together mean a network file read from its local copy, so the pair is tested
    // before each flag alone; with neither, no line is added.
    if (s.sourceNetwork && s.sourceCached)
        stage.lines.push_back(line(say("En red · reproduciendo desde la caché local"), Style::caption, PathTone::good,
                                   "externaldrive.badge.checkmark"));
    else if (s.sourceNetwork)
        stage.lines.push_back(line(say("En red · lectura directa"), Style::caption, PathTone::warn, "network"));
    else if (s.sourceCached)
        stage.lines.push_back(line(say("Reproduciendo desde la caché local"), Style::caption, PathTone::good,
                                   "externaldrive.badge.checkmark"));
    return stage;
}

// The DSP stage: either one bypass line, or the gain, then the active processors in the order the
// status lists them, then the stream rate. Clipped samples are reported in both cases.
PathStage processing(const CoreStatus& s) {
    const bool gain = s.replayGainDB != 0;
    PathStage stage{say("Procesado"), "slider.horizontal.3", !s.dspActive.empty() || gain ? PathTone::warn : PathTone::good,
                    false, {}, QualityTier::lossy, {}};
    if (s.dspActive.empty() && std::fabs(s.replayGainDB) < 0.001) {
        stage.lines.push_back(line(say("Ninguno · bypass"), Style::mono));
    } else {
        if (std::fabs(s.replayGainDB) > 0.001)
            stage.lines.push_back(line("ReplayGain " + SignalPathModel::signedDB(s.replayGainDB) + " dB", Style::mono));
        for (const std::string& d : s.dspActive) stage.lines.push_back(line(d, Style::mono));
        stage.lines.push_back(line(say("A %@, la frecuencia de origen", {FormatText::kHz(s.output.streamRate)}),
                                   Style::caption, PathTone::muted));
    }
    if (s.dspClips >= 1)
        stage.lines.push_back(line(Loc::plural(s.dspClips, "%@ muestra recortada: baja el preamplificador",
                                               "%@ muestras recortadas: baja el preamplificador",
                                               {SignalPathModel::grouped(s.dspClips)}),
                                   Style::caption, PathTone::bad, "exclamationmark.triangle.fill"));
    return stage;
}

PathStage output(const CoreStatus& s) {
    const OutputState& o = s.output;
    PathStage stage{say("ALSA"), "arrow.triangle.branch", o.exclusive ? PathTone::good : PathTone::info, false, {},
                    QualityTier::lossy, {}};
    if (!s.playing) {
        stage.lines.push_back(line(say("Inactivo"), Style::body, PathTone::muted));
        return stage;
    }
    if (o.isDoP)
        stage.lines.push_back(line(say("DoP · 24 bits en Float32 · %@", {FormatText::kHz(o.streamRate)}), Style::mono));
    else
        stage.lines.push_back(line(Loc::plural(o.channels, "Float32 · %@ · %@ canal", "Float32 · %@ · %@ canales",
                                               {FormatText::kHz(o.streamRate), dec(o.channels)}),
                                   Style::mono));
    stage.lines.push_back(line(o.exclusive ? say("Modo exclusivo (Hog): solo Quavel usa el dispositivo")
                                           : say("Modo compartido"),
                               Style::caption, PathTone::muted));
    // Half a hertz of slack keeps tiny floating-point differences from reading as resampling:
    // 48000 against 44100 adds the line, 96000.2 against 96000 does not.
    if (std::fabs(o.deviceRate - o.streamRate) > 0.5)
        stage.lines.push_back(line(say("Remuestreo a %@", {FormatText::kHz(o.deviceRate)}), Style::caption, PathTone::warn,
                                   "arrow.left.arrow.right"));
    return stage;
}

// The last stage. A network device is tested before AirPlay and AirPlay before the local device,
// because the facts may hold a local device beside either of them; steps follows the same order,
// and the two must agree.
PathStage device(const SignalPathModel::Facts& f) {
    const CoreStatus& s = f.status;
    PathStage stage{say("Dispositivo"), "hifispeaker.2", PathTone::accent, true, {}, QualityTier::lossy, {}};
    if (f.networkDevice) {
        stage.lines.push_back(line(f.networkDevice->name, Style::callout));
        stage.lines.push_back(line(say("%@ · el archivo viaja intacto", {f.networkDevice->transportName()}), Style::mono));
        if (!f.networkDevice->model.empty())
            stage.lines.push_back(line(f.networkDevice->model, Style::caption, PathTone::muted));
    } else if (f.airPlay) {
        stage.lines.push_back(line("AirPlay 2", Style::callout));
        stage.lines.push_back(line("ALAC · 16 bits · 44,1 kHz", Style::mono));
    } else if (f.currentDevice) {
        const AudioDevice& d = *f.currentDevice;
        stage.lines.push_back(line(d.name, Style::callout));
        // While playing, the rate is the one the device runs at; stopped, it is idleRate, which is
        // 0 unless the caller has filled it in.
        const double rate = s.playing ? s.output.deviceRate : f.idleRate;
        std::string text = d.transport + " · " + FormatText::kHz(rate);
        if (s.playing && s.output.physicalBits > 0) text += say(" · %@ bits físicos", {dec(s.output.physicalBits)});
        stage.lines.push_back(line(text, Style::mono));
        stage.lines.push_back(line(say("Admite %@ kHz", {SignalPathModel::rateList(d.sampleRates)}), Style::caption,
                                   PathTone::muted));
    } else {
        stage.lines.push_back(line(say("Sin dispositivo"), Style::body, PathTone::bad));
    }
    return stage;
}

}  // namespace

// Fills everything but idleRate, which stays 0: SignalPathView sets it afterwards when a local
// device is idle.
SignalPathModel::Facts SignalPathModel::Facts::of(Player& player) {
    Facts f;
    f.status = player.live().status();
    f.assessment = quavel::assessment(player);
    f.currentTrack = player.currentTrack();
    f.networkDevice = player.networkDevice();
    f.airPlay = player.onAirPlay();
    f.currentDevice = player.currentDevice();
    return f;
}

SignalPathModel::Key SignalPathModel::Key::of(Player& player) {
    Key k;
    k.status = player.live().status();
    // Position and fill move while the path stays the same; zeroed, they cannot make two keys
    // differ, so a status that brings nothing else costs no rebuild.
    k.status.position = 0;
    k.status.bufferFill = 0;
    k.volumeMode = player.volumeMode();
    k.volume = player.vol().volume();
    k.renderer = player.renderer() != nullptr;
    k.networkDevice = player.networkDevice();
    k.airPlay = player.onAirPlay();
    if (auto device = player.currentDevice()) k.deviceUID = device->uid;
    return k;
}

SignalPathModel SignalPathModel::build(const Facts& f) {
    const CoreStatus& s = f.status;
    SignalPathModel m;
    m.verdict = f.assessment.verdict;
    m.bySoundServer = f.assessment.bySoundServer;
    m.playing = s.playing;
    m.ready = !s.playing && f.currentTrack.has_value();
    // The five stages go in by position and the view fills its rows by the same index, so adding
    // or dropping one here has to be matched there.
    m.stages.push_back(source(f));
    m.stages.push_back(PathStage{say("Decodificación"), "cpu", PathTone::info, false,
                                 {line(s.decode.empty() ? "—" : s.decode, Style::mono)}, QualityTier::lossy, {}});
    m.stages.push_back(processing(s));
    m.stages.push_back(output(s));
    m.stages.push_back(device(f));
    m.notes = f.assessment.notes;
    // Stopped, the diagnostics keep their defaults, with shown false, so this part of two stopped
    // models compares equal whatever the underrun count.
    if (s.playing) {
        PathDiagnostics& d = m.diagnostics;
        d.shown = true;
        setFill(d, s.bufferFill);
        d.underruns = say("Cortes de audio (underruns): %@", {dec(int64_t(s.underruns))});
        d.underrunTone = s.underruns > 0 ? PathTone::warn : PathTone::muted;
        if (s.formatHandoff)
            d.handoff = say("Cambio de formato entre pistas: el dispositivo se ha reajustado (sin gapless en esa transición).");
    }
    return m;
}

// The bar gets the fill held between 0 and 1, while the tone is judged on the raw value: 1.3 is
// drawn as 1 in the accent tone, 0.10 as 0.10 in the bad tone, and exactly 0.15 is still accent.
void SignalPathModel::setFill(PathDiagnostics& d, double bufferFill) {
    d.fill = std::clamp(bufferFill, 0.0, 1.0);
    d.fillTone = bufferFill < 0.15 ? PathTone::bad : PathTone::accent;
}

std::string SignalPathModel::deviceName(const AudioDevice& device) {
    std::string lower = device.name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The search runs on the lower-cased copy, so a KEF device named LSX II becomes KEF LSX II,
    // while one named Kef LSX stays as it is and is not given the maker twice.
    if (device.isKEF() && lower.find("kef") == std::string::npos) return "KEF " + device.name;
    return device.name;
}

// The fields are settled separately from the facts: source and decode from the format, output and
// device from the route, the sentence from the verdict. The format in the status is preferred, and
// a track alone still names the source, with decode telling that it waits.
SignalPathModel::Steps SignalPathModel::steps(const Facts& f) {
    const CoreStatus& s = f.status;
    const std::optional<SourceFormat>& src = s.source;
    const std::optional<Track>& track = f.currentTrack;
    Steps out;
    if (!src && !track) {
        out.source = "\u2014";
    } else {
        const std::string codec = src ? src->codec : track->codec;
        out.source = QString::fromStdString(codec).toUpper().toStdString() + " " + PlayerText::longText(src, track);
    }

    // DSD is settled before lossless, so its texts tell DoP from conversion to PCM. A lossless
    // source is called bit-perfect just when the verdict says so; a lossy one names its codec
    // whatever the verdict.
    if (src && src->isDSD)
        out.decode = s.output.isDoP ? say("DoP (DSD nativo)") : "DSD \u2192 PCM " + PlayerText::rate(s.output.streamRate) + " kHz";
    else if (src && src->lossless)
        out.decode = f.assessment.verdict == Verdict::bitPerfect ? say("Bit-perfect (sin pérdida)") : say("Sin pérdida");
    else if (src)
        out.decode = say("Con pérdida (%@)", {src->codec});
    else
        out.decode = track ? say("En espera") : "\u2014";

    // A network renderer or AirPlay takes the samples instead of the local
    // output, so the step names what carries them.
    if (f.networkDevice) {
        out.output = f.networkDevice->transportName();
    } else if (f.airPlay) {
        out.output = "AirPlay";
    } else {
        out.output = "ALSA";
        if (s.output.exclusive) out.output += say(" \u00b7 modo exclusivo");
    }

    if (f.networkDevice) {
        const NetworkDevice& n = *f.networkDevice;
        out.device = n.name + " \u00b7 " + n.transportName();
        out.outputName = n.name;
        out.outputDetail = n.model.empty() ? n.transportName() : n.model + " \u00b7 " + n.transportName();
    } else if (f.airPlay) {
        out.device = "AirPlay 2";
        out.outputName = "AirPlay 2";
        out.outputDetail = "AirPlay";
    } else if (f.currentDevice) {
        const AudioDevice& d = *f.currentDevice;
        out.device = deviceName(d);
        out.outputName = d.name;
        // The detail falls back from the KEF name to the manufacturer and then to the transport,
        // so a device with no manufacturer still shows how it is connected.
        out.outputDetail = d.isKEF() ? "KEF" : !d.manufacturer.empty() ? d.manufacturer : d.transport;
    } else {
        out.device = "\u2014";
        out.outputName = say("Sin salida");
    }

    switch (f.assessment.verdict) {
        case Verdict::bitPerfect: out.sentence = say("La señal se reproduce sin alteraciones."); break;
        case Verdict::transparent: out.sentence = say("Conversión mínima, sin pérdida audible."); break;
        case Verdict::processed:
            out.sentence = f.assessment.bySoundServer
                               ? say("El servidor de sonido del sistema puede remuestrear la señal y mezclarla.")
                               : say("El sonido se está modificando (DSP, volumen digital\u2026).");
            break;
        case Verdict::idle: out.sentence = say("Nada sonando ahora mismo."); break;
    }
    return out;
}

SignalPathModel::VerdictLook SignalPathModel::look(Verdict verdict, bool bySoundServer, bool ready) {
    switch (verdict) {
        case Verdict::bitPerfect:
            return {"Bit-perfect", say("Las muestras llegan intactas al DAC"), "checkmark.seal.fill", PathTone::good};
        case Verdict::transparent:
            return {say("Transparente"), say("Sin pérdida, con un ajuste inaudible"), "checkmark.circle.fill", PathTone::info};
        case Verdict::processed:
            return {say("Procesado"),
                    bySoundServer ? say("A través del servidor de sonido")
                                  : say("Hay DSP, ReplayGain o conversión en la ruta"),
                    "slider.horizontal.3", PathTone::amber};
        // Idle leaves the switch because its text depends on ready: a waiting track gives the
        // invitation to go on, none the invitation to choose.
        case Verdict::idle: break;
    }
    if (ready) return {say("Detenido"), say("Pulsa Reproducir para seguir"), "play.circle", PathTone::homeMuted};
    return {say("En reposo"), say("Elige algo para escuchar"), "pause.circle.fill", PathTone::homeMuted};
}

std::string SignalPathModel::rateList(const std::vector<double>& rates) {
    std::string out;
    for (double r : rates) {
        if (!out.empty()) out += " · ";
        // Fractions of a hertz are cut off before the conversion to kHz, so 44100.4 reads as 44100
        // does. The rates keep the order they are given in.
        out += FormatText::kHzNumber(std::trunc(r));
    }
    return out;
}

std::string SignalPathModel::grouped(long long value) {
    const std::string digits = dec(value < 0 ? -value : value);
    const char sep = Loc::language() == "es" ? '.' : ',';
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in where the digits left are a multiple of three: 1234567 has seven, so
        // before index 1 (six left) and index 4 (three left), giving 1.234.567 in Spanish. The
        // test on i keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return value < 0 ? "\u2212" + out : out;
}

// The number is printed without its sign, and a true minus or a plus is put in front: -6.5 gives
// −6.50, 2 gives +2.00 and -0.004 gives −0.00.
std::string SignalPathModel::signedDB(double db) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(db));
    // A value that rounds to zero keeps its sign, as the gain it stands for does.
    return std::string(db < 0 ? "\u2212" : "+") + buf;
}

}  // namespace quavel
