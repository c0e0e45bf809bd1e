/*
 * Turns the note rectangles last collected by the roll into labelled elements, and carries a press
 * on one back to the note selection and the audition. Rectangles are looked up by id, Step times
 * kSlotsPerStep plus slot, so collectHits must have run since the view or the notes last changed.
 * Each element keeps its Step and slot, the pair that pressGridElement takes.
 */
#include "app/roll_access.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/names.h"

namespace kelvo::app {

const char* const kRollAccessibilityLabel =
    "Piano roll. Above the notes the marker strip and the ruler, with the open clip on it as on the board: drag its "
    "start or end, or its loop line, double-click an edge to stretch the clip to the next clip or marker. Notes, chord "
    "badges in the lane under them, velocity. Select, draw, move and resize.";

std::vector<GridElement> gridElements(RollGeometry& roll) {
    std::vector<GridElement> out;
    ControllerState& s = roll.state();
    const std::vector<Step> steps = s.openSteps();
    // The smallest bound wins, so a view that reaches past the Pattern or the stored Steps never
    // indexes beyond them.
    const int end = std::min({s.patternSteps(), roll.start + roll.viewCount, int(steps.size()), kMaxPatternLength});
    const bool drums = roll.drums();
    for (int step = std::max(roll.start, 0); step < end; ++step)
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            const Note& n = steps[step].notes[slot];
            const int id = step * kSlotsPerStep + slot;
            // An empty rectangle means the note lies outside the view or its pitch has no row.
            if (n.velocity == 0 || roll.noteRects[id].empty()) continue;
            std::string name;
            if (drums) {
                const char* pad = padName(s.project.tracks[s.track], n.pitch);
                name = pad && validUtf8(pad, std::strlen(pad)) ? pad : "?";
            } else {
                name = noteName(n.pitch);
            }
            char label[160];
            // The position is bar, beat and Step in the beat, each from 1: Step 21 reads 2.2.2.
            std::snprintf(label, sizeof label, "%s, %d.%d.%d, length %.2f steps, velocity %d, %s", name.c_str(),
                          step / 16 + 1, step % 16 / 4 + 1, step % 4 + 1, n.length / 256.0, int(n.velocity),
                          roll.focusedNote(id) ? "selected" : "recorded");
            out.push_back({step, slot, roll.noteRects[id], label});
        }
    return out;
}

void pressGridElement(RollOwner& owner, int step, int slot) {
    ControllerState& s = owner.state();
    s.editor.selectNote(s.project, step, slot, false);
    owner.services().refresh();
    owner.services().auditionTouched(step * kSlotsPerStep + slot);
}

}  // namespace kelvo::app
