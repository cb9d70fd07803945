/*
 * Chooses a decoder from the file's extension alone, except that the PCM path also probes the file
 * to pick between libFLAC and FFmpeg. Refused formats throw before a decoder is made, and an
 * unknown extension falls through to openPcm().
 */
#include "Engine/DecoderFactory.h"

#include "Engine/FfmpegDecoder.h"
#include "Engine/DSDDecoder.h"
#include "Engine/DecodeError.h"
#include "Engine/FormatProbe.h"
#include "Engine/LibFlacDecoder.h"
#include "Platform/FileName.h"
#include "Engine/VorbisDecoder.h"
#include "Records/Loc.h"

namespace quavel::DecoderFactory {

std::unique_ptr<TrackDecoder> open(const std::string& path, DSDOutputMode dsdMode, double dsdGainDB,
                                   const std::function<bool(double)>& dopAllowedRate) {
    const std::string ext = extensionOf(path);
    if (ext == "dsf" || ext == "dff") {
        // The header is read first because the DoP rate depends on it: DSD at 2822400 Hz asks for
        // 176400 Hz. An empty dopAllowedRate counts as a refusal. The header is then moved into
        // the decoder.
        DSDFile header(path);
        DSDOutputMode mode = dsdMode;
        if (mode == DSDOutputMode::dop && !(dopAllowedRate && dopAllowedRate(double(header.dsdRate) / 16)))
            mode = DSDOutputMode::pcm176;
        return std::make_unique<DSDDecoder>(std::move(header), mode, dsdGainDB);
    }
    if (ext == "ogg" || ext == "oga") return std::make_unique<VorbisDecoder>(path);
    if (ext == "opus") throw DecodeError::unsupported(Loc::translate("Opus no está soportado en esta versión."));
    if (ext == "iso") {
        throw DecodeError::unsupported(Loc::translate(
            "SACD ISO no está soportado en esta versión (ni la lectura de ISO ni la descompresión DST). Mientras tanto, extrae el ISO a DSF con sacd_extract."));
    }
    return openPcm(path);
}

std::unique_ptr<TrackDecoder> openPcm(const std::string& path) {
    if (FormatProbe::decodedByLibFlac(path)) return std::make_unique<LibFlacDecoder>(path);
    return std::make_unique<FfmpegDecoder>(path);
}

}  // namespace quavel::DecoderFactory
