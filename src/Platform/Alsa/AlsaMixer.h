#pragma once
// Owner of one card's mixer, reduced to the playback volume control the
// output device is heard through.

#include <optional>
#include <string>

typedef struct _snd_mixer snd_mixer_t;
typedef struct _snd_mixer_elem snd_mixer_elem_t;

namespace quavel {

class AlsaMixer {
public:
    AlsaMixer() = default;
    // Opens the mixer of a card ("hw:CARD=<id>") and picks its main playback
    // volume element (Master, then PCM, Speaker, Headphone, then the first
    // with a playback volume). Throws AlsaError when the mixer cannot be opened.
    static AlsaMixer open(const std::string& card);
    AlsaMixer(AlsaMixer&& other) noexcept;
    AlsaMixer& operator=(AlsaMixer&& other) noexcept;
    AlsaMixer(const AlsaMixer&) = delete;
    AlsaMixer& operator=(const AlsaMixer&) = delete;
    ~AlsaMixer();

    bool hasVolume() const { return elem_ != nullptr; }
    // The element's volume, 0 to 1 over its range; nullopt without one.
    std::optional<float> volume() const;
    // The element's level in dB (front left); nullopt without one or when it has no dB scale.
    std::optional<double> volumeDB() const;
    // Sets every channel of the element; false when there is none or it fails.
    bool setVolume(float scalar);

private:
    snd_mixer_t* mixer_ = nullptr;
    snd_mixer_elem_t* elem_ = nullptr;
};

}  // namespace quavel
