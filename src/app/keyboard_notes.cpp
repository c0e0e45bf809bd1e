/*
 * Turns key presses into sounding notes, chord input and commands. Scan codes and typed characters
 * are first mapped to one set of position codes, which the note and control tables then look up.
 * KeyboardNotes::key() records what each pressed key started in heldKeys_ and heldChordVoices_,
 * while auditionHolds_ counts how many holders each track and pitch has. A release works from
 * those records instead of the current track and octave, so the same notes stop even if either
 * changed meanwhile. releaseKeys() drops all of it at once.
 */
#include "app/keyboard_notes.h"

#include <algorithm>
#include <array>

namespace kelvo::app {

namespace {

struct ScanCode {
    std::uint16_t evdev;
    std::uint16_t code;
};

// evdev codes (linux/input-event-codes.h) to the position codes the key tables use.
constexpr ScanCode kScanCodes[] = {
    {30, 0},
    {31, 1},
    {32, 2},
    {33, 3},
    {35, 4},
    {34, 5},
    {44, 6},
    {45, 7},
    {46, 8},
    {47, 9},
    {48, 11},
    {16, 12},
    {17, 13},
    {18, 14},
    {19, 15},
    {21, 16},
    {20, 17},
    {2, 18},
    {3, 19},
    {4, 20},
    {5, 21},
    {7, 22},
    {6, 23},
    {13, 24},
    {10, 25},
    {8, 26},
    {12, 27},
    {9, 28},
    {11, 29},
    {27, 30},
    {24, 31},
    {22, 32},
    {26, 33},
    {23, 34},
    {25, 35},
    {28, 36},
    {38, 37},
    {36, 38},
    {40, 39},
    {37, 40},
    {39, 41},
    {43, 42},
    {51, 43},
    {53, 44},
    {49, 45},
    {50, 46},
    {52, 47},
    {15, 48},
    {57, 49},
    {41, 50},
    {14, 51},
    {1, 53},
    // The arrows and the keypad's Enter.
    {105, 123},
    {106, 124},
    {108, 125},
    {103, 126},
    {96, 76},
};

// A piano laid over the letter rows: position 0 (A) is semitone 0, 13 (W) is 1, and 40 (K) is 12,
// an octave above A.
struct NoteKey {
    std::uint16_t code;
    int semitone;
};

constexpr NoteKey kNoteKeys[] = {{0, 0},   {13, 1},  {1, 2},   {14, 3},  {2, 4},   {3, 5},
                                 {17, 6},  {5, 7},   {16, 8},  {4, 9},   {32, 10}, {38, 11},
                                 {40, 12}, {31, 13}, {37, 14}, {35, 15}, {41, 16}, {39, 17}};

// Tag 0 means panic, 200 to 215 are track tags, and the remaining tags go to the host as they are.
// No code here also appears in kNoteKeys, so looking up controls first hides no note.
struct ControlKey {
    std::uint16_t code;
    int tag;
};

constexpr ControlKey kControlKeys[] = {{49, 1},   {15, 3},   {53, 0},   {6, 16},   {7, 17},   {18, 200},
                                       {19, 201}, {20, 202}, {21, 203}, {23, 204}, {22, 205}, {26, 206},
                                       {28, 207}, {25, 216}, {29, 217}, {27, 218}};

constexpr std::uint16_t kSpace = 49, kR = 15, kZ = 6, kX = 7;

}  // namespace

std::uint16_t keyCodeOfScanCode(std::uint32_t evdev) {
    for (const ScanCode& s : kScanCodes)
        if (s.evdev == evdev) return s.code;
    return kNoKey;
}

// Goes from character to evdev code to position code, so kScanCodes stays the one source of
// positions. For example '?' becomes '/', then 53, then 44. Letters are raised to capitals first
// because the table lists only those.
std::uint16_t keyCodeOfCharacter(int c) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    // Shifted symbols are their unshifted keys.
    static constexpr std::pair<char, char> kUnshifted[] = {{'?', '/'}, {':', ';'}, {'"', '\''}, {'_', '-'}, {'!', '1'},
                                                           {'@', '2'}, {'#', '3'}, {'$', '4'},  {'%', '5'}, {'^', '6'},
                                                           {'&', '7'}, {'*', '8'}, {'(', '9'},  {')', '0'}, {'<', ','},
                                                           {'>', '.'}, {'~', '`'}, {'{', '['},  {'}', ']'}, {'+', '='}};
    // None of the plain characters is itself listed as shifted, so going on through the loop after
    // a match can't map twice.
    for (const auto& [shifted, plain] : kUnshifted)
        if (c == shifted) c = plain;
    // The evdev code of the key that types it, then its position code.
    static constexpr std::pair<char, std::uint16_t> kKeys[] = {
        {'A', 30}, {'B', 48}, {'C', 46}, {'D', 32}, {'E', 18}, {'F', 33},  {'G', 34}, {'H', 35},  {'I', 23},
        {'J', 36}, {'K', 37}, {'L', 38}, {'M', 50}, {'N', 49}, {'O', 24},  {'P', 25}, {'Q', 16},  {'R', 19},
        {'S', 31}, {'T', 20}, {'U', 22}, {'V', 47}, {'W', 17}, {'X', 45},  {'Y', 21}, {'Z', 44},  {'1', 2},
        {'2', 3},  {'3', 4},  {'4', 5},  {'5', 6},  {'6', 7},  {'7', 8},   {'8', 9},  {'9', 10},  {'0', 11},
        {'-', 12}, {'=', 13}, {'[', 26}, {']', 27}, {';', 39}, {'\'', 40}, {'`', 41}, {'\\', 43}, {',', 51},
        {'.', 52}, {'/', 53}, {' ', 57}, {27, 1},   {'\t', 15}};
    for (const auto& [typed, evdev] : kKeys)
        if (c == typed) return keyCodeOfScanCode(evdev);
    return kNoKey;
}

int noteKeySemitone(std::uint16_t code) {
    for (const NoteKey& k : kNoteKeys)
        if (k.code == code) return k.semitone;
    return -1;
}

int controlKeyTag(std::uint16_t code) {
    for (const ControlKey& k : kControlKeys)
        if (k.code == code) return k.tag;
    return -1;
}

bool KeyboardNotes::drumsTrack(int track) const {
    return track >= 0 && track < kMaxTracks && state_.project.tracks[track].kind == std::uint8_t(TrackKind::DRUMS);
}

// Uses find, not operator[], so asking about a pitch leaves no empty entry behind for
// releaseKeys() to switch off.
int KeyboardNotes::holds(int track, int pitch) const {
    const auto it = auditionHolds_.find({track, pitch});
    return it == auditionHolds_.end() ? 0 : it->second;
}

void KeyboardNotes::holdAuditionPitch(int pitch, int track) {
    if (pitch < 0 || track < 0 || track >= kMaxTracks) return;
    const bool drums = drumsTrack(track);
    // A Drums track takes Pads 0 to 7, other tracks pitches 0 to 127. A refused pitch is never
    // counted, so its later release finds no entry and does nothing.
    if (pitch >= (drums ? 8 : 128)) return;
    int& count = auditionHolds_[{track, pitch}];
    // A Pad is struck again on every hold; a melodic note sounds once however many hold it.
    if (count++ == 0 || drums) host_.noteOn(track, pitch, state_.velocity);
}

void KeyboardNotes::releaseAuditionPitch(int pitch, int track) {
    const auto it = auditionHolds_.find({track, pitch});
    if (it == auditionHolds_.end()) return;
    // The note goes on until its last holder lets go: if a key and another key's chord voice both
    // hold pitch 60, the first release only takes the count from 2 to 1.
    if (--it->second > 0) return;
    host_.noteOff(track, pitch);
    auditionHolds_.erase(it);
}

void KeyboardNotes::audition(int pitch, bool down) {
    if (down) {
        state_.currentPitch = pitch;
        if (drumsTrack(state_.track)) state_.pad = pitch % 8;
        holdAuditionPitch(pitch, state_.track);
    } else {
        releaseAuditionPitch(pitch, state_.track);
    }
    host_.refresh();
}

void KeyboardNotes::octaveDown() {
    // The octave stays within 0 to 7, and currentPitch moves to its C: octave 4 gives 60. At
    // octave 7 the highest note key reaches 96 + 17 = 113, still a valid pitch.
    state_.octave = std::max(state_.octave - 1, 0);
    state_.currentPitch = 12 * (state_.octave + 1);
}

void KeyboardNotes::octaveUp() {
    state_.octave = std::min(state_.octave, 6) + 1;
    state_.currentPitch = 12 * (state_.octave + 1);
}

// Returns true when the key was used up here, even if it did nothing, and false when the caller
// may still handle it. The order of the checks matters: releases come before modifiers, and
// controls before notes.
bool KeyboardNotes::key(const KeyEvent& event, bool down) {
    if (host_.markerKey(event, down)) return true;
    const std::uint16_t code = event.code;
    const int semitone = noteKeySemitone(code);
    // Releases are handled before the modifier test below, so a note still stops if Control went
    // down while its key was held.
    if (!down) {
        const auto it = heldKeys_.find(code);
        if (it == heldKeys_.end()) return false;
        const auto [track, pitch] = it->second;
        releaseAuditionPitch(pitch, track);
        if (const auto voices = heldChordVoices_.find(code); voices != heldChordVoices_.end()) {
            for (int voice : voices->second) releaseAuditionPitch(voice, track);
            heldChordVoices_.erase(voices);
        }
        heldKeys_.erase(it);
        host_.redrawKeyboard();
        // In step entry the input is finished when the last held key comes up, so keys pressed
        // together count as one entry.
        if (heldKeys_.empty() && host_.stepEntry()) host_.finishInput();
        return true;
    }
    if (event.control || event.command) return false;
    // Auto-repeat triggers nothing. It is reported as used for the note keys and these four, and
    // passed on for the others.
    if (event.repeat) return semitone >= 0 || code == kSpace || code == kR || code == kZ || code == kX;

    const int tag = controlKeyTag(code);
    if (tag == 0) {
        releaseKeys();
        host_.panic();
        return true;
    }
    if (tag >= 200 && tag < 216) {
        // Only the tracks shown have keys.
        if (tag - 200 < std::clamp(int(state_.project.trackCount), 1, kMaxTracks)) host_.perform(tag);
        return true;
    }
    if (tag > 0) {
        host_.perform(tag);
        return true;
    }
    if (semitone < 0) return false;

    const int track = state_.track;
    // The A key at octave 4 gives 0 + 48 + 12 = 60, the same C that octaveUp() and octaveDown()
    // put in currentPitch.
    int pitch = semitone + 12 * state_.octave + 12;
    if (drumsTrack(track)) {
        // The top two note keys, semitones 16 and 17, are swallowed on a Drums track. For the
        // others the octave plays no part: semitone 11 strikes Pad 3, and so does 15.
        if (semitone >= 16) return true;
        // Each octave's C strikes Pad 0, so A and K play the same Pad.
        pitch = semitone % 12 % 8;
    }
    // A second press without a release between would raise the hold count twice against a single
    // release and leave the note sounding.
    if (heldKeys_.count(code)) return true;
    heldKeys_[code] = {track, pitch};
    const bool stepEntry = host_.stepEntry(), chordInput = host_.chordInput();
    if (stepEntry || chordInput || writeChord) {
        host_.followOff();
    }
    if (chordInput) {
        // A pitch the host refuses makes no sound, and its record is dropped so that the key's
        // release finds nothing to stop.
        if (!host_.chordKey(pitch)) {
            heldKeys_.erase(code);
            return true;
        }
        for (int voice : host_.configuredChord(pitch)) {
            // The pressed pitch is skipped because audition() below holds it. For 60 with voices
            // 60, 64 and 67, just 64 and 67 are stored, and each is released with the key.
            if (voice == pitch || voice > 127 || voice < 0) continue;
            heldChordVoices_[code].push_back(voice);
            holdAuditionPitch(voice, track);
        }
    }
    if (stepEntry && !chordInput && pitch < 128) inputChord_->set(std::size_t(pitch));
    // Flipping lets a second press of the same key take its pitch out of the chord again, while
    // the step entry line above only adds.
    if (writeChord && pitch < 128) inputChord_->flip(std::size_t(pitch));
    if (!stepEntry && stepTarget >= 0 && !writeChord) host_.toggleStepPitch(pitch);
    audition(pitch, true);
    return true;
}

// Lists the pitch of each held key without its added chord voices. Two keys on the same Pad give
// the same pair twice; heldKeyPlays() is the one that looks at the voices as well.
std::vector<std::pair<int, int>> KeyboardNotes::heldNotes() const {
    std::vector<std::pair<int, int>> notes;
    for (const auto& [code, note] : heldKeys_) notes.push_back(note);
    return notes;
}

bool KeyboardNotes::heldKeyPlays(int track, int pitch) const {
    for (const auto& [code, note] : heldKeys_) {
        if (note.first != track) continue;
        if (note.second == pitch) return true;
        const auto voices = heldChordVoices_.find(code);
        if (voices != heldChordVoices_.end() &&
            std::find(voices->second.begin(), voices->second.end(), pitch) != voices->second.end())
            return true;
    }
    return false;
}

// Sends one noteOff per sounding pair, whatever its count. With heldKeys_ emptied, later releases
// of keys still down find no record, so they neither stop a note again nor finish a step entry
// whose chord was just cleared.
void KeyboardNotes::releaseKeys() {
    for (const auto& [held, count] : auditionHolds_) host_.noteOff(held.first, held.second);
    auditionHolds_.clear();
    heldChordVoices_.clear();
    heldKeys_.clear();
    inputChord_->reset();
    host_.releaseNote();
}

}  // namespace kelvo::app
