// Lyrics in a file's own tags: FLAC comments (checked against metaflac), ID3
// lyrics frames written by mutagen, and the MP4 lyrics item written by ffmpeg.

#include <gtest/gtest.h>

#include <sstream>

#include "Info/LyricsService.h"
#include "Library/FlacComments.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Settings.h"
#include "Library/LyricsTags.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel {
namespace {

using test::runOk;

// Writes lyrics into audio files with outside tools and checks what LyricsTags::read gets back,
// alone and through LyricsService. Each tagging test encodes the fixture's short noise WAV into
// the format it needs, tags it and reads it again. Damage is treated differently by the two
// readers: FlacComments throws, while LyricsTags gives an empty list.
struct LyricsTagsTest : ::testing::Test {
    std::string dir = test::makeTempDir("lyricstags");
    std::string wav = test::makeNoiseWav(dir, "n.wav", 44100, 16, 4410);
};

TEST_F(LyricsTagsTest, FlacCommentsInTheirNamedOrder) {
    const std::string flac = dir + "/a.flac";
    ASSERT_TRUE(runOk("flac", {"-s", "-o", flac, wav}));
    // Set in another order than the one expected back, which is SyncedLyrics, lyrics, Unsynced
    // Lyrics. Case does not matter in the names, so "lyrics" and "LYRICS" are the same one, and
    // the first in the file, "two", wins.
    ASSERT_TRUE(runOk("metaflac", {"--set-tag=TITLE=x", "--set-tag=Unsynced Lyrics=four", "--set-tag=lyrics=two",
                                   "--set-tag=LYRICS=not this", "--set-tag=SyncedLyrics=One", flac}));
    EXPECT_EQ(LyricsTags::read(flac), (std::vector<std::string>{"One", "two", "four"}));

    const auto exported = test::runTool("metaflac", {"--export-tags-to=-", flac});
    std::vector<std::string> lines;
    std::istringstream in(exported.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(FlacComments::read(flac), lines);

    // A FLAC file whose comments hold no lyrics: nothing, and nothing else is asked.
    ASSERT_TRUE(runOk("metaflac", {"--remove-all-tags", flac}));
    EXPECT_TRUE(LyricsTags::read(flac).empty());
}

TEST_F(LyricsTagsTest, BrokenFlacIsAnErrorForTheReaderAndNothingForTheLyrics) {
    const std::string fake = dir + "/fake.flac";
    test::writeFile(fake, "not a flac file at all");
    EXPECT_THROW(FlacComments::read(fake), FlacCommentsError);
    EXPECT_TRUE(LyricsTags::read(fake).empty());
    // A comment block announcing more entries than it holds.
    const std::string body = std::string("\0\0\0\0\x05\0\0\0", 8) + std::string("\x03\0\0\0a=b", 7);
    // The body has a vendor length of 0, a count of 5 and a single entry of 3 bytes, "a=b", so the
    // second entry runs out of data.
    EXPECT_THROW(FlacComments::entries(body), FlacCommentsError);
    EXPECT_THROW(FlacComments::read(dir + "/missing.flac"), FlacCommentsError);
}

TEST_F(LyricsTagsTest, Id3LyricsFramesAndTheMp4LyricsItem) {
    const std::string mp3 = dir + "/a.mp3";
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-i", wav, "-c:a", "libmp3lame", mp3}));
    // The argument is description, text and language, parted by colons; only the text is expected
    // back.
    ASSERT_TRUE(runOk("mid3v2", {"--USLT", "desc:Línea uno\nLínea dos:spa", mp3}));
    EXPECT_EQ(LyricsTags::read(mp3), std::vector<std::string>{"Línea uno\nLínea dos"});

    const std::string m4a = dir + "/a.m4a";
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-i", wav, "-c:a", "alac", "-metadata", "lyrics=[00:01]a\n[00:02]b", m4a}));
    EXPECT_EQ(LyricsTags::read(m4a), std::vector<std::string>{"[00:01]a\n[00:02]b"});
}

TEST_F(LyricsTagsTest, TheLyricsServiceFindsThemInTheFile) {
    const std::string flac = dir + "/b.flac";
    ASSERT_TRUE(runOk("flac", {"-s", "-o", flac, wav}));
    ASSERT_TRUE(runOk("metaflac", {"--set-tag=LYRICS=[00:01]a\n[00:02]b\n[00:03]c", flac}));
    Settings settings(dir + "/settings.json");
    // With online lookup off and a new cache directory, the tag reader passed last is what can
    // supply the lyrics.
    settings.set("lyricsOnline", false);
    LyricsService service({Http::shared(), Clock::system(), settings, dir + "/cache", &LyricsTags::read});
    Track track;
    track.path = flac;
    const LyricsResult result = service.lookupNow(track, false);
    ASSERT_EQ(result.kind, LyricsResult::Kind::found);
    EXPECT_EQ(result.lyrics->source, "Incrustada en el archivo");
    // Three stamped lines give three synced entries.
    EXPECT_EQ(result.lyrics->synced->size(), 3u);
}

}  // namespace
}  // namespace quavel
