// The menu bar's table: the seven menus in order, keys that only a modifier tells apart, and
// items that stand for their controls' tags.
#include <gtest/gtest.h>

#include <string>

#include "app/menu_model.h"

namespace kelvo::app {
namespace menu_model_test {

// Checks the table menuBar() returns, holding it in a vector for the length of each test and
// looking items up in it by exact title. The search goes through the menus and their items in
// order and stops at the first match, so of two items with one title only the earlier is found.
// The result points into the caller's vector, which has to outlive it, and is null when no title
// matches.
const MenuItem* find(const std::vector<Menu>& menus, const std::string& title) {
    for (const Menu& m : menus)
        for (const MenuItem& i : m.items)
            if (i.title == title) return &i;
    return nullptr;
}

TEST(MenuModel, SevenMenusInOrder) {
    const std::vector<Menu> menus = menuBar();
    std::vector<std::string> titles;
    for (const Menu& m : menus) titles.push_back(m.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Tarvel", "File", "Edit", "Track", "Instrument", "View", "Help"}));
}

TEST(MenuModel, ItemsCarryTheirControlsTagsAndKeys) {
    const std::vector<Menu> menus = menuBar();
    struct Case {
        const char* title;
        MenuCommand command;
        int tag;
        const char* key;
    };
    // The two ScreenInk items share a command and an empty key, so only the tag, 1 or 0, tells
    // them apart.
    const Case cases[] = {
        {"New", MenuCommand::Action, 6, "Ctrl+N"},
        {"Add Track", MenuCommand::Action, 2106, "Ctrl+Alt+N"},
        {"Paste", MenuCommand::Paste, -1, "Ctrl+V"},
        {"Paste Linked", MenuCommand::PasteLinked, -1, "Ctrl+Shift+V"},
        {"Export Audio…", MenuCommand::Action, 9, "Ctrl+Shift+E"},
        {"Redo", MenuCommand::Action, 11, "Ctrl+Shift+Z"},
        {"Restart audio", MenuCommand::Action, 18, ""},
        {"Rename Track…", MenuCommand::Action, 2500, ""},
        {"Delete Track", MenuCommand::Action, 2502, "Ctrl+Alt+Backspace"},
        {"Keyboard Help", MenuCommand::Action, 12, "Ctrl+?"},
        {"Mono", MenuCommand::ScreenInk, 1, ""},
        {"Colour", MenuCommand::ScreenInk, 0, ""},
    };
    for (const Case& c : cases) {
        const MenuItem* item = find(menus, c.title);
        // ASSERT rather than EXPECT: a missing title has to end the test here, before the next
        // line dereferences the pointer.
        ASSERT_NE(item, nullptr) << c.title;
        EXPECT_EQ(item->command, c.command) << c.title;
        EXPECT_EQ(item->tag, c.tag) << c.title;
        EXPECT_EQ(item->key, c.key) << c.title;
    }
    EXPECT_TRUE(find(menus, "Mono")->checkable);
    EXPECT_FALSE(pasteLinkedEnabled(false)) << "the board's own Ctrl+Shift+V wins unless it has the keys";
    EXPECT_TRUE(pasteLinkedEnabled(true));
}

}  // namespace menu_model_test
}  // namespace kelvo::app
