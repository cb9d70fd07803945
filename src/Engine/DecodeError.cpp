/*
 * Builds the refusal for too many channels, passing the count to the translated message.
 */
#include "Engine/DecodeError.h"

#include "Records/Loc.h"

namespace quavel {

DecodeError tooManyChannels(int channels) {
    return DecodeError::unsupported(
        Loc::translate("Archivo con %@ canales: no soportado (máximo 32)", {std::to_string(channels)}));
}

}  // namespace quavel
