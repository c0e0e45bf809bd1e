// The sound browser's views over a fake sound controller: presses on groups and items, the save
// key and what the list draws when it is empty.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>

#include <string>
#include <vector>

#include "ui/sound_browser.h"
#include "ui_fixture.h"

namespace kelvo {
namespace sound_browser_test {

// Sets the five fields these tests use and leaves the rest of the item at its defaults.
ui::BrowserItem browserItem(int kind, bool own, bool disabled, const char* title, const char* detail) {
    ui::BrowserItem item;
    item.kind = std::uint8_t(kind);
    item.own = own;
    item.disabled = disabled;
    item.title = title;
    item.detail = detail;
    return item;
}

// Stands in for the controller. Commands are logged as text in one list, so a test can compare
// their order as well as their content; questions are answered from public fields, which a test
// may change between two events.
class FakeBrowser : public ui::BrowserOwner {
public:
    FakeBrowser() {
        // The tests refer to these by index: 0 is the user's own sound, 1 an ordinary one and 2 is
        // disabled, so it can't go on the track.
        items = {browserItem(0, true, false, "My Bass", "ANALOG · YOURS"),
                 browserItem(0, false, false, "Deep Bass", "ANALOG"),
                 browserItem(0, false, true, "Kit Bass", "PERC")};
    }
    int browserKind() override { return kind; }
    int browserRole() override { return role; }
    int browserRow() override { return row; }
    const std::vector<ui::BrowserItem>& browserItems() override { return items; }
    std::string browserRoleTitle(int group) override { return "ROLE " + std::to_string(group); }
    std::string browserQuery() override { return query; }
    // Lines and items match one to one here, as the list has no headings; -1 stands for a line
    // without an item.
    int browserRowAtLine(int line) override { return line >= 0 && line < int(items.size()) ? line : -1; }
    int browserTrackRow() override { return 1; }

    void browserSave() override { calls.push_back("save"); }
    void browserFocus(bool groups) override { calls.push_back(groups ? "focus groups" : "focus list"); }
    void browserChooseRole(int group) override { calls.push_back("role " + std::to_string(group)); }
    // Besides logging, this moves the row, so later questions about the highlighted row get the
    // new answer.
    void browserHighlight(int item, bool audition) override {
        calls.push_back("highlight " + std::to_string(item) + (audition ? " audition" : ""));
        row = item;
    }
    void closeBrowser(bool keep) override { calls.push_back(keep ? "close keep" : "close undo"); }
    bool browserFocusGroups() override { return false; }
    const std::vector<app::BrowserHead>& browserHeads() override { return heads; }
    bool browserClosest() override { return false; }
    int browserRoleCount() override { return 10; }
    int browserGroupAt(int position) override { return position; }

    std::vector<ui::BrowserItem> items;
    std::vector<app::BrowserHead> heads;
    std::vector<std::string> calls;
    std::string query;
    // Kind 1 is the browser in which saving works; the tests switch to 2 for the other one. Row -1
    // means that nothing is highlighted yet.
    int kind = 1, role = 3, row = -1;
};

// Line n of the list starts 8 points below its top edge.
QPointF onLine(int n) { return {40, 8 + 24.0 * n + 12}; }

TEST(SoundBrowser, APressAboveLineZeroSelectsNothing) {
    uitest::uiApp();
    FakeBrowser owner;
    ui::BrowserList list;
    list.setOwner(&owner);
    list.resize(300, 200);
    uitest::uiMouse(&list, QEvent::MouseButtonPress, {40, 3});
    EXPECT_TRUE(owner.calls.empty());
    uitest::uiMouse(&list, QEvent::MouseButtonPress, onLine(0));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"focus list", "highlight 0 audition"}));
}

TEST(SoundBrowser, DoubleClicksKeepTheSoundUnlessItCannotGoOnTheTrack) {
    uitest::uiApp();
    FakeBrowser owner;
    ui::BrowserList list;
    list.setOwner(&owner);
    list.resize(300, 200);
    uitest::uiMouse(&list, QEvent::MouseButtonPress, onLine(1));
    // Qt sends this event in place of the second press, so the list has to handle it separately
    // from a press.
    uitest::uiMouse(&list, QEvent::MouseButtonDblClick, onLine(1));
    // The second click does not audition again; it keeps the sound and closes.
    EXPECT_EQ(owner.calls,
              (std::vector<std::string>{"focus list", "highlight 1 audition", "focus list", "close keep"}));
    owner.calls.clear();
    uitest::uiMouse(&list, QEvent::MouseButtonPress, onLine(2));
    uitest::uiMouse(&list, QEvent::MouseButtonDblClick, onLine(2));
    // A disabled sound can still be heard with a single press, but the double click does not close
    // the browser with it.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"focus list", "highlight 2 audition", "focus list"}));
}

TEST(SoundBrowser, GroupPressesChooseTheRole) {
    uitest::uiApp();
    FakeBrowser owner;
    ui::BrowserGroups groups;
    groups.setOwner(&owner);
    groups.resize(120, 300);
    // Unlike the list, the groups have no top margin: y = 101 falls in row 4. The next press, at y
    // = 245, falls in row 10, while the rows run from 0 to 9, and must not even move the focus.
    uitest::uiMouse(&groups, QEvent::MouseButtonPress, {20, 24 * 4 + 5});
    uitest::uiMouse(&groups, QEvent::MouseButtonPress, {20, 24 * 10 + 5});  // past the ten groups
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"focus groups", "role 4"}));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&groups);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), "Groups");
    // The fake logs the chosen role without adopting it, so the value still names role 3 and not
    // 4.
    EXPECT_EQ(element->text(QAccessible::Value), "ROLE 3");
}

TEST(SoundBrowser, CtrlSSavesOnlyInTheSoundBrowser) {
    uitest::uiApp();
    FakeBrowser owner;
    ui::BrowserView view;
    view.setOwner(&owner);
    QKeyEvent save(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, "s");
    // sendEvent() delivers the key at once and straight to the view, so neither a shown window nor
    // keyboard focus is needed before the calls are read.
    QApplication::sendEvent(&view, &save);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"save"}));
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "S");
    QApplication::sendEvent(&view, &shifted);
    owner.kind = 2;
    QApplication::sendEvent(&view, &save);
    // Still the one save from the start: the press with Shift and the press in kind 2 added no
    // call.
    EXPECT_EQ(owner.calls.size(), 1u);
}

TEST(SoundBrowser, SearchingDimsEveryGroupTitle) {
    uitest::uiApp();
    FakeBrowser owner;
    ui::BrowserGroups groups;
    groups.setOwner(&owner);
    groups.resize(120, 260);
    const QImage shown = groups.grab().toImage();
    owner.query = "bass";
    // Each grab paints again and asks the owner for its query, so changing the field is enough to
    // change the picture.
    const QImage searching = groups.grab().toImage();
    // The shown group's pill and bright title go while a search spans every group.
    const QRect marked(0, 24 * 3, 120, 24);
    EXPECT_NE(shown.copy(marked), searching.copy(marked));
    const QRect other(0, 24 * 5, 120, 24);
    EXPECT_EQ(shown.copy(other), searching.copy(other));
    owner.query.clear();
    EXPECT_EQ(groups.grab().toImage(), shown);
}

TEST(SoundBrowser, EmptyListsSayWhy) {
    uitest::uiApp();
    FakeBrowser owner;
    owner.items.clear();
    ui::BrowserList list;
    list.setOwner(&owner);
    list.resize(400, 80);
    const QImage sounds = list.grab().toImage();
    owner.kind = 2;
    const QImage samples = list.grab().toImage();
    // Both lists are empty and equal in size, so the images can differ only through the kind,
    // which selects the text.
    EXPECT_NE(sounds, samples);
    // A list with no owner set must still be able to paint; it has no kind to explain, so its
    // picture differs from the one with a text.
    ui::BrowserList ownerless;
    ownerless.resize(400, 80);
    const QImage blank = ownerless.grab().toImage();
    EXPECT_NE(blank, samples);
}

}  // namespace sound_browser_test
}  // namespace kelvo
