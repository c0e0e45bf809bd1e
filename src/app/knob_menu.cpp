/*
 * Answers a knob's gestures and its look from the project, the selection and the touch state,
 * holding only references itself. Most paths go through target(), which turns a slot into a
 * parameter code and then into an automation target on the current row. knobMenu packs slot and
 * action into one tag and knobMenuAction unpacks it, so the two must agree on the action numbers.
 * Lane changes need an edit around them: knobMenuAction opens its own, knobDoubleClicked relies on
 * its caller.
 */
#include "app/knob_menu.h"

#include <algorithm>
#include <cctype>

#include "sound/knob_locks.h"
#include "sound/knobs.h"

namespace kelvo::app {

namespace {

constexpr const char* kAutomatedTip =
    "Automated: it follows its Lane.\nTouching it takes over until the next loop.\nDouble-click clears the Lane; "
    "right-click for more.";

std::string joined(const std::string& caption, const char* text) {
    return caption.empty() ? text : caption + "\n" + text;
}

}  // namespace

// The answer depends on the current row as well as the slot, so it must be asked for again once
// the row changes.
int KnobCommands::target(int slot) const {
    const int code = host_.parameterCode(slot);
    return code < 0 ? -1 : knobs::target(state_.project, code, touches_.laneRow());
}

bool KnobCommands::hasLane(int slot) const {
    const int t = target(slot);
    return t >= 0 && knobs::automationLane(state_.project, touches_.laneRow(), t) >= 0;
}

// t can be -1 from target(); cast to std::size_t unchecked, that would become a huge index.
bool KnobCommands::touchedNow(int t) const {
    const int row = touches_.laneRow();
    return t >= 0 && t < kTouchTargets && row >= 0 && row < kLaneRows &&
           state_.touched[std::size_t(row)].test(std::size_t(t));
}

// Stops at the first meaning that applies. In lock mode the value is never reset, even when
// nothing is locked; a knob without its own commands goes straight to the reset.
void KnobCommands::knobDoubleClicked(int slot) {
    const bool own = host_.ownCommands(slot);
    if (own && locks_.lockMode()) {
        locks_.clearKnobLocks(slot);
        return;
    }
    if (own && hasLane(slot)) {
        const int t = target(slot);
        const int row = touches_.laneRow();
        knobs::clearAutomation(state_.project, row, t);
        // The touch goes with the Lane, so no takeover outlives the Lane it took over from.
        touches_.releaseTouch(row, t);
        host_.slotHint("Automation cleared · double-click again to reset", slot, 2);
        state_.changed();
        return;
    }
    host_.resetParameter(slot);
}

std::vector<KnobMenuItem> KnobCommands::knobMenu(int slot) const {
    std::vector<KnobMenuItem> items;
    if (!host_.ownCommands(slot)) return items;
    const int code = host_.parameterCode(slot);
    const int t = target(slot);
    // Slot 5 owns tags 40 to 47: Resume is 5 × 8 + 2 = 42, split again as 42 / 8 = 5 and 42 % 8 =
    // 2. The actions use up 0 to 7, so one more needs a larger factor in both methods.
    items.push_back({"Clear automation", slot * 8 + 0, hasLane(slot)});
    items.push_back({"Resume automation", slot * 8 + 2, touchedNow(t)});
    const int track = std::clamp(state_.track, 0, kMaxTracks - 1);
    const bool targets = state_.editor.targetCount(state_.project) > 0;
    if (targets && code >= 0 && knobs::lockKind(state_.project, code, track) != knobs::LockKind::NONE) {
        const int pattern = state_.openPattern();
        const knobs::LockView view = knobs::lockView(state_.project, track, pattern, locks_.selectedNotes(), code);
        // A default item keeps tag -1, which is what separator() tests.
        items.push_back({});
        items.push_back({"Remove lock from selected notes", slot * 8 + 3, view.someLocked});
    }
    const bool draft = state_.modeOpening || state_.modeActive;
    const Track& owner = state_.project.tracks[std::size_t(track)];
    // The code must fall on a Macro the track has: with macroCount 3, offsets 0 to 2 pass and 3
    // does not. This also keeps the index into owner.macros within the count.
    if (knobs::isMacroCode(code) && code - knobs::kFirstMacroCode < owner.macroCount && state_.bus < 0 && !draft) {
        const int macro = code - knobs::kFirstMacroCode;
        items.push_back({});
        items.push_back({state_.mapMacro == macro ? "Finish Map" : "Map: turn knobs to make them targets (or hold C)",
                         slot * 8 + 1, true});
        items.push_back({"Rename…", slot * 8 + 4, true});
        items.push_back(
            {owner.macros[std::size_t(macro)].bipolar ? "Make unipolar (0 … 100 %)" : "Make bipolar (−100 … +100 %)",
             slot * 8 + 5, true});
        items.push_back({"Remove Macro", slot * 8 + 7, true});
    }
    if (host_.pinned(slot) && !draft) {
        items.push_back({});
        items.push_back({"Unpin", slot * 8 + 6, true});
    }
    return items;
}

void KnobCommands::knobMenuAction(int tag) {
    // Comes before the tag check, so a rename in place ends even when the tag is negative.
    host_.endRename();
    if (tag < 0) return;
    const int slot = tag / 8, action = tag % 8;
    const int code = host_.parameterCode(slot);
    const int row = touches_.laneRow();
    const int t = target(slot);
    // Actions 6, 2 and the Macro ones return from inside the switch without opening an edit here;
    // 0 and 3 fall through to the edit below.
    switch (action) {
        case 6: host_.unpin(slot); return;
        case 2:
            touches_.releaseTouch(row, t);
            host_.slotHint("Automation resumed", slot, 0);
            host_.refresh();
            return;
        case 1:
        case 4:
        case 5:
        case 7: {
            // The code is looked up when the item is chosen, so a slot that no longer shows a
            // Macro does nothing.
            if (!knobs::isMacroCode(code)) return;
            const int macro = code - knobs::kFirstMacroCode;
            if (action == 1) host_.toggleMap(macro);
            else if (action == 4) host_.renameMacro(macro);
            else if (action == 7) host_.removeMacro(macro);
            else {
                const Track& owner = state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))];
                host_.setMacroBipolar(macro, owner.macros[std::size_t(macro)].bipolar == 0);
            }
            return;
        }
        default: break;
    }
    host_.cancelRollGesture();
    state_.beginEdit();
    if (action == 3) {
        locks_.clearKnobLocks(slot);
    } else if (action == 0 && t >= 0) {
        knobs::clearAutomation(state_.project, row, t);
        touches_.releaseTouch(row, t);
        host_.slotHint("Automation cleared", slot, 2);
        state_.changed();
    }
    state_.endEdit();
}

std::string macroLinkText(const std::string& own, const std::string& plays) {
    if (own == plays) return {};
    std::string from = own;
    // The last word, with its space, counts as the unit. "-12 dB" and "-6 dB" share " dB", giving
    // "-12 → -6 dB"; "900 Hz" and "1.2 kHz" do not, so both units stay. A reading without a space
    // is kept whole.
    const std::size_t ownSpace = own.rfind(' '), playSpace = plays.rfind(' ');
    if (ownSpace != std::string::npos && playSpace != std::string::npos &&
        own.compare(ownSpace, std::string::npos, plays, playSpace, std::string::npos) == 0)
        from.resize(ownSpace);
    return from + " \u2192 " + plays;
}

std::string shortLinkText(const std::string& plays) { return "\u2192 " + plays; }

KnobStatus KnobCommands::status(int slot, bool enabled, const std::string& caption, const std::string& inactive,
                                float pulse) const {
    // The checks run in order of precedence and the first match returns: lock mode, not
    // recordable, disabled, inactive, then recording or automated. A knob with a Lane therefore
    // shows no ring while `inactive` has text.
    KnobStatus s;
    if (!host_.ownCommands(slot)) return s;
    const int code = host_.parameterCode(slot);
    const int t = target(slot);
    const int row = touches_.laneRow();
    if (locks_.lockMode()) {
        if (!enabled) {
            s.tip = joined(caption, "Cannot be locked on Notes.\nLet go of [Alt] to change the Track.");
            return s;
        }
        const int track = std::clamp(state_.track, 0, kMaxTracks - 1);
        const knobs::LockView view =
            knobs::lockView(state_.project, track, state_.openPattern(), locks_.selectedNotes(), code);
        // The ring follows someLocked and the ink firstLocked, so a selection can show the locked
        // ring around a plain value.
        s.ring = view.someLocked ? KnobRing::LOCKED : KnobRing::LOCK_MODE;
        if (view.firstLocked) s.ink = ValueInk::LOCKED;
        s.tip = view.someLocked ? joined(caption,
                                         "Locked on the selected Notes.\nAn [Alt] turn moves every Lock.\n[Alt] "
                                         "double-click or right-click removes it.")
                                : joined(caption, "An [Alt] turn locks it on the selected Notes.");
        return s;
    }
    if (host_.knobsRecording() && !enabled) {
        s.tip = joined(caption, "Cannot be recorded.");
        return s;
    }
    if (!enabled) return s;
    if (!inactive.empty()) {
        s.ink = ValueInk::DIM;
        s.tip = inactive;
        return s;
    }
    if (t < 0) return s;
    // Row and target must both match, as the same target on another row is a different Lane. This
    // is tested before the Lane, so recording wins over automated.
    if (host_.knobsRecording() && state_.touchActive && state_.touchTrack == row && state_.touchTarget == t) {
        s.ring = KnobRing::RECORDING;
        s.level = pulse;
    } else if (knobs::automationLane(state_.project, row, t) >= 0) {
        s.ring = KnobRing::AUTOMATED;
        s.ink = ValueInk::AUTOMATED;
        s.level = touchedNow(t) ? 0.5f : 1.0f;
        s.tip = joined(caption, kAutomatedTip);
    }
    return s;
}

int typedVoiceMode(const std::string& text) {
    std::string t;
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // text; hence the cast.
    for (char c : text) t.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(t.begin());
    if (t == "legato") return 2;
    if (t == "retrigger") return 1;
    // The position in this array is the returned mode, so the order matters: "mono legato" is at
    // index 2. Words must be parted by exactly one space.
    static const char* const names[] = {"poly", "mono retrigger", "mono legato", "poly legato"};
    for (int i = 0; i < 4; ++i)
        if (t == names[i]) return i;
    // "3" gives 3, while "4" and "03" are refused with -1.
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '3') return t[0] - '0';
    return -1;
}

}  // namespace kelvo::app
