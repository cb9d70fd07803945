/*
 * Builds the tag writer's errors, pairing a kind that callers can branch on with a translated
 * message that becomes what().
 */
#include "Tags/FLACWriteError.h"

#include "Records/Loc.h"

namespace quavel {

FLACWriteError FLACWriteError::corrupt(const std::string& detail) {
    return FLACWriteError(Kind::corrupt, detail, Loc::translate("FLAC dañado: %@", {detail}));
}

FLACWriteError FLACWriteError::io(const std::string& detail) {
    return FLACWriteError(Kind::io, detail, Loc::translate("No se pudo escribir: %@", {detail}));
}

FLACWriteError FLACWriteError::notFLAC() {
    return FLACWriteError(Kind::notFLAC, {}, Loc::translate("No es un archivo FLAC."));
}

FLACWriteError FLACWriteError::badValue(const std::string& key) {
    // The detail is the key, not the rejected value, which may not be printable text.
    return FLACWriteError(
        Kind::badValue, key,
        Loc::translate("El valor de %@ no se puede guardar: las etiquetas FLAC son texto UTF-8 sin caracteres nulos.",
                       {key}));
}

}  // namespace quavel
