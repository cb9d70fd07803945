/*
 * Holds the state that the engine and the render side share through atomics, so neither waits for
 * a lock. Setters publish values with release stores, and the take functions empty a meter as they
 * read it. The functions for use between render calls also look into the ring: quavel_rt_short
 * weighs its cut and end mark, and quavel_rt_rewind moves its read position back.
 * quavel_rt_changed has to run before quavel_rt_rewind, because it records the volume the rewind
 * starts from.
 */
#include <stdlib.h>

#include "quavel_rt_internal.h"

quavel_rt *quavel_rt_create(void) {
    quavel_rt *rt = calloc(1, sizeof *rt);
    if (!rt) return NULL;
    atomic_init(&rt->ring, NULL);
    atomic_init(&rt->volume_bits, quavel_float_bits(1.0f));
    rt->gain = 1.0f;
    rt->seen_bits = rt->seen_before_bits = quavel_float_bits(1.0f);
    atomic_init(&rt->bitexact, 1);
    /* A new block counts as rested, so the first callback takes the volume as set instead of
       ramping from the gain of 1.0 above. */
    atomic_init(&rt->rested, 1);
    return rt;
}

void quavel_rt_destroy(quavel_rt *rt) { free(rt); }

/* The block only borrows the ring: quavel_rt_destroy frees the block alone. The release store lets
   a thread that loads the pointer with acquire see the ring's fields as they were set up before. */
void quavel_rt_set_ring(quavel_rt *rt, quavel_ring *ring) {
    if (rt) atomic_store_explicit(&rt->ring, ring, memory_order_release);
}

void quavel_rt_set_volume(quavel_rt *rt, float volume) {
    if (rt) atomic_store_explicit(&rt->volume_bits, quavel_float_bits(volume), memory_order_release);
}

void quavel_rt_set_bitexact(quavel_rt *rt, int32_t bitexact) {
    if (rt) atomic_store_explicit(&rt->bitexact, bitexact, memory_order_release);
}

void quavel_rt_set_paused(quavel_rt *rt, int32_t paused) {
    if (!rt) return;
    /* Stored before the paused flag, so a thread that reads the new flag with acquire also finds
       rested set. Resuming leaves rested alone. */
    if (paused) atomic_store_explicit(&rt->rested, 1, memory_order_release);
    atomic_store_explicit(&rt->paused, paused, memory_order_release);
}

int32_t quavel_rt_paused(const quavel_rt *rt) {
    return rt ? atomic_load_explicit(&((quavel_rt *)rt)->paused, memory_order_acquire) : 0;
}

void quavel_rt_set_active(quavel_rt *rt, int32_t active) {
    if (!rt) return;
    if (active) atomic_store_explicit(&rt->rested, 1, memory_order_release);
    atomic_store_explicit(&rt->active, active, memory_order_release);
}

uint64_t quavel_rt_frames_rendered(const quavel_rt *rt) {
    return rt ? atomic_load(&((quavel_rt *)rt)->frames_rendered) : 0;
}

uint64_t quavel_rt_underruns(const quavel_rt *rt) {
    return rt ? atomic_load(&((quavel_rt *)rt)->underruns) : 0;
}

void quavel_rt_reset_counters(quavel_rt *rt) {
    if (!rt) return;
    atomic_store(&rt->frames_rendered, 0);
    /* Reset along with frames_rendered, because quavel_rt_copy_scope_at subtracts positions of one
       count from the other. */
    atomic_store(&rt->scope_index, 0);
    atomic_store(&rt->underruns, 0);
}

int32_t quavel_rt_copy_scope(const quavel_rt *rt, float *out, int32_t count) {
    if (!rt) return 0;
    return quavel_rt_copy_scope_at(rt, out, count, atomic_load(&((quavel_rt *)rt)->scope_index));
}

int32_t quavel_rt_copy_scope_at(const quavel_rt *rt, float *out, int32_t count, uint64_t end) {
    if (!rt || !out || count < 1) return 0;
    quavel_rt *m = (quavel_rt *)rt;
    const uint32_t index = atomic_load_explicit(&m->scope_index, memory_order_acquire);
    const uint32_t n = (uint32_t)count < QUAVEL_SCOPE_SIZE ? (uint32_t)count : QUAVEL_SCOPE_SIZE;
    /* Frames behind the newest, in the counters' common low 32 bits. */
    uint32_t behind = index - (uint32_t)end;
    /* The unsigned difference survives a wrap of the counter: index 5 and a low end of 4294967290
       give 11. An end past the newest sample comes out negative and is taken as 0. */
    if ((int32_t)behind < 0) behind = 0;
    /* Keeps the whole copy inside the history: with n at 8192, it can end at most 122880 frames
       back. */
    if (behind > QUAVEL_SCOPE_HISTORY - n) behind = QUAVEL_SCOPE_HISTORY - n;
    const uint32_t last = index - behind;
    for (uint32_t k = 0; k < n; ++k) {
        /* The history size, 2^17, divides 2^32, so the slot stays right when last - n drops below
           zero: last 100 and n 8192 start at slot 122980. */
        uint32_t slot = (last - n + k) % QUAVEL_SCOPE_HISTORY;
        out[k] = quavel_bits_float(atomic_load_explicit(&m->scope[slot], memory_order_relaxed));
    }
    return (int32_t)n;
}

float quavel_rt_take_meansquare(quavel_rt *rt, uint32_t channel) {
    if (!rt || channel >= QUAVEL_METER_CHANNELS) return -1.0f;
    /* One exchange takes count and sum together, so no sample is counted in one take and summed in
       another. */
    uint64_t pair = atomic_exchange(&rt->meansquare[channel], 0);
    uint32_t count = (uint32_t)pair;
    if (count == 0) return -1.0f;
    return quavel_bits_float((uint32_t)(pair >> 32)) / (float)count;
}

float quavel_rt_take_peak(quavel_rt *rt, uint32_t channel) {
    if (!rt || channel >= QUAVEL_METER_CHANNELS) return 0.0f;
    return quavel_bits_float(atomic_exchange(&rt->peak[channel], 0));
}

int32_t quavel_rt_changed(quavel_rt *rt) {
    if (!rt) return 0;
    const uint32_t bits = atomic_load_explicit(&rt->volume_bits, memory_order_relaxed);
    int32_t changed = bits != rt->seen_bits;
    if (changed) {
        /* Shifted only on a change: after 1.0 becomes 0.5, later calls without a change still
           leave 1.0 here for quavel_rt_rewind. */
        rt->seen_before_bits = rt->seen_bits;
        rt->seen_bits = bits;
    }
    quavel_ring *ring = atomic_load_explicit(&rt->ring, memory_order_acquire);
    if (ring && (atomic_load_explicit(&ring->cut, memory_order_acquire) & 3u) == QUAVEL_CUT_ASKED) changed = 1;
    return changed;
}

int32_t quavel_rt_short(quavel_rt *rt, uint32_t frames) {
    quavel_ring *ring = rt ? atomic_load_explicit(&rt->ring, memory_order_acquire) : NULL;
    if (!ring || atomic_load_explicit(&rt->paused, memory_order_relaxed) ||
        !atomic_load_explicit(&rt->active, memory_order_relaxed))
        return 0;
    if (quavel_ring_available_read(ring) >= frames) return 0;
    /* A cut fixed before the last frame written is not the stream's end,
     * whatever end was marked: the producer writes again from the cut. */
    const uint64_t cut = atomic_load_explicit(&ring->cut, memory_order_acquire);
    const uint64_t w = quavel_ring_write_position(ring);
    /* With a cut at 1000 and 1500 frames written, 500 frames are still to be replaced, so the
       shortage is real. A cut at the write position drops nothing and leaves the decision to the
       end mark. */
    if (((cut & 3u) == QUAVEL_CUT_FIXED || (cut & 3u) == QUAVEL_CUT_CLAIMED) && (cut >> 2) < w) return 1;
    const uint64_t end = atomic_load_explicit(&ring->end, memory_order_acquire);
    /* The mark is the position plus one, so 0 can mean none. Marked at 48000 it holds 48001 and
       matches; one more frame written makes it stale without clearing it. */
    return end == 0 || end - 1 != w;
}

void quavel_rt_mark_end(quavel_rt *rt) {
    quavel_ring *ring = rt ? atomic_load_explicit(&rt->ring, memory_order_acquire) : NULL;
    if (ring) atomic_store_explicit(&ring->end, quavel_ring_write_position(ring) + 1, memory_order_release);
}

uint64_t quavel_rt_rewind(quavel_rt *rt, uint64_t frames) {
    quavel_ring *ring = rt ? atomic_load_explicit(&rt->ring, memory_order_acquire) : NULL;
    if (!ring) return 0;
    const uint64_t r = atomic_load_explicit(&ring->read_index, memory_order_relaxed);
    const uint64_t rendered = atomic_load_explicit(&rt->frames_rendered, memory_order_relaxed);
    /* The smallest limit wins, which also keeps the subtractions below from wrapping: 4096 asked,
       history 2048, 10000 read and 1500 rendered since a counter reset give 1500. */
    uint64_t n = frames < ring->history ? frames : ring->history;
    if (n > r) n = r;
    if (n > rendered) n = rendered;
    if (n == 0) return 0;
    atomic_store_explicit(&ring->read_index, r - n, memory_order_release);
    atomic_fetch_sub_explicit(&rt->frames_rendered, n, memory_order_relaxed);
    /* The scope goes back too, so the samples rendered again can replace the same slots. */
    atomic_fetch_sub_explicit(&rt->scope_index, (uint32_t)n, memory_order_release);
    rt->gain = quavel_bits_float(rt->seen_before_bits);
    rt->played = 1;
    return n;
}
