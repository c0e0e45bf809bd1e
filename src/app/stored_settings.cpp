#include "app/stored_settings.h"

#include <cstdlib>

#include "platform/folders.h"

namespace kelvo::app {

std::string settingsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base =
        config && config[0] == '/' ? std::string(config) : platform::joinPath(platform::homeFolder(), ".config");
    return platform::joinPath(platform::joinPath(base, "Tarvel"), "Tarvel.conf");
}

}  // namespace kelvo::app
