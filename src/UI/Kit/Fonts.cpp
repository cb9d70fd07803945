/*
 * Finds the three font families once and builds fonts from them. The first call to any function
 * here registers the font files and settles the names, which then hold for the rest of the run;
 * load() merely makes that happen early. It needs a running QGuiApplication, as Qt's font database
 * does.
 */
#include "UI/Kit/Fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QStringList>

#include <cmath>

namespace quavel::Fonts {
namespace {

struct Families {
    QString text, mono, icons;
};

// Debian's font packages put the files here; fontconfig usually knows them
// already, but registering them keeps the interface right without a cache.
const char* const kFolders[] = {
    "/usr/share/fonts/opentype/sora",
    "/usr/share/fonts/truetype/jetbrains-mono",
    "/usr/share/fonts/truetype/material-design-icons-iconfont",
};

QString pick(const QString& wanted) {
    // An exact match against the families Qt knows; an empty name tells the caller to choose a
    // substitute.
    return QFontDatabase::families().contains(wanted) ? wanted : QString();
}

const Families& families() {
    static const Families f = [] {
        // Registration comes before the picks, which would otherwise miss fonts known only from
        // these files. A missing folder lists no files and is passed over.
        for (const char* folder : kFolders) {
            const QDir dir(QString::fromUtf8(folder));
            for (const QString& name : dir.entryList({"*.otf", "*.ttf"}, QDir::Files))
                QFontDatabase::addApplicationFont(dir.filePath(name));
        }
        Families r;
        r.text = pick(QStringLiteral("Sora"));
        if (r.text.isEmpty()) r.text = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        r.mono = pick(QStringLiteral("JetBrains Mono"));
        if (r.mono.isEmpty()) r.mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        r.icons = pick(QStringLiteral("Material Icons"));
        return r;
    }();
    return f;
}

// Qt takes whole pixel sizes above zero: 12.4 becomes 12, 12.5 becomes 13 and 0.2 becomes 1.
void setSize(QFont& font, double pixelSize) { font.setPixelSize(std::max(1, int(std::lround(pixelSize)))); }

}  // namespace

void load() { (void)families(); }

QString textFamily() { return families().text; }
QString monoFamily() { return families().mono; }
QString iconFamily() { return families().icons; }

QFont text(double pixelSize, QFont::Weight weight) {
    QFont font(families().text);
    setSize(font, pixelSize);
    font.setWeight(weight);
    return font;
}

QFont mono(double pixelSize, QFont::Weight weight) {
    QFont font(families().mono);
    font.setStyleHint(QFont::Monospace);
    setSize(font, pixelSize);
    font.setWeight(weight);
    return font;
}

QFont icons(double pixelSize) {
    QFont font(families().icons);
    setSize(font, pixelSize);
    return font;
}

}  // namespace quavel::Fonts
