/*
 * Opens a card's mixer, settles on one playback volume element and converts between its raw steps
 * and a 0 to 1 scale. The choice is made once, on opening, and the volume calls then use that
 * element alone. The element belongs to the mixer handle, so both pointers move together and
 * closing the handle ends both.
 */
#include "Platform/Alsa/AlsaMixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/Alsa/AlsaError.h"

namespace quavel {

AlsaMixer AlsaMixer::open(const std::string& card) {
    // m owns the handle once it is open, so a check that throws further down still closes it.
    AlsaMixer m;
    alsaCheck(snd_mixer_open(&m.mixer_, 0), "snd_mixer_open");
    alsaCheck(snd_mixer_attach(m.mixer_, card.c_str()), "snd_mixer_attach");
    alsaCheck(snd_mixer_selem_register(m.mixer_, nullptr, nullptr), "snd_mixer_selem_register");
    alsaCheck(snd_mixer_load(m.mixer_), "snd_mixer_load");
    snd_mixer_elem_t* first = nullptr;
    // Starts above every rank, so the first preferred name wins until a better one comes: "PCM"
    // (1) gives way to "Master" (0). Of two elements with the same name the earlier one stays.
    int bestRank = 100;
    static const char* const kPreferred[] = {"Master", "PCM", "Speaker", "Headphone"};
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(m.mixer_); e; e = snd_mixer_elem_next(e)) {
        if (!snd_mixer_selem_is_active(e) || !snd_mixer_selem_has_playback_volume(e)) continue;
        if (!first) first = e;
        const std::string name = snd_mixer_selem_get_name(e);
        for (int rank = 0; rank < 4; ++rank)
            if (name == kPreferred[rank] && rank < bestRank) {
                bestRank = rank;
                m.elem_ = e;
            }
    }
    if (!m.elem_) m.elem_ = first;
    return m;
}

AlsaMixer::AlsaMixer(AlsaMixer&& other) noexcept
    : mixer_(std::exchange(other.mixer_, nullptr)), elem_(std::exchange(other.elem_, nullptr)) {}

AlsaMixer& AlsaMixer::operator=(AlsaMixer&& other) noexcept {
    if (this != &other) {
        if (mixer_) snd_mixer_close(mixer_);
        mixer_ = std::exchange(other.mixer_, nullptr);
        elem_ = std::exchange(other.elem_, nullptr);
    }
    return *this;
}

AlsaMixer::~AlsaMixer() {
    if (mixer_) snd_mixer_close(mixer_);
}

std::optional<float> AlsaMixer::volume() const {
    if (!elem_) return std::nullopt;
    long lo = 0, hi = 0, v = 0;
    // An empty range also ends here, which keeps the division below from dividing by zero.
    if (snd_mixer_selem_get_playback_volume_range(elem_, &lo, &hi) < 0 || hi <= lo) return 0.0f;
    if (snd_mixer_selem_get_playback_volume(elem_, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0) return 0.0f;
    return float(v - lo) / float(hi - lo);
}

std::optional<double> AlsaMixer::volumeDB() const {
    if (!elem_) return std::nullopt;
    long centi = 0;  // hundredths of a dB
    if (snd_mixer_selem_get_playback_dB(elem_, SND_MIXER_SCHN_FRONT_LEFT, &centi) < 0) return std::nullopt;
    return double(centi) / 100.0;
}

bool AlsaMixer::setVolume(float scalar) {
    // NaN is refused here because clamp would let it through to lround.
    if (!elem_ || !std::isfinite(scalar)) return false;
    long lo = 0, hi = 0;
    if (snd_mixer_selem_get_playback_volume_range(elem_, &lo, &hi) < 0) return false;
    // Over a range of 0 to 87, 0.5 gives 43.5, which rounds to step 44; volume() then reads back
    // about 0.506.
    const long v = lo + std::lround(double(std::clamp(scalar, 0.0f, 1.0f)) * double(hi - lo));
    return snd_mixer_selem_set_playback_volume_all(elem_, v) == 0;
}

}  // namespace quavel
