// quavel_render runs on the output thread at real-time priority: it must never
// allocate or take a lock. This program replaces malloc and the mutex calls
// with counting versions (the executable's definitions take precedence over
// the C library's) and renders every kind of call while counting.
#include <dlfcn.h>
#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include <gtest/gtest.h>

#include "RtTestSupport.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
thread_local bool t_armed = false;
thread_local int t_events = 0;

void note() {
    if (t_armed) ++t_events;
}

template <typename F>
F nextSymbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    note();
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    note();
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    note();
    return __libc_realloc(p, n);
}
void free(void* p) {
    note();
    __libc_free(p);
}
void* memalign(size_t a, size_t n) {
    note();
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    note();
    void* p = __libc_memalign(a, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* aligned_alloc(size_t a, size_t n) {
    note();
    return __libc_memalign(a, n);
}
int pthread_mutex_lock(pthread_mutex_t* m) {
    note();
    static auto real = nextSymbol<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    return real(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    note();
    static auto real = nextSymbol<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    return real(m);
}
}

namespace {
struct Counting {
    Counting() {
        t_events = 0;
        t_armed = true;
    }
    ~Counting() { t_armed = false; }
    int events() const { return t_events; }
};
}  // namespace

using namespace quavel::test;

TEST(RealtimeSafety, TheCountersSeeAllocationsAndLocks) {
    // Without this the test below could pass because nothing is counted.
    std::mutex m;
    int events = 0;
    {
        Counting c;
        void* p = std::malloc(16);
        std::free(p);
        m.lock();
        m.unlock();
        events = c.events();
    }
    EXPECT_GE(events, 3);
}

TEST(RealtimeSafety, RenderNeitherAllocatesNorLocks) {
    RtPtr rt(quavel_rt_create());
    RingPtr stereo(quavel_ring_create(4096, 2)), mono(quavel_ring_create(4096, 1));
    std::vector<float> data(4096 * 2);
    for (size_t i = 0; i < data.size(); ++i) data[i] = std::sin(float(i) * 0.01f);
    std::vector<std::vector<float>> out(10, std::vector<float>(1024));
    std::vector<quavel_buffer> bufs(10);
    for (int i = 0; i < 10; ++i) bufs[i] = {out[i].data(), 1024 * 4};
    quavel_buffer_list list{10, bufs.data()};
    uint32_t flags = 0;
    quavel_rt_set_active(rt.get(), 1);

    struct Step {
        quavel_ring* ring;
        int bitexact, paused;
        float volume;
        uint32_t fill, frames;
    };
    const Step steps[] = {
        {stereo.get(), 1, 0, 1.0f, 4096, 1024},  // plain bit-exact copy
        {stereo.get(), 0, 0, 0.3f, 0, 1024},     // ramp, meters, scope wrap
        {stereo.get(), 0, 0, 0.7f, 0, 1024},
        {stereo.get(), 0, 1, 0.7f, 0, 512},      // paused
        {stereo.get(), 0, 0, 0.7f, 0, 1024},     // runs dry: underrun
        {mono.get(), 1, 0, 1.0f, 2048, 1024},    // mono to ten buffers
        {nullptr, 1, 0, 1.0f, 0, 256},           // no ring
    };
    // One call before counting, as the output thread does, so lazy symbol
    // binding of the maths functions is not counted as the callback's doing.
    quavel_rt_set_ring(rt.get(), stereo.get());
    quavel_ring_write(stereo.get(), data.data(), 64);
    quavel_render(rt.get(), &flags, nullptr, 0, 64, &list);

    for (const auto& s : steps) {
        quavel_rt_set_ring(rt.get(), s.ring);
        quavel_rt_set_bitexact(rt.get(), s.bitexact);
        quavel_rt_set_paused(rt.get(), s.paused);
        quavel_rt_set_volume(rt.get(), s.volume);
        if (s.fill) quavel_ring_write(s.ring, data.data(), s.fill);
        int events = 0;
        {
            Counting c;
            for (int k = 0; k < 3; ++k) quavel_render(rt.get(), &flags, nullptr, 0, s.frames, &list);
            events = c.events();
        }
        EXPECT_EQ(events, 0) << "bitexact " << s.bitexact << " paused " << s.paused << " fill " << s.fill;
    }
    EXPECT_GT(quavel_rt_underruns(rt.get()), 0u);
}
