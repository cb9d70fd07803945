#pragma once
// Generated library rows for the benchmarks: ten tracks per album, a hundred
// albums per artist, every field filled as a scanned FLAC file would fill it.

#include <string>
#include <vector>

#include "Records/Track.h"

namespace quavel::bench {

inline std::vector<quavel::Track> makeTracks(int count) {
    std::vector<quavel::Track> tracks(count);
    for (int i = 0; i < count; ++i) {
        quavel::Track& t = tracks[i];
        t.path = "/home/user/Música/Artist " + std::to_string(i / 1000) + "/Album " + std::to_string(i / 10) + "/" +
                 std::to_string(i % 10) + " Title.flac";
        t.mtime = 1.7e9 + i;
        t.size = 30'000'000 + i;
        t.title = "Title " + std::to_string(i);
        t.artist = "Artist " + std::to_string(i / 1000);
        t.album = "Album " + std::to_string(i / 10);
        t.albumArtist = t.artist;
        t.genre = "Jazz";
        t.year = 1990 + i % 30;
        t.trackNo = i % 10 + 1;
        t.discNo = 1;
        t.duration = 245.5;
        t.codec = "FLAC";
        t.sampleRate = 96000;
        t.bitDepth = 24;
        t.channels = 2;
        t.bitrate = 2900;
        t.lossless = true;
        t.rgTrack = -6.5;
        t.addedAt = 1.7e9;
    }
    return tracks;
}

}  // namespace quavel::bench
