#include <math.h>

#include "quavel_rt_internal.h"

/* Past this many counted samples a mean-square pair is replaced rather than
 * added to: a float sum stops growing long before the 32-bit count wraps, so
 * an unread meter would otherwise report nonsense after hours. */
#define QUAVEL_MEANSQUARE_MAX_COUNT (1u << 24)

static void zero_all(quavel_buffer_list *io) {
    for (uint32_t i = 0; i < io->count; ++i) {
        quavel_buffer *b = &io->buffers[i];
        if (b->data) memset(b->data, 0, b->byte_size);
    }
}

static void add_meansquare(quavel_rt *rt, uint32_t ch, uint32_t count, float sum) {
    _Atomic uint64_t *slot = &rt->meansquare[ch];
    uint64_t old = atomic_load_explicit(slot, memory_order_relaxed);
    for (int attempt = 0; attempt < 4; ++attempt) {
        uint32_t old_count = (uint32_t)old;
        float old_sum = quavel_bits_float((uint32_t)(old >> 32));
        uint32_t new_count = count;
        float new_sum = sum;
        if (old_count <= QUAVEL_MEANSQUARE_MAX_COUNT) {
            new_count += old_count;
            new_sum += old_sum;
        }
        uint64_t pair = ((uint64_t)quavel_float_bits(new_sum) << 32) | new_count;
        if (atomic_compare_exchange_weak_explicit(slot, &old, pair, memory_order_relaxed,
                                                  memory_order_relaxed))
            return;
    }
    /* Four lost races with a reader: this call's contribution is dropped. */
}

/* Measures one sample into the meters' running sums. */
#define QUAVEL_MEASURE(v)              \
    do {                               \
        sumsq = fmaf((v), (v), sumsq); \
        float a_ = fabsf(v);           \
        if (a_ > peak) peak = a_;      \
    } while (0)

/* Copies (or ramps) one channel's span of frames out of the ring and measures
 * what it wrote. Integer samples are passed on as they are when `out_int`
 * (bit-exact), else turned into floats, exactly, before any gain. Built twice:
 * with FMA instructions where the processor has them, since a libm fmaf call
 * per sample would dominate the callback's cost. (Not under ThreadSanitizer,
 * whose run-time is not ready when the clone is chosen.) */
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("fma", "default")))
#endif
static void copy_channel(void *out, const quavel_sample *buf, uint64_t r, uint32_t mask, uint32_t rch,
                         uint32_t src, uint32_t c, int32_t src_int, int32_t out_int, int32_t bitexact,
                         float gain, float step, float *sumsq_out, float *peak_out) {
    float sumsq = 0.0f;
    float peak = 0.0f;
    if (out_int) {
        int32_t *o = out;
        for (uint32_t j = 0; j < c; ++j) {
            int32_t x = buf[(size_t)((uint32_t)(r + j) & mask) * rch + src].i;
            o[j] = x;
            QUAVEL_MEASURE((float)x * QUAVEL_INT_SCALE);
        }
    } else if (src_int) {
        float *o = out;
        float g = gain;
        for (uint32_t j = 0; j < c; ++j) {
            float v = (float)buf[(size_t)((uint32_t)(r + j) & mask) * rch + src].i * QUAVEL_INT_SCALE;
            if (!bitexact) {
                g += step;
                v *= g;
            }
            o[j] = v;
            QUAVEL_MEASURE(v);
        }
    } else if (bitexact) {
        float *o = out;
        for (uint32_t j = 0; j < c; ++j) {
            float v = buf[(size_t)((uint32_t)(r + j) & mask) * rch + src].f;
            o[j] = v;
            QUAVEL_MEASURE(v);
        }
    } else {
        float *o = out;
        float g = gain;
        for (uint32_t j = 0; j < c; ++j) {
            g += step;
            float v = buf[(size_t)((uint32_t)(r + j) & mask) * rch + src].f * g;
            o[j] = v;
            QUAVEL_MEASURE(v);
        }
    }
    *sumsq_out += sumsq;
    if (peak > *peak_out) *peak_out = peak;
}

static float sample_at(const quavel_sample *s, int32_t is_int) {
    return is_int ? (float)s->i * QUAVEL_INT_SCALE : s->f;
}

int32_t quavel_render(void *ref, uint32_t *action_flags, const quavel_timestamp *time_stamp,
                      uint32_t bus, uint32_t frames, quavel_buffer_list *io) {
    (void)time_stamp;
    (void)bus;
    if (!io) return 0;
    quavel_rt *rt = (quavel_rt *)ref;
    quavel_ring *ring = rt ? atomic_load_explicit(&rt->ring, memory_order_acquire) : NULL;
    if (!ring || atomic_load_explicit(&rt->paused, memory_order_relaxed)) {
        /* Nothing plays: a volume set meanwhile holds from the first frame played. */
        if (rt) rt->played = 0;
        /* A cut is answered while paused too, for the call that will read once playing. */
        if (ring) (void)quavel_ring_consumer_limit(ring, atomic_load_explicit(&ring->read_index, memory_order_relaxed), frames);
        zero_all(io);
        if (action_flags)
            *action_flags = (*action_flags | QUAVEL_RENDER_OUTPUT_IS_SILENCE) & ~QUAVEL_RENDER_OUTPUT_IS_INTEGER;
        return 0;
    }

    const uint64_t r = atomic_load_explicit(&ring->read_index, memory_order_relaxed);
    const uint64_t w = quavel_ring_consumer_limit(ring, r, frames);
    /* Loaded after the write index: it describes every frame that index covers. */
    const uint64_t enc = atomic_load_explicit(&ring->encoding, memory_order_acquire);
    const uint32_t avail = (uint32_t)(w - r);
    const uint32_t n = frames < avail ? frames : avail;
    /* Only a change made while frames play is ramped; after a rest (a pause,
     * a stream's start, a call that played nothing) the volume as set holds
     * from the first frame. */
    const int rested = atomic_load_explicit(&rt->rested, memory_order_relaxed) &&
                       atomic_exchange_explicit(&rt->rested, 0, memory_order_acquire);
    const float volume =
        quavel_bits_float(atomic_load_explicit(&rt->volume_bits, memory_order_relaxed));
    if (rested || !rt->played) rt->gain = volume;
    const int32_t bitexact = atomic_load_explicit(&rt->bitexact, memory_order_relaxed);
    const float step = n > 0 ? (volume - rt->gain) / (float)n : 0.0f;
    const uint32_t rch = ring->channels;
    const uint32_t mask = ring->mask;
    const quavel_sample *buf = ring->buffer;

    /* Frames [0, split) are of the kind before the ring's last change, the rest of the kind after it. */
    const uint64_t switch_at = enc >> 1;
    const int32_t int_after = (int32_t)(enc & 1u);
    const uint32_t split = switch_at <= r ? 0u : (switch_at - r < n ? (uint32_t)(switch_at - r) : n);
    const int32_t all_int = split == 0 ? int_after : (split == n ? !int_after : 0);
    const int32_t out_int = action_flags && (*action_flags & QUAVEL_RENDER_ACCEPTS_INTEGER) && bitexact && all_int;
    if (action_flags) {
        if (out_int)
            *action_flags |= QUAVEL_RENDER_OUTPUT_IS_INTEGER;
        else
            *action_flags &= ~QUAVEL_RENDER_OUTPUT_IS_INTEGER;
    }

    for (uint32_t i = 0; i < io->count; ++i) {
        quavel_buffer *b = &io->buffers[i];
        if (!b->data) continue;
        float *out = (float *)b->data; /* or int32_t: the same size, and zero is zero in both */
        uint32_t len = b->byte_size / 4;
        if (len > frames) len = frames;

        if (rch != 1 && i >= rch) {
            memset(out, 0, (size_t)len * sizeof(float));
            continue;
        }
        const uint32_t src = rch == 1 ? 0 : i;
        const uint32_t c = n < len ? n : len;
        const uint32_t c1 = split < c ? split : c;
        float sumsq = 0.0f;
        float peak = 0.0f;
        if (c1 > 0)
            copy_channel(out, buf, r, mask, rch, src, c1, !int_after, out_int, bitexact, rt->gain, step, &sumsq,
                         &peak);
        if (c > c1)
            copy_channel(out + c1, buf, r + c1, mask, rch, src, c - c1, int_after, out_int, bitexact,
                         rt->gain + step * (float)c1, step, &sumsq, &peak);
        if (len > c) memset(out + c, 0, (size_t)(len - c) * sizeof(float));

        if (i < QUAVEL_METER_CHANNELS) {
            float old = quavel_bits_float(atomic_load_explicit(&rt->peak[i], memory_order_relaxed));
            if (peak > old)
                atomic_store_explicit(&rt->peak[i], quavel_float_bits(peak), memory_order_relaxed);
            if (c > 0) add_meansquare(rt, i, c, sumsq);
        }
    }

    rt->gain = volume;
    rt->played = n > 0;

    if (n > 0) {
        uint32_t si = atomic_load_explicit(&rt->scope_index, memory_order_relaxed);
        for (uint32_t k = 0; k < n; ++k) {
            const quavel_sample *frame = buf + (size_t)((uint32_t)(r + k) & mask) * rch;
            const int32_t is_int = k < split ? !int_after : int_after;
            float mono = rch == 1 ? sample_at(frame, is_int)
                                  : (sample_at(frame, is_int) + sample_at(frame + 1, is_int)) * 0.5f;
            atomic_store_explicit(&rt->scope[(si + k) % QUAVEL_SCOPE_HISTORY], quavel_float_bits(mono),
                                  memory_order_relaxed);
        }
        atomic_store_explicit(&rt->scope_index, si + n, memory_order_release);
        atomic_store_explicit(&ring->read_index, r + n, memory_order_release);
        atomic_fetch_add_explicit(&rt->frames_rendered, n, memory_order_relaxed);
    }
    if (frames > avail && atomic_load_explicit(&rt->active, memory_order_relaxed))
        atomic_fetch_add_explicit(&rt->underruns, 1, memory_order_relaxed);
    return 0;
}
