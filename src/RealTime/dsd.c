/*
 * Turns one channel's 1-bit stream into PCM with a windowed-sinc low-pass. Creation designs the
 * filter and folds its coefficients into one 256-entry table per history byte, so processing needs
 * only lookups and additions. Processing keeps the history, write position and phase between
 * calls, so a stream may be split at any byte; a reset is needed only before unrelated input.
 */
#include "RealTime/dsd.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#define DSD_SILENCE 0x69
#define DSD_PI 3.14159265358979323846
/* Filters longer than this are refused; DSD1024 to 88.2 kHz needs 6408. */
#define DSD_MAX_TAPS 65536

struct quavel_dsd {
    int32_t nb;         /* history length in bytes = taps / 8 */
    int32_t decimation; /* input bytes per output sample */
    float* tables;      /* nb x 256 */
    uint8_t* history;   /* 2 x nb, each byte stored twice so the window never wraps */
    int32_t write;
    int32_t phase;
    int32_t lsbFirst;
    int32_t taps;
};

/* Sums the power series, deriving each term from the previous one, until a term no longer matters
   or 49 have been added. */
static double besselI0(double x) {
    const double q = x * x / 4.0;
    double sum = 1.0, term = 1.0;
    for (int j = 1; j <= 49; ++j) {
        term *= q / ((double)j * (double)j);
        sum += term;
        if (term < sum * 1e-12) break;
    }
    return sum;
}

quavel_dsd* quavel_dsd_create(int32_t dsdRate, int32_t pcmRate, int lsbFirst, float gain) {
    if (dsdRate <= 0 || pcmRate <= 0) return NULL;
    const int32_t D = dsdRate / pcmRate;
    if (D < 8 || D % 8 != 0) return NULL;

    const double fp = pcmRate >= 176400 ? 40000.0 : 24000.0;
    const double band = (double)pcmRate - 2.0 * fp;
    if (band <= 0.0) return NULL; /* no room between pass band and its image */
    /* The narrower the transition band, the longer the filter: 2822400 to 88200 leaves 40200 Hz,
       giving 401, which rounds up to 408 taps, or 51 whole bytes. */
    const double e = ceil(5.71 * (double)dsdRate / band);
    if (!(e >= 1.0) || e > DSD_MAX_TAPS) return NULL;
    const int32_t taps = (((int32_t)e + 7) / 8) * 8;
    const int32_t nb = taps / 8;

    quavel_dsd* d = calloc(1, sizeof *d);
    double* coef = malloc(sizeof(double) * (size_t)taps);
    if (d) {
        d->tables = malloc(sizeof(float) * 256u * (size_t)nb);
        d->history = malloc(2u * (size_t)nb);
    }
    /* calloc left the unset pointers null, so destroy can release a partly built converter. */
    if (!d || !coef || !d->tables || !d->history) {
        free(coef);
        quavel_dsd_destroy(d);
        return NULL;
    }
    d->nb = nb;
    d->decimation = D / 8;
    d->lsbFirst = lsbFirst != 0;
    d->taps = taps;

    const double fc = (double)pcmRate / (2.0 * (double)dsdRate);
    const double M = (taps - 1) / 2.0;
    const double beta = 8.96;
    const double i0beta = besselI0(beta);
    double sum = 0.0;
    for (int32_t k = 0; k < taps; ++k) {
        const double n = k - M;
        const double h = n == 0.0 ? 2.0 * fc : sin(2.0 * DSD_PI * fc * n) / (DSD_PI * n);
        const double r = n / M;
        const double w = besselI0(beta * sqrt(fmax(0.0, 1.0 - r * r))) / i0beta;
        coef[k] = h * w;
        sum += coef[k];
    }
    /* Scaled to sum to gain: a run of all one bits settles at +gain, all zero bits at -gain. */
    for (int32_t k = 0; k < taps; ++k) coef[k] = coef[k] / sum * (double)gain;

    for (int32_t g = 0; g < nb; ++g) {
        const double* c = coef + 8 * g;
        float* t = d->tables + 256 * g;
        for (int v = 0; v < 256; ++v) {
            double acc = 0.0;
            for (int j = 0; j < 8; ++j) {
                /* j counts bits in time order, so c[0] always meets the earliest bit of the byte;
                   a set bit counts as +1, a clear one as -1. */
                const int bit = d->lsbFirst ? (v >> j) & 1 : (v >> (7 - j)) & 1;
                acc += bit ? c[j] : -c[j];
            }
            t[v] = (float)acc;
        }
    }
    free(coef);
    quavel_dsd_reset(d);
    return d;
}

int quavel_dsd_process(quavel_dsd* d, const uint8_t* in, int count, float* out, int stride) {
    if (!d || !in || count < 1) return 0;
    const int32_t nb = d->nb;
    const int32_t dec = d->decimation;
    const float* tables = d->tables;
    uint8_t* hist = d->history;
    int32_t w = d->write;
    int32_t phase = d->phase;
    int produced = 0;
    for (int i = 0; i < count; ++i) {
        hist[w] = in[i];
        /* With nb = 51 and w = 3 the byte goes to 3 and 54; the window then starts at 4 and ends
           with it at 54. */
        hist[w + nb] = in[i];
        if (++w == nb) w = 0;
        /* Every byte enters the history, but only each dec-th one yields a sample. */
        if (++phase < dec) continue;
        phase = 0;
        const uint8_t* win = hist + w; /* oldest byte first */
        float acc = 0.0f;
        for (int32_t g = 0; g < nb; ++g) acc += tables[256 * g + win[g]];
        out[(long)stride * produced++] = acc;
    }
    d->write = w;
    d->phase = phase;
    return produced;
}

void quavel_dsd_reset(quavel_dsd* d) {
    if (!d) return;
    /* Covers both copies of the history, which malloc left unset when create calls this. */
    memset(d->history, DSD_SILENCE, 2u * (size_t)d->nb);
    d->write = 0;
    d->phase = 0;
}

int quavel_dsd_taps(const quavel_dsd* d) { return d ? d->taps : 0; }

void quavel_dsd_destroy(quavel_dsd* d) {
    if (!d) return;
    free(d->tables);
    free(d->history);
    free(d);
}
