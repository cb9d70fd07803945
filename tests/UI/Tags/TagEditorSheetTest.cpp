// The album tag editor offscreen over a real library: an album of two FLAC
// files and one MP3, edited with keystrokes; only the changed keys reach the
// FLAC files (checked with metaflac), a snapshot comes first, the library
// re-reads the album and its new key is opened; a snapshot that cannot be
// saved leaves every file as it was.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Library/ArtworkStore.h"
#include "Library/LibraryFixtures.h"
#include "Library/LibraryHarness.h"
#include "Records/AppNav.h"
#include "Tags/TagHistory.h"
#include "UI/Kit/Theme.h"
#include "UI/Tags/TagEditorSheet.h"
#include "Tags/ScopedDataHome.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/Tools.h"

namespace quavel {
namespace {

// Returns what metaflac prints, one KEY=value line per tag in the order stored in the file, so
// comparing the whole text checks the order and the absence of other tags as well.
std::string exported(const std::string& path) { return test::runTool("metaflac", {"--export-tags-to=-", path}).out; }

// `home` is built from `data` and so must follow it. It points the data folder at a temporary one,
// which keeps the tag history written by these tests away from the user's own.
struct TagEditorSheetTest : test::LibraryHarness {
    test::ScopedLanguage spanish{"es"};
    ArtworkStore artwork{dir + "/art"};
    AppNav nav;
    std::string data = test::makeTempDir("data");
    test::ScopedDataHome home{data};
    std::string folder;

    void SetUp() override {
        LibraryHarness::SetUp();
        folder = music + "/Ana/Mar";
        test::makeFlac(folder + "/01.flac", {"TITLE=Ola", "ARTIST=Ana", "ALBUM=Mar", "DATE=1999", "TRACKNUMBER=1", "GENRE=Pop"});
        // Has no TITLE on purpose: its row has to fall back to the file name.
        test::makeFlac(folder + "/02.flac", {"ARTIST=Ana", "ALBUM=Mar", "DATE=1999", "TRACKNUMBER=2", "GENRE=Pop"});
        const std::string wav = test::makeNoiseWav(dir, "n.wav", 44100, 16, 4410);
        test::runOk("ffmpeg", {"-v", "error", "-i", wav, "-metadata", "title=Tres", "-metadata", "artist=Ana",
                               "-metadata", "album=Mar", "-metadata", "track=3", "-metadata", "date=1999",
                               folder + "/03.mp3"});
        make();
        library->addFolder(music);
        // The scan runs in the background, so the album can't be read until the library is idle;
        // sheet() relies on exactly one album being there, at the front.
        ASSERT_TRUE(idle());
        ASSERT_EQ(library->albums().size(), 1u);
        ASSERT_EQ(library->albums().front().tracks().size(), 3u);
    }
    // The sheet is given bare pointers to the fixture's library, artwork and navigation, so it
    // must be destroyed before the fixture. The tests ensure this by keeping it in a local
    // variable.
    std::unique_ptr<TagEditorSheet> sheet() {
        auto s = std::make_unique<TagEditorSheet>(library->albums().front(),
                                                  TagEditorSheet::Services{library.get(), &artwork, &nav});
        s->show();
        return s;
    }
    // Replaces whatever the field holds. With an empty text only the deletion has an effect, which
    // is how a test clears a tag.
    static void retype(QLineEdit& field, const QString& text) {
        field.selectAll();
        QTest::keyClick(&field, Qt::Key_Backspace);
        field.insert(text);  // typed as one edit (key clicks take ASCII only)
    }
};

TEST_F(TagEditorSheetTest, EditsReachOnlyTheFlacFilesAndTheAlbumMoves) {
    auto editor = sheet();
    EXPECT_FALSE(editor->saveButton().isEnabled());
    EXPECT_FALSE(editor->rowWidget(2).isEnabled());  // the MP3
    EXPECT_EQ(editor->rowField(1, 2).text(), "02");    // no title: the file name
    QCoreApplication::processEvents();
    test::saveScreenshot(*editor, "tag-editor-dark");
    {
        // In the light appearance the sheet stays dark.
        Theme::setDark(false);
        QApplication::setPalette(Theme::palette(false));
        auto light = sheet();
        QCoreApplication::processEvents();
        EXPECT_TRUE(Theme::isDark(light->palette()));
        test::saveScreenshot(*light, "tag-editor-light");
        Theme::setDark(true);
        QApplication::setPalette(Theme::palette(true));
    }

    // The button follows the difference from the stored tags, not the fact of typing: Jazz enables
    // it, and going back to Pop, the value on disk, disables it again.
    retype(editor->albumField(3), "Jazz");
    EXPECT_TRUE(editor->saveButton().isEnabled());
    retype(editor->albumField(3), "Pop");
    EXPECT_FALSE(editor->saveButton().isEnabled());

    // Three kinds of change go into one save: album field 1 adds an album artist to both FLAC
    // files, row 0 renames one track, and emptying album field 2 removes the date.
    retype(editor->albumField(1), "Ana María");
    retype(editor->rowField(0, 2), "Ola grande");
    retype(editor->albumField(2), "");
    QTest::mouseClick(&editor->saveButton(), Qt::LeftButton);
    // Saving finishes later, while events are processed, so the files can't be checked until the
    // sheet has been accepted.
    ASSERT_TRUE(settle([&] { return editor->result() == QDialog::Accepted; }));

    EXPECT_EQ(exported(folder + "/01.flac"), "ARTIST=Ana\nALBUM=Mar\nTRACKNUMBER=1\nGENRE=Pop\nALBUMARTIST=Ana María\nTITLE=Ola grande\n");
    EXPECT_EQ(exported(folder + "/02.flac"), "ARTIST=Ana\nALBUM=Mar\nTRACKNUMBER=2\nGENRE=Pop\nALBUMARTIST=Ana María\n");
    const auto history = TagHistory::all();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].source, "Edición");
    EXPECT_EQ(history[0].title, "Edición manual — Mar");
    // Two files and not three, because the MP3 can't be edited and has no place in the snapshot.
    ASSERT_EQ(history[0].files.size(), 2u);
    // The library re-read the files and the page follows the album's new key.
    ASSERT_TRUE(nav.openAlbum().has_value());
    EXPECT_EQ(nav.openAlbum()->artist(), "Ana María");
    EXPECT_EQ(nav.openAlbum()->year(), 0);
}

// The album's title heads the sheet: every line it shows fits the sheet's
// width, and one too long for two lines ends in "…".
TEST_F(TagEditorSheetTest, TheTitleFitsTheSheet) {
    // One title of ordinary words and one of 81 characters made of wide letters with a single
    // place to break.
    const std::vector<std::string> titles{"Songs from the Lighthouse at the Edge of the Northern Seas I",
                                          std::string(40, 'W') + " " + std::string(40, 'W')};
    // Each title gets its own folder and file, so the library lists them as separate albums.
    for (size_t i = 0; i < titles.size(); ++i)
        test::makeFlac(music + "/Zoe/" + std::to_string(i) + "/01.flac",
                       {"TITLE=Uno", "ARTIST=Zoë", "ALBUM=" + titles[i], "TRACKNUMBER=1"});
    library->rescan(true);
    ASSERT_TRUE(idle());
    for (const Album& album : library->albums()) {
        if (album.title() == "Mar") continue;
        TagEditorSheet editor(album, TagEditorSheet::Services{library.get(), &artwork, &nav});
        editor.show();
        QCoreApplication::processEvents();
        auto* title = editor.findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_NE(title, nullptr);
        const QStringList lines = title->text().split(QChar(u'\n'));
        for (const QString& line : lines)
            EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(line), title->contentsRect().width())
                << line.toStdString();
        const QString full = QString::fromStdString(album.title());
        // The label breaks its lines itself, each break taking the place of a space. Joining them
        // with spaces must therefore give back the full title, unless it was cut and ends in an
        // ellipsis.
        EXPECT_TRUE(lines.join(QChar(u' ')) == full || lines.back().endsWith(QChar(0x2026))) << album.title();
        // The title's length, 60 or 81, goes into the name so that one picture doesn't overwrite
        // the other.
        test::saveScreenshot(editor, QString("tag-editor-title-%1").arg(full.size()));
    }
}

TEST_F(TagEditorSheetTest, ASnapshotFailureWritesNothingAndKeepsTheSheetOpen) {
    const std::string before = test::readFile(folder + "/01.flac");
    home.point(data + "/blocked");
    ::mkdir((data + "/blocked").c_str(), 0700);
    ::mkdir((data + "/blocked/Quavel").c_str(), 0700);
    // A plain file now sits where the history needs its folder, so the snapshot can't be stored.
    // This must be in place before the save is pressed.
    test::writeFile(data + "/blocked/Quavel/tag-history", "x");
    auto editor = sheet();
    retype(editor->albumField(3), "Jazz");
    QTest::mouseClick(&editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return editor->error().has_value(); }));
    EXPECT_TRUE(editor->error()->startsWith("No se pudo guardar la copia de las etiquetas; no se ha cambiado nada. ("));
    EXPECT_TRUE(editor->isVisible());
    // The edit is still pending after the failure, so the button stays on and the user can try
    // again.
    EXPECT_TRUE(editor->saveButton().isEnabled());
    // Compares the whole file byte for byte, not just its tags, so even a rewrite with the same
    // values but a different layout would be noticed.
    EXPECT_EQ(test::readFile(folder + "/01.flac"), before);
    QCoreApplication::processEvents();
    test::saveScreenshot(*editor, "tag-editor-error-dark");
}

}  // namespace
}  // namespace quavel
