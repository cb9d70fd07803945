#pragma once
// Small DSF and DSDIFF files for tests: headers written byte by byte around
// the sample bytes a test chooses, with switches for the damaged variants.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quavel::test {

// Per-channel DSD bytes in time order, each byte's earliest bit first in the
// container's own bit order (bit 0 for DSF, bit 7 for DSDIFF).
using DsdChannels = std::vector<std::vector<uint8_t>>;

struct DsfOptions {
    int rate = 2822400;
    uint32_t blockSize = 4096;
    uint32_t formatId = 0;
    std::optional<uint32_t> channelsOverride;  // what the header claims
    std::optional<uint64_t> sampleCountOverride;
    uint64_t dsdChunkSize = 28;
    uint64_t fmtChunkSize = 52;
    std::string id3;                           // appended as the metadata chunk when not empty
    std::optional<uint64_t> metadataOffsetOverride;
};

struct DffOptions {
    int rate = 2822400;
    bool withFs = true;
    std::string compression = "DSD ";
    std::string oddComment;                    // a COMT chunk of odd size before the data, when not empty
    std::string title;                         // DITI, raw bytes
    std::string artist;                        // DIAR, raw bytes
    std::optional<uint16_t> channelsOverride;
    std::optional<uint64_t> dataSizeOverride;
    std::string id3;
};

std::string dsfBytes(const DsdChannels& channels, const DsfOptions& options = {});
std::string dffBytes(const DsdChannels& channels, const DffOptions& options = {});

// `channels` x `bytes` bytes of a counter pattern that differs per channel.
DsdChannels countingChannels(int channels, size_t bytes);

// The byte with its bit order reversed (DSF <-> DSDIFF).
uint8_t reverseBits(uint8_t b);

}  // namespace quavel::test
