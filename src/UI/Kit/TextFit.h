#pragma once
// Fitting a text into a few lines of a given width: wrapped at word
// boundaries, a word longer than a line cut with "…", and the last line cut
// with "…" when the text needs more lines. Main thread.

#include <QFont>
#include <QString>

namespace quavel::TextFit {

// `text` wrapped at `width` pixels into at most `maxLines` lines, joined by
// "\n" so that a label or painter shows them as they are; every line is at
// most `width` wide. The text unchanged when `width` or `maxLines` is not
// positive.
QString lines(const QString& text, const QFont& font, int width, int maxLines);
// Whether `text` shows whole in `maxLines` lines of `width` pixels.
bool fits(const QString& text, const QFont& font, int width, int maxLines);

}  // namespace quavel::TextFit
