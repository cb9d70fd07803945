// The cover store against real files: pictures embedded by metaflac and
// ffmpeg, cover files beside the audio, the JPEG disk cache checked with
// ffprobe, and the remote fetcher.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <filesystem>

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

#include "Library/ArtworkStore.h"
#include "Library/CoverImage.h"
#include "Library/LibraryFixtures.h"
#include "Records/AlbumKey.h"
#include "Records/Track.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;
using test::runOk;

// The three colours lie at least 180 apart in two channels, far more than the tolerance of 30 in
// looksLike(), so JPEG losses cannot turn one into another.
const QColor kRed(220, 20, 20), kBlue(20, 20, 220), kGreen(20, 200, 20);

// The ASSERT only leaves this helper, not the test that called it, so a failed save is reported
// here and the test still runs on.
void saveImage(const std::string& path, int w, int h, const QColor& color, const char* format) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(path), format)) << path;
}

// A short silent FLAC without tags or pictures, copied per test.
std::string plainFlac(const std::string& dir, const std::string& name = "01.flac") {
    // The seed is made once per process, on the first call, and each later call only copies it, so
    // sox runs a single time however many tracks the tests need.
    static const std::string source = [] {
        const std::string path = test::makeTempDir("seed") + "/seed.flac";
        // With no input file (-n), sox synthesises a tenth of a second of a 440 Hz sine in 16-bit
        // stereo.
        runOk("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "0.1", "sine", "440"});
        return path;
    }();
    const std::string path = dir + "/" + name;
    // copy_file() throws when the target exists, so a test that wants two tracks in one folder
    // must pass different names.
    fs::copy_file(source, path);
    return path;
}

// The artist is fixed, so tests that need separate albums have to vary the album title. Cases that
// keep the default title share one album key, and therefore need a cache folder each.
Track trackAt(const std::string& path, const std::string& album = "Album") {
    Track t;
    t.path = path;
    t.artist = "Artist";
    t.album = album;
    return t;
}

// The colour in the middle of an image (JPEG keeps flat colours close).
bool looksLike(const QImage& image, const QColor& color) {
    // One pixel is enough because the tests use images of a single colour. For kRed, with a red
    // channel of 220, values from 191 to 249 pass.
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return std::abs(c.red() - color.red()) < 30 && std::abs(c.green() - color.green()) < 30 &&
           std::abs(c.blue() - color.blue()) < 30;
}

// Reads the size from the first stream of the probe result. at() throws on a missing stream or
// field, so an absent or unreadable file fails the test instead of giving a size of zero.
std::pair<int, int> probedSize(const std::string& path) {
    const auto info = test::probe(path);
    const auto& stream = info.at("streams").at(0);
    return {stream.at("width").get<int>(), stream.at("height").get<int>()};
}

// GoogleTest builds a new fixture object for each test, so both folders start empty and no cover
// leaks from one test to the next.
class ArtworkStoreTest : public ::testing::Test {
protected:
    std::string music = test::makeTempDir("music");
    std::string cache = test::makeTempDir("art");
};

// The embedded picture is red and the folder file blue, so the colour of the result tells which
// source the store used.
TEST_F(ArtworkStoreTest, EmbeddedPictureWinsOverTheFolderFileForEachFormat) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dir, const std::string& png)> make;
    } cases[] = {
        {"FLAC picture block",
         [](const std::string& dir, const std::string& png) {
             const std::string f = plainFlac(dir);
             runOk("metaflac", {"--import-picture-from=" + png, f});
             return f;
         }},
        {"ID3 APIC frame",
         [](const std::string& dir, const std::string& png) {
             const std::string f = dir + "/01.mp3";
             // The first input gives the audio and the second the picture; both are mapped
             // explicitly so that neither is dropped. The attached_pic disposition marks the
             // picture as a cover instead of an ordinary video stream.
             runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=d=0.2", "-i", png, "-map", "0", "-map", "1",
                              "-c:a", "libmp3lame", "-c:v", "png", "-id3v2_version", "3", "-disposition:v",
                              "attached_pic", f});
             return f;
         }},
        {"MP4 cover item",
         [](const std::string& dir, const std::string& png) {
             const std::string f = dir + "/01.m4a";
             runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=d=0.2", "-i", png, "-map", "0", "-map", "1",
                              "-c:a", "aac", "-c:v", "png", "-disposition:v", "attached_pic", f});
             return f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = test::makeTempDir("album");
        // The source picture lives outside the album folder; beside the audio it would itself be a
        // candidate for the folder cover.
        const std::string png = test::makeTempDir("src") + "/red.png";
        saveImage(png, 800, 600, kRed, "PNG");
        saveImage(dir + "/cover.jpg", 800, 600, kBlue, "JPEG");
        const std::string audio = c.make(dir, png);

        // All three cases have the same artist and album, hence the same cache key. A shared cache
        // folder would answer the second case with the cover of the first.
        ArtworkStore store(test::makeTempDir("art"));
        const Track track = trackAt(audio);
        const auto image = store.image(track, 360);
        ASSERT_TRUE(image);
        // 800 × 600 fitted into 360 gives 360 wide and 360 × 600 / 800 = 270 high.
        EXPECT_EQ(image->size(), QSize(360, 270));
        EXPECT_TRUE(looksLike(*image, kRed));
        // The disk cache holds the same cover as a JPEG file, as an outside reader sees it.
        const std::string disk = store.diskPath(ArtworkStore::cacheKey(albumKey(track), 360));
        EXPECT_EQ(probedSize(disk), std::make_pair(360, 270));
    }
}

// A well-known name wins over other pictures whatever its case, any other picture with an accepted
// extension is the fallback, and a folder with neither gives no cover. Each picture has its own
// colour within a case, which shows the choice.
TEST_F(ArtworkStoreTest, FolderFileChoice) {
    struct Case {
        std::vector<std::pair<std::string, QColor>> images;  // name, colour
        std::vector<std::string> others;
        std::optional<QColor> expected;
    } cases[] = {
        {{{"scan1.jpg", kBlue}, {"Front.PNG", kRed}}, {}, kRed},
        {{{"scan1.jpg", kBlue}}, {"notes.txt"}, kBlue},
        {{{"ARTWORK.jpeg", kGreen}, {"back.webp", kBlue}}, {}, kGreen},
        {{{"back.webp", kBlue}}, {}, kBlue},
        // PNG bytes under a name outside the list are never read.
        {{{"cover.gif", kRed}}, {"cover.txt"}, std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const std::string dir = test::makeTempDir("album");
        for (const auto& [name, color] : cases[i].images) {
            const std::string ext = name.substr(name.rfind('.') + 1);
            // The format follows the extension, so "Front.PNG" is written as PNG and "back.webp"
            // as WEBP. Qt has no GIF writer, so the .gif file gets PNG bytes; they would decode if
            // the store opened it.
            const QByteArray format = ext == "gif" ? "PNG" : QString::fromStdString(ext).toUpper().toLatin1();
            saveImage(dir + "/" + name, 64, 64, color, format.constData());
        }
        for (const auto& name : cases[i].others) test::writeFile(dir + "/" + name, "x");
        // The album key is the same in each case, so the cache folder must be new or an earlier
        // answer would hide the choice being tested.
        ArtworkStore store(test::makeTempDir("art"));
        const auto image = store.image(trackAt(plainFlac(dir)), 120);
        ASSERT_EQ(image.has_value(), cases[i].expected.has_value());
        if (image) { EXPECT_TRUE(looksLike(*image, *cases[i].expected)); }
    }
}

// The source is 800 × 600, a ratio of 0.75. The key carries the size asked for, not the size
// obtained: a request for 1000 is stored under "@1000" although the image stays 800 wide. A
// request for 119.9 gives 119 × 89, since fractions are dropped (119 × 0.75 = 89.25).
TEST_F(ArtworkStoreTest, SizesScaleDownOnlyAndKeysTruncate) {
    saveImage(music + "/cover.png", 800, 600, kGreen, "PNG");
    const Track track = trackAt(plainFlac(music));
    ArtworkStore store(cache);
    struct Case {
        double size;
        std::optional<QSize> expected;
        const char* keySuffix;
    } cases[] = {
        {120, QSize(120, 90), "@120"},   {600, QSize(600, 450), "@600"},
        {1000, QSize(800, 600), "@1000"},  // never enlarged
        {119.9, QSize(119, 89), "@119"},  {1.2, std::nullopt, "@1"},  // 1 × 0.75 → below one pixel
        {0, std::nullopt, "@0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string key = ArtworkStore::cacheKey(albumKey(track), c.size);
        EXPECT_EQ(key, albumKey(track) + c.keySuffix);
        const auto image = store.image(track, c.size);
        ASSERT_EQ(image.has_value(), c.expected.has_value());
        // A size that yields no image has nothing further to compare, so the checks of format,
        // disk and memory apply to hits only.
        if (!image) continue;
        EXPECT_EQ(image->size(), *c.expected);
        EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
        // The file on disk has the fitted size, not the size of the source, so a later read needs
        // no further scaling.
        EXPECT_EQ(probedSize(store.diskPath(key)), std::make_pair(c.expected->width(), c.expected->height()));
        EXPECT_TRUE(store.memoryImage(key));
    }
}

TEST_F(ArtworkStoreTest, DiskCacheServesALaterStoreWithoutTheSources) {
    saveImage(music + "/folder.jpg", 500, 500, kBlue, "JPEG");
    const Track track = trackAt(plainFlac(music));
    // The store is a temporary that dies at the end of this statement and takes its memory cache
    // with it; only the files in the cache folder remain.
    ASSERT_TRUE(ArtworkStore(cache).image(track, 160));
    // This removes the audio as well as the cover, so the next answer can come from nowhere but
    // the disk cache.
    fs::remove_all(music);

    ArtworkStore relaunched(cache);
    const std::string key = ArtworkStore::cacheKey(albumKey(track), 160);
    // Checked before the request, to show that a new store does not load the disk cache into
    // memory up front. The same check after the request passes, because a disk hit is also kept in
    // memory.
    EXPECT_FALSE(relaunched.memoryImage(key));
    const auto image = relaunched.image(track, 160);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(160, 160));
    EXPECT_TRUE(looksLike(*image, kBlue));
    EXPECT_TRUE(relaunched.memoryImage(key));
}

// Hours of listening ask for the cover of each album played at every size
// its windows show: the memory holds a few albums' worth, and an older cover
// comes back from the disk.
TEST_F(ArtworkStoreTest, AnEveningOfAlbumsHoldsAFewAlbumsOfCoversInMemory) {
    constexpr double kShownSizes[] = {120, 160, 300, 448, 600, 800, 1000};
    // At four bytes a pixel the seven sizes hold 2,330,704 pixels, about 8.9 MiB. Sixteen albums
    // come to some 142 MiB, well over the limit of 40 MiB checked below, so older covers must be
    // dropped.
    constexpr int kAlbums = 16;  // about 9 MiB of covers each
    ArtworkStore store(cache);
    std::vector<Track> played;
    for (int i = 0; i < kAlbums; ++i) {
        const std::string dir = music + "/" + std::to_string(i);
        fs::create_directories(dir);
        // Colours alternate and album 0 is blue, which is what the last check of the test expects
        // when the first album is asked for again.
        saveImage(dir + "/folder.jpg", 1200, 1200, i % 2 ? kRed : kBlue, "JPEG");
        played.push_back(trackAt(plainFlac(dir), "Album " + std::to_string(i)));
        for (double size : kShownSizes) ASSERT_TRUE(store.image(played.back(), size));
    }
    EXPECT_LE(store.memoryBytes(), size_t(40) << 20);
    // The album played last must still be complete in memory at all seven sizes; a limit that
    // dropped any of them would make the current cover load again.
    for (double size : kShownSizes)
        EXPECT_TRUE(store.memoryImage(ArtworkStore::cacheKey(albumKey(played.back()), size))) << size;
    const std::string first = ArtworkStore::cacheKey(albumKey(played.front()), 800);
    // Without this check the request below could be answered from memory and would prove nothing
    // about covers that were dropped.
    EXPECT_FALSE(store.memoryImage(first));
    const auto again = store.image(played.front(), 800);
    ASSERT_TRUE(again);
    EXPECT_TRUE(looksLike(*again, kBlue));
}

TEST_F(ArtworkStoreTest, DamagedDiskFileIsRebuiltFromTheSource) {
    saveImage(music + "/cover.jpg", 400, 400, kRed, "JPEG");
    const Track track = trackAt(plainFlac(music));
    ArtworkStore store(cache);
    // The store has not been asked for anything yet, so its memory is empty and the damaged file
    // is the first thing the request can meet.
    const std::string disk = store.diskPath(ArtworkStore::cacheKey(albumKey(track), 200));
    // What a write cut short by a crash leaves: the start of a JPEG.
    QImage other(200, 200, QImage::Format_RGB32);
    // The damaged file is green and the source red. A red result shows that the cover was built
    // again from the source and not taken from what could be decoded of the cached file.
    other.fill(kGreen);
    const auto jpeg = CoverImage::encodeJpeg(other);
    ASSERT_TRUE(jpeg);
    ASSERT_TRUE(test::writeFile(disk, jpeg->substr(0, 300)));

    const auto image = store.image(track, 200);
    ASSERT_TRUE(image);
    EXPECT_TRUE(looksLike(*image, kRed));
    // The rebuilt cover also replaces the damaged file, so the next start does not have to repeat
    // the work.
    EXPECT_EQ(probedSize(disk), std::make_pair(200, 200));
}

// Most significant byte first, the order PNG uses for its numbers: 30000 is 0x7530 and becomes 00
// 00 75 30.
std::string be32(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// One PNG chunk: length, type and data, CRC-32 of type and data.
std::string pngChunk(const std::string& type, const std::string& data) {
    // The checksum covers type and data, while the length written in front counts the data alone.
    // A chunk is therefore 12 bytes longer than its data.
    const std::string body = type + data;
    uint32_t crc = 0xffffffffu;
    for (const unsigned char byte : body) {
        crc ^= byte;
        // The term 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so
        // the polynomial is mixed in only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return be32(uint32_t(data.size())) + body + be32(~crc);
}

// A PNG of some sixty bytes whose header claims width × height pixels; its
// few bytes of image data are not a valid stream.
std::string pngHeaderClaiming(uint32_t width, uint32_t height) {
    // The lengths are given explicitly because the header and data strings contain zero bytes, at
    // which a plain literal would end. The total is 8 + 25 + 16 + 12 = 61 bytes, with correct
    // checksums, so a refusal is not due to a broken chunk.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           pngChunk("IHDR", be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
           pngChunk("IDAT", std::string("\x78\x9c\x00\x00", 4)) + pngChunk("IEND", "");
}

// At four bytes a pixel, 30000 × 30000 would need 3.6 GB, so the size in the header has to be
// judged before memory is reserved. The 64 × 64 case separates the two verdicts: its size is
// accepted and only the decoding fails.
TEST_F(ArtworkStoreTest, PicturesClaimingHugeSizesAreRefusedBeforeDecoding) {
    struct Case {
        uint32_t w, h;
        CoverImage::Verdict verdict;
    } cases[] = {
        {30000, 30000, CoverImage::Verdict::tooLarge},
        {16385, 10, CoverImage::Verdict::tooLarge},    // one side too long
        {9000, 9000, CoverImage::Verdict::tooLarge},   // 81 megapixels
        {64, 64, CoverImage::Verdict::unreadable},     // plausible size, no image data
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(CoverImage::decode(pngHeaderClaiming(c.w, c.h)).verdict, c.verdict);
    }
    // As a cover file it is a miss, and the store stays usable.
    test::writeFile(music + "/cover.png", pngHeaderClaiming(30000, 30000));
    // The oversized picture is the only candidate in the folder, so the request ends with no
    // image.
    ArtworkStore store(cache);
    EXPECT_FALSE(store.image(trackAt(plainFlac(music)), 600));
}

TEST_F(ArtworkStoreTest, WithARemoteFetcherLocalPathsAreNeverOpened) {
    // A file with a picture exists here under the path the other computer gave.
    saveImage(music + "/cover.jpg", 300, 300, kRed, "JPEG");
    // The two tracks are opposites: "Here" has a readable cover on this disk that must be ignored,
    // and "Absent" has a path that does not exist but a cover at the fetcher.
    const Track here = trackAt(plainFlac(music), "Here");
    const Track absent = trackAt(music + "/gone/02.flac", "Absent");
    QImage blue(300, 300, QImage::Format_RGB32);
    blue.fill(kBlue);
    const std::string blueJpeg = *CoverImage::encodeJpeg(blue);

    ArtworkStore store(cache);
    std::vector<std::pair<std::string, int>> asked;
    std::mutex askedMutex;
    // The fetcher notes each question and has a picture for one album only. The lock keeps the
    // list whole should the store call it from another thread.
    store.setRemoteArt([&](const std::string& album, int size) -> std::optional<std::string> {
        std::lock_guard lock(askedMutex);
        asked.emplace_back(album, size);
        if (album == albumKey(absent)) return blueJpeg;
        return std::nullopt;
    });
    // The fetcher receives whole pixels: 440.7 is passed on as 440, the same truncation as in the
    // cache keys.
    const auto fetched = store.image(absent, 440.7);
    ASSERT_TRUE(fetched);
    EXPECT_TRUE(looksLike(*fetched, kBlue));
    EXPECT_FALSE(store.image(here, 440.7));  // the local red cover is not read
    // One question per request, in order. The list is read without the lock because both calls to
    // image() have returned by now.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{albumKey(absent), 440}, {albumKey(here), 440}}));

    // Without the fetcher a missing file is simply a miss.
    store.setRemoteArt(nullptr);
    EXPECT_FALSE(store.hasRemoteArt());
    EXPECT_FALSE(store.image(trackAt(music + "/gone/03.flac", "Other"), 120));
}

TEST_F(ArtworkStoreTest, MissesAreRememberedUntilTheAlbumIsInvalidated) {
    const Track track = trackAt(plainFlac(music), "Álbum");
    ArtworkStore store(cache);
    QSignalSpy changed(&store, &ArtworkStore::artworkChanged);
    EXPECT_FALSE(store.image(track, 600));
    saveImage(music + "/cover.jpg", 900, 900, kGreen, "JPEG");
    // The miss is remembered for this size. A request for 800, not made before, does find the new
    // file, as the next step shows.
    EXPECT_FALSE(store.image(track, 600));  // remembered, not searched again

    // A cover at a size outside the invalidation list survives invalidation.
    ASSERT_TRUE(store.image(track, 800));
    const std::string at800 = store.diskPath(ArtworkStore::cacheKey(albumKey(track), 800));
    // Invalidating forgets the miss at 600, so the request further down searches again and finds
    // the cover saved in the meantime. It announces the album once, not once per size.
    store.invalidate(albumKey(track));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<std::string>(), albumKey(track));
    EXPECT_TRUE(fs::exists(at800));
    EXPECT_TRUE(store.memoryImage(ArtworkStore::cacheKey(albumKey(track), 800)));
    const auto image = store.image(track, 600);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(600, 600));

    // Another spelling of the key removes nothing.
    store.invalidate("ARTIST\x1f" "ÁLBUM");
    // Keys are compared exactly, without folding case, so the cover cached under the real spelling
    // stays in memory.
    EXPECT_TRUE(store.memoryImage(ArtworkStore::cacheKey(albumKey(track), 600)));
}

TEST_F(ArtworkStoreTest, AsyncRequestsAnswerOnTheMainThreadUnlessTheReceiverIsGone) {
    saveImage(music + "/cover.jpg", 300, 300, kRed, "JPEG");
    const Track track = trackAt(plainFlac(music));
    ArtworkStore store(cache);
    std::optional<QImage> answer;
    bool answered = false, onMain = false;
    QObject receiver;
    store.imageAsync(track, 120, &receiver, [&](std::optional<QImage> image) {
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        answer = std::move(image);
        answered = true;
    });
    auto* gone = new QObject;
    // Atomic because a callback that ran by mistake need not run on the main thread.
    std::atomic<bool> calledForGone = false;
    store.imageAsync(track, 160, gone, [&](std::optional<QImage>) { calledForGone = true; });
    // The receiver is deleted before the main loop has turned, so its answer cannot have been
    // delivered yet. The store has to drop the delivery when it is due.
    delete gone;
    // The wait keeps the main loop running. A plain sleep would block the thread on which the
    // answer has to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->size(), QSize(120, 120));
    // The second request finishes on the same queue right after; let its delivery run.
    (void)QTest::qWaitFor([&] { return store.memoryImage(ArtworkStore::cacheKey(albumKey(track), 160)).has_value(); }, 20000);
    // The cover being in memory shows that the work is done, not that a delivery has been handled.
    // Running the pending events gives a wrong call the chance to happen before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(calledForGone);
}

TEST_F(ArtworkStoreTest, ACoverStuckInItsFileHoldsUpNoOtherCover) {
    // The slow cover's file answers only when the test lets it.
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The pixels are left unset, since this test looks only at which request finishes and never at
    // the picture.
    QImage(200, 200, QImage::Format_RGB32).save(&buffer, "JPEG");
    // The third argument supplies the picture bytes for a track, which lets the test block one
    // album without a slow file. The tracks' paths need not exist.
    ArtworkStore store(cache, nullptr, [&](const Track& track) -> std::optional<std::string> {
        if (track.album == "Slow") {
            std::unique_lock lock(mutex);
            // The condition is tested before waiting and after each wake-up, so a release that
            // comes first is not missed and a spurious wake-up does not let the loader through.
            cv.wait(lock, [&] { return released; });
        }
        return jpeg.toStdString();
    });
    const auto release = [&] {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
    };
    // Releases the loader even if the test leaves early. It is declared after the store, so it
    // runs before the store, the condition variable and the mutex are destroyed, while the loader
    // may still be waiting on them. Releasing a second time does no harm.
    struct Release {
        std::function<void()> fn;
        ~Release() { fn(); }
    } releaseAtEnd{release};

    bool slowDone = false, quickDone = false;
    // The slow cover is requested first; if requests were handled strictly one after another, the
    // quick one would wait behind it and the next check would time out.
    store.imageAsync(trackAt(music + "/slow.flac", "Slow"), 120, nullptr, [&](auto) { slowDone = true; });
    store.imageAsync(trackAt(music + "/quick.flac", "Quick"), 120, nullptr, [&](auto) { quickDone = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return quickDone; }, 10000));
    // Nothing has released the slow loader yet, so the quick cover arrived while the slow one was
    // still held.
    EXPECT_FALSE(slowDone);
    release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return slowDone; }, 10000));
}

}  // namespace
}  // namespace quavel

namespace quavel {
namespace {

// Decoding straight to the fitted size (JPEG at a fraction of its pixels)
// gives the sizes and colours of a full decode followed by resize().
TEST(CoverImageTest, DecodingToAFitSizeMatchesAFullDecodeAndResize) {
    // The odd sides do not divide evenly. At 60 the height is 60 × 667 / 1001 = 39.98, so a ratio
    // taken from a reduced decode could end up one pixel off.
    QImage source(1001, 667, QImage::Format_RGB32);
    source.fill(QColor(40, 160, 90));
    for (const char* format : {"JPEG", "PNG", "WEBP"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(source.save(&buffer, format)) << format;
        // The view only borrows the bytes, so the array must stay alive and unchanged through both
        // decodes.
        const std::string_view view(bytes.constData(), size_t(bytes.size()));
        // The sizes run from a small fraction of the source to 2000, which is larger than the
        // source, and include one that is not whole.
        for (const double size : {60.0, 120.0, 333.3, 1000.0, 2000.0}) {
            SCOPED_TRACE(std::string(format) + " " + std::to_string(size));
            const auto full = CoverImage::decode(view);
            const auto fast = CoverImage::decode(view, size);
            ASSERT_EQ(fast.verdict, CoverImage::Verdict::decoded);
            const auto expected = CoverImage::resize(full.image, size);
            // The fast decode need not hit the final size itself. Both images go through resize(),
            // and only those results must agree.
            const auto got = CoverImage::resize(fast.image, size);
            ASSERT_TRUE(expected && got);
            EXPECT_EQ(got->size(), expected->size());
            EXPECT_TRUE(looksLike(*got, expected->pixelColor(expected->width() / 2, expected->height() / 2)));
        }
    }
}

}  // namespace
}  // namespace quavel
