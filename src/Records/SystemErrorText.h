#pragma once
// What a failed system call means, told to the user in the session's
// language (the C library's own texts are English whatever the session).
// Logs keep the call's English text (errnoText). Any thread.

#include <exception>
#include <string>

namespace quavel::SystemErrorText {

// The meaning of an errno value ("Permiso denegado" / "Permission denied").
std::string meaning(int err);
// "<subject>: <meaning>", or the meaning alone without a subject.
std::string of(const std::string& subject, int err);
// The user's text of a caught error: a failed system call as of() tells it,
// any other error by its message (already the user's text).
std::string of(const std::exception& error);

}  // namespace quavel::SystemErrorText
