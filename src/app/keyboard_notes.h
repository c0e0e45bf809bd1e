// Auditions and the computer keyboard: notes held from several sources sound once, the note keys,
// and the one-key controls. Plain C++ over the controller's state; the window hands key events in.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "app/controller_state.h"

namespace kelvo::app {

// A key as the window reports it. Codes are physical key positions (a US layout's A is 0, see
// keyCodeOfScanCode), so the note map does not move with the user's layout.
struct KeyEvent {
    std::uint16_t code = 0;
    bool repeat = false;
    bool shift = false, control = false, option = false, command = false;
};

inline constexpr std::uint16_t kNoKey = 0xFFFF;

// The position code of an evdev key (the X11 and Wayland scan code minus 8); kNoKey when unmapped.
std::uint16_t keyCodeOfScanCode(std::uint32_t evdev);

// The position code of a typed character (the fallback where no scan code is known, as offscreen):
// letters in either case, digits, space, escape (27) and the US layout's symbols, shifted or not.
std::uint16_t keyCodeOfCharacter(int character);

// The semitone above the octave's C a note key plays, -1 for other keys.
int noteKeySemitone(std::uint16_t code);
// The control tag a one-key control performs (1 Play, 3 Live, 16/17 octave, 200+n tracks,
// 216..218 buses), 0 for Escape (panic), -1 for other keys.
int controlKeyTag(std::uint16_t code);

// What playing notes asks of the rest of the app.
class KeyHost {
public:
    virtual ~KeyHost() = default;
    // The engine's notes; absent engines ignore them.
    virtual void noteOn(int, int, int) = 0;
    virtual void noteOff(int, int) = 0;
    virtual void panic() = 0;
    // Performs a control as a click does.
    virtual void perform(int) = 0;
    virtual void refresh() = 0;
    // While a song with Markers plays, the digit keys act on its Markers.
    virtual bool markerKey(const KeyEvent&, bool) = 0;
    // Step and chord entry of the note editor.
    virtual bool stepEntry() const = 0;
    virtual bool chordInput() const = 0;
    virtual bool chordKey(int) = 0;
    // A key played during step or chord entry turns Follow off.
    virtual void followOff() = 0;
    virtual std::vector<int> configuredChord(int pitch) = 0;
    virtual void toggleStepPitch(int) = 0;
    virtual void finishInput() = 0;
    // The on-screen keyboard.
    virtual void redrawKeyboard() = 0;
    virtual void releaseNote() = 0;
};

class KeyboardNotes {
public:
    KeyboardNotes(ControllerState& state, KeyHost& host) : state_(state), host_(host) {}

    void holdAuditionPitch(int pitch, int track);
    void releaseAuditionPitch(int pitch, int track);
    // A key of the on-screen keyboard, on the selected track.
    void audition(int pitch, bool down);
    // A computer key pressed or released; true when handled.
    bool key(const KeyEvent& event, bool down);
    // Stops every audition and forgets every held key.
    void releaseKeys();
    // The control keys' octave steps.
    void octaveDown();
    void octaveUp();

    bool held(std::uint16_t code) const { return heldKeys_.count(code) != 0; }
    int holds(int track, int pitch) const;
    const std::bitset<128>& inputChord() const { return *inputChord_; }
    void clearInputChord() { inputChord_->reset(); }
    // The pitches gathered for writing are the note editor's: one set serves both.
    void shareInputChord(std::bitset<128>& chord) { inputChord_ = &chord; }
    // The (track, pitch) of each held key in key-code order, and whether a held key of the track
    // sounds the pitch (its chord voices included).
    std::vector<std::pair<int, int>> heldNotes() const;
    bool heldKeyPlays(int track, int pitch) const;
    bool writeChord = false;
    int stepTarget = -1;

private:
    bool drumsTrack(int track) const;

    ControllerState& state_;
    KeyHost& host_;
    std::map<std::pair<int, int>, int> auditionHolds_;
    std::map<std::uint16_t, std::pair<int, int>> heldKeys_;
    std::map<std::uint16_t, std::vector<int>> heldChordVoices_;
    std::bitset<128> ownChord_;
    std::bitset<128>* inputChord_ = &ownChord_;
};

}  // namespace kelvo::app
