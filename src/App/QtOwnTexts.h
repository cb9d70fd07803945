#pragma once
// Qt's own widget texts (the open dialog's labels, buttons and columns, the
// context menu of a text field) in the session's language. Qt writes them in
// English; a Spanish session loads Qt's Spanish catalogue from the system's
// Qt translations. The program's own texts never go through it (they go
// through Loc). Main thread; removed again when destroyed.

#include <memory>
#include <string>

class QTranslator;

namespace quavel {

class QtOwnTexts {
public:
    // language: "es" or "en", as Loc::language() gives it.
    explicit QtOwnTexts(const std::string& language);
    ~QtOwnTexts();
    QtOwnTexts(const QtOwnTexts&) = delete;
    QtOwnTexts& operator=(const QtOwnTexts&) = delete;

    // Whether a catalogue was loaded and installed.
    bool installed() const { return translator_ != nullptr; }

private:
    std::unique_ptr<QTranslator> translator_;
};

}  // namespace quavel
