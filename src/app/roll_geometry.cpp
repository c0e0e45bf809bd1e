/*
 * Maps Steps and pitches to rectangles, and points back to Steps, pitches, notes and clip edges.
 * geometry() comes first: it settles the lanes, the fractional view, the cell width and the row
 * table. collectHits then builds the note, echo and velocity rectangles from these and keeps a
 * copy of the open Steps, which collectChords reads afterwards. The note hit tests search only
 * those lists, so they answer for the last collection, not for later edits. A note's id is its
 * Step times kSlotsPerStep plus its slot, and an echo carries the id of the note it repeats
 * together with its pass.
 */
#include "app/roll_geometry.h"

#include "app/band_strip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "drafts/compose_draft.h"
#include "edit/chord_names.h"
#include "model/arena.h"

namespace kelvo::app {

namespace {

constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

}  // namespace

// Pitch 60 reads C4 and 61 C#4. The double modulo keeps the table index in 0..11 for a negative
// pitch too.
std::string noteName(int pitch) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%d", kNoteNames[((pitch % 12) + 12) % 12], pitch / 12 - 1);
    return text;
}

// Takes the closest spacing that leaves a label at least 36 wide: cells of 9 are labelled every 4
// Steps, cells of 5 every 8, cells of 4 every 16.
int rulerLabelEvery(double cellWidth) { return cellWidth * 4 >= 36 ? 4 : cellWidth * 8 >= 36 ? 8 : 16; }

// Bar and beat count from 1, so Step 20 reads 2.2.
std::string rulerLabel(int step) { return std::to_string(step / 16 + 1) + "." + std::to_string(step % 16 / 4 + 1); }

// Both lists are sized for every id once, so an id indexes them directly and a missing note is
// just an empty rectangle.
RollGeometry::RollGeometry(RollOwner& owner)
    : noteRects(kNoteIds), velocityRects(kNoteIds), owner_(owner), strip_(std::make_unique<BandStrip>(*this)) {}

// Defined here, where BandStrip is a complete type that can be destroyed.
RollGeometry::~RollGeometry() = default;

int RollGeometry::bus() const { return state().bus; }

bool RollGeometry::drums() const {
    const ControllerState& s = state();
    return s.track >= 0 && s.track < kMaxTracks && s.project.tracks[s.track].kind == std::uint8_t(TrackKind::DRUMS);
}

bool RollGeometry::chordShown() const { return bus() < 0 && !drums(); }

bool RollGeometry::stripShown() const { return editing().stripVisible || bus() >= 0; }

double RollGeometry::stripTop() const { return bus() < 0 ? chordBottom() + markRow() + 35 : top; }

void RollGeometry::geometry() {
    ControllerState& s = state();
    NoteEditing& e = editing();
    NoteServices& services = owner_.services();
    const double w = width_, h = height_;
    left = 55, top = 28;
    stripHeight = strip_->stripHeightIn(h);
    noteBottom = h - markRow() - 35 - stripHeight - (chordShown() ? kChordLane : 0);
    // A bus has no note area, so its height collapses to zero.
    if (bus() >= 0) noteBottom = top;
    velocityBase = h - 8;
    laneRange = 50;

    const auto fromSpan = [this, w] {
        // The tolerance absorbs rounding, so a start of 15.9999999999 counts as 16. Cells cut at
        // either edge are included: a start of 2.5 with 16 Steps in view gives start 2 and
        // viewCount 17.
        start = int(std::floor(startF + 1e-9));
        viewCount = std::max(int(std::ceil(startF + viewF - 1e-9)) - start, 1);
        cellWidth = (w - left) / viewF;
    };
    startF = services.clampViewStart(s.viewStart);
    // The lower bound keeps the division by viewF valid.
    viewF = std::max(double(services.viewCount()), 0.001);
    const bool moving = motion && motion->running() && bus() < 0;
    // A running scroll or zoom motion overrides the stored view, so every measure below follows
    // the animation.
    if (moving) {
        startF = std::max(motion->x.offset, 0.0);
        viewF = std::max(motion->x.size, 0.001);
    }
    fromSpan();
    if (edgeGesture()) {
        // While an edge is dragged the view stays at its frozen start and only widens, keeping one
        // Step beyond the edge in sight. With a frozen view of 0 to 16 and a clip end at 20, 21
        // Steps are shown.
        double u = 1;
        if (gestureKind == 15) u = s.clipSpan().second + 1;
        if (gestureKind == 13) u = s.patternSteps() + 1;
        startF = frozenStart;
        viewF = std::max(frozenView, u - frozenStart);
        fromSpan();
    }
    if (bus() >= 0) {
        // A bus takes its scale and scroll from the board instead of the roll's own view, so its
        // Steps line up with the board's.
        left = 0;
        top = noteBottom = 4;
        cellWidth = std::max(owner_.boardStepWidth(), 0.001);
        startF = std::max(owner_.boardScroll() / cellWidth, 0.0);
        viewF = std::max(w / cellWidth, 0.001);
        start = int(std::floor(startF + 1e-9));
        viewCount = std::max(int(std::ceil(startF + viewF - 1e-9)) - start, 1);
    }

    // Gesture kinds 1 and 2 keep the row table they began with. Otherwise a folded roll could gain
    // or lose rows during the gesture and shift the pitches under the pointer.
    if (gestureKind != 1 && gestureKind != 2) {
        const double area = noteBottom - top;
        if (drums()) {
            rowCount = 8;
            for (int i = 0; i < 8; ++i) rows[i] = 7 - i;
            pitchOffset = 0;
            rowHeight = std::max(area / 8, 1.0);
        } else if (e.folded) {
            // A folded roll has a row only for pitches in use, highest first, including those of
            // the notes being recorded now.
            std::bitset<128> used;
            const std::vector<Step> open = s.openSteps();
            const int length = std::min<int>(s.patternSteps(), int(open.size()));
            for (int i = 0; i < length; ++i)
                for (const Note& n : open[i].notes)
                    if (n.velocity > 0 && n.pitch < 128) used.set(n.pitch);
            for (int i = 0; i < s.telemetry.heldCount && i < Telemetry::kHeldNotes; ++i)
                if (live(i) && s.telemetry.held[i].pitch < 128) used.set(s.telemetry.held[i].pitch);
            rowCount = 0;
            for (int p = 127; p >= 0; --p)
                if (used.test(p)) rows[rowCount++] = p;
            // At least one row must exist, because pitchAt clamps its index to rowCount - 1.
            if (rowCount == 0) rows[rowCount++] = std::clamp(s.currentPitch, 0, 127);
            pitchOffset = 0;
            rowHeight = std::max(area / std::max(rowCount, 1), 1.0);
        } else {
            const double o = moving ? motion->y.offset : e.pitchLow;
            const double size = std::max(moving ? motion->y.size : double(e.pitchCount), 1.0);
            // The window may start between two pitches. With offset 60.5 and size 17 the end is
            // 77.5, so rows 77 down to 60 are listed and pitchOffset is minus half a row: the top
            // row begins above the note area.
            const double end = o + size;
            const int c = int(std::ceil(end - 1e-9));
            const int high = c > 0 ? std::min(c, 128) - 1 : 0;
            const int low = std::clamp(int(std::floor(o + 1e-9)), 0, high);
            rowCount = high - low + 1;
            for (int i = 0; i < rowCount; ++i) rows[i] = high - i;
            rowHeight = std::max(area / size, 1.0);
            pitchOffset = (end - (high + 1)) * rowHeight;
        }
    }

    strip_->layoutBands();
}

// A point outside the view gives the nearest visible Step, so the result can be used without a
// range check.
int RollGeometry::rollStepAt(Point p) const {
    const int step = int(std::floor(startF + (p.x - left) / cellWidth + 1e-9));
    const int low = std::max(start, 0);
    const int high = std::max(std::min(state().rollSteps(), start + viewCount), 1) - 1;
    return std::clamp(step, low, std::max(low, high));
}

// Folds a roll Step back into the Pattern: with 16 Steps, roll Step 37 is Step 5 here and pass 2
// in passAt. The minimum of 1 avoids a division by zero.
int RollGeometry::stepAt(Point p) const { return rollStepAt(p) % std::max(state().patternSteps(), 1); }

int RollGeometry::passAt(Point p) const { return rollStepAt(p) / std::max(state().patternSteps(), 1); }

// Measures from a given pass and stops at its ends instead of wrapping: in pass 1 of a 16-Step
// Pattern, roll Step 37 gives 21, held to 15.
int RollGeometry::stepAtPass(Point p, int pass) const {
    const int length = std::max(state().patternSteps(), 1);
    return std::clamp(rollStepAt(p) - pass * length, 0, length - 1);
}

int RollGeometry::pitchAt(Point p) const {
    // The clamp gives points above or below the rows the first or last pitch.
    const int row = int((p.y - top - pitchOffset) / rowHeight);
    return rows[std::clamp(row, 0, rowCount - 1)];
}

// Returns -1 for a pitch without a row, either folded away or outside the window.
int RollGeometry::pitchRow(int pitch) const {
    for (int i = 0; i < rowCount; ++i)
        if (rows[i] == pitch) return i;
    return -1;
}

double RollGeometry::laneY(double value) const { return velocityBase - std::clamp(value, 0.0, 1.0) * laneRange; }

// Answers 1 for the clip's start, 2 for its end, 3 for its loop line and 0 for none. Only the
// ruler and the chord lane respond, so edges never take a press meant for a note.
int RollGeometry::clipPartAt(Point p) const {
    ControllerState& s = state();
    if (bus() >= 0 || s.openClipIndex() < 0 || p.x < left - 6) return 0;
    const bool ruler = p.y >= 0 && p.y < top;
    const bool lane = chordShown() && p.y >= noteBottom && p.y < chordBottom();
    if (!ruler && !lane) return 0;
    const auto [first, end] = s.clipSpan();
    const int length = s.patternSteps();
    const bool repeats = s.project.clips[s.openClipIndex()].repeats != 0;
    const double xs = stepX(first), xe = stepX(end);
    // When the loop ends exactly at the clip's end the two lines coincide. A small zone at the top
    // of the ruler, reaching from 16 left of the line to 5 right of it, then stands for the loop,
    // provided the clip is at least 32 wide.
    if (repeats && length == end && xe - xs >= 32 && p.y >= 2 && p.y < 14 && p.x >= xe - 16 && p.x <= xe + 5) return 3;
    const double ds = std::fabs(p.x - xs), de = std::fabs(p.x - xe);
    int part = 0;
    // The odd constant makes a distance of exactly 5 count despite the strict comparison. At equal
    // distance the start wins, because the end must be strictly nearer.
    if (de < std::min(ds, 5.000000001)) part = 2;
    else if (ds < 5.000000001) part = 1;
    if (repeats && length != end) {
        const double dl = std::fabs(p.x - stepX(length));
        // The loop line must be strictly nearer than both edges to take over.
        if (dl < std::min({de, ds, 5.000000001})) part = 3;
    }
    return part;
}

// A held note counts only while recording runs past its count-in, on the selected track, and when
// its own Step falls in the open clip. Drums never have one.
bool RollGeometry::live(int i) const {
    ControllerState& s = state();
    const Telemetry& t = s.telemetry;
    if (!t.playing || !t.recording || t.countIn > 0 || drums()) return false;
    if (i < 0 || i >= t.heldCount || i >= Telemetry::kHeldNotes || t.held[i].track != s.track) return false;
    const int open = s.openClipIndex();
    return open >= 0 && clipAt(s.project, s.track, t.held[i].step) == open;
}

double RollGeometry::heldStep(int i) const {
    ControllerState& s = state();
    if (s.openClipIndex() < 0 || i < 0 || i >= Telemetry::kHeldNotes) return 0;
    return double(s.telemetry.held[i].step) - s.rollOrigin();
}

// A pad whose gate is 0 has no length of its own: noteRect draws it one Step wide and hitHandle
// offers no handle for it.
bool RollGeometry::sized(int slot) const {
    if (!drums()) return true;
    const Track& track = state().project.tracks[state().track];
    return slot < 0 || slot >= kPadCount || track.drumGate[slot] > 0;
}

bool RollGeometry::selectedNote(int id) const {
    return id >= 0 && id < kNoteIds && state().editor.state.selected.test(id);
}

// With a focus set, only that note of the selection counts; a negative focus lets the whole
// selection through.
bool RollGeometry::focusedNote(int id) const {
    const int focus = state().editor.state.focus;
    return selectedNote(id) && (focus < 0 || focus == id);
}

Rect RollGeometry::noteRect(const Note& note, int step, int slot) const {
    const int row = pitchRow(note.pitch);
    if (row < 0) return {};
    const double viewEnd = startF + viewF;
    if (step >= viewEnd || step + note.length / 256.0 <= startF) return {};
    // Nudge is in 1/128 Step and length in 1/256, so a nudge of 64 moves the note half a Step
    // later.
    const double position = step + note.nudge / 128.0;
    // A note that began before the view is cut at the left edge, and its right end is cut at
    // viewEnd. The minimum width of 3 keeps very short notes visible.
    const double x = left + cellWidth * (std::max(position, startF) - startF) + 1;
    double width;
    if (sized(slot)) {
        const double right = stepX(std::min(viewEnd, position + note.length / 256.0));
        width = std::max(right - 1 - x, 3.0);
    } else {
        const double right = stepX(std::min(viewEnd, position + 1));
        width = std::max(right - 2 - x, 3.0);
    }
    const double y = rowY(row) + 1;
    return {x, y, width, std::max(rowHeight - 2, 1.0)};
}

bool RollGeometry::loopStepPlays(int step) const {
    ControllerState& s = state();
    if (bus() >= 0 || s.openClipIndex() < 0) return true;
    const auto [first, end] = s.clipSpan();
    const int c = std::max(s.patternSteps(), 1);
    if (step >= first) return step < end;
    // A Step before the clip's first is heard only in a later pass, so it is moved on by the
    // fewest whole passes that reach first. With first 20, end 40 and 16 Steps, Step 3 needs k = 2
    // and plays at 35; with end 24 it would not play.
    const int k = (first - step + c - 1) / c;
    return step + k * c < end;
}

// Everything is cleared before the first return, so a switch to a bus leaves no rectangles of the
// earlier notes behind.
void RollGeometry::collectHits() {
    std::fill(noteRects.begin(), noteRects.end(), Rect{});
    std::fill(velocityRects.begin(), velocityRects.end(), Rect{});
    echoRects.clear();
    draftNotes.reset();
    replaced.clear();
    ControllerState& s = state();
    steps = bus() < 0 ? s.openSteps() : std::vector<Step>{};
    const drafts::PhraseWave* wave = owner_.phraseWave();
    takeShown = wave && wave->hasTake;
    if (takeShown) takeStart = wave->first + wave->from, takeEnd = wave->first + wave->to;
    if (bus() >= 0) return;
    if (const Project* baseline = owner_.draftBaseline(); baseline && s.openPattern() >= 0) {
        const compose::DraftDiff diff = compose::draftDiff(*baseline, s.project, s.track, s.openPattern());
        draftNotes = diff.added;
        const std::vector<Step> was = kelvo::patternSteps(*baseline, s.track, s.openPattern());
        const int length = std::min<int>(patternLength(*baseline, s.track, s.openPattern()), int(was.size()));
        // Removed notes are no longer in the project, so their old values are copied from the
        // baseline along with their ids.
        for (int id = 0; id < std::min(length, kMaxPatternLength) * kSlotsPerStep; ++id)
            if (diff.removed.test(id)) replaced.emplace_back(id, was[id / kSlotsPerStep].notes[id % kSlotsPerStep]);
    }
    const int length = s.patternSteps();
    const int stored = std::min<int>(int(steps.size()), kMaxPatternLength);
    for (int i = 0; i < std::min(length, stored); ++i)
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            const Note& n = steps[i].notes[slot];
            if (n.velocity == 0) continue;
            noteRects[i * kSlotsPerStep + slot] = noteRect(n, i, slot);
        }
    // Echoes: the Pattern repeated through the rest of the roll.
    const int c = std::max(length, 1), d = s.rollSteps();
    if (c < d) {
        const double viewEnd = startF + viewF;
        const Rect clip{stepX(c), top, stepX(d) - stepX(c), noteBottom - top};
        // Pass 0 is the Pattern itself, so echoes start at 1. The search begins 256 Steps before
        // the view to catch long notes that started off-screen: at startF 300 with 16 Steps it
        // begins at pass 2.
        for (int u = std::max(int(std::floor((startF - 256) / c)), 1); double(c) * u < std::min(viewEnd, double(d));
             ++u)
            for (int i = 0; i < std::min(c, stored) && c * u + i < d; ++i)
                for (int slot = 0; slot < kSlotsPerStep; ++slot) {
                    const Note& n = steps[i].notes[slot];
                    if (n.velocity == 0) continue;
                    // Clipping keeps an echo nudged early from covering the first pass and a long
                    // one from running past the roll's end.
                    const Rect r = noteRect(n, c * u + i, slot).intersected(clip);
                    if (!r.empty()) echoRects.push_back({r, std::uint32_t(i * kSlotsPerStep + slot), u});
                }
    }
    // Velocity stems in the strip's band.
    if (!stripShown() || bandBottom <= bandTop) return;
    const double base = bandBottom - 8, bandTopValue = bandTop + 6;
    for (int i = std::max(start, 0); i < std::min({length, start + viewCount, stored}); ++i) {
        const double x0 = stepX(i);
        if (x0 + 5 < left) continue;
        int count = 0;
        for (const Note& n : steps[i].notes) count += n.velocity > 0;
        // Notes of one Step stand side by side, at most 11 apart: four notes in a cell of 40 are
        // 10 apart. Counting at least two avoids dividing by zero for a single note.
        const double spacing = std::min((cellWidth - 10) / (std::max(count, 2) - 1), 11.0);
        int w = 0;
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            const Note& n = steps[i].notes[slot];
            if (n.velocity == 0) continue;
            const double x = x0 + 5 + spacing * w++;
            // Velocity 127 lands 8 below bandTopValue, and lower values fall in proportion towards
            // base.
            const double y = base - (base - bandTopValue - 8) * n.velocity / 127.0;
            velocityRects[i * kSlotsPerStep + slot] = {x - 3, y - 3, 7, 7};
        }
    }
}

// Needs collectHits first, as it looks for the next chord in the Steps copied there. The caller
// measures the text, which keeps fonts out of this class.
void RollGeometry::collectChords(const std::function<double(const std::string&)>& textWidth) {
    chordHits.clear();
    if (!chordShown()) return;
    ControllerState& s = state();
    const int p = s.patternSteps(), m = std::max(p, 1);
    const int e = std::min(s.rollSteps(), start + viewCount);
    const Rect lane{left, noteBottom, width_ - left, kChordLane};
    const auto sounding = [this](int step) {
        if (step < 0 || step >= int(steps.size())) return 0;
        int n = 0;
        for (const Note& note : steps[step].notes) n += note.velocity != 0;
        return n;
    };
    for (int i = std::max(start, 0); i < e; ++i) {
        const std::string label = chordLabel(i % m);
        if (label.empty()) continue;
        // A chip may extend to the next Step with two or more notes, the end of its pass or the
        // end of the view. With 16 Steps, a chord at roll Step 18 followed by one on Step 6 has
        // room up to 22.
        int v = std::min(m * (i / m) + m, e);
        for (int j = i % m + 1; j < p && m * (i / m) + j < v; ++j)
            if (sounding(j) >= 2) {
                v = m * (i / m) + j;
                break;
            }
        const double t = textWidth(label);
        const double room = std::max(cellWidth * (v - i) - 4, 14.0);
        // The chip is the text plus 8, cut to the room available but never narrower than 14.
        const double chip = std::max(std::min(t + 8, room), 14.0);
        const Rect r = Rect{stepX(i) + 2, noteBottom + 2, chip, 19}.intersected(lane);
        if (r.empty()) continue;
        chordHits.push_back({r, i % m, i / m});
    }
}

std::string RollGeometry::chordLabel(int step) const {
    ControllerState& s = state();
    if (bus() >= 0 || step < 0 || step >= s.patternSteps() || step > 1023 || drums()) return {};
    const Step notes = kelvo::stepAt(s.project, s.track, s.openPattern(), step);
    std::int32_t pitches[kSlotsPerStep];
    int count = 0, lowest = 128;
    for (const Note& n : notes.notes) {
        if (n.velocity == 0) continue;
        pitches[count++] = n.pitch;
        lowest = std::min<int>(lowest, n.pitch);
    }
    // A single note is not a chord and gets no label, so collectChords skips the Step.
    if (count < 2) return {};
    char name[24] = {};
    if (workspace::chordName(pitches, count, name, sizeof name, false))
        return validUtf8(name, std::strlen(name)) ? std::string(name) : std::string("?");
    // A chord without a name falls back to its lowest note and the number of notes, such as C4 ·
    // 3.
    return noteName(lowest) + " \xC2\xB7 " + std::to_string(count);
}

// Where notes overlap, a selected one wins over the rest, and otherwise the highest id does.
// Echoes are tried only when no real note is hit. hitRect and hitPass tell which copy was hit, and
// a miss leaves their old values in place.
int RollGeometry::hitNote(Point p) {
    int found = -1;
    for (int id = kNoteIds - 1; id >= 0; --id) {
        const Rect& r = noteRects[id];
        if (r.empty() || !r.contains(p)) continue;
        if (selectedNote(id)) {
            found = id;
            break;
        }
        if (found < 0) found = id;
    }
    if (found >= 0) {
        hitRect = noteRects[found];
        hitPass = 0;
        return found;
    }
    int echo = -1;
    for (int i = int(echoRects.size()) - 1; i >= 0; --i) {
        if (!echoRects[i].rect.contains(p)) continue;
        if (selectedNote(int(echoRects[i].note))) {
            echo = i;
            break;
        }
        if (echo < 0) echo = i;
    }
    if (echo < 0) return -1;
    hitRect = echoRects[echo].rect;
    hitPass = echoRects[echo].pass;
    return int(echoRects[echo].note);
}

// Only selected notes with a length of their own have a handle, which reaches less than 7 to
// either side of the right edge. The first pass is searched before the echoes.
int RollGeometry::hitHandle(Point p) {
    const auto onHandle = [&](const Rect& r, int id) {
        return !r.empty() && sized(id % kSlotsPerStep) && selectedNote(id) && p.y >= r.y && p.y < r.bottom() &&
               std::fabs(r.right() - p.x) < 7;
    };
    for (int id = 0; id < kNoteIds; ++id)
        if (onHandle(noteRects[id], id)) {
            hitRect = noteRects[id];
            hitPass = 0;
            return id;
        }
    for (const RollEcho& echo : echoRects)
        if (onHandle(echo.rect, int(echo.note))) {
            hitRect = echo.rect;
            hitPass = echo.pass;
            return int(echo.note);
        }
    return -1;
}

int RollGeometry::takeMarkerAt(Point p) {
    if (!takeShown || !owner_.phraseWave() || owner_.phraseBusy()) return -1;
    if (p.y < top || p.y >= noteBottom || p.x < left) return -1;
    // Below the top 16 of the note area a note under the pointer wins over the marker; within them
    // the marker can be caught even over a note. This test also sets hitRect and hitPass when it
    // finds one.
    if (p.y >= top + 16 && hitNote(p) >= 0) return -1;
    const double ds = std::fabs(p.x - (std::round(stepX(takeStart)) + 0.5));
    const double de = std::fabs(p.x - (std::round(stepX(takeEnd)) - 0.5));
    // At equal distance the end wins, so a take too short to separate its markers can still be
    // lengthened by its end.
    if (de <= std::min(ds, 5.0)) return 1;
    if (ds <= 5) return 0;
    return -1;
}

// The boxes are widened by 3 on each side and can overlap, so the nearest centre decides; on a tie
// the lower id stays.
int RollGeometry::hitVelocity(Point p) const {
    int best = -1;
    double bestDistance = 0;
    for (int id = 0; id < kNoteIds; ++id) {
        const Rect& r = velocityRects[id];
        if (r.empty() || !r.inset(-3, -3).contains(p)) continue;
        const double dx = r.midX() - p.x, dy = r.midY() - p.y;
        const double distance = dx * dx + dy * dy;
        if (best < 0 || distance < bestDistance) best = id, bestDistance = distance;
    }
    return best;
}

}  // namespace kelvo::app
