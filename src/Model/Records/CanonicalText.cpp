#include "Model/Records/CanonicalText.h"

#include <QString>

#include <functional>

namespace quavel::canonical {

namespace {
bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}
}  // namespace

std::string form(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Bytes that are not UTF-8 (possible in Linux paths) stay as they are, so
    // two different invalid names never become equal through U+FFFD.
    if (s.toUtf8() != QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))) return std::string(text);
    return s.normalized(QString::NormalizationForm_C).toStdString();
}

bool equal(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return form(a) == form(b);
}

size_t hash(std::string_view text) { return std::hash<std::string>{}(form(text)); }

}  // namespace quavel::canonical
