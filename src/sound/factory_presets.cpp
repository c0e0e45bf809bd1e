// The factory list read from the stored texts, and the lookups by name.
#include "sound/factory_presets.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "model/names.h"
#include "sound/pins.h"
#include "sound/preset_library.h"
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

namespace {

// Each stored text parsed on its first lookup: a command that puts a few factory sounds on its
// Tracks reads those few, not the whole table. Slot i holds text i, so the whole list, once every
// text is read, is the same objects a lookup hands out. A slot is made only when its text is read:
// made up front, the slots alone wrote some 64 KB, a fault per page, for the two or three a
// project names.
struct LazyTable {
    std::size_t size = 0;
    Preset* presets = nullptr;  // room for `size` Presets; slot i made when text i is read
    std::unique_ptr<std::once_flag[]> once;
    std::unique_ptr<bool[]> made;
    std::unique_ptr<bool[]> parsed;

    LazyTable() {
        while (kFactoryTexts[size].file != nullptr) ++size;
        presets = std::allocator<Preset>().allocate(size);
        once = std::make_unique<std::once_flag[]>(size);
        made = std::make_unique<bool[]>(size);
        parsed = std::make_unique<bool[]>(size);
    }
    LazyTable(const LazyTable&) = delete;
    LazyTable& operator=(const LazyTable&) = delete;
    ~LazyTable() {
        for (std::size_t i = 0; i < size; ++i)
            if (made[i]) std::destroy_at(&presets[i]);
        std::allocator<Preset>().deallocate(presets, size);
    }

    const Preset* at(std::size_t i) {
        std::call_once(once[i], [&] {
            if (!made[i]) {
                std::construct_at(&presets[i]);
                made[i] = true;
            }
            std::vector<std::string> warnings;
            std::string error;
            const char* text = kFactoryTexts[i].text;
            parsed[i] = text != nullptr && parse(text, presets[i], warnings, error);
        });
        return parsed[i] ? &presets[i] : nullptr;
    }
};

LazyTable& lazyTable() {
    static LazyTable table;
    return table;
}

}  // namespace

std::span<const Preset> factory() {
    // A function-local static: the first callers wait for one builder, then the list is read-only.
    static const std::span<const Preset> list = []() -> std::span<const Preset> {
        LazyTable& table = lazyTable();
        bool every = true;
        for (std::size_t i = 0; i < table.size; ++i) every = table.at(i) != nullptr && every;
        if (every) return {table.presets, table.size};
        // A text that does not parse leaves a hole the list must not show.
        static std::vector<Preset> kept;
        for (std::size_t i = 0; i < table.size; ++i)
            if (const Preset* p = table.at(i)) kept.push_back(*p);
        return kept;
    }();
    return list;
}

const Preset* findFactory(const std::string& name) {
    const std::string wanted = presetNameOf(name);
    if (wanted.empty()) return nullptr;
    // The table is sorted by file name, and a factory Preset's file name is its name's slug.
    const std::string file = PresetLibrary::slug(wanted) + ".preset";
    LazyTable& table = lazyTable();
    const FactoryText* end = kFactoryTexts + table.size;
    const FactoryText* entry =
        std::lower_bound(kFactoryTexts, end, file,
                         [](const FactoryText& e, const std::string& f) { return std::strcmp(e.file, f.c_str()) < 0; });
    if (entry == end || file != entry->file) return nullptr;
    const Preset* preset = table.at(std::size_t(entry - kFactoryTexts));
    return preset != nullptr && preset->name == wanted ? preset : nullptr;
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
