// The keyboard beside the roll without the window: two octaves of keys from the current octave
// (or a Drums Track's eight Pads), their rectangles, names, computer-key letters and lights, and
// what a press and a release play or enter. The Qt view draws it and hands the pointer in.
#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "app/controller_state.h"
#include "app/hint_geometry.h"

namespace kelvo::app {

// What the keyboard asks of the controller.
class KeyboardHost {
public:
    virtual ~KeyboardHost() = default;
    virtual bool stepEntry() const = 0;
    virtual bool chordInput() const = 0;
    virtual bool writeChord() const = 0;
    virtual int stepTarget() const = 0;
    // Chord input: false drops the key; the chord a pitch plays.
    virtual bool chordKey(int) = 0;
    virtual std::vector<int> configuredChord(int pitch) = 0;
    virtual void followOff() = 0;
    virtual void setInputPitch(int pitch, bool toggle) = 0;
    virtual void toggleStepPitch(int) = 0;
    virtual void holdAuditionPitch(int pitch, int track) = 0;
    virtual void releaseAuditionPitch(int pitch, int track) = 0;
    // The on-screen press itself: the entry pitch, the Pad, the held audition.
    virtual void audition(int pitch, bool down) = 0;
    virtual void finishInput() = 0;
    virtual bool pitchLit(int) const = 0;
    virtual void redraw() = 0;
};

class RollKeyboard {
public:
    static constexpr int kKeys = 25, kPads = 8;

    RollKeyboard(ControllerState& state, KeyboardHost& host) : state_(state), host_(host) {}

    bool drums() const;
    static bool black(int key);
    // In a view of the given size, y growing down; empty for a key that is not there.
    shell::Rect keyRect(int key, double width, double height) const;
    int keyAt(shell::Point point, double width, double height) const;
    // Where a click lands on a key: its centre, or above the bottom of a white key.
    shell::Point keyPoint(int key, double width, double height) const;
    // The pitch a key plays: 12 × (octave + 1) + key, or the Pad on Drums.
    int pitchOf(int key) const;
    std::string label(int key) const;
    std::string keysOf(int key) const;
    bool held(int key) const;
    // What was drawn last; a refresh redraws only when it changed.
    std::string keysShown() const;
    void drawn() { drawnKeys_ = keysShown(); }
    bool needsRedraw() const { return !drawnValid_ || drawnKeys_ != keysShown(); }
    void forceRedraw() { drawnValid_ = false; }
    void markDrawn() {
        drawn();
        drawnValid_ = true;
    }

    void press(shell::Point point, double width, double height);
    void release();
    void releaseNote();
    bool noteHeld() const { return active_ >= 0; }
    int active() const { return active_; }
    int activePitch() const { return activePitch_; }
    const std::vector<int>& chordVoices() const { return chordVoices_; }

private:
    ControllerState& state_;
    KeyboardHost& host_;
    int active_ = -1, activeTrack_ = 0, activePitch_ = 0;
    std::vector<int> chordVoices_;
    std::string drawnKeys_;
    bool drawnValid_ = false;
};

// A text's point size to fit a width: one proportional step down, never below 7 points.
double fittedTextSize(double size, double textWidth, double boxWidth);

}  // namespace kelvo::app
