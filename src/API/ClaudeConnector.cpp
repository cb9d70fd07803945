/*
 * Adds or removes one entry, "quavel", in the server list of Claude's desktop configuration file,
 * so that Claude can start the quavel-mcp helper. The install and uninstall without arguments work
 * out the paths and the presenter, then call the overloads that do the work. Installing checks the
 * helper and the folder, reads and parses the file, saves a backup of its bytes and only then
 * writes the changed whole. Each outcome is shown through the presenter, or logged when none is
 * set. The presenter is the only state kept between calls.
 */
#include "API/ClaudeConnector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Records/Loc.h"
#include "Platform/AtomicFile.h"
#include "Platform/Relaunch.h"
#include "Platform/SystemError.h"
#include "Platform/UniqueFd.h"
#include "Platform/XdgDirs.h"
#include "Version.h"
#include "Platform/Json.h"

namespace quavel::ClaudeConnector {
namespace {

// Keys keep the order the user's file had.
using Config = nlohmann::ordered_json;

constexpr const char* kServerName = "quavel";
constexpr const char* kBackupName = "claude_desktop_config.quavel-backup.json";

// Guards the presenter below. presenterSlot does not lock by itself, so its callers must hold this
// first.
std::mutex presenterMutex;
AlertPresenter& presenterSlot() {
    static AlertPresenter presenter;
    return presenter;
}

// The title arrives as a translation key and is translated here, whereas the text must come ready
// to show.
void show(const AlertPresenter& alert, const std::string& titleKey, const std::string& text) {
    const std::string title = Loc::translate(titleKey);
    const std::string button = Loc::translate("Aceptar");
    if (alert) {
        alert(title, text, button);
    } else {
        syslog(LOG_NOTICE, "%s: %s", title.c_str(), text.c_str());
    }
}

// Returns a copy, so the alert is later called without the lock and may stay open, or set another
// presenter, without a deadlock.
AlertPresenter currentPresenter() {
    std::lock_guard lock(presenterMutex);
    return presenterSlot();
}

bool isExecutableFile(const std::string& path) {
    // stat follows links, so a link to a program passes. The regular-file test keeps out folders,
    // whose execute bit only means they may be entered.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Text that is not valid UTF-8 would make dump throw; with this handler the bad bytes become
// replacement characters. Other non-ASCII text is written as it is, not escaped.
std::string encode(const Config& root) { return root.dump(2, ' ', false, Config::error_handler_t::replace) + "\n"; }

// The backup holds the user's other servers' settings (often API keys), so it
// gets the original's mode, and it is created afresh: a link planted at its
// name is removed, never followed. Failures are ignored: the install goes on.
void writeBackup(const std::string& folder, const std::string& bytes, mode_t mode) {
    const std::string backup = folder + "/" + kBackupName;
    ::unlink(backup.c_str());
    // O_EXCL fails when the name exists, which is why the old backup is unlinked first. The file
    // stays private to its owner until all bytes are written, and only then gets the original's
    // mode.
    UniqueFd fd(::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return;
    std::string_view rest = bytes;
    // A write may take only part of the bytes, so the rest is offered again. An interrupted call
    // is repeated; any other failure ends the loop and leaves a shorter backup.
    while (!rest.empty()) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        rest.remove_prefix(size_t(n));
    }
    ::fchmod(fd.get(), mode);
}

std::string unreadableText(const std::string& path) {
    return Loc::translate("%@ no es JSON válido. No lo he modificado.", {path});
}

}  // namespace

void setAlertPresenter(AlertPresenter presenter) {
    std::lock_guard lock(presenterMutex);
    presenterSlot() = std::move(presenter);
}

// The installed helper wins when it can be run. The path beside the running program is returned
// unchecked; install tests it and names it in its alert.
std::string helperPath(const std::string& installBinDir, const std::string& runningFolder) {
    const std::string installed = installBinDir + "/quavel-mcp";
    if (isExecutableFile(installed)) return installed;
    return runningFolder + "/quavel-mcp";
}

std::string helperPath() { return helperPath(kInstallBinDir, folderOf(Relaunch::executablePath())); }

std::string configPath() { return Xdg::configHome() + "/Claude/claude_desktop_config.json"; }

void install() { install(helperPath(), configPath(), currentPresenter()); }
void uninstall() { uninstall(configPath(), currentPresenter()); }

void install(const std::string& helper, const std::string& configFile, const AlertPresenter& alert) {
    // Checked before anything else, so the configuration is never pointed at a helper that cannot
    // be started.
    if (!isExecutableFile(helper)) {
        show(alert, "Falta el conector",
             Loc::translate("No encuentro QuavelMCP dentro de la app (%@). Vuelve a compilar Quavel.", {helper}));
        return;
    }
    const std::string folder = folderOf(configFile);
    struct stat folderStat {};
    // The folder is not created here: its absence is taken to mean that Claude's app is not set up
    // yet.
    if (::lstat(folder.c_str(), &folderStat) != 0) {
        show(alert, "No encuentro Claude para escritorio",
             Loc::translate("Instala la app de Claude para escritorio y ábrela una vez; después vuelve a usar "
                            "«Conectar con Claude…»."));
        return;
    }

    Config root = Config::object();
    bool missing = false;
    std::string readError;
    const auto bytes = AtomicFile::read(configFile, &readError, &missing);
    if (!bytes && !missing) {
        // A file that exists but cannot be read is not an empty one: writing
        // over it would lose the user's other settings.
        show(alert, "No puedo leer la configuración de Claude", unreadableText(configFile));
        return;
    }
    int mode = 0600;  // a new file may come to hold other servers' keys
    if (bytes && !bytes->empty()) {
        // A failed parse becomes null, which is no object, so broken JSON and valid JSON of
        // another kind, such as a list, are both refused with the file unchanged.
        Config parsed = parseOrderedJson(*bytes).value_or(Config());
        if (!parsed.is_object()) {
            show(alert, "No puedo leer la configuración de Claude", unreadableText(configFile));
            return;
        }
        root = std::move(parsed);
        struct stat st {};
        // The mask keeps the permission bits and drops the file type, so the rewritten file and
        // the backup get the mode the user's file had.
        mode = ::stat(configFile.c_str(), &st) == 0 ? int(st.st_mode & 07777) : 0600;
        // Saves the bytes as read, not re-encoded, before the file changes. Each install replaces
        // the last backup, so after a second one it already contains the Quavel entry.
        writeBackup(folder, *bytes, mode_t(mode));
    } else if (bytes) {
        // An empty file counts as having no settings: there is nothing to back up, but its mode is
        // kept.
        struct stat st {};
        if (::stat(configFile.c_str(), &st) == 0) mode = int(st.st_mode & 07777);
    }

    auto servers = root.find("mcpServers");
    // Starts from a copy of the existing servers, so the others survive. An "mcpServers" that is
    // not an object is replaced by a new one.
    Config updated = servers != root.end() && servers->is_object() ? *servers : Config::object();
    // Assigning by key replaces an earlier entry, so installing twice leaves one, with the
    // helper's present path.
    updated[kServerName] = Config{{"command", helper}, {"args", Config::array()}};
    root["mcpServers"] = std::move(updated);

    std::string writeError;
    if (!AtomicFile::write(configFile, encode(root), mode, &writeError)) {
        show(alert, "No he podido guardar la configuración", writeError);
        return;
    }
    show(alert, "Quavel ya está conectado con Claude",
         Loc::translate("Cierra Claude del todo (Ctrl+Q) y vuelve a abrirlo.\n\nDespués podrás pedirle cosas como "
                        "«pon algo de Dire Straits», «¿qué está sonando?» o «baja el volumen». Si Quavel no está "
                        "abierto, Claude lo abrirá."));
}

void uninstall(const std::string& configFile, const AlertPresenter& alert) {
    const auto bytes = AtomicFile::read(configFile);
    Config root = bytes ? parseOrderedJson(*bytes).value_or(Config()) : Config();
    const auto servers = root.is_object() ? root.find("mcpServers") : root.end();
    // The root is tested first, as the iterator means nothing without an object. A file that is
    // absent, unreadable, not JSON or without the entry gets the same alert and is not written.
    if (!root.is_object() || servers == root.end() || !servers->is_object() || !servers->contains(kServerName)) {
        show(alert, "Quavel no estaba conectado con Claude", "");
        return;
    }
    // Only this entry goes; when it was the last, "mcpServers" stays as an empty object.
    servers->erase(kServerName);
    // The file keeps its mode; a failed write leaves the old file as it was.
    AtomicFile::write(configFile, encode(root), -1);
    show(alert, "Conector de Claude quitado", Loc::translate("Reinicia Claude para que deje de ver Quavel."));
}

}  // namespace quavel::ClaudeConnector
