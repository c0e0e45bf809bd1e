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

// The controller's handlers; each answers whether it consumed the event. The hint bubble sees
// presses and keys in the window itself, before the chain.
class RouteHandlers {
public:
    virtual ~RouteHandlers() = default;
    virtual void modifiersChanged(const RoutedEvent& event) = 0;
    virtual bool modeActive() const = 0;
    virtual bool modeOpening() const = 0;
    virtual void suspendSession() = 0;
    virtual bool scrubKey(const RoutedEvent& event) = 0;
    virtual bool pointKey(const RoutedEvent& event) = 0;
    virtual bool draftKey(const RoutedEvent& event) = 0;
    virtual bool macroKey(const RoutedEvent& event) = 0;
    virtual bool modeKey(const RoutedEvent& event) = 0;
    virtual bool searchSpace(const RoutedEvent& event) = 0;
    virtual bool sampleKey(const RoutedEvent& event) = 0;
    virtual bool soundPanelKey(const RoutedEvent& event) = 0;
    virtual bool boardKey(const RoutedEvent& event) = 0;
    virtual bool trackListKey(const RoutedEvent& event) = 0;
    virtual bool instrumentShortcut(const RoutedEvent& event) = 0;
    virtual bool stepShortcut(const RoutedEvent& event, bool down) = 0;
    virtual bool editorKey(const RoutedEvent& event) = 0;
    virtual bool key(const RoutedEvent& event, bool down) = 0;
};

inline bool isArrowKey(std::uint16_t key) { return key >= 123 && key <= 126; }

// Runs the chain; true when a handler consumed the event (the platform then never sees it).
bool routeEvent(const RoutedEvent& event, RouteHandlers& handlers);

}  // namespace kelvo::app
