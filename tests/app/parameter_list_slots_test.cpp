// The parameter list's slots on the largest sounds there are: every engine and a kit with every
// Pin taken and every Macro made, and the three buses, list each of their parameters in its own
// section and the pinned ones again in PINNED, each with the next knob tag, within the 256 slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "quiet_hosts.h"
#include "app/parameter_list_model.h"
#include "model/defaults.h"
#include "model/names.h"
#include "sound/macros.h"
#include "sound/new_song.h"
#include "sound/paramlist.h"
#include "sound/pins.h"

namespace kelvo::app {
namespace parameter_list_slots_test {

// No reference sound: nothing reads as changed, so no row moves to a CHANGED section.
struct Host : quiet::QuietListHost {
    const preset::Preset* trackPreset(const Track&) override { return nullptr; }
};

struct Sound {
    const char* name;
    int kind;  // a SynthKind, -1 a kit, -2 - b bus b
};

}  // namespace parameter_list_slots_test

using namespace parameter_list_slots_test;

TEST(ParameterListSlots, TheLargestSoundsKeepEveryRowWithinThe256Slots) {
    std::vector<Sound> sounds;
    for (int k = 0; k < kSynthKindCount; ++k) sounds.push_back({synthKindName(SynthKind(k)), k});
    sounds.push_back({"kit", -1});
    for (int bus = 0; bus < 3; ++bus) sounds.push_back({"bus", -2 - bus});
    std::size_t largest = 0;
    for (const Sound& s : sounds) {
        auto state = std::make_unique<ControllerState>();
        state->resetSelection();
        makeProject(state->project);
        state->track = 1;
        Track& t = state->project.tracks[1];
        std::vector<paramlist::Row> source;
        if (s.kind <= -2) {
            state->bus = -2 - s.kind;
            source = paramlist::busRows(state->project, state->bus);
        } else {
            t.kind = s.kind == -1 ? 1 : 0;
            if (s.kind >= 0) setSynthKind(t, SynthKind(s.kind));
            std::string why;
            for (int m = 0; m < kMaxMacros; ++m)
                ASSERT_GE(macros::add(state->project, 1, std::string("M").append(std::to_string(m + 1)), false, 0, why), 0) << why;
            source = paramlist::rows(state->project, 1);
        }
        // The first 32 rows that take a Pin pinned.
        if (state->bus >= 0) {
            for (const paramlist::Row& row : source) pinKey(*state, row.key, true);
        } else {
            pins::Keys keys;
            for (const paramlist::Row& row : source)
                if (keys.size() < std::size_t(kMaxPins) && pins::valid(t, row.key)) keys.push_back(row.key);
            pins::setKeys(t, keys);
        }
        Host host;
        quiet::QuietPinsHost pins;
        ParameterList list(*state, host, pins);
        list.open = true;
        list.refreshList();
        const std::size_t pinned = resolvePins(*state).size();
        // A bus has fewer rows that take a Pin.
        if (state->bus < 0) {
            EXPECT_EQ(pinned, std::size_t(kMaxPins)) << s.name;
        }
        // Each row once in its section, the pinned ones again above: nothing dropped.
        EXPECT_EQ(list.knobRows.size(), source.size() + pinned) << s.name;
        EXPECT_LE(list.knobRows.size(), std::size_t(kListSlots)) << s.name;
        for (std::size_t slot = 0; slot < list.knobRows.size(); ++slot)
            EXPECT_EQ(list.rows[std::size_t(list.knobRows[slot])].knobCode, kListKnobFirst + int(slot)) << s.name;
        largest = std::max(largest, list.knobRows.size());
    }
    std::printf("the largest list holds %zu parameter rows of %d slots\n", largest, kListSlots);
}

}  // namespace kelvo::app
