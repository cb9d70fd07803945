#include "UI/Kit/TextFit.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QVector>

namespace quavel::TextFit {

QString lines(const QString& text, const QFont& font, int width, int maxLines) {
    if (maxLines < 1 || width <= 0) return text;
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(wrap);
    layout.beginLayout();
    QVector<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.push_back(line.textStart());
        if (starts.size() > maxLines) break;
    }
    layout.endLayout();
    if (starts.size() <= maxLines) return text;
    const int last = starts[maxLines - 1];
    // The lines before the last are kept as wrapped; a newline keeps the
    // label from wrapping them differently.
    QString kept;
    for (int i = 0; i + 1 < maxLines; ++i) kept += text.mid(starts[i], starts[i + 1] - starts[i]).trimmed() + '\n';
    return kept + QFontMetrics(font).elidedText(text.mid(last).simplified(), Qt::ElideRight, width);
}

}  // namespace quavel::TextFit
