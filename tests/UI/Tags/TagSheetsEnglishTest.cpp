// The tag sheets and the review page in an English session show no Spanish
// text of the translation table.

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "Library/ArtworkStore.h"
#include "Library/LibraryFixtures.h"
#include "Library/LibraryHarness.h"
#include "Tags/ScopedDataHome.h"
#include "Tags/TagHistory.h"
#include "UI/Kit/Theme.h"
#include "UI/Tags/ReviewView.h"
#include "UI/Tags/TagEditorSheet.h"
#include "UI/Tags/TagHistorySheet.h"
#include <QPushButton>
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/VisibleTexts.h"

namespace quavel {
namespace {

// Looks up the visible texts of the editor, the history sheet and the review page in the
// translation table, whose keys are the Spanish texts. A text found as a key with a different
// value was left untranslated. The album, one snapshot and a finished review scan are prepared
// first, so that the pages have content to show, and the editor is then drawn in both appearances.
struct TagSheetsEnglishTest : test::LibraryHarness {
    std::string data = test::makeTempDir("data");
    test::ScopedDataHome home{data};
    ArtworkStore artwork{dir + "/art"};
};

TEST_F(TagSheetsEnglishTest, NoSpanishText) {
    QFile file(QStringLiteral(":/en.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    // In force before any widget is built, since texts are made in the language of that moment.
    test::ScopedLanguage english("en");
    test::makeFlac(music + "/Ana/Mar/01.flac", {"TITLE=Ola", "ARTIST=Ana", "ALBUM=Mar"});
    test::writeFile(music + "/Ana/Mar/02.mp3", "not really");
    make();
    library->addFolder(music);
    ASSERT_TRUE(idle());
    const Album album = library->albums().front();
    // Gives the history sheet an entry to open, so the texts inside a row are checked too; at(0)
    // below would throw on an empty history.
    TagHistory::record("Edición", "Edición manual — Mar", {music + "/Ana/Mar/01.flac"});

    TagEditorSheet editor(album, {library.get(), &artwork, nullptr});
    TagHistorySheet::Services services;
    // The dialog callbacks stay unset because nothing here restores, clears or imports.
    services.library = library.get();
    TagHistorySheet history(album, std::move(services));
    history.toggle(history.entries().at(0).id);
    PageContext context;
    context.library = library.get();
    context.artwork = &artwork;
    ReviewView review(context, nullptr, [](const Album&) {});
    // Otherwise the check would read the page while it is still scanning and miss the texts of its
    // result.
    ASSERT_TRUE(settle([&] { return !review.scanning(); }));
    for (QWidget* w : std::initializer_list<QWidget*>{&editor, &history, &review}) {
        w->show();
        QCoreApplication::processEvents();
        for (const QString& text : test::visibleTexts(w)) {
            const auto it = table.find(text);
            // A word spelled alike in both languages has a value equal to its key and passes.
            EXPECT_FALSE(it != table.end() && it.value().toString() != text)
                << "Spanish in an English session: \"" << text.toStdString() << "\"";
        }
    }
    test::saveScreenshot(history, "tag-history-english");
    // The save button too reads in the session's language.
    EXPECT_EQ(editor.saveButton().text(), "Save");
    for (bool dark : {true, false}) {
        Theme::setDark(dark);
        QApplication::setPalette(Theme::palette(dark));
        // Built anew in each pass, after the application's palette is set.
        TagEditorSheet shown(album, {library.get(), &artwork, nullptr});
        shown.show();
        QCoreApplication::processEvents();
        // The sheet keeps its dark look in the light appearance.
        EXPECT_TRUE(Theme::isDark(shown.palette()));
        test::saveScreenshot(shown, dark ? "tag-editor-english-dark" : "tag-editor-english-light");
    }
    // Theme and palette belong to the whole process, so the light pass must not leak into later
    // tests.
    Theme::setDark(true);
    QApplication::setPalette(Theme::palette(true));
}

}  // namespace
}  // namespace quavel
