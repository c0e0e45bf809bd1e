/*
 * Builds the whole menu list afresh on each call as plain data, with no state kept between calls.
 * Whether Paste Linked may be used is answered apart from the table, because it changes with the
 * focus.
 */
#include "app/menu_model.h"

namespace kelvo::app {

std::vector<Menu> menuBar() {
    using C = MenuCommand;
    // One blank-titled item copied into the lists wherever a line is wanted; its command, not its
    // empty title, marks it.
    const MenuItem separator{"", C::Separator};
    std::vector<Menu> menus;
    menus.push_back({"Tarvel",
                     {{"About Tarvel", C::About},
                      separator,
                      {"Settings…", C::Settings, -1, "Ctrl+,"},
                      separator,
                      {"Quit Tarvel", C::Quit, -1, "Ctrl+Q"}}});
    // The number is what reaches the dispatcher, so items can be reordered freely but a changed
    // tag changes what the item does.
    menus.push_back({"File",
                     {{"New", C::Action, 6, "Ctrl+N"},
                      {"Open…", C::Action, 7, "Ctrl+O"},
                      {"Save", C::Action, 8, "Ctrl+S"},
                      {"Export Audio…", C::Action, 9, "Ctrl+Shift+E"}}});
    // Undo and Redo go through the dispatcher by tag; the clipboard items have commands of their
    // own and pass -1 just to reach the key argument.
    menus.push_back({"Edit",
                     {{"Undo", C::Action, 10, "Ctrl+Z"},
                      {"Redo", C::Action, 11, "Ctrl+Shift+Z"},
                      separator,
                      {"Cut", C::Cut, -1, "Ctrl+X"},
                      {"Copy", C::Copy, -1, "Ctrl+C"},
                      {"Paste", C::Paste, -1, "Ctrl+V"},
                      {"Paste Linked", C::PasteLinked, -1, "Ctrl+Shift+V"},
                      {"Select All", C::SelectAll, -1, "Ctrl+A"}}});
    menus.push_back({"Track",
                     {{"Add Track", C::Action, 2106, "Ctrl+Alt+N"},
                      {"Duplicate Track", C::Action, 2501, "Ctrl+Alt+D"},
                      {"Delete Track", C::Action, 2502, "Ctrl+Alt+Backspace"},
                      separator,
                      {"Rename Track…", C::Action, 2500},
                      separator,
                      {"Phrase to Notes", C::Action, 2160, "Ctrl+Alt+P"},
                      separator,
                      {"Move Track Up", C::Action, 2503, "Ctrl+Alt+Up"},
                      {"Move Track Down", C::Action, 2504, "Ctrl+Alt+Down"},
                      separator,
                      {"Make Drums", C::Action, 2505},
                      {"Make Melodic", C::Action, 2506}}});
    menus.push_back({"Instrument",
                     {{"Restart audio", C::Action, 18},
                      {"Install Command-Line Tool…", C::Action, 2600},
                      {"Set Up Coding Agents…", C::Action, 2601},
                      separator,
                      {"Inspector", C::Inspector, -1, "Ctrl+I"}}});
    // The submenu is stored flat: both inks belong to it because they stand between Submenu and
    // SubmenuEnd, so the pair must stay balanced. The last argument makes them checkable.
    menus.push_back({"View",
                     {{"Screen colour", C::Submenu},
                      {"Colour", C::ScreenInk, 0, "", true},
                      {"Mono", C::ScreenInk, 1, "", true},
                      {"", C::SubmenuEnd}}});
    menus.push_back({"Help", {{"Keyboard Help", C::Action, 12, "Ctrl+?"}}});
    return menus;
}

// Focus alone decides; the clipboard's contents are not consulted.
bool pasteLinkedEnabled(bool boardFocused) { return boardFocused; }

}  // namespace kelvo::app
