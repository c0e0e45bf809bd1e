// Macros: naming, knob mappings, travel, the editing operations and the validator.
#include "sound/macros.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/arena.h"
#include "model/names.h"
#include "model/perceptual.h"
#include "model/shown_input.h"
#include "model/targets.h"
#include "sound/preset.h"

namespace kelvo::macros {

namespace {

// Edits and evaluates the Macros stored in a Track. The evaluating side turns a Macro value into
// an offset per target, sums the offsets for one parameter and Pad, and lets the perceptual
// functions apply the sum to the base value. The editing side checks its input before it writes.
// Lanes and Locks refer to a Macro by its index in the Track, so an operation that moves or drops
// indices passes an old-to-new mapping to the two rebuild helpers, where a negative result means
// the Macro is gone.
constexpr float kMaxAmount = 1000.0f;

int macroTotal(const Track& t) { return std::min<int>(t.macroCount, kMaxMacros); }

bool validMacro(const Project& p, int track, int macro) {
    return validTrack(track) && macro >= 0 && macro < macroTotal(p.tracks[track]);
}

bool isPadRow(const param::Info& info) { return info.scope == param::Scope::PAD; }

std::string namingMessage(std::string_view text) {
    return "A Macro's name is one word of up to " + std::to_string(kMaxNameLength) +
           " letters, digits, _ or -, starting with a letter, and not a parameter's key: " + shownInput(text);
}

std::string macroName(const Macro& m) { return nameText(m.name); }

// Repoint takes an old Macro index and returns the new one, or a negative number to drop the
// reference. Notes of other Tracks share the same array and are skipped.
template <typename Repoint>
void rebuildTrackLocks(Project& p, int track, Repoint repoint) {
    const int noteCount = std::min<int>(p.noteCount, kMaxNotes);
    for (int i = 0; i < noteCount; ++i) {
        if (p.notes[i].track == track) rebuildLocks(p.notes[i].note, repoint);
    }
}

// Re-points or clears each of the Track's Lanes on a Macro: `repoint` as for Locks.
template <typename Repoint>
void rebuildTrackLanes(Project& p, int track, Repoint repoint) {
    for (int i = 0; i < 8; ++i) {
        const int lane = laneIndex(track, i);
        const std::uint8_t target = p.lanes[lane].target;
        if (!isMacroByte(target)) continue;
        const int index = repoint(target - kFirstMacroLockByte);
        if (index < 0) {
            kelvo::clearLane(p, lane);
        } else {
            p.lanes[lane].target = static_cast<std::uint8_t>(kFirstMacroLockByte + index);
        }
    }
}

// The 16-bit position that keeps the Macro value when the polarity changes.
std::uint16_t reexpress(std::uint16_t stored, bool toBipolar) {
    // Unipolar positions span 0..1 and bipolar ones -1..1 over the same 16 bits. Going bipolar, 0
    // becomes 0.5 and is stored as 32768, and 65535 stays 65535.
    const double n = stored / 65535.0;
    double v;
    if (toBipolar) {
        v = (n + 1.0) / 2.0;
    } else {
        v = 2.0 * n - 1.0;
        // The bipolar centre, 32767.5, is not a whole number, so a value within one step of it
        // counts as zero. Negative values have no unipolar counterpart and clamp to 0.
        if (std::fabs(v) <= 1.0 / 65535.0) v = 0;
        v = std::clamp(v, 0.0, 1.0);
    }
    return static_cast<std::uint16_t>(std::round(v * 65535.0));
}

// The strict from < to keeps the divisor in travel above zero, and a NaN bound fails the
// comparisons.
bool windowOk(float from, float to) { return 0.0f <= from && from < to && to <= 1.0f; }

}  // namespace

float travel(float amount, float amountDown, float from, float to, float value) noexcept {
    const float a = std::fabs(value);
    // Written as a negation so that a NaN value also gives 0. With a window of 0.25..0.75 and
    // amount 12, value 0.5 gives factor 0.5 and offset 6.
    if (!(a > from)) return 0;
    const float factor = a >= to ? 1.0f : (a - from) / (to - from);
    // amountDown is used with its own sign: a mirrored target of 12 stores -12, so value -1 gives
    // -12.
    return factor * (value < 0 ? amountDown : amount);
}

float offsetOf(const Track& track, std::uint16_t param, int pad, const std::array<float, kMaxMacros>& values) {
    const int wantedPad = std::max(pad, 0);
    float sum = 0;
    for (int i = 0; i < macroTotal(track); ++i) {
        const Macro& m = track.macros[i];
        // The values come from the caller, so each is brought into its Macro's polarity range
        // before use.
        const float v = clampValue(m.bipolar != 0, values[i]);
        const int targets = std::min<int>(m.targetCount, kMaxMacroTargets);
        for (int k = 0; k < targets; ++k) {
            const MacroTarget& t = m.targets[k];
            if (t.param == param && t.pad == wantedPad) sum += travel(t.amount, t.amountDown, t.from, t.to, v);
        }
    }
    return sum;
}

// Finds by bisection the total offset that brings the base to wanted, then subtracts what the
// other Macros already add: a total of 7 with others at 3 gives 4. Returns 0 for input that is not
// finite and when others alone reach the wanted value.
float amountFor(const param::Info& info, float base, float others, float wanted) {
    if (!std::isfinite(base) || !std::isfinite(others) || !std::isfinite(wanted)) return 0;
    wanted = std::clamp(wanted, info.min, info.max);
    const float tolerance = std::max(std::fabs(wanted), 1.0f) * 1e-6f;
    if (std::fabs(perceptual::offset(info, base, others) - wanted) <= tolerance) return 0;
    const auto unit = perceptual::unitOf(info);
    const float l = perceptual::toPerc(unit, info.min);
    const float h = perceptual::toPerc(unit, info.max);
    const float b = perceptual::toPerc(unit, base);
    if (!std::isfinite(l) || !std::isfinite(h) || !std::isfinite(b) || l >= h) return 0;
    // The bracket reaches past both ends of the range as seen from the base. With l = 0, h = 10
    // and b = 4 it is -8.1 to 12.1, and the 0.01 margin keeps some room when the base sits on an
    // end.
    float lo = 2 * (l - b) - 0.01f * (h - l);
    float hi = 2 * (h - b) + 0.01f * (h - l);
    for (int i = 0; i < 60; ++i) {
        const float mid = (lo + hi) / 2;
        // The halving relies on perceptual::offset not falling as the offset grows.
        if (perceptual::offset(info, base, mid) < wanted) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const float u = (lo + hi) / 2;
    return std::fabs(u - others) < 1e-5f ? 0.0f : u - others;
}

float resulting(const Project& project, int track, const param::Info& info, int pad) {
    track = std::clamp(track, 0, kMaxTracks - 1);
    pad = std::clamp(pad, 0, kPadCount - 1);
    const float base = info.get(project, track, pad);
    const Track& t = project.tracks[track];
    // Targets of track parameters always carry Pad 0.
    const int targetPad = isPadRow(info) ? pad : 0;
    std::array<float, kMaxMacros> values{};
    for (int i = 0; i < macroTotal(t); ++i) values[i] = t.macros[i].value;
    return perceptual::offset(info, base, offsetOf(t, info.id, targetPad, values));
}

const char* unitName(const param::Info& info) {
    switch (perceptual::unitOf(info)) {
        case perceptual::Unit::OCTAVES: return "oct";
        case perceptual::Unit::DECIBELS:
        case perceptual::Unit::LEVEL: return "dB";
        case perceptual::Unit::TIME: return "×";
        default: break;
    }
    const char* unit = info.unit != nullptr ? info.unit : "";
    return std::strcmp(unit, "%") == 0 ? "" : unit;
}

int add(Project& project, int track, std::string_view text, bool bipolar, float value, std::string& message) {
    if (!validTrack(track)) {
        message = "No track " + std::to_string(track);
        return -1;
    }
    const std::string clean = cleanName(text);
    if (clean.empty()) {
        message = namingMessage(text);
        return -1;
    }
    Track& t = project.tracks[track];
    if (find(t, clean) >= 0) {
        message = "The sound already has a Macro named " + clean;
        return -1;
    }
    if (t.macroCount >= kMaxMacros) {
        message = "A sound holds at most " + std::to_string(kMaxMacros) + " Macros";
        return -1;
    }
    // The new Macro takes index macroCount. A Lane or Lock left pointing at that index would begin
    // to drive it, so stale references go first.
    prune(project, track);
    Macro m{};
    setName(m.name, clean);
    m.bipolar = bipolar ? 1 : 0;
    m.value = clampValue(bipolar, value);
    const int index = t.macroCount;
    t.macros[index] = m;
    t.macroCount = static_cast<std::uint8_t>(index + 1);
    return index;
}

void prune(Project& project, int track) {
    if (!validTrack(track)) return;
    const int count = macroTotal(project.tracks[track]);
    auto keep = [count](int k) { return k < count ? k : -1; };
    rebuildTrackLanes(project, track, keep);
    rebuildTrackLocks(project, track, keep);
}

bool rename(Project& project, int track, int macro, std::string_view text, std::string& message) {
    if (!validMacro(project, track, macro)) {
        message = "No such Macro";
        return false;
    }
    const std::string clean = cleanName(text);
    if (clean.empty()) {
        message = namingMessage(text);
        return false;
    }
    Track& t = project.tracks[track];
    for (int i = 0; i < macroTotal(t); ++i) {
        // The Macro itself is skipped, so renaming it to its present name succeeds. Lanes, Locks
        // and pins hold indices and need no change.
        if (i != macro && macroName(t.macros[i]) == clean) {
            message = "The sound already has a Macro named " + clean;
            return false;
        }
    }
    setName(t.macros[macro].name, clean);
    return true;
}

bool remove(Project& project, int track, int macro) {
    if (!validMacro(project, track, macro)) return false;
    // Removing Macro 1 of four maps 0 to 0, 1 to -1, 2 to 1 and 3 to 2, matching the shift of the
    // array below.
    auto shift = [macro](int k) { return k == macro ? -1 : (k > macro ? k - 1 : k); };
    rebuildTrackLanes(project, track, shift);
    rebuildTrackLocks(project, track, shift);

    Track& t = project.tracks[track];
    std::array<std::uint16_t, kMaxPins> pins{};
    int pinCount = 0;
    const int stored = std::min<int>(t.pinCount, kMaxPins);
    for (int i = 0; i < stored; ++i) {
        const int pin = t.pins[i];
        // Pins from kFirstMacroPin up hold a Macro index and follow the same mapping; lower ones
        // are copied as they are. The remaining pins close up in order, leaving zeros in the tail.
        if (pin >= kFirstMacroPin) {
            const int k = shift(pin - kFirstMacroPin);
            if (k < 0) continue;
            pins[pinCount++] = static_cast<std::uint16_t>(kFirstMacroPin + k);
        } else {
            pins[pinCount++] = t.pins[i];
        }
    }
    t.pins = pins;
    t.pinCount = static_cast<std::uint8_t>(pinCount);

    const int count = macroTotal(t);
    for (int i = macro; i + 1 < count; ++i) t.macros[i] = t.macros[i + 1];
    // After the shift the last Macro still stands in its old slot too; clearing it keeps the freed
    // slot empty.
    t.macros[count - 1] = Macro{};
    t.macroCount = static_cast<std::uint8_t>(count - 1);
    return true;
}

bool map(Project& project, int track, int macro, const param::Info& info, int pad, float amount, float amountDown,
         float from, float to, std::string& message) {
    if (!validMacro(project, track, macro)) {
        message = "No such Macro";
        return false;
    }
    Track& t = project.tracks[track];
    const std::string key = info.key != nullptr ? info.key : "";
    if (!targetable(info, static_cast<TrackKind>(t.kind), static_cast<SynthKind>(t.engine))) {
        message = "A Macro cannot move " + key +
                  " on this track: its targets are the sound's continuous values and the Sends";
        return false;
    }
    // A track parameter accepts any pad below 1 and stores it as 0, the value that offsetOf and
    // resulting look for.
    if (!isPadRow(info) && pad >= 1) {
        message = key + " takes no Pad";
        return false;
    }
    if (isPadRow(info) && (pad < 0 || pad >= kPadCount)) {
        message = key + " needs a Pad 0..7";
        return false;
    }
    if (!std::isfinite(amount) || std::fabs(amount) > kMaxAmount) {
        message = "The amount must be a number";
        return false;
    }
    Macro& m = t.macros[macro];
    // NaN asks for the mirror image: amount 5 gives -5 at the negative end. A unipolar Macro has
    // no negative end, so its amount there is forced to 0 before the check that follows.
    float down = std::isnan(amountDown) ? -amount : amountDown;
    if (m.bipolar == 0) down = 0;
    if (!std::isfinite(down) || std::fabs(down) > kMaxAmount) {
        message = "The amount at -100 % must be a number";
        return false;
    }
    if (!windowOk(from, to)) {
        message = "A window is FROM..TO with 0 <= FROM < TO <= 1";
        return false;
    }
    const auto targetPad = static_cast<std::uint8_t>(std::max(pad, 0));
    const int count = std::min<int>(m.targetCount, kMaxMacroTargets);
    // A target already mapped is overwritten in place. This search runs before the limit is
    // tested, so a full Macro can still have its targets changed.
    for (int k = 0; k < count; ++k) {
        MacroTarget& existing = m.targets[k];
        if (existing.param == info.id && existing.pad == targetPad) {
            existing.amount = amount;
            existing.amountDown = down;
            existing.from = from;
            existing.to = to;
            return true;
        }
    }
    if (count >= kMaxMacroTargets) {
        message = "A Macro moves at most " + std::to_string(kMaxMacroTargets) + " parameters";
        return false;
    }
    m.targets[count] = MacroTarget{.param = info.id,
                                   .pad = targetPad,
                                   .reserved = 0,
                                   .amount = amount,
                                   .amountDown = down,
                                   .from = from,
                                   .to = to};
    m.targetCount = static_cast<std::uint8_t>(count + 1);
    return true;
}

bool unmap(Project& project, int track, int macro, const param::Info& info, int pad) {
    if (!validMacro(project, track, macro)) return false;
    Macro& m = project.tracks[track].macros[macro];
    const int wantedPad = std::max(pad, 0);
    const int count = std::min<int>(m.targetCount, kMaxMacroTargets);
    for (int k = 0; k < count; ++k) {
        if (m.targets[k].param != info.id || m.targets[k].pad != wantedPad) continue;
        for (int j = k; j + 1 < count; ++j) m.targets[j] = m.targets[j + 1];
        m.targets[count - 1] = MacroTarget{};
        m.targetCount = static_cast<std::uint8_t>(count - 1);
        return true;
    }
    return false;
}

bool setValue(Project& project, int track, int macro, float value) {
    if (!validMacro(project, track, macro) || !std::isfinite(value)) return false;
    Macro& m = project.tracks[track].macros[macro];
    m.value = clampValue(m.bipolar != 0, value);
    return true;
}

bool setBipolar(Project& project, int track, int macro, bool bipolar) {
    if (!validMacro(project, track, macro)) return false;
    Macro& m = project.tracks[track].macros[macro];
    // Returns false when the polarity already matches; converting the stored positions a second
    // time would distort them.
    if ((m.bipolar != 0) == bipolar) return false;
    m.bipolar = bipolar ? 1 : 0;
    m.value = clampValue(bipolar, m.value);
    // The amounts at the negative end are derived anew, so a separately set amountDown does not
    // survive a change of polarity.
    for (auto& target : m.targets) target.amountDown = bipolar ? -target.amount : 0.0f;
    // Keep the unused target slots exactly empty (-0.0 is not the empty target).
    for (int k = std::min<int>(m.targetCount, kMaxMacroTargets); k < kMaxMacroTargets; ++k) m.targets[k].amountDown = 0;

    const auto byte = static_cast<std::uint8_t>(kFirstMacroLockByte + macro);
    const int pointCount = std::min<int>(project.pointCount, kMaxLanePoints);
    for (int i = 0; i < 8; ++i) {
        const AutomationLane& lane = project.lanes[laneIndex(track, i)];
        if (lane.target != byte) continue;
        // A Lane's points are a slice of the shared lanePoints array; the end is capped to the
        // points in use.
        const int end = std::min<int>(lane.first + lane.count, pointCount);
        for (int p = lane.first; p < end; ++p) {
            LanePoint& point = project.lanePoints[p];
            // A rest point carries no value and is stored as 0.
            if ((point.flags & 1) == 0) point.value = reexpress(point.value, bipolar);
        }
    }
    const int noteCount = std::min<int>(project.noteCount, kMaxNotes);
    for (int n = 0; n < noteCount; ++n) {
        if (project.notes[n].track != track) continue;
        for (Lock& lock : project.notes[n].note.locks) {
            // Target 0 marks the end of a note's Locks.
            if (lock.target == 0) break;
            if (lock.target == byte) lock.value = reexpress(lock.value, bipolar);
        }
    }
    return true;
}

void follow(Project& project, int track, const Track& before) {
    if (!validTrack(track)) return;
    const Track& now = project.tracks[track];
    const int beforeCount = macroTotal(before);
    // `now` is read while Lanes and Locks change; the Track itself is never written here.
    auto byName = [&](int k) { return k < beforeCount ? find(now, macroName(before.macros[k])) : -1; };
    rebuildTrackLanes(project, track, byName);
    rebuildTrackLocks(project, track, byName);
}

}  // namespace kelvo::macros
