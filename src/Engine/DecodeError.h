#pragma once
// The engine's decode error: a file of a kind the engine does not play
// (`unsupported`) or one that cannot be read or is damaged (`io`). The message
// is ready for the user: makers pass it through Loc::translate.

#include <stdexcept>
#include <string>

namespace quavel {

class DecodeError : public std::runtime_error {
public:
    enum class Kind { unsupported, io };

    static DecodeError unsupported(const std::string& message) { return {Kind::unsupported, message}; }
    static DecodeError io(const std::string& message) { return {Kind::io, message}; }

    Kind kind() const { return kind_; }
    // The localised description: the message itself, nothing added.
    std::string message() const { return what(); }

private:
    DecodeError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind_;
};

// Decoders refuse streams wider than the engine's scratch buffers.
inline constexpr int kMaxDecodeChannels = 32;

// unsupported("Archivo con %@ canales: no soportado (máximo 32)"), translated.
DecodeError tooManyChannels(int channels);

}  // namespace quavel
