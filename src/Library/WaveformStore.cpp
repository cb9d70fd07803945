/*
 * Gives the playing track an outline of 480 peaks without holding up the main thread. load()
 * settles what it can there, from the memory map, and otherwise start() queues a job that stamps
 * the file, tries the disk cache, decodes through compute() if need be and posts the result back
 * to publish(). The jobs work on copies and touch the store's members only in what they post to
 * the main loop. What ties it together is the shared generation number: each new load, unload or
 * refresh raises it, and a job or posted result that carries an older number is dropped.
 */
#include "Library/WaveformStore.h"

#include <QPointer>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Engine/DecoderFactory.h"
#include "Engine/LocalCache.h"
#include "Engine/TrackDecoder.h"
#include "Library/MetadataReader.h"
#include "Platform/AtomicFile.h"
#include "Platform/Fnv.h"
#include "Platform/MainLoop.h"
#include "Platform/Paths.h"

namespace quavel {

namespace {

// The shortest decimal text that reads back as the same double, with ".0"
// when it has no fraction.
std::string exactDecimal(double value) {
    // Fixed notation spells out every zero: the largest double takes 309 digits and the smallest
    // ones under 340 characters, so 400 hold any value and res.ec needs no check.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, res.ptr);
    // 1700000000 becomes "1700000000.0" while 1700000000.5 stays as it is. The letters keep "inf"
    // and "nan" from getting a fraction.
    if (text.find_first_of(".ein") == std::string::npos) text += ".0";
    return text;
}

std::unique_ptr<TrackDecoder> openLocal(const std::string& path) {
    const std::string local = LocalCache::shared().resolve(path).first;
    return DecoderFactory::open(local, DSDOutputMode::pcm88, 0, [](double) { return false; });
}

}  // namespace

WaveformStore& WaveformStore::shared() {
    static WaveformStore* store = new WaveformStore(Paths::cachesDir() + "/waveforms");
    return *store;
}

// The generation is held by a shared_ptr because queued jobs keep their own reference to it and
// can compare numbers without touching the store.
WaveformStore::WaveformStore(std::string folder, Opener open)
    : folder_(std::move(folder)),
      open_(open ? std::move(open) : Opener(openLocal)),
      generation_(std::make_shared<std::atomic<uint64_t>>(0)) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
}

// The raise comes before any member is destroyed, so the running job and those behind it see
// themselves cancelled. queue_ is declared last and therefore goes first, while the other members
// still exist.
WaveformStore::~WaveformStore() { ++*generation_; }

std::string WaveformStore::key(const Track& track) {
    return fnv1a64Hex(track.path + "|" + std::to_string(track.size) + "|" + exactDecimal(track.mtime));
}

std::string WaveformStore::cacheFile(const Track& track) const { return folder_ + "/" + key(track) + ".wf"; }

void WaveformStore::load(const std::optional<Track>& track) {
    if (!track) {
        // Raised even when there is nothing to clear on screen, so that no decode under way can
        // publish after the track was unloaded.
        ++*generation_;
        if (!path_ && peaks_.empty()) return;
        path_.reset();
        fileKey_.clear();
        peaks_.clear();
        emit peaksChanged();
        return;
    }
    const std::string recorded = key(*track);
    // This compares the library's record, not the file on disk, so a rescan that records a new
    // size or time loads again. The path is needed too, because unloading leaves loadedKey_ as it
    // was.
    if (path_ == track->path && loadedKey_ == recorded) return;
    const uint64_t generation = ++*generation_;
    path_ = track->path;
    loadedKey_ = recorded;
    // Memory is keyed by the library's record, and the entry carries the key of the file its
    // outline was really made from. Restoring that fileKey_ lets a later recheck() notice that the
    // file has changed since.
    if (const auto hit = memory_.find(recorded); hit != memory_.end()) {
        peaks_ = hit->second.peaks;
        fileKey_ = hit->second.fileKey;
        emit peaksChanged();
        return;
    }
    start(*track, generation);
}

void WaveformStore::recheck() {
    if (!path_) return;
    // The current generation is captured but not raised: a recheck must not cancel a decode under
    // way, and it queues up behind it.
    queue_.async([path = *path_, current = generation_, generation = generation_->load(),
                  self = QPointer<WaveformStore>(this)] {
        if (current->load() != generation) return;  // a newer load looks at its file anyway
        const auto stamp = MetadataReader::stamp(path);
        if (!stamp) return;  // gone or unreadable: the outline shown stays until another track
        Track now;
        now.path = path;
        now.size = stamp->size;
        now.mtime = stamp->mtime;
        MainLoop::post([self, generation, path, now] {
            if (self) self->refresh(generation, path, now);
        });
    });
}

void WaveformStore::refresh(uint64_t generation, const std::string& path, const Track& now) {
    // Equal keys mean the file is still the one outlined, or the one that gave no outline, so
    // nothing is done.
    if (generation != generation_->load() || path_ != path || fileKey_ == key(now)) return;
    // loadedKey_ stays the same through a refresh, so without this a later load of the same record
    // would bring the old outline back from memory.
    memory_.erase(loadedKey_);  // the old file's outline
    start(now, ++*generation_);
}

void WaveformStore::start(const Track& track, uint64_t generation) {
    // The old outline goes before the job is queued, so views show none, rather than another
    // file's, while the new one is made.
    fileKey_.clear();
    peaks_.clear();
    emit peaksChanged();

    queue_.async([folder = folder_, onRecord = track, path = track.path, open = open_, current = generation_,
                  generation, self = QPointer<WaveformStore>(this)] {
        auto cancelled = [&] { return current->load() != generation; };
        if (cancelled()) return;
        // The file as it is now: the library's record of its size and time
        // may be older (a file replaced while the program was closed, before
        // the rescan), and the outline of the old file must not come back.
        Track now = onRecord;
        // When the file cannot be stamped, the library's record stands in for its size and time.
        if (const auto stamp = MetadataReader::stamp(path)) {
            now.size = stamp->size;
            now.mtime = stamp->mtime;
        }
        const std::string fileKey = key(now);
        const std::string file = folder + "/" + fileKey + ".wf";
        std::optional<Peaks> result = readFile(file);
        if (!result) {
            std::optional<Outline> outline;
            try {
                std::unique_ptr<TrackDecoder> decoder = open(path);
                outline = compute(*decoder, cancelled);
            } catch (const std::exception&) {
            }
            // compute() gives none both when cancelled and when nothing could be read. Leaving
            // here keeps a cancelled decode from being taken for a file without an outline.
            if (cancelled()) return;
            if (!outline) {
                // Nothing to show; the file is not looked at again until it changes.
                MainLoop::post([self, generation, path, fileKey] {
                    // With fileKey_ set and peaks_ empty, refresh() finds the file unchanged and
                    // does not decode it again. Nothing goes into memory_, so loading the track
                    // anew after another one does try again.
                    if (self && generation == self->generation_->load() && self->path_ == path) self->fileKey_ = fileKey;
                });
                return;
            }
            if (outline->complete) writeFile(file, outline->peaks);
            result = std::move(outline->peaks);
        }
        MainLoop::post([self, generation, path, fileKey, peaks = std::move(*result)]() mutable {
            if (self) self->publish(generation, path, fileKey, std::move(peaks));
        });
    });
}

void WaveformStore::publish(uint64_t generation, const std::string& path, const std::string& fileKey, Peaks peaks) {
    if (generation != generation_->load() || path_ != path) return;
    // Copied here because peaks is moved into peaks_ below. The 201st entry empties the whole map,
    // itself included, but the outline shown has its own copy.
    memory_[loadedKey_] = {peaks, fileKey};
    if (memory_.size() > kMemoryEntries) memory_.clear();
    fileKey_ = fileKey;
    peaks_ = std::move(peaks);
    emit peaksChanged();
    emit outlineArrived();
}

std::optional<WaveformStore::Outline> WaveformStore::compute(TrackDecoder& decoder,
                                                             const std::function<bool()>& cancelled) {
    // Both are at least 1, which keeps the block from being empty and the bin arithmetic from
    // dividing by zero when the decoder states no channels or length.
    const int64_t channels = std::max(decoder.channels(), 1);
    const int64_t total = std::max<int64_t>(decoder.totalFrames(), 1);
    std::vector<float> block(size_t(kBlockFrames * channels));
    std::vector<float> bins(kBins, 0.0f);
    if (cancelled()) return std::nullopt;

    int64_t consumed = 0;  // frames since the start of the file
    bool complete = false;
    for (;;) {
        int64_t n = 0;
        try {
            n = decoder.read(block.data(), kBlockFrames);
        } catch (const std::exception&) {
            break;  // what was read so far still counts
        }
        if (n < 1) {
            complete = true;
            break;
        }
        // The block has room for kBlockFrames only, so a larger count must not lead the loop past
        // its end.
        n = std::min(n, kBlockFrames);
        int64_t at = 0;
        while (at < n) {
            // A block is split where bins meet. With 960000 frames a bin is 2000 long: at frame
            // 16384 the bin is 8, which ends at 18000, so 1616 frames go there and the next ones
            // to bin 9. In tracks under 480 frames the rounding can leave 0 frames, and the
            // minimum of 1 keeps the loop moving; the bins passed over stay 0.
            const int64_t bin = std::min<int64_t>(consumed * kBins / total, kBins - 1);
            // Frames beyond the stated length all land in the last bin.
            const int64_t left = std::max<int64_t>(total * (bin + 1) / kBins - consumed, 1);
            const int64_t take = std::min(left, n - at);
            float peak = bins[size_t(bin)];
            const float* s = block.data() + at * channels;
            // All channels share one peak. The order of the arguments matters: std::max returns
            // its first when the comparison fails, so a NaN sample leaves peak as it was.
            for (const float* end = s + take * channels; s != end; ++s) peak = std::max(peak, std::fabs(*s));
            bins[size_t(bin)] = peak;
            consumed += take;
            at += take;
        }
        if (cancelled()) return std::nullopt;
    }
    if (consumed == 0) return std::nullopt;
    return Outline{shape(bins), complete};
}

WaveformStore::Peaks WaveformStore::shape(const std::vector<float>& bins) {
    // The floor avoids dividing by zero in a silent track, whose bins all stay 0. With a loudest
    // bin of 0.5, a bin of 0.25 becomes 0.5 and then about 0.62, so quiet passages remain visible.
    float loudest = 0.0001f;
    for (float v : bins)
        if (v > loudest) loudest = v;  // a NaN never wins
    Peaks out(bins.size());
    for (size_t i = 0; i < bins.size(); ++i) {
        // If the loudest is infinite, its own bin divides to NaN and is drawn as 0. The results
        // stay in 0 … 1, which readFile() insists on.
        const float v = bins[i] / loudest;
        out[i] = std::pow(std::isnan(v) ? 0.0f : std::min(v, 1.0f), 0.7f);
    }
    return out;
}

std::optional<WaveformStore::Peaks> WaveformStore::readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than a valid file is asked for, so a file that is too long gives a count of
    // 1921 and is refused just like a short one.
    unsigned char bytes[kFileBytes + 1];
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    if (size_t(in.gcount()) != kFileBytes) return std::nullopt;
    Peaks peaks(kBins);
    for (int i = 0; i < kBins; ++i) {
        const uint32_t bits = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                              uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
        const float v = std::bit_cast<float>(bits);
        if (!(v >= 0.0f && v <= 1.0f)) return std::nullopt;  // NaN fails too
        peaks[size_t(i)] = v;
    }
    return peaks;
}

bool WaveformStore::writeFile(const std::string& file, const Peaks& peaks) {
    if (peaks.size() != size_t(kBins)) return false;
    std::string bytes(kFileBytes, '\0');
    for (int i = 0; i < kBins; ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(peaks[size_t(i)]);
        // Lowest byte first whatever the machine's own order, matching the shifts in readFile():
        // 1.0, with the bits 3f800000, is stored as 00 00 80 3f.
        for (int b = 0; b < 4; ++b) bytes[size_t(4 * i + b)] = char((bits >> (8 * b)) & 0xff);
    }
    return AtomicFile::write(file, bytes, -1, nullptr, AtomicFile::Durability::atomicOnly);
}

}  // namespace quavel
