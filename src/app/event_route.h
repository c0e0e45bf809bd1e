// The window's fixed chain of handlers, without Qt: every event reaching the window is offered
// to them in order before the focused control sees it. A handler that answers true consumes it.
#pragma once

#include <cstdint>

#include "app/keyboard_notes.h"

namespace kelvo::app {

enum class EventKind { Other, ModifiersChanged, LeftDown, RightDown, KeyDown, KeyUp, ScrollWheel };

// What holds the keyboard focus, as far as the chain cares.
enum class Responder { Other, TextEditor, DraftScrub, PianoRoll, Board, TrackChoice, Knob, VolumeSlider };

struct RoutedEvent {
    EventKind kind = EventKind::Other;
    Responder responder = Responder::Other;
    KeyEvent keys{kNoKey};  // key events: the key's position and the modifiers held
    // A left press: whether the pressed view belongs to the open Draft mode.
    bool hitsView = false;
    bool viewOwnedByMode = true;
};

// The controller's handlers; each answers whether it consumed the event. All default to "not
// mine", so a handler whose part of the app does not exist yet lets events by.
class RouteHandlers {
public:
    virtual ~RouteHandlers() = default;
    virtual void hintGesture(const RoutedEvent&) {}
    virtual void modifiersChanged(const RoutedEvent&) {}
    virtual bool modeActive() const { return false; }
    virtual bool modeOpening() const { return false; }
    virtual void suspendSession() {}
    virtual bool scrubKey(const RoutedEvent&) { return false; }
    virtual bool pointKey(const RoutedEvent&) { return false; }
    virtual bool draftKey(const RoutedEvent&) { return false; }
    virtual bool macroKey(const RoutedEvent&) { return false; }
    virtual bool modeKey(const RoutedEvent&) { return false; }
    virtual bool searchSpace(const RoutedEvent&) { return false; }
    virtual bool sampleKey(const RoutedEvent&) { return false; }
    virtual bool soundPanelKey(const RoutedEvent&) { return false; }
    virtual bool boardKey(const RoutedEvent&) { return false; }
    virtual bool trackListKey(const RoutedEvent&) { return false; }
    virtual bool instrumentShortcut(const RoutedEvent&) { return false; }
    virtual bool stepShortcut(const RoutedEvent&, bool) { return false; }
    virtual bool editorKey(const RoutedEvent&) { return false; }
    virtual bool key(const RoutedEvent&, bool) { return false; }
};

inline bool isArrowKey(std::uint16_t key) { return key >= 123 && key <= 126; }

// Runs the chain; true when a handler consumed the event (the platform then never sees it).
bool routeEvent(const RoutedEvent& event, RouteHandlers& handlers);

}  // namespace kelvo::app
