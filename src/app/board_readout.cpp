// The Song board's drag readout, push arrows and landing step.
#include "app/board_readout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::app {

namespace {

// A zero count adds nothing, and the blank goes only between parts, so callers can add every unit
// in turn without checking. Only a count of exactly 1 stays singular.
void addPart(std::string& out, long long count, const char* unit) {
    if (count == 0) return;
    if (!out.empty()) out += ' ';
    out += std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// The result points into the Project's own clips, so it holds only while they stay in place.
const Clip* clipOf(const Project& project, workspace::ClipKey key) {
    const int index = workspace::clipIndex(project, key);
    return index < 0 ? nullptr : &project.clips[index];
}

}  // namespace

// 54 splits into 54 / 16 = 3 bars, 6 / 4 = 1 beat and 54 % 4 = 2 steps: "3 bars 1 beat 2 steps".
std::string readoutValue(long long n) {
    std::string out;
    addPart(out, n / 16, "bar");
    addPart(out, n % 16 / 4, "beat");
    addPart(out, n % 4, "step");
    return out.empty() ? "0 steps" : out;
}

std::optional<DragReadout> dragReadout(const BoardGeometry& board) {
    const BoardGesture& g = board.gesture;
    const bool trim = g.drag == kDragTrimLeft || g.drag == kDragTrimRight;
    if (!(trim || g.drag == kDragGrip) || !g.base) return std::nullopt;
    const Project& project = board.project();
    const Clip* c = clipOf(project, g.edgeKey);
    if (!c) return std::nullopt;
    // Whether the Clip repeated is read from the state before the drag, because the drag itself
    // can make it repeat.
    const Clip* pressed = clipOf(*g.base, g.downKey);
    const bool repeated = pressed && pressed->repeats != 0;
    DragReadout out;
    long long n = c->length;
    out.label = "Length";
    if (g.drag == kDragGrip || (repeated && g.option)) {
        out.label = "Loop";
        n = patternLength(project, c->track, c->pattern);
    }
    out.value = readoutValue(n);
    // Alt trims a Clip's Pattern too, which makes a Clip that played once repeat.
    if (trim && !repeated && !g.option) out.suffix = "   Alt Repeat";
    out.track = c->track;
    if (g.drag == kDragTrimLeft) {
        out.step = c->start;
    } else if (g.drag == kDragTrimRight) {
        // The cast comes first so that the sum is made in double: start 16 and length 32 give 48.
        out.step = static_cast<double>(c->start) + c->length;
    } else {
        out.step = board.handleStep(*c);
    }
    return out;
}

shell::Rect readoutPill(const BoardGeometry& board, const DragReadout& readout, double textWidth) {
    const double w = std::ceil(textWidth) + 14, h = 20;
    const shell::Rect c = board.content();
    const double centre = board.xForStep(readout.step);
    // The inner max keeps the clamp's upper bound from falling below its lower one when the pill
    // is wider than the content; the pill then starts at the left edge.
    const double left = std::round(std::clamp(centre - w / 2, c.x, std::max(c.x, c.right() - w)));
    const double row = board.rowY(readout.track);
    double top = std::round(row - 4 - h);
    if (top < board.rowsRect().y) top = std::round(row + board.rowHeight + 4);
    return {left, top, w, h};
}

std::vector<board::Shift> pushArrows(const std::vector<board::Shift>& push) {
    // Keyed by (track, right?): left pushes sort before right ones.
    std::map<std::pair<int, bool>, board::Shift> nearest;
    for (const board::Shift& s : push) {
        if (s.by == 0) continue;
        const bool right = s.by > 0;
        auto [it, fresh] = nearest.try_emplace({s.track, right}, s);
        // Right pushes starting at 32 and 16 keep 16, left pushes at 4 and 8 keep 8. On equal
        // starts the earlier entry stays.
        if (!fresh && (right ? s.start < it->second.start : s.start > it->second.start)) it->second = s;
    }
    std::vector<board::Shift> out;
    for (const auto& entry : nearest) out.push_back(entry.second);
    return out;
}

// The drop step counts from the start of the selection's span: a span from 16 dropped at 8 lands
// on 24.
double landingStep(const BoardGesture& g) {
    if (!g.base) return -1;
    std::uint32_t from = 0, to = 0;
    if (!g.baseSel.span(*g.base, from, to)) return -1;
    return static_cast<double>(g.dropStep) + from;
}

}  // namespace kelvo::app
