// The instrument's window-wide key chords: one table that matches key events, marks the
// controls' tips and lists the chords in the help. Plain C++; the window hands key events in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/keyboard_notes.h"

namespace kelvo::app {

// Modifier bits of a chord; Command is Ctrl on this platform, Option is Alt.
inline constexpr std::uint32_t kShiftFlag = 131072, kControlFlag = 262144, kOptionFlag = 524288, kCommandFlag = 1048576;
inline constexpr std::uint32_t kModifierMask = kShiftFlag | kControlFlag | kOptionFlag | kCommandFlag;

std::uint32_t modifierFlags(const KeyEvent& event);

struct ShortcutBinding {
    std::uint16_t key;    // key position code
    std::uint32_t flags;  // exactly these modifiers
    int tag;
    bool currentTrack;  // the tag is offset by the open Track
    const char* keys;   // as written into tips
    const char* label;  // as written into the help
};

const std::array<ShortcutBinding, 10>& instrumentShortcutBindings();

// What a performed chord asks of the controller.
class ShortcutHost {
public:
    virtual ~ShortcutHost() = default;
    // A field is being typed in: every key belongs to it.
    virtual bool textEditing() const = 0;
    // The key is held as a played note: its note is released first.
    virtual bool heldNoteKey(std::uint16_t) const = 0;
    virtual void releaseNoteKey(const KeyEvent&) = 0;
    virtual int openTrack() const = 0;
    // The control under the tag exists and is enabled; performing it is a click.
    virtual bool controlEnabled(int) const = 0;
    virtual void perform(int) = 0;
    virtual void focusNotePanel(bool) = 0;
};

class InstrumentShortcuts {
public:
    // A key-down or key-up; true when it was a chord (or a chord's key-up) and is consumed.
    bool handle(const KeyEvent& event, bool down, ShortcutHost& host);
    // A lost key-up (the window lost the keys, a Draft mode opened, sleep) swallows nothing.
    void forget() {
        if (consumed_) consumed_->clear();
    }
    bool consumed(std::uint16_t key) const { return consumed_ && consumed_->count(key); }

private:
    std::optional<std::set<std::uint16_t>> consumed_;
};

// The tip of a control with the chord's key mark written into it.
std::string shortcutTip(const std::string& old, const ShortcutBinding& binding);
// The help's chord lines and fixed key notes; `title` gives a control's current title by tag.
std::string instrumentShortcutHelp(const std::function<std::string(int)>& title);
// The whole help: the guide, the chord list and the export line.
std::string instrumentHelpText(const std::function<std::string(int)>& title);
inline constexpr const char* kHelpMessage = "Play, shape, sequence.";
inline constexpr const char* kHelpInformative = "Keyboard shortcuts and step, note, and sound controls.";

}  // namespace kelvo::app
