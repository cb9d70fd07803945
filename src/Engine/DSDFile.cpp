/*
 * The constructor reads up to 64 KiB from the start of the file and lets the first four bytes
 * choose the parser. readDsf() works from that head alone, while readDff() goes back to the file
 * for each chunk header, so its chunks may lie anywhere. Both check rate and channel count before
 * storing them and cut the length to the bytes present. Any failure throws out of the constructor,
 * so a half-filled DSDFile is not left behind.
 */
#include "Engine/DSDFile.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "Platform/ByteReader.h"
#include "Engine/DecodeError.h"
#include "Platform/ReadOnlyFile.h"
#include "Records/Loc.h"

namespace quavel {

namespace {

using Bytes = std::vector<uint8_t>;
// Sizes are unsigned 64-bit in the file but end up in int64_t fields, so larger values are refused
// or clamped.
constexpr uint64_t kInt64Max = uint64_t(std::numeric_limits<int64_t>::max());

bool idAt(const Bytes& b, size_t at, const char* id) {
    if (at > b.size() || b.size() - at < 4) return false;
    return std::equal(id, id + 4, b.begin() + long(at));
}

DecodeError ioError(const char* text) { return DecodeError::io(Loc::translate(text)); }

// DSD rates are multiples of 64 x 44.1 kHz or 64 x 48 kHz, up to DSD1024.
void checkRate(uint64_t rate) {
    // The upper limit, 49152000, also lets the rate fit the int field it is later cast to.
    const bool family = rate > 0 && (rate % (64 * 44100) == 0 || rate % (64 * 48000) == 0);
    if (!family || rate > 1024ull * 48000) {
        throw DecodeError::unsupported(Loc::translate("Frecuencia DSD %@ no soportada", {std::to_string(rate)}));
    }
}

void checkChannels(uint64_t channels, const char* missingText) {
    if (channels == 0) throw ioError(missingText);
    // Clamped before the cast, because a 32-bit count above the int range could turn negative on
    // its way into the error.
    if (channels > uint64_t(kMaxDecodeChannels)) throw tooManyChannels(int(std::min<uint64_t>(channels, 1u << 30)));
}

// Text of a DSDIFF string: UTF-8 when valid, else ISO Latin 1.
std::string textOf(const uint8_t* p, size_t n) {
    std::string s(reinterpret_cast<const char*>(p), n);
    size_t i = 0;
    bool valid = true;
    while (i < n && valid) {
        const uint8_t c = p[i];
        // The lead byte gives the sequence length: 0xC3 starts two bytes, while a stray
        // continuation byte such as 0x80 gives 0 and ends the check.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) valid = false;
        else if (len == 2 && c < 0xC2) valid = false;
        for (size_t k = 1; valid && k < len; ++k) valid = (p[i + k] & 0xC0) == 0x80;
        i += len;
    }
    if (valid) return s;
    std::string out;
    // Latin 1 codes equal the first 256 Unicode code points, so each high byte becomes two UTF-8
    // bytes: 0xE9 turns into 0xC3 0xA9.
    for (size_t k = 0; k < n; ++k) {
        const uint8_t c = p[k];
        if (c < 0x80) out += char(c);
        else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void readDsf(DSDFile& f, const Bytes& head, uint64_t fileSize) {
    f.container = DSDFile::Container::dsf;
    f.lsbFirst = true;
    // The size of the opening chunk doubles as the offset of the fmt chunk. It is compared with
    // head.size() before being subtracted from it, so the difference cannot wrap.
    const uint64_t h = ByteReader::u64le(head, 4);
    if (h > head.size() || head.size() - h < 12 || !idAt(head, size_t(h), "fmt ")) throw ioError("DSF sin bloque fmt");
    const uint64_t metadata = ByteReader::u64le(head, 20);
    const uint64_t fmtSize = ByteReader::u64le(head, size_t(h) + 4);
    const uint32_t formatId = ByteReader::u32le(head, size_t(h) + 16);
    if (formatId != 0) {
        throw DecodeError::unsupported(Loc::translate("DSF con formato %@ no soportado", {std::to_string(formatId)}));
    }
    // The fields the decoder depends on must lie inside the fmt chunk we hold.
    if (fmtSize < 48 || fmtSize > head.size() - h) throw ioError("DSF sin bloque fmt");
    const uint64_t channels = ByteReader::u32le(head, size_t(h) + 24);
    const uint64_t rate = ByteReader::u32le(head, size_t(h) + 28);
    const uint64_t sampleCount = ByteReader::u64le(head, size_t(h) + 36);
    const uint64_t blockSize = ByteReader::u32le(head, size_t(h) + 44);
    checkChannels(channels, "DSF sin bloque fmt");
    checkRate(rate);
    // The block size limit bounds the group the decoder loads in one read: with 32 channels, 65536
    // bytes each make 2 MiB.
    if (blockSize == 0 || blockSize > 65536 || sampleCount > kInt64Max) throw ioError("DSF sin bloque fmt");
    // Cannot overflow: h and fmtSize were both held to the size of head.
    const uint64_t d = h + fmtSize;
    if (d > head.size() || head.size() - d < 12 || !idAt(head, size_t(d), "data")) throw ioError("DSF sin bloque data");

    f.channels = int(channels);
    f.dsdRate = int(rate);
    f.blockSize = int(blockSize);
    f.dataOffset = d + 12;
    // A header that promises more than the file holds (a cut download) is
    // trimmed to the whole block groups present, so the length stays true.
    const uint64_t group = blockSize * channels;
    // With stereo blocks of 4096 a group is 8192 bytes, so 20000 bytes present hold two whole
    // groups, or 8192 bytes per channel.
    const uint64_t present = fileSize > f.dataOffset ? (fileSize - f.dataOffset) / group * blockSize : 0;
    f.bytesPerChannel = int64_t(std::min(sampleCount / 8, present));
    if (metadata != 0) {
        f.id3Offset = metadata;
        // The tag is taken to run to the end of the file; an offset at or past the end leaves size
        // 0.
        f.id3Size = fileSize > metadata ? int64_t(std::min(fileSize - metadata, kInt64Max)) : 0;
    }
}

// visit() is called before the size is tested, so z may exceed the buffer and a visitor must check
// its own reads.
void walkSubChunks(const Bytes& b, size_t start, const std::function<void(const std::string&, size_t p, uint64_t z)>& visit) {
    size_t a = start;
    while (a <= b.size() && b.size() - a >= 12) {
        const std::string id(b.begin() + long(a), b.begin() + long(a) + 4);
        const uint64_t z = ByteReader::u64be(b, a + 4);
        const size_t p = a + 12;
        visit(id, p, z);
        if (z > b.size() - p) break;  // the next header would lie beyond what we read
        // Chunks are padded to an even length, with the pad byte not counted in z: z = 5 moves on
        // by 12 + 6. The break above also keeps this sum from wrapping.
        a = p + size_t(z) + (z & 1);
    }
}

void readDff(DSDFile& f, ReadOnlyFile& file, const Bytes& head, uint64_t fileSize) {
    f.container = DSDFile::Container::dff;
    f.lsbFirst = false;
    f.blockSize = 1;
    uint64_t rate = 0, channels = 0, dataOffset = 0, dataSize = 0;
    std::string compression = "DSD ";
    const uint64_t formSize = ByteReader::u64be(head, 4);
    if (formSize > kInt64Max - 12) throw ioError("DFF incompleto");
    const uint64_t end = std::min(formSize + 12, fileSize);

    // The first chunk follows the form's 4-byte id, 8-byte size and 4-byte type.
    uint64_t pos = 16;
    int chunks = 0;
    while (pos + 12 <= end) {
        // Real files have a handful of chunks; a file of endless empty ones is damaged.
        if (++chunks > 4096) throw ioError("DFF incompleto");
        const Bytes header = file.readAt(pos, 12);
        if (header.size() < 12) break;
        const std::string id(header.begin(), header.begin() + 4);
        const uint64_t s = ByteReader::u64be(header, 4);
        // Leaves room for the 12-byte header and a pad byte, so the step to the next chunk stays
        // within int64_t.
        if (s > kInt64Max - pos - 13) throw ioError("DFF incompleto");
        if (id == "PROP") {
            // The size comes from the file, so the amount loaded is capped at 1 MiB.
            const Bytes prop = file.readAt(pos + 12, size_t(std::min<uint64_t>(s, 1 << 20)));
            if (prop.size() >= 16) {
                walkSubChunks(prop, 4, [&](const std::string& sub, size_t p, uint64_t) {
                    if (sub == "FS  ") rate = ByteReader::u32be(prop, p);
                    else if (sub == "CHNL") channels = ByteReader::u16be(prop, p);
                    else if (sub == "CMPR" && p + 4 <= prop.size()) {
                        const std::string type(prop.begin() + long(p), prop.begin() + long(p) + 4);
                        if (std::all_of(type.begin(), type.end(), [](char c) { return uint8_t(c) < 0x80; }))
                            compression = type;
                    }
                });
            }
        } else if (id == "DSD ") {
            dataOffset = pos + 12;
            dataSize = s;
        } else if (id == "DST ") {
            // Compressed sound is recognised by its own chunk as well as by the type named inside
            // PROP.
            compression = "DST ";
        } else if (id == "DIIN") {
            const Bytes diin = file.readAt(pos + 12, size_t(std::min<uint64_t>(s, 65536)));
            if (diin.size() >= 12) {
                walkSubChunks(diin, 0, [&](const std::string& sub, size_t p, uint64_t) {
                    if (sub != "DITI" && sub != "DIAR") return;
                    const uint64_t n = ByteReader::u32be(diin, p);
                    // The p + 4 test comes first, as the subtraction after it would wrap for a
                    // string cut off inside its length field.
                    if (p + 4 > diin.size() || n > diin.size() - p - 4) return;
                    std::string text = textOf(diin.data() + p + 4, size_t(n));
                    (sub == "DITI" ? f.dffTitle : f.dffArtist) = std::move(text);
                });
            }
        } else if (id == "ID3 ") {
            f.id3Offset = pos + 12;
            f.id3Size = int64_t(s);
        }
        pos = pos + 12 + s + (s & 1);
    }
    // Comes before the completeness test: a DST file without a "DSD " chunk has dataOffset 0 and
    // would otherwise be reported as incomplete rather than unsupported.
    if (compression.rfind("DST", 0) == 0) {
        throw DecodeError::unsupported(Loc::translate("DFF comprimido con DST: la descompresión DST no está soportada en esta versión."));
    }
    if (rate == 0 || channels == 0 || dataOffset == 0) throw ioError("DFF incompleto");
    checkChannels(channels, "DFF incompleto");
    checkRate(rate);
    f.dsdRate = int(rate);
    f.channels = int(channels);
    f.dataOffset = dataOffset;
    // Trimmed to what the file holds, as for DSF.
    const uint64_t present = fileSize > dataOffset ? fileSize - dataOffset : 0;
    // Bytes of the channels alternate, so the division drops an incomplete last group: 10001 bytes
    // in stereo give 5000 each.
    f.bytesPerChannel = int64_t(std::min(dataSize, present) / channels);
}

}  // namespace

DSDFile::DSDFile(const std::string& path) : url(path) {
    ReadOnlyFile file = ReadOnlyFile::openOrThrow(path);
    const Bytes head = file.readAt(0, 65536);
    if (head.size() < 16) throw ioError("Archivo DSD vacío");
    const uint64_t size = std::max<uint64_t>(file.size(), head.size());
    if (idAt(head, 0, "DSD ")) readDsf(*this, head, size);
    else if (idAt(head, 0, "FRM8")) readDff(*this, file, head, size);
    else throw ioError("No es un archivo DSD");
}

}  // namespace quavel
