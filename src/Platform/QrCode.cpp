/*
 * Has libqrencode encode the bytes, then copies the symbol into a QrModules, so the library's own
 * is freed on every return.
 */
#include "Platform/QrCode.h"

#include <memory>

#include <qrencode.h>

namespace quavel {

std::optional<QrModules> encodeQr(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0) return std::nullopt;
    QrModules out;
    out.width = code->width;
    out.dark.resize(size_t(out.width) * size_t(out.width));
    // Only bit 0 tells dark from light; the higher bits tell the module's role, so 0x03 gives 1.
    for (size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = code->data[i] & 1;
    return out;
}

}  // namespace quavel
