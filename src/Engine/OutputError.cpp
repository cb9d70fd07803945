/*
 * Builds the output's errors through one private constructor, which fixes the translated
 * description; the factories then set the flags that OutputUnit::settle() reads to decide whether
 * a stream is given up.
 */
#include "Engine/OutputError.h"

#include <cerrno>

#include "Records/Loc.h"

namespace quavel {

// The description reads step_, not the moved-from parameter; this holds because step_ is declared
// before description_.
OutputError::OutputError(std::string step, int status)
    : step_(std::move(step)),
      status_(status),
      description_(Loc::translate("%@ falló (error ALSA %@)", {step_, std::to_string(status)})) {}

OutputError OutputError::alsa(std::string step, int status) { return OutputError(std::move(step), status); }

OutputError OutputError::unavailable(std::string step, int status, std::string detail) {
    OutputError e(std::move(step), status);
    e.unavailable_ = true;
    e.detail_ = std::move(detail);
    return e;
}

OutputError OutputError::stalled(std::string detail) {
    OutputError e("snd_pcm_wait", -EAGAIN);
    e.stalled_ = true;
    e.detail_ = std::move(detail);
    return e;
}

OutputError OutputError::unanswered(std::string detail) {
    // Built on stalled(), so deviceStalled() is true here as well.
    OutputError e = stalled(std::move(detail));
    e.unanswered_ = true;
    return e;
}

OutputError OutputError::lost(std::string detail) {
    OutputError e("snd_pcm_writei", -EBADFD);
    e.lost_ = true;
    e.detail_ = std::move(detail);
    return e;
}

}  // namespace quavel
