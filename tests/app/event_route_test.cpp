// The window's chain of handlers: which handlers see an event, in which order, and where a
// consumed event stops.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/event_route.h"

namespace kelvo::app {
namespace event_route_test {

// Records the calls that routeEvent makes on its handlers, so a test can compare the whole route
// of an event with an expected list. Each handler that may consume goes through take, which notes
// a name and answers from the consume set, so a test decides where the chain stops by naming a
// handler. The table test builds its events with keyEvent and gives each row new handlers; the
// click test fills in a pointer event by hand. Calls accumulate in seen, so one object serves one
// routed event.
struct Handlers : RouteHandlers {
    std::vector<std::string> seen;
    // Entries must match the recorded names exactly, direction included: "stepDown" consumes a
    // step shortcut on key down, while "step" would match nothing. "modifiers" and "suspend" have
    // no effect here, since those two handlers return nothing.
    std::set<std::string> consume;
    bool active = false;
    bool take(const std::string& name) {
        // Recorded before the answer is given, so the consuming handler is itself the last name
        // expected: with "search" consumed, the list ends in "search" and the route returns true.
        seen.push_back(name);
        return consume.count(name) > 0;
    }
    void modifiersChanged(const RoutedEvent&) override { seen.push_back("modifiers"); }
    // The two mode queries leave no entry in seen, so the router may ask them at any point, or
    // repeatedly, without upsetting an expected list.
    bool modeActive() const override { return active; }
    bool modeOpening() const override { return false; }
    void suspendSession() override { seen.push_back("suspend"); }
    bool scrubKey(const RoutedEvent&) override { return take("scrub"); }
    bool pointKey(const RoutedEvent&) override { return take("point"); }
    bool draftKey(const RoutedEvent&) override { return take("draft"); }
    bool macroKey(const RoutedEvent&) override { return take("macro"); }
    bool modeKey(const RoutedEvent&) override { return take("mode"); }
    bool searchSpace(const RoutedEvent&) override { return take("search"); }
    bool sampleKey(const RoutedEvent&) override { return take("sample"); }
    bool soundPanelKey(const RoutedEvent&) override { return take("soundPanel"); }
    bool boardKey(const RoutedEvent&) override { return take("board"); }
    bool trackListKey(const RoutedEvent&) override { return take("trackList"); }
    bool instrumentShortcut(const RoutedEvent&) override { return take("shortcut"); }
    bool stepShortcut(const RoutedEvent&, bool down) override { return take(down ? "stepDown" : "stepUp"); }
    bool editorKey(const RoutedEvent&) override { return take("editor"); }
    bool key(const RoutedEvent&, bool down) override { return take(down ? "keyDown" : "keyUp"); }
};

// The view fields keep their defaults, so a pointer event that depends on what it hits has to set
// them itself.
RoutedEvent keyEvent(EventKind kind, Responder responder, std::uint16_t code = 0, bool command = false) {
    RoutedEvent e;
    e.kind = kind;
    e.responder = responder;
    e.keys.code = code;
    e.keys.command = command;
    return e;
}

using Names = std::vector<std::string>;

TEST(EventRoute, Chains) {
    struct Case {
        const char* what;
        RoutedEvent event;
        bool modeActive;
        std::set<std::string> consume;
        // Compared whole and in order, so an extra call fails a row just as a missing one does. No
        // row lists "scrub" or "trackList", so a call to either fails too.
        Names seen;
        bool consumed;
    };
    const Case cases[] = {
        {"a plain key down reaches every key handler",
         keyEvent(EventKind::KeyDown, Responder::Other),
         false,
         {},
         {"modifiers", "draft", "macro", "search", "sample", "soundPanel", "shortcut", "stepDown", "editor",
          "keyDown"},
         false},
        {"a key typed into a field skips the Draft keys, step shortcuts, editor and notes",
         keyEvent(EventKind::KeyDown, Responder::TextEditor),
         false,
         {},
         {"modifiers", "macro", "search", "sample", "soundPanel", "shortcut"},
         false},
        {"its key up still reaches the step shortcuts and the notes",
         keyEvent(EventKind::KeyUp, Responder::TextEditor),
         false,
         {},
         {"macro", "search", "shortcut", "stepUp", "keyUp"},
         false},
        {"an arrow on a focused knob skips the editor but reaches the notes",
         keyEvent(EventKind::KeyDown, Responder::Knob, 124),
         false,
         {},
         {"modifiers", "draft", "macro", "search", "sample", "soundPanel", "shortcut", "stepDown", "keyDown"},
         false},
        {"a Ctrl chord never reaches the notes on key down",
         keyEvent(EventKind::KeyDown, Responder::Other, 0, true),
         false,
         {},
         {"modifiers", "draft", "macro", "search", "sample", "soundPanel", "shortcut", "stepDown", "editor"},
         false},
        {"search consumes: nothing later sees it",
         keyEvent(EventKind::KeyDown, Responder::Other),
         false,
         {"search"},
         {"modifiers", "draft", "macro", "search"},
         true},
        {"the board's keys only while it has the focus",
         keyEvent(EventKind::KeyDown, Responder::Board),
         false,
         {"board"},
         {"modifiers", "draft", "macro", "search", "sample", "soundPanel", "board"},
         true},
        {"the Draft mode's keys while it is active",
         keyEvent(EventKind::KeyDown, Responder::PianoRoll),
         true,
         {"mode"},
         {"modifiers", "point", "draft", "macro", "mode"},
         true},
        {"a scroll wheel sees the modifiers and search only",
         keyEvent(EventKind::ScrollWheel, Responder::Other),
         false,
         {},
         {"modifiers", "search"},
         false},
    };
    for (const Case& c : cases) {
        Handlers h;
        h.active = c.modeActive;
        h.consume = c.consume;
        // The route must run before seen is read. Both checks are non-fatal, so one wrong row
        // still lets the later rows run, and the row's description identifies it.
        EXPECT_EQ(routeEvent(c.event, h), c.consumed) << c.what;
        EXPECT_EQ(h.seen, c.seen) << c.what;
    }
}

TEST(EventRoute, AClickOutsideTheDraftModesViewsPutsItAsideAndGoesOn) {
    Handlers h;
    h.active = true;
    RoutedEvent click;
    click.kind = EventKind::LeftDown;
    click.hitsView = true;
    click.viewOwnedByMode = false;
    EXPECT_FALSE(routeEvent(click, h));
    EXPECT_EQ(h.seen, (Names{"modifiers", "suspend", "search"}));
    // A second recorder keeps the first click's names out of this list. Only the view's owner
    // changes between the two clicks, so the absent "suspend" comes from that field alone.
    Handlers own;
    own.active = true;
    click.viewOwnedByMode = true;
    routeEvent(click, own);
    EXPECT_EQ(own.seen, (Names{"modifiers", "search"}));
}

}  // namespace event_route_test
}  // namespace kelvo::app
