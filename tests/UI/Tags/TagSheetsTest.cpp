// The album page's hook opens each tag sheet over the page, window-modal,
// and the sheet goes away when closed.

#include <QPointer>
#include <QTest>

#include "Library/LibraryFixtures.h"
#include "Library/LibraryHarness.h"
#include "UI/Tags/TagEditorSheet.h"
#include "UI/Tags/TagFixerSheet.h"
#include "UI/Tags/TagHistorySheet.h"
#include "UI/Tags/TagSheets.h"
#include "support/FakeMusicServices.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

// Opens the editor, the fixer and the history through the one entry point and finds them again as
// children of a bare page widget, since the call's result is not used. The fixer's opening search
// goes to the fake and is awaited before the sheets are rejected together.
struct TagSheetsTest : test::LibraryHarness {
    test::ScopedLanguage spanish{"es"};
    test::FakeMusicServices fake;  // the shared client's origins point here
};

TEST_F(TagSheetsTest, EachSheetOpensOverThePage) {
    fake.pointAt(settings);
    // An empty list for any MusicBrainz path makes the opening search end in an error, which is
    // the state awaited below.
    fake.answer("/mb/", 200, R"({"releases":[]})");
    test::makeFlac(music + "/Ana/Mar/01.flac", {"TITLE=Ola", "ARTIST=Ana", "ALBUM=Mar"});
    make();
    library->addFolder(music);
    ASSERT_TRUE(idle());
    QWidget page;
    page.show();
    const Album album = library->albums().front();
    TagSheets::open(TagSheet::editor, album, &page, library.get());
    TagSheets::open(TagSheet::fixer, album, &page, library.get());
    TagSheets::open(TagSheet::history, album, &page, library.get());
    // A QPointer turns null when its object is destroyed, so the last wait proves that closing
    // deletes the sheets and does not just hide them.
    QPointer<TagEditorSheet> editor = page.findChild<TagEditorSheet*>();
    QPointer<TagFixerSheet> fixer = page.findChild<TagFixerSheet*>();
    QPointer<TagHistorySheet> history = page.findChild<TagHistorySheet*>();
    ASSERT_TRUE(editor && fixer && history);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(history->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(settle([&] { return !fixer->searching() && fixer->error(); }));
    for (QDialog* d : {static_cast<QDialog*>(editor), static_cast<QDialog*>(fixer), static_cast<QDialog*>(history)}) d->reject();
    ASSERT_TRUE(settle([&] { return !editor && !fixer && !history; }));
}

}  // namespace
}  // namespace quavel
