// The Note panel without the window: the value cells START, PITCH (PAD, TRANSP), LENGTH, VEL,
// NUDGE, CHANCE, RATCHET and the toggles SLIDE and ACC over the targeted notes (or, with none, the
// values the next note gets): their texts, bars, layout, drags, resets, keys and toggles.
#pragma once

#include <array>
#include <string>

#include "app/hint_geometry.h"
#include "app/note_fields.h"

namespace kelvo::app {

// The cells in panel order, then the toggles.
inline constexpr std::array<int, 7> kNoteCells = {field::kStart, field::kPitch,  field::kLength, field::kVelocity,
                                                  field::kNudge, field::kChance, field::kRatchet};
inline constexpr std::array<int, 2> kNoteToggles = {field::kSlide, field::kAccent};

// What a cell's bar shows: a span from..to (0..1 along the bar), or a single mark at `to`.
struct CellBar {
    bool shown = false;
    bool point = false;
    double from = 0, to = 0;
    bool operator==(const CellBar&) const = default;
};

struct NotePanelLayout {
    std::array<shell::Rect, 7> cells{};  // by kNoteCells; empty when not placed
    std::array<bool, 7> placed{};
    std::array<shell::Rect, 2> toggles{};
    std::array<bool, 2> togglePlaced{};
};

struct ToggleLook {
    bool lit = false, mixed = false;
};

class NoteCells {
public:
    explicit NoteCells(NoteFields& fields) : fields_(fields), state_(fields.state()), host_(fields.host()) {}

    // The panel shows while no Draft panel is open and no bus row is chosen.
    bool notePanelShown() const;
    int noteCount() const;
    bool selectionHasLength() const;
    int selectedPadCount() const;

    bool noteScrubEnabled(int tag) const;
    bool noteScrubDim() const;
    std::string noteScrubCaption(int tag) const;
    int noteTransposed() const;
    std::string noteScrubValue(int tag) const;
    CellBar noteScrubBar(int tag) const;
    // A cell's tip: its field's, with a line about the next note when nothing is targeted.
    std::string noteScrubTip(int tag) const;
    ToggleLook toggleLook(int tag) const;

    static double noteScrubWidth(double rowWidth);
    // Places the cells in the panel row; a typed cell that is not placed stops being typed.
    NotePanelLayout layout(const shell::Rect& row);
    // The cells placed and enabled, in panel order, for `row`.
    std::vector<int> noteScrubsShown(const shell::Rect& row);
    // The cell Tab moves to from `tag` (Shift-Tab with back), wrapping; 0 when none shows.
    int noteWalkFrom(int tag, bool back, const shell::Rect& row);
    // Where the keys go when the roll hands them to the panel, or 0 with a hint given.
    int focusNotePanel(bool last, const shell::Rect& row);

    // A drag of a cell, its reset (a double-click) and the toggles.
    void noteScrubBegin(int tag);
    void noteScrubDrag(int tag, double offset, bool shift);
    void noteScrubEnd();
    void noteScrubReset(int tag);
    void noteToggle(int tag);
    // Typing into the cell's field (0 for none).
    bool noteScrubTyping(int tag);
    void noteTypingEnded();
    // Up and Down while typing: a draft that differs from the shown value is applied first (a bad
    // one blocks the step with a hint), then the value steps. False when nothing stepped.
    bool noteTypingStep(std::string_view draft, int direction, bool large);

    NoteFields& fields() { return fields_; }

    int noteTyping = 0;
    int noteScrubLow = 0;  // the lowest targeted pitch when a drag began

private:
    bool drums() const { return fields_.drums(); }

    NoteFields& fields_;
    ControllerState& state_;
    FieldHost& host_;
};

}  // namespace kelvo::app
