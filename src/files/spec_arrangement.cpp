// Writing Patterns, notes, Locks, Clips and lanes into the project spec, and Lock values in units.
#include "files/spec_arrangement.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>

#include "files/spec_error.h"
#include "files/spec_write.h"
#include "model/arena.h"
#include "model/registry.h"
#include "model/targets.h"
#include "sound/macros.h"

namespace kelvo::spec {

namespace {

// Turns parts of a Project into JSON spec entries and converts Lock values between the stored
// 16-bit position and the target's own unit. patternJson walks a Pattern's notes and hands them to
// noteJson, which sends their Locks through lockValueJson; laneJson takes its points from
// pointsJson. lockValueJson checks its result with unitToValue01, the reverse conversion, so the
// two must be changed together. A target code is the target number plus one, and 0 means no
// target.
constexpr int kPitchCode = automation::kPitchTarget + 1;  // 12
constexpr int kDecayCode = 18;                            // DECAY, a hit's Pad decay on Drums
constexpr int kFirstMacroCode = macros::kFirstMacroLockByte;
constexpr int kLastMacroCode = kFirstMacroCode + kMaxMacros - 1;

bool isDrums(const Track& track) { return track.kind == static_cast<std::uint8_t>(TrackKind::DRUMS); }

double roundTo(double x, double scale) { return std::round(x * scale) / scale; }

// Stored 16-bit form of a position: rounded half away from zero.
long storedOf(double position) { return std::lround(position * 65535.0); }

// "%.*f" of a value, read back, independent of the process locale.
double fixedText(double value, int places) {
    char text[64];
    const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, places);
    // NaN fails the comparisons in pointValue and shortestDecimal, so a value that cannot be
    // printed is passed over and the next number of places is tried.
    if (printed.ec != std::errc()) return std::nan("");
    double back = 0;
    std::from_chars(text, printed.ptr, back);
    return back;
}

// The shortest decimal that the lane reader (times 65535, rounded half away from zero) takes back
// to v. The interval of shortestDecimal keeps a 1e-12 margin from both half-way points, which
// would write 32768 as 0.50001 although 0.5 reads back to it; so the lower half-way point itself
// is tried first, and the interval is the fallback.
double pointValue(std::uint16_t v) {
    if (v == 0) return 0;
    if (v == 65535) return 1;
    // The lowest position that still rounds to v; ceil then gives the smallest decimal of the
    // given places not below it. For v = 1, 0.0001 reads back as 6.5535, so 7, and is rejected;
    // 0.00001 gives 0.65535, which rounds to 1.
    const double lo = (v - 0.5) / 65535;
    double scale = 1;
    for (int places = 1; places <= 12; ++places) {
        scale *= 10;
        const double candidate = fixedText(std::ceil(lo * scale) / scale, places);
        if (std::round(candidate * 65535.0) == v) return candidate;
    }
    return shortestDecimal(lo + 1e-12, (v + 0.5) / 65535 - 1e-12);
}

}  // namespace

json::Json noteJson(const Project& project, int track, int step, const Note& note, int slot) {
    json::Json entry = json::Json::object();
    entry.set("step", step);
    // The writer takes any Project: a note on a track number past the last slot reads as melodic.
    static const Track kNoTrack{};
    const Track& t = track >= 0 && track < kMaxTracks ? project.tracks[track] : kNoTrack;
    // On a Drums track the pitch is the Pad number; a pitch of kPadCount or more has no Pad and is
    // still written, as a plain pitch.
    if (isDrums(t) && note.pitch < kPadCount) {
        entry.set("pad", static_cast<int>(note.pitch));
    } else {
        entry.set("pitch", static_cast<int>(note.pitch));
    }
    if (note.velocity != 100) entry.set("velocity", static_cast<int>(note.velocity));
    if (note.length != 192) entry.set("length", static_cast<int>(note.length));
    if (note.nudge != 0) entry.set("nudge", static_cast<int>(note.nudge));
    if (note.flags & 0x01) entry.set("slide", true);
    if (note.flags & 0x02) entry.set("accent", true);
    // Bits 2 and 3 hold the ratchet count less one, so 0x08 writes 3. The upper four bits hold the
    // chance, 1..15, and 0 leaves the key out.
    if (note.flags & 0x0c) entry.set("ratchet", ((note.flags >> 2) & 3) + 1);
    if (note.flags & 0xf0) entry.set("chance", note.flags >> 4);
    if (note.locks[0].target != 0) {
        json::Json locks = json::Json::array();
        for (const Lock& lock : note.locks) {
            // Locks are packed from the front: the first one with target 0 ends the list.
            if (lock.target == 0) break;
            json::Json l = json::Json::object();
            l.set("target", automation::targetName(project, track, lock.target - 1));
            lockValueJson(l, lock, t);
            locks.append(std::move(l));
        }
        entry.set("locks", std::move(locks));
    }
    if (slot != -1) entry.set("slot", slot);
    return entry;
}

json::Json patternJson(const Project& project, const Pattern& pattern) {
    json::Json entry = json::Json::object();
    entry.set("track", static_cast<int>(pattern.track));
    entry.set("id", static_cast<int>(pattern.id));
    entry.set("length", static_cast<int>(pattern.length));
    const bool drums = pattern.track < kMaxTracks && isDrums(project.tracks[pattern.track]);
    const Range range = patternNotes(project, pattern.track, pattern.id);
    json::Json notes = json::Json::array();
    // The slots of the current Step as the builder fills them, to tell which slots it would choose.
    Step image;
    int imageStep = -1;
    // Needs the notes of one Step to stand next to each other, since image starts afresh whenever
    // the Step number changes.
    for (int i = range.first; i < range.second; ++i) {
        const PatternNote& stored = project.notes[i];
        if (stored.step != imageStep) {
            image = Step{};
            imageStep = stored.step;
        }
        // Stays -1 when no slot can be foretold: a Drums pitch without a Pad, or a Step whose
        // slots all hold other pitches. The note then carries its slot explicitly.
        int placed = -1;
        if (drums) {
            if (stored.note.pitch < kPadCount) placed = stored.note.pitch;
        } else {
            for (int s = 0; s < kSlotsPerStep; ++s) {
                const Note& held = image.notes[s];
                // The first slot that is empty (velocity 0) or already holds the pitch wins. With
                // pitch 60 in slot 0, a 64 stored in slot 1 needs no key, while a 64 stored in
                // slot 2 is written with slot 2.
                if (held.velocity == 0 || held.pitch == stored.note.pitch) {
                    placed = s;
                    break;
                }
            }
        }
        // Filled at the stored slot, not the foretold one, because the next notes of the Step must
        // be judged against where this one really sits.
        if (stored.slot < kSlotsPerStep) image.notes[stored.slot] = stored.note;
        notes.append(
            noteJson(project, pattern.track, stored.step, stored.note, stored.slot == placed ? -1 : stored.slot));
    }
    if (!notes.items.empty()) entry.set("notes", std::move(notes));
    return entry;
}

// Macro, PITCH and Drums DECAY codes have their own scales and must be tested before the registry
// lookup; on a melodic track code 18 goes on to its registry row. The range tests negate "inside
// the range", so NaN is refused as well.
double unitToValue01(int code, bool drums, const Track* track, double value) {
    if (code >= kFirstMacroCode && code <= kLastMacroCode) {
        const int m = code - kFirstMacroCode;
        // Without a Track, or for a Macro it does not have, the range is 0..1.
        const bool bipolar = track != nullptr && m < track->macroCount && track->macros[m].bipolar != 0;
        if (!(value <= 1 && value >= (bipolar ? -1 : 0))) {
            throw Error("out_of_range", std::string("A Macro's value is ") + (bipolar ? "-1..1 (bipolar)" : "0..1"),
                        "");
        }
        return macros::toNormalized(bipolar, static_cast<float>(value));
    }
    if (code == kPitchCode) {
        if (!(std::fabs(value) <= 24)) throw Error("out_of_range", "PITCH lock is -24..24 semitones", "");
        // -24 gives 0, 0 gives 0.5 and 12 gives 0.75.
        return (value + 24) / 48;
    }
    if (code == kDecayCode && drums) {
        if (!(value >= 0 && value <= 1))
            throw Error("out_of_range", "A hit's DECAY lock is 0..1 (its Pad's decay)", "");
        return value;
    }
    const param::Info* row = code >= 1 ? automation::targetInfo(code - 1) : nullptr;
    if (row == nullptr) throw Error("invalid_spec", "This target takes value01", "");
    // Beyond a float's range the conversion itself would be undefined; such a value is out of range anyway.
    const bool fits = std::fabs(value) <= FLT_MAX;
    const float v = fits ? static_cast<float>(value) : 0.0f;
    if (!fits || !param::inRange(*row, v)) {
        const char* name = automation::targetName(code - 1);
        std::string hint = "Range " + json::numberText(true, row->min) + ".." + json::numberText(true, row->max);
        if (row->unit[0] != '\0') hint += std::string(" ") + row->unit;
        throw Error("out_of_range",
                    std::string("Out of range: ") + (name ? name : "") + "=" + json::numberText(false, value), hint);
    }
    return param::toNormalized(*row, v);
}

// Computes the unit value, converts it back and keeps it only if the same 16-bit value results.
// For PITCH, 32768 rounds to 0 semitones, which goes back to 0.5 and so to 32768: value 0 is
// written. 32767 also rounds to 0 but comes back as 32768, so it is written as value01.
void lockValueJson(json::Json& entry, const Lock& lock, const Track& track) {
    const double p = lock.value / 65535.0;
    const int code = lock.target;
    const bool drums = isDrums(track);
    json::Json x;
    if (code == kPitchCode) {
        x = json::Json(roundTo(p * 48 - 24, 1000));
    } else if (code == kDecayCode && drums) {
        x = json::Json(roundTo(p, 10000));
    } else if (code >= kFirstMacroCode && code <= kLastMacroCode && code - kFirstMacroCode < track.macroCount) {
        // A Macro value is a float; written as one so it reads back as the same float.
        x = json::Json(
            macros::fromNormalized(track.macros[code - kFirstMacroCode].bipolar != 0, static_cast<float>(p)));
    } else if (const param::Info* row = code >= 1 ? automation::targetInfo(code - 1) : nullptr) {
        const float v = param::fromNormalized(*row, static_cast<float>(p));
        const bool continuous = row->curve == param::Curve::LINEAR || row->curve == param::Curve::LOG;
        x = continuous ? json::Json(v) : json::Json(static_cast<double>(v));
    }
    // x is not a number when the target has no unit form here. A rounded value may also fall
    // outside the range; the Error this raises just means that value01 is used.
    if (x.isNumber()) {
        try {
            if (storedOf(unitToValue01(code, drums, &track, x.number)) == lock.value) {
                entry.set("value", std::move(x));
                return;
            }
        } catch (const Error&) {
        }
    }
    entry.set("value01", p);
}

json::Json clipJson(const Clip& clip) {
    json::Json entry = json::Json::object();
    entry.set("track", static_cast<int>(clip.track));
    entry.set("at", clip.start);
    entry.set("pattern", static_cast<int>(clip.pattern));
    entry.set("length", clip.length);
    if (clip.offset != 0) entry.set("offset", static_cast<int>(clip.offset));
    if (clip.repeats != 0) entry.set("repeats", true);
    return entry;
}

bool lanePresent(const Project& project, int lane) {
    const AutomationLane& l = project.lanes[lane];
    const Range points = lanePoints(project, lane);
    return l.enabled || l.target != 0 || points.second > points.first;
}

json::Json laneJson(const Project& project, int lane, PointsAs points) {
    const AutomationLane& l = project.lanes[lane];
    json::Json entry = json::Json::object();
    // Below the master lanes, eight lanes in a row belong to one owner, Tracks first and then
    // buses: lane 13 is lane 5 of Track 1.
    const bool master = lane >= kPerformanceLaneFirst;
    const int owner = lane / 8;
    if (!master) {
        if (owner < kMaxTracks) {
            entry.set("track", owner);
        } else {
            entry.set("bus", busKey(owner - kMaxTracks));
        }
    }
    entry.set("lane", master ? lane - kPerformanceLaneFirst : lane % 8);
    if (l.target == 0) {
        entry.set("target", json::Json());
    } else if (master) {
        const char* name = automation::performanceEffectName(l.target - 1);
        entry.set("target", name ? name : "");
    } else {
        entry.set("target", automation::targetName(project, owner, l.target - 1));
    }
    if (!l.enabled) entry.set("enabled", false);
    if (points == PointsAs::Count) {
        const Range range = lanePoints(project, lane);
        entry.set("points", range.second - range.first);
    } else {
        entry.set("points", pointsJson(project, lane));
    }
    return entry;
}

json::Json pointsJson(const Project& project, int lane) {
    json::Json list = json::Json::array();
    const Range range = lanePoints(project, lane);
    for (int i = range.first; i < range.second; ++i) {
        const LanePoint& point = project.lanePoints[i];
        json::Json pair = json::Json::array();
        // Time is stored in sixteenths of a Song step, so 24 is written as 1.5.
        pair.append(point.time * 0.0625);
        if (point.flags & 1) {
            pair.append(json::Json());
        } else {
            pair.append(pointValue(point.value));
        }
        list.append(std::move(pair));
    }
    return list;
}

// Tries the smallest decimal not below lo at each number of places. For 0.234..0.26 one place
// gives 0.3, which is too high, and two places give 0.24, which fits.
double shortestDecimal(double lo, double hi) {
    double scale = 1;
    for (int places = 1; places <= 12; ++places) {
        scale *= 10;
        const double back = fixedText(std::ceil(lo * scale) / scale, places);
        if (back >= lo && back <= hi) return back;
    }
    return (lo + hi) / 2;
}

}  // namespace kelvo::spec
