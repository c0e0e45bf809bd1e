// The spec builder's Patterns, notes and Locks.
#include "files/spec_build_patterns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

#include "files/spec_arrangement.h"
#include "files/spec_build_lanes.h"
#include "files/spec_error.h"
#include "files/spec_read.h"
#include "model/arena.h"
#include "model/targets.h"

namespace kelvo::spec {

namespace {

// Reads the Patterns of a spec in two stages. Each entry first creates its empty Pattern in the
// Project, while its notes gather in a PatternEntry; once all entries are read, setSteps moves the
// gathered Steps over. Within an entry the notes come before the pattern-level Locks, because
// those Locks are put on notes already placed. Both note forms end in place, and both kinds of
// Lock end in addLock, which hold the rules for slots and for what a Note may carry. Track kinds
// and Macros are read from the Project, so its tracks must be set up first.
constexpr const char* kPatternKeys[] = {"track", "id", "length", "notes", "locks"};
constexpr const char* kNoteKeys[] = {"step",  "pitch",  "pad",     "velocity", "length", "nudge",
                                     "slide", "accent", "ratchet", "chance",   "locks",  "slot"};
constexpr const char* kNoteLockKeys[] = {"target", "value", "value01"};
constexpr const char* kPatternLockKeys[] = {"step", "target", "value", "value01", "pitch", "pad"};

// These are target numbers, not stored codes, so addLock takes 1 off a code before comparing. A
// drum DECAY Lock is stored as 18 and compared as 17.
constexpr int kDrumPitchTarget = 11;
constexpr int kDrumDecayTarget = 17;
constexpr int kLfoRateTarget = 20;
constexpr int kLfo2RateTarget = 21;

bool isDrums(const Project& project, int track) {
    return project.tracks[track].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
}

// Chance 1..16 in bits 4..7, where 16 (always) wraps to 0.
std::uint8_t packFlags(int bits, int chance) {
    // Slide and Accent (bits 3) with chance 5 give 3 | 80 = 83. With chance 16 the sum is 3 | 256
    // = 259, which the mask cuts back to 3.
    return static_cast<std::uint8_t>((bits | (std::clamp(chance, 1, 16) << 4)) & 0xFF);
}

std::string where(int track, int step) { return "track " + std::to_string(track) + " step " + std::to_string(step); }

// Puts a finished note into one of the eight slots of its step. Velocity 0 marks a slot as empty,
// so the note must come with a velocity of at least 1. A negative slot means the choice is made
// here.
void place(Project& project, PatternEntry& entry, int step, const Note& note, int slot) {
    const bool drums = isDrums(project, entry.track);
    // The pad number serves as the slot index below, so this check also keeps that index in range.
    // It matters for "pitch" and for the array form, which both accept up to 127.
    if (drums && note.pitch > 7)
        throw Error("invalid_spec", "Drum notes play pads 0..7; got " + std::to_string(note.pitch), "");
    // The Steps only ever grow. Notes may come in any step order, and an earlier step must not cut
    // off later ones.
    if (entry.steps.size() < static_cast<std::size_t>(step) + 1) entry.steps.resize(step + 1);
    auto& slots = entry.steps[step].notes;
    if (slot < 0) {
        if (drums) {
            // A pad has one fixed slot per step, so a second hit of the same pad on that step
            // replaces the first.
            slot = note.pitch;
        } else {
            // Takes the first slot that is empty or already has this pitch. With 60 in slot 0 and
            // 64 in slot 1, another 64 replaces slot 1 and a 67 goes to slot 2.
            for (int i = 0; i < kSlotsPerStep && slot < 0; ++i)
                if (slots[i].velocity == 0 || slots[i].pitch == note.pitch) slot = i;
            if (slot < 0) throw Error("invalid_spec", "More than eight notes start on " + where(entry.track, step), "");
        }
    } else if (slots[slot].velocity != 0) {
        throw Error("invalid_spec",
                    "Note slot " + std::to_string(slot) + " on " + where(entry.track, step) + " is taken", "");
    }
    slots[slot] = note;
}

void readNoteArray(Project& project, PatternEntry& entry, const json::Json& value) {
    const auto& e = value.items;
    // Step, pitch and velocity are required. The other four fields are optional but positional, so
    // giving a chance means giving length, nudge and flags as well.
    if (e.size() < 3 || e.size() > 7)
        throw Error("invalid_spec", "A note array is [step, pitch, velocity, length, nudge, flags, chance]",
                    "Locks go in the object form's \"locks\"");
    Note note;
    const int step = readInt(e[0], "note step", 0, 1023);
    note.pitch = static_cast<std::uint8_t>(readInt(e[1], "pitch", 0, 127));
    note.velocity = static_cast<std::uint8_t>(readInt(e[2], "velocity", 1, 127));
    if (e.size() > 3) note.length = static_cast<std::uint16_t>(readInt(e[3], "length", 1, 65535));
    if (e.size() > 4) note.nudge = static_cast<std::int8_t>(readInt(e[4], "nudge", -64, 63));
    int bits = 0;
    if (e.size() > 5) {
        // Bits 0 and 1 are Slide and Accent, bits 2 and 3 hold the ratchet. From 16 up a value
        // would run into the chance bits, so it gets an error of its own.
        bits = readInt(e[5], "flags", 0, 255);
        if (bits >= 16)
            throw Error("invalid_spec", "Note flags are Slide, Accent and ratchet bits; Chance has its own field", "");
    }
    const int chance = e.size() > 6 ? readInt(e[6], "chance", 1, 16) : 16;
    note.flags = packFlags(bits, chance);
    place(project, entry, step, note, -1);
}

void readNoteObject(Project& project, PatternEntry& entry, const json::Json& value) {
    checkKeys(value, kNoteKeys, "a note");
    const int track = entry.track;
    const int step = readInt(member(value, "step", "A note"), "note step", 0, 1023);
    Note note;
    const json::Json* pad = value.find("pad");
    const json::Json* pitch = value.find("pitch");
    if (pad != nullptr) {
        if (pitch != nullptr) throw Error("invalid_spec", "A note has \"pitch\" or \"pad\", not both", "");
        if (!isDrums(project, track))
            throw Error("invalid_spec",
                        "\"pad\" is for notes on Drums tracks; track " + std::to_string(track) + " is melodic",
                        "Use \"pitch\" (MIDI note number)");
        // A pad is stored in the pitch field, so from here on both spellings give the same note.
        note.pitch = static_cast<std::uint8_t>(readInt(*pad, "pad", 0, 7));
    } else if (pitch != nullptr) {
        note.pitch = static_cast<std::uint8_t>(readInt(*pitch, "pitch", 0, 127));
    } else {
        throw Error("invalid_spec", "A note needs \"pitch\" (or \"pad\" on Drums)", "");
    }
    // The default must not be 0, or place would store a note that counts as an empty slot.
    note.velocity = 100;
    if (const json::Json* v = value.find("velocity"))
        note.velocity = static_cast<std::uint8_t>(readInt(*v, "velocity", 1, 127));
    if (const json::Json* v = value.find("length"))
        note.length = static_cast<std::uint16_t>(readInt(*v, "length (1/256 step)", 1, 65535));
    if (const json::Json* v = value.find("nudge"))
        note.nudge = static_cast<std::int8_t>(readInt(*v, "nudge (1/128 step)", -64, 63));
    int bits = 0;
    if (const json::Json* v = value.find("slide"); v && readBool(*v, "slide")) bits |= 1;
    if (const json::Json* v = value.find("accent"); v && readBool(*v, "accent")) bits |= 2;
    // Stored as hits minus one, so four choices fit in two bits: 3 hits give 2 << 2 = 8, and one
    // hit leaves the bits clear.
    if (const json::Json* v = value.find("ratchet")) bits |= (readInt(*v, "ratchet (hits)", 1, 4) - 1) << 2;
    const json::Json* chance = value.find("chance");
    note.flags = packFlags(bits, chance ? readInt(*chance, "chance (sixteenths)", 1, 16) : 16);
    if (const json::Json* locks = value.find("locks")) {
        if (!locks->isArray())
            throw Error("invalid_spec", "A note's \"locks\" is an array of {\"target\", \"value\"}", "");
        for (const json::Json& lock : locks->items) {
            if (!lock.isObject())
                throw Error("invalid_spec", "A note's lock is {\"target\", \"value\" | \"value01\"}", "");
            checkKeys(lock, kNoteLockKeys, "a note's lock");
            const auto [code, value01] = readLockValue(lock, &project.tracks[track]);
            // Overwriting is off, so naming one target twice inside a note is an error. The Locks
            // must be added before place, which copies the note into its slot.
            addLock(project, track, step, note, code, false, value01);
        }
    }
    int slot = -1;
    if (const json::Json* v = value.find("slot")) slot = readInt(*v, "slot", 0, 7);
    place(project, entry, step, note, slot);
}

}  // namespace

// Keeps the Patterns sorted by track, then id. With (0,1), (0,4) and (2,0) present, adding (0,2)
// stops at index 1 and shifts two entries up. Indexes found before a call may therefore be stale
// after it. The duplicate test comes first, so a known id returns false even when the arena is
// full.
bool addPattern(Project& project, int track, int id, int length) {
    if (patternIndex(project, track, id) >= 0) return false;
    const int count = project.patternCount;
    if (count >= kMaxPatterns)
        throw Error("invalid_spec", "Too many Patterns", "A Project holds " + std::to_string(kMaxPatterns));
    int at = 0;
    while (at < count && (project.patterns[at].track < track ||
                          (project.patterns[at].track == track && project.patterns[at].id < id)))
        ++at;
    // The count check above guarantees room for one more entry. When the new Pattern sorts last,
    // the size is 0 and nothing moves.
    std::memmove(&project.patterns[at + 1], &project.patterns[at], sizeof(Pattern) * (count - at));
    project.patterns[at] = Pattern{.track = static_cast<std::uint8_t>(track),
                                   .isFront = 0,
                                   .id = static_cast<std::uint16_t>(id),
                                   .length = static_cast<std::uint16_t>(length),
                                   .front = 0};
    project.patternCount = static_cast<std::uint16_t>(count + 1);
    return true;
}

bool readBool(const json::Json& value, const char* label) {
    if (!value.isBool()) throw Error("invalid_spec", std::string(label) + " must be true or false", "");
    return value.boolean;
}

void readNote(Project& project, PatternEntry& entry, const json::Json& value) {
    if (value.isArray()) {
        readNoteArray(project, entry, value);
    } else {
        readNoteObject(project, entry, value);
    }
}

std::pair<int, double> readLockValue(const json::Json& lock, const Track* track) {
    const int code = resolveTarget(member(lock, "target", "A lock"), false, false, track, -1);
    const json::Json* value = lock.find("value");
    const json::Json* value01 = lock.find("value01");
    // The comparison is true when both keys are present or both are absent, so exactly one must be
    // given.
    if ((value == nullptr) == (value01 == nullptr))
        throw Error("invalid_spec", "A lock has \"value\" (in the target's unit) or \"value01\"", "");
    if (value01 != nullptr) {
        const double v = value01->asNumber();
        if (!(v >= 0 && v <= 1)) throw Error("out_of_range", "value01 is 0..1", "");
        return {code, v};
    }
    const bool drums = track != nullptr && track->kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
    // The unit of a target depends on the track's kind and on the Track itself, so both go into
    // the conversion. The result may lie outside 0..1; addLock clamps it.
    return {code, unitToValue01(code, drums, track, value->asNumber())};
}

void addLock(const Project& project, int track, int step, Note& note, int code, bool overwrite, double value01) {
    if (code == 0) throw Error("invalid_spec", "A lock needs a target", "");
    const int target = code - 1;
    // Drum hits accept two targets only. Melodic notes accept the track targets except the two LFO
    // rates, and the Macros.
    if (isDrums(project, track)) {
        if (target != kDrumPitchTarget && target != kDrumDecayTarget)
            throw Error("invalid_spec", "A hit locks PITCH and DECAY (its Pad's)", "");
    } else {
        const bool trackTarget = target >= 0 && target < automation::kTrackTargetCount && target != kLfoRateTarget &&
                                 target != kLfo2RateTarget;
        const bool macroTarget = target >= automation::kFirstMacroTarget && target <= automation::kLastMacroTarget;
        if (!trackTarget && !macroTarget) {
            // The name can be null for a number without one, and adding a null pointer to a
            // std::string is undefined.
            const char* name = automation::targetName(target);
            throw Error("invalid_spec", std::string("A Note cannot lock ") + (name ? name : ""),
                        "The LFO rates run per Track: use a Lane");
        }
    }
    // Scales 0..1 to the full 16 bits, rounding to nearest: 0.25 gives 16383.75, plus 0.5 and
    // floored, 16384. The clamp keeps the result within 0..65535.
    const auto stored = static_cast<std::uint16_t>(std::floor(std::clamp(value01, 0.0, 1.0) * 65535.0 + 0.5));
    // Locks fill from the front without gaps, so a Lock of the same target is met before the first
    // empty place. Code that removes a Lock must close the gap, or a target could be stored twice.
    for (Lock& lock : note.locks) {
        if (lock.target == code) {
            if (!overwrite)
                throw Error("invalid_spec",
                            "Track " + std::to_string(track) + " step " + std::to_string(step) + ": " +
                                automation::targetName(project, track, target) + " is locked twice on one Note",
                            "");
            lock.value = stored;
            return;
        }
        if (lock.target == 0) {
            lock = Lock{.target = static_cast<std::uint8_t>(code), .reserved = 0, .value = stored};
            return;
        }
    }
    throw Error("invalid_spec", "At most eight Locks per Note", "");
}

void readPatternLock(Project& project, PatternEntry& entry, const json::Json& value) {
    const int track = entry.track;
    int step = 0;
    int code = 0;
    double value01 = 0;
    int filter = -1;
    if (value.isArray()) {
        if (value.items.size() != 3) throw Error("invalid_spec", "A lock array is [step, \"TARGET\", value01]", "");
        step = readInt(value.items[0], "lock step", 0, 1023);
        code = resolveTarget(value.items[1], false, false, &project.tracks[track], -1);
        // The array form clamps where the object form refuses: 1.4 becomes 1.0 here, but as
        // "value01" it is an error.
        value01 = std::clamp(value.items[2].asNumber(), 0.0, 1.0);
    } else {
        checkKeys(value, kPatternLockKeys, "a lock");
        step = readInt(member(value, "step", "A lock"), "lock step", 0, 1023);
        std::tie(code, value01) = readLockValue(value, &project.tracks[track]);
        // Without a filter the Lock goes on every note of the step. On a chord of 60, 64 and 67,
        // "pitch": 64 locks the middle note alone.
        if (const json::Json* v = value.find("pitch")) filter = readInt(*v, "lock pitch", 0, 127);
        if (const json::Json* v = value.find("pad")) filter = readInt(*v, "lock pad", 0, 7);
    }
    bool matched = false;
    // The Steps end at the last note, so a Lock on a later step has no element to look at and
    // falls through to the error below.
    if (static_cast<std::size_t>(step) < entry.steps.size()) {
        for (Note& note : entry.steps[step].notes) {
            if (note.velocity == 0 || (filter >= 0 && note.pitch != filter)) continue;
            // Overwriting is on, so a pattern-level Lock replaces one the note brought along, and
            // of two pattern-level Locks on the same target the later one wins.
            addLock(project, track, step, note, code, true, value01);
            matched = true;
        }
    }
    if (!matched)
        throw Error("invalid_spec",
                    "A Lock belongs to a Note: no Note " +
                        (filter >= 0 ? "of pitch " + std::to_string(filter) + " " : std::string()) + "starts on " +
                        where(track, step),
                    "List the notes before the locks, or put \"locks\" in the note");
}

void readPatterns(Project& project, const json::Json& value) {
    if (!value.isArray()) throw Error("invalid_spec", "\"patterns\" is an array", "");
    std::vector<PatternEntry> entries;
    for (const json::Json& item : value.items) {
        checkKeys(item, kPatternKeys, "a pattern");
        PatternEntry entry;
        entry.track = readInt(member(item, "track", "A pattern"), "pattern track", 0, 15);
        const json::Json* id = item.find("id");
        // The free id is sought in the Project, so each Pattern has to be added before the next
        // entry is read. An explicit id further down that equals one handed out here is reported
        // as a duplicate.
        entry.id = id ? readInt(*id, "pattern id", 0, 65535) : freePatternId(project, entry.track);
        const json::Json* length = item.find("length");
        const int steps = length ? readInt(*length, "pattern length (steps)", 1, kMaxPatternLength) : 16;
        if (!addPattern(project, entry.track, entry.id, steps))
            throw Error(
                "invalid_spec",
                "Track " + std::to_string(entry.track) + " has two patterns with id " + std::to_string(entry.id), "");
        // Notes are read first whatever order the keys have in the JSON, because readPatternLock
        // looks for them in the entry.
        if (const json::Json* notes = item.find("notes")) {
            if (!notes->isArray()) throw Error("invalid_spec", "A pattern's \"notes\" is an array", "");
            for (const json::Json& note : notes->items) readNote(project, entry, note);
        }
        if (const json::Json* locks = item.find("locks")) {
            if (!locks->isArray()) throw Error("invalid_spec", "A pattern's \"locks\" is an array", "");
            for (const json::Json& lock : locks->items) readPatternLock(project, entry, lock);
        }
        entries.push_back(std::move(entry));
    }
    // Patterns are addressed by track and id, not by index, since each addPattern may have shifted
    // those added before it. A false result means the note arena shared by all Patterns is full.
    for (const PatternEntry& entry : entries)
        if (!setSteps(project, entry.track, entry.id, entry.steps.data(), static_cast<int>(entry.steps.size())))
            throw Error("invalid_spec", "Too many notes", "A Project holds " + std::to_string(kMaxNotes));
}

}  // namespace kelvo::spec
