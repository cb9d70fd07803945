#include "App/QtMessages.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quavel::QtMessages {
namespace {

constexpr std::string_view kPrefix = "Quavel: ";

void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (const auto line = text(type, message)) {
        const int priority = type == QtFatalMsg ? LOG_CRIT : type == QtCriticalMsg ? LOG_ERR : LOG_WARNING;
        syslog(priority, "%s", line->c_str());
        // Errors also go to standard error when it is no terminal (a log file,
        // a pipe): on a machine without a system log, that is their only trace.
        if (type == QtFatalMsg || type == QtCriticalMsg || isatty(STDERR_FILENO))
            std::fprintf(stderr, "%s\n", terminalLine(*line).c_str());
    }
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

std::optional<std::string> text(QtMsgType type, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return std::nullopt;
    // A platform without a window feature (translucency, raising, keyboard
    // grabs: the offscreen one lacks them all) says so at every use.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support "))) return std::nullopt;
    return message.toStdString();
}

std::string terminalLine(const std::string& text) {
    if (text.compare(0, kPrefix.size(), kPrefix) == 0) return text;
    return std::string(kPrefix) + text;
}

void install() { qInstallMessageHandler(handle); }

}  // namespace quavel::QtMessages
