#pragma once
// FFmpeg's key-value dictionaries: an owner for the options passed to an
// open call, and a walk over the metadata a file carries. Also the one
// switch that keeps FFmpeg's own log quiet.

#include <functional>
#include <memory>
#include <string_view>

#include "Platform/Ffmpeg/Handles.h"

namespace quavel::ffmpeg {

// FFmpeg's failures come back as error codes; its own log would only repeat
// them on stderr. Called before the first open; any thread, once is enough.
void quietLogs();

// Owns one AVDictionary of options; an open call takes what it uses and
// leaves the rest, freed here.
class Options {
public:
    Options() = default;
    ~Options();
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    // Throws FfmpegError("av_dict_set", …).
    void set(const char* key, const char* value);
    AVDictionary** get() { return &dict_; }

private:
    AVDictionary* dict_ = nullptr;
};

// Calls fn for each entry of dict, in order.
void forEachEntry(const AVDictionary* dict, const std::function<void(std::string_view key, std::string_view value)>& fn);

}  // namespace quavel::ffmpeg
