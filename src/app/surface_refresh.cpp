/*
 * Brings the track, bus and Move rows and their buttons in line with the controller's state.
 * refreshSurface finds the buttons by tag in the registry, passes over those not registered, and
 * fills them with titles and icons worked out from the Project by the helpers above it. It does
 * not lay anything out: its result tells the caller whether a bus title's width or the set of
 * shown Moves has changed.
 */
#include "app/surface_refresh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/move_slots.h"
#include "model/sendfx_names.h"
#include "model/targets.h"
#include "sound/preset_library.h"
#include "sound/track_icon.h"

namespace kelvo::app {

namespace {

TaggedControl* find(const ControlRegistry& controls, int tag) {
    const auto it = controls.find(tag);
    return it == controls.end() ? nullptr : it->second;
}

constexpr const char* kMoveIcons[12] = {"filter",    "filter",  "loop", "tape-reel", "undo", "metronome",
                                        "lightning", "tornado", "wind", "fx",        "dice", "magic-wand"};
// Indexed by Move kind like the icons. Kinds 7 and 8 are blank because moveKindTitle builds their
// titles from a bus's effect.
constexpr const char* kMoveNames[12] = {"LOWPASS", "HIGHPASS", "REPEAT", "TAPE STOP", "SPIN BACK", "GATE",
                                        "GAIN",    "",         "",       "WASHOUT",   "NOISE",     "CRUSH"};

}  // namespace

std::string busTitle(const Project& project, int bus) {
    const std::string name = automation::busName(project, std::clamp(bus, 0, 2));
    // A name that is not valid UTF-8 shows as "?".
    return validUtf8(name.data(), name.size()) ? name : "?";
}

std::string moveKindTitle(const Project& project, int kind) {
    if (kind < 0 || kind > 11) return {};
    if (kind == 7 || kind == 8) {
        // Kinds 7 and 8 stand for buses 0 and 1: kind 8 reads "II +" while bus 1 has no effect,
        // else the effect's name and " +".
        const int bus = kind - 7;
        const FxType type = sendfx::typeOf(project, bus);
        if (type == FxType::OFF) return bus == 0 ? "I +" : "II +";
        return std::string(sendfx::typeName(type)) + " +";
    }
    return kMoveNames[kind];
}

std::string moveTitle(const Project& project, int slot) { return moveKindTitle(project, moveTarget(project, slot)); }

const char* moveIcon(int kind) { return kind >= 0 && kind <= 11 ? kMoveIcons[kind] : "lightning"; }

int visibleTrackRows(const Project& project) {
    // An empty Project still shows one row.
    return project.trackCount == 0 ? 1 : std::min<int>(project.trackCount, 16);
}

std::string trackIconKey(const Project& project, int track, const preset::PresetLibrary* library) {
    const Track& t = project.tracks[std::size_t(track)];
    const preset::Role* role = nullptr;
    preset::Role resolved{};
    // The name may fill its array with no terminator, so the length is bounded.
    const std::string name(t.presetName.data(), strnlen(t.presetName.data(), t.presetName.size()));
    if (!name.empty() && library) {
        if (const preset::Preset* found = library->resolve(name)) {
            // Copied out of the block, so that role points at something that lives until trackIcon
            // is called.
            resolved = found->role;
            role = &resolved;
        }
    }
    const char* key = trackIcon(project, track, role);
    // A null key would be undefined behaviour for std::string, so it becomes an empty text.
    return key ? key : "";
}

std::string trackAccessibleLabel(int track, const std::string& title, bool drums) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", track + 1);
    return "Track " + std::string(number) + ", " + title + ", " + (drums ? "drums" : "melodic");
}

bool refreshSurface(const ControllerState& state, const preset::PresetLibrary* library, const ControlRegistry& controls,
                    SurfaceRows& rows) {
    const Project& p = state.project;
    const int visible = visibleTrackRows(p);
    const bool busOpen = state.bus >= 0;
    // Runs over all Track slots, not just the visible ones, so that rows left over from a longer
    // Project are hidden.
    for (int i = 0; i < kMaxTracks; ++i) {
        rows.setRowShown(i, i < visible);
        const bool open = !busOpen && i == state.track;
        // Bit i of trackSelection marks Track i. The open row is not marked as selected too, and
        // with a bus open no Track row has either mark.
        rows.setRowLook(i, open, !busOpen && (state.trackSelection >> i & 1) && !open);
        const Track& t = p.tracks[std::size_t(i)];
        const std::string title = utf8OrQuestion(t.name.data(), t.name.size());
        if (TaggedControl* button = find(controls, 200 + i)) {
            if (button->title() != title) button->setTitle(title);
            button->setIconName(trackIconKey(p, i, library));
            button->setAccessibleLabel(trackAccessibleLabel(i, title, t.kind == std::uint8_t(TrackKind::DRUMS)));
        }
    }

    rows.setRowLook(kFirstBusRow, state.bus == 0, false);
    rows.setRowLook(kFirstBusRow + 1, state.bus == 1, false);
    // An open Move takes the mark over from this bus row.
    rows.setRowLook(kFirstBusRow + 2, state.bus == 2 && state.move < 0, false);
    bool relayout = false;
    for (int b = 0; b < 3; ++b) {
        TaggedControl* button = find(controls, 216 + b);
        if (!button) continue;
        const std::string title = busTitle(p, b);
        const std::string before = button->title();
        if (before != title) {
            button->setTitle(title);
            // The first fill of an empty title needs no new layout; a changed one is another width.
            if (!before.empty()) relayout = true;
        }
        button->setAccessibleLabel(title);
    }
    bool movesDue = false;
    for (int s = 0; s < kMoveSlotCount; ++s) {
        const int row = kFirstMoveRow + s;
        rows.setRowLook(row, s == state.move, false);
        const int kind = moveTarget(p, s);
        // Only compares: showing or hiding the row is left to the layout that the result asks for.
        if (!movesDue && rows.rowShown(row) != (kind >= 0)) movesDue = true;
        if (TaggedControl* button = find(controls, 2800 + s)) {
            const std::string title = moveTitle(p, s);
            if (button->title() != title) button->setTitle(title);
            button->setAccessibleLabel(title);
            // An empty slot has a kind below 0 and takes the icon of kind 0, not moveIcon's
            // fallback.
            const std::string icon = moveIcon(std::max(kind, 0));
            if (button->iconName() != icon) button->setIconName(icon);
        }
    }
    if (TaggedControl* chord = find(controls, 913)) {
        // The index is checked before the Track is read; outside the range the chord button stays
        // enabled.
        const bool drums = state.track >= 0 && state.track < kMaxTracks &&
                           p.tracks[std::size_t(state.track)].kind == std::uint8_t(TrackKind::DRUMS);
        chord->setEnabled(!drums);
        chord->setTip(drums ? kChordDrumsTip : kChordTip);
    }
    return relayout || movesDue;
}

}  // namespace kelvo::app
