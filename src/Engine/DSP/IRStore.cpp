/*
 * Keeps impulse-response files in one folder and turns them into normalised, rate-converted
 * responses held in memory per file and rate. request() answers from items_ or queues one job per
 * key, which reads, cuts, normalises and converts the response, then stores it. items_, failed_
 * and inFlight_ are guarded by lock_, which is not held during the slow work. Each finished job
 * raises generation_ and wakes waiting requests, whether it succeeded or not. info() reads the
 * file afresh and measures it without touching the cache.
 */
#include "Engine/DSP/IRStore.h"

#include "Platform/Fftw/RealFft.h"
#include "Engine/DSP/IRError.h"
#include "Engine/DecoderFactory.h"
#include "Records/Loc.h"
#include "Records/Uuid.h"
#include "Platform/Paths.h"
#include "Platform/Soxr/Resampler.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <optional>

namespace quavel {

namespace {

// Upper bound on what readRaw() decodes: 960000 frames at 48 kHz.
constexpr double kReadSeconds = 20;
constexpr double kPreparedSeconds = 8;
// Files of 16 frames or fewer are refused on import.
constexpr size_t kMinImportFrames = 17;
// Room before a converted response for the converter's ringing ahead of the
// first tap (about 3 ms at very high quality), with a wide margin.
constexpr double kLeadSeconds = 0.01;
// Below this fraction of a channel's peak (−140 dB) the ringing is silence.
constexpr float kSilentFraction = 1e-7f;

// Frames of silence put before a response that is converted, at its own rate
// and at the new one: a whole number of frames at both rates where the rates
// allow it without a much longer lead, so that time zero falls on a frame.
struct LeadPad {
    size_t in = 0;
    size_t out = 0;
};

LeadPad leadPadFor(double from, double to) {
    // For 44100 to 48000 Hz, least is 480 and the rates reduce to 147:160. Three steps give 441
    // frames in and 480 out, both exactly 10 ms.
    const auto least = (long long)(std::ceil(to * kLeadSeconds));
    const long long a = std::llround(from), b = std::llround(to);
    if (double(a) == from && double(b) == to) {
        const long long g = std::gcd(a, b), stepIn = a / g, stepOut = b / g;
        const long long steps = (least + stepOut - 1) / stepOut;
        // Rates with a small common divisor need a long step; past four times the wanted lead the
        // rounded pad below is used instead.
        if (steps * stepOut <= 4 * least) return {size_t(steps * stepIn), size_t(steps * stepOut)};
    }
    const auto in = size_t(std::ceil(double(least) * from / to));
    return {in, size_t(std::llround(double(in) * to / from))};
}

std::string keyFor(const std::string& file, double rate) {
    // The rate's fraction is dropped, so rates within the same whole hertz share an entry.
    return file + "|" + std::to_string(static_cast<long long>(rate));
}

size_t fftSizeFor(size_t length, size_t cap) {
    size_t n = 1;
    while (n < std::max<size_t>(length, 16384)) n <<= 1;
    // A length of 20000 gives 32768. When the cap is below the length, the transform covers only
    // the first cap samples.
    return std::min(n, cap);
}

IRError unreadable() { return IRError("Quavel", 2, Loc::translate("No se pudo leer el filtro.")); }

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    // Resolves symbolic links; an empty result means the path could not be resolved.
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

IRStore::IRStore(std::string folder) : folder_(std::move(folder)) {}

// Jobs that start after this skip the preparation but still settle their key.
IRStore::~IRStore() { stopping_ = true; }

IRStore& IRStore::shared() {
    static IRStore store(Paths::supportDir() + "/IR");
    return store;
}

std::string IRStore::dir() const {
    Paths::makeDirs(folder_);
    return folder_;
}

std::optional<std::string> IRStore::storedPath(const std::string& file) const {
    // Stored settings could name "../x": only a plain name inside the folder is read.
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos ||
        file.find('\0') != std::string::npos)
        return std::nullopt;
    const std::string folder = realPath(dir());
    const std::string path = realPath(folder_ + "/" + file);
    // The slash belongs to the comparison: without it a sibling such as "IR2" would pass as being
    // inside "IR". Since links are resolved first, a link leading out of the folder is refused
    // too.
    if (folder.empty() || path.empty() || path.compare(0, folder.size() + 1, folder + "/") != 0) return std::nullopt;
    if (path.find('/', folder.size() + 1) != std::string::npos) return std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return path;
}

IRStore::Imported IRStore::importFile(const std::string& path) {
    // Opening the file with the decoder comes before the copy, so a file that can't be opened or
    // is too short leaves nothing in the folder.
    if (DecoderFactory::openPcm(path)->totalFrames() < int64_t(kMinImportFrames)) throw IRError("Quavel", 1, Loc::translate("El archivo está vacío."));

    const std::filesystem::path picked(path);
    std::string ext = picked.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext.empty()) ext = "wav";
    Imported result;
    // A random name lets the same file be imported twice without a clash; the original stem
    // survives only in result.name.
    result.file = Uuid::random().text() + "." + ext;
    result.name = picked.stem().string();
    std::filesystem::copy_file(picked, std::filesystem::path(dir()) / result.file);
    return result;
}

RawIR IRStore::readRaw(const std::string& file) {
    const auto path = storedPath(file);
    if (!path) throw unreadable();
    // Decoded as a track of the same file would be.
    const std::unique_ptr<TrackDecoder> audio = DecoderFactory::openPcm(*path);
    const double rate = audio->outputRate();
    const int channels = audio->channels();
    const int64_t wanted = std::min<int64_t>(audio->totalFrames(), int64_t(rate * kReadSeconds));
    if (wanted <= 0 || channels <= 0) throw unreadable();
    std::vector<float> interleaved;
    try {
        interleaved.resize(size_t(wanted) * size_t(channels));
    } catch (const std::bad_alloc&) {
        throw unreadable();
    }
    int64_t got = 0;
    while (got < wanted) {
        // A read may deliver fewer frames than asked for, so the loop goes on until the target, or
        // until the decoder returns nothing more.
        const int64_t n = audio->read(interleaved.data() + size_t(got) * size_t(channels), wanted - got);
        if (n <= 0) break;
        got += n;
    }
    if (got == 0) throw unreadable();
    RawIR raw;
    raw.rate = rate;
    // Sized by the frames really received, which may be fewer than the decoder announced. At most
    // two channels are kept, while the copy below still steps by the source's full channel count.
    raw.ch.assign(size_t(std::min(channels, 2)), std::vector<float>(size_t(got)));
    for (size_t c = 0; c < raw.ch.size(); ++c)
        for (size_t i = 0; i < size_t(got); ++i) raw.ch[c][i] = interleaved[i * size_t(channels) + c];
    return raw;
}

IRInfo IRStore::info(const std::string& file) {
    const RawIR raw = readRaw(file);
    float peak = 0;
    for (const auto& ch : raw.ch)
        for (float s : ch) peak = std::max(peak, std::fabs(s));
    const auto& first = raw.ch.front();
    // Spectrum and curve describe the first channel only, whereas the peak is taken over the kept
    // channels together.
    const size_t n = fftSizeFor(first.size(), size_t(1) << 21);
    const std::vector<float> mag = spectrumMagnitude(first, n);
    const float maxMag = mag.empty() ? 1.0f : *std::max_element(mag.begin(), mag.end());
    IRInfo info;
    info.duration = double(first.size()) / raw.rate;
    info.sampleRate = raw.rate;
    info.channels = int(raw.ch.size());
    // The 1e-9 floor turns silence into −180 dB instead of minus infinity.
    info.peakDB = 20 * std::log10(std::max(double(peak), 1e-9));
    info.maxGainDB = 20 * std::log10(std::max(double(maxMag), 1e-9));
    info.curveDB = curveDB(mag, raw.rate, n, 96);
    return info;
}

std::shared_ptr<const PreparedIR> IRStore::prepared(const std::string& file, double rate) {
    const std::string key = keyFor(file, rate);
    {
        // The lock covers only the lookup. Two callers missing at once may both prepare the
        // response, and the later one replaces the entry.
        std::lock_guard<std::mutex> guard(lock_);
        if (auto it = items_.find(key); it != items_.end()) return it->second;
    }
    return prepareUncached(file, rate, key);
}

std::shared_ptr<const PreparedIR> IRStore::prepareUncached(const std::string& file, double rate, const std::string& key) {
    // Never throws: an unreadable file, or one too large to hold, prepares to nothing.
    try {
        return prepareOrThrow(file, rate, key);
    } catch (...) {
        // request()'s job records this null as a failure.
        return nullptr;
    }
}

std::shared_ptr<const PreparedIR> IRStore::prepareOrThrow(const std::string& file, double rate, const std::string& key) {
    RawIR raw = readRaw(file);
    // Cut and normalised at the response's own rate, then converted: a gain
    // that a conversion down removes (a 96 kHz room's above 22 kHz) still
    // sets the level, so the response plays at one level at every rate.
    const size_t maxLen = size_t(raw.rate * kPreparedSeconds);
    float peak = 0, maxMag = 0;
    for (auto& ch : raw.ch) {
        if (ch.size() > maxLen) {
            ch.resize(maxLen);
            // The last tenth fades out linearly so the cut makes no step. At 48 kHz the cut is at
            // 384000 samples and K is 38400: the gain runs from 1 down to 1/38400.
            const size_t K = maxLen / 10;
            for (size_t i = 0; i < K; ++i) ch[maxLen - K + i] *= float(double(K - i) / double(K));
        }
        for (float s : ch) peak = std::max(peak, std::fabs(s));
        // Measured after the cut and fade, since both change the spectrum.
        const auto mag = spectrumMagnitude(ch, fftSizeFor(ch.size(), size_t(1) << 22));
        for (float m : mag) maxMag = std::max(maxMag, m);
    }
    if (raw.ch.empty() || peak == 0) return nullptr;
    // One divisor for both channels keeps their balance. A largest magnitude of 4 lowers the
    // response by about 12 dB; one at or below 1 is left as it is.
    if (maxMag > 1)
        for (auto& ch : raw.ch)
            for (float& s : ch) s /= maxMag;
    ConvertedResponse converted = convertResponse(raw.ch, raw.rate, rate);
    auto ir = std::make_shared<PreparedIR>();
    ir->sampleRate = rate;
    ir->lead = converted.lead;
    ir->channels = std::move(converted.channels);
    std::shared_ptr<const PreparedIR> result = std::move(ir);
    std::lock_guard<std::mutex> guard(lock_);
    items_[key] = result;
    return result;
}

IRStore::Request IRStore::request(const std::string& file, double rate, double waitSeconds) {
    const std::string key = keyFor(file, rate);
    std::unique_lock<std::mutex> guard(lock_);
    if (auto it = items_.find(key); it != items_.end()) return {it->second, false};
    // A failure is reported once and then forgotten, so the following request tries the file
    // again.
    if (failed_.erase(key) > 0) return {nullptr, false};
    // Only the request that inserts the key queues a job; others for the same key share its
    // result.
    if (inFlight_.insert(key).second) {
        queue_.async([this, file, rate, key] {
            std::shared_ptr<const PreparedIR> ir;
            if (!stopping_) ir = prepareUncached(file, rate, key);
            {
                std::lock_guard<std::mutex> done(lock_);
                // The response was put in items_ before this, and a failure is recorded under the
                // same lock, so nobody finds the key gone from inFlight_ with no outcome.
                inFlight_.erase(key);
                if (!ir) failed_.insert(key);
            }
            // Raised after the outcome is recorded: whoever sees the new value and asks again
            // finds it. Failures count too, which lets a waiting processor stop waiting.
            generation_.fetch_add(1, std::memory_order_acq_rel);
            settled_.notify_all();
        });
    }
    // wait_for() gives up the lock while it sleeps, so the job can record its outcome. A wait of
    // zero skips straight to the pending answer.
    if (waitSeconds > 0 &&
        settled_.wait_for(guard, std::chrono::duration<double>(waitSeconds), [&] { return !inFlight_.count(key); })) {
        if (auto it = items_.find(key); it != items_.end()) return {it->second, false};
        failed_.erase(key);  // reported now, as a failure found at once would be
        return {nullptr, false};
    }
    return {nullptr, true};
}

IRStore::ConvertedResponse IRStore::convertResponse(const std::vector<std::vector<float>>& channels, double from,
                                                    double to) {
    // Rates at most 0.5 Hz apart count as equal, and the response passes unchanged with no lead.
    if (std::fabs(from - to) <= 0.5 || from <= 0 || to <= 0) return {channels, 0};
    const LeadPad pad = leadPadFor(from, to);
    // Resampling keeps a waveform's level, so a filter's taps, spread over
    // to / from as many frames, would add up to that much more (or less) gain.
    const auto gain = float(from / to);
    ConvertedResponse out;
    // Starts as the whole pad and shrinks to the shortest silent head among the channels. Cutting
    // all of them by the same amount keeps them aligned.
    size_t trim = pad.out;
    for (const auto& source : channels) {
        std::vector<float> padded(pad.in, 0.0f);
        padded.insert(padded.end(), source.begin(), source.end());
        auto ch = soxr::resampleOnce(padded, from, to);
        if (!ch) return {channels, 0};
        float peak = 0;
        // Scales each sample in the same step as it looks for the peak, so the silence threshold
        // refers to the scaled channel.
        for (float& s : *ch) peak = std::max(peak, std::fabs(s *= gain));
        size_t first = 0;
        while (first < std::min(trim, ch->size()) && std::fabs((*ch)[first]) <= peak * kSilentFraction) ++first;
        trim = std::min(trim, first);
        out.channels.push_back(std::move(*ch));
    }
    for (auto& ch : out.channels) ch.erase(ch.begin(), ch.begin() + std::ptrdiff_t(std::min(trim, ch.size())));
    // What is left of the pad: with 480 frames put in and 400 trimmed, time zero lies 80 frames
    // in.
    out.lead = int(pad.out - trim);
    return out;
}

std::vector<float> IRStore::spectrumMagnitude(const std::vector<float>& samples, size_t n) {
    if (n < 2) return {};
    std::optional<fftw::RealFft> fft;
    try {
        fft.emplace(n);
    } catch (const fftw::FftwError&) {
        // An empty result stands for a transform that could not be set up; info() then takes 1 as
        // the largest magnitude, which is 0 dB.
        return {};
    }
    std::copy_n(samples.begin(), std::min(n, samples.size()), fft->input());
    fft->execute();
    // FFTW's forward transform is unscaled: these are plain DFT magnitudes.
    std::vector<float> mag(n / 2);
    // Bin k lies at k × rate / n. The bin at half the rate is not included.
    for (size_t k = 0; k < n / 2; ++k) mag[k] = std::hypot(fft->re(k), fft->im(k));
    return mag;
}

std::vector<float> IRStore::curveDB(const std::vector<float>& mag, double rate, size_t n, int points) {
    std::vector<float> out;
    if (points <= 0) return out;
    const double w = rate / double(n);
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    const long count = long(mag.size());
    for (int i = 0; i < points; ++i) {
        const double fc = 20 * std::pow(1000.0, points > 1 ? double(i) / (points - 1) : 0.0);
        // Each point averages the bins from a semitone below to a semitone above fc. At 48 kHz
        // with n = 16384 a bin is about 2.93 Hz wide, so the first point, 20 Hz, takes bins 6 and
        // 7.
        long lo = long(fc / semitone / w), hi = long(fc * semitone / w);
        if (lo < 1) {
            if (count < 2) {
                out.push_back(-120);
                continue;
            }
            // Bin 0 is the constant offset and is kept out of the average.
            lo = 1;
        }
        // The band starts above the last bin, as happens near 20 kHz with low sample rates. This
        // also guarantees lo ≤ count − 1, which the clamp below needs.
        if (lo >= count) {
            out.push_back(-120);
            continue;
        }
        hi = std::clamp(hi, lo, count - 1);
        double power = 0;
        for (long k = lo; k <= hi; ++k) power += double(mag[size_t(k)]) * double(mag[size_t(k)]);
        power /= double(hi - lo + 1);
        // The mean is of power, hence 10 and not 20. The floor of 1e-12 gives −120 dB, the same
        // value as for points without bins.
        out.push_back(float(10 * std::log10(std::max(power, 1e-12))));
    }
    return out;
}

}  // namespace quavel
