/*
 * Builds a dictionary for each of two languages from a table whose keys are Spanish and whose
 * values are English. Both sides are cut into lower-case words, and a word found on one side alone
 * goes to that side's dictionary. Calendar and relative-time words are added next, and neutral
 * names are taken out last. Lookups cut their text with the same function, so the words compare
 * alike.
 */
#include "support/LanguageWords.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace quavel::test {

std::map<QString, QString> englishTable() {
    QFile file(QStringLiteral(":/en.json"));
    std::map<QString, QString> table;
    if (!file.open(QIODevice::ReadOnly)) return table;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        table[it.key().normalized(QString::NormalizationForm_C)] = it.value().toString();
    return table;
}

std::set<QString> words(const QString& text) {
    // A path counts only at the start or after a space, so "play/pause" still gives two words.
    static const QRegularExpression markup(QStringLiteral("<[^>]*>|\\b\\w+://\\S+|(^|\\s)/\\S*"));
    static const QRegularExpression split(QStringLiteral("[^\\p{L}]+"));
    std::set<QString> out;
    for (const QString& w : QString(text).remove(markup).split(split, Qt::SkipEmptyParts))
        if (w.size() >= 3) out.insert(w.toLower());
    return out;
}

Dictionaries::Dictionaries(const std::map<QString, QString>& table, const std::set<QString>& neutral) {
    std::set<QString> inKeys, inValues;
    for (const auto& [key, english] : table) {
        const auto k = words(key), v = words(english);
        inKeys.insert(k.begin(), k.end());
        inValues.insert(v.begin(), v.end());
    }
    // A word on both sides, such as "error", tells nothing about the language and is left out.
    for (const QString& w : inKeys)
        if (!inValues.count(w)) spanish.insert(w);
    for (const QString& w : inValues)
        if (!inKeys.count(w)) english.insert(w);
    const auto calendar = [](QLocale::Language language, std::set<QString>& into) {
        const QLocale locale(language);
        for (int i = 1; i <= 12; ++i) into.insert(locale.monthName(i).toLower());
        for (int i = 1; i <= 7; ++i) into.insert(locale.dayName(i).toLower());
    };
    calendar(QLocale::Spanish, spanish);
    calendar(QLocale::English, english);
    for (const char* w : {"hace", "dentro", "segundos", "minutos", "horas", "días", "semanas", "meses", "años"})
        spanish.insert(QString::fromUtf8(w));
    for (const char* w : {"ago", "seconds", "minutes", "hours", "days", "weeks", "months", "years"})
        english.insert(QString::fromUtf8(w));
    // This comes last so that a neutral name wins over the calendar words too. The sets hold lower
    // case, so a neutral name must be lower case to match.
    for (const QString& name : neutral) {
        spanish.erase(name);
        english.erase(name);
    }
}

// words() gives a sorted set, so the word returned is the first in sort order, not in the text.
QString Dictionaries::found(const std::set<QString>& dictionary, const QString& text) {
    for (const QString& w : words(text))
        if (dictionary.count(w)) return w;
    return QString();
}

}  // namespace quavel::test
