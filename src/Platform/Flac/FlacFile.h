#pragma once
// A native FLAC file decoded by libFLAC, for the sample depths FFmpeg does not
// decode (above 24 bits): interleaved 32-bit integers of full scale 2^31 (the
// source's bits at the top, the rest zero), or floats, at the file's own rate.
// Length and seeks are exact to the frame: the length is the sample count of
// the stream information, or, where the encoder did not know it (one writing
// to a pipe), the end of the last whole frame, decoded from the end of the
// file: bytes after it that are no frame (a tag appended, a last frame cut
// short) end the stream. A seek starts the next read on the frame asked for.
// A frame libFLAC finds damaged before the end is an error, never passed over. The file is read
// through ReadOnlyFile, so a FIFO or device cannot hang the reader. Used by
// one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CallError.h"
#include "Platform/ReadOnlyFile.h"

namespace quavel::flac {

class FlacError : public CallError {
public:
    // code: the libFLAC status the call ended with.
    FlacError(std::string call, int code, std::string description, int systemError = 0);
    const std::string& description() const { return description_; }  // libFLAC's meaning (English)
    // The errno a read of the file failed with; 0 for libFLAC's own failures.
    int systemError() const { return systemError_; }
    // The file holds no FLAC stream libFLAC recognises.
    bool notFlac() const { return notFlac_; }

private:
    friend class FlacFile;
    std::string description_;
    int systemError_ = 0;
    bool notFlac_ = false;
};

struct StreamInfo {
    double sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
};

class FlacFile {
public:
    // Opens the file and reads its stream information (and, where it states
    // no length, the last frames). Throws std::system_error when the file
    // cannot be opened, FlacError when it holds no FLAC stream or cannot be read.
    explicit FlacFile(const std::string& path);
    ~FlacFile();
    FlacFile(const FlacFile&) = delete;
    FlacFile& operator=(const FlacFile&) = delete;

    const StreamInfo& info() const { return info_; }
    int64_t length() const { return length_; }
    int64_t position() const { return position_; }

    // Up to maxFrames interleaved frames; fewer only at the end, 0 when nothing
    // is left. Throws FlacError on a read failure or a damaged frame.
    int64_t read(int32_t* out, int64_t maxFrames);
    int64_t read(float* out, int64_t maxFrames);
    // The next read starts at `frame`, clamped into 0 ... length. Throws FlacError.
    void seek(int64_t frame);

private:
    struct Callbacks;  // libFLAC's calls back into the file
    struct Decoder;
    template <typename Sample>
    int64_t readFrames(Sample* out, int64_t maxFrames);
    bool decodeNext();  // one more frame into pending_; false at the end of the stream
    void throwIfFailed(const char* call);
    int64_t lengthFromEnd();  // the end of the last whole frame; 0 when none is found

    // The frames found by lengthFromEnd, as libFLAC hands them over.
    struct EndScan {
        int64_t end = 0;             // the end of the last whole frame found
        bool frameDamaged = false;   // the frame being decoded failed its checksum
    };
    static constexpr uint64_t kEndWindowBytes = 256 * 1024;

    ReadOnlyFile file_;
    std::string path_;
    uint64_t size_ = 0;
    uint64_t offset_ = 0;  // where libFLAC reads next
    std::unique_ptr<Decoder> decoder_;
    StreamInfo info_;
    int shift_ = 0;                     // 32 - bits per sample
    int64_t length_ = 0;
    EndScan* endScan_ = nullptr;        // set while lengthFromEnd decodes
    int64_t position_ = 0;
    std::vector<int32_t> pending_;      // interleaved samples of the last frame decoded
    size_t pendingStart_ = 0, pendingEnd_ = 0;
    std::optional<int> damage_;         // the first damage libFLAC reported, as its status
    int readErrno_ = 0;
    bool seeking_ = false;
    bool shapeChanged_ = false;         // a frame of another channel count or depth than the stream's
};

}  // namespace quavel::flac
