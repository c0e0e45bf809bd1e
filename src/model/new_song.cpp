// The starter Tracks and the new song.
#include "model/new_song.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "model/arena.h"
#include "model/defaults.h"
#include "model/names.h"
#include "sound/factory_presets.h"

namespace kelvo {
namespace {

// Mix settings laid over a slot's sound, so the starters balance whatever levels their presets
// carry.
struct Starter {
    const char* preset;  // null: no factory sound
    float level;
    float pan;
    float send1;
    float send2;
    float duckAmount;  // negative: the Track's own
};

// The row index is the Track slot. Slot 0 holds the drums and has no preset; slot 1 is the one row
// with its own duck amount.
constexpr Starter kStarters[] = {
    {nullptr, 0.82f, 0, 0.04f, 0.05f, -1},
    {"BEDROCK", 0.3f, 0, 0, 0.03f, 0.12f},
    {"PAPER KEYS", 0.2f, -0.2f, 0.12f, 0.2f, -1},
    {"GLASS", 0.29f, 0.22f, 0.28f, 0.3f, -1},
    {"AFTERGLOW", 0.36f, -0.3f, 0.12f, 0.38f, -1},
    {"NEON", 0.36f, 0.3f, 0.32f, 0.16f, -1},
    {"ORBIT", 0.34f, -0.15f, 0.38f, 0.32f, -1},
    {"DRIFT", 0.25f, 0.15f, 0.12f, 0.5f, -1},
    {"TINE EP", 0.3f, -0.25f, 0.14f, 0.24f, -1},
    {"STRING MACHINE", 0.3f, 0.25f, 0.1f, 0.36f, -1},
    {"FM BELL", 0.3f, -0.35f, 0.26f, 0.3f, -1},
    {"SUPERSAW", 0.3f, 0.1f, 0.22f, 0.2f, -1},
    {"MARIMBA", 0.3f, 0.35f, 0.18f, 0.22f, -1},
    {"VOWEL LEAD", 0.3f, -0.1f, 0.28f, 0.2f, -1},
    {"WARM SUB", 0.3f, 0, 0, 0.02f, -1},
    {"SHIMMER PAD", 0.3f, 0.2f, 0.1f, 0.42f, -1},
};
static_assert(std::size(kStarters) == kMaxTracks);

// Indexes the table unchecked, so slot must be 0..15; starterTrack filters other values.
Track buildStarter(int slot) {
    const Starter& s = kStarters[slot];
    Track track = defaultTrack(slot == 0 ? TrackKind::DRUMS : TrackKind::MELODIC);
    // Goes before the assignments below, so that the table's mix values, name and origin win over
    // anything the preset sets.
    if (s.preset != nullptr) preset::applyFactory(track, s.preset);
    track.level = s.level;
    track.pan = s.pan;
    track.send1 = s.send1;
    track.send2 = s.send2;
    // Zero is a real amount, so a negative number marks "keep".
    if (s.duckAmount >= 0) track.duckAmount = s.duckAmount;
    setName(track.name, starterTrackName(slot));
    track.origin = static_cast<std::uint8_t>(slot);
    return track;
}

}  // namespace

// A slot out of range yields a plain melodic Track labelled after the nearest slot: 20 gives the
// name SYNTH N and origin 15.
Track starterTrack(int slot) {
    if (slot < 0 || slot >= kMaxTracks) {
        const int nearest = std::clamp(slot, 0, kMaxTracks - 1);
        Track track = defaultTrack(TrackKind::MELODIC);
        setName(track.name, starterTrackName(nearest));
        track.origin = static_cast<std::uint8_t>(nearest);
        return track;
    }
    // Applying a factory sound goes through a scratch Project; the sixteen results never change.
    static const std::array<Track, kMaxTracks> starters = [] {
        // Built once, on the first valid call; later calls copy from this array.
        std::array<Track, kMaxTracks> all{};
        for (int i = 0; i < kMaxTracks; ++i) all[i] = buildStarter(i);
        return all;
    }();
    return starters[slot];
}

void makeProject(Project& project) {
    // Rebuilt in place: a Project is too large for a temporary on the stack.
    std::destroy_at(&project);
    std::construct_at(&project);
    // Fills all sixteen slots although four are active: inferTrackCount recognises an unused slot
    // by its being equal to its starter.
    for (int i = 0; i < kMaxTracks; ++i) project.tracks[i] = starterTrack(i);
    project.trackCount = 4;
    for (int t = 0; t < 4; ++t) addLoop(project, t, 16, 0, 16);
}

std::unique_ptr<Project> makeProject() {
    auto project = std::make_unique<Project>();
    makeProject(*project);
    return project;
}

// An origin of 16 or more, such as the default 255, has no starter, so the Track's kind decides.
Track originTrack(const Track& track) {
    if (track.origin < kMaxTracks) return starterTrack(track.origin);
    return defaultTrack(static_cast<TrackKind>(track.kind));
}

// Searches down from the last slot for one with content or a changed Track. If slot 6 is the
// highest such slot, the result is 7; untouched slots give 4. Comparing bytes works because Track
// has no padding.
int inferTrackCount(const Project& project) {
    for (int t = kMaxTracks - 1; t >= 4; --t) {
        const Track starter = starterTrack(t);
        if (trackHasContent(project, t) || std::memcmp(&project.tracks[t], &starter, sizeof(Track)) != 0) return t + 1;
    }
    return 4;
}

}  // namespace kelvo
