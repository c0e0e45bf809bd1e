// The pointer on the instrument screen: grips that drag a picture's handles (the SAMPLER's four
// positions, the recorder's threshold) inside one undo step, finer with Shift, and the hovered
// parameter the screen shows, which lingers half a second after the pointer leaves it. Then the
// picture the screen shows and the knob inks it lends. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/controller_state.h"
#include "sound/pictures.h"

namespace kelvo::app {

// Handles: 0 none, 1..4 the Track's engine parameters (codes 60..63), 5 the record threshold.
inline constexpr int kThresholdGrip = 5;
inline constexpr double kHoverLinger = 0.5;       // seconds a left parameter stays on the screen
inline constexpr double kTouchHoldSeconds = 1.5;  // seconds a touched knob holds the screen

class GripHost {
public:
    virtual ~GripHost() = default;
    // The handle under a point of the screen (device pixels) and its reading there: 0..1 for the
    // positions, dB for the threshold.
    virtual int gripAt(float x, float y) const = 0;
    virtual float gripReading(int grip, float x, float y) const = 0;
    virtual void setRecordThreshold(float) = 0;
    // The press takes the keys from the roll and keeps a held step as the edit's target.
    virtual void takePress() = 0;
    // Makes the parameter of a grabbed position current: a Pin knob showing it, else the code.
    virtual void showGripCode(int) = 0;
    virtual void touchScreen(int) = 0;
    // Applies a value without refreshing the whole window each drag step.
    virtual void applyCode(int, float) = 0;
};

class ScreenGrips {
public:
    ScreenGrips(ControllerState& state, GripHost& host) : state_(state), host_(host) {}

    // false when no handle is under the point: the screen handles the press itself.
    bool screenDown(float x, float y);
    void screenDragged(float x, float y, bool fine);
    void screenUp();
    int grip() const { return grip_; }
    double gripValue() const { return value_; }

private:
    ControllerState& state_;
    GripHost& host_;
    int grip_ = 0;
    double value_ = 0;  // runs past 0..1 while dragging; applied clamped
    float last_ = 0;
};

// Which parameter the pointer shows on the screen.
struct ScreenHover {
    std::int32_t under = -1;  // code under the pointer at the last poll
    std::int32_t shown = -1;  // code the screen shows because of hover
    double left = -1;         // uptime when the pointer left `shown`; -1 while on it
    paramlist::Picture inked{};
    std::int32_t inks = -1;
    std::int32_t content = -1000;  // so the first frame counts as a change
    std::int32_t fades = 0;

    // The pointer at `code` (-1 none) at uptime t; true when what the screen shows changed
    // (the caller wakes the screen).
    bool hoverParameter(int code, double t, bool allowed);
};

struct PictureMarks {
    std::int8_t focusedKnob = -1;
    std::uint8_t colourMask = 15;
};

// The picture the screen shows and the knob inks it lends.
class ScreenPictures {
public:
    // A knob touched or turned, a field focused, a grip: the screen shows the code 1.5 s.
    void touchScreen(int code, double now, bool modeOpening);
    // The code whose picture shows: the touched one (for the whole drag of the current knob),
    // else the hovered one, else the focused knob's.
    int screenCode(const ControllerState& state, double now, int currentKnobCode, int hovered, int focusedKnob) const;
    paramlist::Picture screenPicture(const ControllerState& state, int code) const;
    // Once per frame: true when the screen starts a fade back to its page.
    bool contentChanged(ScreenHover& hover, const paramlist::Picture& picture, int screenContent) const;
    // Once per frame: true when the knobs take new inks (the Track or the picture changed).
    bool inksChanged(ScreenHover& hover, const paramlist::Picture& picture, int screenContent, int track,
                     bool mono) const;

    // What the screen marks in a parameter's picture (or a bus's FX page): the element of the
    // shown code, and the inks of the knobs that can be seen now (codes in `visibleCodes`), all
    // four while the parameter list is open. Any other picture gets none and all four.
    static PictureMarks pictureMarks(const ControllerState& state, const paramlist::Picture& picture, int code,
                                     bool listOpen, const std::vector<int>& visibleCodes);

    int focusCode = -1;
    double focusUntil = 0;
};

}  // namespace kelvo::app
