#include <math.h>
#include <stdlib.h>

#include "quavel_rt_internal.h"

quavel_ring *quavel_ring_create(uint32_t frames, uint32_t channels) {
    if (frames > QUAVEL_RING_MAX_FRAMES) return NULL; /* doubling would overflow */
    if (channels == 0) channels = 2;
    uint32_t capacity = 1024;
    while (capacity < frames) capacity <<= 1;
    if ((size_t)capacity > SIZE_MAX / sizeof(quavel_sample) / channels) return NULL;

    quavel_ring *ring = calloc(1, sizeof *ring);
    if (!ring) return NULL;
    ring->buffer = calloc((size_t)capacity * channels, sizeof(quavel_sample));
    if (!ring->buffer) {
        free(ring);
        return NULL;
    }
    ring->capacity = capacity;
    ring->mask = capacity - 1;
    ring->channels = channels;
    atomic_init(&ring->write_index, 0);
    atomic_init(&ring->read_index, 0);
    atomic_init(&ring->encoding, 0);
    atomic_init(&ring->cut, 0);
    return ring;
}

void quavel_ring_destroy(quavel_ring *ring) {
    if (!ring) return;
    free(ring->buffer);
    free(ring);
}

uint32_t quavel_ring_capacity(const quavel_ring *ring) { return ring ? ring->capacity : 0; }

uint32_t quavel_ring_channels(const quavel_ring *ring) { return ring ? ring->channels : 0; }

/* Frames read last that the consumer may read again: as many as the ring
 * keeps, never more than were read. */
static uint64_t kept_frames(const quavel_ring *ring, uint64_t r) {
    return ring->history < r ? ring->history : r;
}

/* Free frames for the producer: the slots of the kept frames stay as they are. */
static uint32_t free_frames(const quavel_ring *ring, uint64_t r, uint64_t w) {
    const uint64_t used = w - r + kept_frames(ring, r);
    return used < ring->capacity ? (uint32_t)(ring->capacity - used) : 0u;
}

uint32_t quavel_ring_available_write(const quavel_ring *ring) {
    if (!ring) return 0;
    uint64_t r = atomic_load_explicit(&((quavel_ring *)ring)->read_index, memory_order_acquire);
    uint64_t w = atomic_load_explicit(&((quavel_ring *)ring)->write_index, memory_order_relaxed);
    return free_frames(ring, r, w);
}

void quavel_ring_set_history(quavel_ring *ring, uint32_t frames) {
    if (ring) ring->history = frames < ring->capacity / 2 ? frames : ring->capacity / 2;
}

uint32_t quavel_ring_available_read(const quavel_ring *ring) {
    if (!ring) return 0;
    quavel_ring *m = (quavel_ring *)ring;
    uint64_t w = atomic_load_explicit(&m->write_index, memory_order_acquire);
    const uint64_t r = atomic_load_explicit(&m->read_index, memory_order_relaxed);
    /* Frames past a fixed cut are not read until the producer wrote them again. */
    const uint64_t cut = atomic_load_explicit(&m->cut, memory_order_acquire);
    if (((cut & 3u) == QUAVEL_CUT_FIXED || (cut & 3u) == QUAVEL_CUT_CLAIMED) && (cut >> 2) < w) w = cut >> 2;
    return w > r ? (uint32_t)(w - r) : 0u;
}

/* The kind the frames from w on are written as: `want` when the tail already
 * holds it or the consumer has passed the last change (a new one is then
 * recorded at w), else the tail's kind. */
static int settle_encoding(quavel_ring *ring, uint64_t r, uint64_t w, int want) {
    const uint64_t enc = atomic_load_explicit(&ring->encoding, memory_order_relaxed);
    const int tail = (int)(enc & 1u);
    if (tail == want) return tail;
    /* Frames the consumer may read again count as unread; before the first
     * switch there are none of another kind to read again. */
    if (r - kept_frames(ring, r) < (enc >> 1)) return tail;
    atomic_store_explicit(&ring->encoding, (w << 1) | (uint64_t)want, memory_order_release);
    return want;
}

static int32_t float_to_int(float v) {
    const double x = (double)v * 2147483648.0;
    if (!(x > -2147483648.0)) return isnan(x) ? 0 : INT32_MIN;
    if (x > 2147483647.0) return INT32_MAX;
    return (int32_t)lrint(x);
}

static void copy_span(quavel_sample *to, const void *from, size_t count, int from_int, int to_int) {
    if (from_int == to_int) {
        memcpy(to, from, count * sizeof(quavel_sample));
    } else if (from_int) {
        const int32_t *in = from;
        for (size_t k = 0; k < count; ++k) to[k].f = (float)in[k] * QUAVEL_INT_SCALE;
    } else {
        const float *in = from;
        for (size_t k = 0; k < count; ++k) to[k].i = float_to_int(in[k]);
    }
}

static uint32_t ring_write(quavel_ring *ring, const void *frames, int is_int, uint32_t count) {
    if (!ring || !frames || count == 0) return 0;
    uint64_t r = atomic_load_explicit(&ring->read_index, memory_order_acquire);
    uint64_t w = atomic_load_explicit(&ring->write_index, memory_order_relaxed);
    const uint32_t room = free_frames(ring, r, w);
    uint32_t n = count < room ? count : room;
    if (n == 0) return 0;
    const int as_int = settle_encoding(ring, r, w, is_int);

    uint32_t slot = (uint32_t)w & ring->mask;
    uint32_t first = ring->capacity - slot;
    if (first > n) first = n;
    size_t ch = ring->channels;
    const char *in = frames;
    copy_span(ring->buffer + (size_t)slot * ch, in, (size_t)first * ch, is_int, as_int);
    if (n > first)
        copy_span(ring->buffer, in + (size_t)first * ch * 4u, (size_t)(n - first) * ch, is_int, as_int);
    atomic_store_explicit(&ring->write_index, w + n, memory_order_release);
    return n;
}

uint32_t quavel_ring_write(quavel_ring *ring, const float *frames, uint32_t count) {
    return ring_write(ring, frames, 0, count);
}

uint32_t quavel_ring_write_int(quavel_ring *ring, const int32_t *frames, uint32_t count) {
    return ring_write(ring, frames, 1, count);
}

void quavel_ring_reset(quavel_ring *ring) {
    if (!ring) return;
    atomic_store_explicit(&ring->write_index, 0, memory_order_release);
    atomic_store_explicit(&ring->read_index, 0, memory_order_release);
    atomic_store_explicit(&ring->encoding, 0, memory_order_release);
    atomic_store_explicit(&ring->cut, 0, memory_order_release);
    atomic_store_explicit(&ring->end, 0, memory_order_release);
}

uint64_t quavel_ring_read_position(const quavel_ring *ring) {
    return ring ? atomic_load_explicit(&((quavel_ring *)ring)->read_index, memory_order_acquire) : 0;
}

uint64_t quavel_ring_write_position(const quavel_ring *ring) {
    return ring ? atomic_load_explicit(&((quavel_ring *)ring)->write_index, memory_order_relaxed) : 0;
}

void quavel_ring_request_cut(quavel_ring *ring, uint32_t margin) {
    if (ring) atomic_store_explicit(&ring->cut, ((uint64_t)margin << 2) | QUAVEL_CUT_ASKED, memory_order_release);
}

int quavel_ring_cut_fixed(const quavel_ring *ring, uint64_t *at) {
    if (!ring) return 0;
    const uint64_t cut = atomic_load_explicit(&((quavel_ring *)ring)->cut, memory_order_acquire);
    if ((cut & 3u) != QUAVEL_CUT_FIXED && (cut & 3u) != QUAVEL_CUT_CLAIMED) return 0;
    if (at) *at = cut >> 2;
    return 1;
}

int quavel_ring_claim_cut(quavel_ring *ring, uint64_t at) {
    if (!ring) return 0;
    uint64_t fixed = (at << 2) | QUAVEL_CUT_FIXED;
    return atomic_compare_exchange_strong_explicit(&ring->cut, &fixed, (at << 2) | QUAVEL_CUT_CLAIMED,
                                                   memory_order_acq_rel, memory_order_acquire);
}

int quavel_ring_cancel_cut(quavel_ring *ring) {
    if (!ring) return 1;
    uint64_t cut = atomic_load_explicit(&ring->cut, memory_order_acquire);
    if ((cut & 3u) != QUAVEL_CUT_ASKED) return (cut & 3u) != QUAVEL_CUT_FIXED;
    return atomic_compare_exchange_strong_explicit(&ring->cut, &cut, 0, memory_order_acq_rel, memory_order_acquire);
}

void quavel_ring_finish_cut(quavel_ring *ring, uint64_t at) {
    if (!ring) return;
    const uint64_t w = atomic_load_explicit(&ring->write_index, memory_order_relaxed);
    if (at < w) {
        /* A change of sample kind recorded past the cut is dropped with it: every
         * unread frame before it holds the other kind, which then holds from frame 0. */
        const uint64_t enc = atomic_load_explicit(&ring->encoding, memory_order_relaxed);
        if ((enc >> 1) > at) atomic_store_explicit(&ring->encoding, (enc & 1u) ^ 1u, memory_order_release);
        atomic_store_explicit(&ring->write_index, at, memory_order_release);
        atomic_store_explicit(&ring->end, 0, memory_order_release);
    }
    /* After the write position: a consumer that sees the cut cleared sees where it ends. */
    atomic_store_explicit(&ring->cut, 0, memory_order_release);
}

uint32_t quavel_ring_peek(const quavel_ring *ring, uint64_t at, float *frames, uint32_t count) {
    if (!ring || !frames) return 0;
    quavel_ring *m = (quavel_ring *)ring;
    const uint64_t w = atomic_load_explicit(&m->write_index, memory_order_relaxed);
    if (at >= w) return 0;
    const uint32_t n = w - at < count ? (uint32_t)(w - at) : count;
    const uint64_t enc = atomic_load_explicit(&m->encoding, memory_order_relaxed);
    const uint64_t switch_at = enc >> 1;
    const int int_after = (int)(enc & 1u);
    const size_t ch = ring->channels;
    for (uint32_t j = 0; j < n; ++j) {
        const uint64_t p = at + j;
        const int is_int = p >= switch_at ? int_after : !int_after;
        const quavel_sample *s = ring->buffer + (size_t)((uint32_t)p & ring->mask) * ch;
        for (size_t c = 0; c < ch; ++c)
            frames[(size_t)j * ch + c] = is_int ? (float)s[c].i * QUAVEL_INT_SCALE : s[c].f;
    }
    return n;
}

uint64_t quavel_ring_consumer_limit(quavel_ring *ring, uint64_t r, uint32_t frames) {
    /* A failed compare-and-swap means the producer moved on meanwhile: it
     * withdrew a request, or claimed a fixed cut and perhaps finished it,
     * moving the write position back to the cut and writing those slots
     * again. The state and the write position are then both loaded again, in
     * that order: a write position loaded before the cut was finished would
     * let this call read the slots being rewritten. Each retry follows a step
     * of the producer's; past a few (a producer asking and withdrawing without
     * pause) the call reads nothing, which is always safe. */
    for (int attempt = 0; attempt < 4; ++attempt) {
        uint64_t cut = atomic_load_explicit(&ring->cut, memory_order_acquire);
        const uint64_t w = atomic_load_explicit(&ring->write_index, memory_order_acquire);
        if ((cut & 3u) == QUAVEL_CUT_ASKED) {
            uint64_t at = r + frames + (cut >> 2);
            if (at > w) at = w;
            const uint64_t fixed = (at << 2) | QUAVEL_CUT_FIXED;
            if (!atomic_compare_exchange_strong_explicit(&ring->cut, &cut, fixed, memory_order_acq_rel,
                                                         memory_order_acquire))
                continue;
            cut = fixed;
        }
        if ((cut & 3u) == QUAVEL_CUT_FIXED && r + frames > (cut >> 2) && (cut >> 2) < w) {
            /* The producer has not claimed the cut in time: this call plays on
             * the old frames, and the cut moves a call further. */
            uint64_t later = r + 2 * (uint64_t)frames;
            if (later > w) later = w;
            const uint64_t moved = (later << 2) | QUAVEL_CUT_FIXED;
            if (!atomic_compare_exchange_strong_explicit(&ring->cut, &cut, moved, memory_order_acq_rel,
                                                         memory_order_acquire))
                continue;
            cut = moved;
        }
        if (((cut & 3u) == QUAVEL_CUT_FIXED || (cut & 3u) == QUAVEL_CUT_CLAIMED) && (cut >> 2) < w) return cut >> 2;
        return w;
    }
    return r;
}
