/*
 * Turns negative ALSA return codes into exceptions that read like "snd_pcm_open: No such file or
 * directory (-2)".
 */
#include "Platform/Alsa/AlsaError.h"

#include <alsa/asoundlib.h>

namespace quavel {

AlsaError::AlsaError(std::string call, int code)
    : CallError(call, code, call + ": " + snd_strerror(code) + " (" + std::to_string(code) + ")") {}

std::string AlsaError::reason() const { return snd_strerror(code()); }

int alsaCheck(int rc, const char* call) {
    if (rc < 0) throw AlsaError(call, rc);
    return rc;
}

}  // namespace quavel
