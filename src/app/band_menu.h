// The band strip's menus as tables, without Qt: a band's context menu (thin, clear the Lane or the
// Locks; for a point rest, drive, delete) with what its items do, and the "+ Lane" menu that picks
// the band's target or adds a Lane, with the "+ Lane" button's state. The views build the
// platform's menus from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/band_editing.h"

namespace kelvo::app {

enum class BandCommand { Simplify, ClearLane, ClearLocks, Rest, Drive, Delete, Separator };

struct BandMenuItem {
    std::string title;
    BandCommand command = BandCommand::Separator;
    bool enabled = true;
};

struct BandMenu {
    std::string title = "Lane";
    std::vector<BandMenuItem> items;
    StripBand band;           // the band the menu was opened on
    std::vector<int> points;  // the Lane points the point items act on
};

// The menu a right press at the point opens; none over the velocity band, outside the strip, or on
// empty band space. A point that was not picked becomes the pick.
std::optional<BandMenu> bandMenuAt(BandEditing& editing, Point at);
// Runs a chosen item; each is one undoable edit.
void chooseBandItem(BandEditing& editing, const BandMenu& menu, BandCommand command);

// The "+ Lane" menu: items carry their choice in the tag (0 velocity, a target t is t + 512).
struct LaneMenuItem {
    std::string title;
    int tag = -1;
    bool enabled = true, checked = false, separator = false;
    std::vector<LaneMenuItem> submenu;  // a submenu item holds its items here
};

struct LaneMenu {
    std::string title = "Lanes";
    std::vector<LaneMenuItem> items;
};

LaneMenu laneAddMenu(ControllerState& state, const NoteEditing& editing);
// A chosen item of that menu: shows the strip on a track row and chooses the band.
void chooseLaneItem(RollOwner& owner, int tag);

// How many of the row's eight Lane slots are enabled.
int lanesInUse(const Project& project, int row);

// The "+ Lane" button under the bands: where it stands in the roll, whether it is enabled, its tip.
struct LaneAddButton {
    bool shown = false, enabled = false;
    Rect frame;  // in the roll's coordinates
    std::string tip;
};
LaneAddButton laneAddButton(BandStrip& strip);

}  // namespace kelvo::app
