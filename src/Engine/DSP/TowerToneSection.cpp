/*
 * Turns a TowerTone into filter stages and a balance stage, keeping no state between calls. The
 * test in engaged() gates both the stages and the boost figure, while appendStages() and
 * peakBoostDB() each build their filters from bands(), so the sound and the headroom taken off for
 * it follow the same list. The text of summary() comes from the same small predicates that decide
 * engagement.
 */
#include "Engine/DSP/TowerToneSection.h"

#include "Engine/DSP/Biquad.h"
#include "Engine/DSP/DSPStages.h"
#include "Records/Loc.h"

#include <algorithm>
#include <cmath>

namespace quavel::TowerToneSection {

namespace {

bool allFlat(const std::vector<double>& gains) {
    return std::all_of(gains.begin(), gains.end(), [](double g) { return std::fabs(g) <= 0.001; });
}

EQBand makeBand(EQFilterType type, double frequency, double gainDB, double q) {
    EQBand band;
    band.type = type;
    band.frequency = frequency;
    band.gainDB = gainDB;
    band.q = q;
    return band;
}

bool tonesSet(const TowerTone& t) { return std::fabs(t.bass) > 0.05 || std::fabs(t.treble) > 0.05; }
bool balanceSet(const TowerTone& t) { return std::fabs(t.balance) > 0.001; }
bool graphicActive(const TowerTone& t) { return t.eqOn && !eqFlat(t); }

}  // namespace

std::vector<EQBand> bands(const TowerTone& tone, int channel) {
    std::vector<EQBand> out;
    if (tone.eqOn) {
        const auto& gains = channel == 0 ? tone.left : tone.right;
        // A gain array shorter than ten leaves out the bands it does not reach; entries past the
        // tenth are ignored.
        const size_t n = std::min(gains.size(), kBandFrequencies.size());
        for (size_t i = 0; i < n; ++i)
            if (std::fabs(gains[i]) > 0.001) out.push_back(makeBand(EQFilterType::peak, kBandFrequencies[i], gains[i], 1.41));
    }
    // Loudness is added to the bass setting and the sum decides whether a shelf is made: a bass of
    // 3 gives one shelf of 8 dB at 80 Hz, while a bass of -5 cancels to 0 and gives none.
    const double bass = tone.bass + (tone.loudness ? 5.0 : 0.0);
    if (std::fabs(bass) > 0.05)
        out.push_back(makeBand(EQFilterType::lowShelf, tone.loudness ? 80 : 100, bass, 0.707));
    const double treble = tone.treble + (tone.loudness ? 2.5 : 0.0);
    if (std::fabs(treble) > 0.05)
        out.push_back(makeBand(EQFilterType::highShelf, tone.loudness ? 12000 : 10000, treble, 0.707));
    return out;
}

bool eqFlat(const TowerTone& tone) { return allFlat(tone.left) && allFlat(tone.right); }

bool engaged(const TowerTone& tone) {
    if (tone.direct) return false;
    return graphicActive(tone) || tonesSet(tone) || tone.loudness || balanceSet(tone);
}

double peakBoostDB(const TowerTone& tone) {
    if (!engaged(tone)) return 0;
    constexpr double kRate = 48000;
    double peak = 0;
    for (int channel = 0; channel < 2; ++channel) {
        std::vector<BiquadCoefficients> filters;
        for (const auto& band : bands(tone, channel)) filters.emplace_back(band, kRate);
        // Log-spaced points over three decades: i = 0 is 20 Hz, 32 is 200 Hz and 96 is 20 kHz. The
        // filters run in series, so their dB gains add. Since peak starts at 0, a channel that
        // only cuts cannot lower the result.
        for (int i = 0; i <= 96; ++i) {
            const double f = 20 * std::pow(1000.0, i / 96.0);
            double sum = 0;
            for (const auto& c : filters) sum += c.magnitudeDB(f, kRate);
            peak = std::max(peak, sum);
        }
    }
    return peak;
}

std::string summary(const TowerTone& tone) {
    std::vector<std::string> parts;
    if (graphicActive(tone)) parts.push_back("EQ");
    if (tonesSet(tone)) parts.push_back(Loc::translate("tonos"));
    if (tone.loudness) parts.push_back("loudness");
    if (balanceSet(tone)) parts.push_back("balance");
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : " · ") + p;
    return text;
}

std::string statusLine(const TowerTone& tone) { return Loc::translate("Torre Hi-Fi") + " · " + summary(tone); }

double appendStages(const TowerTone& tone, double sampleRate, int channels,
                    std::vector<std::unique_ptr<DSPStage>>& stages) {
    if (!engaged(tone)) return 0;
    // A mono stream gets the left filters only, and channels past the second get none.
    for (int ch = 0; ch < std::min(channels, 2); ++ch)
        for (const auto& band : bands(tone, ch))
            stages.push_back(std::make_unique<ChannelBiquadStage>(BiquadCoefficients(band, sampleRate), ch));
    if (balanceSet(tone)) stages.push_back(std::make_unique<BalanceStage>(BalanceStage::fromBalance(tone.balance)));
    return peakBoostDB(tone);
}

}  // namespace quavel::TowerToneSection
