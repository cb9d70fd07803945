#pragma once
// Where Qt's messages go: warnings and errors to the system log, and to the
// terminal when there is one (errors to standard error whatever it is); debug
// and information messages are dropped, and so are the warnings of a platform
// that lacks a window feature (the offscreen one cannot make windows
// translucent, raise them or grab the keyboard), which the fades would
// otherwise repeat on every frame.

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>

namespace quavel::QtMessages {

// The text one message leaves in the log, or nothing when it is dropped.
std::optional<std::string> text(QtMsgType type, const QString& message);
// The same as a terminal line: the text after "Quavel: ", said once.
std::string terminalLine(const std::string& text);

// Installs the handler for the whole process (syslog must be open).
void install();

}  // namespace quavel::QtMessages
