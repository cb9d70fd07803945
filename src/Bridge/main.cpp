// quavel-mcp: the MCP server that desktop assistants start to drive Quavel.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Bridge/AppProcess.h"
#include "Bridge/ApiClient.h"
#include "Bridge/McpServer.h"
#include "Version.h"

int main(int argc, char** argv) {
    using namespace quavel::mcp;
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quavel-mcp %s\n", quavel::kVersion);
        return 0;
    }
    // A client that closes our output must not kill us mid-reply; its input end decides.
    ::signal(SIGPIPE, SIG_IGN);

    // The application is looked for beside this program, where both are installed.
    const std::string folder = ownFolder();
    const auto hooks = ApiClient::systemHooks(folder);
    ApiClient client(hooks, quavel::Http::shared(), quavel::Clock::system(),
                     "No consigo hablar con Quavel. ¿Está instalado en " + folder + " y abre bien?");
    McpServer server(client);
    return server.run(STDIN_FILENO, STDOUT_FILENO, hooks.log);
}
