#ifndef QUAVEL_DOP_H
#define QUAVEL_DOP_H
/* DSD over PCM: every 16 DSD bits of a channel become one 24-bit word
 * (marker << 16 | byte0 << 8 | byte1), delivered as a float that a device
 * converting float to 24-bit by x * 2^23 turns back into the exact word. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Packs bytesPerChannel / 2 interleaved frames from the per-channel byte
 * arrays into out. *marker (0x05 or 0xFA) is the next frame's marker on
 * entry and on return, so a stream can continue where another left off.
 * Returns bytesPerChannel / 2. */
int quavel_dop_pack(const uint8_t* const* channelBytes, int channels, int bytesPerChannel,
                    int lsbFirst, uint8_t* marker, float* out);

#ifdef __cplusplus
}
#endif

#endif
