/*
 * Keeps the most recent frames as they were before gain and crossfade, so that a stretch can be
 * rendered again under other settings. `record` appends a chunk with its gains, `addFade` attaches
 * the incoming track's frames to the chunk just recorded, and `render` repeats the gain and the
 * mix from both. Frames carry running numbers, and a frame's place in either lane is its number
 * modulo `capacity_`. The frames from `begin_` up to `end_` can be rendered, and the circle of
 * records describes them chunk by chunk.
 */
#include "Engine/DryHistory.h"

#include <algorithm>
#include <cstring>

namespace quavel {

namespace {

// Chunks are 4096 frames but for a track's last one and a fade's edges; a
// circle with room for four times the chunks of the frames kept is never the
// limit in practice (and when it is, the oldest chunk goes first).
constexpr int64_t kFramesPerRecordSlot = 1024;

}  // namespace

void DryHistory::reserve(int64_t frames, int channels) {
    // An unchanged size keeps the history; any other call empties it.
    if (frames == capacity_ && channels == channels_) return;
    capacity_ = std::max<int64_t>(frames, 0);
    channels_ = std::max(channels, 1);
    main_.assign(size_t(capacity_) * size_t(channels_), 0.0f);
    incoming_.clear();
    incoming_.shrink_to_fit();
    // The extra 64 slots also keep the circle from being empty at capacity 0, where the modulo by
    // its size would divide by zero. 441000 frames give 430 + 64 = 494 slots.
    records_.assign(size_t(capacity_ / kFramesPerRecordSlot + 64), Record{});
    clear();
}

void DryHistory::clear(int64_t at) {
    first_ = used_ = 0;
    // `at` becomes the number of the next frame recorded; equal ends mean nothing can be rendered.
    begin_ = end_ = at;
}

// Copies raw bytes, so integers pass through a float lane unchanged, and splits at the circle's
// end. With capacity 10000, 4096 frames at 9000 go as 1000 to slot 9000 and 3096 to slot 0.
// `capacity_` must not be 0.
void DryHistory::store(std::vector<float>& lane, int64_t at, const void* frames, int64_t count) {
    const auto ch = size_t(channels_);
    const auto* bytes = static_cast<const char*>(frames);
    while (count > 0) {
        const int64_t slot = at % capacity_;
        const int64_t n = std::min(count, capacity_ - slot);
        std::memcpy(lane.data() + size_t(slot) * ch, bytes, size_t(n) * ch * sizeof(float));
        bytes += size_t(n) * ch * sizeof(float);
        at += n;
        count -= n;
    }
}

void DryHistory::dropBefore(int64_t frame) {
    begin_ = std::max(begin_, frame);
    while (used_ > 0) {
        const Record& oldest = records_[first_];
        // A chunk that is only partly too old keeps its record; `begin_` alone bars its lost
        // frames.
        if (oldest.start + oldest.count > begin_) break;
        first_ = (first_ + 1) % records_.size();
        --used_;
    }
}

void DryHistory::record(const Chunk& chunk) {
    if (capacity_ == 0 || chunk.count <= 0) return;
    if (chunk.count > capacity_) {
        // A chunk larger than the circle cannot be kept, but the numbering still moves on by its
        // length so that later frames keep their right numbers.
        clear(end_ + chunk.count);
        return;
    }
    static_assert(sizeof(int32_t) == sizeof(float));
    store(main_, end_, chunk.integers ? static_cast<const void*>(chunk.integerFrames) : chunk.frames, chunk.count);
    Record r;
    r.start = end_;
    r.count = chunk.count;
    r.gains = chunk.gains;
    r.integers = chunk.integers;
    // Room must be made before the write below, which would otherwise land on the oldest record
    // while it still counts as used.
    if (used_ == records_.size()) {  // the oldest chunk goes
        first_ = (first_ + 1) % records_.size();
        --used_;
        begin_ = used_ > 0 ? std::max(begin_, records_[first_].start) : end_;
    }
    records_[(first_ + used_) % records_.size()] = r;
    ++used_;
    end_ += chunk.count;
    // The new frames have overwritten those one capacity back, so `begin_` has to move past them.
    dropBefore(end_ - capacity_);
}

// Belongs directly after the `record` call for the same chunk, because it changes the newest
// record.
void DryHistory::addFade(const Crossfade::Mixed& fade, const ReplayGainTags& incomingGains) {
    if (used_ == 0) return;
    Record& r = records_[(first_ + used_ - 1) % records_.size()];
    // The second lane is allocated at the first fade only, so playback without fades does not pay
    // for it.
    if (incoming_.empty()) incoming_.assign(main_.size(), 0.0f);
    r.fading = true;
    r.got = std::clamp<int64_t>(fade.got, 0, r.count);
    r.done = fade.done;
    r.length = fade.length;
    r.incomingGains = incomingGains;
    store(incoming_, r.start, fade.incoming, r.got);
}

// Renders one piece, which may be shorter than asked: it stops at `until`, the chunk's end or the
// circle's end. With capacity 10000, a chunk from 8192 to 12288 and a request for 9500 to 12000,
// it gives 500 frames. The rest needs another call from where the piece ended.
DryHistory::Piece DryHistory::render(int64_t from, int64_t until, float* out, const CoreConfig& settings,
                                     int32_t* integersOut) const {
    if (from < begin_ || from >= end_ || until <= from || used_ == 0) return {};
    // Newest first: what is rendered again lies near the end.
    const Record* rec = nullptr;
    for (size_t k = used_; k-- > 0;) {
        const Record& candidate = records_[(first_ + k) % records_.size()];
        if (candidate.start <= from) {
            rec = &candidate;
            break;
        }
    }
    if (!rec || from >= rec->start + rec->count) return {};
    const int64_t offset = from - rec->start;
    const int64_t slot = from % capacity_;
    const int64_t n = std::min({until, rec->start + rec->count, from + (capacity_ - slot)}) - from;
    const auto ch = size_t(channels_);
    const size_t samples = size_t(n) * ch;
    std::memcpy(out, main_.data() + size_t(slot) * ch, samples * sizeof(float));
    if (rec->integers) {
        // Kept as the decoder's integers: to floats as the decode thread made them.
        for (size_t i = 0; i < samples; ++i) {
            int32_t v = 0;
            // The lane holds integer bits in float storage; `memcpy` reads them without breaking
            // aliasing rules. 1073741824 becomes 0.5.
            std::memcpy(&v, out + i, sizeof v);
            if (integersOut) integersOut[i] = v;
            out[i] = float(v) * (1.0f / 2147483648.0f);
        }
    }
    // As the decode thread did it: the track's gain, then the incoming track mixed in.
    const float gain = ReplayGain::forTags(rec->gains, settings, false).factor;
    if (gain != 1.0f)
        for (size_t i = 0; i < samples; ++i) out[i] *= gain;
    if (rec->fading) {
        const float incomingGain = ReplayGain::forTags(rec->incomingGains, settings, false).factor;
        // Counts the incoming frames left from this piece's start: with 1000 stored, an offset of
        // 600 leaves 400, and beyond 1000 none. `done + offset` likewise resumes the fade at the
        // right point.
        const int64_t got = std::clamp<int64_t>(rec->got - offset, 0, n);
        Crossfade::mix(out, incoming_.data() + size_t(slot) * ch, n, got, channels_, rec->done + offset, rec->length,
                       incomingGain);
    }
    // The flag is true only if neither gain nor fade altered the samples, so the integers still
    // match `out`.
    return {n, rec->integers && gain == 1.0f && !rec->fading};
}

}  // namespace quavel
