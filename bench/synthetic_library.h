#pragma once
// A synthetic music library for the query and matching benchmarks: 10 tracks
// per album and 10 albums per artist, names drawn from a small Spanish and
// English vocabulary (so words repeat as in real libraries), accents in
// folder names, titles unique per track.

#include <cctype>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Records/Track.h"

namespace quavel::bench {

inline const char* const kWords[] = {"amor", "noche", "canción", "río", "mar", "azul", "luz", "camino",
                                     "corazón", "sol", "tiempo", "ciudad", "sueño", "fuego", "viento", "señal",
                                     "blue", "night", "song", "heart", "dream", "road", "fire", "river",
                                     "éxitos", "vida", "alma", "tierra", "cielo", "piedra", "ñandú", "música"};

// `count` random words, the first capitalised when it starts in ASCII.
inline std::string words(std::mt19937& rng, int count) {
    std::string out;
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        std::string w = kWords[pick(rng)];
        if (i == 0 && (unsigned char)w[0] < 0x80) w[0] = char(std::toupper((unsigned char)w[0]));
        out += w;
    }
    return out;
}

// `count` tracks: 16-bit 44.1 kHz FLAC unless `adjust` (called per track with
// its position) changes it.
template <class Adjust>
std::vector<Track> syntheticLibrary(int count, Adjust adjust) {
    std::vector<Track> tracks(static_cast<size_t>(count));
    std::mt19937 rng(42);
    for (int i = 0; i < count; ++i) {
        Track& t = tracks[size_t(i)];
        const int album = i / 10, artist = album / 10;
        // Names drawn once per album and per artist.
        std::mt19937 albumRng(album), artistRng(artist + 1'000'000);
        t.id = i + 1;
        t.artist = "Artista " + std::to_string(artist) + " " + words(artistRng, 1);
        t.albumArtist = t.artist;
        t.album = "Álbum " + std::to_string(album) + " " + words(albumRng, 2);
        t.title = words(rng, 3) + " " + std::to_string(i % 10 + 1);
        t.genre = "Jazz";
        t.year = 1960 + album % 60;
        t.trackNo = i % 10 + 1;
        t.discNo = 1;
        t.duration = 180 + (i * 37) % 240;
        t.codec = "FLAC";
        t.lossless = true;
        t.sampleRate = 44100;
        t.bitDepth = 16;
        t.addedAt = 1.7e9 + i;
        adjust(i, t);
        t.path = "/home/usuario/Música/" + t.artist + "/" + t.album + "/" + std::to_string(t.trackNo) + " " + t.title +
                 ".flac";
    }
    return tracks;
}

}  // namespace quavel::bench
