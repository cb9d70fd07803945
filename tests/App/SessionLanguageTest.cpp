// Every screen of the program speaks the session's language: each menu,
// window and dialog is opened in Spanish and in English, and everything a
// person can read on them is compared with the English table.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>
#include <set>

#include "App/AppCommands.h"
#include "App/DialogFolderPicker.h"
#include "App/PlayerLink.h"
#include "App/QtOwnTexts.h"
#include "App/TrayIcon.h"
#include "App/WindowRegistry.h"
#include "AppFakes.h"
#include "Player/PlayerHarness.h"
#include "UI/Shell/TrayPlayer.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/VisibleTexts.h"

namespace quavel {
namespace {

// Spanish key → English text, as the program reads it.
std::map<QString, QString> englishTable() {
    QFile file(QStringLiteral(":/en.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<QString, QString> table;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        table[it.key().normalized(QString::NormalizationForm_C)] = it.value().toString();
    return table;
}

// Everything readable on every screen of the shell in one language.
std::set<QString> everyScreen(const std::string& language) {
    test::ScopedLanguage session(language);
    const QtOwnTexts qtTexts(language);
    std::set<QString> texts;
    const auto add = [&texts](QWidget* w) {
        if (!w) return;
        const auto seen = test::visibleTexts(w);
        texts.insert(seen.begin(), seen.end());
    };

    test::PlayerHarness harness;
    Player& player = harness.start();
    PlayerLink link(player);
    test::ShellFixture shell(&link);
    // The item that only shows while another computer is paired.
    shell.services.paired = AppServices::PairedServer{"Estudio", "https://192.0.2.1:8443"};
    QWidget* main = shell.launch();
    EXPECT_NE(main, nullptr);
    add(main);  // with its menu bar and every menu
    add(shell.splash.panel());  // the launch card
    for (const std::string& id : shell.app->windows().ids()) add(shell.app->windows().open(id));
    shell.app->commands().action("about")->trigger();
    add(shell.splash.panel());

    // The Ctrl+O dialog, as the menu item opens it.
    shell.folders.answer = std::nullopt;
    shell.app->commands().action("addFolders")->trigger();
    auto dialog = DialogFolderPicker::makeDialog(main, shell.folders.lastPrompt, shell.folders.lastMessage);
    dialog->show();
    QCoreApplication::processEvents();  // lets its layout settle
    add(dialog.get());
    test::saveScreenshot(*dialog, QString::fromStdString("folder_dialog_" + language));
    dialog->close();

    // The tray panel, empty and then with a queue.
    TrayIcon& tray = shell.app->tray();
    tray.togglePanel();
    add(tray.panel());
    tray.togglePanel();
    player.play({test::pathTrack("/m/a.flac")}, 0);
    harness.tick(test::PlayerHarness::playing(0, 1.0));
    tray.togglePanel();
    add(tray.panel());
    tray.togglePanel();
    return texts;
}

// Texts that read the same in both languages: names, numbers, key names.
bool languageNeutral(const QString& text, const std::map<QString, QString>& table) {
    const QString nfc = text.normalized(QString::NormalizationForm_C);
    if (const auto it = table.find(nfc); it != table.end() && it->second == nfc) return true;
    static const QRegularExpression noWords(QStringLiteral("^[^\\p{L}]*$"));
    static const QRegularExpression shortcut(
        QStringLiteral("^((Ctrl|Alt|Shift|Meta|F\\d+|Return|Left|Right|Up|Down)\\+?)+(.)?$"));
    static const QRegularExpression version(QStringLiteral("^v?\\d[\\d.]*( \\(\\d+\\))?$"));
    // Names that stay as they are, and the fixtures' own file and folder names.
    static const std::set<QString> names{"Quavel", "AirPlay", "AirPlay…", "AirPlay 2", "AIRPLAY 2", "Quavel Player",
                                         "Smartlists", "FLAC", "DSD", "DSP", "Claude", "m", "a.flac"};
    const QStringList homeFolders = QDir::homePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return noWords.match(text).hasMatch() || shortcut.match(text).hasMatch() || version.match(text).hasMatch() ||
           names.count(text) || homeFolders.contains(text) || text.contains(QStringLiteral("dBFS")) || text.endsWith(QStringLiteral(" dB")) ||
           text.startsWith(QLatin1Char('/')) || text.startsWith(QStringLiteral("<a href=")) ||
           (text.startsWith(QStringLiteral("Quavel ")) && text.contains(QStringLiteral(" · build")));
}

TEST(SessionLanguageTest, EveryMenuWindowAndDialogSpeaksTheSessionLanguage) {
    const auto table = englishTable();
    std::set<QString> englishValues;
    for (const auto& [key, english] : table) englishValues.insert(english);

    const std::set<QString> spanish = everyScreen("es");
    const std::set<QString> english = everyScreen("en");
    ASSERT_GT(spanish.size(), 40u);
    ASSERT_GT(english.size(), 40u);

    for (const QString& text : english) {
        const auto it = table.find(text.normalized(QString::NormalizationForm_C));
        EXPECT_FALSE(it != table.end() && it->second != it->first)
            << "Spanish in an English session: \"" << text.toStdString() << "\"";
    }
    for (const QString& text : spanish)
        EXPECT_FALSE(englishValues.count(text) && !table.count(text.normalized(QString::NormalizationForm_C)))
            << "English in a Spanish session: \"" << text.toStdString() << "\"";
    // A text that reads the same in both sessions went past the table: a
    // Spanish text without its English entry, or a text no one translates.
    for (const QString& text : spanish)
        EXPECT_FALSE(english.count(text) && !languageNeutral(text, table))
            << "The same in both languages: \"" << text.toStdString() << "\"";
}

}  // namespace
}  // namespace quavel
