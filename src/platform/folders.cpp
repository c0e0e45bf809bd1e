// The user's folders.
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kelvo::platform {

// Builds the paths of the user's folders as text only: no folder is created or checked here.
// dataFolder takes its base from the environment or from homeFolder, and joinPath puts the pieces
// together. An empty home is a normal answer, which dataFolder turns into a path relative to the
// working directory.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    // Reentrant, unlike getpwuid, so any thread may ask.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A failed lookup, a missing entry and an entry too big for the buffer all end in the empty
    // string.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        // pw_dir points into `buffer`, so it has to become a std::string before the buffer goes.
        return found->pw_dir;
    }
    return "";
}

std::string dataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data != nullptr && *data == '/') {
        base = data;
    } else {
        const std::string home = homeFolder();
        // With no home the result is ".local/share/Tarvel"; with /home/u it is
        // "/home/u/.local/share/Tarvel".
        base = home.empty() ? ".local/share" : joinPath(home, ".local/share");
    }
    return joinPath(base, "Tarvel");
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // Only the folder's end is looked at: "/" and "x" give "/x", but a name that begins with a
    // slash keeps it.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace kelvo::platform
