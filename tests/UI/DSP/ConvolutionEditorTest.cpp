// The convolution editor over a real impulse-response store in a temporary
// folder, with the file chooser answered by the test: import, analysis on a
// worker, the facts line, the trim, removal and failed imports.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "UI/DSP/ConvolutionEditor.h"
#include "UI/DSP/IRCurve.h"
#include "UI/DSP/LabeledSlider.h"
#include "UI/Kit/GoldSlider.h"
#include "UI/Kit/Theme.h"
#include "support/AudioFixtures.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// Drives the editor through a binding to one module held by the fixture, which counts the writes,
// and a file chooser that returns whatever the test put in next. A pick copies the file into the
// store and writes the module straight away, while the analysis ends later and is announced by a
// signal. Tests therefore check name and trim at once, but wait for the signal before looking at
// the curve and the facts. The fixture must outlive the editor, because the callbacks and the
// store pointer refer back to it.
class ConvolutionTest : public ::testing::Test {
protected:
    ConvolutionTest() : store(test::makeTempDir("irstore")) {}

    std::unique_ptr<ConvolutionEditor> editor() {
        ConvolutionEditor::Sources s;
        s.store = &store;
        // Read when the editor asks, so a test can change next between two picks. An empty
        // optional stands for a cancelled dialog.
        s.chooseFile = [this](QWidget*) { return next; };
        auto e = std::make_unique<ConvolutionEditor>(
            Binding<DSPModule>{[this] { return module; },
                               [this](const DSPModule& m) {
                                   module = m;
                                   ++writes;
                               }},
            s);
        e->setPalette(Theme::palette(true));
        e->resize(330, e->sizeHint().height());
        return e;
    }
    // The spy is connected here, so a signal sent earlier is missed. Call it after a pick and
    // before anything else runs the event loop.
    bool waitForInfo(ConvolutionEditor& e) {
        QSignalSpy loaded(&e, &ConvolutionEditor::infoLoaded);
        return loaded.wait(10000);
    }

    // The expected texts are Spanish; a test that needs another language opens a scope of its own
    // on top of this one.
    test::ScopedLanguage spanish{"es"};
    std::string dir = test::makeTempDir("irfiles");
    IRStore store;
    DSPModule module = DSPModule::make(DSPKind::convolution);
    std::optional<std::string> next;
    int writes = 0;
};

TEST_F(ConvolutionTest, WithoutAFileOnlyTheHintAndTheChooseButton) {
    auto e = editor();
    // isVisible() is false for any child of a window that is not shown, so without this the
    // negative checks would prove nothing.
    e->show();
    EXPECT_TRUE(e->hintLabel()->isVisible());
    EXPECT_FALSE(e->nameLabel()->isVisible());
    EXPECT_EQ(e->chooseButton()->text(), "Elegir filtro…");
    EXPECT_FALSE(e->curveView()->isVisible());
    EXPECT_FALSE(e->trimRow()->isVisible());
    e->pick();  // cancelled: nothing changes, no message
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(e->error());
    test::saveScreenshot(*e, "dsp_convolution_empty");
}

TEST_F(ConvolutionTest, ImportAnalyseTrimAndRemove) {
    // 4800 frames at 48000 per second last 0.10 s, the duration expected in the facts line.
    next = test::makeNoiseWav(dir, "Sala izquierda.wav", 48000, 24, 4800, 1);
    auto e = editor();
    e->show();
    e->pick();
    ASSERT_TRUE(module.irFile.has_value());
    EXPECT_EQ(module.irName, "Sala izquierda");
    EXPECT_EQ(writes, 2);  // the file, then the name
    EXPECT_FALSE(module.irTrimDB);
    EXPECT_EQ(e->nameLabel()->property("fullName").toString(), "Sala izquierda");
    EXPECT_EQ(e->chooseButton()->text(), "Cambiar filtro…");
    EXPECT_TRUE(e->trimRow()->isVisible());
    // The row shows zero although no trim is stored: showing it must not write one.
    EXPECT_EQ(e->trimRow()->valueText(), "+0.0 dB");
    ASSERT_TRUE(waitForInfo(*e));
    ASSERT_TRUE(e->info().has_value());
    EXPECT_EQ(e->info()->curveDB.size(), 96u);
    EXPECT_TRUE(e->curveView()->isVisible());
    // Only the beginning is fixed, as the peak comes from the noise in the file.
    EXPECT_TRUE(e->factsLabel()->text().startsWith("0.10\u00A0s · 48.0\u00A0kHz · mono · pico\u00A0"));
    test::saveScreenshot(*e, "dsp_convolution_loaded");

    // Sends the slider's signal directly, without moving the handle, to reach the code that stores
    // the trim.
    emit e->trimRow()->slider()->valueChanged(-3.5);
    EXPECT_EQ(module.irTrimDB, -3.5);
    e->removeButton()->click();
    EXPECT_FALSE(module.irFile || module.irName);
    EXPECT_EQ(module.irTrimDB, -3.5);  // the trim stays for a later file
    EXPECT_FALSE(e->info());
    EXPECT_FALSE(e->curveView()->isVisible());
    EXPECT_FALSE(e->trimRow()->isVisible());
}

TEST_F(ConvolutionTest, AFailedImportKeepsTheFileAndShowsWhyUntilAGoodOne) {
    next = test::makeNoiseWav(dir, "estereo.wav", 44100, 16, 2205, 2);
    auto e = editor();
    e->show();
    e->pick();
    ASSERT_TRUE(waitForInfo(*e));
    EXPECT_NE(e->factsLabel()->text().indexOf("estéreo"), -1);
    const auto kept = module.irFile;

    // 16 frames are too few to import and are reported as an empty file; the 441 frames of the
    // later file are accepted.
    next = test::makeNoiseWav(dir, "corto.wav", 44100, 16, 16, 1);
    e->pick();
    // A failed import leaves the module on the file it had, so the sound does not change.
    EXPECT_EQ(module.irFile, kept);
    ASSERT_TRUE(e->error().has_value());
    EXPECT_EQ(*e->error(), "No se pudo leer el archivo: El archivo está vacío.");
    EXPECT_TRUE(e->errorLabel()->isVisible());
    test::saveScreenshot(*e, "dsp_convolution_error");

    e->removeButton()->click();
    EXPECT_TRUE(e->error().has_value());  // "Quitar" keeps the message

    next = test::makeNoiseWav(dir, "bueno.wav", 44100, 16, 441, 1);
    e->pick();
    EXPECT_FALSE(e->error().has_value());
    EXPECT_FALSE(e->errorLabel()->isVisible());
}

TEST_F(ConvolutionTest, OnlyTheAnalysisOfTheCurrentFileIsShown) {
    // A long stereo response, then at once a short mono one: whichever
    // analysis ends last, the facts shown are the mono file's.
    next = test::makeNoiseWav(dir, "largo.wav", 96000, 24, 96000 * 6, 2);
    auto e = editor();
    e->pick();
    next = test::makeNoiseWav(dir, "breve.wav", 48000, 16, 480, 1);
    // The second pick comes before the event loop has run, so no result of the first can have been
    // shown yet.
    e->pick();
    ASSERT_TRUE(waitForInfo(*e));
    // Lets events already queued run, so that a late result of the long file would have its chance
    // to replace the right one.
    QTest::qWait(0);
    ASSERT_TRUE(e->info().has_value());
    EXPECT_EQ(e->info()->channels, 1);
    EXPECT_EQ(module.irName, "breve");
}

TEST_F(ConvolutionTest, AStoredFileThatCannotBeReadShowsNoCurveAndNoMessage) {
    // A stored name with folder steps must yield no information. The signal still comes, so the
    // editor does not wait for ever.
    module.irFile = "../../etc/passwd";
    module.irName = "ajeno";
    auto e = editor();
    e->show();
    ASSERT_TRUE(waitForInfo(*e));
    EXPECT_FALSE(e->info());
    // The message is kept for imports that fail; a stored file that cannot be read just has no
    // curve, and its name and trim stay on screen.
    EXPECT_FALSE(e->error());
    EXPECT_TRUE(e->nameLabel()->isVisible());
    EXPECT_TRUE(e->trimRow()->isVisible());
}

TEST_F(ConvolutionTest, FactsLineAndChannelWord) {
    IRInfo info;
    info.duration = 0.5;
    info.sampleRate = 44100;
    info.peakDB = -3.25;
    info.maxGainDB = 2.04;
    info.channels = 1;
    // One decimal each: -3.25 becomes 3.2 with the minus sign U+2212, and 2.04 becomes +2.0. The
    // gain carries a plus sign.
    EXPECT_EQ(ConvolutionEditor::factsText(info), "0.50\u00A0s · 44.1\u00A0kHz · mono · pico\u00A0\u22123.2\u00A0dB · máx.\u00A0realce\u00A0+2.0\u00A0dB");
    // A level that rounds to zero is written as zero is, without a minus.
    info.peakDB = -0.04;
    info.maxGainDB = -0.03;
    // -0.04 and -0.03 both round to zero, and the gain still keeps its plus.
    EXPECT_EQ(ConvolutionEditor::factsText(info), "0.50\u00A0s · 44.1\u00A0kHz · mono · pico\u00A00.0\u00A0dB · máx.\u00A0realce\u00A0+0.0\u00A0dB");
    // More than two channels are also called stereo.
    info.channels = 4;
    EXPECT_NE(ConvolutionEditor::factsText(info).indexOf("estéreo"), -1);
    test::ScopedLanguage english{"en"};
    EXPECT_NE(ConvolutionEditor::factsText(info).indexOf("stereo · peak"), -1);
    info.channels = 1;
    EXPECT_NE(ConvolutionEditor::factsText(info).indexOf(" mono "), -1);
    // The line wraps between facts only: a number stays with its unit (before, "+9.4" ended a line, "dB" began the next).
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped{language};
        const QStringList facts = ConvolutionEditor::factsText(info).split(QStringLiteral(" \u00B7 "));
        EXPECT_EQ(facts.size(), 5) << language;
        // Looks for the ordinary space, where a line may wrap; the no-break space U+00A0 inside a
        // fact does not match it.
        for (const QString& fact : facts) EXPECT_FALSE(fact.contains(' ')) << language << ": " << fact.toStdString();
    }
}

TEST_F(ConvolutionTest, AFileNameIsShownAsPlainText) {
    module.irFile = "x.wav";
    module.irName = "<b>sala</b>";
    auto e = editor();
    // By default a QLabel guesses the format and would show this name in bold, without its tags.
    EXPECT_EQ(e->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(e->nameLabel()->property("fullName").toString(), "<b>sala</b>");
}

}  // namespace
}  // namespace quavel
