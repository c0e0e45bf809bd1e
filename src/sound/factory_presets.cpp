// The factory list read from the stored texts, and the lookups by name.
#include "sound/factory_presets.h"

#include "model/names.h"
#include "sound/pins.h"
#include "sound/preset_text.h"

namespace kelvo::preset {

std::vector<Preset> buildFactory(const FactoryText* table) {
    std::vector<Preset> list;
    std::vector<std::string> warnings;
    std::string error;
    for (const FactoryText* entry = table; entry->file != nullptr; ++entry) {
        Preset preset;
        warnings.clear();
        if (entry->text != nullptr && parse(entry->text, preset, warnings, error)) list.push_back(std::move(preset));
    }
    return list;
}

std::span<const Preset> factory() {
    // A function-local static: the first callers wait for one builder, then the list is read-only.
    static const std::vector<Preset> list = buildFactory(kFactoryTexts);
    return list;
}

const Preset* findFactory(const std::string& name) {
    const std::string wanted = presetNameOf(name);
    if (wanted.empty()) return nullptr;
    for (const Preset& preset : factory())
        if (preset.name == wanted) return &preset;
    return nullptr;
}

bool applyFactory(Track& track, const std::string& name) {
    const Preset* preset = findFactory(name);
    if (preset == nullptr) return false;
    applyTo(track, *preset);
    return true;
}

bool pinsFromName(Track& track) {
    const Preset* preset = findFactory(nameText(track.presetName));
    if (preset == nullptr || static_cast<std::uint8_t>(preset->kind) != track.kind) return false;
    if (preset->kind == TrackKind::MELODIC && static_cast<std::uint8_t>(preset->engine) != track.engine) return false;
    if (preset->ownPins) pins::setKeys(track, preset->pins);
    else pins::clear(track);
    return true;
}

}  // namespace kelvo::preset
