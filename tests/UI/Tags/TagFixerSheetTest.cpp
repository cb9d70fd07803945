// The tag fixer offscreen over a real library of a 12-track FLAC album, with
// MusicBrainz and the Cover Art Archive served by a fake on loopback: the
// opening search ranks the hits, choosing one fetches the release and its
// cover, applying writes the files and the cover and the library re-reads
// them, and the history undoes it.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "Info/MusicBrainzClient.h"
#include "Info/InfoOrigins.h"
#include "Library/ArtworkStore.h"
#include "Library/LibraryFixtures.h"
#include "Library/LibraryHarness.h"
#include "Platform/Http.h"
#include "Tags/FLACWriter.h"
#include "Tags/TagHistory.h"
#include "UI/Kit/Theme.h"
#include "UI/Tags/FixerPreviewPane.h"
#include "UI/Tags/TagFixerSheet.h"
#include "Tags/ScopedDataHome.h"
#include "support/FakeMusicServices.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/TabStops.h"
#include "support/VisibleTexts.h"

namespace quavel {
namespace {

// Checks the tag fixer by driving its widgets and comparing what reaches the disk, the library and
// the history. The fixture builds the album and gives the fake its answers before a sheet exists,
// because an opened sheet starts searching with no further call. Results come back from pool
// threads, so the tests wait with settle() for a visible state before they assert. The two ids
// below tie a search hit to its release and cover paths, and a test changes a case by answering
// the same path again before the request is made.
const std::string kGood = "1b4c8a5e-1111-4a6e-9a3b-000000000001";
// Offered as a hit but given no release answer, so looking it up fails; the error test depends on
// that.
const std::string kOther = "1b4c8a5e-2222-4a6e-9a3b-000000000002";

// Squares of 8 pixels whose hue grows with x + y, starting from the hue of `color`: for red (hue
// 0) the square at (8, 16) gets hue 24. The modulo keeps the hue within the 0 to 359 that fromHsv
// accepts, since x + y passes 360 on these sizes. With side 250 the last squares start at 248 and
// are clipped at the edge.
std::string jpeg(QColor color, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < side; y += 8)
        for (int x = 0; x < side; x += 8) p.fillRect(x, y, 8, 8, QColor::fromHsv((x + y + color.hue()) % 360, 160, 200));
    // Painting has to be finished before the image is read for saving.
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return out.toStdString();
}

// After the pending layout requests have run, as a person would see it.
void shot(QWidget& widget, const QString& name) {
    QCoreApplication::processEvents();
    test::saveScreenshot(widget, name);
}

// Tracks count from 1, with a comma before each but the first. Lengths are in milliseconds, so
// 1000 is one second, which must stay within 3 s of the fixture's files for the pairing text to
// hold. The id is fixed to kGood whatever the count, and the lower-case genre is there to come
// back as "Folk".
std::string releaseJson(int tracks) {
    std::string list;
    for (int i = 1; i <= tracks; ++i) {
        if (i > 1) list += ",";
        list += R"({"id":"track-)" + std::to_string(i) + R"(","position":)" + std::to_string(i) + R"(,"number":")" +
                std::to_string(i) + R"(","title":"Tema )" + std::to_string(i) + R"(","length":1000,"recording":{"id":"rec-)" +
                std::to_string(i) + R"("}})";
    }
    return R"({"id":")" + kGood + R"(","title":"Norte y sur","date":"2003-04-05","country":"ES",)"
           R"("artist-credit":[{"name":"Ana Ruiz","joinphrase":""}],)"
           R"("release-group":{"primary-type":"Album","first-release-date":"2003-04-05"},)"
           R"("genres":[{"name":"folk","count":4}],"media":[{"position":1,"format":"CD","tracks":[)" +
           list + "]}]}";
}

// Members are built in the order written and destroyed in reverse, so each one that uses another
// comes after it: the client after the clock, the data home after its folder.
struct TagFixerSheetTest : test::LibraryHarness {
    test::ScopedLanguage spanish{"es"};
    test::FakeMusicServices fake;
    ManualClock mbClock;
    // The origins come from a callback and not a value, because the client is built before SetUp
    // points the settings at the fake.
    MusicBrainzClient client{{Http::shared(), mbClock, [this] { return InfoOrigins::from(settings); }, [](double) {}}};
    ArtworkStore artwork{dir + "/art"};
    std::string data = test::makeTempDir("data");
    test::ScopedDataHome home{data};

    // The order matters: files exist before the folder is added, and idle() lets the scan end
    // before the albums are counted. One album is asserted because sheet() takes the front one.
    void SetUp() override {
        LibraryHarness::SetUp();
        fake.pointAt(settings);
        for (int i = 1; i <= 12; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/Ana/Disco/%02d.flac", i);
            // COMMENT is a field the release says nothing about, with a non-ASCII letter, so the
            // apply test can tell whether foreign tags survive. It brings each file to five
            // comments.
            test::makeFlac(music + name, {"TITLE=Pista " + std::to_string(i), "ARTIST=Ana", "ALBUM=Disco",
                                          "TRACKNUMBER=" + std::to_string(i), "COMMENT=mío"});
        }
        make();
        library->addFolder(music);
        ASSERT_TRUE(idle());
        ASSERT_EQ(library->albums().size(), 1u);
        // The weaker hit comes first here, so finding kGood on top later proves that the sheet
        // reorders them. The question mark sets the search apart from a lookup, whose path goes on
        // with an id.
        fake.answer("/mb/ws/2/release/?", 200,
                    R"({"releases":[{"id":")" + kOther + R"(","score":70,"title":"Disco en vivo","track-count":20,)"
                    R"("artist-credit":[{"name":"Ana"}],"release-group":{"primary-type":"Live"}},)"
                    R"({"id":")" + kGood + R"(","score":100,"title":"Norte y sur","track-count":12,"country":"ES",)"
                    R"("date":"2003-04-05","artist-credit":[{"name":"Ana Ruiz"}],"media":[{"format":"CD","track-count":12}],)"
                    R"("release-group":{"primary-type":"Album","first-release-date":"2003"}}]})");
        fake.answer("/mb/ws/2/release/" + kGood, 200, releaseJson(12));
        // The 250 size feeds the thumbnails in the result list, the 1200 size the cover of a
        // chosen release.
        fake.answer("/caa/release/" + kGood + "/front-250", 200, jpeg(Qt::red, 250));
        fake.answer("/caa/release/" + kGood + "/front-1200", 200, jpeg(Qt::blue, 600));
        // Answered with status 200 and some 2,000 bytes, so only the content shows that it is no
        // picture. Of two hits just one therefore gets a thumbnail.
        fake.answer("/caa/release/" + kOther + "/front-250", 200, "<html>not an image</html>" + std::string(2000, ' '));
    }

    // The sheet's searches and thumbnail fetches run on the global pool and use
    // the client and the artwork store above; a fetch still running when the
    // fixture ends would outlive them.
    void TearDown() override {
        // Must come before the harness takes its own parts down. After 30 s waitForDone returns
        // false, which fails the test and does not hang it.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        LibraryHarness::TearDown();
    }

    // Answers a test wants to change for the opening search must be set before this call. The
    // sheet gets plain pointers to the fixture's members, so the caller has to drop it before the
    // fixture ends.
    std::unique_ptr<TagFixerSheet> sheet() {
        auto s = std::make_unique<TagFixerSheet>(library->albums().front(),
                                                 TagFixerSheet::Services{library.get(), &client, &artwork});
        s->show();
        return s;
    }
};

TEST_F(TagFixerSheetTest, SearchChooseApplyAndUndo) {
    auto fixer = sheet();
    EXPECT_EQ(fixer->artistField().text(), "Ana");
    ASSERT_TRUE(settle([&] { return fixer->results().size() == 2 && fixer->thumbnailCount() == 1; }));
    EXPECT_EQ(fixer->results()[0].id, kGood);  // ranked by score with the track count
    EXPECT_FALSE(fixer->error());
    Theme::setDark(true);
    shot(*fixer, "tag-fixer-search-dark");

    // Choosing the hit's row fetches the release and its cover.
    QListWidget& list = fixer->resultList();
    // The click goes to the viewport, which is where an item view takes its mouse events and whose
    // coordinates visualItemRect uses.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
    ASSERT_TRUE(settle([&] { return fixer->release().has_value(); }));
    // The wait above was for the release alone, so the cover has to be in place by the time the
    // release is published.
    EXPECT_TRUE(fixer->hasCover());
    FixerPreviewPane* preview = fixer->preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->table().rowCount(), 12);
    // The title is the release's "Tema 1", not the file's "Pista 1".
    EXPECT_EQ(preview->table().item(0, 1)->text(), "1 Tema 1");
    EXPECT_EQ(preview->pairingLabel().text(), "Todas las pistas cuadran (duración ±3 s).");
    EXPECT_TRUE(preview->coverSwitch().isChecked());
    EXPECT_EQ(preview->tagSwitch().text(), "Escribir etiquetas en los 12 archivos FLAC");
    shot(*fixer, "tag-fixer-preview-dark");

    // Both options off: nothing to apply.
    preview->tagSwitch().setChecked(false);
    preview->coverSwitch().setChecked(false);
    EXPECT_FALSE(preview->applyButton().isEnabled());
    // Back on for the apply: a click on a disabled button would do nothing and the wait for done()
    // would run out.
    preview->tagSwitch().setChecked(true);
    preview->coverSwitch().setChecked(true);

    QTest::mouseClick(&preview->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return fixer->done().has_value(); }));
    EXPECT_EQ(*fixer->done(), "12 pistas etiquetadas · portada guardada");
    EXPECT_FALSE(fixer->error());
    // Once applied, the same change cannot be sent a second time.
    EXPECT_FALSE(preview->applyButton().isEnabled());
    shot(*fixer, "tag-fixer-applied-dark");

    const std::string first = music + "/Ana/Disco/01.flac";
    const auto tags = FLACWriter::readComments(first);
    // Three fates of a tag: replaced by the release, added from its genre with a capital, and kept
    // because the release has no value for it.
    EXPECT_NE(std::find(tags.begin(), tags.end(), "ALBUM=Norte y sur"), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), "GENRE=Folk"), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), "COMMENT=mío"), tags.end());
    // The flac tool decodes the whole file in test mode, which shows that rewriting the tags left
    // the audio intact.
    EXPECT_TRUE(test::runOk("flac", {"-t", "-s", first}));
    // These three bytes open a JPEG file.
    EXPECT_EQ(test::readFile(music + "/Ana/Disco/cover.jpg").substr(0, 3), "\xFF\xD8\xFF");
    // The library shows the new tags.
    ASSERT_EQ(library->albums().size(), 1u);
    EXPECT_EQ(library->albums().front().title(), "Norte y sur");
    EXPECT_EQ(library->albums().front().artist(), "Ana Ruiz");

    // Undo from the history brings the old tags back.
    const auto history = TagHistory::all();
    ASSERT_EQ(history.size(), 1u);
    // Old album and artist stand before the arrow, the new title after it.
    EXPECT_EQ(history[0].title, "Disco — Ana → Norte y sur");
    // Restoring writes the files but leaves the library as it was; what it returns is handed to
    // reindex() so that those 12 are read again.
    const auto restored = TagHistory::restore(history[0]);
    EXPECT_EQ(restored.size(), 12u);
    bool reindexed = false;
    library->reindex(restored, [&] { reindexed = true; });
    ASSERT_TRUE(settle([&] { return reindexed; }));
    EXPECT_EQ(library->albums().front().title(), "Disco");
    // TITLE, ARTIST, ALBUM, TRACKNUMBER and COMMENT: the genre added by the apply is gone, so the
    // old set was put back whole and not merged.
    EXPECT_EQ(FLACWriter::readComments(first).size(), 5u);
}

// With the keyboard alone the preview's table is one stop: Tab goes on from it
// to the way back, Shift+Tab to the switches above it, and every control of
// the preview is reached. Screenshots with the focus on the table, for review.
TEST_F(TagFixerSheetTest, TabLeavesThePreviewsTable) {
    for (const char* language : {"es", "en"})
        for (const bool dark : {true, false}) {
            // Set before the sheet is built so that its texts are made in this language; the
            // fixture's Spanish returns at the end of each pass.
            test::ScopedLanguage scoped(language);
            Theme::setDark(dark);
            auto fixer = sheet();
            fixer->setPalette(Theme::palette(dark));
            ASSERT_TRUE(settle([&] { return fixer->results().size() == 2; }));
            fixer->choose(fixer->results()[0]);
            // Waiting for the loading to end matters for Shift+Tab: the cover switch takes focus
            // only when enabled, and that needs a cover.
            ASSERT_TRUE(settle([&] { return fixer->release().has_value() && !fixer->loadingRelease(); }));
            FixerPreviewPane* preview = fixer->preview();
            ASSERT_NE(preview, nullptr);
            fixer->activateWindow();
            // focusWidget() is null while no window of the application is active, so the checks
            // below would fail for the wrong reason.
            ASSERT_TRUE(QTest::qWaitForWindowActive(fixer.get()));
            QTableWidget& table = preview->table();
            const struct {
                Qt::Key key;
                QWidget* to;
            } cases[] = {{Qt::Key_Tab, &preview->backButton()}, {Qt::Key_Backtab, &preview->coverSwitch()}};
            for (const auto& c : cases) {
                // Given again for each key, since the previous one moved the focus away.
                table.setFocus(Qt::TabFocusReason);
                QTest::keyClick(&table, c.key);
                EXPECT_EQ(QApplication::focusWidget(), c.to)
                    << language << " key " << c.key << ": the focus is on " << test::describe(QApplication::focusWidget());
            }
            // One pass is enough, as language and colours do not change the set of controls. The
            // std::string makes this compare the letters and not two pointers.
            if (language == std::string("es") && dark) test::expectEveryControlAndOnlyControls(fixer.get(), "preview");
            table.setFocus(Qt::TabFocusReason);
            shot(*fixer, QStringLiteral("tag-fixer-preview-focus-%1-%2").arg(language, dark ? "dark" : "light"));
        }
    // The last pass leaves the theme light, and the setting outlives the test.
    Theme::setDark(true);
}

// Fifteen hits are more than the list shows at once, so the requests that reach the fake tell
// which rows asked for their cover.
TEST_F(TagFixerSheetTest, ThumbnailsAreFetchedAsTheirRowsShow) {
    std::string hits;
    for (int i = 0; i < 15; ++i) {
        char id[64];
        std::snprintf(id, sizeof id, "1b4c8a5e-3333-4a6e-9a3b-0000000000%02d", i);
        // Titles from the web are shown as they are, never as rich text.
        const std::string title = i == 0 ? "<b>Negrita</b>" : "Hit " + std::to_string(i);
        hits += std::string(hits.empty() ? "" : ",") + R"({"id":")" + id + R"(","score":90,"title":")" + title + R"("})";
        fake.answer(std::string("/caa/release/") + id + "/front-250", 200, jpeg(Qt::green, 250));
    }
    // Takes the place of the fixture's two hits and must precede sheet().
    fake.answer("/mb/ws/2/release/?", 200, R"({"releases":[)" + hits + "]}");
    auto fixer = sheet();
    ASSERT_TRUE(settle([&] { return fixer->results().size() == 15 && fixer->thumbnailCount() > 0; }));
    // Counts requests received, not pictures shown, so a cover fetched twice would count twice.
    const auto covers = [&] {
        const auto targets = fake.targets();
        return std::count_if(targets.begin(), targets.end(), [](const std::string& t) { return t.find("/front-250") != std::string::npos; });
    };
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::visibleTexts(fixer.get()).count("<b>Negrita</b>"));
    const auto first = covers();
    // Rows out of view have asked for nothing yet.
    EXPECT_LT(first, 15);
    fixer->resultList().scrollToBottom();
    ASSERT_TRUE(settle([&] { return fixer->thumbnailCount() == 15; }));
    // Exactly one request per hit: scrolling did not fetch again what was already there.
    EXPECT_EQ(covers(), 15);
}

TEST_F(TagFixerSheetTest, ErrorsAndTheLatestChoice) {
    fake.answer("/mb/ws/2/release/?", 503, "busy");
    auto fixer = sheet();
    // Both conditions, so that the screenshot shows the error at rest and not a search still under
    // way.
    ASSERT_TRUE(settle([&] { return fixer->error().has_value() && !fixer->searching(); }));
    EXPECT_FALSE(fixer->error()->isEmpty());
    Theme::setDark(false);
    fixer->setPalette(Theme::palette(false));
    shot(*fixer, "tag-fixer-error-light");
    Theme::setDark(true);

    fake.answer("/mb/ws/2/release/?", 200, R"({"releases":[]})");
    fixer->artistField().clear();
    fixer->albumField().clear();
    EXPECT_FALSE(fixer->searchButton().isEnabled());
    fixer->albumField().setText("  ");
    // What counts is whether a field holds text, not which: two spaces enable the button.
    EXPECT_TRUE(fixer->searchButton().isEnabled());
    QTest::mouseClick(&fixer->searchButton(), Qt::LeftButton);
    // This relies on the click setting searching() before it returns; otherwise the wait would
    // pass at once and the old error would be read.
    ASSERT_TRUE(settle([&] { return !fixer->searching(); }));
    // An empty answer is no failure of the service, yet it is told through error() as well.
    EXPECT_EQ(fixer->error().value_or(""), "No se encontró nada. Prueba a simplificar el nombre del álbum.");

    // A failing lookup keeps the search pane; of two choices the later wins.
    MBReleaseSummary missing, good;
    // The id alone is enough for choose() to look a release up.
    missing.id = kOther;
    good.id = kGood;
    fixer->choose(missing);
    ASSERT_TRUE(settle([&] { return !fixer->loadingRelease(); }));
    EXPECT_FALSE(fixer->release());
    EXPECT_TRUE(fixer->error());
    // Replaces the good cover before the release is chosen, again with status 200.
    fake.answer("/caa/release/" + kGood + "/front-1200", 200, "<html>" + std::string(3000, 'x'));
    // No wait between the two, so the first lookup is still pending when the second starts. Its
    // failure must neither close the preview nor take the place of kGood.
    fixer->choose(missing);
    fixer->choose(good);
    ASSERT_TRUE(settle([&] { return fixer->release().has_value() && !fixer->loadingRelease(); }));
    EXPECT_EQ(fixer->release()->id, kGood);
    // A page that is not an image is no cover.
    EXPECT_FALSE(fixer->hasCover());
    // The release stays usable without a cover; just the cover option is withdrawn.
    EXPECT_FALSE(fixer->preview()->coverSwitch().isEnabled());
    EXPECT_FALSE(fixer->preview()->coverSwitch().isChecked());
}

}  // namespace
}  // namespace quavel
