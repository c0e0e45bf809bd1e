// Rebuilding the track slots from a new order, switching Track kinds and renaming Tracks.
#include "sound/track_ops.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "model/arena.h"
#include "model/canonical.h"
#include "model/defaults.h"
#include "model/names.h"
#include "sound/new_song.h"

namespace kelvo::workspace {
namespace {

// Lane numbers run through the whole project as track * 8 + lane, so lane 2 of track 3 is 26.
constexpr int kLanesPerTrack = 8;
constexpr int kDuckSourcesPerTrack = 9;  // the whole track, then its eight Pads
// With sixteen tracks this is 143, the last Pad of the last track; rebuildTracks clears a stored
// source above it instead of looking it up in the map.
constexpr int kLastDuckSource = kMaxTracks * kDuckSourcesPerTrack - 1;
constexpr int kNewTrackSteps = 16;  // a new track starts with one bar looped from Step 0

// One entry per resulting slot: an old track index, or -1 for a new empty track.
struct TrackOrder {
    std::array<int, kMaxTracks> entries{};
    int count = 0;

    // There is no bounds check here. addTrack refuses at sixteen tracks and duplicateTracks checks
    // the sum beforehand, so count stays within kMaxTracks.
    void push(int entry) { entries[count++] = entry; }
};

// The fill matters: an array left at zero would send each unlisted track to slot 0.
TrackMap emptyMap() {
    TrackMap map;
    map.fill(-1);
    return map;
}

bool isDrums(const Track& track) { return track.kind == static_cast<std::uint8_t>(TrackKind::DRUMS); }

// With three active tracks the mask is (1 << 3) - 1 = 7, so bits 3 to 15 drop out. The shift is
// done on a 32-bit unsigned, so sixteen tracks give 0xFFFF.
TrackSet activeBits(const Project& project, TrackSet set) {
    return static_cast<TrackSet>(set & ((1u << activeTrackCount(project)) - 1));
}

bool startsWith(const Name16& name, const char* prefix) {
    return std::strncmp(name.data(), prefix, std::strlen(prefix)) == 0;
}

// Lays the tracks out in the new order, moving their content by the map. Works on a copy and
// replaces the Project only when every new Pattern and copied track fits its arenas.
bool rebuildTracks(Project& project, const TrackOrder& order, const TrackMap& map) {
    // Tracks are read from this second copy because the loop overwrites the slots of p. For the
    // order 0, 1, 1, 2, slot 2 already holds track 1 when slot 3 needs old track 2.
    const auto old = std::make_unique<Project>(project);
    auto p = std::make_unique<Project>(project);
    for (int i = 0; i < kMaxTracks; ++i) {
        if (i >= order.count) p->tracks[i] = starterTrack(i);
        else if (order.entries[i] < 0) p->tracks[i] = defaultTrack(TrackKind::MELODIC);
        else p->tracks[i] = old->tracks[order.entries[i]];
    }
    // Content moves first, so that the loop below can read each source at its new index,
    // map[from].
    if (!remapTracks(*p, map)) return false;
    for (int i = 0; i < order.count; ++i) {
        // A slot that is not its source's mapped slot is a duplicate. Duplicating track 1 of three
        // gives the order 0, 1, 1, 2 and the map 0, 1, 3; slot 2 comes from track 1, mapped to 1,
        // so content is copied from 1 to 2.
        int from = order.entries[i];
        if (from < 0) {
            if (addLoop(*p, i, kNewTrackSteps, 0, 0) < 0) return false;
        } else if (map[from] != i) {
            if (!copyTrack(*p, map[from], i)) return false;
        }
    }
    for (int j = 0; j < order.count; ++j) {
        Track& t = p->tracks[j];
        // A source is track * 9 + part, part 0 being the whole track. If track 2 moves to slot 1,
        // source 20 (track 2, part 2) becomes 1 * 9 + 2 = 11. A source whose track is gone is
        // reset together with its amount.
        int source = t.duckSource;
        int v = source > kLastDuckSource ? -1 : map[source / kDuckSourcesPerTrack];
        if (v < 0) {
            t.duckAmount = 0;
            t.duckSource = 0;
            continue;
        }
        if (v == j) t.duckAmount = 0;  // a track never ducks itself
        // Only a drum track has Pads to listen to; for another kind the part falls back to 0.
        int pad = isDrums(p->tracks[v]) ? source % kDuckSourcesPerTrack : 0;
        t.duckSource = static_cast<std::uint8_t>(v * kDuckSourcesPerTrack + pad);
    }
    p->trackCount = static_cast<std::uint8_t>(std::max(order.count, 1));
    canonical(*p);
    // The caller's Project is written here for the first time, so each earlier return leaves it
    // untouched.
    project = *p;
    return true;
}

}  // namespace

edit::Result addTrack(Project& project, int after, int* index) {
    int n = activeTrackCount(project);
    if (n == kMaxTracks) return edit::Result::refused("All sixteen tracks are in use");
    // The casts turn a negative index into a huge number, so one comparison rejects both ends.
    // With three tracks, after = 0 gives slot 1, while -1 and 3 both give slot 3.
    int slot = static_cast<unsigned>(after) < static_cast<unsigned>(n) ? after + 1 : n;
    TrackOrder order;
    TrackMap map = emptyMap();
    // For three tracks and slot 1 the order becomes 0, -1, 1, 2 and the map 0, 2, 3.
    for (int i = 0; i < n; ++i) {
        if (i == slot) order.push(-1);
        map[i] = i < slot ? i : i + 1;
        order.push(i);
    }
    if (slot == n) order.push(-1);
    const std::string name = freeTrackName(project, "SYNTH A", -1);
    if (!rebuildTracks(project, order, map)) return edit::Result::refused("Project full");
    // The name goes in after the rebuild, which fills the slot with a default Track.
    setName(project.tracks[slot].name, name);
    if (index) *index = slot;
    return edit::Result::applied();
}

edit::Result removeTracks(Project& project, TrackSet set, TrackMap* map) {
    int n = activeTrackCount(project);
    set = activeBits(project, set);
    if (set == 0) return edit::Result::refused("Select a track to remove");
    if (std::popcount(set) == n) return edit::Result::refused("A project keeps at least one track");
    TrackOrder order;
    TrackMap newIndex = emptyMap();
    for (int g = 0; g < n; ++g) {
        if (set & (1u << g)) continue;
        // The count before the push is the slot the track will get; removing track 1 of three
        // gives the map 0, -1, 1.
        newIndex[g] = order.count;
        order.push(g);
    }
    if (!rebuildTracks(project, order, newIndex)) return edit::Result::refused("Project full");
    if (map) *map = newIndex;
    return edit::Result::applied();
}

edit::Result duplicateTracks(Project& project, TrackSet set, TrackMap* map, TrackSet* copies) {
    int n = activeTrackCount(project);
    set = activeBits(project, set);
    if (set == 0) return edit::Result::refused("Select a track to duplicate");
    if (n + std::popcount(set) > kMaxTracks) return edit::Result::refused("Only sixteen tracks fit");
    TrackOrder order;
    TrackMap newIndex = emptyMap();
    TrackSet copySet = 0;
    for (int g = 0; g < n; ++g) {
        newIndex[g] = order.count;
        order.push(g);
        if (set & (1u << g)) {
            copySet = static_cast<TrackSet>(copySet | (1u << order.count));
            order.push(g);
        }
    }
    // order.entries holds old indices, so the source names must come from the Project as it was
    // before the rebuild.
    const auto before = std::make_unique<Project>(project);
    if (!rebuildTracks(project, order, newIndex)) return edit::Result::refused("Project full");
    for (int j = 0; j < order.count; ++j) {
        if (!(copySet & (1u << j))) continue;
        Name16& name = project.tracks[j].name;
        // The name copied from the source is emptied first, so this slot no longer carries it
        // while a free name is sought.
        name = Name16{};
        setName(name, freeTrackName(project, nameText(before->tracks[order.entries[j]].name), j));
    }
    if (map) *map = newIndex;
    if (copies) *copies = copySet;
    return edit::Result::applied();
}

edit::Result moveTracks(Project& project, TrackSet set, int position, TrackMap* map) {
    int n = activeTrackCount(project);
    set = activeBits(project, set);
    if (set == 0) return edit::Result::refused("Select a track to move");
    int p = std::min(position, n);
    // position counts old slots, so it is turned into the number of unselected tracks ahead of it.
    // With five tracks, set {1, 3} and position 4, these are 0 and 2, and the order becomes 0, 2,
    // 1, 3, 4. A negative position gives 0 and puts the set first.
    int before = 0;
    for (int g = 0; g < p; ++g) before += !(set & (1u << g));
    TrackOrder order;
    int unselected = 0;
    for (int g = 0; g < n && unselected < before; ++g) {
        if (set & (1u << g)) continue;
        order.push(g);
        ++unselected;
    }
    for (int g = 0; g < n; ++g)
        if (set & (1u << g)) order.push(g);
    for (int g = 0, skipped = 0; g < n; ++g) {
        if (set & (1u << g)) continue;
        if (skipped++ < before) continue;
        order.push(g);
    }
    TrackMap newIndex = emptyMap();
    bool same = true;
    for (int i = 0; i < order.count; ++i) {
        newIndex[order.entries[i]] = i;
        same = same && order.entries[i] == i;
    }
    if (map) *map = newIndex;
    if (same) return edit::Result::unchanged();
    if (!rebuildTracks(project, order, newIndex)) return edit::Result::refused("Project full");
    return edit::Result::applied();
}

void switchTrackKind(Project& project, int track, TrackKind kind) {
    auto newKind = static_cast<std::uint8_t>(kind);
    if (track < 0 || track >= kMaxTracks || newKind > 1 || project.tracks[track].kind == newKind) return;
    const Track old = project.tracks[track];
    Track& t = project.tracks[track];
    t = defaultTrack(kind);
    t.name = old.name;
    t.mute = old.mute;
    t.solo = old.solo;
    bool oldDrums = old.kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
    // Only the prefix decides, so any name that begins with the old kind's word is replaced by a
    // free one of the new kind.
    if (startsWith(old.name, oldDrums ? "DRUMS" : "SYNTH")) {
        t.name = Name16{};
        setName(t.name, freeTrackName(project, kind == TrackKind::DRUMS ? "DRUMS" : "SYNTH A", track));
    }

    // Velocity 0 marks a note as absent; canonical then runs once, after the lanes are cleared
    // too.
    for (int i = 0, n = std::min<int>(project.noteCount, kMaxNotes); i < n; ++i)
        if (project.notes[i].track == track) project.notes[i].note.velocity = 0;
    for (int lane = 0; lane < kLanesPerTrack; ++lane) clearLane(project, track * kLanesPerTrack + lane);
    canonical(project);

    // A melodic track has no Pads, so tracks ducked by one of its Pads now follow the whole track:
    // for track 2, source 20 becomes 18.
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
    // The kind is checked here because switchTrackKind returns silently on a bad one.
    if (newKind > 1) return edit::Result::refused("No such track kind");
    bool changed = false;
    for (int track = 0; track < kMaxTracks; ++track) {
        if (!(set & (1u << track)) || project.tracks[track].kind == newKind) continue;
        switchTrackKind(project, track, kind);
        changed = true;
    }
    return changed ? edit::Result::applied() : edit::Result::unchanged();
}

edit::Result renameTrack(Project& project, int track, const std::string& name) {
    if (track < 0 || track >= activeTrackCount(project)) return edit::Result::refused("No such track");
    // The comparison uses the stored form, so a text that setName turns into the present name
    // counts as unchanged.
    Name16 stored{};
    setName(stored, name);
    if (stored[0] == '\0') return edit::Result::refused("A track needs a name");
    if (stored == project.tracks[track].name) return edit::Result::unchanged();
    project.tracks[track].name = stored;
    return edit::Result::applied();
}

}  // namespace kelvo::workspace
