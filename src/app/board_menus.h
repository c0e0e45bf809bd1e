// The Song board's hover, context menus, wheel and pinch without Qt: what lies under the pointer
// and the cursor it asks for, the menus as tables with what their items do, and the zoom factor
// of a wheel or pinch event. The view builds the platform's menu from the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/board_commands.h"
#include "app/board_geometry.h"
#include "app/board_gestures.h"

namespace kelvo::app {

// The state of a checkable item.
inline constexpr int kItemOff = 0, kItemOn = 1, kItemMixed = 2;

struct BoardMenuItem {
    std::string title;  // empty: a separator
    int tag = 0;
    std::string key;  // "Ctrl+D" and the like; empty for none
    bool enabled = true;
    int state = kItemOff;
};

enum class BoardMenuKind { None, Clip, Empty, Marker, Strip };

// Marker menu tags and the empty place's "Add Clip".
inline constexpr int kMarkerRename = 0, kMarkerDelete = 1, kAddClip = -1, kAddMarker = 2;

struct BoardMenu {
    BoardMenuKind kind = BoardMenuKind::None;
    std::vector<BoardMenuItem> items;
    // Where the items act: the empty place's step, track and grid, the Marker, the strip's step.
    double step = 0;
    int track = -1;
    std::uint32_t grid = 0;
    int marker = -1;
    std::uint32_t stripStep = 0;
};

// What a right press at the point shows; it selects what the menu will act on first.
BoardMenu boardMenuAt(BoardGeometry& board, BoardCommands& commands, GestureHost& host, shell::Point point);
// The Clip menu for the current Selection.
std::vector<BoardMenuItem> clipMenu(const ControllerState& state, const board::Clipboard& clipboard);
// Runs a chosen item.
void chooseBoardItem(BoardCommands& commands, GestureHost& host, const BoardMenu& menu, const BoardMenuItem& item);

// The hover under a point: updates the board's hover, answers whether it changed and receives
// the cursor it asks for.
bool hoverAt(BoardGeometry& board, shell::Point point, int& cursor);

// The zoom factor of a wheel event with Command (1 for none): precise deltas over 80, wheel
// lines times 0.125, clamped to one e either way.
double wheelZoom(double deltaY, bool precise);
// The zoom factor of a pinch: 1 + magnification, clamped to 0.25..4.
double pinchZoom(double magnification);

// The Edit menu's actions while the board has the focus.
enum class BoardEditAction { SelectAll, Copy, Cut, Paste, PasteLinked };
void boardEditAction(BoardCommands& commands, BoardEditAction action);

}  // namespace kelvo::app
