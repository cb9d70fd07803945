#pragma once
// Texts of the tower's amber displays.

#include <string>

namespace quavel::TowerFormat {

// "44,1 kHz / 16 BIT", or "… / LOSSY" for bits below 1; the kHz part is "—" for no rate.
std::string pcm(double rate, int bits);
// Whole seconds as "mm:ss", minutes not capped; negatives and non-numbers show 00:00.
std::string mmss(double seconds);

}  // namespace quavel::TowerFormat
