#include "Platform/Alsa/AlsaError.h"

#include <alsa/asoundlib.h>

namespace quavel {

AlsaError::AlsaError(std::string call, int code)
    : std::runtime_error(call + ": " + snd_strerror(code) + " (" + std::to_string(code) + ")"),
      call_(std::move(call)),
      code_(code) {}

int alsaCheck(int rc, const char* call) {
    if (rc < 0) throw AlsaError(call, rc);
    return rc;
}

}  // namespace quavel
