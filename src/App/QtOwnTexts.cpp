/*
 * Tries to install Qt's Spanish catalogue for an "es" session; for another language, or when a
 * step fails, translator_ stays null.
 */
#include "App/QtOwnTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quavel {

QtOwnTexts::QtOwnTexts(const std::string& language) {
    if (language != "es") return;  // English is what Qt already speaks
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("Qt's Spanish texts (qtbase_es) are not installed; its dialogs stay in English");
        return;
    }
    // Kept only on success, so installed() and the destructor's removal both follow from
    // translator_ being set.
    if (QCoreApplication::installTranslator(translator.get())) translator_ = std::move(translator);
}

QtOwnTexts::~QtOwnTexts() {
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
}

}  // namespace quavel
