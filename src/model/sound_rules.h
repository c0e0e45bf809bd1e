// Which parameters a Track's sound holds, lists, pins and lets its Macros move, and what makes
// a Macro valid: the rules the Project validator shares with the sound model.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/project.h"
#include "model/registry.h"
#include "model/targets.h"

namespace kelvo::preset {

// Whether a registry row belongs to the sound of that kind and engine: never project rows,
// mix rows, `engine` or `track_kind`; Pad rows only on a kit, melodic rows only off it;
// engine-bound keys only on their engine.
bool holds(const param::Info& info, TrackKind kind, SynthKind engine);

}  // namespace kelvo::preset

namespace kelvo::paramlist {

// Whether a Track of that kind and engine lists the parameter: never project rows, mute,
// solo, engine or track_kind; mixer rows by what they apply to; the rest as its sound holds it.
bool listed(const param::Info& info, TrackKind kind, SynthKind engine);

}  // namespace kelvo::paramlist

namespace kelvo::pins {

inline constexpr int kMacroPin = 1000;  // a Track's Pin of Macro m is kMacroPin + m

// The key names a registry row the parameter list shows for a Drums kit (kind DRUMS) or a
// melodic Track of that engine.
bool valid(TrackKind kind, SynthKind engine, std::string_view key);

}  // namespace kelvo::pins

namespace kelvo::macros {

inline constexpr int kMaxNameLength = 12;
inline constexpr int kFirstMacroTarget = automation::kFirstMacroTarget;  // automation target of Macro 0
inline constexpr int kFirstMacroLockByte = 177;                          // stored Lane/Lock byte of Macro 0
inline constexpr int kFirstMacroPin = pins::kMacroPin;                   // stored Pin of Macro 0

// Whether a Macro may move the parameter on a sound of that kind and engine: continuous
// sound values and the two Sends.
bool targetable(const param::Info& info, TrackKind kind, SynthKind engine);

// The name trimmed and upper-cased when it is one word of 1..12 letters, digits, _ or -,
// starting with a letter, and no registry key or track target name; else empty.
std::string cleanName(std::string_view text);

// Index of the Macro whose name equals `name` upper-cased (not trimmed); -1 when none.
int find(const Track& track, std::string_view name);
// Name of Macro `macro`; empty outside 0..macroCount-1.
std::string name(const Track& track, int macro);

// Knob position 0..1 and Macro value. Safe on the render thread.
float fromNormalized(bool bipolar, float position) noexcept;
float toNormalized(bool bipolar, float value) noexcept;
float clampValue(bool bipolar, float value) noexcept;

// Whether the Track's Macros keep every invariant; the first fault's message otherwise.
bool valid(const Track& track, std::string& message);

// Re-points one Note's Macro Locks by name when it moves from sound `from` to sound `to`.
void followLocks(Note& note, const Track& from, const Track& to);

// Whether a stored Lane or Lock byte names a Macro.
inline bool isMacroByte(std::uint8_t target) {
    return target >= kFirstMacroLockByte && target < kFirstMacroLockByte + kMaxMacros;
}

// Rebuilds a Note's Lock list when it holds a Macro Lock: `repoint` gives a Macro Lock's new
// Macro index or -1 to drop it; kept Locks move to the front in order.
template <typename Repoint>
void rebuildLocks(Note& note, Repoint repoint) {
    std::array<Lock, kLocksPerNote> kept{};
    int count = 0;
    bool anyMacro = false;
    for (const Lock& lock : note.locks) {
        if (lock.target == 0) break;
        Lock next = lock;
        if (isMacroByte(lock.target)) {
            anyMacro = true;
            const int index = repoint(lock.target - kFirstMacroLockByte);
            if (index < 0) continue;
            next.target = static_cast<std::uint8_t>(kFirstMacroLockByte + index);
        }
        kept[count++] = next;
    }
    if (anyMacro) note.locks = kept;
}

}  // namespace kelvo::macros
