// The user's folders: home and the Tarvel data folder the Sample and Preset libraries live in.
#pragma once

#include <string>

namespace kelvo::platform {

// $HOME, else the password database's entry for the user, else empty.
std::string homeFolder();

// ${XDG_DATA_HOME:-$HOME/.local/share}/Tarvel; a relative XDG_DATA_HOME is ignored, as the
// base-directory rules ask.
std::string dataFolder();

// folder + "/" + name, without doubling a trailing slash; the name alone for an empty folder.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace kelvo::platform
