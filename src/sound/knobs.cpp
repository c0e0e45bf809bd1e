// Knob codes: rows, values, targets, Lane values, knob recording and the record button's pulse.
#include "sound/knobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "edit/workspace.h"
#include "model/targets.h"
#include "sound/macros.h"

namespace kelvo::knobs {
namespace {

// One fixed knob of the panel: the registry key it stands for and the track target it drives.
struct Panel {
    int code = kEmpty;
    const char* key = "";
    int target = -1;     // automation target on a track, -1 for none
    bool drums = false;  // the target applies on a Drums track too
};

// Each code except 74 also needs its case in panelField; without one, trackValue would read 0 and
// setTrackValue would write nothing. A row without a target can be turned but has no Lane, and one
// without `drums` gets no target on a Drums track.
constexpr Panel kPanel[] = {
    {.code = 0, .key = "pad_pitch"},
    {.code = 1, .key = "pad_decay"},
    {.code = 2, .key = "pad_tone"},
    {.code = 3, .key = "pad_level"},
    {.code = 11, .key = "cutoff", .target = 4},
    {.code = 12, .key = "resonance", .target = 5},
    {.code = 13, .key = "attack", .target = 27},
    {.code = 14, .key = "decay", .target = 17},
    {.code = 15, .key = "sustain"},
    {.code = 16, .key = "release", .target = 28},
    {.code = 17, .key = "filter_env", .target = 10},
    {.code = 18, .key = "lfo_rate", .target = 20},
    {.code = 19, .key = "lfo_depth", .target = 14},
    {.code = 40, .key = "level", .target = 6, .drums = true},
    {.code = 41, .key = "pan", .target = 7, .drums = true},
    {.code = 42, .key = "send_1", .target = 8, .drums = true},
    {.code = 43, .key = "send_2", .target = 9, .drums = true},
    {.code = 60, .key = "engine1", .target = 0},
    {.code = 61, .key = "engine2", .target = 1},
    {.code = 62, .key = "engine3", .target = 2},
    {.code = 63, .key = "engine4", .target = 3},
    {.code = 70, .key = "timbre_attack"},
    {.code = 71, .key = "timbre_decay"},
    {.code = 72, .key = "timbre_sustain"},
    {.code = 73, .key = "timbre_release"},
    {.code = 74, .key = "voice_mode"},
    {.code = 75, .key = "glide", .target = 19},
    {.code = 76, .key = "velocity_brightness"},
    {.code = 77, .key = "timbre_amount"},
};
static_assert(std::size(kPanel) == 29, "4 Pad, 9 filter/envelope/LFO, 4 mix, 4 engine and 8 voice knobs");

const Panel* panel(int code) {
    for (const Panel& p : kPanel)
        if (p.code == code) return &p;
    return nullptr;
}

// The Track field a panel code reads and writes; null for voice mode (a byte) and other codes.
template <class T>
auto panelField(T& t, int code, int pad) -> decltype(&t.cutoff) {
    // The pad is used as an index unchecked, so callers pass it through clampPad first. A const
    // Track yields a pointer to const, which lets reading and writing share this one table.
    switch (code) {
        case 0: return &t.drumPitch[pad];
        case 1: return &t.drumDecay[pad];
        case 2: return &t.drumTone[pad];
        case 3: return &t.drumLevel[pad];
        case 11: return &t.cutoff;
        case 12: return &t.resonance;
        case 13: return &t.attack;
        case 14: return &t.decay;
        case 15: return &t.sustain;
        case 16: return &t.release;
        case 17: return &t.filterEnv;
        case 18: return &t.lfoRate;
        case 19: return &t.lfoDepth;
        case 40: return &t.level;
        case 41: return &t.pan;
        case 42: return &t.send1;
        case 43: return &t.send2;
        case 60:
        case 61:
        case 62:
        case 63: return &t.engineParams[code - 60];
        case 70: return &t.timbreAttack;
        case 71: return &t.timbreDecay;
        case 72: return &t.timbreSustain;
        case 73: return &t.timbreRelease;
        case 75: return &t.glideSeconds;
        case 76: return &t.velocityBrightness;
        case 77: return &t.timbreAmount;
        default: return nullptr;
    }
}

constexpr int kVoiceModeCode = 74;
using automation::kPitchTarget;

int clampTrack(int track) { return std::clamp(track, 0, kMaxTracks - 1); }
int clampPad(int pad) { return std::clamp(pad, 0, kPadCount - 1); }

// These targets hold 0..1 on both the knob and the Lane, so toLane and fromLane need no registry
// row for them.
bool plainTarget(int target) {
    return (target >= 0 && target <= 3) ||
           (target >= automation::kFirstMacroTarget && target <= automation::kLastMacroTarget);
}

}  // namespace

// Null for a code outside the registry range, which lets callers use the result itself to tell
// registry knobs from panel knobs.
const param::Info* registryInfo(int code) {
    if (!isRegistryCode(code)) return nullptr;
    return param::find(static_cast<std::uint16_t>(code - kFirstRegistryCode));
}

const param::Info* infoOf(int code) {
    if (isRegistryCode(code)) return registryInfo(code);
    const Panel* p = panel(code);
    return p != nullptr ? param::find(p->key) : nullptr;
}

float trackValue(const Project& project, int track, int pad, int code) {
    track = clampTrack(track);
    const Track& t = project.tracks[track];
    if (isMacroCode(code)) {
        const int m = code - kFirstMacroCode;
        // The smaller of the Track's count and the array size is the limit, so a count that is too
        // large cannot lead past the array.
        if (m >= std::min<int>(t.macroCount, kMaxMacros)) return 0;
        return macros::toNormalized(t.macros[m].bipolar != 0, t.macros[m].value);
    }
    pad = clampPad(pad);
    if (const param::Info* row = registryInfo(code)) return row->get(project, track, pad);
    // Voice mode is a byte and panelField only hands out floats, so it is answered apart.
    if (code == kVoiceModeCode) return static_cast<float>(t.voiceMode);
    if (const float* field = panelField(t, code, pad)) return *field;
    return 0;
}

void setTrackValue(Project& project, int track, int pad, int code, float value) {
    // A value that is not finite is dropped here, before any of the flags below can change.
    if (!std::isfinite(value)) return;
    track = clampTrack(track);
    Track& t = project.tracks[track];
    if (isMacroCode(code)) {
        const int m = code - kFirstMacroCode;
        if (m < std::min<int>(t.macroCount, kMaxMacros))
            macros::setValue(project, track, m, macros::fromNormalized(t.macros[m].bipolar != 0, value));
        return;
    }
    pad = clampPad(pad);
    // The drawbarCustom flag follows what was written last: rows 191 to 198 set it, while on the
    // ORGAN engine rows 101 and 102, or panel codes 60 and 61, reset it.
    const bool organ = t.engine == static_cast<std::uint8_t>(SynthKind::ORGAN);
    if (const param::Info* row = registryInfo(code)) {
        if (row->id >= 191 && row->id <= 198) t.drawbarCustom = 1;
        if (organ && (row->id == 101 || row->id == 102)) t.drawbarCustom = 0;
        // Writing any row from 157 to 160 also switches filterAdsr on.
        if (row->id >= 157 && row->id <= 160) t.filterAdsr = 1;
        row->set(project, track, pad, std::clamp(value, row->min, row->max));
        return;
    }
    if (organ && (code == 60 || code == 61)) t.drawbarCustom = 0;
    if (code == kVoiceModeCode) {
        // Clamped before rounding, so a huge value never reaches the byte conversion.
        t.voiceMode = static_cast<std::uint8_t>(std::round(std::clamp(value, 0.0f, 3.0f)));
        return;
    }
    // Unlike a registry row, a panel field is stored as given, so the caller must keep the value
    // in the knob's range.
    if (float* field = panelField(t, code, pad)) *field = value;
}

int target(const Project& project, int code, int row) {
    // A row can also name a bus or the master. Those are counted from kBusLaneOwnerI, and the knob
    // is matched by its registry row, so panel and registry codes both work.
    if (row >= kBusLaneOwnerI && row <= kMasterLaneOwner)
        return automation::busTarget(project, row - kBusLaneOwnerI, infoOf(code));
    if (row < 0 || row >= kMaxTracks) return -1;
    const Track& t = project.tracks[row];
    const bool drums = t.kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
    if (isMacroCode(code)) {
        const int m = code - kFirstMacroCode;
        return m < std::min<int>(t.macroCount, kMaxMacros) ? automation::kFirstMacroTarget + m : -1;
    }
    if (isRegistryCode(code)) {
        const param::Info* info = registryInfo(code);
        if (info == nullptr || info->scope != param::Scope::TRACK) return -1;
        // A Drums track accepts only rows that apply to any kind of track.
        if (drums && info->applies != param::Applies::ANY) return -1;
        return automation::targetOf(info);
    }
    const Panel* p = panel(code);
    if (p == nullptr || (drums && !p->drums)) return -1;
    return p->target;
}

std::pair<int, int> lane(const Project& project, int code, int row) { return {0, target(project, code, row)}; }

int automationLane(const Project& project, int row, int target) {
    // A negative target means the knob drives nothing, so no Lane is looked up.
    return target < 0 ? -1 : workspace::laneFor(project, row, target);
}

edit::Result clearAutomation(Project& project, int row, int target) {
    return workspace::clearLane(project, row, target);
}

float toLane(int target, float value) {
    if (!std::isfinite(value)) return 0;
    if (plainTarget(target)) return std::clamp(value, 0.0f, 1.0f);
    // Pitch spans 48 semitones around the middle: 0 gives 0.5 and 12 gives 0.75. fromLane reverses
    // this.
    if (target == kPitchTarget) return std::clamp(value / 48.0f + 0.5f, 0.0f, 1.0f);
    const param::Info* row = automation::targetInfo(target);
    if (row == nullptr) return 0;
    // Clamped to the row's range before the conversion and to 0..1 after it, so the result fits a
    // Lane whatever the row's curve returns.
    return std::clamp(param::toNormalized(*row, std::clamp(value, row->min, row->max)), 0.0f, 1.0f);
}

float fromLane(int target, float v) {
    // Unlike toLane, which answers 0 at once, a value that is not finite counts as the bottom of
    // the range and still goes through the target's scale, so pitch gives -24.
    v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    if (plainTarget(target)) return v;
    if (target == kPitchTarget) return (v - 0.5f) * 48.0f;
    const param::Info* row = automation::targetInfo(target);
    return row != nullptr ? param::fromNormalized(*row, v) : 0.0f;
}

edit::Result record(Project& project, int row, int target, double from, double to, float fromValue, float toValue) {
    constexpr const char* kInvalid = "Invalid recording segment";
    // A segment of no length (from equal to to) passes; only one running backwards is refused.
    if (!std::isfinite(from) || !std::isfinite(to) || from < 0 || to < from || !std::isfinite(fromValue) ||
        !std::isfinite(toValue))
        return edit::Result::refused(kInvalid);
    const edit::Result r = workspace::drawLane(project, row, target, from, fromValue, to, toValue);
    // Matched by the exact text of the message: if drawLane's wording changes, its own message
    // reaches the caller instead of this one.
    if (!r.ok && std::strcmp(r.message, "Invalid lane point") == 0) return edit::Result::refused(kInvalid);
    return r;
}

bool Recorder::cycleStart(const Transport& previous, const Transport& now) {
    if (!now.playing) return false;
    // While playing, a position behind the previous one means the transport wrapped; the small
    // margin keeps rounding noise from counting as a wrap.
    if (previous.playing) return now.step + 1e-9 < previous.step;
    // After a stop, only a start within the first step counts: with begin at 16, step 16.5 does
    // and step 18 does not.
    return now.step - now.begin < 1;
}

// Answers 1 when recording begins, 2 when it ends, 3 when a new cycle starts during it, and 0
// otherwise. Meant to be called with each new transport state, since a wrap shows only against the
// state before it.
int Recorder::advance(bool armed, bool held, const Transport& now) {
    int answer = 0;
    if (!armed || !now.playing) {
        // The answer is taken before on_ is cleared, so the end is reported once and later calls
        // give 0.
        if (on_) answer = 2;
        on_ = false;
    } else if (on_) {
        // A wrap that happens while held is not reported later, because last_ moves on regardless.
        if (!held && cycleStart(last_, now)) answer = 3;
    } else {
        on_ = true;
        answer = 1;
    }
    last_ = now;
    return answer;
}

float pulse(double position) {
    constexpr double kRise = 0.9816843611112658;    // 1 - e^-4
    constexpr double kFloor = 0.01831563888873418;  // e^-4
    if (!std::isfinite(position)) position = 0;
    const double quarter = position / 4;
    // Subtracting the floor keeps the phase in 0..1 for negative positions too: -1 gives 0.75.
    const double phase = quarter - std::floor(quarter);
    // One beat of the pulse spans 4 units of position. The level climbs in a straight line from
    // e^-4 to 1 over the first twentieth, then decays back to e^-4, so consecutive beats join
    // without a jump.
    const double level = phase < 0.05 ? phase * kRise / 0.05 + kFloor : std::exp(-4 * (phase - 0.05) / 0.95);
    // Squeezed into the upper half, so the result runs from about 0.51 to 1; position 2.1 has
    // phase 0.525 and level e^-2, which gives about 0.57.
    return static_cast<float>(level * 0.5 + 0.5);
}

}  // namespace kelvo::knobs
