#ifndef QUAVEL_DSD_H
#define QUAVEL_DSD_H
/* DSD-to-PCM conversion for one channel: a Kaiser-windowed FIR low-pass
 * evaluated through per-byte lookup tables, decimating 1-bit DSD to PCM.
 * A converter is used by one thread at a time; no global state. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quavel_dsd quavel_dsd;

/* Returns NULL when a rate is not positive, when dsdRate / pcmRate is below 8
 * or not a multiple of 8, when pcmRate leaves no transition band for the
 * filter, or when memory runs out. gain is a linear factor folded into the
 * coefficients. lsbFirst != 0: the earliest bit of each byte is bit 0. */
quavel_dsd* quavel_dsd_create(int32_t dsdRate, int32_t pcmRate, int lsbFirst, float gain);

/* Feeds count bytes of one channel (file order) and writes each output sample
 * at out[stride * i]. The caller provides room for count * 8 / D + 1 samples
 * (D = dsdRate / pcmRate). Returns the number of samples written. */
int quavel_dsd_process(quavel_dsd* d, const uint8_t* in, int count, float* out, int stride);

/* History back to DSD silence (0x69), phase to 0. NULL is ignored. */
void quavel_dsd_reset(quavel_dsd* d);

/* Filter length in taps (a multiple of 8); 0 for NULL. */
int quavel_dsd_taps(const quavel_dsd* d);

void quavel_dsd_destroy(quavel_dsd* d);

#ifdef __cplusplus
}
#endif

#endif
