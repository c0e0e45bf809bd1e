// The note editor: the edited Pattern, cursor, focus, selection, range mode, clipboard and note edits.
//
// The editor never owns the Project: every operation receives it by reference. Note edits work on
// a copy of the edited Pattern's Steps and write it back whole as their last step, so a refused
// edit leaves the Project byte for byte as it was.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "edit/result.h"
#include "model/project.h"

namespace kelvo::edit {

// Note ids name a slot of the edited Pattern: Step × 8 + slot, 0..8191 (Steps 0..1023).
inline constexpr int kNoteIds = kMaxPatternLength * kSlotsPerStep;

// Notes that may start on one Step of a Track: 8 on a Drums Track, else polyphony clamped to 4..8.
int capacity(const Project& project, int track);

// What happens to a note of the same pitch where a moved note lands; other values act as Refuse.
enum class Collision : std::int32_t { Refuse = 0, Swap = 1 };

// The placement rule: puts one note on Step `step` of a working copy and sets id to its note id.
Result placeNote(std::vector<Step>& steps, bool drums, int step, const Note& note, int& id, int capacity);

// Makes room on a Step for incoming pitches: Drums lose the hits on those Pads, a melodic Step is
// emptied whatever its pitches (a Drums Step without incoming pitches stays).
void clearForPitches(Step& step, bool drums, const int* pitches, int count);

// Shortens melodic notes that reach into the next note of their pitch, where either is marked.
void trimOverlaps(std::vector<Step>& steps, int length, bool drums, const std::bitset<kNoteIds>& marked);

// Active note ids of Steps 0..length-1 by Step, then pitch ascending (equal pitches keep slot order).
std::vector<int> noteOrder(const std::vector<Step>& steps, int length);

struct State {
    std::int32_t track = 0;    // the edited Track, 0..15
    std::int32_t pattern = 0;  // id of the edited Pattern on that Track
    std::int32_t cursor = 0;   // Step
    std::int32_t focus = 0;    // one selected note id edited alone, or -1 for the whole selection
    std::bitset<kNoteIds> selected{};
    bool range = false;  // range mode: the selection is Steps [begin, end)
    std::int32_t begin = 0;
    std::int32_t end = 0;
};

struct Clipboard {
    struct Entry {
        std::int32_t step = 0;  // relative to the first copied Step
        Note note{};
    };
    bool valid = false;
    bool range = false;         // copied in range mode
    bool drums = false;         // copied from a Drums Track
    std::int32_t duration = 0;  // Steps the copied stretch spans
    std::int32_t count = 0;     // entries used
    std::array<Entry, kNoteIds> notes{};
};

// A plain value; an all-zero Editor is a valid start once sanitize has run. Over 350 KB: heap it.
struct Editor {
    enum class Feel : std::int32_t { Nudge = 0, Chance = 1, Ratchet = 2, Slide = 3, Accent = 4 };
    struct FeelRange {
        int low = 0;
        int high = 0;
        int count = 0;
    };

    State state;
    Clipboard clipboard;

    // Selection: never changes the Project; invalid arguments or context leave the state as it is.
    void clearSelection();
    void selectNote(const Project& project, int step, int slot, bool toggle);
    void selectChord(const Project& project, int step, bool add);
    void selectRange(const Project& project, int begin, int end);
    void selectAll(const Project& project);
    void marquee(const Project& project, int fromStep, int toStep, int lowPitch, int highPitch, bool add);
    void focusNext(const Project& project);
    void selectNext(const Project& project, int direction);
    int targetCount(const Project& project) const;
    int targetSteps(const Project& project) const;
    // Cleans the state after the Project may have changed under it; never changes `pattern`.
    void sanitize(const Project& project);

    // Moving and placing.
    Result move(Project& project, int steps, int semitones, bool copy, Collision collision);

    // Values: kind 0 length (1/256 Step, 1..65535), 1 velocity (1..127), 2 pitch (0..127).
    Result setValue(Project& project, int kind, int value, bool relative, bool each);
    Result resize(Project& project, int delta, bool each);
    Result velocity(Project& project, int delta, bool each);
    Result setLength(Project& project, int length);
    Result setVelocity(Project& project, int velocity);
    Result setPitch(Project& project, int pitch);

    Result erase(Project& project);
    Result copy(const Project& project);
    Result paste(Project& project, int step, bool clearRange);
    Result duplicate(Project& project);
    Result replaceSelected(Project& project, const int* pitches, int count);
    Result insert(Project& project, int step, const int* pitches, int count, int velocity, int length, bool replace);

    // Feel: nudge -64..63, Chance 1..16, ratchet 1..4, Slide and Accent 0..1.
    static int feel(const Note& note, Feel feel);
    FeelRange feelRange(const Project& project, Feel feel) const;
    Result setFeel(Project& project, Feel feel, int value, bool relative, bool each);
};

}  // namespace kelvo::edit
