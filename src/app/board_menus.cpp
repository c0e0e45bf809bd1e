/*
 * Builds the board's context menu for a point, carries out the item picked from it, and answers
 * hover, zoom and edit commands. boardMenuAt first brings the selection and paste target into line
 * with what lies under the pointer, then fills the items from that state. The BoardMenu it returns
 * carries the marker, step, track and grid that chooseBoardItem later passes on, so the choice
 * acts on the place where the menu was opened.
 */
#include "app/board_menus.h"

#include <algorithm>
#include <cmath>

#include "app/controller_state.h"
#include "edit/board.h"
#include "edit/board_repeat.h"
#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::app {

std::vector<BoardMenuItem> clipMenu(const ControllerState& state, const board::Clipboard& clipboard) {
    const Project& p = state.project;
    const workspace::Selection& sel = state.boardSelection;
    bool anyLinked = false, allRepeat = true, anyRepeat = false;
    // Keys that no longer match a Clip are skipped. allRepeat starts true and stays so when
    // nothing matches, which is why the tick below also needs anyRepeat. Clips with repeats 0 and
    // 2 give allRepeat false and anyRepeat true, so the item shows as mixed.
    for (const workspace::ClipKey& key : sel.clips) {
        const int i = workspace::clipIndex(p, key);
        if (i < 0) continue;
        anyLinked = anyLinked || board::linked(p, p.clips[i]);
        allRepeat = allRepeat && p.clips[i].repeats != 0;
        anyRepeat = anyRepeat || p.clips[i].repeats != 0;
    }
    const bool pasteable = !clipboard.pieces.empty();
    const std::size_t count = sel.clips.size();
    return {
        {"Duplicate", kBoardDuplicate, "Ctrl+D", true, kItemOff},
        {"Merge", kBoardMerge, "Ctrl+J", board::mergeRefusal(p, sel) == nullptr, kItemOff},
        {"Copy", kBoardCopy, "Ctrl+C", true, kItemOff},
        {"Paste", kBoardPaste, "Ctrl+V", pasteable, kItemOff},
        {"Paste Linked", kBoardPasteLinked, "Ctrl+Shift+V", pasteable, kItemOff},
        {"Make Unique", kBoardMakeUnique, "", anyLinked, kItemOff},
        {"Repeats", kBoardRepeats, "", true,
         allRepeat && anyRepeat ? kItemOn
         : anyRepeat            ? kItemMixed
                                : kItemOff},
        {"", 0, "", false, kItemOff},
        {count == 1 ? std::string("Delete") : "Delete " + std::to_string(count) + " clips", kBoardDelete, "", true,
         kItemOff},
    };
}

// The tests run from top to bottom: marker strip, the rest of the header (which returns a menu of
// kind None), then the tracks. Opening a menu can change the selection even if no item is chosen
// afterwards.
BoardMenu boardMenuAt(BoardGeometry& board, BoardCommands& commands, GestureHost& host, shell::Point p) {
    board.geometry();
    BoardMenu menu;
    ControllerState& state = board.state();
    if (p.y < board.rulerRect().y - 0.5) {
        const int marker = board.markerAt(p);
        if (marker >= 0) {
            // On the marker's line the marker itself is selected; elsewhere on it, its section.
            if (board.onMarkerLine(p, marker)) commands.selectMarker(marker);
            else commands.selectMarkerSection(marker);
            menu.kind = BoardMenuKind::Marker;
            menu.marker = marker;
            menu.items = {{"Rename Marker", kMarkerRename, "", true, kItemOff},
                          {"Delete Marker", kMarkerDelete, "", true, kItemOff}};
            return menu;
        }
        menu.kind = BoardMenuKind::Strip;
        menu.stripStep = board.gridStepAt(p.x);
        menu.items = {{"Add Marker", kAddMarker, "", true, kItemOff}};
        return menu;
    }
    if (p.y < board.headerHeight) return menu;
    const int track = board.trackAt(p.y);
    if (track < 0) return menu;
    // Points left of the song's start count as step 0, so the cast and the grid rounding below
    // never see a negative step.
    const double step = std::max(board.stepForX(p.x), 0.0);
    const int index = kelvo::clipAt(state.project, track, static_cast<std::int64_t>(step));
    if (index >= 0) {
        const workspace::ClipKey key{state.project.clips[index].track, state.project.clips[index].start};
        // A Clip already in the selection leaves it alone, so the menu covers all the selected
        // Clips. This has to precede clipMenu, which reads the selection.
        if (!state.boardSelection.contains(key)) commands.selectClip(key, false);
        menu.kind = BoardMenuKind::Clip;
        menu.items = clipMenu(state, commands.clipboard);
        return menu;
    }
    const std::uint32_t grid = board.gridUnit();
    ArrangeFields& fields = board.fields();
    state.boardSelection.clips.clear();
    fields.timeSelection = {};
    fields.markerPick = -1;
    board.follow() = false;
    fields.pasteTrack = track;
    // Rounds down to the grid line: step 37.5 on a grid of 16 gives 32. A grid of 0 gives 0 rather
    // than a division by zero.
    fields.pasteAt = grid ? static_cast<std::uint32_t>(grid * std::floor(step / grid)) : 0;
    // The playhead moves to the paste position only when neither the engine nor the state reports
    // playing.
    if (!host.enginePlaying() && !state.playing) host.placePlayheadAtSong(static_cast<int>(fields.pasteAt));
    host.refresh();
    const bool pasteable = !commands.clipboard.pieces.empty();
    menu.kind = BoardMenuKind::Empty;
    // The step is stored unrounded, unlike pasteAt; createAt receives it together with the grid.
    menu.step = step;
    menu.track = track;
    menu.grid = grid;
    menu.items = {
        {"Add Clip", kAddClip, "", true, kItemOff},
        {"Paste", kBoardPaste, "Ctrl+V", pasteable, kItemOff},
        {"Paste Linked", kBoardPasteLinked, "Ctrl+Shift+V", pasteable, kItemOff},
    };
    return menu;
}

void chooseBoardItem(BoardCommands& commands, GestureHost& host, const BoardMenu& menu, const BoardMenuItem& item) {
    // The blank row in the Clip menu has no title, so it is ignored here along with disabled
    // items.
    if (item.title.empty() || !item.enabled) return;
    switch (menu.kind) {
        case BoardMenuKind::Clip: commands.command(item.tag); break;
        case BoardMenuKind::Empty:
            if (item.tag == kAddClip) commands.createAt(menu.step, menu.track, menu.grid);
            else commands.command(item.tag);
            break;
        case BoardMenuKind::Marker:
            if (item.tag == kMarkerRename) host.beginRenameMarker(menu.marker);
            else commands.removeMarker(menu.marker);
            break;
        case BoardMenuKind::Strip: commands.createMarkerAt(menu.stripStep); break;
        case BoardMenuKind::None: break;
    }
}

// Returns true when the stored hover changed; the cursor is set on every call.
bool hoverAt(BoardGeometry& board, shell::Point p, int& cursor) {
    board.geometry();
    int part = kPartBody, index = -1;
    if (p.y >= board.headerHeight) index = board.clipAt(p, board.trackAt(p.y), part);
    BoardHover& hover = board.hover;
    bool changed = false;
    if (index < 0) {
        // Read before it is cleared, so leaving a Clip reports one change and further moves over
        // empty board report none.
        changed = hover.hovering;
        hover.hovering = false;
        hover.key = {-1, 0};
        hover.part = part;
    } else {
        const Clip& c = board.project().clips[index];
        const workspace::ClipKey key{c.track, c.start};
        // Compares track and start rather than the index, which can shift when Clips are added or
        // removed.
        if (!hover.hovering || key != hover.key || part != hover.part) {
            hover.hovering = true;
            hover.key = key;
            hover.part = part;
            changed = true;
        }
    }
    if (index >= 0 && part != kPartBody) cursor = kCursorResize;
    else if (p.y < board.rulerRect().y - 0.5 && board.markerAt(p) >= 0) cursor = kCursorPointing;
    else cursor = kCursorArrow;
    return changed;
}

// Gives a factor to multiply the zoom by. Being exponential, equal and opposite turns cancel: a
// precise delta of 40 gives about 1.65 and -40 about 0.61. The clamp holds one event between about
// 0.37 and 2.72.
double wheelZoom(double deltaY, bool precise) {
    const double power = precise ? deltaY / 80 : deltaY * 0.125;
    if (power == 0) return 1;
    return std::exp(std::clamp(power, -1.0, 1.0));
}

// The lower bound keeps the factor positive: a magnification of -1 would give 0 but yields 0.25.
double pinchZoom(double magnification) { return std::clamp(1 + magnification, 0.25, 4.0); }

void boardEditAction(BoardCommands& commands, BoardEditAction action) {
    switch (action) {
        case BoardEditAction::SelectAll: commands.selectAll(); break;
        case BoardEditAction::Copy: commands.command(kBoardCopy); break;
        case BoardEditAction::Cut:
            // Copy goes first, while the selected Clips still exist.
            commands.command(kBoardCopy);
            commands.command(kBoardDelete);
            break;
        case BoardEditAction::Paste: commands.command(kBoardPaste); break;
        case BoardEditAction::PasteLinked: commands.command(kBoardPasteLinked); break;
    }
}

}  // namespace kelvo::app
