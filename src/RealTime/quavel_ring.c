#include <stdlib.h>

#include "quavel_rt_internal.h"

quavel_ring *quavel_ring_create(uint32_t frames, uint32_t channels) {
    if (frames > QUAVEL_RING_MAX_FRAMES) return NULL; /* doubling would overflow */
    if (channels == 0) channels = 2;
    uint32_t capacity = 1024;
    while (capacity < frames) capacity <<= 1;
    if ((size_t)capacity > SIZE_MAX / sizeof(float) / channels) return NULL;

    quavel_ring *ring = calloc(1, sizeof *ring);
    if (!ring) return NULL;
    ring->buffer = calloc((size_t)capacity * channels, sizeof(float));
    if (!ring->buffer) {
        free(ring);
        return NULL;
    }
    ring->capacity = capacity;
    ring->mask = capacity - 1;
    ring->channels = channels;
    atomic_init(&ring->write_index, 0);
    atomic_init(&ring->read_index, 0);
    return ring;
}

void quavel_ring_destroy(quavel_ring *ring) {
    if (!ring) return;
    free(ring->buffer);
    free(ring);
}

uint32_t quavel_ring_capacity(const quavel_ring *ring) { return ring ? ring->capacity : 0; }

uint32_t quavel_ring_channels(const quavel_ring *ring) { return ring ? ring->channels : 0; }

uint32_t quavel_ring_available_write(const quavel_ring *ring) {
    if (!ring) return 0;
    uint64_t r = atomic_load_explicit(&((quavel_ring *)ring)->read_index, memory_order_acquire);
    uint64_t w = atomic_load_explicit(&((quavel_ring *)ring)->write_index, memory_order_relaxed);
    return (uint32_t)(ring->capacity + r - w);
}

uint32_t quavel_ring_available_read(const quavel_ring *ring) {
    if (!ring) return 0;
    uint64_t w = atomic_load_explicit(&((quavel_ring *)ring)->write_index, memory_order_acquire);
    uint64_t r = atomic_load_explicit(&((quavel_ring *)ring)->read_index, memory_order_relaxed);
    return (uint32_t)(w - r);
}

uint32_t quavel_ring_write(quavel_ring *ring, const float *frames, uint32_t count) {
    if (!ring || !frames || count == 0) return 0;
    uint64_t r = atomic_load_explicit(&ring->read_index, memory_order_acquire);
    uint64_t w = atomic_load_explicit(&ring->write_index, memory_order_relaxed);
    uint32_t free_frames = (uint32_t)(ring->capacity + r - w);
    uint32_t n = count < free_frames ? count : free_frames;
    if (n == 0) return 0;

    uint32_t slot = (uint32_t)w & ring->mask;
    uint32_t first = ring->capacity - slot;
    if (first > n) first = n;
    size_t ch = ring->channels;
    memcpy(ring->buffer + (size_t)slot * ch, frames, (size_t)first * ch * sizeof(float));
    if (n > first)
        memcpy(ring->buffer, frames + (size_t)first * ch, (size_t)(n - first) * ch * sizeof(float));
    atomic_store_explicit(&ring->write_index, w + n, memory_order_release);
    return n;
}

void quavel_ring_reset(quavel_ring *ring) {
    if (!ring) return;
    atomic_store_explicit(&ring->write_index, 0, memory_order_release);
    atomic_store_explicit(&ring->read_index, 0, memory_order_release);
}
