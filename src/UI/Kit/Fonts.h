#pragma once
// The interface's fonts: Sora for text, JetBrains Mono where figures must line
// up, and the Material icons font for symbols. They are read from the system's
// font folders once; when one is missing, the desktop's own font of that kind
// takes its place without a word. Sizes are in logical pixels (the layouts'
// points). Main thread.

#include <QFont>
#include <QString>

namespace quavel::Fonts {

// Registers the three families with Qt (once; later calls do nothing).
void load();

// "Sora", or the desktop's general font when Sora is not installed.
QString textFamily();
// "JetBrains Mono", or the desktop's fixed-width font.
QString monoFamily();
// "Material Icons", or "" when the icons font is missing.
QString iconFamily();

QFont text(double pixelSize, QFont::Weight weight = QFont::Normal);
QFont mono(double pixelSize, QFont::Weight weight = QFont::Normal);
QFont icons(double pixelSize);

}  // namespace quavel::Fonts
