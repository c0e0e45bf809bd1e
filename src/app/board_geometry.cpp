// The Song board's coordinates and hit tests.
#include "app/board_geometry.h"

#include <algorithm>
#include <cmath>

#include "app/controller_state.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/names.h"

namespace kelvo::app {

namespace {

// Limits of the scale in points per Step, shared by fitting and zooming.
constexpr double kMinStep = 0.05, kMaxStep = 64;

}  // namespace

// A zoom of 0 with fit off sends geometry() into its automatic branch. pasteAt may keep its old
// value, since a pasteTrack of -1 already means no caret.
void ArrangeFields::songReplaced() {
    boardScroll = 0;
    rowScroll = 0;
    boardZoom = 0;
    boardFit = false;
    pasteTrack = -1;
}

// Where 0 would be a real position or index, such as landing, pending and timeGhost, the empty
// value is -1.
void BoardDrawn::clear() {
    selection = {};
    markers.clear();
    outlines.clear();
    ghost = {};
    landing = -1;
    cuts = pushed = edge = 0;
    refused = grip = false;
    readout.clear();
    lit.clear();
    repeats.clear();
    trimGhost = 0;
    pending = -1;
    timeGhost = -1;
    pill = {};
}

const Project& BoardGeometry::project() const { return state_.project; }

// Takes 8 points off each side, 4 off the top and 8 off the bottom: an 800 by 400 view gives 784
// by 388 at (0, 0). A view smaller than its margins gives 0, not a negative size.
shell::Rect BoardGeometry::content() const {
    const shell::Rect b = bounds();
    return {b.x + 8, b.y + 4, std::max(b.width - 16, 0.0), std::max(b.height - 12, 0.0)};
}

// Picks the scale from fit, then the chosen zoom, then an automatic width. For 256 Steps in 784
// points, fit gives 3.0625 points per Step; automatic gives 784 / 272 = 2.88, raised to 3, with
// 816 points of content; a zoom of 10 gives 10 * (256 + 39.2) = 2952 points.
void BoardGeometry::geometry() {
    const double w = std::max(content().width, 1.0);
    const double total = workspace::totalSteps(project());
    if (fields_.boardFit) {
        stepWidth_ = std::clamp(w / total, kMinStep, kMaxStep);
        contentWidth_ = stepWidth_ * total;
    } else if (fields_.boardZoom > 0) {
        stepWidth_ = std::clamp(fields_.boardZoom, kMinStep, kMaxStep);
        // Room after the Song's end: half a view, at least 16 Steps.
        contentWidth_ = stepWidth_ * (total + std::max(w / 2 / stepWidth_, 16.0));
    } else {
        stepWidth_ = std::clamp(w / (total + 16), 3.0, 12.0);
        contentWidth_ = (total + 16) * stepWidth_;
    }
    // The clamped value is written back to the shared field, so callers may store an out-of-range
    // scroll and then call geometry().
    double& scroll = fields_.boardScroll;
    scroll = scroll < 0 ? 0 : std::min(scroll, std::max(contentWidth_ - w, 0.0));
}

double BoardGeometry::stepWidth() {
    geometry();
    return stepWidth_;
}

// The smallest power of four whose cell is at least 10 points wide: at 3 points per Step, 1 gives
// 3 and 4 gives 12, so the unit is 4.
std::uint32_t BoardGeometry::gridUnit() {
    geometry();
    for (std::uint32_t unit = 1; unit <= 16384; unit *= 4)
        if (unit * stepWidth_ >= 10) return unit;
    return 65536;
}

// Keeps the Step under x in place, so that Step must be read before the scale changes. At 4 points
// per Step, unscrolled, x = 100 is Step 25; doubling the scale sets the scroll to 25 * 8 - 100 =
// 100, which puts Step 25 at 100 again. The closing geometry() may clamp this near the Song's
// ends.
void BoardGeometry::zoomBy(double factor, double x) {
    geometry();
    const double step = stepForX(x);
    fields_.boardFit = false;
    follow_ = false;
    fields_.boardZoom = std::clamp(factor * stepWidth_, kMinStep, kMaxStep);
    fields_.boardScroll = step * fields_.boardZoom - x;
    geometry();
}

bool BoardGeometry::followPlayhead() {
    if (fields_.boardFit) return false;
    const double p = playheadStep(state_.telemetry);
    if (p < 0) return false;
    geometry();
    const double x = xForStep(p);
    const shell::Rect c = content();
    // The page turns 16 points before the right edge, so the playhead does not vanish there first.
    if (c.x <= x && x < c.x + c.width - 16) return false;
    const double before = fields_.boardScroll;
    fields_.boardScroll = p * stepWidth_ - c.x;
    geometry();
    // Compared after clamping: near the Song's end the scroll may have no room left, and then
    // nothing needs redrawing.
    return fields_.boardScroll != before;
}

bool BoardGeometry::revealFrom(double a, double b) {
    geometry();
    if (fields_.boardFit) return false;
    const shell::Rect c = content();
    // Scrolls unless the whole span from a to b is in view, and then puts a at the left edge, even
    // if b still does not fit.
    if (xForStep(a) >= c.x && xForStep(b) <= c.right()) return false;
    fields_.boardScroll = a * stepWidth_ - c.x;
    geometry();
    return true;
}

void BoardGeometry::fitSong() {
    fields_.boardFit = true;
    fields_.boardScroll = 0;
    geometry();
    // Leaving fit mode keeps the scale it showed.
    fields_.boardZoom = stepWidth_;
}

double BoardGeometry::rowY(int track) const { return rowTop + (rowHeight + rowGap) * track - fields_.rowScroll; }

shell::Rect BoardGeometry::rowsRect() const {
    const shell::Rect c = content();
    return {c.x, rowTop, c.width, std::max(c.bottom() - rowTop, 0.0)};
}

int BoardGeometry::activeTracks() const { return activeTrackCount(project()); }

// The gap between two rows is split in the middle. With the default layout, unscrolled, row 0
// spans 43 to 83, and y = 84 still hits it while y = 85 hits row 1.
int BoardGeometry::trackAt(double y) const {
    if (y < rowTop || y >= rowsRect().bottom()) return -1;
    for (int i = 0, n = activeTracks(); i < n; ++i) {
        const double top = rowY(i);
        if (top - rowGap / 2 <= y && y < top + rowHeight + rowGap / 2) return i;
    }
    return -1;
}

int BoardGeometry::nearestTrack(double y) const {
    const double row = std::floor((y + fields_.rowScroll - rowTop + rowGap / 2) / (rowGap + rowHeight));
    const int last = std::max(activeTracks() - 1, 0);
    // The negated test also catches NaN, and the upper bound is compared as a double, so the cast
    // sees just values within the row range.
    if (!(row >= 0)) return 0;
    return row > last ? last : static_cast<int>(row);
}

shell::Rect BoardGeometry::busRow(int row) const {
    const EffectRowView* view = nullptr;
    if (row >= 0 && row < static_cast<int>(busRows.size())) {
        view = &busRows[row];
    } else if (row >= 3 && row - 3 < static_cast<int>(moveRows.size())) {
        view = &moveRows[row - 3];
    }
    if (!view || view->hidden) return {};
    const shell::Rect c = content();
    // The frame is measured in the track column, so its viewport's top is taken off before the
    // board's own row top is added.
    return {c.x, rowTop + view->frame.y - fields_.rowsViewport.y - fields_.rowScroll, c.width, view->frame.height};
}

int BoardGeometry::effectAt(shell::Point p) const {
    if (p.x < xForStep(0)) return -1;
    for (int row = 0; row < 15; ++row) {
        const shell::Rect r = busRow(row);
        if (!r.empty() && p.y >= r.y && p.y < r.bottom()) return row;
    }
    return -1;
}

// At least 2 points wide, so a short Clip stays visible and can be hit at small scales.
shell::Rect BoardGeometry::clipRect(const Clip& clip) const {
    return {xForStep(clip.start), rowY(clip.track), std::max(stepWidth_ * clip.length, 2.0), rowHeight};
}

// Insets by up to 2 points a side but leaves 2 points of body: a width of 4 is inset by 1, a width
// of 2 not at all.
shell::Rect BoardGeometry::bodyRect(const shell::Rect& clip) {
    const double inset = std::clamp((clip.width - 2) / 2, 0.0, 2.0);
    return {clip.x + inset, clip.y, clip.width - 2 * inset, clip.height};
}

// The Song step where the Pattern's first pass ends, capped at the Clip's end. A Clip at 32 with
// offset 4, length 32 and a 16-Step Pattern gives 32 - 4 + 16 = 44.
double BoardGeometry::handleStep(const Clip& clip) const {
    const double pattern = std::max<int>(patternLength(project(), clip.track, clip.pattern), 1);
    return std::min(static_cast<double>(clip.start) + clip.length,
                    static_cast<double>(clip.start) - clip.offset + pattern);
}

bool BoardGeometry::loopInside(const Clip& clip) const {
    return handleStep(clip) < static_cast<double>(clip.start) + clip.length - 1e-9;
}

// At most a quarter of the width, so the two edge zones leave half of a narrow Clip for its body:
// 12 points give 3 at each edge.
double BoardGeometry::edgeGrab(const Clip& clip) const { return std::min(clipRect(clip).width / 4, 5.0); }

shell::Rect BoardGeometry::loopZone(const Clip& clip) const {
    const shell::Rect r = clipRect(clip);
    // Without a loop point inside the Clip, the zone sits just left of the right edge's grab zone,
    // so the two do not compete.
    if (!loopInside(clip)) return {r.right() - edgeGrab(clip) - 8, r.y, 8, r.height};
    return {std::round(xForStep(handleStep(clip))) - 5, r.y, 10, r.height};
}

int BoardGeometry::partAt(shell::Point p, const Clip& clip) const {
    const shell::Rect r = clipRect(clip);
    const double g = edgeGrab(clip);
    // Beyond the reach of both edges the answer is the body; clipAt relies on this to reject a
    // point past a Clip's end.
    if (p.x < r.x - g || p.x > r.right() + g) return kPartBody;
    // The right edge wins where the two zones overlap on a narrow Clip.
    if (p.x >= r.right() - g) return kPartRight;
    if (p.x <= r.x + g) return kPartLeft;
    if (clip.repeats != 0 && r.width >= 32 && loopZone(clip).contains(p)) return kPartGrip;
    return kPartBody;
}

int BoardGeometry::clipAt(shell::Point p, int track, int& part) const {
    part = kPartBody;
    if (track < 0) return -1;
    const auto wholeStep = [&](double x) { return static_cast<std::int64_t>(std::max(stepForX(x), 0.0)); };
    int index = kelvo::clipAt(project(), track, wholeStep(p.x));
    if (index >= 0) {
        part = partAt(p, project().clips[index]);
        return index;
    }
    // The right edge can be grabbed up to 5 points past a Clip's end.
    index = kelvo::clipAt(project(), track, wholeStep(p.x - 5));
    if (index < 0) return -1;
    const int near = partAt(p, project().clips[index]);
    // The reach shrinks with the Clip: one 8 points wide can be grabbed 2 points past its end, so
    // a press 4 points past it misses.
    if (near == kPartBody) return -1;
    part = near;
    return index;
}

shell::Rect BoardGeometry::stripRect() const {
    const shell::Rect c = content();
    return {c.x, 2, c.width, 15};
}

shell::Rect BoardGeometry::rulerRect() const {
    const shell::Rect c = content();
    return {c.x, 18, c.width, std::max(headerHeight - 26, 8.0)};
}

shell::Rect BoardGeometry::fitRect() const {
    const shell::Rect r = rulerRect();
    return {r.right() - 36, r.y + 2, 32, r.height - 4};
}

int BoardGeometry::markerAt(shell::Point p) const {
    // Searched backwards, because of two overlapping flags the one drawn later lies on top.
    for (auto it = drawn.markers.rbegin(); it != drawn.markers.rend(); ++it) {
        const shell::Rect r = it->second;
        if (shell::Rect{r.x, r.y - 2, r.width, r.height + 4}.contains(p)) return it->first;
    }
    return -1;
}

bool BoardGeometry::onMarkerLine(shell::Point p, int marker) const {
    if (marker < 0 || marker >= std::min<int>(project().markerCount, kMaxMarkers)) return false;
    // Left of where the name starts, or a Marker without a name.
    return p.x < std::round(xForStep(project().markers[marker].at)) + 6 ||
           nameText(project().markers[marker].name).empty();
}

std::uint32_t BoardGeometry::gridStepAt(double x) {
    // gridUnit() must run before stepForX, as it refreshes the scale and scroll that stepForX
    // reads. With a unit of 4, Step 10 rounds to 12.
    const double unit = gridUnit();
    return static_cast<std::uint32_t>(unit * std::round(std::max(stepForX(x), 0.0) / unit));
}

// The end is exclusive, and an empty or reversed range holds nothing.
bool BoardGeometry::inTime(double step) const {
    const board::TimeRange t = fields_.timeSelection;
    return t.from < t.to && t.from <= step && step < t.to;
}

double playheadStep(const Telemetry& t) {
    if (!t.playing && !t.paused) return -1;
    // Count-in Steps come before the Song: with 16 of them, step 12 and phase 0.5 give -3.5, which
    // is reported as no playhead.
    const double p = t.step + t.stepPhase - std::max(t.countSteps, 0);
    return p < 0 ? -1 : p;
}

BoardLoop boardLoop(const Project& project, bool loopOn) {
    if (!loopOn) return {};
    const auto range = workspace::resolveLoop(project, true);
    return range ? BoardLoop{true, range->from, range->to} : BoardLoop{true, 0, 0};
}

// Does not check the index, so callers must pass an existing Marker.
std::string markerName(const Project& project, int marker) {
    const Name16& name = project.markers[marker].name;
    return utf8OrQuestion(name.data(), name.size());
}

}  // namespace kelvo::app
