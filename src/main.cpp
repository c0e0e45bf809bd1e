// The entry: the program's file name picks the role, `tarvel` the command line, anything else the app.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/core/cli_main.h"
#ifdef TARVEL_APP
#include <exception>
#include <memory>
#include <vector>

#include "app/agent_bridge.h"
#include "app/launch_options.h"
#include "cli/agent/agent_client.h"
#include "cli/agent/agent_socket.h"
#include "ui/app_main.h"
#endif

// The leak check of a sanitized build; absent (null) from every other build.
extern "C" [[gnu::weak]] void __lsan_do_leak_check();

namespace {

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0 && std::strcmp(baseName(argv[0]), "tarvel") == 0) {
        const int code = kelvo::cliMain(argc, argv);
        // One command and the process ends: the static destructors would only give memory back,
        // at the price of faulting in their code and unmapping what the kernel drops anyway.
        std::fflush(stdout);
        if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
        std::_Exit(code);
    }
#ifdef TARVEL_APP
    // Asked before Qt starts: no window, no display needed, nothing launched.
    if (kelvo::app::readLaunchOptions(std::vector<std::string>(argv, argv + argc)).help) {
        std::fputs(kelvo::app::launchHelp(), stdout);
        return 0;
    }
    // The app's agent server is the command line's own, handed over here: the two folders sit
    // side by side and neither includes the other.
    auto server = std::make_shared<kelvo::live::AgentServer>();
    kelvo::app::AgentServerPort port{
        [server](const std::string& path, kelvo::app::AgentExecutor executor, std::string& error) {
            return server->start(path, std::move(executor), error);
        },
        [server] { server->stop(); }, [] { return kelvo::agentSocketPath(); },
        [](const std::string& path, const std::string& method) {
            try {
                kelvo::live::request(method, kelvo::json::Json::object(), 3000, path);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        }};
    return kelvo::ui::appMain(argc, argv, std::move(port));
#else
    // The command line's program does not carry Qt; the app is its sibling `Tarvel`.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0 && argc > 0) {
        self[n] = '\0';
        std::string app(self);
        app = app.substr(0, app.rfind('/') + 1) + "Tarvel";
        // An older build's Tarvel is a link to this very program: starting it would loop.
        struct stat mine, sibling;
        if (stat(self, &mine) == 0 && stat(app.c_str(), &sibling) == 0 &&
            (mine.st_dev != sibling.st_dev || mine.st_ino != sibling.st_ino))
            execv(app.c_str(), argv);
    }
    std::fputs("The desktop app is the program `Tarvel` beside this one; run the command line as `tarvel`.\n", stderr);
    return 1;
#endif
}
