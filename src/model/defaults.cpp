// Default Tracks, engine starting sounds, Sample references and free Track names.
#include "model/defaults.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "model/names.h"

namespace kelvo {
namespace {

// Supplies what a Track begins with: kind defaults, a starting sound per engine, a Sample
// reference and a name not yet in use. The engine sounds sit in a constant table indexed by engine
// number, and switching engines copies one row over the Track. The Sample functions write the four
// engine parameters again, so they belong after an engine switch. The name search and the content
// check only read the Project.
struct EngineStart {
    std::array<float, 4> engineParams;
    float cutoff, resonance, attack, decay, sustain, release, filterEnv;
};

// Row order is the engine number: setSynthKind indexes this table with the kind's value, so a row
// out of place gives an engine another one's sound.
constexpr EngineStart kEngineStarts[] = {
    {.engineParams = {0.667f, 0.2f, 0.15f, 0.15f},
     .cutoff = 4500,
     .resonance = 0.12f,
     .attack = 0.008f,
     .decay = 0.6f,
     .sustain = 0.75f,
     .release = 0.22f,
     .filterEnv = 0.15f},
    {.engineParams = {0.5f, 0.5f, 0.5f, 0},
     .cutoff = 12000,
     .resonance = 0.12f,
     .attack = 0.08f,
     .decay = 0.6f,
     .sustain = 0.75f,
     .release = 0.7f,
     .filterEnv = 0.08f},
    {.engineParams = {0.5f, 0.5f, 0.5f, 0.5f},
     .cutoff = 12000,
     .resonance = 0.12f,
     .attack = 0.002f,
     .decay = 1.2f,
     .sustain = 0,
     .release = 0.45f,
     .filterEnv = 0.08f},
    {.engineParams = {0.5f, 0.5f, 0, 0.25f},
     .cutoff = 9000,
     .resonance = 0.12f,
     .attack = 0.003f,
     .decay = 0.6f,
     .sustain = 1,
     .release = 0.12f,
     .filterEnv = 0},
    {.engineParams = {0.5f, 0.5f, 0.5f, 0},
     .cutoff = 12000,
     .resonance = 0.12f,
     .attack = 0.035f,
     .decay = 0.6f,
     .sustain = 0.75f,
     .release = 0.65f,
     .filterEnv = 0.08f},
    {.engineParams = {0.5f, 0.5f, 0.5f, 0.5f},
     .cutoff = 12000,
     .resonance = 0.12f,
     .attack = 0.04f,
     .decay = 0.6f,
     .sustain = 0.75f,
     .release = 0.55f,
     .filterEnv = 0.08f},
    {.engineParams = {0.2f, 0.3f, 0.3f, 0.5f},
     .cutoff = 9000,
     .resonance = 0.1f,
     .attack = 0.02f,
     .decay = 0.6f,
     .sustain = 0.8f,
     .release = 0.3f,
     .filterEnv = 0},
    {.engineParams = {0.45f, 0.35f, 0.5f, 0.3f},
     .cutoff = 14000,
     .resonance = 0.1f,
     .attack = 0.001f,
     .decay = 0.9f,
     .sustain = 0.5f,
     .release = 0.3f,
     .filterEnv = 0},
    {.engineParams = {0.55f, 0.35f, 0.3f, 0.5f},
     .cutoff = 14500,
     .resonance = 0.12f,
     .attack = 0.006f,
     .decay = 0.7f,
     .sustain = 0.65f,
     .release = 0.2f,
     .filterEnv = 0},
    {.engineParams = {0.5f, 0.5f, 0.5f, 0},
     .cutoff = 20000,
     .resonance = 0,
     .attack = 0.001f,
     .decay = 1.2f,
     .sustain = 1,
     .release = 0.3f,
     .filterEnv = 0},
    {.engineParams = {0, 0, 0.05f, 1},
     .cutoff = 20000,
     .resonance = 0,
     .attack = 0.001f,
     .decay = 1,
     .sustain = 1,
     .release = 0.08f,
     .filterEnv = 0},
};
// The array takes its size from its rows, so without this check a missing row would make
// setSynthKind read past the end.
static_assert(std::size(kEngineStarts) == kSynthKindCount);

// The same four values as in the last row of kEngineStarts; a change to one calls for the same
// change in the other.
constexpr std::array<float, 4> kSampleEngineParams{0, 0, 0.05f, 1};  // START, LOOP, FADE, END

// Looks at active Tracks only, so a name left on an inactive one is free. The comparison is exact,
// including upper and lower case.
bool nameTaken(const Project& project, const std::string& candidate, int except) {
    int active = activeTrackCount(project);
    for (int i = 0; i < active; ++i)
        if (i != except && nameText(project.tracks[i].name) == candidate) return true;
    return false;
}

std::string joinName(std::string stem, const std::string& suffix) {
    // Stem, space and suffix must fit in 12 characters, and the stem gives way. "Soft Pad Lo" with
    // "10" is cut to 9 characters, loses the trailing space and becomes "Soft Pad 10".
    if (stem.size() + 1 + suffix.size() > 12) stem.resize(suffix.size() >= 11 ? 0 : 11 - suffix.size());
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    return stem.empty() ? suffix : stem + " " + suffix;
}

}  // namespace

Track defaultTrack(TrackKind kind) {
    Track track;
    track.kind = static_cast<std::uint8_t>(kind);
    // Other kinds keep the level and sends that Track itself starts with.
    if (kind == TrackKind::DRUMS) {
        track.level = 0.82f;
        track.send1 = 0.04f;
        track.send2 = 0.05f;
    }
    return track;
}

void setSynthKind(Track& track, SynthKind kind) {
    int k = static_cast<int>(kind);
    // Checked before the first write, and it also guards the table index below.
    if (k >= kSynthKindCount) return;
    track.engine = static_cast<std::uint8_t>(k);
    // Preset name, pins, macros, trim and LFO depth are reset along with the engine. Level, sends
    // and the Track's name are not touched.
    track.scene = 0;
    track.presetName.fill(0);
    track.pins.fill(0);
    track.pinCount = 0;
    track.ownPins = 0;
    track.macros.fill(Macro{});
    track.macroCount = 0;
    track.trim = 0;
    track.lfoDepth = 0;

    const EngineStart& s = kEngineStarts[k];
    track.engineParams = s.engineParams;
    track.cutoff = s.cutoff;
    track.resonance = s.resonance;
    track.attack = s.attack;
    track.decay = s.decay;
    track.sustain = s.sustain;
    track.release = s.release;
    track.filterEnv = s.filterEnv;
    // Written for ANALOG only; a switch to another engine leaves these three fields as they were.
    if (kind == SynthKind::ANALOG) {
        track.analogMode = 0;
        track.oscBShape = -1;
        track.oscBLevel = 1;
    }
}

// Neither checks nor sets the engine. A later setSynthKind keeps the Sample reference but
// overwrites the engine parameters.
void assignSample(Track& track, const std::array<std::uint8_t, 32>& hash, const std::string& name, int root,
                  float tune) {
    track.sampleHash = hash;
    setName(track.sampleName, name);
    // Clamped before the cast, which would otherwise wrap: root 300 becomes 127 instead of 44.
    track.sampleRoot = static_cast<std::uint8_t>(std::clamp(root, 0, 127));
    // A non-finite tune would poison the engine's pitch; it reads as in tune.
    track.sampleTune = std::isfinite(tune) ? std::clamp(tune, -100.0f, 100.0f) : 0.0f;
    track.engineParams = kSampleEngineParams;
}

void clearSample(Track& track) {
    track.sampleHash.fill(0);
    track.sampleName.fill(0);
    track.sampleRoot = 60;
    track.sampleTune = 0;
    track.engineParams = kSampleEngineParams;
}

// Tries the base itself, then counts its last word on, then appends a number: "Bass A" gives "Bass
// B", "Lead 7" gives "Lead 8", "Pad" gives "Pad 2", each if free.
std::string freeTrackName(const Project& project, const std::string& base, int except) {
    // Passing base through a name field gives it the form stored names have, so the comparison in
    // nameTaken is like with like.
    Name16 field;
    setName(field, base);
    const std::string n = nameText(field);
    if (!nameTaken(project, n, except)) return n;

    std::string stem = n, suffix;
    if (auto space = n.rfind(' '); space != std::string::npos) {
        stem = n.substr(0, space);
        suffix = n.substr(space + 1);
    }

    if (suffix.size() == 1 && suffix[0] >= 'A' && suffix[0] <= 'Z') {
        // Letters only move forward. After "Z" nothing is left, so "Bass Z" falls through to "Bass
        // Z 2".
        for (char c = static_cast<char>(suffix[0] + 1); c <= 'Z'; ++c) {
            std::string candidate = joinName(stem, std::string(1, c));
            if (!nameTaken(project, candidate, except)) return candidate;
        }
    } else if (!suffix.empty() && suffix.size() <= 5 &&
               std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // At most five digits reach this point, so stoi cannot overflow. Leading zeros are lost:
        // "Lead 07" continues with "Lead 8".
        int k = std::stoi(suffix);
        for (int i = k + 1; k <= 99998 && i <= 99999; ++i) {
            std::string candidate = joinName(stem, std::to_string(i));
            if (!nameTaken(project, candidate, except)) return candidate;
        }
    }
    // Appends to the whole name, not to the stem.
    for (int i = 2; i <= 99999; ++i) {
        std::string candidate = joinName(n, std::to_string(i));
        if (!nameTaken(project, candidate, except)) return candidate;
    }
    // With every candidate in use the name comes back although it is taken.
    return n;
}

bool trackHasContent(const Project& project, int track) {
    if (track < 0 || track >= kMaxTracks) return false;
    // Stops at the arena size even if the stored count is larger.
    for (int i = 0; i < project.noteCount && i < kMaxNotes; ++i)
        if (project.notes[i].track == track) return true;
    for (int i = 0; i < 8; ++i) {
        const AutomationLane& lane = project.lanes[laneIndex(track, i)];
        // A Lane counts as used once it is enabled or has a target, even without points.
        if (lane.enabled || lane.target != 0 || lane.count != 0) return true;
    }
    return false;
}

}  // namespace kelvo
