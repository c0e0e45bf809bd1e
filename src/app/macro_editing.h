// The user's edits of a sound's Macros: adding, renaming, polarity, removing and unmapping, each
// one undo step with its hint; the Macro table's fields (amounts in the target's unit, the travel
// window in percent) and their arrow steps; and the texts those fields show and read. Free of Qt.
#pragma once

#include <string>

#include "app/controller_state.h"
#include "app/parameter_list_model.h"
#include "model/registry.h"

namespace kelvo::app {

class MapMode;
class MacroValues;

// A target's amount in its unit: "+3 dB", "−0.5 oct", "×2", "÷2", "+25 %".
std::string amountText(float amount, const param::Info& info);
bool parseAmount(const std::string& text, const param::Info& info, float& amount);
// "0–100 %".
std::string windowText(const MacroTarget& target);
bool parseWindow(const std::string& text, float& from, float& to);

inline constexpr int kMacroFieldFirst = 9000;  // + row × 4 + field (0 up, 1 down, 2 window)
inline constexpr int kMacroRenameFirst = 500;  // + Macro

class MacroEditHost {
public:
    virtual ~MacroEditHost() = default;
    // At the Macro's anchor (its pin, its list row or the sound panel).
    virtual void macroHint(const std::string&, int macro, int kind) = 0;
    // At the sound panel, or the "+ Macro" button when it shows.
    virtual void panelHint(const std::string&, int kind) = 0;
    // At the list's search field.
    virtual void searchHint(const std::string&, int kind) = 0;
    virtual void fieldHint(const std::string&, int tag, int kind) = 0;
    virtual void beep() = 0;
    virtual void cancelRollGesture() = 0;
    virtual int currentKnob() const = 0;
    virtual void setCurrentKnob(int) = 0;
    // Opens the rename field over the list row `row`, else over pin cell `pin`.
    virtual void startRename(int macro, int row, int pin, const std::string& name) = 0;
    virtual void endRename() = 0;
    // The first pin cell that shows Macro m, -1 for none.
    virtual int pinShowing(int macro) const = 0;
    virtual void refresh() = 0;
};

class MacroEditing {
public:
    MacroEditing(ControllerState& state, MacroEditHost& host, ParameterList& list, MapMode& map,
                 const MacroValues& macros);

    // The name a new Macro gets: MACRO1, MACRO2, … the first free.
    std::string freeName() const;
    void addMacro();
    void renameMacro(int macro);
    void finishRename(int macro, const std::string& text);
    void setBipolar(int macro, bool bipolar);
    void removeMacro(int macro);
    void unmapTarget(int macro, int target);

    // The Macro table's fields: a field of a target row, typed or stepped by the arrows.
    bool commitField(int row, int field, const std::string& text);
    // Up or down on an amount field; false for a tag that names no row.
    bool stepField(int row, int field, bool up, bool shift);
    // The text field `field` of target row `row` shows; empty for none.
    std::string fieldText(int row, int field) const;
    // A head row's buttons (0 Uni, 1 Bi, 2 Map, 3 Rename, 4 Remove).
    void tableButton(int row, int button);

private:
    Track& track();
    bool prepare(int macro);
    const MacroTarget* targetOf(int row, int* macro = nullptr, int* target = nullptr) const;

    ControllerState& state_;
    MacroEditHost& host_;
    ParameterList& list_;
    MapMode& map_;
    const MacroValues& macros_;
};

}  // namespace kelvo::app
