#pragma once
// Fitting a text into a few lines of a given width: the lines it wraps to,
// the last one cut with an ellipsis when the text needs more. Main thread.

#include <QFont>
#include <QString>

namespace quavel::TextFit {

// `text` wrapped at `width` pixels into at most `maxLines` lines; the text is
// returned unchanged when it fits.
QString lines(const QString& text, const QFont& font, int width, int maxLines);

}  // namespace quavel::TextFit
