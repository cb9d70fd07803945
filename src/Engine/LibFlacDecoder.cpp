/*
 * Opens a FLAC file through flac::FlacFile and turns the failures caught there into one
 * DecodeError text that gives the file's name and the reason. After a successful open the stream's
 * own values fill source_, from which decodeDescription() takes the codec name.
 */
#include "Engine/LibFlacDecoder.h"

#include <system_error>

#include "Engine/DecodeError.h"
#include "Platform/FileName.h"
#include "Records/Loc.h"
#include "Records/SystemErrorText.h"

namespace quavel {

LibFlacDecoder::LibFlacDecoder(const std::string& path) {
    // Why the file cannot be opened, as the FFmpeg decoder says it.
    auto refuse = [&](const std::string& why) {
        return DecodeError::io(Loc::translate("No se puede abrir %@: %@", {fileNameOf(path), why}));
    };
    try {
        file_.emplace(path);
    } catch (const std::system_error& e) {
        throw refuse(SystemErrorText::meaning(e.code().value()));
    } catch (const flac::FlacError& e) {
        // The system error is tested first, so a failed open or read is reported with its own
        // cause.
        if (const int err = e.systemError()) throw refuse(SystemErrorText::meaning(err));
        if (e.notFlac()) throw refuse(Loc::translate("no se reconoce como audio"));
        throw refuse(e.description());
    }
    const flac::StreamInfo& info = file_->info();  // FLAC carries at most 8 channels
    source_ = SourceFormat{"FLAC", info.sampleRate, info.bitsPerSample, info.channels, false, true};
}

std::string LibFlacDecoder::decodeDescription() const {
    return Loc::translate("%@ → Float32 · sin remuestreo", {source_.codec});
}

}  // namespace quavel
