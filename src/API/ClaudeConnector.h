#pragma once
// Registers quavel-mcp with the Claude desktop app, by writing one entry into
// that app's configuration file, and removes it again. Reached from two
// application menu items; every call ends in exactly one alert. Holds no state:
// the configuration file is the state.

#include <functional>
#include <string>

namespace quavel::ClaudeConnector {

// Shows one modal alert (informational style) with the title, the text and
// one button, all already translated, and returns when it is dismissed.
using AlertPresenter =
    std::function<void(const std::string& title, const std::string& text, const std::string& button)>;

// The application shell sets the presenter once (a QMessageBox); this layer
// shows no widgets itself. Until one is set, alerts go to the log.
void setAlertPresenter(AlertPresenter presenter);

// The bridge to register: the installed quavel-mcp (the install prefix's
// bin) when it is an executable file, else the one beside the running program.
std::string helperPath();
std::string helperPath(const std::string& installBinDir, const std::string& runningFolder);

// $XDG_CONFIG_HOME/Claude/claude_desktop_config.json
std::string configPath();

// The menu actions, with the real paths and the presenter set above.
void install();
void uninstall();

// The same with explicit paths and presenter.
void install(const std::string& helper, const std::string& configFile, const AlertPresenter& alert);
void uninstall(const std::string& configFile, const AlertPresenter& alert);

}  // namespace quavel::ClaudeConnector
