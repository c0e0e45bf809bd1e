/*
 * Carries out what the user does to the track list: clicks, arrow keys, menu commands and edits of
 * whole tracks. Selection lives in the shared state as an open track, a bit mask and an anchor for
 * ranges, and trackMask reconciles the first two before a command uses them. Structural edits run
 * between prepareTrackEdit, which settles drafts and opens the edit, and finishTrackEdit, which
 * closes it and moves the selection to the new numbering. A return between those two would leave
 * the edit open, so checks that can cancel come first.
 */
#include "app/track_commands.h"

#include <algorithm>
#include <cstring>

#include "app/board_geometry.h"
#include "app/key_positions.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "sound/track_ops.h"

namespace kelvo::app {

namespace {

bool anyModifier(const KeyEvent& k) { return k.shift || k.control || k.option || k.command; }
bool isDelete(std::uint16_t code) { return code == kKeyDelete || code == kKeyForwardDelete; }

// The low count bits set: 3 gives 0b111. The shift is done in unsigned, wider than the mask, so 16
// gives all sixteen bits.
std::uint16_t activeBits(int count) { return static_cast<std::uint16_t>((1u << count) - 1u); }

int lowestTrack(std::uint16_t mask) {
    for (int i = 0; i < kMaxTracks; ++i)
        if (mask & (1u << i)) return i;
    return -1;
}

int highestTrack(std::uint16_t mask) {
    for (int i = kMaxTracks - 1; i >= 0; --i)
        if (mask & (1u << i)) return i;
    return -1;
}

int countTracks(std::uint16_t mask) {
    int n = 0;
    for (int i = 0; i < kMaxTracks; ++i) n += (mask >> i) & 1u;
    return n;
}

bool isDrums(const Project& p, int track) {
    return p.tracks[track].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
}

}  // namespace

std::string trackNames(const Project& project, std::uint16_t set) {
    std::string out;
    for (int i = 0; i < kMaxTracks; ++i) {
        if (!(set & (1u << i))) continue;
        const auto& name = project.tracks[i].name;
        if (!out.empty()) out += ", ";
        // strnlen stops at the array's size, so a name that fills its array without a terminator
        // is still read within bounds.
        out.append(name.data(), strnlen(name.data(), name.size()));
    }
    return out;
}

// The tracks a command acts on. The open track is always among them: if the stored selection lacks
// it, the selection is ignored and the open track stands alone. With track 2 open and a selection
// of 0b0011, the result is 0b0100. There must be at least one active track, or the clamp has no
// valid range.
std::uint16_t TrackCommands::trackMask() const {
    const int n = activeTracks();
    const std::uint16_t mask = state_.trackSelection & activeBits(n);
    const int open = std::clamp(state_.track, 0, n - 1);
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << open);
    return (mask & bit) ? mask : bit;
}

void TrackCommands::setPitchForTrack() {
    const int t = std::clamp(state_.track, 0, kMaxTracks - 1);
    // Drums take the current pad; a melodic track takes the first note of its octave, so octave 4
    // gives 4 * 12 + 12 = 60.
    state_.currentPitch = isDrums(state_.project, t) ? state_.pad : state_.octave * 12 + 12;
}

// Command toggles one track, shift selects a range from the anchor, and a plain click selects the
// track alone. Command wins when both are held.
void TrackCommands::clickTrack(int i, bool shift, bool command) {
    const int n = activeTracks();
    if (i < 0 || i >= n) return;
    if (state_.bus >= 0) {
        state_.bus = -1;
        host_.busClosed();
        // With a bus open the click only brings the track back, so the modifiers are dropped and
        // it counts as plain.
        shift = command = false;
    }
    if (state_.modeActive || state_.modeOpening) {
        // While a Draft mode is active or opening, the click goes on as an action, and the
        // selection and open track are left alone here.
        host_.action(200 + i);
        return;
    }
    const std::uint16_t m = trackMask();
    const std::uint16_t b = static_cast<std::uint16_t>(1u << i);
    std::uint16_t selection = b;
    int open = i;
    if (command) {
        // The last selected track can't be toggled off; it only becomes the anchor.
        if (m == b) {
            state_.trackAnchor = i;
        } else if (m & b) {
            selection = m & ~b;
            // If the open track is the one taken out, the lowest remaining track opens. With
            // 0b0111 selected and track 0 open, toggling 0 leaves 0b0110 and opens track 1.
            open = state_.track == i ? lowestTrack(selection) : state_.track;
        } else {
            selection = m | b;
            state_.trackAnchor = i;
        }
    } else if (shift) {
        // The anchor stays put, so repeated shift clicks grow or shrink the range around the same
        // end. It is clamped because tracks may have been removed since it was set.
        const int anchor = std::clamp(state_.trackAnchor, 0, n - 1);
        selection = 0;
        for (int t = std::min(anchor, i); t <= std::max(anchor, i); ++t) selection |= 1u << t;
    } else {
        state_.trackAnchor = i;
    }
    state_.trackSelection = selection;
    selectTrack(open);
    host_.refresh();
}

// Changes only the open track, not the selection or the anchor, and doesn't refresh; both are left
// to the caller. An open bus is closed even when the track is already the open one.
void TrackCommands::selectTrack(int i) {
    const int n = activeTracks();
    const bool valid = i >= 0 && i < n;
    if (valid && state_.bus >= 0) {
        state_.bus = -1;
        host_.busClosed();
    }
    if (!valid || i == state_.track) return;
    // These run while state_.track still names the old track.
    if (state_.hooks) {
        state_.hooks->closeDraftPanel();
        state_.hooks->leaveStep();
        state_.hooks->releaseKeys();
    }
    state_.track = i;
    setPitchForTrack();
}

// Must be paired with finishTrackEdit. Renaming, drafts and touches are settled first, so that
// beginEdit comes last and the edit opened here holds only the track change.
void TrackCommands::prepareTrackEdit() {
    host_.endRename(false);
    if (state_.modeActive) host_.commitDraft();
    else host_.applyParkedDrafts();
    host_.suspendSession();
    host_.forgetAllDrafts();
    if (state_.hooks) {
        state_.hooks->leaveStep();
        state_.hooks->releaseKeys();
    }
    host_.clearTouches();
    state_.beginEdit();
}

// A refused edit beeps and hints its reason, leaving the selection as it was; one that succeeds
// without changing anything gives no hint. The open track and mask use the numbering after the
// edit and are read only on a change.
void TrackCommands::finishTrackEdit(const edit::Result& r, const std::string& message, int open, std::uint16_t select) {
    const bool change = r.ok && r.changed;
    if (change) state_.changed();
    if (!r.ok) host_.beep();
    state_.endEdit();
    if (change) {
        const int n = activeTracks();
        // Set directly, not through selectTrack, which returns early for an unchanged number. The
        // same number may now stand for a track of another kind, so the pitch has to be set again.
        state_.track = std::clamp(open, 0, n - 1);
        state_.trackSelection = select & activeBits(n);
        state_.trackAnchor = state_.track;
        setPitchForTrack();
    }
    host_.layout();
    host_.refresh();
    if (!r.ok) host_.trackHint(r.message ? r.message : "", state_.track, 1);
    else if (change) host_.trackHint(message, state_.track, 2);
}

void TrackCommands::addTrack() {
    prepareTrackEdit();
    int k = -1;
    const edit::Result r = workspace::addTrack(state_.project, state_.track, &k);
    if (!r.ok) k = -1;
    // The guard on k avoids a shift by a negative number after a refusal.
    finishTrackEdit(r, "", k, static_cast<std::uint16_t>(k >= 0 ? 1u << k : 1u));
}

void TrackCommands::removeSelectedTracks() {
    const std::uint16_t mask = trackMask();
    const int oldCount = activeTracks();
    const int oldOpen = std::clamp(state_.track, 0, oldCount - 1);
    // The names are read now, since the tracks are gone by the time the message is shown.
    const std::string names = trackNames(state_.project, mask);
    prepareTrackEdit();
    workspace::TrackMap map{};
    const edit::Result r = workspace::removeTracks(state_.project, mask, &map);
    int open = -1;
    if (r.ok) {
        // The map takes old numbers to new ones, negative for a removed track. The nearest
        // survivor at or after the old open track opens, otherwise the nearest before it. Removing
        // 1 and 2 of four tracks with 1 open finds old track 3, now number 1.
        for (int t = oldOpen; t < oldCount && open < 0; ++t)
            if (map[t] >= 0) open = map[t];
        for (int t = oldOpen - 1; t >= 0 && open < 0; --t)
            if (map[t] >= 0) open = map[t];
    }
    // A refused removal finds no survivor; 0 keeps the shift below valid.
    if (open < 0) open = 0;
    finishTrackEdit(r, "Removed " + names, open, static_cast<std::uint16_t>(1u << open));
}

void TrackCommands::removeTrack(int i) {
    if (i < 0 || i >= activeTracks()) return;
    // selectTrack leaves the selection alone, so after both lines trackMask yields just this
    // track.
    state_.trackSelection = static_cast<std::uint16_t>(1u << i);
    selectTrack(i);
    removeSelectedTracks();
}

void TrackCommands::duplicateSelectedTracks() {
    const std::uint16_t mask = trackMask();
    const int oldOpen = std::clamp(state_.track, 0, activeTracks() - 1);
    prepareTrackEdit();
    workspace::TrackMap map{};
    workspace::TrackSet copies = 0;
    const edit::Result r = workspace::duplicateTracks(state_.project, mask, &map, &copies);
    // The copy is expected right after its original: if the open track moved from 1 to 2, its copy
    // at 3 opens. The copies become the selection.
    const int open = r.ok && map[oldOpen] >= 0 ? map[oldOpen] + 1 : state_.track;
    finishTrackEdit(r, "", open, copies);
}

void TrackCommands::moveSelectedTracksTo(int gap) {
    host_.showTrackDrop(-1);
    const std::uint16_t mask = trackMask();
    const int oldOpen = std::clamp(state_.track, 0, activeTracks() - 1);
    prepareTrackEdit();
    workspace::TrackMap map{};
    const edit::Result r = workspace::moveTracks(state_.project, mask, gap, &map);
    // The selection follows the moved tracks to their new numbers.
    std::uint16_t moved = 0;
    for (int t = 0; t < kMaxTracks; ++t)
        if ((mask & (1u << t)) && map[t] >= 0) moved |= 1u << map[t];
    const int open = r.ok && map[oldOpen] >= 0 ? map[oldOpen] : state_.track;
    finishTrackEdit(r, "", open, moved);
}

void TrackCommands::moveSelectedTracks(int direction) {
    const std::uint16_t mask = trackMask();
    // The outermost selected track decides whether there is room. At the edge it only beeps,
    // before any edit is opened.
    const int lo = lowestTrack(mask), hi = highestTrack(mask), n = activeTracks();
    if (direction < 0) {
        if (lo == 0) return host_.beep();
        moveSelectedTracksTo(lo - 1);
    } else {
        if (hi == n - 1) return host_.beep();
        // Gaps are counted in the old numbering, gap g lying above track g. To pass the track
        // below, hi + 1, the block goes to the gap after it: with hi at 2, gap 4.
        moveSelectedTracksTo(hi + 2);
    }
}

void TrackCommands::setSelectedTrackKind(TrackKind kind) {
    const Project& p = state_.project;
    const std::uint16_t mask = trackMask();
    // Only tracks that change kind and have content lose anything; without such a track no
    // question is asked. Cancelling returns before prepareTrackEdit, so drafts and touches stay as
    // they were.
    std::uint16_t losing = 0;
    for (int t = 0; t < activeTracks(); ++t)
        if ((mask & (1u << t)) && p.tracks[t].kind != static_cast<std::uint8_t>(kind) && trackHasContent(p, t))
            losing |= 1u << t;
    const bool drums = kind == TrackKind::DRUMS;
    if (losing && !host_.timedRun() &&
        !host_.confirm(
            drums ? "Turn into a Drums track?" : "Turn into a melodic track?",
            "Its notes and lanes are cleared and its sound starts from the default. Ctrl+Z brings them back.", "Change",
            "Cancel"))
        return;
    const std::string message = losing ? trackNames(p, losing) + (drums ? " plays Drums · notes and lanes cleared"
                                                                        : " is melodic · notes and lanes cleared")
                                       : std::string();
    prepareTrackEdit();
    const edit::Result r = workspace::setTrackKind(state_.project, mask, kind);
    finishTrackEdit(r, message, state_.track, mask);
}

// True means the tag was recognised, even if the command was then refused.
bool TrackCommands::trackCommand(int tag) {
    switch (tag) {
        case kTrackAdd: addTrack(); return true;
        case kTrackRename: host_.beginRenameTrack(state_.track); return true;
        case kTrackDuplicate: duplicateSelectedTracks(); return true;
        case kTrackDelete: removeSelectedTracks(); return true;
        case kTrackUp: moveSelectedTracks(-1); return true;
        case kTrackDown: moveSelectedTracks(1); return true;
        case kTrackDrums: setSelectedTrackKind(TrackKind::DRUMS); return true;
        case kTrackMelodic: setSelectedTrackKind(TrackKind::MELODIC); return true;
        default: return false;
    }
}

std::vector<TrackMenuItem> TrackCommands::trackMenu(int i) {
    const int n = activeTracks();
    if (i < 0 || i >= n) return {};
    // A menu opened on a track outside the selection first clicks it, so the mask is read again
    // afterwards.
    if (!(trackMask() & (1u << i))) clickTrack(i, false, false);
    const std::uint16_t m = trackMask();
    const int c = countTracks(m), lo = lowestTrack(m), hi = highestTrack(m);
    bool allDrums = true, anyDrums = false;
    for (int t = 0; t < n; ++t) {
        if (!(m & (1u << t))) continue;
        const bool d = isDrums(state_.project, t);
        allDrums = allDrums && d;
        anyDrums = anyDrums || d;
    }
    const std::string many = c > 1 ? std::string(" ").append(std::to_string(c)).append(" tracks") : "";
    // Duplicating needs room for every copy: 15 tracks with 2 selected would make 17. Deleting
    // must leave at least one track. A selection of mixed kinds marks neither Drums nor Melodic.
    return {
        {"Rename…", kTrackRename, c == 1, false},
        {"Duplicate" + many, kTrackDuplicate, n + c <= kMaxTracks, false},
        {"Delete" + many, kTrackDelete, c < n, false},
        {},
        {"Move up", kTrackUp, lo > 0, false},
        {"Move down", kTrackDown, hi < n - 1, false},
        {},
        {"Drums", kTrackDrums, true, allDrums},
        {"Melodic", kTrackMelodic, true, !anyDrums},
        {},
        {"Add track", kTrackAdd, n < kMaxTracks, false},
    };
}

// Returns true when the key is used up. Up and Down walk the tracks and then the effects as one
// column; Shift extends the track selection but never crosses into the buses.
bool TrackCommands::trackListKey(const KeyEvent& k) {
    const bool effectOpen = state_.bus >= 0 || state_.move >= 0;
    if ((k.code == kKeyUp || k.code == kKeyDown) && !k.control && !k.option && !k.command) {
        host_.forgetRowInView();
        const int n = activeTracks();
        if (!effectOpen) {
            const int target = state_.track + (k.code == kKeyUp ? -1 : 1);
            if (target >= 0 && target < n) clickTrack(target, k.shift, false);
            else if (target >= n && !k.shift) host_.openBus(0);
        } else {
            const std::vector<int> order = host_.effectOrder();
            // Buses keep their own number and Moves follow from 3, so slot 2 is looked up as 5. If
            // the open effect is not in the order, walking starts from the first entry.
            const int current = state_.move >= 0 ? 3 + state_.move : state_.bus;
            const auto at = std::find(order.begin(), order.end(), current);
            const int index = at == order.end() ? 0 : static_cast<int>(at - order.begin());
            const int next = index + (k.code == kKeyUp ? -1 : 1);
            if (next < 0) {
                clickTrack(n - 1, false, false);
            } else if (next < static_cast<int>(order.size())) {
                if (order[next] >= 3) host_.openMove(order[next] - 3);
                else host_.openBus(order[next]);
            }
        }
        focusTrackList();
        return true;
    }
    if (state_.move >= 0 && isDelete(k.code) && !anyModifier(k)) {
        host_.removeMove(state_.move);
        return true;
    }
    const bool ret = k.code == kKeyReturn || k.code == kKeyEnter;
    // With an effect open these keys are used up without acting, so Delete can't remove the track
    // behind it.
    if (effectOpen) return k.code == kKeyLeft || k.code == kKeyRight || ret || isDelete(k.code);
    if (k.code == kKeyLeft) return true;
    if (k.code == kKeyRight) {
        if (!anyModifier(k)) focusBoard();
        return true;
    }
    if (anyModifier(k)) return false;
    if (ret) {
        host_.beginRenameTrack(state_.track);
        return true;
    }
    if (isDelete(k.code)) {
        removeSelectedTracks();
        return true;
    }
    return false;
}

int TrackCommands::trackListFocusTag() const {
    // An open Move comes before a bus, and a bus before the track. Bus 1 gives row 17 and tag 217.
    if (state_.move >= 0) return 2800 + state_.move;
    const int row = state_.bus >= 0 ? 16 + state_.bus : std::clamp(state_.track, 0, activeTracks() - 1);
    return 200 + row;
}

void TrackCommands::focusTrackList() { host_.focusControl(trackListFocusTag()); }

void TrackCommands::focusBoard() {
    if (!host_.boardShown()) return;
    state_.boardSelection.sanitize(state_.project);
    const double head = playheadStep(state_.telemetry);
    // A negative head or an open bus leaves the open clip as it is; otherwise the clip found near
    // the playhead on the open track is opened.
    if (head >= 0 && state_.bus < 0) {
        const int t = std::clamp(state_.track, 0, activeTracks() - 1);
        const int near = clipNear(state_.project, t, static_cast<std::int64_t>(head));
        if (near >= 0) state_.openClipKey({state_.project.clips[near].track, state_.project.clips[near].start});
    }
    // A selection that already contains the open clip is kept whole.
    if (state_.openClipIndex() >= 0 && !state_.boardSelection.contains(state_.openClip))
        state_.boardSelection.select(state_.project, state_.openClip, false);
    host_.focusBoardView();
    host_.refresh();
}

// Opens no edit and doesn't refresh, unlike the track edits above; a caller needing either must do
// it itself.
void TrackCommands::setTrackLevel(int i, double level) {
    if (i < 0 || i >= activeTracks()) return;
    state_.project.tracks[i].level = static_cast<float>(std::clamp(level, 0.0, 1.0));
    state_.changed();
}

}  // namespace kelvo::app
