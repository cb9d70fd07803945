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

}  // namespace quavel
