// The parameter list without its views: the rows of the shown sound (Pinned, changed, Macros,
// sections, or a search over parameters, Presets, new sounds and Samples), their geometry, which
// row views of the fixed pool show, the cursor and its keys, stepping a knob, and pinning from
// the rows. Main thread only; the views read the rows and report through this class.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/controller_state.h"
#include "app/panel_pins.h"
#include "sound/paramlist.h"
#include "sound/preset.h"
#include "sound/preset_library.h"

namespace kelvo::app {

class MacroValues;
class TaggedControl;

inline constexpr std::uint8_t kHeaderRow = 0, kParameterRow = 1, kPresetRow = 2, kSampleRow = 3, kNewSoundRow = 4,
                              kMacroHeadRow = 5, kMacroTargetRow = 6, kAddMacroRow = 7;
inline constexpr int kListKnobFirst = 2200;
inline constexpr int kListSlots = 256;  // parameter rows past these are left out
inline constexpr int kListAround = 6;   // rows above and below the visible ones that keep live views
inline constexpr int kListResults = 12;

struct ListRow {
    std::uint8_t kind = kHeaderRow;
    int macro = -1;     // Macro table rows: the Macro
    int target = -1;    // Macro target rows: the target
    int code = -1;      // parameter rows: the knob code (80..95 a Macro's own row)
    int knobCode = -1;  // parameter rows: 2200 + slot
    std::string title, detail;
    std::string key;  // parameter rows: the registry key, or a Macro's name
    bool changed = false, automated = false, locked = false;
    bool pinnedRow = false;  // a copy in the PINNED section
    bool groupPin = false;   // a header with a pin for its whole group
    preset::Preset preset;   // Preset and new-sound rows
    std::array<std::uint8_t, 32> sample{};
};

struct ListSample {
    std::string name;
    std::array<std::uint8_t, 32> hash{};
    std::string pitchText;
};

// The Macro tables open in the list, as (Track, Macro name).
using MacroOpen = std::set<std::pair<int, std::string>>;

// "M", then per Macro its name, "+" open or "-", "1" bipolar or "0", each target "id.pad,", and
// ";"; empty with a bus on screen.
std::string macroTableKey(const ControllerState& state, const MacroOpen& open);

// The list's side of the controller: the sounds it lists, its hints, the knobs of its rows.
class ListOuter {
public:
    virtual ~ListOuter() = default;
    // The sound a Track's changes are measured from: its named Preset, or the INIT sound of its
    // engine when it names none; null when the named Preset is gone. This one knows only the
    // factory Presets.
    virtual const preset::Preset* trackPreset(const Track& track);
    virtual std::vector<preset::Entry> presets() = 0;
    virtual std::vector<ListSample> samples() = 0;
    virtual void refreshRow(int slot) = 0;
    // A parameter row became the cursor: the screen, the current knob and the Lane follow it.
    virtual void highlighted(int code) = 0;
    virtual void rowHint(const std::string& text, int row, int kind) = 0;
    virtual void searchHint(const std::string& text, int kind) = 0;
    // The model emptied the search: the field shows it (its text being edited too).
    virtual void searchCleared() = 0;
    virtual void hideHint() = 0;
    virtual void refresh() = 0;
    virtual void listClosed(bool rollTakesKeys) = 0;
    virtual void applyPreset(const preset::Preset& sound) = 0;
    virtual void putSample(const ListSample& sample) = 0;
    virtual void addMacro() = 0;
    // Knob tags 2200 + slot.
    virtual bool parameterEnabled(int tag) = 0;
    virtual double parameter(int tag) = 0;
    virtual void setParameter(int tag, double position) = 0;
    virtual void knobTouched(int tag) = 0;
    virtual void cancelRollGesture() = 0;
    // What a row view shows beside its values: why its knob rests (empty when it does not) and
    // its value field's tip.
    virtual std::string inactiveTip(int tag) = 0;
    virtual std::string valueTip(int tag) = 0;
    // The search field takes the keys back (after a row's caption drag or inline field).
    virtual void takeKeys() = 0;
    // The inline value field moved from one field tag to another (0 for none): the field
    // machinery finds it under its tag.
    virtual void editorTagged(int before, int after, TaggedControl* field) = 0;
};

// The list's views on top: the pool of row views, the scroll and the lit Macro they draw.
class ListHost : public ListOuter {
public:
    // The pool of row views reaches `size`; a slot's view is placed, shown or hidden.
    virtual void ensurePool(int size) = 0;
    virtual void placeRow(int slot) = 0;
    virtual void showRow(int slot, bool shown) = 0;
    // The model moved the visible top (glide: ease there rather than jump).
    virtual void scrolledTo(double y, bool glide) = 0;
    virtual void redraw() = 0;
    // The Macro lit at the moment, -1 for none.
    virtual int litMacro() = 0;
};

enum class ListCommand { Up, ShiftUp, Down, ShiftDown, Return, Escape, Left, Right, ShiftLeft, ShiftRight, Other };

// Where a scroll that brings [top, bottom) into view ends, from `current` in a view `height`
// tall whose origin runs lo..hi: a margin of up to 24 either side, snapping to the ends within 24.
double glideTarget(double current, double height, double top, double bottom, double lo, double hi);

class ParameterList {
public:
    ParameterList(ControllerState& state, ListHost& host, PinsHost& pins, const MacroValues* macros = nullptr);

    void openList();
    void closeList(bool rollTakesKeys);
    // The search field's text as typed.
    void setSearch(std::string text) { search_ = std::move(text); }
    std::string query() const;
    std::string listKey() const;
    std::set<std::string> changedKeys();
    bool listChanged(const std::string& key, const std::set<std::string>& changed) const;
    void buildList();
    // Rebuilds when the key moved, else refreshes the flags; then shows the rows in view.
    void refreshList();

    // Geometry.
    bool selectable(int row) const;
    double rowHeight(int row) const;
    double top(int row) const;
    int rowAt(double y) const;
    double height() const { return top(int(rows.size())); }
    // The slots whose rows lie in view, widened by six rows each way: (first, end).
    std::pair<int, int> rowsInView() const;
    // The scroll view's visible top and height; a change of the slots in view shows rows.
    void listScrolled(double visibleTop, double visibleHeight);
    void showRows(bool force);
    // Makes the first `count` row views ahead of use, so the first opening does not pay for them.
    void prewarm(int count);

    // The cursor and keys.
    void highlight(int row, bool glide = false);
    void scrollTo(int row, bool glide = false);
    bool command(ListCommand command);
    void choose(int row);
    // A Macro's own row opens or closes its table under it.
    void toggleMacroTable(int row);
    void adjustKnob(int tag, int direction, bool fine);

    // A click on a row's chain marks shows the Macro's own row, on its blocker mark the blocking
    // parameter's row, clearing a search that hides it; the row shown, or -1.
    int showMacro(std::uint32_t mask, int lit);
    int showBlocker(const std::string& key);

    // Pinning.
    bool isPinned(const std::string& key) const;
    void togglePin(int knob);
    std::vector<std::string> groupKeys(int row) const;
    int groupState(int row) const;
    void toggleGroup(int row);
    int firstPinned() const;
    void handleBegin(int row);
    void handleMove(double y);
    void handleEnd(bool commit);

    bool open = false;
    int cursor = -1;
    std::vector<ListRow> rows;
    std::vector<double> tops{0};
    std::vector<int> knobRows;  // slot -> row
    std::string builtFor;
    int builds = 0;
    int dragFrom = -1, dragTo = -1;
    double scrollTop = 0, viewHeight = 0;
    double glideTo = -1;  // the origin a glide is heading for, -1 for none
    MacroOpen macroOpen;
    // The pool of row views: it grows to the highest slot ever shown and is kept across builds.
    int poolSize = 0;
    std::vector<bool> poolShown;
    int shownFirst = 0, shownLast = 0;
    int keyboardSlot = -1;  // the slot whose view has the keys
    bool placeAll = false;

private:
    void addParameter(const paramlist::Row& row, bool pinned, const std::set<std::string>& changed);
    void addChain(const ListRow& row);
    void addHeader(const std::string& title, bool groupPin);
    void marks(ListRow& row) const;
    void keepOffset(int row, double offset);
    const Track& track() const;

    ControllerState& state_;
    ListHost& host_;
    PinsHost& pins_;
    const MacroValues* macros_;
    std::string search_;
    // The changed set's caches: the Track's answer by a key of its record and Preset, and the
    // reference Preset's normalized copy by a hash of its values.
    std::uint64_t changedKey_ = 0;
    std::set<std::string> changedSet_;
    std::uint64_t normalizedHash_ = 0;
    preset::Preset normalized_;
};

}  // namespace kelvo::app
