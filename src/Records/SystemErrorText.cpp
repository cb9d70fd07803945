/*
 * Turns errno values and caught exceptions into one line for the user in the session's language.
 * meaning looks up the number, of puts the subject in front of it, and the exception overload
 * splits a SystemError into those two parts or falls back on the exception's own message.
 */
#include "Records/SystemErrorText.h"

#include <cerrno>

#include "Platform/SystemError.h"
#include "Records/Loc.h"

namespace quavel::SystemErrorText {

std::string meaning(int err) {
    switch (err) {
        case EPERM: return Loc::translate("Operación no permitida");
        case ENOENT: return Loc::translate("No existe el archivo o la carpeta");
        case EIO: return Loc::translate("Error de entrada/salida");
        case EACCES: return Loc::translate("Permiso denegado");
        case EBUSY: return Loc::translate("Dispositivo o recurso ocupado");
        case EEXIST: return Loc::translate("El archivo ya existe");
        case EXDEV: return Loc::translate("No se puede mover entre discos distintos");
        // Codes that mean the same to the user share one text by falling through, as do the two
        // for open files and the two for an unreachable network.
        case ENODEV:
        case ENXIO: return Loc::translate("No existe el dispositivo");
        case ENOTDIR: return Loc::translate("No es una carpeta");
        case EISDIR: return Loc::translate("Es una carpeta");
        case EINVAL: return Loc::translate("Argumento no válido");
        case ENFILE:
        case EMFILE: return Loc::translate("Demasiados archivos abiertos");
        case EFBIG: return Loc::translate("Archivo demasiado grande");
        case ENOSPC: return Loc::translate("No queda espacio en el disco");
        case EROFS: return Loc::translate("El disco es de solo lectura");
        case ENAMETOOLONG: return Loc::translate("Nombre de archivo demasiado largo");
        case ENOTEMPTY: return Loc::translate("La carpeta no está vacía");
        case ELOOP: return Loc::translate("Demasiados enlaces simbólicos encadenados");
        case EDQUOT: return Loc::translate("Se ha superado la cuota de disco");
        case ENOMEM: return Loc::translate("No hay memoria suficiente");
        // On Linux EWOULDBLOCK is the same number as EAGAIN, and EOPNOTSUPP the same as ENOTSUP
        // below; adding either as a case of its own would not compile.
        case EAGAIN: return Loc::translate("Recurso no disponible por el momento");
        case ESTALE: return Loc::translate("La carpeta compartida ya no está disponible");
        case ENOTSUP: return Loc::translate("Operación no admitida");
        case ETIMEDOUT: return Loc::translate("Se agotó el tiempo de espera");
        case ECONNREFUSED: return Loc::translate("Conexión rechazada");
        case ECONNRESET: return Loc::translate("La conexión se cortó");
        case ENETUNREACH:
        case EHOSTUNREACH: return Loc::translate("No se llega a la red");
        case EPIPE: return Loc::translate("La conexión se cerró");
        // A code without a text of its own still shows its number, passed as the argument for %@.
        default: return Loc::translate("Error del sistema %@", {std::to_string(err)});
    }
}

std::string of(const std::string& subject, int err) {
    // For "a.flac" and ENOENT in Spanish this gives "a.flac: No existe el archivo o la carpeta";
    // an empty subject leaves out the colon as well.
    return subject.empty() ? meaning(err) : subject + ": " + meaning(err);
}

std::string of(const std::exception& error) {
    // The pointer form of dynamic_cast yields null for other exception types, where the reference
    // form would throw. The error has to arrive by reference, since a copy as std::exception would
    // lose its subject and code.
    if (const auto* system = dynamic_cast<const SystemError*>(&error)) return of(system->subject(), int(system->code()));
    return error.what();
}

}  // namespace quavel::SystemErrorText
