// The piano roll's context menu as a table, what its items do, and the order in which a key is
// offered to the handlers. Plain C++; the view builds the platform's menu from the table.
#pragma once

#include <string>
#include <vector>

#include "app/roll_gestures.h"

namespace kelvo::app {

enum class RollCommand {
    AddNote,
    Copy,
    Cut,
    Paste,
    Delete,
    ResetLocks,
    Deselect,
    Width,  // tag: the width in Steps, 0 the whole pattern
    Fold,
    Rows,  // tag: the row count, 0 fits the rows to the notes
    Separator,
};

struct RollMenuItem {
    std::string title;
    RollCommand command = RollCommand::Separator;
    int tag = 0;
    std::string key;  // "Ctrl+C" and the like; empty for none
    bool enabled = true;
    bool checked = false;
};

struct RollMenu {
    std::string title = "View";
    std::vector<RollMenuItem> items;
    int menuStep = 0, menuPitch = 0;  // where "Add Note" and "Paste" act
};

// The menu a right press at the point builds; an unselected note under it becomes the only
// selected note first (not while a Draft mode runs).
RollMenu rollMenuAt(RollGestures& roll, Point at);
// Runs a chosen item of that menu.
void chooseRollItem(RollGestures& roll, const RollMenu& menu, const RollMenuItem& item);

// keyDown: the owner's editor keys, then its computer-keyboard notes; false when neither took it.
bool rollKeyDown(RollGestures& roll, const RollKey& key);

}  // namespace kelvo::app
