/*
 * Wraps FFmpeg's dictionary calls, with check() turning an option that cannot be stored into an
 * FfmpegError.
 */
#include "Platform/Ffmpeg/Dictionary.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <mutex>

#include "Platform/Ffmpeg/FfmpegError.h"

namespace quavel::ffmpeg {

void quietLogs() {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
}

Options::~Options() { av_dict_free(&dict_); }

void Options::set(const char* key, const char* value) { check(av_dict_set(&dict_, key, value, 0), "av_dict_set"); }

void forEachEntry(const AVDictionary* dict, const std::function<void(std::string_view, std::string_view)>& fn) {
    // A null e starts the walk; handing back the last entry moves it on to the next.
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) fn(e->key, e->value);
}

}  // namespace quavel::ffmpeg
