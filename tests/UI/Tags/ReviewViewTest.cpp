// The "Por completar" page over a real library: albums lacking tags or a
// cover are listed with what they lack, "Completar…" opens the fixer, and
// once the files are fixed and re-read the album leaves the list.

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "Library/ArtworkStore.h"
#include "Library/LibraryFixtures.h"
#include "Library/LibraryHarness.h"
#include "Tags/FLACWriter.h"
#include "UI/Kit/Theme.h"
#include "UI/Tags/ReviewView.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

using Strings = std::vector<std::string>;

struct ReviewViewTest : test::LibraryHarness {
    test::ScopedLanguage spanish{"es"};
    ArtworkStore artwork{dir + "/art"};
};

TEST_F(ReviewViewTest, ListsWhatIsMissingAndForgetsFixedAlbums) {
    test::makeFlac(music + "/Ana/Mar/01.flac", {"TITLE=Ola", "ARTIST=Ana", "ALBUM=Mar", "DATE=1999"});
    test::writeFile(music + "/Ana/Mar/Cover.JPG", "x");
    test::makeFlac(music + "/Bruno/Luz/01.flac", {"ARTIST=Bruno", "ALBUM=Luz"});
    test::makeFlac(music + "/Bruno/Luz/02.flac", {"ARTIST=Bruno", "ALBUM=Luz"});
    make();
    library->addFolder(music);
    ASSERT_TRUE(idle());

    PageContext context;
    context.library = library.get();
    context.artwork = &artwork;
    std::vector<std::string> opened;
    ReviewView view(context, nullptr, [&](const Album& a) { opened.push_back(a.title()); });
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(settle([&] { return !view.scanning(); }));
    ASSERT_EQ(view.rows().size(), 1u);
    EXPECT_EQ(view.rows()[0].album.title(), "Luz");
    EXPECT_EQ(view.rows()[0].issues, (Strings{"Sin año", "Sin títulos", "Sin portada"}));
    for (bool dark : {true, false}) {
        Theme::setDark(dark);
        QApplication::setPalette(Theme::palette(dark));
        QCoreApplication::processEvents();
        test::saveScreenshot(view, dark ? "review-dark" : "review-light");
    }
    Theme::setDark(true);

    QTest::mouseClick(static_cast<QPushButton*>(view.completeButton(0)), Qt::LeftButton);
    EXPECT_EQ(opened, Strings{"Luz"});

    // Fixed and re-read: the next scan finds nothing.
    for (const char* name : {"/01.flac", "/02.flac"})
        FLACWriter::updateTags(music + "/Bruno/Luz" + name, {{"TITLE", "Faro"}, {"DATE", "2005"}});
    test::writeFile(music + "/Bruno/Luz/folder.webp", "x");
    library->reindex({music + "/Bruno/Luz/01.flac", music + "/Bruno/Luz/02.flac"});
    ASSERT_TRUE(settle([&] { return !view.scanning() && view.rows().empty(); }));
}

}  // namespace
}  // namespace quavel
