// The arranger's selection of Clips by key, and the read-only song spans it draws from: the loop,
// the Song's length, the playhead and the drawing spans of a Pattern's notes.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/project.h"

namespace kelvo::workspace {

// A Clip named by where it starts: arena indexes change with every edit, track and start do not.
// Keys order by track (signed), then start.
struct ClipKey {
    std::int32_t track = 0;   // 0..15
    std::uint32_t start = 0;  // Song Step at which the Clip starts
    friend auto operator<=>(const ClipKey&, const ClipKey&) = default;
};

// The selected Clips. Between a change of the Project and the next sanitize the list may hold
// keys that name nothing; every reader skips them.
struct Selection {
    std::vector<ClipKey> clips;

    bool contains(const ClipKey& key) const;
    // add false: exactly this key; add true: toggles it, then sanitizes. Nothing happens unless
    // a Clip of the key's track starts exactly at its start.
    void select(const Project& project, const ClipKey& key, bool add);
    // Keeps keys naming a Clip of an active track, once each, in key order.
    void sanitize(const Project& project);
    // Smallest start and largest end of the Clips named; false, with from and to untouched, for none.
    bool span(const Project& project, std::uint32_t& from, std::uint32_t& to) const;
};

// The drawing span of one stored note, in Steps.
struct Span {
    float start = 0;         // Step + nudge/128
    float end = 0;           // start + length/256, the length taken as at least 1
    std::int32_t pitch = 0;  // the Pad on Drums
    std::int32_t velocity = 0;
};

struct LoopRange {
    std::uint32_t from = 0;  // Steps
    std::uint32_t to = 0;
};

// The loop the transport plays: the Project's loop when set, else the first Section when there
// are Markers; none when disabled.
std::optional<LoopRange> resolveLoop(const Project& project, bool enabled);
// The Song's end, at least 16 Steps.
int totalSteps(const Project& project);
// Spans of the Pattern's notes below its length, in Step order; the number written (at most max).
int spans(const Project& project, int track, int pattern, Span* out, int max);

}  // namespace kelvo::workspace
