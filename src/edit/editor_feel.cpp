// The note editor's Feel attributes: nudge, Chance, ratchet, Slide and Accent packed into a Note.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "edit/editor.h"
#include "edit/editor_context.h"

namespace kelvo::edit {

using namespace detail;

namespace {

// Reads and changes the feel attributes of the targeted notes. Nudge has its own field, while the
// other four share the flags byte: Slide in bit 0, Accent in bit 1, ratchet in bits 2 and 3,
// Chance in the top four. write() packs a value and Editor::feel() unpacks it, so the two must
// change together. setFeel asks feelRange for the group's extremes, limits the change by
// kFeelBounds, and stores the edited copy.
struct FeelBounds {
    int lowest;
    int highest;
};

constexpr FeelBounds kFeelBounds[] = {
    {.lowest = -64, .highest = 63},  // nudge, 1/128 Step
    {.lowest = 1, .highest = 16},    // Chance, sixteenths
    {.lowest = 1, .highest = 4},     // ratchet hits
    {.lowest = 0, .highest = 1},     // Slide
    {.lowest = 0, .highest = 1},     // Accent
};
// The table is indexed by the numeric value of Feel, so its rows must keep the enum's order.
static_assert(std::size(kFeelBounds) == static_cast<int>(Editor::Feel::Accent) + 1);

bool known(Editor::Feel feel) { return feel >= Editor::Feel::Nudge && feel <= Editor::Feel::Accent; }

void write(Note& note, Editor::Feel feel, int value) {
    // Replaces just the bits under the mask, so the attributes sharing the byte keep their values.
    auto flags = [&](int mask, int bits) {
        note.flags = static_cast<std::uint8_t>((note.flags & ~mask) | (bits & mask));
    };
    switch (feel) {
        case Editor::Feel::Nudge: note.nudge = static_cast<std::int8_t>(value); break;
        // Chance 16 (always) is stored as 0.
        case Editor::Feel::Chance: flags(0xF0, (value >= 16 ? 0 : value) << 4); break;
        // Hits 1 to 4 are stored as 0 to 3 to fit two bits: 3 hits become 2 << 2 = 8, which feel()
        // reads back as 3.
        case Editor::Feel::Ratchet: flags(0x0C, (value - 1) << 2); break;
        case Editor::Feel::Slide: flags(0x01, value); break;
        case Editor::Feel::Accent: flags(0x02, value << 1); break;
    }
}

}  // namespace

// A flags byte of 0 reads as Chance 16, one ratchet hit, no Slide and no Accent.
int Editor::feel(const Note& note, Feel feel) {
    switch (feel) {
        case Feel::Nudge: return note.nudge;
        case Feel::Chance: {
            int chance = note.flags >> 4;
            return chance == 0 ? 16 : chance;
        }
        case Feel::Ratchet: return ((note.flags >> 2) & 3) + 1;
        case Feel::Slide: return note.flags & 1;
        case Feel::Accent: return (note.flags >> 1) & 1;
    }
    return 0;
}

// A count of 0 means there is nothing to report: the context is invalid, the attribute is unknown
// or no note is targeted. low and high carry meaning only when count is above 0.
Editor::FeelRange Editor::feelRange(const Project& project, Feel which) const {
    FeelRange range;
    Context c = context(project, state);
    if (!c.valid || !known(which)) return range;
    const std::vector<Step> read = workingCopy(project, state);
    for (int id : targets(state, read, c.length)) {
        int v = feel(noteAt(read, id), which);
        range.low = range.count == 0 ? v : std::min(range.low, v);
        range.high = range.count == 0 ? v : std::max(range.high, v);
        ++range.count;
    }
    return range;
}

Result Editor::setFeel(Project& project, Feel which, int value, bool relative, bool each) {
    Context c = context(project, state);
    if (!c.valid) return Result::refused(kInvalidContext);
    sanitize(project);
    if (!known(which)) return Result::refused(kOutsideRange);
    if (which == Feel::Slide && c.drums) return Result::refused("Drum hits do not slide");
    FeelRange current = feelRange(project, which);
    if (current.count == 0) return Result::unchanged(kNothingSelected);
    const FeelBounds bounds = kFeelBounds[static_cast<int>(which)];
    std::int64_t delta = value;
    // Without each, the group shifts as one and stops when its first note meets a bound, which
    // keeps the differences. Nudges 50 and 60 with +10 get a delta of 63 - 60 = 3 and become 53
    // and 63. With each, notes are clamped singly below and become 60 and 63.
    if (relative && !each) {
        delta = std::clamp<std::int64_t>(delta, bounds.lowest - current.low, bounds.highest - current.high);
        if (delta == 0) return Result::unchanged(kReachedLimit);
    } else if (!relative && (value < bounds.lowest || value > bounds.highest)) {
        return Result::refused(kOutsideRange);
    }

    const std::vector<Step> read = workingCopy(project, state);
    std::vector<Step> work = read;
    std::bitset<kNoteIds> changed;
    for (int id : targets(state, read, c.length)) {
        Note& n = noteAt(work, id);
        std::int64_t v = relative ? feel(n, which) + delta : value;
        write(n, which, static_cast<int>(std::clamp<std::int64_t>(v, bounds.lowest, bounds.highest)));
        // Notes whose bytes stay the same are not marked, so setting a value they already have
        // ends as unchanged, with no write.
        if (std::memcmp(&n, &noteAt(read, id), sizeof(Note)) != 0) changed.set(id);
    }
    if (which == Feel::Nudge) trimOverlaps(work, c.length, c.drums, changed);
    if (changed.none()) return Result::unchanged();
    if (!writeBack(project, state, work)) return Result::refused(kProjectFull);
    return Result::applied();
}

}  // namespace kelvo::edit
