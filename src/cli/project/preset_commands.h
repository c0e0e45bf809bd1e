// The preset commands: listing, vocabularies, demo, show, and the library and project writes.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/core/command.h"
#include "files/json.h"
#include "sound/preset.h"
#include "sound/preset_library.h"
#include "sound/preset_vocab.h"

namespace kelvo::cli {

preset::Role roleOption(const Args& args);
std::vector<std::string> splitWords(const Args& args, const std::string& option);
std::vector<std::string> wordsOption(const Args& args, const std::string& option, preset::Words vocabulary,
                                     const std::string& noun, const std::string& label);
std::string joinWords(std::span<const std::string> texts);
std::string joinWords(preset::Words texts);
json::Json entryJson(const preset::Entry& entry);

// Applies --library: the run's library is reopened over that folder on next use.
void usePresetFolder(const Args& args);
const preset::Preset& findPreset(const std::string& name);
std::vector<std::string> allPresetNames();
json::Json presetJson(const preset::Preset& preset, bool withValues);
void checkPresetWords(const Args& args, preset::Preset& preset);

// "C4" for 60, "C-1" for 0.
std::string pitchName(int pitch);
std::string demoNoteName(bool isKit, int value);

json::Json runPresetList(const Args& args);
json::Json runPresetFamilies(const Args& args);
json::Json runPresetDemo(const Args& args);
json::Json runPresetShow(const Args& args);
json::Json runPresetSave(const Args& args);
json::Json runPresetApply(const Args& args);
json::Json runPresetImport(const Args& args);
json::Json runPresetRename(const Args& args);
json::Json runPresetDelete(const Args& args);

}  // namespace kelvo::cli
