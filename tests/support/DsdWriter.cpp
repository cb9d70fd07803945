/*
 * Builds DSF and DSDIFF files in memory from per-channel bytes. Sizes and offsets are computed
 * from the bytes really written, and an override replaces only the number the header states, so
 * the data behind a false header stays intact. DSF numbers go out low byte first through le,
 * DSDIFF numbers high byte first through be.
 */
#include "support/DsdWriter.h"

namespace quavel::test {

namespace {

void le(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
}
void be(std::string& s, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
}
// The size field counts the body alone, not the pad byte that keeps the next chunk on an even
// offset: a 3-byte body adds 8 + 4 + 3 + 1 = 16 bytes.
void chunk(std::string& s, const std::string& id, const std::string& body) {
    s += id;
    be(s, body.size(), 8);
    s += body;
    if (body.size() % 2) s += '\0';
}

}  // namespace

uint8_t reverseBits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r |= uint8_t(((b >> i) & 1) << (7 - i));
    return r;
}

// i * 7 repeats after 256 bytes, so i / 256 shifts each further run: in channel 0, byte 0 is 0 and
// byte 256 is 1. Swapped channels or misplaced blocks therefore show.
DsdChannels countingChannels(int channels, size_t bytes) {
    DsdChannels out(static_cast<size_t>(channels), std::vector<uint8_t>(bytes));
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < bytes; ++i) out[size_t(c)][i] = uint8_t(i * 7 + size_t(c) * 101 + i / 256);
    return out;
}

std::string dsfBytes(const DsdChannels& channels, const DsfOptions& o) {
    const size_t ch = channels.size();
    const size_t perChannel = ch ? channels[0].size() : 0;
    // Rounds up, as DSF stores whole blocks: 5000 bytes in blocks of 4096 give 2, the second
    // filled with 3192 zeros. The sample count below, 40000 bits, tells the reader where the music
    // ends.
    const size_t blocks = (perChannel + o.blockSize - 1) / (o.blockSize ? o.blockSize : 1);
    std::string data;
    for (size_t b = 0; b < blocks; ++b)
        for (size_t c = 0; c < ch; ++c)
            for (size_t i = 0; i < o.blockSize; ++i) {
                const size_t at = b * o.blockSize + i;
                data += char(at < perChannel ? channels[c][at] : 0);
            }
    std::string fmt;
    fmt += "fmt ";
    le(fmt, o.fmtChunkSize, 8);
    le(fmt, 1, 4);
    le(fmt, o.formatId, 4);
    le(fmt, 2, 4);
    le(fmt, o.channelsOverride.value_or(uint32_t(ch)), 4);
    le(fmt, uint32_t(o.rate), 4);
    le(fmt, 1, 4);
    le(fmt, o.sampleCountOverride.value_or(uint64_t(perChannel) * 8), 8);
    le(fmt, o.blockSize, 4);
    le(fmt, 0, 4);
    // A stated size other than 52 moves where the data chunk is looked for.
    if (o.fmtChunkSize < 4096) fmt.resize(size_t(o.fmtChunkSize), '\0');
    std::string out = "DSD ";
    const uint64_t total = o.dsdChunkSize + fmt.size() + 12 + data.size() + o.id3.size();
    // Uses the real length of fmt, not the stated one, so the offset points at the id3 bytes even
    // when fmtChunkSize is too large to be padded out.
    const uint64_t metadata = o.id3.empty() ? 0 : o.dsdChunkSize + fmt.size() + 12 + data.size();
    le(out, o.dsdChunkSize, 8);
    le(out, total, 8);
    le(out, o.metadataOffsetOverride.value_or(metadata), 8);
    out.resize(size_t(o.dsdChunkSize), '\0');
    out += fmt;
    out += "data";
    le(out, 12 + data.size(), 8);
    out += data;
    out += o.id3;
    return out;
}

std::string dffBytes(const DsdChannels& channels, const DffOptions& o) {
    const size_t ch = channels.size();
    const size_t perChannel = ch ? channels[0].size() : 0;
    std::string body = "DSD ";
    std::string fver;
    be(fver, 0x01050000, 4);
    chunk(body, "FVER", fver);

    std::string prop = "SND ";
    if (o.withFs) {
        std::string fs;
        be(fs, uint32_t(o.rate), 4);
        chunk(prop, "FS  ", fs);
    }
    std::string chnl;
    be(chnl, o.channelsOverride.value_or(uint16_t(ch)), 2);
    for (size_t c = 0; c < ch; ++c) chnl += c == 0 ? "SLFT" : c == 1 ? "SRGT" : "C00" + std::to_string(c % 10);
    chunk(prop, "CHNL", chnl);
    std::string cmpr = o.compression;
    const std::string name = o.compression == "DSD " ? "not compressed" : "DST Encoded";
    // The name is preceded by its length in one byte. "not compressed" gives 4 + 1 + 14 = 19
    // bytes, so a zero makes it 20; this pad is part of the chunk's size.
    cmpr += char(name.size());
    cmpr += name;
    if (cmpr.size() % 2) cmpr += '\0';
    chunk(prop, "CMPR", cmpr);
    chunk(body, "PROP", prop);

    if (!o.oddComment.empty()) chunk(body, "COMT", o.oddComment.size() % 2 ? o.oddComment : o.oddComment + "!");
    if (!o.title.empty() || !o.artist.empty()) {
        std::string diin;
        auto text = [&](const char* id, const std::string& t) {
            if (t.empty()) return;
            std::string b;
            be(b, t.size(), 4);
            b += t;
            chunk(diin, id, b);
        };
        text("DIAR", o.artist);
        text("DITI", o.title);
        chunk(body, "DIIN", diin);
    }
    std::string data;
    for (size_t i = 0; i < perChannel; ++i)
        for (size_t c = 0; c < ch; ++c) data += char(channels[c][i]);
    // Written without chunk() because the stated size may be overridden; the padding still follows
    // the real size.
    body += "DSD ";
    be(body, o.dataSizeOverride.value_or(data.size()), 8);
    body += data;
    if (data.size() % 2) body += '\0';
    if (!o.id3.empty()) chunk(body, "ID3 ", o.id3);

    std::string out = "FRM8";
    be(out, body.size(), 8);
    return out + body;
}

}  // namespace quavel::test
