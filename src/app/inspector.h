// The Inspector without the window: the rows of each scope (built from the parameter registry,
// so every row shows without further code), what each control shows, and the one edit each
// change makes, taken back whole when it would leave the song invalid.
#pragma once

#include <string>
#include <vector>

#include "app/controller_state.h"

namespace kelvo::app {

namespace inspector_tag {
inline constexpr int kScope = 20000, kFirstRow = 21000;
inline constexpr int kNudge = 22000, kSlide = 22001, kAccent = 22002, kRatchet = 22003, kChance = 22004;
inline constexpr int kLength = 22102, kFirstLane = 22200, kFirstTarget = 22300, kFirstClear = 22400;
inline constexpr int kQuickLfo1 = 22500, kQuickLfo2 = 22501;
}  // namespace inspector_tag

enum class InspectorScope { TRACK = 0, PAD = 1, PROJECT = 2, NOTE = 3, PATTERN = 4 };

struct InspectorRow {
    enum class Kind { HEADER, SLIDER, POPUP, PULL_DOWN, CHECK, TEXT, BUTTON, NOTE };
    Kind kind = Kind::HEADER;
    int tag = 0;
    std::string name;                // the row's name, a header's or note's text, a check's title
    std::vector<std::string> items;  // popups: the item titles; a pull-down's first is its title
    double low = 0, high = 1;        // sliders
    bool valueLabel = false;
    int registryIndex = -1;
};

// What one control shows after a refresh.
struct InspectorShown {
    double position = 0;                             // slider
    std::string text;                                // value label or text field
    int item = -1;                                   // popup
    std::vector<std::pair<int, std::string>> items;  // popup items rebuilt or re-titled (tag, title)
    bool checked = false, enabled = true;
};

class InspectorHost {
public:
    virtual ~InspectorHost() = default;
    virtual void setSelectedTrackKind(int kind) = 0;
    virtual void showError(const std::string& title, const std::string& detail) = 0;
    virtual void refresh() = 0;
};

// The CHANCE items: "100 %", "94 %", ... "6 %".
std::vector<std::string> chanceItems();

class Inspector {
public:
    Inspector(ControllerState& state, InspectorHost& host) : state_(state), host_(host) {}

    int scope = 0;
    int builtFor = -1;  // the key the rows were built for; -1 forces a rebuild

    int key();
    // The rows of the current scope, in order; builtFor takes the key.
    std::vector<InspectorRow> build();
    bool needsBuild() { return builtFor != key(); }
    InspectorShown shown(int tag);

    // A control's change: a slider's position (mouseHeld while its drag goes on), a popup's
    // chosen item tag, a check's state as 0 or 1, or a button. Text fields go through typed.
    void change(int tag, double value, bool mouseHeld = false);
    void typed(int tag, const std::string& text);

private:
    bool drums() const;
    int rowRegistryIndex(int tag) const;
    void apply(int tag, double value);
    void finish(bool mouseHeld);

    ControllerState& state_;
    InspectorHost& host_;
};

}  // namespace kelvo::app
