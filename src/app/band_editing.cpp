/*
 * Turns presses, drags, releases and keys in the band strip into edits of Lane points and note
 * Locks, and keeps the hover texts up to date. A press settles the gesture by writing
 * roll_.gestureKind (6 a stroke, 9 a Lock drag, 17 a point drag, 18 a marquee or a click that adds
 * a point), and dragStrip and releaseStrip branch on that number. gestureBand is a copy of the
 * pressed band, through which the rest of the gesture finds its Lane. Point and Lock drags rebuild
 * the project from the copy taken at the press on each move, while strokes write on from their
 * last position. Kinds 6, 9 and 17 call beginEdit at the press and endEdit at the release, so
 * neither may go without the other.
 */
#include "app/band_editing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/board_content_key.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/targets.h"

namespace kelvo::app {

namespace {

// End of the range simplifyBand hands over to thin a whole Lane. Song time here runs at 16 units a
// Step, so this is 1048576 Steps.
constexpr std::uint32_t kSongTimeEnd = 16777216;

// Bit 0 of the flags marks a rest. Its stored value is not used for its height; pointXY puts it at
// the band's own value.
bool rest(const LanePoint& p) { return (p.flags & 1) != 0; }

// Sorting has to come first, as std::unique drops only neighbouring duplicates: {3, 1, 3} becomes
// {1, 3}.
std::vector<int> sortedUnique(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

bool holds(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

BandEditing::BandEditing(RollGestures& roll) : roll_(roll) { roll_.stripGestures = this; }

BandEditing::~BandEditing() {
    // Unregisters only itself, so another handler that has since taken the slot stays in place.
    if (roll_.stripGestures == this) roll_.stripGestures = nullptr;
}

void BandEditing::redraw() { roll_.owner().services().refresh(); }

int BandEditing::pointRow() const { return strip().rowOf(gestureBand); }

// Points.

Point BandEditing::pointXY(const LanePoint& point, const StripBand& band, float own) const {
    // Stored values run from 0 to 65535 and yIn gets them as 0 to 1.
    return {strip().xOfTime(point.time), strip().yIn(rest(point) ? own : point.value / 65535.0, band)};
}

// Thins crowded handles: an unpicked point needs 8 pixels to each neighbour, unless it has none on
// that side or is joined to it. Unpicked points at x 0, 5 and 20 on one height show only the last.
// Picked points stay visible however crowded, so a pick can still be grabbed.
std::vector<bool> BandEditing::handlesOf(const StripBand& band) const {
    const std::vector<LanePoint> points = strip().pointsOf(band);
    const int n = int(points.size());
    const float own = strip().ownValueOf(band);
    std::vector<Point> at(n);
    for (int i = 0; i < n; ++i) at[i] = pointXY(points[i], band, own);
    // A value point and a rest at the same time belong together, so their closeness does not count
    // as crowding.
    const auto joined = [&](int a, int b) {
        return points[a].time == points[b].time && (rest(points[a]) || rest(points[b]));
    };
    const bool picked = pickedBand(band);
    std::vector<bool> shown(n);
    for (int i = 0; i < n; ++i) {
        const bool mine = picked && holds(pointPick, i);
        const bool clearLeft = i == 0 || joined(i, i - 1) || distance(at[i], at[i - 1]) >= 8;
        if (!clearLeft) shown[i] = mine;
        else if (i == n - 1 || joined(i, i + 1)) shown[i] = true;
        else shown[i] = distance(at[i], at[i + 1]) >= 8 || mine;
    }
    return shown;
}

// Returns the index of the nearest point within 6 pixels, or -1 for a bad band index, a band
// without a Lane slot or no hit. Hidden handles cannot be hit.
int BandEditing::pointAt(Point p, int b) const {
    const BandStrip& s = strip();
    if (b < 0 || b >= int(s.bands.size())) return -1;
    const StripBand& band = s.bands[b];
    if (s.slotOf(band) < 0) return -1;
    const std::vector<LanePoint> points = s.pointsOf(band);
    const std::vector<bool> shown = handlesOf(band);
    const float own = s.ownValueOf(band);
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < int(points.size()); ++i) {
        if (!shown[i]) continue;
        const double d = distance(pointXY(points[i], band, own), p);
        // On equal distance the later point wins, because the comparison includes equality.
        if (d <= 6 && (best < 0 || d <= bestDistance)) best = i, bestDistance = d;
    }
    return best;
}

// The pick is tied to a kind, target and row rather than to a band index, so it survives a change
// in the order of bands. An empty pick belongs to no band.
bool BandEditing::pickedBand(const StripBand& band) const {
    return !pointPick.empty() && pickKind == band.kind && pickTarget == band.target && pickRow == strip().rowOf(band);
}

void BandEditing::pickPoints(const StripBand& band, std::vector<int> indices) {
    pointPick = sortedUnique(std::move(indices));
    pickKind = band.kind, pickTarget = band.target, pickRow = strip().rowOf(band);
    ControllerState& s = roll_.state();
    // A pick of points and a selection of notes do not stand together: a non-empty pick clears the
    // notes, an empty one leaves them alone.
    if (!pointPick.empty() && s.editor.state.selected.any()) s.editor.clearSelection();
    redraw();
}

// The pick holds plain indices into a Lane that other edits can shorten or remove. With no Lane
// left the pick empties; otherwise indices past the end go, so with 3 points {1, 3} becomes {1}.
void BandEditing::sanitizePicked() {
    if (pointPick.empty()) return;
    const ControllerState& s = roll_.state();
    // A pick of kind 3 is kept whatever row the strip is on; the other kinds lapse when the row
    // changes.
    const bool rowOk = pickKind == 3 || pickRow == strip().row();
    const int index = rowOk ? workspace::laneFor(s.project, pickRow, pickTarget) : -1;
    if (index < 0) {
        pointPick.clear();
        return;
    }
    const int count = s.project.lanes[workspace::laneSlot(pickRow, index)].count;
    pointPick.erase(std::remove_if(pointPick.begin(), pointPick.end(), [count](int i) { return i < 0 || i >= count; }),
                    pointPick.end());
}

void BandEditing::clearPicked() {
    if (pointPick.empty()) return;
    pointPick.clear();
    redraw();
}

bool BandEditing::hasPicked() {
    sanitizePicked();
    return !pointPick.empty();
}

// Extends the indices by the other half of each value and rest pair that shares a time. If point 2
// is a value and point 3 a rest at the same time, {2} gives {2, 3} either way, but {3} gives {2,
// 3} only with both set. Moves set it so a pair stays together; the delete key does not, so a rest
// can go while its value point stays.
std::vector<int> BandEditing::withPartners(const std::vector<int>& indices, const StripBand& band, bool both) const {
    if (strip().slotOf(band) < 0) return indices;
    const std::vector<LanePoint> points = strip().pointsOf(band);
    const int n = int(points.size());
    std::vector<int> out;
    for (const int c : indices) {
        if (c < 0 || c >= n) continue;
        out.push_back(c);
        if (!rest(points[c]) && c + 1 < n && rest(points[c + 1]) && points[c + 1].time == points[c].time)
            out.push_back(c + 1);
        if (both && rest(points[c]) && c > 0 && !rest(points[c - 1]) && points[c - 1].time == points[c].time)
            out.push_back(c - 1);
    }
    return sortedUnique(out);
}

int BandEditing::snapUnit() const { return roll_.cellWidth >= 3 ? 1 : roll_.cellWidth >= 0.75 ? 4 : 16; }

std::int64_t BandEditing::songTimeAt(Point p, bool free) const {
    ControllerState& s = roll_.state();
    const auto [lo, hi] = s.clipSpan();
    // std::clamp requires low <= high, hence the max for a span whose end lies before its start.
    const auto clamped = [lo = lo, hi = hi](double v) { return std::clamp(v, double(lo), double(std::max(lo, hi))); };
    double step = clamped(roll_.startF + (p.x - roll_.left) / roll_.cellWidth);
    if (!free) {
        const double u = snapUnit();
        // Rounding can leave the clip again, so the result is clamped a second time: with a span
        // of 0 to 10 and unit 4, Step 10 rounds to 12 and comes back to 10.
        step = clamped(std::round(step / u) * u);
    }
    return std::max<std::int64_t>(0, std::llround((step + s.rollOrigin()) * 16));
}

void BandEditing::pressBand(int b, const RollPointer& e) {
    ControllerState& s = roll_.state();
    BandStrip& st = strip();
    gestureBand = st.bands[b];
    pointBand = b;
    const int h = pointAt(roll_.origin, b);
    // On empty ground it is still open whether this becomes a click or a marquee, so no edit is
    // begun. The present pick is kept for a marquee with Shift to add to.
    if (h < 0) {
        justAdded = -1;
        pickBefore = pickedBand(gestureBand) ? pointPick : std::vector<int>{};
        roll_.gestureKind = 18;
        return;
    }
    // A double click deletes the point, except one that its own first click has just added: that
    // second press would otherwise remove it at once.
    if (e.clicks >= 2 && !(justAdded == h && pickedBand(gestureBand))) {
        roll_.gestureKind = 0;
        deletePoints(gestureBand, {h});
        return;
    }
    justAdded = -1;
    // Pressing a point already in the pick leaves the pick whole, so that all of it can be
    // dragged. With Shift the point is only noted here, and releasePoint takes it out if no drag
    // followed.
    if (pickedBand(gestureBand) && holds(pointPick, h)) {
        toggleOff = e.shift ? h : -1;
    } else {
        toggleOff = -1;
        std::vector<int> pick{h};
        if (e.shift && pickedBand(gestureBand)) pick.insert(pick.end(), pointPick.begin(), pointPick.end());
        pickPoints(gestureBand, pick);
    }
    *roll_.before = s.project;
    // Saved after the pick is settled, so restoring this state during the drag does not bring back
    // a note selection that pickPoints cleared.
    roll_.stateBefore = s.editor.state;
    dragPoint = h;
    dragTime = st.pointsOf(gestureBand)[h].time;
    roll_.gestureKind = 17;
    // Stays open through the whole drag; releaseStrip closes it for kind 17.
    s.beginEdit();
    showValue(b, h);
}

void BandEditing::releasePoint() {
    if (!roll_.moved && toggleOff >= 0) {
        // This local list of the indices that remain hides the rest() test of the same name.
        std::vector<int> rest;
        for (const int i : pointPick)
            if (i != toggleOff) rest.push_back(i);
        pickPoints(gestureBand, rest);
    }
    toggleOff = -1;
}

void BandEditing::dragPointTo(Point p, bool shift) {
    ControllerState& s = roll_.state();
    BandStrip& st = strip();
    // Each move starts from the press again, so rounding and clamping do not add up and the picked
    // indices meet the Lane they were taken from.
    s.project = *roll_.before;
    s.editor.state = roll_.stateBefore;
    // Adds the gap between the point and the place where it was grabbed, so the point does not
    // jump to the pointer. For a point at x 100 grabbed at 103, a pointer at 153 means x 150.
    // Shift also turns off the snap.
    const std::int64_t t = songTimeAt({p.x + (st.xOfTime(dragTime) - roll_.origin.x), p.y}, shift);
    // The value moves by the share of the band's height travelled: 15 pixels up in a 60 pixel band
    // is +0.25, or +0.025 with Shift. The minimum of 1 keeps a flat band from dividing by zero.
    double dv = (roll_.origin.y - p.y) / std::max(st.baseOf(gestureBand) - st.topOf(gestureBand), 1.0);
    if (shift) dv *= 0.1;
    const std::vector<int> moving = withPartners(pointPick, gestureBand, true);
    workspace::movePoints(s.project, pickRow, pickTarget, moving, t - std::int64_t(dragTime), float(dv));
    s.pendingSubmit = true;
    s.changed();
    roll_.geometry();
    // The band is looked up afresh after geometry(), and the read-out is left alone if the strip
    // no longer has it.
    if (const int b = st.bandIndexOf(gestureBand); b >= 0) showValue(b, dragPoint);
}

// The pick is built anew on each move, from nothing or from the pick at the press, so points drop
// out again when the rectangle shrinks. Unlike pointAt, this also reaches points whose handles are
// hidden.
void BandEditing::marqueePointsTo(Point p, bool shift) {
    std::vector<int> pick = shift ? pickBefore : std::vector<int>{};
    const double x0 = std::min(roll_.origin.x, p.x), x1 = std::max(roll_.origin.x, p.x);
    const double y0 = std::min(roll_.origin.y, p.y), y1 = std::max(roll_.origin.y, p.y);
    const std::vector<LanePoint> points = strip().pointsOf(gestureBand);
    const float own = strip().ownValueOf(gestureBand);
    for (int i = 0; i < int(points.size()); ++i) {
        const Point at = pointXY(points[i], gestureBand, own);
        // Right and bottom edges are excluded, so a rectangle without width or height picks
        // nothing.
        if (at.x >= x0 && at.x < x1 && at.y >= y0 && at.y < y1) pick.push_back(i);
    }
    pickPoints(gestureBand, pick);
}

void BandEditing::addPointAt(Point p, bool free) {
    if (!strip().drawableBand(gestureBand)) return;
    ControllerState& s = roll_.state();
    s.beginEdit();
    int index = -1;
    const edit::Result r =
        workspace::addPoint(s.project, pointRow(), gestureBand.target, std::uint32_t(songTimeAt(p, free)), index,
                            strip().valueIn(p, gestureBand));
    // The pick and justAdded are set only when the Lane changed, since only then is index taken as
    // the new point's position.
    if (r.changed) {
        s.changed();
        pickPoints(gestureBand, {index});
        justAdded = index;
    }
    s.endEdit();
    if (!r.ok) roll_.owner().rollHint(r.message, 1);
}

void BandEditing::deletePoints(const StripBand& band, const std::vector<int>& indices) {
    ControllerState& s = roll_.state();
    s.beginEdit();
    const edit::Result r = workspace::deletePoints(s.project, strip().rowOf(band), band.target, indices);
    if (r.changed) {
        s.changed();
        // Indices taken before the deletion may now name other points, so pick, read-out and hover
        // are all dropped.
        clearPicked();
        hideValue();
        hoverBand = hoverPoint = -1;
    }
    s.endEdit();
}

void BandEditing::restPoints(const StripBand& band, const std::vector<int>& indices, bool restOn) {
    ControllerState& s = roll_.state();
    s.beginEdit();
    const edit::Result r = workspace::setRest(s.project, strip().rowOf(band), band.target, indices, restOn);
    // As after a deletion, no point index held here outlives a change to the Lane.
    if (r.changed) {
        s.changed();
        clearPicked();
        hideValue();
        hoverBand = hoverPoint = -1;
    }
    s.endEdit();
}

void BandEditing::simplifyStroke() {
    // Locks have no points to thin, so this concerns only strokes that drew a Lane.
    if (laneLocks || strokeFrom > strokeTo) return;
    ControllerState& s = roll_.state();
    BandStrip& st = strip();
    const double origin = s.rollOrigin();
    // Steps become song time at 16 units each. The floor at 0 comes before the conversion, because
    // a negative double has no valid unsigned value.
    const auto time = [origin](double step) { return std::uint32_t(std::max((step + origin) * 16, 0.0)); };
    const edit::Result r =
        workspace::simplifyLane(s.project, pointRow(), gestureBand.target, time(strokeFrom), time(strokeTo),
                                roll_.cellWidth, std::max(st.baseOf(gestureBand) - st.topOf(gestureBand), 1.0), 1);
    // No beginEdit here: releaseStrip calls this before its endEdit, so the thinning falls within
    // the stroke's own edit.
    if (r.changed) {
        s.pendingSubmit = true;
        s.changed();
    }
}

bool BandEditing::simplifyBand(int kind, int target) {
    ControllerState& s = roll_.state();
    BandStrip& st = strip();
    StripBand band;
    band.kind = kind, band.target = target;
    const int b = st.bandIndexOf(band);
    // The height in pixels goes to simplifyLane as its scale. A band the strip is not showing has
    // no height, so the roll's laneRange stands in.
    const double scale = b >= 0 ? std::max(st.baseOf(st.bands[b]) - st.topOf(st.bands[b]), 1.0) : roll_.laneRange;
    s.beginEdit();
    const edit::Result r =
        workspace::simplifyLane(s.project, st.rowOf(band), target, 0, kSongTimeEnd, roll_.cellWidth, scale, 1);
    if (r.changed) {
        s.changed();
        clearPicked();
    }
    s.endEdit();
    return r.changed;
}

bool BandEditing::pointKey(const RollKey& key) {
    // Keys are left alone during a gesture, because the drag would overwrite their edit with its
    // copy from the press, and with Command or Option held. hasPicked comes first and trims stale
    // indices before they are used.
    if (!hasPicked() || roll_.gestureKind != 0 || key.command || key.option) return false;
    ControllerState& s = roll_.state();
    StripBand band;
    band.kind = pickKind, band.target = pickTarget;
    // One edit for each key press. Left and Right shift by 16 time units, which is one Step; Up
    // and Down move by 0.01 of the value range, or 0.1 with Shift. The key counts as consumed even
    // if nothing changed.
    const auto move = [&](std::int64_t shift, float dv) {
        s.beginEdit();
        const edit::Result r =
            workspace::movePoints(s.project, pickRow, pickTarget, withPartners(pointPick, band, true), shift, dv);
        if (r.changed) s.changed();
        s.endEdit();
    };
    switch (key.code) {
        case kKeyDelete:
        case kKeyForwardDelete: {
            s.beginEdit();
            const edit::Result r =
                workspace::deletePoints(s.project, pickRow, pickTarget, withPartners(pointPick, band, false));
            if (r.changed) {
                s.changed();
                pointPick.clear();
                hideValue();
                redraw();
            }
            s.endEdit();
            return true;
        }
        case kKeyEscape: clearPicked(); return true;
        case kKeyLeft: move(-16, 0); return true;
        case kKeyRight: move(16, 0); return true;
        case kKeyDown: move(0, key.shift ? -0.1f : -0.01f); return true;
        case kKeyUp: move(0, key.shift ? 0.1f : 0.01f); return true;
        default: return false;
    }
}

// Locks and strokes.

double BandEditing::noteX(double x0, int w, int count) const {
    // Spreads the notes between 5 pixels from either edge of the cell, at most 11 apart. Three
    // notes in a 30 pixel cell stand at 5, 15 and 25. A single note counts as two, which avoids a
    // division by zero.
    const double spacing = std::min((roll_.cellWidth - 10) / (std::max(count, 2) - 1), 11.0);
    return x0 + 5 + spacing * w;
}

void BandEditing::collectLockHandles() {
    BandStrip& st = strip();
    const int c = st.chosenBand();
    if (c < 0 || !st.lockableBand(st.bands[c])) return;
    const StripBand& band = st.bands[c];
    ControllerState& s = roll_.state();
    const int pattern = s.openPattern();
    const std::vector<Step> steps = s.openSteps();
    // The loop must stay within the pattern, the roll, the visible part and the copied Steps,
    // whichever ends first.
    const int end = std::min({s.patternSteps(), s.rollSteps(), roll_.start + roll_.viewCount, int(steps.size())});
    for (int i = std::max(roll_.start, 0); i < end; ++i) {
        const double x0 = roll_.left + (i - roll_.startF) * roll_.cellWidth;
        // Leaves out a Step whose first handle would lie left of the roll's edge.
        if (x0 + 5 < roll_.left) continue;
        int count = 0;
        for (const Note& n : steps[i].notes) count += n.velocity > 0;
        int w = 0;
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            // w counts sounding notes only, so empty slots leave no gap between handles.
            if (steps[i].notes[slot].velocity == 0) continue;
            const double x = noteX(x0, w++, count);
            const float lock = workspace::lockValue(s.project, s.track, pattern, i, slot, band.target);
            // A negative lock value means the note has no Lock; its handle then sits at the
            // unlocked value.
            const double y = st.yIn(lock >= 0 ? lock : stripBase(i, slot), band);
            roll_.velocityRects[i * kSlotsPerStep + slot] = {x - 3, y - 3, 7, 7};
        }
    }
}

// Gives the notes that a Lock gesture on this handle acts on. A selected note brings along all
// selected sounding notes, unless it has the focus, in which case it stands alone. A note outside
// the selection, or one that is not the focused note, is also handled alone.
std::vector<int> BandEditing::lockHandleNotes(int id) const {
    ControllerState& s = roll_.state();
    const edit::State& es = s.editor.state;
    const int focus = es.focus;
    if (id / kSlotsPerStep < 1024 && roll_.selectedNote(id) && (focus < 0 || focus == id)) {
        if (focus >= 0) return {focus};
        std::vector<int> notes;
        const std::vector<Step> steps = s.openSteps();
        const int length = std::min<int>(s.patternSteps(), int(steps.size()));
        for (int i = 0; i < length; ++i)
            for (int slot = 0; slot < kSlotsPerStep; ++slot)
                if (steps[i].notes[slot].velocity > 0 && es.selected.test(i * kSlotsPerStep + slot))
                    notes.push_back(i * kSlotsPerStep + slot);
        return notes;
    }
    return {id};
}

// The value, from 0 to 1, that a note has at this Step without a Lock. dragLockTo measures against
// it and collectLockHandles draws unlocked handles at it.
float BandEditing::stripBase(int step, int slot) const {
    ControllerState& s = roll_.state();
    const int target = roll_.editing().laneTarget;
    if (roll_.drums()) {
        const Note n = kelvo::stepAt(s.project, s.track, s.openPattern(), step).notes[slot];
        const int pad = std::min<int>(n.pitch, kPadCount - 1);
        const Track& track = s.project.tracks[s.track];
        // Pitch from -24 to 24 is mapped to 0 to 1, so 0 gives 0.5 and 12 gives 0.75. Decay is
        // taken as it is.
        const float v = target == automation::kPitchTarget ? (track.drumPitch[pad] + 24) / 48 : track.drumDecay[pad];
        return std::clamp(v, 0.0f, 1.0f);
    }
    const int row = strip().row();
    const float base = automation::targetBaseline(s.project, row, target);
    const int index = workspace::laneFor(s.project, row, target);
    if (index < 0) return base;
    // The Lane is read in song Steps, so the open pattern's origin is added; without a Lane the
    // target's baseline holds.
    return laneValue(s.project, workspace::laneSlot(row, index), double(step + s.openOrigin()), base);
}

double BandEditing::laneStepAt(Point p) const {
    ControllerState& s = roll_.state();
    const double step = roll_.startF + (p.x - roll_.left) / roll_.cellWidth;
    // Locks belong to the open pattern and end with it, whereas a Lane can be drawn over the
    // clip's span. laneLocks must therefore be set before this is called.
    if (laneLocks) return std::clamp(step, 0.0, double(s.patternSteps()));
    const auto [lo, hi] = s.clipSpan();
    return std::clamp(step, double(lo), double(std::max(lo, hi)));
}

float BandEditing::laneValueAt(Point p) const { return strip().valueIn(p, gestureBand); }

void BandEditing::dragLockTo(Point p) {
    ControllerState& s = roll_.state();
    // Starts again from the press, so dv is the whole distance dragged and not an increment.
    s.project = *roll_.before;
    const float dv = laneValueAt(p) - laneValueAt(roll_.origin);
    const int pattern = s.openPattern(), target = roll_.editing().laneTarget;
    const char* refusal = nullptr;
    for (const int id : lockHandleNotes(roll_.downStep * kSlotsPerStep + roll_.downSlot)) {
        const int step = id / kSlotsPerStep, slot = id % kSlotsPerStep;
        const float held = workspace::lockValue(*roll_.before, s.track, pattern, step, slot, target);
        const float base = stripBase(step, slot);
        // Notes move by the same amount and keep their differences until they reach 0 or 1. With
        // dv 0.2, a Lock at 0.5 goes to 0.7 and an unlocked note with base 0.3 to 0.5.
        const float v = std::clamp(dv + (held >= 0 ? held : base), 0.0f, 1.0f);
        // A value this close to the base removes the Lock instead of storing one that hardly
        // differs: with base 0.5, 0.502 clears it.
        const edit::Result r = std::fabs(v - base) <= 0.0025f
                                   ? workspace::clearLock(s.project, s.track, pattern, step, slot, target)
                                   : workspace::setLock(s.project, s.track, pattern, step, slot, target, v);
        if (!r.ok) {
            refusal = r.message;
            break;
        }
    }
    // A refusal part-way leaves no half-written move: the notes go back to how they stood at the press.
    if (refusal) s.project = *roll_.before;
    s.pendingSubmit = true;
    // Runs after a refusal as well, because the project was put back and may differ from what the
    // previous move left.
    s.changed();
    if (refusal) {
        roll_.owner().services().refresh();
        roll_.owner().rollHintAt(refusal, {p.x, roll_.stripTop(), 1, 1}, 1);
    }
}

void BandEditing::strokeLaneTo(Point p) {
    ControllerState& s = roll_.state();
    const double m = laneStepAt(p);
    const float v = laneValueAt(p);
    edit::Result result = edit::Result::unchanged();
    bool changed = false;
    if (laneLocks) {
        const int pattern = s.openPattern();
        const int last = std::max(s.patternSteps() - 1, 0);
        // Covers each Step between the last pointer position and this one, so a fast stroke leaves
        // no gaps. The clamp is needed because laneStepAt can return the pattern's end, one past
        // the last Step.
        const int a = std::clamp(int(std::floor(std::min(m, laneLastStep))), 0, last);
        const int b = std::clamp(int(std::floor(std::max(m, laneLastStep))), 0, last);
        // The move writes all its Steps or none: a refusal part-way puts back what it had written.
        const Project moveStart = s.project;
        for (int i = a; i <= b && result.ok; ++i) {
            float value = v;
            if (a != b) {
                // e runs from 0 at the lower Step to 1 at the upper, and the two formulas serve
                // the two directions. Going from Step 2 at 0.2 to Step 6 at 0.6, Step 4 gets 0.4;
                // drawn backwards the pointer's value belongs to the lower end.
                const float e = float(i - a) / float(b - a);
                value = m >= laneLastStep ? laneLastValue + e * (v - laneLastValue) : v + e * (laneLastValue - v);
            }
            const Step step = kelvo::stepAt(s.project, s.track, pattern, i);
            for (int slot = 0; slot < kSlotsPerStep && result.ok; ++slot) {
                if (step.notes[slot].velocity == 0) continue;
                const edit::Result r =
                    workspace::setLock(s.project, s.track, pattern, i, slot, gestureBand.target, value);
                if (!r.ok) result = r;
                changed = changed || r.changed;
            }
        }
        if (!result.ok) {
            // Only this move is taken back; what earlier moves of the stroke wrote stays.
            s.project = moveStart;
            changed = false;
        }
    } else {
        const double origin = s.rollOrigin();
        result = workspace::drawLane(s.project, pointRow(), gestureBand.target, laneLastStep + origin, laneLastValue,
                                     m + origin, v);
        changed = result.changed;
    }
    // Moves on even after a refusal, so the next segment starts here and does not try the refused
    // stretch again from its old start.
    laneLastStep = m;
    laneLastValue = v;
    // simplifyStroke later thins just this range, the furthest the stroke reached to either side.
    strokeFrom = std::min(strokeFrom, m);
    strokeTo = std::max(strokeTo, m);
    if (changed) {
        s.pendingSubmit = true;
        s.changed();
    }
    if (!result.ok) {
        roll_.owner().rollHint(result.message, 1);
        roll_.owner().services().refresh();
    }
}

void BandEditing::startStroke(Point p, bool locks) {
    roll_.gestureKind = 6;
    laneLocks = locks;
    // Drawing a Lane can renumber its points, which would leave the pick pointing at others. Locks
    // do not touch the points.
    if (!locks) clearPicked();
    // Reads laneLocks and gestureBand, so both must be set by now.
    laneLastStep = laneStepAt(p);
    laneLastValue = laneValueAt(p);
    strokeFrom = strokeTo = laneLastStep;
    roll_.state().beginEdit();
    // Writes at once with start and end in the same place, so a press without a drag already
    // leaves a value.
    strokeLaneTo(p);
}

// The roll's presses in the strip.

bool BandEditing::pressStrip(const RollPointer& e) {
    // Returns false only for a band of kind 0, which leaves that press to the caller. Other
    // presses count as handled, even where nothing was hit.
    ControllerState& s = roll_.state();
    BandStrip& st = strip();
    const Point p = e.at;
    int b = st.bandAt(p);
    if (s.bus < 0 && p.x < roll_.left) {
        if (b >= 0 && !st.bands[b].chosen) {
            roll_.owner().chooseLane(st.bands[b].kind, st.bands[b].target);
            redraw();
        }
        return true;
    }
    if (b < 0) return true;
    if (st.chipRect(st.bands[b]).contains(p) && !e.option && !e.command) {
        if (!st.bands[b].chosen) {
            // The band is copied and its index looked up again below, so nothing relies on the
            // band list staying as it was through chooseLane and geometry.
            const StripBand band = st.bands[b];
            roll_.owner().chooseLane(band.kind, band.target);
            roll_.geometry();
            roll_.collectHits();
            collectLockHandles();
            b = st.bandIndexOf(band);
            if (b < 0) return true;
        }
        // A chip can lie over points and note handles. The press goes on only if one of them is
        // under the pointer; otherwise it was meant for the chip.
        if (pointAt(p, b) < 0 && roll_.hitVelocity(p) < 0) return true;
    }
    const StripBand band = st.bands[b];
    if (band.kind == 0) return false;
    gestureBand = band;
    if (band.chosen && st.lockableBand(band)) {
        collectLockHandles();
        const int id = roll_.hitVelocity(p);
        const bool noteThere =
            id >= 0 &&
            kelvo::stepAt(s.project, s.track, s.openPattern(), id / kSlotsPerStep).notes[id % kSlotsPerStep].velocity >
                0;
        // Where a point and a note handle overlap the point wins; Option turns this round and
        // reaches the Lock.
        const bool pointWins = !e.option && pointAt(p, b) >= 0;
        if (noteThere && !pointWins) {
            roll_.downStep = id / kSlotsPerStep;
            roll_.downSlot = id % kSlotsPerStep;
            if (e.clicks >= 2) {
                s.beginEdit();
                // In the loop the call stands before "|| any", so clearLock runs for every note
                // and is not skipped once one has changed.
                bool any = false;
                for (const int n : lockHandleNotes(id))
                    any = workspace::clearLock(s.project, s.track, s.openPattern(), n / kSlotsPerStep,
                                               n % kSlotsPerStep, band.target)
                              .changed ||
                          any;
                if (any) {
                    s.changed();
                    roll_.owner().rollHintAt("Lock removed", {p.x, roll_.stripTop(), 1, 1}, 2);
                }
                s.endEdit();
                return true;
            }
            *roll_.before = s.project;
            roll_.stateBefore = s.editor.state;
            roll_.gestureKind = 9;
            s.beginEdit();
            return true;
        }
        // Option, or a band in which no Lane can be drawn, makes the stroke write Locks. Otherwise
        // the press falls through to the points, or to a Lane stroke with Command.
        if (!pointWins && (e.option || !st.drawableBand(band))) {
            startStroke(p, true);
            return true;
        }
    }
    if (st.drawableBand(band)) {
        if (!e.command) pressBand(b, e);
        else startStroke(p, false);
    }
    return true;
}

void BandEditing::dragStrip(const RollPointer& e) {
    // A point drag starts beyond 2 pixels and a marquee beyond 3, so a shaky click stays a click.
    // Once moved is set the threshold no longer applies, and the gesture can return to its origin.
    const double away = std::hypot(e.at.x - roll_.origin.x, e.at.y - roll_.origin.y);
    switch (roll_.gestureKind) {
        case 17:
            if (!roll_.moved && away <= 2) return;
            roll_.moved = true;
            dragPointTo(e.at, e.shift);
            return;
        case 18:
            if (!roll_.moved && away <= 3) return;
            roll_.moved = true;
            marqueePointsTo(e.at, e.shift);
            return;
        case 9:
            roll_.moved = true;
            dragLockTo(e.at);
            return;
        case 6:
            roll_.moved = true;
            strokeLaneTo(e.at);
            return;
        default: return;
    }
}

void BandEditing::releaseStrip(const RollPointer& e) {
    ControllerState& s = roll_.state();
    const int kind = roll_.gestureKind;
    // Cleared before the branches because hoverStackAt holds back the read-out and the chip label
    // while a gesture is running.
    roll_.gestureKind = 0;
    switch (kind) {
        case 6:
            if (!laneLocks) simplifyStroke();
            s.endEdit();
            break;
        case 9: s.endEdit(); break;
        case 17:
            releasePoint();
            s.endEdit();
            hoverStackAt(e.at);
            break;
        case 18:
            // A marquee that never moved was a click and adds a point at the press, snapped to the
            // grid. With Shift it adds none.
            if (!roll_.moved && !e.shift) addPointAt(roll_.origin, false);
            break;
        default: break;
    }
    redraw();
}

// Hover, label and read-out.

bool BandEditing::hoverStackAt(Point p) {
    BandStrip& st = strip();
    const bool bus = st.busRow();
    const bool over = roll_.stripShown() && p.y >= roll_.stripTop();
    int c = -1;
    // On a bus row the whole band counts for the label; elsewhere only the column left of the roll
    // does.
    if (over) c = bus ? st.bandAt(p) : p.x < roll_.left ? st.bandAt(p) : -1;
    bool changed = false;
    if (labelBand != c) {
        labelBand = c;
        // Off the bus row the label under the pointer is kept by showLabel and hideLabel, so a
        // change of chip is not reported here.
        changed = bus;
    }
    if (!bus) {
        if (c < 0 || roll_.gestureKind != 0) hideLabel();
        else showLabel(c);
    }
    int band = -1, point = -1;
    if (over && p.x >= roll_.left) {
        const int g = st.bandAt(p);
        point = g >= 0 ? pointAt(p, g) : -1;
        band = point >= 0 ? g : -1;
    }
    if (band != hoverBand || point != hoverPoint) changed = true;
    hoverBand = band, hoverPoint = point;
    // During a point drag dragPointTo keeps the read-out on the dragged point, which the hover
    // must not replace.
    if (roll_.gestureKind != 17) {
        if (hoverPoint < 0) hideValue();
        else showValue(hoverBand, hoverPoint);
    }
    return changed;
}

void BandEditing::exited() {
    // Only hover state goes when the pointer leaves; the pick stays.
    hoverBand = hoverPoint = labelBand = -1;
    hideValue();
    hideLabel();
}

void BandEditing::showValue(int b, int k) {
    BandStrip& st = strip();
    const std::string text = st.pointText(b, k);
    if (text.empty()) {
        hideValue();
        return;
    }
    const StripBand& band = st.bands[b];
    const Point at = pointXY(st.pointsOf(band)[k], band, st.ownValueOf(band));
    const double w = std::ceil(textWidth(text)) + 8;
    double left = at.x + 8;
    // The box moves to the left of the point when it would come within 2 pixels of the roll's
    // right edge.
    if (left + w > roll_.width() - 2) left = at.x - 8 - w;
    double top = at.y - 17;
    // Without room above, the box goes below the point but not past the band's bottom. In a band
    // from 100 to 160 a point at 110 would put it at 93, so it goes to 114.
    if (top < band.y0) top = std::min(band.y1 - 15, at.y + 4);
    valueShown = text;
    valueRect = {left, top, w, 15};
}

std::string BandEditing::labelDescription(int b) const {
    const BandStrip& st = strip();
    const StripBand& band = st.bands[b];
    const char* description = bandDescription(band.kind, band.target);
    const std::optional<std::string> locks = st.chipLocks(band);
    std::string text = description ? description : "";
    // The separator appears only when there are both a description and Locks. The count itself is
    // not part of the returned text, which is why showLabel adds its width separately.
    if (description && locks) text += " · ";
    return text;
}

void BandEditing::showLabel(int b) {
    BandStrip& st = strip();
    if (b < 0 || b >= int(st.bands.size())) {
        hideLabel();
        return;
    }
    const StripBand& band = st.bands[b];
    const std::string title = st.chipTitle(band);
    const std::optional<std::string> locks = st.chipLocks(band);
    const std::string second = labelDescription(b);
    const double w = std::ceil(std::max(textWidth(title), textWidth(second) + (locks ? textWidth(*locks) : 0))) + 12;
    // Two lines of text take 36 pixels, the title alone 23.
    const double h = bandDescription(band.kind, band.target) || locks ? 36 : 23;
    labelShown = title;
    labelRect = {2, band.y0 + 2, w, h};
}

// What the strip draws has to enter this key, or a change to it would leave the key as it was. The
// order of the mixing steps is part of the result.
std::uint64_t addStack(BandEditing& editing, std::uint64_t key) {
    BandStrip& st = editing.strip();
    ControllerState& s = st.state();
    key = mixKeyReal(key, st.stripHeight());
    key = mixKey32(key, std::uint32_t(s.bus));
    for (const StripBand& band : st.bandList()) {
        key = mixKey32(key, std::uint32_t(band.kind));
        key = mixKey32(key, std::uint32_t(band.target));
        key = mixKey8(key, band.chosen);
        if (band.kind == 0) continue;
        const int slot = st.slotOf(band);
        key = mixKey32(key, std::uint32_t(slot));
        const float own = st.ownValueOf(band);
        std::uint32_t bits = 0;
        // Mixes the float by its bits, so even the smallest change in value counts.
        std::memcpy(&bits, &own, sizeof bits);
        key = mixKey32(key, bits);
        if (band.lane && slot >= 0) {
            const AutomationLane& lane = s.project.lanes[slot];
            // The fields are written out byte by byte, so padding inside AutomationLane cannot
            // affect the key. A count of 300 goes in as 44 and 1.
            const std::uint8_t record[6] = {std::uint8_t(lane.enabled),      lane.target,
                                            std::uint8_t(lane.first & 0xFF), std::uint8_t(lane.first >> 8),
                                            std::uint8_t(lane.count & 0xFF), std::uint8_t(lane.count >> 8)};
            key = mixContentKey(key, record, sizeof record);
            const std::vector<LanePoint> points = st.pointsOf(band);
            if (!points.empty()) key = mixContentKey(key, points.data(), points.size() * sizeof(LanePoint));
        }
    }
    // Trims the pick before it is mixed in, so building the key can itself change pointPick.
    editing.sanitizePicked();
    key = mixKey32(key, std::uint32_t(editing.pickKind));
    key = mixKey32(key, std::uint32_t(editing.pickTarget));
    key = mixKey32(key, std::uint32_t(editing.pickRow));
    key = mixKey32(key, std::uint32_t(editing.pointPick.size()));
    if (!editing.pointPick.empty())
        key = mixContentKey(key, editing.pointPick.data(), editing.pointPick.size() * sizeof(int));
    key = mixKey32(key, std::uint32_t(editing.hoverBand));
    key = mixKey32(key, std::uint32_t(editing.hoverPoint));
    // Follows hoverStackAt: off the bus row the band under the pointer does not alter the key.
    key = mixKey32(key, std::uint32_t(st.busRow() ? editing.labelBand : -1));
    // Counts in quarter Steps, so 2.3 gives 9 and the key changes only when a quarter is crossed.
    // The signed conversion comes first because the position may be negative.
    key = mixKey(key, std::uint64_t(std::int64_t(std::floor(st.chipStep() * 4))));
    key = mixKey32(key, std::uint32_t(st.bandFirst));
    key = mixKey32(key, std::uint32_t(s.velocity));
    return key;
}

}  // namespace kelvo::app
