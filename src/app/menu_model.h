// The menu bar as a table, without Qt: menus in order, their items' titles, keys, modifiers and
// what each item does. The views build the platform's menus from it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvo::app {

enum class MenuCommand {
    Action,    // the control dispatcher, with the item's tag
    About,     // the about box
    Settings,  // the settings window
    Quit,      // the one quit path
    Cut,       // the focused view's own edit commands
    Copy,
    Paste,
    PasteLinked,
    SelectAll,
    Inspector,  // the note Inspector
    ScreenInk,  // the screen's ink: tag 0 colour, 1 mono
    Separator,
    Submenu,  // items follow, up to SubmenuEnd
    SubmenuEnd,
};

struct MenuItem {
    MenuItem(std::string itemTitle, MenuCommand itemCommand = MenuCommand::Action, int itemTag = -1,
             std::string itemKey = {}, bool isCheckable = false)
        : title(std::move(itemTitle)),
          command(itemCommand),
          tag(itemTag),
          key(std::move(itemKey)),
          checkable(isCheckable) {}
    std::string title;
    MenuCommand command = MenuCommand::Action;
    int tag = -1;
    // "Ctrl+N" and the like, in the platform's key-sequence text; empty for none.
    std::string key;
    bool checkable = false;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// The seven menus in order: "Tarvel", File, Edit, Track, Instrument, View, Help.
std::vector<Menu> menuBar();

// Paste Linked shares Ctrl+Shift+V with a shortcut of the board: the menu item is enabled only
// while the board has the keys, so the two never both claim the chord.
bool pasteLinkedEnabled(bool boardFocused);

}  // namespace kelvo::app
