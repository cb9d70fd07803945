/* Layout of the ring and the state block, shared by the files of this module
 * only: C++ code sees them as opaque types. */
#ifndef QUAVEL_RT_INTERNAL_H
#define QUAVEL_RT_INTERNAL_H

#include <stdatomic.h>
#include <stdint.h>
#include <string.h>

#include "quavel_rt.h"

/* One ring slot: a float sample, or a 32-bit integer one (full scale 2^31). */
typedef union quavel_sample {
    float f;
    int32_t i;
} quavel_sample;

/* 2^-31: an integer sample as a float of full scale 1. */
#define QUAVEL_INT_SCALE (1.0f / 2147483648.0f)

struct quavel_ring {
    quavel_sample *buffer; /* capacity * channels samples, interleaved by frame */
    uint32_t capacity; /* frames, a power of two */
    uint32_t mask;     /* capacity - 1 */
    uint32_t channels;
    _Atomic uint64_t write_index; /* frames ever written; stored by the producer only */
    _Atomic uint64_t read_index;  /* frames ever read; stored by the consumer only */
    /* Frames read that the producer leaves in place, so that the consumer can
     * read them again (quavel_rt_rewind); set before use. */
    uint32_t history;
    /* (frame << 1) | 1 when the frames from `frame` on hold integers, | 0 when
     * floats; the frames before it hold the other kind. Stored by the producer
     * only, before the frames it describes, and replaced only once the consumer
     * has read every frame before the last switch. */
    _Atomic uint64_t encoding;
    /* A cut of unread frames: 0 when none, (margin << 2) | 1 while the producer
     * asks for one, (frame << 2) | 2 once the consumer fixed it at `frame`
     * (it moves it on when it reaches it first), (frame << 2) | 3 once the
     * producer claimed it there (it stays). */
    _Atomic uint64_t cut;
    /* The write position + 1 at which the producer said the stream ends
     * (quavel_rt_mark_end); 0 when it did not. Stored by the producer only. */
    _Atomic uint64_t end;
};

#define QUAVEL_CUT_ASKED 1u
#define QUAVEL_CUT_FIXED 2u
#define QUAVEL_CUT_CLAIMED 3u

/* Consumer side, at the start of a call that may read `frames` frames from
 * `r`: answers a cut the producer asks for, moves a fixed one the call would
 * reach past it, and returns the write position the call may read up to.
 * Loads the cut before the write position, so a cleared cut is always
 * followed by the write position that finished it, and loads both again
 * after a failed compare-and-swap (the producer may have claimed and
 * finished the cut in between). */
uint64_t quavel_ring_consumer_limit(quavel_ring *ring, uint64_t r, uint32_t frames);

struct quavel_rt {
    _Atomic(quavel_ring *) ring;
    _Atomic uint32_t volume_bits; /* float bits of the target gain */
    float gain;                   /* gain reached by the last callback; callback only */
    /* Set when playing stops (a pause, a stream's start): the next callback
     * starts at the volume as set instead of ramping from `gain`, which was
     * left where the last frames played. */
    _Atomic int32_t rested;
    int32_t played; /* the last callback played frames; callback only */
    _Atomic int32_t bitexact;
    _Atomic int32_t paused;
    _Atomic int32_t active;
    _Atomic uint64_t frames_rendered;
    /* Float bits of the volume the consumer last saw between calls, and of the
     * one before it; consumer only (quavel_rt_changed, quavel_rt_rewind). */
    uint32_t seen_bits;
    uint32_t seen_before_bits;
    _Atomic uint64_t underruns;
    /* Float bits. The callback raises a peak with a plain load and store (no
     * read-modify-write); a take that falls in between may lose one call's peak. */
    _Atomic uint32_t peak[QUAVEL_METER_CHANNELS];
    /* Packed pair: low 32 bits sample count, high 32 bits float bits of the sum
     * of squares. Changed only as a whole, so count and sum stay together. */
    _Atomic uint64_t meansquare[QUAVEL_METER_CHANNELS];
    /* Float bits of the newest mono samples; written before scope_index grows.
     * scope_index counts as frames_rendered does (its low 32 bits). */
    _Atomic uint32_t scope[QUAVEL_SCOPE_HISTORY];
    _Atomic uint32_t scope_index;
};

static inline uint32_t quavel_float_bits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

static inline float quavel_bits_float(uint32_t u) {
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

#endif
