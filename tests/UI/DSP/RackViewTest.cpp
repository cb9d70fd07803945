// The DSP rack over a Player on a scripted engine: what it shows for a chain,
// the cards by id, every control writing through to the engine, the band
// editor, the value texts, and the curves' geometry. Screenshots for review.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "Player/PlayerHarness.h"
#include "UI/DSP/BandEditor.h"
#include "UI/DSP/DSPRackView.h"
#include "UI/DSP/EQCurve.h"
#include "UI/DSP/IRCurve.h"
#include "UI/DSP/LabeledSlider.h"
#include "UI/DSP/ModuleCard.h"
#include "UI/DSP/ModuleEditor.h"
#include "UI/DSP/RackSwitch.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/GoldSlider.h"
#include "UI/Kit/Theme.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// The press and release land at the centre of the widget's own rectangle and go through its mouse
// handling, so a click test also covers the widget's event code and not just the slot behind it.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// What a user's drag does to a row: the slider reports a new value.
void drag(LabeledSlider* row, double value) { emit row->slider()->valueChanged(value); }

// Matches the whole visible text and looks only at the menu's top level. It returns null when
// nothing matches and the callers use the result at once, so the texts passed in must be in the
// language the fixture sets.
QAction* action(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

class RackTest : public ::testing::Test {
protected:
    // The device is listed and selected before start(), so the player comes up with a current
    // device whose name the rack can show and whose id its chain is stored under.
    void SetUp() override {
        harness.backend.add(test::device("hw:E30", "Topping E30"));
        harness.settings->set("deviceUID", "hw:E30");
        harness.start();
    }
    // Replaces the whole chain in one write instead of editing the current one. The flag is the
    // master switch of the chain; each module carries its own.
    void setModules(std::vector<DSPModule> modules, bool enabled = true) {
        DSPChain c;
        c.modules = std::move(modules);
        c.enabled = enabled;
        harness.player->setChain(c);
    }
    DSPChain chain() const { return harness.player->chain(); }
    // Counts the configurations the scripted engine has received. Tests take the count before an
    // edit and compare it afterwards, which tells a write that reached the engine from one that
    // did not.
    size_t pushes() const { return harness.engine->configs.size(); }
    // Each call builds a new view over the same player. It has to be shown, because isVisible() is
    // false for a child of a window that was never shown and the visibility checks would then mean
    // nothing.
    std::unique_ptr<DSPRackView> rack() {
        auto view = std::make_unique<DSPRackView>(*harness.player);
        view->setPalette(Theme::palette(true));
        view->resize(360, 900);
        view->show();
        return view;
    }

    // Declared before the harness, so Spanish is in force while the harness is built and until
    // after it is destroyed. The menu texts and labels compared in these tests depend on it.
    test::ScopedLanguage spanish{"es"};
    test::PlayerHarness harness;
};

TEST_F(RackTest, AnEmptyChainShowsHeaderSwitchMenuAndNoteOnly) {
    setModules({});
    auto view = rack();
    EXPECT_EQ(view->deviceLabel()->text(), "Topping E30");
    EXPECT_TRUE(view->masterSwitch()->isChecked());
    EXPECT_FALSE(view->curve()->isVisible());
    EXPECT_TRUE(view->cards().empty());
    std::vector<QString> items;
    for (QAction* a : view->addMenu()->actions()) items.push_back(a->text());
    // Comparing the whole list pins the order and the number of entries as well as their names.
    EXPECT_EQ(items, (std::vector<QString>{"Preamplificador", "EQ paramétrico", "Balance", "Crossfeed",
                                           "Inversión de polaridad", "Mono", "Convolución (corrección de sala)"}));
    test::saveScreenshot(*view, "dsp_rack_empty");
}

TEST_F(RackTest, TheCurveStaysWhileAnyEQModuleExists) {
    // The curve depends on an EQ module being in the chain, not on the module or the rack being
    // on. One case switches off the module, another the whole rack, and both still expect the
    // curve.
    DSPModule off = DSPModule::make(DSPKind::eq);
    off.enabled = false;
    struct Case {
        const char* name;
        std::vector<DSPModule> modules;
        bool enabled;
        bool curve;
    };
    const Case cases[] = {
        {"disabled eq", {off}, true, true},
        {"master off", {DSPModule::make(DSPKind::eq)}, false, true},
        {"no eq", {DSPModule::make(DSPKind::preamp), DSPModule::make(DSPKind::mono)}, true, false},
    };
    // One view lives through all the cases, so each new chain has to reach a rack that is already
    // open. The last case hides the curve, and the EQ set after the loop has to bring it back.
    auto view = rack();
    for (const Case& c : cases) {
        setModules(c.modules, c.enabled);
        EXPECT_EQ(view->curve()->isVisible(), c.curve) << c.name;
        if (c.curve) { EXPECT_EQ(view->curve()->chain(), chain()) << c.name; }
    }
    // No stream rate reported: the curve is drawn for 96 kHz.
    setModules({DSPModule::make(DSPKind::eq)});
    EXPECT_EQ(view->curve()->sampleRate(), 96000);
    CoreStatus playing;
    playing.playing = true;
    playing.output.streamRate = 44100;
    // The status carries a stream rate of 44100, and after the tick the open view's curve must
    // have moved from its 96000 fallback to that rate.
    harness.tick(playing);
    EXPECT_EQ(view->curve()->sampleRate(), 44100);
}

TEST_F(RackTest, CardsFollowTheChainByIdAndKeepTheirOpenState) {
    setModules({DSPModule::make(DSPKind::preamp), DSPModule::make(DSPKind::balance)});
    auto view = rack();
    // A copy taken before any edit. Its ids are what the later checks use to find the modules
    // again after they have moved or gone.
    const DSPChain before = chain();
    // The pointer is kept so that the test can tell a card that was moved from one that was
    // rebuilt for the same module.
    ModuleCard* first = view->cards()[0];
    click(first->expandButton());
    EXPECT_NE(first->editor(), nullptr);
    EXPECT_EQ(chain(), before);  // opening writes nothing

    // The new module goes to the end of the chain, so its card is the third. Adding it must not
    // rebuild the other two: the first stays open and the second stays closed.
    view->addModule(DSPKind::crossfeed);
    ASSERT_EQ(view->cards().size(), 3u);
    EXPECT_EQ(chain().modules.back().kind, DSPKind::crossfeed);
    EXPECT_NE(view->cards()[2]->editor(), nullptr);  // the new card opens
    EXPECT_NE(view->cards()[0]->editor(), nullptr);  // the others keep their state
    EXPECT_EQ(view->cards()[1]->editor(), nullptr);

    // Taken after the add, so that only a write caused by moving the first card up would change
    // the count.
    const size_t writes = pushes();
    action(view->cards()[0]->actionsMenu(), "Subir")->trigger();
    EXPECT_EQ(pushes(), writes);  // nothing above the first
    action(view->cards()[0]->actionsMenu(), "Bajar")->trigger();
    // With preamp, balance and crossfeed in the chain, moving the first one down gives balance,
    // preamp, crossfeed, so the preamp's id is now at index 1.
    EXPECT_EQ(chain().modules[1].id, before.modules[0].id);
    EXPECT_EQ(view->cards()[1], first);  // the same card, moved
    action(first->actionsMenu(), "Eliminar")->trigger();
    // Lets pending events run before the cards are counted and the rack is drawn for the
    // screenshot.
    QApplication::processEvents();
    EXPECT_EQ(view->cards().size(), 2u);
    // Looking up the id of a deleted module gives null, not the card that took its place.
    EXPECT_EQ(view->card(before.modules[0].id), nullptr);
    test::saveScreenshot(*view, "dsp_rack_cards");
}

TEST_F(RackTest, MasterAndModuleSwitchesWriteTheChain) {
    setModules({DSPModule::make(DSPKind::preamp)});
    auto view = rack();
    // The rack is switched off here and stays off for the rest of the test, so the module edits
    // below also show that a rack that is off still takes changes.
    click(view->masterSwitch());
    EXPECT_FALSE(chain().enabled);
    // Looks at the last configuration the engine received, so the switch has to get through the
    // player and not merely change the chain the player reports.
    EXPECT_FALSE(harness.engine->configs.back().chain.enabled);
    ModuleCard* card = view->cards()[0];
    click(card->enableSwitch());
    EXPECT_FALSE(chain().modules[0].enabled);
    EXPECT_FALSE(card->moduleEnabled());  // the dimmer panel and muted symbol
    click(card->expandButton());
    // The first slider of a preamp is its gain row. The value −7.5 lies inside the row's −24 to 12
    // range and has to arrive in the chain unrounded.
    drag(card->editor()->sliders()[0], -7.5);  // a disabled module stays editable
    EXPECT_EQ(chain().modules[0].gainDB, -7.5);
    click(card->enableSwitch());
    EXPECT_TRUE(card->moduleEnabled());
}

TEST_F(RackTest, EveryKindsEditorRows) {
    struct Row {
        QString title;
        double lower, upper;
        QString valueText;
    };
    struct Case {
        DSPKind kind;
        std::vector<Row> sliders;
        std::vector<QString> switches;
    };
    const Case cases[] = {
        {DSPKind::preamp, {{"Ganancia", -24, 12, "+0.0 dB"}}, {"Reserva automática (resta el mayor realce del EQ)"}},
        {DSPKind::balance, {{"Balance", -1, 1, "+0.00"}}, {}},
        {DSPKind::crossfeed, {{"Corte", 300, 1500, "700 Hz"}, {"Nivel", -15, -2, "\u22126.0 dB"}}, {}},
        {DSPKind::polarity, {}, {"Canal izquierdo", "Canal derecho"}},
        {DSPKind::mono, {}, {}},
    };
    for (const Case& c : cases) {
        DSPModule m = DSPModule::make(c.kind);
        // The editor works on a local module with no player behind it: the getter returns a copy
        // and the setter writes the edited one back. Both hold a reference to the module, which is
        // declared first and so outlives the editor.
        Binding<DSPModule> b{[&m] { return m; }, [&m](const DSPModule& v) { m = v; }};
        ModuleEditor editor(b, {});
        // The counts are asserted, not just expected, because the loop below indexes the editor's
        // rows by the table's size.
        ASSERT_EQ(editor.sliders().size(), c.sliders.size());
        for (size_t i = 0; i < c.sliders.size(); ++i) {
            EXPECT_EQ(editor.sliders()[i]->title(), c.sliders[i].title);
            EXPECT_EQ(editor.sliders()[i]->slider()->lower(), c.sliders[i].lower);
            EXPECT_EQ(editor.sliders()[i]->slider()->upper(), c.sliders[i].upper);
            EXPECT_EQ(editor.sliders()[i]->valueText(), c.sliders[i].valueText);
        }
        ASSERT_EQ(editor.switches().size(), c.switches.size());
        for (size_t i = 0; i < c.switches.size(); ++i) EXPECT_EQ(editor.switches()[i]->accessibleName(), c.switches[i]);
    }
    DSPModule mono = DSPModule::make(DSPKind::mono);
    ModuleEditor monoEditor({[&] { return mono; }, [&](const DSPModule& v) { mono = v; }}, {});
    EXPECT_TRUE(monoEditor.sliders().empty() && monoEditor.switches().empty());
    // A mono module has nothing to set, so its editor holds a single label and no controls.
    EXPECT_EQ(monoEditor.findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(monoEditor.findChildren<QLabel*>()[0]->text(), "Suma L+R a ambos canales.");

    DSPModule polarity = DSPModule::make(DSPKind::polarity);
    ModuleEditor polarityEditor({[&] { return polarity; }, [&](const DSPModule& v) { polarity = v; }}, {});
    // Only the left flag may change. It ends up false and the right one stays true, so a new
    // polarity module starts with both channels inverted and this click takes the left one back.
    polarityEditor.switches()[0]->click();
    EXPECT_FALSE(polarity.invertLeft);
    EXPECT_TRUE(polarity.invertRight);
}

TEST_F(RackTest, BandsAreAddedAndDeletedByIdWithTheOthersKept) {
    DSPModule eq = DSPModule::make(DSPKind::eq);
    // A new EQ module comes with bands of its own. They are removed so that the additions are
    // counted from zero.
    eq.bands.clear();
    setModules({eq});
    auto view = rack();
    ModuleCard* card = view->cards()[0];
    click(card->expandButton());
    // This pointer is used until the end of the test, so adding and deleting bands must update the
    // open editor in place instead of replacing it.
    ModuleEditor* editor = card->editor();
    EXPECT_TRUE(editor->bandEditors().empty());
    EXPECT_TRUE(editor->addBandButton()->isVisible());
    for (int i = 0; i < 3; ++i) click(editor->addBandButton());
    ASSERT_EQ(chain().modules[0].bands.size(), 3u);
    // The values a band gets from the button: an enabled peak at 1000 Hz with no gain, which
    // leaves the sound unchanged until the user moves something.
    const EQBand added = chain().modules[0].bands[0];
    EXPECT_TRUE(added.enabled);
    EXPECT_EQ(added.type, EQFilterType::peak);
    EXPECT_EQ(added.frequency, 1000);
    EXPECT_EQ(added.gainDB, 0);
    EXPECT_EQ(added.q, 0.707);
    // Copied before the delete. Removing the middle one of three bands must leave the ids at 0 and
    // 2, which shows that the clicked band went and not simply the last one.
    const std::vector<EQBand> before = chain().modules[0].bands;
    ASSERT_EQ(editor->bandEditors().size(), 3u);
    click(editor->bandEditors()[1]->deleteButton());
    QApplication::processEvents();
    ASSERT_EQ(chain().modules[0].bands.size(), 2u);
    EXPECT_EQ(chain().modules[0].bands[0].id, before[0].id);
    EXPECT_EQ(chain().modules[0].bands[1].id, before[2].id);
    EXPECT_EQ(editor->bandEditors().size(), 2u);
}

TEST_F(RackTest, BandEditorWritesEachStepAndHidesGainForPassFilters) {
    setModules({DSPModule::make(DSPKind::eq)});
    auto view = rack();
    ModuleCard* card = view->cards()[0];
    click(card->expandButton());
    BandEditor* band = card->editor()->bandEditors()[2];  // the 1 kHz peak
    EXPECT_EQ(band->frequencyRow()->valueText(), "1000 Hz");
    EXPECT_EQ(band->qRow()->title(), "Q");
    const size_t writes = pushes();
    // The row's slider runs in powers of ten, so 3.0, 3.1 and 3.2 stand for about 1000, 1259 and
    // 1585 Hz.
    for (double p : {3.0, 3.1, 3.2}) drag(band->frequencyRow(), p);
    EXPECT_EQ(pushes(), writes + 3);  // every step reaches the engine
    // The chain keeps the exact frequency, 1584.89 and some more decimals; only the text beside
    // the slider is rounded to 1585.
    EXPECT_NEAR(chain().modules[0].bands[2].frequency, std::pow(10.0, 3.2), 1e-9);
    EXPECT_EQ(band->frequencyRow()->valueText(), "1585 Hz");
    drag(band->gainRow(), 4.5);
    drag(band->qRow(), 2.0);
    EXPECT_EQ(chain().modules[0].bands[2].gainDB, 4.5);
    EXPECT_EQ(chain().modules[0].bands[2].q, 2.0);

    // Emits the signal that a combo box sends for a user's choice. The index is looked up by the
    // item's data, the filter type as an int, so the test does not depend on the order or the
    // wording of the entries.
    band->typeBox()->activated(band->typeBox()->findData(int(EQFilterType::lowPass)));
    EXPECT_EQ(chain().modules[0].bands[2].type, EQFilterType::lowPass);
    // isHidden() asks whether the row itself was hidden, whatever the state of the widgets around
    // it, so the result does not depend on the card being on screen.
    EXPECT_TRUE(band->gainRow()->isHidden());
    EXPECT_EQ(chain().modules[0].bands[2].gainDB, 4.5);  // kept while hidden
    band->typeBox()->activated(band->typeBox()->findData(int(EQFilterType::peak)));
    EXPECT_FALSE(band->gainRow()->isHidden());
    EXPECT_EQ(band->gainRow()->valueText(), "+4.5 dB");
    click(band->enabledBox());
    EXPECT_FALSE(chain().modules[0].bands[2].enabled);
    QApplication::processEvents();  // the opened card's layout settles as it would on screen
    test::saveScreenshot(*view, "dsp_rack_eq_open");
}

TEST_F(RackTest, ADeviceWithoutAChainShowsTheDefaultAndKeepsWhatIsSwitched) {
    // Nothing has been stored for a device yet, so the two cards below come from the player's
    // default chain.
    ASSERT_TRUE(harness.player->chains().empty());
    auto view = rack();
    ASSERT_EQ(view->cards().size(), 2u);
    EXPECT_EQ(view->cards()[0]->titleLabel()->fullText(), "Preamplificador");
    EXPECT_EQ(view->cards()[1]->titleLabel()->fullText(), "EQ paramétrico");
    ModuleCard* eq = view->cards()[1];
    ASSERT_FALSE(eq->moduleEnabled());
    // The default EQ is off, so this click turns it on and makes the first write to the chain. The
    // card must be the same object afterwards, which needs the modules to keep their ids when the
    // default becomes a stored chain.
    click(eq->enableSwitch());
    EXPECT_TRUE(chain().modules[1].enabled);
    EXPECT_TRUE(eq->enableSwitch()->isChecked());
    EXPECT_EQ(view->cards()[1], eq);
    // The settings hold the chain under the id of the device, so the edit belongs to that output.
    EXPECT_TRUE(harness.settings->value("dspChains")->contains("hw:E30"));
    // The note says how soon a change is heard, and nothing about what may come later.
    for (QLabel* label : view->findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains("fase")) << label->text().toStdString();
}

TEST_F(RackTest, NoDeviceShowsADashAndTheRackStillEdits) {
    harness.settings->set("deviceUID", "hw:none");
    // The id matches no device that the backend lists, which leaves the rack without a name to
    // show. Edits still go into the player's chain.
    harness.player->setDeviceUID("hw:none");
    auto view = rack();
    EXPECT_EQ(view->deviceLabel()->text(), QString::fromUtf8("\u2014"));
    view->addModule(DSPKind::mono);
    EXPECT_EQ(chain().modules.back().kind, DSPKind::mono);
}

TEST_F(RackTest, InTheInspectorDarkAndLight) {
    DSPModule eq = DSPModule::make(DSPKind::eq);
    eq.enabled = true;
    eq.bands[0].gainDB = 4;
    eq.bands[2].gainDB = -5;
    eq.bands[3].gainDB = 3;
    DSPModule preamp = DSPModule::make(DSPKind::preamp);
    preamp.gainDB = -2.5;
    DSPModule conv = DSPModule::make(DSPKind::convolution);
    setModules({preamp, eq, DSPModule::make(DSPKind::balance), conv});
    StateBox<InspectorTab> tab{InspectorTab::dsp};
    // The theme is global and is set before the inspector is built. Each round makes a new
    // inspector whose cards start closed, so the same two clicks open the preamp and the
    // convolution both times.
    for (bool dark : {true, false}) {
        Theme::setDark(dark);
        InspectorView view(*harness.player, tab, {});
        view.resize(360, 1100);
        view.show();
        auto* rack = qobject_cast<DSPRackView*>(view.content());
        ASSERT_NE(rack, nullptr);
        click(rack->cards()[0]->expandButton());
        click(rack->cards()[3]->expandButton());
        QApplication::processEvents();
        test::saveScreenshot(view, dark ? "dsp_rack_inspector_dark" : "dsp_rack_inspector_light");
    }
    // Puts the dark theme back for the tests that run after this one in the same process.
    Theme::setDark(true);
}

// In the inspector at its default width, in both languages, a module's name
// and summary end in "…" where they would reach the card's switch, and the
// whole name is the tooltip.
TEST_F(RackTest, ALongModuleNameEndsInAnEllipsisBeforeTheSwitch) {
    DSPModule conv = DSPModule::make(DSPKind::convolution);
    conv.irFile = "sala de estar, medida del 12 de marzo con el micrófono en el sofá.wav";
    setModules({DSPModule::make(DSPKind::preamp), conv});
    StateBox<InspectorTab> tab{InspectorTab::dsp};
    for (const char* language : {"es", "en"}) {
        // Set before the inspector is built, so that its texts are made in this language. The
        // fixture's Spanish returns at the end of each round.
        test::ScopedLanguage scoped(language);
        InspectorView view(*harness.player, tab, {});
        view.resize(352, 900);  // the main window's inspector as it opens
        view.show();
        // The layout has to give the lines their final widths before anything is measured; the
        // shortened text depends on them.
        QApplication::processEvents();
        auto* rack = qobject_cast<DSPRackView*>(view.content());
        ASSERT_NE(rack, nullptr);
        ModuleCard* card = rack->cards()[1];
        const QString name = QString::fromStdString(label(DSPKind::convolution));
        EXPECT_EQ(card->titleLabel()->fullText(), name);
        for (ElidedLabel* line : {card->titleLabel(), card->summaryLabel()}) {
            const QString shown = line->text();
            EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(shown), line->contentsRect().width()) << language;
            // The line's right edge is mapped into the card's coordinates, since its own position
            // is relative to its parent.
            EXPECT_LE(line->mapTo(card, QPoint(line->width(), 0)).x(), card->enableSwitch()->x()) << language;
            // The summary may fit in one language and not in the other, so the ellipsis and the
            // tooltip are checked only for a line that was shortened. The title is checked again
            // without this condition below.
            if (shown != line->fullText()) {
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << language << " " << shown.toStdString();
                // The tooltip is escaped because Qt may read tooltip text as rich text, and a name
                // with markup characters would then not be shown as written.
                EXPECT_EQ(line->toolTip(), line->fullText().toHtmlEscaped());
            }
        }
        EXPECT_TRUE(card->titleLabel()->text().endsWith(QChar(0x2026))) << language;  // too long for this width
        test::saveScreenshot(view, QStringLiteral("dsp_rack_inspector_352_%1").arg(language));
    }
}

TEST(LabeledSliderText, ValueTexts) {
    struct Case {
        double value;
        const char* format;
        QString unit;
        QString expected;
    };
    // A negative number is shown with the minus sign U+2212 and not the hyphen that printf writes:
    // −0.5 with "%+.2f" first gives "-0.50" and then "−0.50".
    const Case cases[] = {
        {3, "%+.1f", "dB", "+3.0 dB"},
        {-0.5, "%+.2f", "", "\u22120.50"},  // no trailing space without a unit
        {0.707, "%.2f", "", "0.71"},
        {-6, "%+.1f", "dB", "\u22126.0 dB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabeledSlider::valueText(c.value, c.format, c.unit, {}), c.expected) << c.value;
    // A text function replaces the printf format: position 3 becomes 10^3, "1000", and then gets
    // the unit. The format alone would have given "3 Hz".
    EXPECT_EQ(LabeledSlider::valueText(3, "%.0f", "Hz", &BandEditor::frequencyText), "1000 Hz");
}

TEST(BandEditorSlider, StoredFrequenciesAndTheirPositions) {
    EXPECT_DOUBLE_EQ(BandEditor::sliderPosition(1000), 3.0);
    // There and back: 1234.4 Hz sits at about 3.0915, and the text made from that position is
    // rounded to whole hertz.
    EXPECT_EQ(BandEditor::frequencyText(BandEditor::sliderPosition(1234.4)), "1234");
    // A stored frequency outside the axis, zero, negative or NaN sits at an end.
    EXPECT_DOUBLE_EQ(BandEditor::sliderPosition(0), std::log10(20.0));
    EXPECT_DOUBLE_EQ(BandEditor::sliderPosition(-5), std::log10(20.0));
    // NaN needs handling of its own, because every ordering comparison with it is false and a
    // plain clamp would let it through.
    EXPECT_DOUBLE_EQ(BandEditor::sliderPosition(std::nan("")), std::log10(20.0));
    EXPECT_DOUBLE_EQ(BandEditor::sliderPosition(96000), std::log10(20000.0));
}

TEST(EQCurveGeometry, AxesAndClamp) {
    EXPECT_DOUBLE_EQ(EQCurve::x(20, 300), 0);
    EXPECT_NEAR(EQCurve::x(20000, 300), 300, 1e-9);
    // The frequency axis is logarithmic from 20 to 20000 Hz. The middle is the geometric mean,
    // √(20 · 20000) ≈ 632.46, which falls at half of the 300 width.
    EXPECT_NEAR(EQCurve::x(632.4555320336759, 300), 150, 1e-9);
    EXPECT_DOUBLE_EQ(EQCurve::y(0, 130), 65);
    // 0 dB is drawn at half the height, 65 of 130, and 15 dB at 6. Larger gains are held there,
    // and large cuts at 124, so the line keeps 6 pixels from either edge.
    EXPECT_DOUBLE_EQ(EQCurve::y(15, 130), 6);
    EXPECT_DOUBLE_EQ(EQCurve::y(40, 130), 6);
    EXPECT_DOUBLE_EQ(EQCurve::y(-99, 130), 124);
    DSPChain flat;
    DSPModule eq = DSPModule::make(DSPKind::eq);
    // With the bands off the response is 0 dB at every frequency, so each of the 181 points must
    // lie on the middle line.
    for (EQBand& b : eq.bands) b.enabled = false;
    flat.modules = {eq};
    const auto pts = EQCurve::points(flat, 96000, 300, 130);
    ASSERT_EQ(pts.size(), 181u);
    for (const QPointF& p : pts) EXPECT_DOUBLE_EQ(p.y(), 65);
}

TEST(IRCurveGeometry, EdgeCases) {
    EXPECT_TRUE(IRCurve::points({}, 300, 90).empty());
    // Computed in single precision: a third of the height is 30 to float accuracy.
    const auto one = IRCurve::points({0}, 300, 90);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].x(), 0);
    EXPECT_NEAR(one[0].y(), 30, 1e-5);
    // The vertical axis covers 45 dB, from 15 at the top to −30 at the bottom. That puts 0 dB at
    // 15/45 of 90, which is 30, and anything at or below −30 on the bottom edge.
    for (const QPointF& p : IRCurve::points({-30, -45, -200}, 300, 90)) EXPECT_EQ(p.y(), 90);
    for (const QPointF& p : IRCurve::points({15, 20, 99}, 300, 90)) EXPECT_EQ(p.y(), 0);
    // Points are spread evenly over the width, here at 0, 150 and 300. The level −15 lies 30 dB
    // below the top, 30/45 of 90, so at 60, and NaN is drawn at the bottom instead of spoiling the
    // path.
    const auto three = IRCurve::points({0, -15, std::nanf("")}, 300, 90);
    EXPECT_EQ(three[1].x(), 150);
    EXPECT_NEAR(three[1].y(), 60, 1e-5);
    EXPECT_EQ(three[2], QPointF(300, 90));
}

}  // namespace
}  // namespace quavel
