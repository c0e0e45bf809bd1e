// Project validation: every invariant of the value, in a fixed order, first failure named.
#include "model/validate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "model/arena.h"
#include "model/arena_sort.h"
#include "model/registry.h"
#include "model/sound_rules.h"

namespace kelvo {
namespace {

// a..b: finite and within; -0 counts as 0.
bool within(float v, float a, float b) { return std::isfinite(v) && v >= a && v <= b; }
// NaN and infinities fail here as well, because within tests for a finite value first. A plain v <
// -b || v > b test would let NaN through, since both comparisons are false for it.
bool magnitude(float v, float b) { return within(v, -b, b); }

template <std::size_t N>
bool zero(const std::array<std::uint8_t, N>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// memcmp compares stored bytes, not values: -0.0f differs from 0.0f here, although == calls them
// equal.
template <class T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Bool fields are read as their stored byte: a byte other than 0 or 1 is not a valid bool.
template <class T>
std::uint8_t byteOf(const T& field) {
    // The copy never evaluates the field as a bool, which would be undefined for a byte such as 2.
    // The assert stops use on a wider field, where only the first byte would be looked at.
    static_assert(sizeof(T) == 1);
    std::uint8_t b;
    std::memcpy(&b, &field, 1);
    return b;
}

// A name field holds at most capacity - 1 characters when a NUL lies among its first bytes.
template <std::size_t N>
bool terminatedWithin(const std::array<char, N>& name, std::size_t bytes) {
    // bytes must not exceed N, as nothing here compares the two. With 13, a 12-character name
    // passes with its NUL at index 12; a 13-character name fails even if a NUL follows at index
    // 13.
    return std::find(name.begin(), name.begin() + bytes, '\0') != name.begin() + bytes;
}

// Returns false in every case, so a check can set its text and leave in a single return statement.
bool fail(std::string& message, const char* text) {
    message = text;
    return false;
}

// The reserved bytes every record carries: junk in any of them would make two Projects that
// mean the same song differ byte for byte.
bool sendReservedZero(const SendEffect& s) {
    // All effect blocks are looked at, not just the one s.type selects, so leftovers in an idle
    // effect fail too.
    return zero(s.reserved) && zero(s.delay.reserved) && s.tape.reserved == 0 && zero(s.hall.reserved) &&
           zero(s.plate.reserved) && zero(s.shimmer.reserved) && zero(s.chorus.reserved);
}

bool checkSong(const Project& p, std::string& message) {
    if (!within(p.bpm, 40, 240) || !within(p.swing, 0.5f, 0.75f) || p.reserved0 != 0)
        return fail(message, "Invalid tempo or swing");
    if (!within(p.master, 0, 1) || !within(p.fxChain, 0, 1))
        return fail(message, "Invalid master or effects parameter");
    // The delay sync and chorus mode limits hold whatever effect the slot runs, so switching type
    // cannot bring an out-of-range value of these into play.
    for (const SendEffect& s : p.sends)
        if (s.type > 6 || !within(s.ret, 0, 2) || s.delay.sync > 15 || s.chorus.mode > 1 || !sendReservedZero(s))
            return fail(message, "Invalid Send effect");
    // A NUL at index 63 guarantees that reading the name as a C string stops by there, leaving
    // room for up to 63 characters.
    if (p.name[63] != 0) return fail(message, "Project name must be terminated");
    if (p.keyRoot > 13 || p.keyScale > 10 || !zero(p.reserved1)) return fail(message, "Invalid key");
    return true;
}

// A Pin below 1000 names a registry row the Track's parameter list shows.
bool pinAllowed(const Track& t, std::uint16_t pin) {
    // A number without a row gives null and is refused before row->key is read. The two casts rely
    // on checkTrack having already limited kind to 0..1 and engine to 0..10.
    const param::Info* row = param::find(pin);
    return row != nullptr && pins::valid(static_cast<TrackKind>(t.kind), static_cast<SynthKind>(t.engine), row->key);
}

// Bus Pins may name any project-wide row, whatever effect the bus runs now, so changing a send's
// effect does not by itself make its Pins invalid.
bool projectParameter(std::uint16_t pin) {
    const param::Info* row = param::find(pin);
    return row != nullptr && row->scope == param::Scope::PROJECT;
}

// A bool field read through its getter must hold 0 or 1, or the read itself is undefined; the
// byte is looked at first and a bad one fails with the row's key like any other bad value.
bool boolFieldReadable(const param::Info& row, const Track& track) {
    // Rows are matched by key and all others pass unexamined, so another bool field behind a TRACK
    // row needs its own line here.
    if (std::strcmp(row.key, "mute") == 0) return byteOf(track.mute) <= 1;
    if (std::strcmp(row.key, "solo") == 0) return byteOf(track.solo) <= 1;
    return true;
}

// Reads every registry row through its getter: once for a PROJECT row, once per Track for a TRACK
// row, and once per Track and pad for a PAD row.
bool checkRegistryRanges(const Project& p, std::string& message) {
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        bool ok = true;
        switch (row.scope) {
            case param::Scope::PROJECT: ok = param::inRange(row, row.get(p, 0, 0)); break;
            case param::Scope::TRACK:
                // Testing ok in the loop condition stops at the first bad Track; otherwise the
                // next good Track would overwrite the failure.
                for (int t = 0; t < kMaxTracks && ok; ++t)
                    ok = boolFieldReadable(row, p.tracks[t]) && param::inRange(row, row.get(p, t, 0));
                break;
            case param::Scope::PAD:
                for (int t = 0; t < kMaxTracks && ok; ++t)
                    for (int pad = 0; pad < kPadCount && ok; ++pad) ok = param::inRange(row, row.get(p, t, pad));
                break;
        }
        if (!ok) {
            // The text is the row's key, not a sentence: a stored mute byte of 2 gives "mute".
            message = row.key;
            return false;
        }
    }
    return true;
}

bool checkTrack(const Project& p, int index, std::string& message) {
    const Track& t = p.tracks[index];
    // origin is refused from 16 through 254, so 0..15 pass and so does 255. Engine and kind come
    // first because the Pin checks below cast them to enums.
    if (t.engine > 10 || t.kind > 1 || (t.origin >= 16 && t.origin <= 254) || t.scene > 17)
        return fail(message, "Invalid synth engine, track kind or scene");
    if (!terminatedWithin(t.name, 13)) return fail(message, "Track name too long");
    if (!terminatedWithin(t.presetName, 21) || !zero(t.reserved0)) return fail(message, "Invalid Preset name");
    for (float v : t.engineParams)
        if (!within(v, 0, 1)) return fail(message, "Invalid Engine parameter");

    // ownPins 1 with pinCount 0 is valid: an empty list of the Track's own. Pins without ownPins
    // are not.
    if (t.pinCount > kMaxPins || t.ownPins > 1 || (t.pinCount > 0 && t.ownPins == 0) || !zero(t.reserved8))
        return fail(message, "Invalid Pins");
    for (int i = 0; i < kMaxPins; ++i) {
        std::uint16_t pin = t.pins[i];
        // Slots past pinCount must be 0, so a given list of Pins has only one stored form.
        if (i >= t.pinCount) {
            if (pin != 0) return fail(message, "Invalid Pins");
            continue;
        }
        // From 1000 up a Pin names one of the Track's Macros by index: with macroCount 3,
        // 1000..1002 pass and 1003 fails.
        if (pin >= 1000) {
            if (pin - 1000 >= t.macroCount) return fail(message, "Invalid Pins");
        } else if (!pinAllowed(t, pin)) {
            return fail(message, "Invalid Pins");
        }
        for (int j = 0; j < i; ++j)
            if (t.pins[j] == pin) return fail(message, "Invalid Pins");
    }

    if (!macros::valid(t, message)) return false;

    if (!terminatedWithin(t.sampleName, 13) || !zero(t.reserved7)) return fail(message, "Invalid sample reference");
    // Attack starts at 0.001 and decay and release at 0.01, so a zero time is refused for the
    // envelope stages, while glideSeconds may be 0.
    if (t.voiceMode > 3 || t.timbreTarget > 7 || !within(t.glideSeconds, 0, 5) || !within(t.velocityBrightness, 0, 1) ||
        !magnitude(t.timbreAmount, 1) || !within(t.timbreAttack, 0.001f, 5) || !within(t.timbreDecay, 0.01f, 5) ||
        !within(t.timbreSustain, 0, 1) || !within(t.timbreRelease, 0.01f, 8) || !zero(t.reserved1))
        return fail(message, "Invalid articulation or timbre envelope");
    if (t.analogMode > 1 || !within(t.level, 0, 1) || !magnitude(t.pan, 1) || !within(t.send1, 0, 1) ||
        !within(t.send2, 0, 1) || !within(t.cutoff, 20, 20000) || !within(t.resonance, 0, 1) ||
        !within(t.attack, 0.001f, 5) || !within(t.decay, 0.01f, 5) || !within(t.sustain, 0, 1) ||
        !within(t.release, 0.01f, 8) || !magnitude(t.filterEnv, 1) || !within(t.lfoRate, 0.01f, 30) ||
        !within(t.lfoDepth, 0, 1) || !zero(t.reserved2) || t.reserved3 != 0 || !zero(t.reserved4) ||
        !zero(t.reserved5) || !zero(t.reserved6))
        return fail(message, "Invalid track parameter");
    // Pad values are checked on every Track, whatever its kind, so changing a Track to drums
    // cannot expose bad ones.
    for (int pad = 0; pad < kPadCount; ++pad)
        if (!magnitude(t.drumPitch[pad], 24) || !within(t.drumDecay[pad], 0, 1) || !within(t.drumTone[pad], 0, 1) ||
            !within(t.drumLevel[pad], 0, 1))
            return fail(message, "Invalid drum parameter");
    return true;
}

// Returns before any loop if a count is too large, since the later checks use these counts as
// index limits. The loops then start at each count, so a full arena has no tail to compare.
bool checkTails(const Project& p, std::string& message) {
    if (p.patternCount > kMaxPatterns || p.clipCount > kMaxClips || p.noteCount > kMaxNotes ||
        p.pointCount > kMaxLanePoints || p.markerCount > kMaxMarkers)
        return fail(message, "Arena over its ceiling");
    const Pattern emptyPattern{};
    // Records left behind past the count would make two equal songs differ in their bytes, just as
    // junk in reserved fields would.
    for (int i = p.patternCount; i < kMaxPatterns; ++i)
        if (!sameBytes(p.patterns[i], emptyPattern)) return fail(message, "Pattern arena tail not zero");
    const Clip emptyClip{};
    for (int i = p.clipCount; i < kMaxClips; ++i)
        if (!sameBytes(p.clips[i], emptyClip)) return fail(message, "Clip arena tail not zero");
    const PatternNote emptyNote{};
    for (int i = p.noteCount; i < kMaxNotes; ++i)
        if (!sameBytes(p.notes[i], emptyNote)) return fail(message, "Note arena tail not zero");
    const LanePoint emptyPoint{};
    for (int i = p.pointCount; i < kMaxLanePoints; ++i)
        if (!sameBytes(p.lanePoints[i], emptyPoint)) return fail(message, "Lane point arena tail not zero");
    const Marker emptyMarker{};
    for (int i = p.markerCount; i < kMaxMarkers; ++i)
        if (!sameBytes(p.markers[i], emptyMarker)) return fail(message, "Marker arena tail not zero");
    return true;
}

bool checkPatterns(const Project& p, std::string& message) {
    for (int i = 0; i < p.patternCount; ++i) {
        const Pattern& q = p.patterns[i];
        // A front may not have a front itself, so the link from a Pattern is never more than one
        // step deep.
        if (q.track > 15 || q.isFront > 1 || (q.isFront == 1 && q.front != 0) || q.length < 1 ||
            q.length > kMaxPatternLength)
            return fail(message, "Invalid Pattern");
        if (i > 0) {
            const Pattern& prev = p.patterns[i - 1];
            // The order is by track, then id, strictly rising, so a track and id pair names at
            // most one Pattern. (0, 5) then (1, 0) passes; (0, 5) twice fails.
            if (q.track < prev.track || (q.track == prev.track && q.id <= prev.id))
                return fail(message, "Patterns out of order");
        }
    }
    return true;
}

bool checkClips(const Project& p, std::string& message) {
    for (int i = 0; i < p.clipCount; ++i) {
        const Clip& c = p.clips[i];
        // The sum is made in 64 bits: in 32 bits a start of 4294967295 plus a length of 2 would
        // wrap to 1 and pass.
        if (c.track > 15 || c.repeats > 1 || c.reserved2 != 0 || c.length == 0 ||
            static_cast<std::uint64_t>(c.start) + c.length > kSongEnd)
            return fail(message, "Invalid Clip");
        int pattern = patternIndex(p, c.track, c.pattern);
        if (pattern < 0) return fail(message, "Clip of a missing Pattern");
        const Pattern& q = p.patterns[pattern];
        if (c.offset >= q.length) return fail(message, "Clip offset outside its Pattern");
        if (q.isFront) return fail(message, "Clip of a Pattern's front");
        // A Clip that does not repeat must end within the loop: in a Pattern of length 64, offset
        // 16 leaves a length of at most 48.
        if (c.repeats == 0 && static_cast<std::uint64_t>(c.offset) + c.length > q.length)
            return fail(message, "Clip without Repeats past its loop");
        if (i > 0) {
            const Clip& prev = p.clips[i - 1];
            if (c.track < prev.track || (c.track == prev.track && c.start <= prev.start))
                return fail(message, "Clips out of order");
            // Comparing neighbours is enough, because the Clips are sorted by start. Touching is
            // allowed: after a Clip at 0 of length 64, the next may start at 64 but not at 63.
            if (c.track == prev.track && c.start < static_cast<std::uint64_t>(prev.start) + prev.length)
                return fail(message, "Clips overlap");
        }
    }
    return true;
}

// Counts how many Patterns point at each front and marks which Patterns a Clip plays, then
// requires exactly one owner per front and at least one Clip for each other Pattern.
bool checkFronts(const Project& p, std::string& message) {
    std::array<int, kMaxPatterns> owners{};
    for (int i = 0; i < p.patternCount; ++i) {
        const Pattern& q = p.patterns[i];
        if (q.front == 0) continue;
        // front holds the id + 1, so 0 can mean none and 1 means the Pattern with id 0 on the same
        // Track.
        int f = patternIndex(p, q.track, q.front - 1);
        if (f < 0 || p.patterns[f].isFront != 1) return fail(message, "Pattern's front missing");
        ++owners[f];
    }
    std::array<bool, kMaxPatterns> played{};
    for (int i = 0; i < p.clipCount; ++i) {
        int pattern = patternIndex(p, p.clips[i].track, p.clips[i].pattern);
        if (pattern >= 0) played[pattern] = true;
    }
    for (int i = 0; i < p.patternCount; ++i) {
        // A front is exempt from needing a Clip, since checkClips refuses Clips that name one.
        if (p.patterns[i].isFront) {
            if (owners[i] != 1) return fail(message, "A front without its Pattern");
        } else if (!played[i]) {
            return fail(message, "Pattern without a Clip");
        }
    }
    return true;
}

// Takes the stored number, which is the target + 1. Drums allow 12 (PITCH) and 18 (DECAY). Other
// Tracks allow 1..46 except 21 (LFO_RATE) and 22 (LFO2_RATE), plus 177..192 for the Macros.
bool lockTargetAllowed(bool drums, int target) {
    if (drums) return target == 12 || target == 18;
    return (target >= 1 && target <= 46 && target != 21 && target != 22) || (target >= 177 && target <= 192);
}

bool checkNotes(const Project& p, std::string& message) {
    for (int i = 0; i < p.noteCount; ++i) {
        const PatternNote& n = p.notes[i];
        // The track test comes first, so the lookup here and p.tracks[n.track] below get a valid
        // index. step is held to the general ceiling, not to its own Pattern's length.
        if (n.track > 15 || n.slot > 7 || n.step >= kMaxPatternLength || patternIndex(p, n.track, n.pattern) < 0)
            return fail(message, "Note of a missing Pattern");
        if (i > 0 && noteKey(n) <= noteKey(p.notes[i - 1])) return fail(message, "Notes out of order");
        const Note& note = n.note;
        bool drums = p.tracks[n.track].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
        if (note.velocity == 0 || note.velocity > 127 || note.pitch > 127 || note.nudge < -64 || !zero(note.reserved) ||
            note.length == 0 || (drums && note.pitch > 7))
            return fail(message, "Invalid note or polyphony");
        // Counts the filled locks from the front; any lock after the first empty one fails below.
        // Targets 5, 0, 7 give used = 1, and the 7 is refused.
        int used = 0;
        while (used < kLocksPerNote && note.locks[used].target != 0) ++used;
        for (int k = 0; k < kLocksPerNote; ++k) {
            const Lock& lock = note.locks[k];
            bool bad = false;
            if (k >= used) {
                bad = lock.target != 0 || lock.reserved != 0 || lock.value != 0;
            } else {
                bad = lock.reserved != 0 || !lockTargetAllowed(drums, lock.target);
                for (int j = 0; j < k && !bad; ++j) bad = note.locks[j].target == lock.target;
            }
            if (bad) return fail(message, "Invalid lock");
        }
    }
    return true;
}

// Stored targets are again the number + 1, with 0 for none. Lanes 128..135 take send bus I
// (80..121 for targets 79..120), 136..143 send bus II, and 144 up the master. Unlike locks, Track
// Lanes may drive both LFO rates.
bool laneTargetValid(int lane, int target) {
    if (lane < 128) return target <= 46 || (target >= 177 && target <= 192);
    if (target == 0) return true;
    if (lane >= 144) return target >= 65 && target <= 79;
    if (lane >= 136) return target >= 122 && target <= 162;
    return target >= 80 && target <= 121;
}

bool checkLanes(const Project& p, std::string& message) {
    std::uint32_t sum = 0;
    for (int l = 0; l < kLaneCount; ++l) {
        const AutomationLane& lane = p.lanes[l];
        // Lanes are packed without gaps, and an empty one still carries the running sum: counts 3,
        // 0, 2 need first values 0, 3, 3.
        if (lane.first != sum) return fail(message, "Lane points out of order");
        // Performance Lanes store their effect number + 1, so 1..12 stand for effects 0..11 and 0
        // for none.
        if (l < kPerformanceLaneFirst) {
            if (byteOf(lane.enabled) > 1 || !laneTargetValid(l, lane.target))
                return fail(message, "Invalid automation lane");
        } else if (byteOf(lane.enabled) > 1 || lane.target > 12) {
            return fail(message, "Invalid master lane");
        }
        // The counts are compared with pointCount only after the loop, so a Lane claiming too many
        // points must be cut off here or the reads would leave the used part of the arena.
        std::uint32_t end = std::min<std::uint32_t>(static_cast<std::uint32_t>(lane.first) + lane.count, p.pointCount);
        for (std::uint32_t i = lane.first; i < end; ++i) {
            const LanePoint& q = p.lanePoints[i];
            if (q.reserved != 0 || q.flags > 1 || (q.flags == 1 && q.value != 0) || q.time > kSongEnd * 16)
                return fail(message, "Invalid lane point");
            if (i > lane.first) {
                const LanePoint& prev = p.lanePoints[i - 1];
                // Two points may share a time, which allows a jump in value; a third may not.
                // Times 0, 16, 16, 32 pass and 16, 16, 16 fail. The first + 2 test keeps i - 2
                // inside this Lane.
                bool third = i >= lane.first + 2u && q.time == prev.time && p.lanePoints[i - 2].time == q.time;
                if (q.time < prev.time || third) return fail(message, "Lane points out of order");
            }
        }
        sum += lane.count;
    }
    if (sum != p.pointCount) return fail(message, "Lane points out of order");
    return true;
}

bool checkMarkersAndLoop(const Project& p, std::string& message) {
    for (int i = 0; i < p.markerCount; ++i) {
        const Marker& m = p.markers[i];
        if (m.at >= kSongEnd || (i > 0 && m.at <= p.markers[i - 1].at)) return fail(message, "Markers out of order");
        if (!terminatedWithin(m.name, 13)) return fail(message, "Marker name too long");
    }
    // 0 and 0 together mean no Loop. Otherwise the range must not be empty: 16 to 16 fails, while
    // an end exactly at kSongEnd passes.
    bool noLoop = p.loopFrom == 0 && p.loopTo == 0;
    if (!noLoop && !(p.loopFrom < p.loopTo && p.loopTo <= kSongEnd)) return fail(message, "Invalid Loop");
    return true;
}

// The same list rules as for a Track's Pins, but without a Macro branch: every used slot must name
// a project-wide registry row.
bool checkBusPins(const Project& p, std::string& message) {
    for (const Project::BusPins& bus : p.busPins) {
        if (bus.pinCount > kMaxPins || bus.ownPins > 1 || (bus.pinCount > 0 && bus.ownPins == 0) || !zero(bus.reserved))
            return fail(message, "Invalid Pins");
        for (int i = 0; i < kMaxPins; ++i) {
            std::uint16_t pin = bus.pins[i];
            if (i >= bus.pinCount) {
                if (pin != 0) return fail(message, "Invalid Pins");
                continue;
            }
            if (!projectParameter(pin)) return fail(message, "Invalid Pins");
            for (int j = 0; j < i; ++j)
                if (bus.pins[j] == pin) return fail(message, "Invalid Pins");
        }
    }
    return true;
}

}  // namespace

// The order matters beyond the choice of message: checkClips relies on Pattern lengths already
// checked, and checkFronts on Clips that never name a front. Registry ranges come last, so a bare
// row key is reported only when all other checks pass.
bool validateProject(const Project& p, std::string& message) {
    if (!checkSong(p, message)) return false;
    for (int t = 0; t < kMaxTracks; ++t)
        if (!checkTrack(p, t, message)) return false;
    // The counts are checked first: nothing below reads an arena past its capacity.
    if (!checkTails(p, message) || !checkPatterns(p, message) || !checkClips(p, message) || !checkFronts(p, message) ||
        !checkNotes(p, message) || !checkLanes(p, message) || !checkMarkersAndLoop(p, message) ||
        !checkBusPins(p, message) || !checkRegistryRanges(p, message))
        return false;
    message.clear();
    return true;
}

}  // namespace kelvo
