/*
 * Maps 25 keys, or eight pads on a drum track, to rectangles, pitches and labels, and turns
 * pointer presses into calls on the host. Hit testing and click points are built on keyRect, so
 * they follow the same layout. A press resolves the point to a key and the key to a pitch, then
 * remembers that pitch, its track and the extra chord voices. The release reads them back, so it
 * ends the same notes even if the octave or track has changed meanwhile.
 */
#include "app/roll_keyboard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "edit/chord_names.h"
#include "model/names.h"

namespace kelvo::app {

namespace {

constexpr std::array<const char*, 18> kLetters = {"A", "W", "S", "E", "D", "F", "T", "G", "Y",
                                                  "H", "U", "J", "K", "O", "L", "P", ";", "'"};
constexpr std::array<int, 15> kWhiteKeys = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21, 23, 24};
constexpr std::array<int, 13> kThresholds = {2, 0, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21};
constexpr std::array<const char*, 12> kSharpNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Halves away from zero.
double rounded(double v) { return std::round(v); }

// Right and bottom edges are exclusive, so a point on a shared edge belongs to one rectangle. The
// empty rectangle keyRect returns for an absent key contains nothing.
bool contains(const shell::Rect& r, shell::Point p) {
    return r.width > 0 && r.height > 0 && p.x >= r.x && p.x < r.right() && p.y >= r.y && p.y < r.bottom();
}

}  // namespace

bool RollKeyboard::drums() const {
    const int t = state_.track;
    return t >= 0 && t < kMaxTracks && state_.project.tracks[std::size_t(t)].kind == std::uint8_t(TrackKind::DRUMS);
}

bool RollKeyboard::black(int key) {
    const int k = ((key % 12) + 12) % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

shell::Rect RollKeyboard::keyRect(int key, double width, double height) const {
    if (drums()) {
        if (key < 0 || key >= kPads) return {};
        // Eight pads share the width left by seven gaps of 6. At width 442 the pitch d is 56, so
        // pad 0 spans 0 to 50 and pad 7 spans 392 to 442.
        const double d = (width - 42) * 0.125 + 6;
        const double x = rounded(d * key);
        return {x, 0, rounded(d * (key + 1) - 6) - x, height};
    }
    if (key < 0 || key >= kKeys) return {};
    const double w = width / 15;
    // Counts the white keys below this key, which is a white key's column or the boundary a black
    // key straddles: key 4 gives 2, key 1 gives 1. The table stops at 21, so key 24 needs the
    // extra step to reach column 14.
    int f = int(std::count_if(kThresholds.begin(), kThresholds.end(), [key](int t) { return key > t; }));
    if (key == 24) ++f;
    if (!black(key)) {
        const double x = rounded(w * f);
        return {x, 0, rounded(w * (f + 1)) - x - 3, height};
    }
    // Centres the black key in the 3-wide gap between its white neighbours. At width 450, w is 30,
    // bw is 19 and key 1 starts at 19, so its centre is 28.5, inside the gap from 27 to 30.
    const double bw = rounded(w * 0.62);
    return {rounded(w * f - 1.5 - bw * 0.5), 0, bw, rounded(height * 0.54)};
}

int RollKeyboard::keyAt(shell::Point point, double width, double height) const {
    if (drums()) {
        for (int pad = 0; pad < kPads; ++pad)
            if (contains(keyRect(pad, width, height), point)) return pad;
        return -1;
    }
    // Black keys overlap the white ones and must be tested first.
    for (int key = 0; key < kKeys; ++key)
        if (black(key) && contains(keyRect(key, width, height), point)) return key;
    const double w = width / 15;
    // White keys are found by column alone, so gaps count as keys and points beyond either end
    // land on the first or last key. Unlike the pads, this branch does not return -1.
    const int column = std::clamp(w > 0 ? int(point.x / w) : 0, 0, 14);
    return kWhiteKeys[std::size_t(column)];
}

shell::Point RollKeyboard::keyPoint(int key, double width, double height) const {
    const shell::Rect r = keyRect(key, width, height);
    if (drums() || black(key)) return {r.midX(), r.midY()};
    return {r.midX(), r.bottom() - 8};
}

int RollKeyboard::pitchOf(int key) const { return drums() ? key % kPads : 12 * (state_.octave + 1) + key; }

std::string RollKeyboard::label(int key) const {
    if (drums()) {
        const int t = state_.track;
        const char* name = padName(state_.project.tracks[std::size_t(t)], ((key % kPads) + kPads) % kPads);
        return name ? std::string(name) : std::string("?");
    }
    const int p = pitchOf(key);
    if (host_.chordInput()) {
        std::vector<int> chord = host_.configuredChord(p);
        // At most eight chord pitches go into the name; when no name is found, the plain note name
        // below is used.
        if (chord.size() > 8) chord.resize(8);
        std::vector<std::int32_t> pitches(chord.begin(), chord.end());
        char name[16] = {};
        if (workspace::chordName(pitches.data(), int(pitches.size()), name, sizeof name, false))
            return validUtf8(name, std::char_traits<char>::length(name)) ? std::string(name) : std::string("?");
    }
    return std::string(kSharpNames[std::size_t(((p % 12) + 12) % 12)]) + std::to_string(p / 12 - 1);
}

std::string RollKeyboard::keysOf(int key) const {
    if (drums()) {
        if (key < 0 || key >= kPads) return {};
        // Each pad has two letters, eight apart in the table: pad 0 shows "A Y".
        return std::string(kLetters[std::size_t(key)]) + " " + kLetters[std::size_t(key + 8)];
    }
    return key >= 0 && key < int(kLetters.size()) ? std::string(kLetters[std::size_t(key)]) : std::string();
}

bool RollKeyboard::held(int key) const {
    if (key == active_) return true;
    return host_.pitchLit(drums() ? key % kPads : pitchOf(key));
}

// Packs lights and labels into one string that needsRedraw compares with the last drawn one.
std::string RollKeyboard::keysShown() const {
    std::string s = std::to_string(drums() ? 1 : 0);
    for (int key = 0; key < kKeys; ++key) s.append("|").append(std::to_string(held(key) ? 1 : 0)).append(label(key));
    return s;
}

void RollKeyboard::press(shell::Point point, double width, double height) {
    // Ends the previous note without finishing step entry, which release does.
    releaseNote();
    active_ = keyAt(point, width, height);
    if (active_ < 0) return;
    activeTrack_ = state_.track;
    activePitch_ = pitchOf(active_);
    const int pitch = activePitch_;
    const bool entry = host_.stepEntry(), chords = host_.chordInput(), writing = host_.writeChord();
    if (entry || chords || writing) host_.followOff();
    if (chords) {
        if (!host_.chordKey(pitch)) {
            // Nothing has sounded for a refused key, so clearing the active key is enough.
            active_ = -1;
            host_.redraw();
            return;
        }
        for (const int voice : host_.configuredChord(pitch)) {
            // The pressed pitch is skipped because audition below plays it.
            if (voice >= 128 || voice < 0 || voice == pitch) continue;
            chordVoices_.push_back(voice);
            host_.holdAuditionPitch(voice, activeTrack_);
        }
    } else if (entry) {
        host_.setInputPitch(pitch, false);
    } else if (writing) {
        host_.setInputPitch(pitch, true);
    } else if (host_.stepTarget() >= 0) {
        host_.toggleStepPitch(pitch);
    }
    host_.audition(pitch, true);
    host_.redraw();
}

void RollKeyboard::release() {
    releaseNote();
    if (host_.stepEntry()) host_.finishInput();
}

void RollKeyboard::releaseNote() {
    // A second release finds no active key and sends nothing to the host.
    if (active_ < 0) return;
    host_.releaseAuditionPitch(activePitch_, activeTrack_);
    for (const int voice : chordVoices_) host_.releaseAuditionPitch(voice, activeTrack_);
    chordVoices_.clear();
    active_ = -1;
    host_.redraw();
}

// Leaves a margin of 4: size 12 with text 80 wide in a box of 64 gives floor(12 * 60 / 80) = 9.
double fittedTextSize(double size, double textWidth, double boxWidth) {
    if (size <= 7 || textWidth <= boxWidth - 4 || textWidth <= 0) return size;
    return std::max(std::floor(size * (boxWidth - 4) / textWidth), 7.0);
}

}  // namespace kelvo::app
