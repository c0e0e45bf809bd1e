/*
 * Supplies the row of Note value cells with their text, bars, places and edits. Most readings have
 * two sources: the targeted Notes when there are some, otherwise the values kept for the next
 * Note. A scrub runs from noteScrubBegin through noteScrubDrag to noteScrubEnd inside one edit,
 * and each drag starts again from the entry that edit left on the undo stack. Typing is tracked by
 * the tag in noteTyping, which layout clears once that cell is no longer placed.
 */
#include "app/note_cells.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>

#include "app/typed_values.h"
#include "model/arena.h"
#include "model/names.h"

namespace kelvo::app {

namespace {

std::string number(int v) { return std::to_string(v); }

std::string span(const std::string& low, const std::string& high) { return low == high ? low : low + "\u2013" + high; }

std::string noteName(int pitch) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const int p = std::clamp(pitch, 0, 127);
    // Pitch 60 gives 60 % 12 = 0 and 60 / 12 - 1 = 4, so "C4"; the lowest, 0, reads "C-1".
    return kNames[p % 12] + std::to_string(p / 12 - 1);
}

std::string position(int step) {
    char text[32];
    // Bar, beat and sixteenth, each counted from 1: step 22 is bar 2, and the 6 steps left over
    // make beat 2, sixteenth 3, so "2.2.3".
    std::snprintf(text, sizeof text, "%d.%d.%d", step / 16 + 1, step % 16 / 4 + 1, step % 4 + 1);
    return text;
}

int cellIndex(int tag) {
    for (std::size_t i = 0; i < kNoteCells.size(); ++i)
        if (kNoteCells[i] == tag) return int(i);
    return -1;
}

// Lengths are kept in 1/256 of a step, so 0.75 becomes 192. The clamp keeps at least one unit and
// stays within 16 bits.
int entryLength(double steps) { return int(std::clamp(std::round(steps * 256), 1.0, 65535.0)); }

}  // namespace

bool NoteCells::notePanelShown() const { return host_.draftPanel() == 0 && state_.bus < 0; }

int NoteCells::noteCount() const { return fields_.targetCount(); }

// Melodic Notes have a length in every case. For drums it takes one targeted hit on a pad whose
// gate is above 0.
bool NoteCells::selectionHasLength() const {
    if (!drums()) return true;
    const Track& track = state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))];
    const edit::State& e = state_.editor.state;
    const std::vector<Step> steps = kelvo::patternSteps(state_.project, e.track, e.pattern);
    const int length = std::min<int>(int(steps.size()), kMaxPatternLength);
    for (int id = 0; id < length * kSlotsPerStep; ++id) {
        // An id is step times kSlotsPerStep plus slot. When a Note has the focus it alone counts,
        // even if more are selected.
        if (!e.selected.test(std::size_t(id)) || (e.focus >= 0 && e.focus != id)) continue;
        // Velocity 0 marks an empty slot, so a selected id without a Note behind it is passed
        // over.
        if (steps[std::size_t(id / kSlotsPerStep)].notes[std::size_t(id % kSlotsPerStep)].velocity == 0) continue;
        if (track.drumGate[std::size_t(id % kSlotsPerStep)] > 0) return true;
    }
    return false;
}

// Walks the same targets as selectionHasLength but sets one bit per pad, so three hits on one pad
// count as 1.
int NoteCells::selectedPadCount() const {
    const edit::State& e = state_.editor.state;
    const std::vector<Step> steps = kelvo::patternSteps(state_.project, e.track, e.pattern);
    const int length = std::min<int>(int(steps.size()), kMaxPatternLength);
    std::bitset<kSlotsPerStep> pads;
    for (int id = 0; id < length * kSlotsPerStep; ++id) {
        if (!e.selected.test(std::size_t(id)) || (e.focus >= 0 && e.focus != id)) continue;
        if (steps[std::size_t(id / kSlotsPerStep)].notes[std::size_t(id % kSlotsPerStep)].velocity > 0)
            pads.set(std::size_t(id % kSlotsPerStep));
    }
    return int(pads.count());
}

bool NoteCells::noteScrubEnabled(int tag) const {
    if (!notePanelShown()) return false;
    const bool targets = noteCount() > 0;
    // Velocity and pitch also set up the next Note and so work with nothing selected. Length does
    // too, except on drums, and START can stand for a placed cursor; the feel cells need Notes.
    switch (tag) {
        case field::kVelocity:
        case field::kPitch: return true;
        case field::kLength: return targets ? selectionHasLength() : !drums();
        case field::kStart: return targets || host_.cursorPlaced();
        case field::kNudge:
        case field::kChance:
        case field::kRatchet: return targets;
        default: return false;
    }
}

bool NoteCells::noteScrubDim() const { return noteCount() == 0; }

std::string NoteCells::noteScrubCaption(int tag) const {
    switch (tag) {
        case field::kVelocity: return "VEL";
        case field::kLength: return "LENGTH";
        case field::kStart: return "START";
        case field::kPitch: return drums() ? "PAD" : noteCount() > 1 ? "TRANSP" : "PITCH";
        default: break;
    }
    // Relies on the nudge, chance and ratchet tags being consecutive in that order, as does every
    // other use of `tag - field::kNudge`.
    const int feel = std::clamp(tag - field::kNudge, 0, 2);
    static const char* const kFeel[3] = {"NUDGE", "CHANCE", "RATCHET"};
    return kFeel[feel];
}

// Measures how far the lowest targeted pitch has moved since the scrub began: 60 at the start and
// 63 now gives 3. Outside a pitch scrub it is 0, so the cell falls back to "0" when the drag ends.
int NoteCells::noteTransposed() const {
    if (!fields_.fieldScrubbing || fields_.fieldScrubTag != field::kPitch) return 0;
    const NoteStats pitches = fields_.editorStats(1);
    return pitches.count > 0 ? pitches.low - noteScrubLow : 0;
}

std::string NoteCells::noteScrubValue(int tag) const {
    const int targets = noteCount();
    switch (tag) {
        case field::kVelocity: {
            if (targets == 0) return number(state_.velocity);
            // editorStats is indexed 0 for start, 1 for pitch, 2 for length and 3 for velocity
            // throughout these methods.
            const NoteStats v = fields_.editorStats(3);
            return span(number(v.low), number(v.high));
        }
        case field::kLength: {
            if (targets == 0) return lengthStepsText(entryLength(state_.entryLength));
            const NoteStats l = fields_.editorStats(2);
            return span(lengthStepsText(l.low), lengthStepsText(l.high));
        }
        case field::kPitch: {
            const NoteStats pitches = fields_.editorStats(1);
            if (drums()) {
                // One pad can be named; from two on, the cell shows how many there are.
                if (targets > 0 && selectedPadCount() >= 2) return std::to_string(selectedPadCount()) + " pads";
                const int pad = std::clamp(targets > 0 ? pitches.low : state_.pad, 0, 7);
                const Track& t = state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))];
                const char* name = padName(t, pad);
                return name && *name ? name : "?";
            }
            // A single Note, or the next one, reads as a pitch name. Several share no one pitch,
            // so the cell shows the transposition of the current drag instead.
            if (targets <= 1) return noteName(targets == 1 ? pitches.low : state_.currentPitch);
            const int moved = noteTransposed();
            // Handled apart because "%+d" would print "+0".
            if (moved == 0) return "0";
            char text[16];
            std::snprintf(text, sizeof text, "%+d", moved);
            return text;
        }
        case field::kStart:
            // With several Notes the earliest start is shown.
            if (targets > 0) return position(fields_.editorStats(0).low);
            if (host_.cursorPlaced()) return position(state_.editor.state.cursor);
            return {};
        case field::kNudge:
        case field::kChance:
        case field::kRatchet: return targets > 0 ? fields_.feelReading(tag - field::kNudge) : std::string();
        default: return {};
    }
}

CellBar NoteCells::noteScrubBar(int tag) const {
    CellBar bar{.shown = true};
    const int targets = noteCount();
    // Equal ends fill from 0 and differing ends show just the span between them: velocities 40 to
    // 100 run from about 0.31 to 0.79.
    auto ranged = [&](NoteStats s, double scale) {
        bar.to = s.high / scale;
        bar.from = s.low != s.high ? s.low / scale : 0;
    };
    switch (tag) {
        case field::kVelocity:
            if (targets > 0) ranged(fields_.editorStats(3), 127);
            else bar.to = state_.velocity / 127.0;
            break;
        case field::kLength:
            // 4096 units are 16 steps of 256, so a 4-step Note fills a quarter of the bar.
            if (targets > 0) ranged(fields_.editorStats(2), 4096);
            else bar.to = entryLength(state_.entryLength) / 4096.0;
            break;
        case field::kPitch:
            if (drums() || targets < 2) return CellBar{};
            // The middle is no change and 24 semitones either way reach an end: up 12 gives 0.5 +
            // 12 / 48 = 0.75.
            bar.from = 0.5;
            bar.to = 0.5 + noteTransposed() / 48.0;
            break;
        case field::kStart: {
            // The last step maps to 1.0. The floor of 1 avoids dividing by zero in a one-step
            // pattern, and the double keeps the divisions below from truncating.
            const double last = std::max(state_.patternSteps() - 1, 1);
            const NoteStats s = fields_.editorStats(0);
            if (targets > 0 && s.low != s.high) {
                bar.from = s.low / last;
                bar.to = s.high / last;
            } else {
                bar.point = true;
                bar.to = (targets > 0 ? s.low : state_.editor.state.cursor) / last;
            }
            break;
        }
        case field::kNudge:
        case field::kChance:
        case field::kRatchet: {
            const int feel = tag - field::kNudge;
            // NUDGE is signed: its bar runs from the middle, where 0 lies.
            const int low = feel == 0 ? feelLow(0) : feel == 2 ? 1 : 0;
            // The floor of 1 guards the division should a feel's limits coincide.
            const double range = std::max(feelHigh(feel) - low, 1);
            auto at = [&](int v) { return (v - low) / range; };
            const edit::Editor::FeelRange values = fields_.feelStats(feel);
            if (values.count > 0 && values.low != values.high) {
                bar.from = at(values.low);
                bar.to = at(values.high);
            } else if (feel == 2) {
                // A ratchet is a count from 1 with no zero to fill from, so a single value is
                // drawn as a point.
                bar.point = true;
                bar.to = at(values.low);
            } else {
                bar.from = at(0);
                bar.to = at(values.low);
            }
            break;
        }
        default: break;
    }
    return bar;
}

std::string NoteCells::noteScrubTip(int tag) const {
    std::string tip = fields_.fieldHint(tag);
    if (noteCount() > 0) return tip;
    const std::size_t br = tip.find('\n');
    // A tip of one line has no break: substr then takes all of it as the first line, and the rest
    // must be set to empty by hand.
    const std::string first = tip.substr(0, br), rest = br == std::string::npos ? "" : tip.substr(br);
    return first + "\nValues for the next Note you draw or enter." + rest;
}

ToggleLook NoteCells::toggleLook(int tag) const {
    const edit::Editor::FeelRange r = state_.editor.feelRange(
        state_.project, tag == field::kSlide ? edit::Editor::Feel::Slide : edit::Editor::Feel::Accent);
    // The flag is 0 or 1 per Note, so a lowest value of 1 means all have it. When some do and some
    // don't the toggle is mixed and not lit.
    return {.lit = r.count > 0 && r.low == 1, .mixed = r.count > 0 && r.low != r.high};
}

double NoteCells::noteScrubWidth(double rowWidth) {
    // 112 is what layout spends besides the seven cells: 28 for the gaps after them, 2 before the
    // feel cells, 2 before the toggles and 80 for the toggles with their gap. A row of 812 gives
    // cells of 100. Change the two together.
    const double w = (rowWidth - 112) / 7;
    // Written as a negation so that a NaN width also ends at the minimum.
    if (!(w >= 56)) return 56;
    return std::min(std::floor(w), 120.0);
}

// Besides placing the cells this ends typing in a cell that has no place, so a call made just to
// ask must put noteTyping back, as noteScrubsShown does.
NotePanelLayout NoteCells::layout(const shell::Rect& row) {
    NotePanelLayout out;
    if (!notePanelShown() || row.empty()) {
        noteTyping = 0;
        return out;
    }
    const double w = noteScrubWidth(row.width);
    // Centres the 27 high cells: half of that is 13.5.
    const double y = std::round(row.y + row.height * 0.5 - 13.5);
    double x = row.x;
    const bool targets = noteCount() > 0;
    for (std::size_t i = 0; i < kNoteCells.size(); ++i) {
        const int tag = kNoteCells[i];
        // Skipped before x advances, so a hidden cell leaves no gap.
        if (isFeelField(tag) && !targets) continue;
        if (tag == field::kNudge) x += 2;
        out.cells[i] = {std::round(x), y, std::round(x + w) - std::round(x), 27};
        out.placed[i] = true;
        x += w + 4;
    }
    if (targets) {
        x += 2;
        // Without the first toggle the second moves left into its place, but it keeps index 1.
        if (!drums()) {
            out.toggles[0] = {std::round(x), y, 40, 27};
            out.togglePlaced[0] = true;
            x += 44;
        }
        out.toggles[1] = {std::round(x), y, 36, 27};
        out.togglePlaced[1] = true;
    }
    const int typed = cellIndex(noteTyping);
    if (noteTyping != 0 && (typed < 0 || !out.placed[std::size_t(typed)])) noteTyping = 0;
    return out;
}

std::vector<int> NoteCells::noteScrubsShown(const shell::Rect& row) {
    const int typing = noteTyping;
    const NotePanelLayout placed = layout(row);
    noteTyping = typing;
    std::vector<int> shown;
    for (std::size_t i = 0; i < kNoteCells.size(); ++i)
        if (placed.placed[i] && noteScrubEnabled(kNoteCells[i])) shown.push_back(kNoteCells[i]);
    return shown;
}

// Steps through the usable cells and wraps at both ends: back from index 0 of 7 is (0 + 6) % 7 =
// 6. A tag not among them leads to the first cell in either direction, and 0 means there is
// nowhere to go.
int NoteCells::noteWalkFrom(int tag, bool back, const shell::Rect& row) {
    const std::vector<int> shown = noteScrubsShown(row);
    if (shown.empty()) return 0;
    int at = -1;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] == tag) at = int(i);
    if (at < 0) return shown.front();
    const int n = int(shown.size());
    return shown[std::size_t((at + (back ? n - 1 : 1)) % n)];
}

// Gives the tag of the cell to focus, or 0 when there is none; the two cases the user can resolve
// explain themselves in a hint first.
int NoteCells::focusNotePanel(bool last, const shell::Rect& row) {
    if (host_.draftPanel() != 0) {
        host_.rollHint(
            "With a Draft panel open, edit the Notes in the roll · close it (the Draft goes in) to edit their "
            "values",
            1);
        return 0;
    }
    if (state_.bus >= 0) {
        host_.rollHint(host_.busTitle(state_.bus) + " has no Notes · open a Track (1–8)", 1);
        return 0;
    }
    const std::vector<int> shown = noteScrubsShown(row);
    if (shown.empty()) return 0;
    return last ? shown.back() : shown.front();
}

// Records everything a drag has to return to before it opens the edit. An unfinished roll gesture
// is cancelled first so that it doesn't share that edit.
void NoteCells::noteScrubBegin(int tag) {
    host_.latchStepForControl();
    if (state_.gesture) host_.cancelRollGesture();
    fields_.fieldScrubTag = tag;
    fields_.fieldStartPitch = state_.currentPitch;
    fields_.fieldStartVelocity = state_.velocity;
    fields_.fieldStartLength = state_.entryLength;
    noteScrubLow = fields_.editorStats(1).low;
    fields_.fieldScrubbing = true;
    state_.beginEdit();
}

// The offset counts from where the press began. Every call restores the start and applies the
// whole offset again, so rounding never adds up and dragging back to 0 undoes the change.
void NoteCells::noteScrubDrag(int tag, double offset, bool shift) {
    if (!fields_.fieldScrubbing || fields_.fieldScrubTag != tag || !state_.gesture || state_.undoStack.empty()) return;
    double units = 0;
    bool large = false;
    if (tag == field::kStart || tag == field::kPitch || tag == field::kRatchet) {
        // One unit per 6 pixels, cut toward zero: 20 pixels give 3, and the first 5 either way do
        // nothing. Shift leaves the count alone and asks adjustField for large steps.
        units = std::trunc(offset / 6);
        large = shift;
    } else {
        const double range = tag == field::kLength ? 160 : tag == field::kChance ? 15 : 127;
        // 300 pixels cover the range, or 2000 with Shift for finer control. For velocity, 150
        // pixels give 63.5, rounded to 64, and with Shift 9.5, rounded to 10.
        units = std::round(offset * range / (shift ? 2000 : 300));
    }
    // The top of the stack has to be the entry beginEdit made for this scrub, which is why the
    // guard above asks for an open gesture and a stack that isn't empty.
    const HistoryEntry& start = state_.undoStack.back();
    state_.project = start.project;
    state_.editor.state = start.editor;
    state_.currentPitch = fields_.fieldStartPitch;
    state_.velocity = fields_.fieldStartVelocity;
    state_.entryLength = fields_.fieldStartLength;
    if (drums()) state_.pad = fields_.fieldStartPitch;
    state_.pendingSubmit = true;
    // Raised around this one call; the steps made while typing go through adjustField without it.
    fields_.scrubEach = true;
    fields_.adjustField(tag, units, large);
    fields_.scrubEach = false;
    host_.redrawCell(tag);
}

void NoteCells::noteScrubEnd() { fields_.endFieldScrub(); }

// Puts a cell back to its default, for the targeted Notes as one edit or else for the next Note.
// START and PITCH have no default and are left alone.
void NoteCells::noteScrubReset(int tag) {
    const bool targets = noteCount() > 0;
    switch (tag) {
        case field::kVelocity:
            if (!targets) {
                state_.velocity = 100;
                host_.refresh();
                return;
            }
            state_.beginEdit();
            host_.editResult(state_.editor.setVelocity(state_.project, 100));
            state_.endEdit();
            return;
        case field::kLength:
            if (!targets) {
                state_.entryLength = 0.75;
                host_.refresh();
                return;
            }
            state_.beginEdit();
            // The same 0.75 of a step as above, in 1/256 units.
            host_.editResult(state_.editor.setLength(state_.project, 192));
            state_.endEdit();
            return;
        case field::kNudge:
        case field::kChance:
        case field::kRatchet:
            if (targets) fields_.resetFeel(tag - field::kNudge);
            return;
        default: return;
    }
}

void NoteCells::noteToggle(int tag) {
    const edit::Editor::Feel feel = tag == field::kSlide ? edit::Editor::Feel::Slide : edit::Editor::Feel::Accent;
    const edit::Editor::FeelRange r = state_.editor.feelRange(state_.project, feel);
    // Leaves before beginEdit, so a toggle with no Notes opens no edit.
    if (r.count == 0) return;
    state_.beginEdit();
    // Turns the flag off only when all targets have it; a mixed selection is first switched on as
    // a whole.
    host_.editResult(state_.editor.setFeel(state_.project, feel, r.low == 1 ? 0 : 1, false, false));
    state_.endEdit();
}

bool NoteCells::noteScrubTyping(int tag) {
    if (!noteScrubEnabled(tag)) return false;
    noteTyping = tag;
    host_.refresh();
    return true;
}

void NoteCells::noteTypingEnded() {
    if (noteTyping == 0) return;
    noteTyping = 0;
}

// Steps the value from the keyboard while its field is open. A changed draft is committed first so
// that the step counts from what was typed; a blank or unchanged one is ignored.
bool NoteCells::noteTypingStep(std::string_view draft, int direction, bool large) {
    const int tag = noteTyping;
    if (tag == 0 || !noteScrubEnabled(tag)) return false;
    const bool blank = draft.find_first_not_of(" \t") == std::string_view::npos;
    if (!blank && draft != noteScrubValue(tag)) {
        // An invalid draft stops here, before anything is edited, and the field stays open for
        // correction.
        if (!fields_.validFieldDraft(draft, tag)) {
            host_.fieldHint(tag, "Enter a valid value before adjusting", 1);
            host_.refresh();
            return false;
        }
        if (isFeelField(tag)) fields_.commitFeelField(tag - field::kNudge, draft);
        else fields_.commitNoteField(tag, draft);
    }
    host_.cancelRollGesture();
    state_.beginEdit();
    fields_.adjustField(tag, direction, large);
    state_.endEdit();
    host_.refresh();
    return true;
}

}  // namespace kelvo::app
