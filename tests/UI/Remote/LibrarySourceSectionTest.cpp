// The music source section offscreen: other computers found, the code field
// and when "Conectar" may be pressed, a failed pairing keeping what was
// typed, and the paired layout with its buttons. Screenshots dark and light.

#include <gtest/gtest.h>

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>

#include "Engine/LocalCache.h"
#include "Library/ArtworkStore.h"
#include "Library/Library.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Remote/RemoteLibrary.h"
#include "Remote/RemoteLibraryStores.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/Theme.h"
#include "UI/Remote/LibrarySourceSection.h"
#include "UI/Settings/SettingsForm.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/VisibleTexts.h"

namespace quavel {
namespace {

// Tests the music source section over a real RemoteLibrary, with only the discovery of computers
// replaced. The fake browser keeps the callback it is given, which a test calls to announce names,
// and finds no address for any of them. make() builds the remote library, then the section as a
// row of a shown form. Tests press buttons by their text and read the visible texts, each time
// after settle() has let pending rebuilds finish.
struct Browser : RemoteLibrary::Browser {
    std::function<void(std::vector<std::string>)> changed;
    void browse(std::function<void(std::vector<std::string>)> c) override { changed = std::move(c); }
    // Leaves the callback in place, so a set `changed` means that browsing has begun at some
    // point, not that it is still going on.
    void stop() override {}
    void resolve(const std::string&, std::function<void(std::optional<RemoteLibrary::Address>)> done) override {
        done(std::nullopt);  // nobody answers
    }
};

class LibrarySourceSectionTest : public ::testing::Test {
protected:
    // Called by each test instead of a SetUp, so that a test can first write a stored pairing into
    // the folder for the remote library to find.
    void make() {
        // The fixture keeps this pointer only to reach the fake from the tests.
        browser = new Browser;
        remote = std::make_unique<RemoteLibrary>(stores.options(browser, "http://127.0.0.1:9"));
        remote->attach(library.get());
        // As the library pane holds it: a row of the settings form.
        form = std::make_unique<SettingsForm>();
        section = new LibrarySourceSection(*remote, library.get(),
                                           [this](const RemoteLibrary::Server& s, const std::string& base) {
                                               opened = s.name + " " + base;
                                           });
        form->addRow(section);
        form->finish();
        form->resize(600, 340);
        form->show();
    }
    void TearDown() override {
        // The section holds on to the remote library it was built with, so the form that owns it
        // goes first.
        form.reset();
        remote.reset();
    }
    // Lets the rebuilt rows show and the old ones go.
    static void settle() {
        QCoreApplication::sendPostedEvents();
        // Qt does not deliver deferred deletions with the other posted events here, so they are
        // asked for by type. Without this, replaced rows could still be found by the searches
        // below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Matches part of a text. Settling first matters most for the checks that something is absent,
    // which an old row would spoil.
    bool shows(const QString& text) {
        settle();
        for (const QString& t : test::visibleTexts(section))
            if (t.contains(text)) return true;
        return false;
    }
    // Look a button up again for each use: the rows are rebuilt on changes, and a kept pointer
    // could outlive its button.
    QPushButton* button(const QString& text) {
        settle();
        return section->button(text);
    }
    void screenshots(const QString& name) {
        for (bool dark : {true, false}) {
            Theme::setDark(dark);
            settle();
            // Applies the pending layout at once, so the picture shows the final positions.
            form->widget()->layout()->activate();
            test::saveScreenshot(*form, name + (dark ? "-dark" : "-light"));
        }
        Theme::setDark(true);
    }

    test::RemoteLibraryStores stores;
    // This and `library` are references into `stores`, which therefore has to be declared before
    // them.
    const std::string& dir = stores.dir;
    std::unique_ptr<Library>& library = stores.library;
    Browser* browser = nullptr;
    std::unique_ptr<RemoteLibrary> remote;
    std::unique_ptr<SettingsForm> form;
    LibrarySourceSection* section = nullptr;  // owned by the form
    std::string opened;
};

TEST_F(LibrarySourceSectionTest, FoundComputersAndTheCodeField) {
    make();
    EXPECT_TRUE(shows("Buscando otros ordenadores con Quavel…"));
    ASSERT_TRUE(browser->changed);  // browsing started when shown
    browser->changed({"Salón", "Estudio", "Este"});
    // The searching note gives way as soon as another computer is found.
    EXPECT_FALSE(shows("Buscando"));
    EXPECT_TRUE(shows("Estudio"));
    EXPECT_TRUE(shows("Salón"));
    EXPECT_FALSE(shows("Este"));  // this computer is not offered
    screenshots("library-source-found");

    button("Usar su biblioteca…")->click();
    ASSERT_TRUE(section->codeField());
    EXPECT_TRUE(shows("Escribe el código de 6 cifras"));
    // Only the digits count, and there must be six: "123 456" and "123-456" both give 123456,
    // while 12345 is one short, 1234567 is one over, and "abcdef" has six characters but no digit.
    for (const auto& [typed, enabled] : std::vector<std::pair<QString, bool>>{
             {"12345", false}, {"123 456", true}, {"123-456", true}, {"1234567", false}, {"abcdef", false}}) {
        section->codeField()->setText(typed);
        EXPECT_EQ(button("Conectar")->isEnabled(), enabled) << typed.toStdString();
    }
    section->codeField()->setText("123 456");
    screenshots("library-source-code");

    // Nobody answers: the field keeps the code and the reason shows below.
    button("Conectar")->click();
    // Polls because the failure may arrive after the click returns; each look settles the rows
    // first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("en la red."); }, 5000));
    ASSERT_TRUE(section->codeField());
    EXPECT_EQ(section->codeField()->text(), "123 456");
    screenshots("library-source-error");

    button("Cancelar")->click();
    EXPECT_FALSE(section->codeField());
    EXPECT_FALSE(shows("Escribe el código"));
}

TEST_F(LibrarySourceSectionTest, PairedItShowsTheOtherComputerAndItsButtons) {
    const RemoteLibrary::Server stored{"Estudio", "127.0.0.1", 9, "tok", std::nullopt};
    // Has to be written before make(), so that the remote library starts out already paired. Mode
    // 0600 lets only the file's owner read and write it.
    ASSERT_TRUE(AtomicFile::write(dir + "/remote-library.json", stored.toJson().dump(), 0600));
    make();
    EXPECT_TRUE(shows("Biblioteca de «Estudio»"));
    // The offline texts below depend on the first sync having ended, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !remote->syncing(); }, 10000));
    EXPECT_TRUE(shows("Sin conexión ahora mismo"));
    EXPECT_TRUE(shows("«Estudio» no responde."));
    screenshots("library-source-paired");

    button("Controlar «Estudio»…")->click();
    EXPECT_EQ(opened, "Estudio http://127.0.0.1:9");
    EXPECT_FALSE(browser->changed);  // paired: nothing to look for
    button("Usar las carpetas de este ordenador")->click();
    EXPECT_FALSE(remote->isActive());
    EXPECT_TRUE(shows("Si tu música está en otro ordenador"));
    // It says it searches, and it does: another computer shows up.
    EXPECT_TRUE(shows("Buscando otros ordenadores con Quavel…"));
    // The callback was still unset while paired, so finding it set now shows that leaving the
    // pairing started the search.
    ASSERT_TRUE(browser->changed);
    browser->changed({"Salón"});
    EXPECT_TRUE(shows("Salón"));
}

}  // namespace
}  // namespace quavel
