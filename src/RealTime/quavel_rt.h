/* The real-time side of playback: a lock-free single-producer single-consumer
 * ring of interleaved float frames, the state block the engine steers with
 * atomic stores, and the render callback the output thread calls.
 *
 * The decode thread is the only producer; the render callback is the only
 * consumer. Nothing reachable from quavel_render allocates, locks, blocks or
 * makes a system call. */
#ifndef QUAVEL_RT_H
#define QUAVEL_RT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One output buffer: the samples of one device channel, non-interleaved. */
typedef struct quavel_buffer {
    void *data;         /* float samples; a null buffer is skipped */
    uint32_t byte_size; /* size of data in bytes */
} quavel_buffer;

/* The buffers of one render call, one per device channel, in channel order. */
typedef struct quavel_buffer_list {
    uint32_t count;
    quavel_buffer *buffers;
} quavel_buffer_list;

/* When the output will be played: the frame count since the stream started
 * and the CLOCK_MONOTONIC deadline in nanoseconds. Informational only. */
typedef struct quavel_timestamp {
    uint64_t sample_time;
    uint64_t host_time_ns;
} quavel_timestamp;

/* Render action flag: the call produced nothing but silence. */
#define QUAVEL_RENDER_OUTPUT_IS_SILENCE (1u << 4)
/* Set by the caller before the call: the buffers may come back holding 32-bit
 * signed integers (full scale 2^31) instead of floats. */
#define QUAVEL_RENDER_ACCEPTS_INTEGER (1u << 8)
/* Set by the call: the buffers hold such integers. Only when accepted, and only
 * when every frame of the call was written as integers and plays bit-exact. */
#define QUAVEL_RENDER_OUTPUT_IS_INTEGER (1u << 9)

/* Rings above this many frames are refused (the capacity must stay a 32-bit
 * power of two). */
#define QUAVEL_RING_MAX_FRAMES 0x80000000u

/* Meters cover this many output channels; further channels play unmetered. */
#define QUAVEL_METER_CHANNELS 8u
#define QUAVEL_SCOPE_SIZE 8192u
/* Scope samples kept, so that a copy can end at the frame being heard while a
 * device still holds the newest (a sound server's deepest queue at 384 kHz). */
#define QUAVEL_SCOPE_HISTORY 131072u

typedef struct quavel_ring quavel_ring;
typedef struct quavel_rt quavel_rt;

/* Ring. Capacity is 1024 doubled until it holds frames; channels 0 means 2.
 * Returns null when memory is short or frames exceed QUAVEL_RING_MAX_FRAMES. */
quavel_ring *quavel_ring_create(uint32_t frames, uint32_t channels);
void quavel_ring_destroy(quavel_ring *ring);
uint32_t quavel_ring_capacity(const quavel_ring *ring);
uint32_t quavel_ring_channels(const quavel_ring *ring);
/* Producer side: free frames. */
uint32_t quavel_ring_available_write(const quavel_ring *ring);
/* Readable frames (none past a fixed cut); from a thread other than the
 * consumer only an estimate. */
uint32_t quavel_ring_available_read(const quavel_ring *ring);
/* Producer side: copies min(count, free) interleaved frames; returns them. */
uint32_t quavel_ring_write(quavel_ring *ring, const float *frames, uint32_t count);
/* The same with 32-bit integer samples (full scale 2^31), which a bit-exact
 * render passes on untouched. The ring records where the kind of sample
 * changes; it keeps one change in flight, and while one is, frames of the
 * other kind are converted as they are copied (integers to floats exactly,
 * floats to integers rounded to 32 bits). */
uint32_t quavel_ring_write_int(quavel_ring *ring, const int32_t *frames, uint32_t count);
/* Frames already read that the ring keeps, so that the consumer can read them
 * again (quavel_rt_rewind); at most half the capacity, which the producer
 * then has that much less of. 0 at creation; set before use. */
void quavel_ring_set_history(quavel_ring *ring, uint32_t frames);
/* Empties the ring; only while no render call can run. */
void quavel_ring_reset(quavel_ring *ring);

/* Taking back frames the consumer has not read yet, so the producer can write
 * them again differently. The consumer's position is the truth: the producer
 * asks, and the consumer, at the start of its next call, fixes the cut at its
 * own position plus the frames of that call plus `margin`, never past the
 * frames written. From then on it reads nothing at or past the cut. A call
 * that would reach a fixed cut the producer has not claimed yet plays the
 * old frames and moves the cut a call further, so a late producer makes the
 * change later, never a gap. The producer claims the cut where it is fixed
 * and then finishes it. Producer side only, one cut at a time. */
void quavel_ring_request_cut(quavel_ring *ring, uint32_t margin);
/* 1 with the cut's frame in *at once the consumer fixed it (or the producer
 * claimed it), else 0. */
int quavel_ring_cut_fixed(const quavel_ring *ring, uint64_t *at);
/* Claims the cut fixed at `at`: from then on it stays there. 0 when the
 * consumer moved it meanwhile (read it again and claim that). */
int quavel_ring_claim_cut(quavel_ring *ring, uint64_t at);
/* Withdraws a request the consumer has not answered: 1 when withdrawn, 0 when
 * it was fixed meanwhile (the producer then finishes it). */
int quavel_ring_cancel_cut(quavel_ring *ring);
/* Drops the frames from `at` on and lets the consumer go on; the next write
 * lands at `at`. `at` is the claimed cut, or any frame from the consumer's
 * position on while no render call can run; at the write position it drops
 * nothing. */
void quavel_ring_finish_cut(quavel_ring *ring, uint64_t at);
/* Producer side: copies `count` frames written from frame `at` on as floats
 * (integers converted exactly); only frames the consumer will not pass while
 * they are read (those at or past a claimed cut). Returns the frames copied. */
uint32_t quavel_ring_peek(const quavel_ring *ring, uint64_t at, float *frames, uint32_t count);
/* Frames ever read: the consumer's position. */
uint64_t quavel_ring_read_position(const quavel_ring *ring);
/* Frames ever written: the producer's position. */
uint64_t quavel_ring_write_position(const quavel_ring *ring);

/* State block: volume and gain 1.0, bit-exact on, everything else zero.
 * Null when memory is short. */
quavel_rt *quavel_rt_create(void);
/* Frees a block; only once no render call can run. The engine keeps its block
 * for the life of the process; tests and benchmarks free theirs. */
void quavel_rt_destroy(quavel_rt *rt);
void quavel_rt_set_ring(quavel_rt *rt, quavel_ring *ring);
void quavel_rt_set_volume(quavel_rt *rt, float volume);
void quavel_rt_set_bitexact(quavel_rt *rt, int32_t bitexact);
/* The render callback ramps a change of volume over one call, but only one
 * made while frames play: after a pause, or once a stream is made active
 * (before its output starts), the volume as set holds from the first frame. */
void quavel_rt_set_paused(quavel_rt *rt, int32_t paused);
int32_t quavel_rt_paused(const quavel_rt *rt);
void quavel_rt_set_active(quavel_rt *rt, int32_t active);
uint64_t quavel_rt_frames_rendered(const quavel_rt *rt);
uint64_t quavel_rt_underruns(const quavel_rt *rt);
void quavel_rt_reset_counters(quavel_rt *rt);
/* Copies min(count, 8192) of the newest scope samples, oldest first. */
int32_t quavel_rt_copy_scope(const quavel_rt *rt, float *out, int32_t count);
/* The same, ending before the frame `end` as quavel_rt_frames_rendered counts
 * them (the frame being heard): never past the newest, and no further back than
 * the history holds. */
int32_t quavel_rt_copy_scope_at(const quavel_rt *rt, float *out, int32_t count, uint64_t end);
/* Mean square of the channel since the last take, or -1 when none. */
float quavel_rt_take_meansquare(quavel_rt *rt, uint32_t channel);
/* Peak of the channel since the last take; 0 for a channel above 7. */
float quavel_rt_take_peak(quavel_rt *rt, uint32_t channel);

/* Consumer side, between render calls: 1 when the render would now make
 * something else of what it read (the volume set changed, the producer asks
 * for a cut) since the last such call, else 0. */
int32_t quavel_rt_changed(quavel_rt *rt);
/* Consumer side, between render calls: the next call reads again from up to
 * `frames` back, as far as the ring keeps, and ramps the volume from the one
 * before the last change quavel_rt_changed saw; the frames rendered (and the
 * scope) count back with it. Returns the frames taken back. */
uint64_t quavel_rt_rewind(quavel_rt *rt, uint64_t frames);

/* Consumer side, between render calls: 1 when the next call of `frames`
 * frames, playing, would find fewer in the ring than it reads (the producer is
 * late, or has not yet written again what it took back at a cut) and fill the
 * rest with silence; else 0 (and while paused or with no ring, and when what
 * is left is the stream's end: nothing more is coming). */
int32_t quavel_rt_short(quavel_rt *rt, uint32_t frames);
/* Producer side: the last frame written is the stream's last, and the
 * consumer may read up to it with nothing after (quavel_rt_short). A frame
 * written after it, or a cut, makes it the end no longer. */
void quavel_rt_mark_end(quavel_rt *rt);

/* The render callback: fills one buffer per device channel with `frames`
 * frames from the ring of the block given as ref. Always returns 0. */
int32_t quavel_render(void *ref, uint32_t *action_flags, const quavel_timestamp *time_stamp,
                      uint32_t bus, uint32_t frames, quavel_buffer_list *io);

#ifdef __cplusplus
}
#endif

#endif
