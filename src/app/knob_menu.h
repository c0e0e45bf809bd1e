// The knobs' own commands: the double-click (Locks, then the Lane, then the default value), the
// context menu and its actions, the ring that tells automated, locked or recording, and the voice
// mode typed into a knob's field. Main thread only; the views show what these answer.
#pragma once

#include <string>
#include <vector>

#include "app/automation_touches.h"
#include "app/controller_state.h"
#include "app/note_locks.h"

namespace kelvo::app {

class KnobHost {
public:
    virtual ~KnobHost() = default;
    virtual int parameterCode(int slot) const = 0;
    // Draft knobs and the sampler recorder's threshold knob have none of these commands.
    virtual bool ownCommands(int slot) const = 0;
    virtual void slotHint(const std::string& text, int slot, int kind) = 0;
    virtual void resetParameter(int slot) = 0;
    virtual bool knobsRecording() const = 0;
    // Whether the slot is a Pin knob below the Pin count.
    virtual bool pinned(int slot) const = 0;
    virtual void unpin(int slot) = 0;
    virtual void cancelRollGesture() = 0;
    // A Track name being renamed in place is committed first.
    virtual void endRename() = 0;
    // The Macro commands of a Macro knob.
    virtual void toggleMap(int macro) = 0;
    virtual void renameMacro(int macro) = 0;
    virtual void setMacroBipolar(int macro, bool bipolar) = 0;
    virtual void removeMacro(int macro) = 0;
    virtual void refresh() = 0;
};

// One item of a knob's menu; a separator has no title. Tag = slot × 8 + action.
struct KnobMenuItem {
    std::string title;
    int tag = -1;
    bool enabled = false;
    bool separator() const { return tag < 0; }
};

// Ring kinds as the knob draws them.
enum class KnobRing { NONE = 0, LOCK_MODE = 1, LOCKED = 2, AUTOMATED = 3, RECORDING = 4 };
enum class ValueInk { PLAIN, LOCKED, AUTOMATED, DIM };

struct KnobStatus {
    KnobRing ring = KnobRing::NONE;
    float level = 1;
    ValueInk ink = ValueInk::PLAIN;
    std::string tip;  // caption and explanation, line by line; empty for none
};

// The value text of a knob a Macro moves: "own → plays", the own reading without its unit when
// the playing reading ends in the same word ("440 → 880 Hz"); empty when both read the same.
std::string macroLinkText(const std::string& own, const std::string& plays);
// The short form, when the long one does not fit: "→ plays".
std::string shortLinkText(const std::string& plays);

class KnobCommands {
public:
    KnobCommands(ControllerState& state, NoteLocks& locks, AutomationTouches& touches, KnobHost& host)
        : state_(state), locks_(locks), touches_(touches), host_(host) {}

    // Inside the caller's edit.
    void knobDoubleClicked(int slot);
    // Empty for a knob without commands.
    std::vector<KnobMenuItem> knobMenu(int slot) const;
    void knobMenuAction(int tag);
    // The status part of a knob's refresh; `enabled` and `caption` from the bridge, `inactive`
    // the sound model's explanation when the parameter does nothing now, `pulse` the beat's.
    KnobStatus status(int slot, bool enabled, const std::string& caption, const std::string& inactive,
                      float pulse) const;

    // The knob's automation target on the current row, -1 for none.
    int target(int slot) const;
    bool hasLane(int slot) const;

private:
    bool touchedNow(int target) const;

    ControllerState& state_;
    NoteLocks& locks_;
    AutomationTouches& touches_;
    KnobHost& host_;
};

// A voice mode typed into its field: 0 Poly, 1 Mono retrigger, 2 Mono legato, 3 Poly legato;
// -1 for anything else.
int typedVoiceMode(const std::string& text);
inline constexpr const char* kVoiceModeRefusal = "Use Poly, Mono retrigger, Mono legato or Poly legato";

}  // namespace kelvo::app
