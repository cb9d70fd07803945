#pragma once
// Telling the program's two languages apart in what a person reads: the
// English table as the program reads it, the words of a text, and the words
// only one language uses. A text holding a word of the other language's
// dictionary is in the other language.

#include <QString>

#include <map>
#include <set>

namespace quavel::test {

// Spanish key → English text, as the program reads it (":/en.json"), keys in NFC.
std::map<QString, QString> englishTable();

// The words (three letters or more, lower case) of `text`, leaving out its
// markup, addresses and paths, which belong to no language.
std::set<QString> words(const QString& text);

// The words only one language of the table uses, with the names of months
// and days and the words of relative dates of each language; `neutral`
// (names that read the same in both) are in neither.
struct Dictionaries {
    std::set<QString> spanish, english;

    Dictionaries(const std::map<QString, QString>& table, const std::set<QString>& neutral = {});

    // The first word of `text` in `dictionary`, or an empty text.
    static QString found(const std::set<QString>& dictionary, const QString& text);
};

}  // namespace quavel::test
