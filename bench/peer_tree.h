/*
 * Makes a music collection on disk with external tools and hands its paths to the benchmarks
 * through peerTree(). The first call in a process works out the paths and looks for a stamp file;
 * if it is there, nothing is built. Otherwise the root is emptied, seed files are encoded and
 * tagged on four threads, and the seeds are then linked under many names into the format folders.
 * The helpers derive names and tags from the seed's index alone, so each path and tag can be
 * foretold.
 */
#pragma once
// The music tree the peer benchmarks share, built once with sox, metaflac and
// ffmpeg and kept for later runs ($QUAVEL_BENCH_TREE, by default
// /tmp/quavel-bench-tree):
//  - flac/: 10,000 tracks, 500 distinct 20-30 s FLAC files (44.1 kHz, 16 bit,
//    20 tags, a 43 KB cover) hard-linked into 20 folders;
//  - mixed/: the same with 2,000 of them MP3 (100 distinct files made with
//    ffmpeg's LAME encoder, Xing headers, ID3v2.3 tags and the cover);
//  - ogg/: 2,000 Ogg Vorbis tracks (100 distinct files, 20 folders);
//  - hires/: five 60 s 24/96 FLAC tracks.

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"

namespace quavel::bench {

struct PeerTree {
    std::string root;
    std::string flac, mixed, ogg, hires;
    // These must agree with the loops in peerTree(): 20 folders × 500 files, and 20 × 100 for MP3
    // and Ogg. Benchmarks wait for exactly these counts.
    int flacTracks = 10000, mixedTracks = 10000, mp3Tracks = 2000, oggTracks = 2000;
    std::vector<std::string> hiresFiles;

    // Paths below folder with the extension, in byte order.
    static std::vector<std::string> files(const std::string& folder, const std::string& ext) {
        // The extension includes its dot and is compared with case. A folder that does not exist
        // throws.
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.path().extension() == ext) out.push_back(e.path().string());
        // Directory iteration has no set order; sorting lets a caller that takes the first files
        // get the same ones each run.
        std::sort(out.begin(), out.end());
        return out;
    }
};

namespace tree_detail {

inline bool run(const std::vector<std::string>& argv) { return runForCpu(argv) >= 0; }

// Runs job(0..count-1) on four threads.
template <class F>
void parallel(int count, F job) {
    // Shared by the workers, so each index is handed out once, in no fixed order of completion.
    // Jobs must therefore write to files of their own.
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            // Each worker stops on its first index past the end: with 5 jobs the counter finishes
            // at 9.
            for (int i = next++; i < count; i = next++) job(i);
        });
    // Joining here keeps the captured references valid and means every output exists when the
    // caller goes on.
    for (auto& t : workers) t.join();
}

// Pads with zeros so that byte order matches number order: num(7, 3) is "007". A longer number
// stays whole, and max() keeps the fill from going negative.
inline std::string num(int i, int width) {
    std::string s = std::to_string(i);
    return std::string(size_t(std::max(0, width - int(s.size()))), '0') + s;
}

// The 20 tags of seed i, as NAME=value.
inline std::vector<std::string> tags(int i) {
    const std::string n = std::to_string(i);
    // Seed 13, for example, gets artist 13, album 1, track 2 and the year 1973. Titles, ISRCs and
    // track ids differ for every seed.
    return {"TITLE=Canción número " + n, "ARTIST=Intérprete " + std::to_string(i % 40),
            "ALBUM=Álbum " + std::to_string(i / 12), "ALBUMARTIST=Intérprete " + std::to_string(i % 40),
            "GENRE=Clásica", "DATE=" + std::to_string(1960 + i % 60), "TRACKNUMBER=" + std::to_string(i % 12 + 1),
            "DISCNUMBER=1", "COMPOSER=Compositora " + std::to_string(i % 17), "PERFORMER=Orquesta " + std::to_string(i % 9),
            "CONDUCTOR=Director " + std::to_string(i % 5), "COMMENT=Grabado en directo, toma " + n,
            "LABEL=Sello " + std::to_string(i % 7), "ISRC=ESA01" + num(i, 7),
            "REPLAYGAIN_TRACK_GAIN=-" + std::to_string(i % 9) + ".12 dB", "REPLAYGAIN_ALBUM_GAIN=-6.50 dB",
            "REPLAYGAIN_TRACK_PEAK=0.98", "REPLAYGAIN_ALBUM_PEAK=0.99",
            "MUSICBRAINZ_TRACKID=8f0c" + num(i, 4) + "-1d2e-4b3a-9c4d-5e6f7a8b9c0d",
            "ORIGINALDATE=" + std::to_string(1960 + i % 60)};
}

// A link lets thousands of tracks share the space of a few hundred files; where linking fails, the
// file is copied, and a failed copy throws.
inline void linkInto(const std::string& seed, const std::string& target) {
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::error_code ec;
    std::filesystem::create_hard_link(seed, target, ec);
    if (ec) std::filesystem::copy_file(seed, target, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace tree_detail

inline const PeerTree& peerTree() {
    // A static local: the first caller builds while other threads wait, and later calls return the
    // same object.
    static const PeerTree tree = [] {
        using namespace tree_detail;
        namespace fs = std::filesystem;
        PeerTree t;
        const char* env = std::getenv("QUAVEL_BENCH_TREE");
        t.root = env && *env ? env : "/tmp/quavel-bench-tree";
        t.flac = t.root + "/flac";
        t.mixed = t.root + "/mixed";
        t.ogg = t.root + "/ogg";
        t.hires = t.root + "/hires";
        // Filled before the stamp is looked for, as a finished tree returns early.
        for (int i = 0; i < 5; ++i) t.hiresFiles.push_back(t.hires + "/0" + std::to_string(i + 1) + " Pista.flac");
        // An existing stamp skips the whole build, so a change to the recipe below needs another
        // name here.
        const std::string stamp = t.root + "/complete-v1";
        if (fs::exists(stamp)) return t;
        // Deletes everything under the root, so $QUAVEL_BENCH_TREE must name a folder used for
        // nothing else.
        fs::remove_all(t.root);
        const std::string seeds = t.root + "/seeds";
        fs::create_directories(seeds);
        fs::create_directories(t.hires);
        const std::string cover = seeds + "/cover.jpg";
        // Random brightness compresses poorly, which gives a small picture a large file. It must
        // exist before the seeds are made, as they embed it.
        run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
             "nullsrc=s=250x250,geq=lum='random(1)*255':cb=128:cr=128", "-frames:v", "1", "-q:v", "3", cover});
        std::fprintf(stderr, "building the benchmark tree in %s...\n", t.root.c_str());
        parallel(500, [&](int i) {
            const std::string f = seeds + "/" + num(i, 3) + ".flac";
            // 20 to 30 s: seed 10 lasts 30 s, seed 11 is back at 20 s.
            const std::string seconds = std::to_string(20 + i % 11);
            run({"sox", "-D", "-n", "-r", "44100", "-b", "16", "-c", "2", f, "synth", seconds, "sine",
                 std::to_string(200 + i), "brownnoise", "vol", "0.4"});
            // The picture and all tags go into one metaflac call.
            std::vector<std::string> argv = {"metaflac", "--import-picture-from=3||||" + cover};
            for (const auto& tag : tags(i)) argv.push_back("--set-tag=" + tag);
            argv.push_back(f);
            run(argv);
            // Runs after the FLAC is tagged, because both encodes copy their tags from it.
            if (i < 100) {
                // Takes only the sound from the FLAC and the cover from the second input, stored
                // as it is.
                std::vector<std::string> mp3 = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", f, "-i", cover,
                                                "-map", "0:a", "-map", "1", "-c:a", "libmp3lame", "-b:a", "192k",
                                                "-c:v", "copy", "-id3v2_version", "3", "-map_metadata", "0"};
                mp3.push_back(seeds + "/" + num(i, 3) + ".mp3");
                run(mp3);
                run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", f, "-map", "0:a", "-c:a", "libvorbis", "-q:a",
                     "4", "-map_metadata", "0", seeds + "/" + num(i, 3) + ".ogg"});
            }
        });
        for (int folder = 0; folder < 20; ++folder) {
            const std::string name = "/Carpeta " + num(folder, 2) + "/";
            for (int i = 0; i < 500; ++i) {
                const std::string base = num(i, 3) + " Canción";
                linkInto(seeds + "/" + num(i, 3) + ".flac", t.flac + name + base + ".flac");
                // In each folder the first 100 names are MP3 in mixed/, leaving 20 × 400 = 8,000
                // FLAC files there.
                if (i < 100) {
                    linkInto(seeds + "/" + num(i, 3) + ".mp3", t.mixed + name + base + ".mp3");
                    linkInto(seeds + "/" + num(i, 3) + ".ogg", t.ogg + name + base + ".ogg");
                } else {
                    linkInto(seeds + "/" + num(i, 3) + ".flac", t.mixed + name + base + ".flac");
                }
            }
        }
        parallel(5, [&](int i) {
            // Named by index so that the threads do not share a file; removed once encoded.
            const std::string wav = t.hires + "/" + std::to_string(i) + ".wav";
            run({"sox", "-D", "-r", "96000", "-c", "2", "-n", "-b", "24", wav, "synth", "60", "sine",
                 std::to_string(220 + 110 * i) + "-3520", "sine", "330-5000", "synth", "pinknoise", "mix", "vol", "0.5"});
            run({"flac", "-s", "-f", "-o", t.hiresFiles[size_t(i)], wav});
            fs::remove(wav);
            run({"metaflac", "--set-tag=TITLE=Pista " + std::to_string(i + 1), "--set-tag=ARTIST=Intérprete",
                 "--set-tag=ALBUM=Álbum 24/96", "--set-tag=TRACKNUMBER=" + std::to_string(i + 1), t.hiresFiles[size_t(i)]});
        });
        // Comes last: a build that throws or is interrupted leaves no stamp, and the next run
        // starts afresh.
        std::ofstream(stamp) << "ok\n";
        return t;
    }();
    return tree;
}

}  // namespace quavel::bench
