// The starter Tracks and the new song.
#include "sound/new_song.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>

#include "model/arena.h"
#include "model/defaults.h"
#include "model/names.h"
#include "sound/factory_presets.h"

namespace kelvo {
namespace {

// Builds the starter Tracks and assembles a new song from them. A Track begins as the default of
// its kind, takes a factory sound where its table row names one, and then receives the row's mix,
// its name and its slot number as origin. The finished Tracks are computed once and handed out as
// copies, and both makeProject forms lay them over a default Project. The same starters serve as
// the reference for originTrack and inferTrackCount.
struct Starter {
    const char* preset = nullptr;  // null: the kind's default sound
    float level = 0;
    float pan = 0;
    float send1 = 0;
    float send2 = 0;
    float duckAmount = -1;  // negative: the Track's own
};

constexpr Starter kStarters[] = {
    {.level = 0.82f, .pan = 0, .send1 = 0.04f, .send2 = 0.05f},
    {.preset = "BEDROCK", .level = 0.3f, .pan = 0, .send1 = 0, .send2 = 0.03f, .duckAmount = 0.12f},
    {.preset = "PAPER KEYS", .level = 0.2f, .pan = -0.2f, .send1 = 0.12f, .send2 = 0.2f},
    {.preset = "GLASS", .level = 0.29f, .pan = 0.22f, .send1 = 0.28f, .send2 = 0.3f},
    {.preset = "AFTERGLOW", .level = 0.36f, .pan = -0.3f, .send1 = 0.12f, .send2 = 0.38f},
    {.preset = "NEON", .level = 0.36f, .pan = 0.3f, .send1 = 0.32f, .send2 = 0.16f},
    {.preset = "ORBIT", .level = 0.34f, .pan = -0.15f, .send1 = 0.38f, .send2 = 0.32f},
    {.preset = "DRIFT", .level = 0.25f, .pan = 0.15f, .send1 = 0.12f, .send2 = 0.5f},
    {.preset = "TINE EP", .level = 0.3f, .pan = -0.25f, .send1 = 0.14f, .send2 = 0.24f},
    {.preset = "STRING MACHINE", .level = 0.3f, .pan = 0.25f, .send1 = 0.1f, .send2 = 0.36f},
    {.preset = "FM BELL", .level = 0.3f, .pan = -0.35f, .send1 = 0.26f, .send2 = 0.3f},
    {.preset = "SUPERSAW", .level = 0.3f, .pan = 0.1f, .send1 = 0.22f, .send2 = 0.2f},
    {.preset = "MARIMBA", .level = 0.3f, .pan = 0.35f, .send1 = 0.18f, .send2 = 0.22f},
    {.preset = "VOWEL LEAD", .level = 0.3f, .pan = -0.1f, .send1 = 0.28f, .send2 = 0.2f},
    {.preset = "WARM SUB", .level = 0.3f, .pan = 0, .send1 = 0, .send2 = 0.02f},
    {.preset = "SHIMMER PAD", .level = 0.3f, .pan = 0.2f, .send1 = 0.1f, .send2 = 0.42f},
};
// buildStarter uses the slot as an index without a check of its own, so there must be one row per
// Track.
static_assert(std::size(kStarters) == kMaxTracks);

Track buildStarter(int slot) {
    const Starter& s = kStarters[slot];
    Track track = defaultTrack(slot == 0 ? TrackKind::DRUMS : TrackKind::MELODIC);
    if (s.preset != nullptr) preset::applyFactory(track, s.preset);
    // The mix is written after the preset so that the row's values win over those the sound may
    // bring.
    track.level = s.level;
    track.pan = s.pan;
    track.send1 = s.send1;
    track.send2 = s.send2;
    // Slot 1 sets 0.12; the other rows leave -1 and keep the Track's amount.
    if (s.duckAmount >= 0) track.duckAmount = s.duckAmount;
    setName(track.name, starterTrackName(slot));
    track.origin = static_cast<std::uint8_t>(slot);
    return track;
}

}  // namespace

Track starterTrack(int slot) {
    if (slot < 0 || slot >= kMaxTracks) {
        // Slot -3 is named and marked as 0 and slot 20 as 15, yet the Track carries no factory
        // sound.
        const int nearest = std::clamp(slot, 0, kMaxTracks - 1);
        Track track = defaultTrack(TrackKind::MELODIC);
        setName(track.name, starterTrackName(nearest));
        track.origin = static_cast<std::uint8_t>(nearest);
        return track;
    }
    // Applying a factory sound goes through a scratch Project; the sixteen results never change.
    static const std::array<Track, kMaxTracks> starters = [] {
        std::array<Track, kMaxTracks> all{};
        for (int i = 0; i < kMaxTracks; ++i) all[i] = buildStarter(i);
        return all;
    }();
    return starters[slot];
}

namespace {

// The new song's Tracks and loops over a default Project.
void fillNewSong(Project& project) {
    // All slots are filled, not just the four active ones, so that inferTrackCount finds the
    // unused ones equal to their starters.
    for (int i = 0; i < kMaxTracks; ++i) project.tracks[i] = starterTrack(i);
    project.trackCount = 4;
    for (int t = 0; t < 4; ++t) addLoop(project, t, 16, 0, 16);
}

}  // namespace

void makeProject(Project& project) {
    // Rebuilt in place: a Project is too large for a temporary on the stack.
    remakeProject(project);
    fillNewSong(project);
}

std::unique_ptr<Project> makeProject() {
    std::unique_ptr<Project> project = newProject();
    fillNewSong(*project);
    return project;
}

Track originTrack(const Track& track) {
    if (track.origin < kMaxTracks) return starterTrack(track.origin);
    return defaultTrack(static_cast<TrackKind>(track.kind));
}

int inferTrackCount(const Project& project) {
    // Searches from the top, so the first Track in use settles the count: if 9 is the highest, the
    // result is 10.
    for (int t = kMaxTracks - 1; t >= 4; --t) {
        const Track starter = starterTrack(t);
        // The comparison covers the whole Track, so a new name or a moved level counts as a
        // difference.
        if (trackHasContent(project, t) || std::memcmp(&project.tracks[t], &starter, sizeof(Track)) != 0) return t + 1;
    }
    return 4;
}

}  // namespace kelvo
