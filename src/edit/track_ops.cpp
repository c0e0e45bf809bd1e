// Switching Track kinds and renaming Tracks.
#include "edit/track_ops.h"

#include <algorithm>
#include <cstring>

#include "model/arena.h"
#include "model/canonical.h"
#include "model/defaults.h"
#include "model/names.h"

namespace kelvo::workspace {
namespace {

// Changes the kind of Tracks and their names. setTrackKind narrows a set to active tracks and
// calls switchTrackKind for each one whose kind differs, which resets the Track and then repairs
// what pointed into it. Refusals are decided before the first write, so a refused call changes
// nothing.
constexpr int kLanesPerTrack = 8;
constexpr int kDuckSourcesPerTrack = 9;  // the whole track, then its eight Pads

// With three active tracks the mask is 0b111. The shift is done in 32 bits, so sixteen tracks give
// 0xFFFF.
TrackSet activeBits(const Project& project, TrackSet set) {
    return static_cast<TrackSet>(set & ((1u << activeTrackCount(project)) - 1));
}

bool startsWith(const Name16& name, const char* prefix) {
    return std::strncmp(name.data(), prefix, std::strlen(prefix)) == 0;
}

}  // namespace

void switchTrackKind(Project& project, int track, TrackKind kind) {
    auto newKind = static_cast<std::uint8_t>(kind);
    if (track < 0 || track >= kMaxTracks || newKind > 1 || project.tracks[track].kind == newKind) return;
    // A copy, because t refers to the same element and is overwritten next.
    const Track old = project.tracks[track];
    Track& t = project.tracks[track];
    t = defaultTrack(kind);
    t.name = old.name;
    t.mute = old.mute;
    t.solo = old.solo;
    bool oldDrums = old.kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
    // The prefix tested is that of the old kind, so a Drums track named "SYNTH 1" keeps its name.
    if (startsWith(old.name, oldDrums ? "DRUMS" : "SYNTH")) {
        t.name = Name16{};
        setName(t.name, freeTrackName(project, kind == TrackKind::DRUMS ? "DRUMS" : "SYNTH A", track));
    }

    // Velocity 0 marks a slot as empty. Marking in place keeps the indexes steady during the loop;
    // canonical runs once all marks are set.
    for (int i = 0, n = std::min<int>(project.noteCount, kMaxNotes); i < n; ++i)
        if (project.notes[i].track == track) project.notes[i].note.velocity = 0;
    for (int lane = 0; lane < kLanesPerTrack; ++lane) clearLane(project, track * kLanesPerTrack + lane);
    canonical(project);

    // A melodic Track has no Pads, so a duck source naming one of them falls back to the whole
    // track: for track 2, source 20 (2 * 9 + 2) becomes 18.
    if (kind == TrackKind::MELODIC) {
        for (int i = 0, n = activeTrackCount(project); i < n; ++i) {
            Track& other = project.tracks[i];
            if (other.duckSource / kDuckSourcesPerTrack == track && other.duckSource % kDuckSourcesPerTrack != 0)
                other.duckSource = static_cast<std::uint8_t>(track * kDuckSourcesPerTrack);
        }
    }
}

edit::Result setTrackKind(Project& project, TrackSet set, TrackKind kind) {
    set = activeBits(project, set);
    if (set == 0) return edit::Result::refused("Select a track");
    auto newKind = static_cast<std::uint8_t>(kind);
    if (newKind > 1) return edit::Result::refused("No such track kind");
    bool changed = false;
    for (int track = 0; track < kMaxTracks; ++track) {
        // Tracks already of this kind are skipped here so that changed stays false when nothing
        // differs.
        if (!(set & (1u << track)) || project.tracks[track].kind == newKind) continue;
        switchTrackKind(project, track, kind);
        changed = true;
    }
    return changed ? edit::Result::applied() : edit::Result::unchanged();
}

edit::Result renameTrack(Project& project, int track, const std::string& name) {
    if (track < 0 || track >= activeTrackCount(project)) return edit::Result::refused("No such track");
    Name16 stored{};
    setName(stored, name);
    // The stored form is tested, not the input, because setName decides what remains of it.
    if (stored[0] == '\0') return edit::Result::refused("A track needs a name");
    if (stored == project.tracks[track].name) return edit::Result::unchanged();
    project.tracks[track].name = stored;
    return edit::Result::applied();
}

}  // namespace kelvo::workspace
