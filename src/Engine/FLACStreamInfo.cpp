/*
 * Reads a FLAC file's rate, channels, depth and length straight from its leading bytes, without a
 * decoder, looking again past an ID3v2 tag when one comes first.
 */
#include "Engine/FLACStreamInfo.h"

#include "Engine/DecodeError.h"
#include "Platform/ReadOnlyFile.h"
#include "Records/Loc.h"

namespace quavel {

FLACStreamInfo FLACStreamInfo::read(const std::string& path) {
    ReadOnlyFile file = ReadOnlyFile::openOrThrow(path);
    std::vector<uint8_t> b = file.readAt(0, 65536);
    if (b.size() >= 11 && b[0] == 'I' && b[1] == 'D' && b[2] == '3') {
        // The size holds seven bits a byte and leaves out the ten-byte tag header: 0, 0, 2, 1 is
        // 257, so the signature is looked for at byte 267.
        const uint64_t size = uint64_t(b[6]) << 21 | uint64_t(b[7]) << 14 | uint64_t(b[8]) << 7 | b[9];
        b = file.readAt(size + 10, 65536);
    }
    if (b.size() < 42 || b[0] != 'f' || b[1] != 'L' || b[2] != 'a' || b[3] != 'C') {
        throw DecodeError::io(Loc::translate("No es FLAC"));
    }
    const uint8_t* s = b.data() + 8;
    FLACStreamInfo info;
    info.sampleRate = int(s[10]) << 12 | int(s[11]) << 4 | s[12] >> 4;
    info.channels = ((s[12] >> 1) & 7) + 1;
    // Five bits across two bytes hold the depth minus one: 1 and 0111 make 23, so 24 bits.
    info.bitsPerSample = (((s[12] & 1) << 4) | (s[13] >> 4)) + 1;
    info.totalSamples = int64_t(s[13] & 0x0F) << 32 | int64_t(s[14]) << 24 | int64_t(s[15]) << 16 |
                        int64_t(s[16]) << 8 | s[17];
    return info;
}

}  // namespace quavel
