// Where the app keeps its settings: ${XDG_CONFIG_HOME:-$HOME/.config}/Tarvel/Tarvel.conf, the keys
// under their own names.
#pragma once

#include <string>

namespace kelvo::app {

// A relative XDG_CONFIG_HOME is ignored, as the base-directory rules ask.
std::string settingsFile();

inline constexpr const char* kScreenInkMonoKey = "ScreenInkMono";

}  // namespace kelvo::app
