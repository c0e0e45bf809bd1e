// The Song board's picture: header, grid, Clips with their miniatures, bus Lanes, selection
// outlines, the gesture previews, edge fades, the drag readout and the Fit button.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "app/board_readout.h"
#include "app/controller_state.h"
#include "app/perf_probe.h"
#include "edit/board.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/names.h"
#include "ui/board_view.h"
#include "ui/edge_fade.h"
#include "ui/icon_drawing.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"

namespace kelvo::ui {

namespace {

using app::shell::Rect;

QRectF q(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

QColor surface(double w) { return surfaceGray(w, 1).now(); }
QColor grey(double w) { return themeGray(w, 1).now(); }
QColor withAlpha(const ThemeColour& c, double alpha) { return c.withAlpha(alpha); }

// An empty side is ignored, so growing a default Rect does not stretch the result to the origin.
// {10, 10, 20, 20} with {40, 10, 10, 20} gives {10, 10, 40, 20}.
Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const double l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    return {l, t, std::max(a.right(), b.right()) - l, std::max(a.bottom(), b.bottom()) - t};
}

// Cuts the rectangle to within by arithmetic, so callers can pass spans that run far off screen
// without setting a painter clip.
void fillIn(QPainter& p, const Rect& r, const Rect& within, const QColor& colour) {
    const Rect part = r.intersected(within);
    if (!part.empty()) p.fillRect(q(part), colour);
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, colour);
}

void strokeRounded(QPainter& p, const QRectF& r, double radius, const QColor& colour, double width,
                   Qt::PenStyle style = Qt::SolidLine, const QVector<qreal>& dashes = {}) {
    // Dash lengths count in pen widths: {3, 3} at width 1 is three pixels on and three off. The
    // style argument matters only when dashes is empty.
    QPen pen(colour, width);
    if (!dashes.isEmpty()) pen.setDashPattern(dashes);
    pen.setStyle(dashes.isEmpty() ? style : Qt::CustomDashLine);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

// A rounded rectangle; with squareLeft its left side is square (a Clip that continues a loop).
QPainterPath clipShape(bool squareLeft, const Rect& r, double radius) {
    QPainterPath path;
    if (!squareLeft) {
        path.addRoundedRect(q(r), radius, radius);
        return path;
    }
    // The corner is held to half the shorter side so the two arcs cannot overlap. A body 8 wide
    // and 30 high with radius 6 gets corners of 4.
    const double c = std::min(std::min(r.height, r.width) / 2, radius);
    path.moveTo(r.x, r.y);
    path.lineTo(r.right() - c, r.y);
    // Qt measures arc angles counterclockwise from three o'clock, so 90 with a sweep of -90 turns
    // clockwise from the top edge into the right one.
    path.arcTo(r.right() - 2 * c, r.y, 2 * c, 2 * c, 90, -90);
    path.lineTo(r.right(), r.bottom() - c);
    path.arcTo(r.right() - 2 * c, r.bottom() - 2 * c, 2 * c, 2 * c, 0, -90);
    path.lineTo(r.x, r.bottom());
    path.closeSubpath();
    return path;
}

// Repaints two pixels around the badge in the Clip's own fill level, so miniature notes do not run
// into the glyph.
void badgeBacking(QPainter& p, const QRectF& badge, double level) {
    fillRounded(p, badge.adjusted(-2, -2, 2, 2), 3, surface(level));
}

// Everything one drawing reads once.
struct Frame {
    Frame(app::BoardGeometry& b, ArrangeBoard& v)
        : board(b), view(v), project(b.project()), state(b.state()), fields(b.fields()) {}
    app::BoardGeometry& board;
    ArrangeBoard& view;
    const Project& project;
    app::ControllerState& state;
    const app::ArrangeFields& fields;
    // The constructor binds only the references. drawBoard fills these fields before any helper
    // runs, and the helpers rely on them being set.
    bool focused = false, playing = false;
    int tracks = 1;
    Rect rows, strip, ruler, fit, content, area;
    std::uint32_t unit = 1;
    // A negative head means no playhead position, and then the header draws no jump line.
    double head = -1;
    app::BoardLoop loop;
    double first = 0, last = 0;
    int naming = -1;
    const QFont& nameFont = textFont(false, 11);
};

// True while Clips are dragged without option. drawClips then veils the selected Clips where they
// stand and drawOutlines leaves their outlines out; with option held both stay as usual.
bool plainMove(const Frame& f) {
    const app::BoardGesture& g = f.board.gesture;
    return g.drag == app::kDragMove && g.base && !g.option;
}

// Later parts paint over earlier ones, so the selected time covers the loop band. The flag loop
// also records drawn.pending, which the jump line further down reads, so the flags must come
// first.
void drawHeader(QPainter& p, Frame& f) {
    app::BoardGeometry& b = f.board;
    const Project& project = f.project;
    const auto band = [&](double from, double to, const Rect& within, const QColor& colour) {
        fillIn(p, {b.xForStep(from), within.y, b.stepWidthNow() * (to - from), within.height}, within, colour);
    };
    // The loop band.
    if (f.loop.enabled) {
        // A loop without a valid range stands for the whole song. Begin 32 and end 32 in a song of
        // 128 steps shades 0 to 128, and an empty song shades nothing.
        const double from = f.loop.begin < f.loop.end ? f.loop.begin : 0;
        const double to = f.loop.begin < f.loop.end ? f.loop.end : songEnd(project);
        if (from < to) {
            band(from, to, f.strip, surface(0.17));
            band(from, to, f.ruler, surface(0.17));
            fillIn(p, {b.xForStep(from), f.ruler.bottom() - 1.5, b.stepWidthNow() * (to - from), 1.5}, f.ruler,
                   inkColour().now());
        }
    }
    // The selected time; on the strip too when it is whole Sections.
    const board::TimeRange t = f.fields.timeSelection;
    if (t.from < t.to) {
        band(t.from, t.to, f.ruler, surface(0.28));
        // The end is exclusive, so the last selected step is to - 1. With Sections 0-64 and
        // 64-128, selecting 0-128 lights the strip, but 0-100 does not, because step 99 lies in a
        // Section that ends at 128.
        if (project.markerCount > 0 && t.from == board::sectionRange(project, t.from).from &&
            t.to == board::sectionRange(project, std::int64_t(t.to) - 1).to)
            band(t.from, t.to, f.strip, surface(0.28));
    }
    // The cap bounds every index into project.markers below, including the held one that comes
    // from telemetry.
    const int markers = std::min<int>(project.markerCount, kMaxMarkers);
    const int held = f.state.telemetry.heldMarker, pending = f.state.telemetry.pendingMarker;
    if (f.playing && held >= 0 && held < markers) {
        const board::TimeRange s = board::sectionRange(project, project.markers[held].at);
        band(s.from, s.to, f.strip, surface(0.19));
    }

    // Marker flags.
    p.save();
    // One pixel is added above and below because the pills overhang the strip by that much.
    p.setClipRect(q({f.strip.x, f.strip.y - 1, f.strip.width, f.strip.height + 2}), Qt::IntersectClip);
    const QFontMetricsF metrics(f.nameFont);
    const double baseline = f.view.nameBaseline();
    for (int i = 0; i < markers; ++i) {
        const double x = std::round(b.xForStep(project.markers[i].at));
        // A flag's room ends at the next Marker, or at the strip's right edge for the last one.
        // This relies on Markers being stored in order of position.
        const double nx = i + 1 < markers ? b.xForStep(project.markers[i + 1].at) : f.strip.right();
        if (x > f.content.right() + 1 || nx < f.content.x) continue;
        const QString name = QString::fromStdString(app::markerName(project, i));
        const double w = name.isEmpty() ? 0 : std::ceil(metrics.horizontalAdvance(name));
        // The name gets its own width or the room to the next flag less 8 pixels, whichever is
        // smaller. With x 100, nx 140 and a name 60 wide, s is 32.
        const double s = std::min(w, std::max(nx - x - 8, 0.0));
        // Recorded only for flags that survive the test above. The width never falls below 12,
        // even when the name has no room at all.
        b.drawn.markers.push_back({i, {x - 4.5, f.strip.y, std::max(s + 14.5, 12.0), f.strip.height}});
        const QRectF pill(x - 2.5, f.strip.y - 1, s > 0 ? s + 16.5 : 6.5, f.strip.height + 2);
        // The Marker being named is drawn after the loop, above its neighbours, so its highlight,
        // pick capsule and text are left out here.
        const bool named = i == f.naming;
        if (!named && ((f.playing && i == held) || i == f.fields.markerHeld)) fillRounded(p, pill, 4, surface(0.35));
        if (f.playing && i == pending) {
            strokeRounded(p, pill.adjusted(0.75, 0.75, -0.75, -0.75), 4, inkColour().now(), 1.5);
            b.drawn.pending = i;
        }
        if (!named && i == f.fields.markerPick) {
            const Rect c{x - 3.75 + 0.75, f.strip.y - 1 + 0.75, 9 - 1.5, f.strip.height + 2 - 1.5};
            const double radius = c.width / 2;
            fillRounded(p, q(c), radius, surface(0.28));
            strokeRounded(p, q(c), radius, inkColour().now(), 1.5);
            b.drawn.pill = c;
        }
        p.fillRect(QRectF(x, f.strip.y, 1.5, f.strip.height), inkColour().now());
        if (s > 4 && !named) drawTextOnBaseline(p, name, f.nameFont, withAlpha(inkColour(), 0.9), x + 8, baseline, s);
    }
    p.restore();

    // The Marker being named: a pill behind the field.
    if (f.naming >= 0 && f.naming < markers) {
        p.save();
        p.setClipRect(q({f.strip.x, f.strip.y - 2, f.strip.width, f.strip.height + 4}), Qt::IntersectClip);
        const double x = std::round(b.xForStep(project.markers[f.naming].at));
        // Measured from the text being typed, so this pill grows with it and is not cut short at
        // the next Marker.
        const double w = f.view.namingWidth(f.view.namingText());
        const QRectF pill(x - 2.5, f.strip.y - 1, w > 0 ? w + 16.5 : 6.5, f.strip.height + 2);
        fillRounded(p, pill, 4, surface(0.28));
        p.fillRect(QRectF(x, f.strip.y, 1.5, f.strip.height), inkColour().now());
        strokeRoundedRect(p, inkColour().now(), pill, 4);
        p.restore();
    }

    // A time move's Section drop line.
    const app::BoardGesture& g = b.gesture;
    if (g.drag == app::kDragTime && g.base && g.sectionDrag) {
        const double x = b.xForStep(g.dropEdge);
        p.fillRect(QRectF(std::round(x) - 1, f.strip.y, 2, f.ruler.bottom() - f.strip.y), inkColour().now());
    }
    // Where a pending Marker jump will happen: the Section's end, or the loop's when it comes first.
    if (b.drawn.pending >= 0 && f.head >= 0) {
        std::int64_t from = 0, end = 0;
        sectionAt(project, static_cast<std::int64_t>(f.head), from, end);
        double at = double(end);
        // The loop's end counts only when the playhead is inside the loop and that end comes
        // before the Section's. With Section 0-64 and loop 32-48, a head at 40 jumps at 48, while
        // a head at 50 jumps at 64.
        if (f.loop.enabled && f.loop.begin < f.loop.end && f.loop.begin <= f.head && f.head < f.loop.end &&
            f.loop.end < end)
            at = f.loop.end;
        const double x = std::round(b.xForStep(at));
        p.fillRect(QRectF(x - 1, f.ruler.y, 2, f.ruler.height), inkColour().now());
        QPainterPath flag;
        flag.moveTo(x + 1, f.ruler.y + 2);
        flag.lineTo(x + 7, f.ruler.y + 6);
        flag.lineTo(x + 1, f.ruler.y + 10);
        flag.closeSubpath();
        p.fillPath(flag, inkColour().now());
    }

    // Bar numbers, never under the Fit button.
    p.save();
    p.setClipRect(QRectF(f.ruler.x, f.ruler.y, f.fit.x - 4 - f.ruler.x, f.ruler.height), Qt::IntersectClip);
    // m is how many bars lie between numbers, doubled until they are at least 30 pixels apart at
    // 16 steps a bar. A step width of 0.5 makes a bar 8 pixels, so m becomes 4. The cap ends the
    // doubling even at zero width.
    std::int64_t m = 1;
    while (m < 4096 && b.stepWidthNow() * 16 * m < 30) m *= 2;
    const QFont& digits = monoFont(10);
    const double numberBaseline = std::round(f.ruler.y + f.ruler.height / 2 + QFontMetricsF(digits).capHeight() / 2);
    // Starts on a multiple of m so the same bars stay numbered while scrolling. With first at 100
    // and m at 4, step 100 is in bar 6, which rounds down to bar 4.
    for (std::int64_t bar = m * (static_cast<std::int64_t>(f.first / 16) / m); 16.0 * bar <= f.last; bar += m) {
        const double x = std::round(b.xForStep(16.0 * bar));
        // A number begins right of its tick, so ticks up to 20 pixels off the left edge are kept
        // to let their digits scroll out gradually.
        if (x < f.content.x - 20) continue;
        const bool lit = b.inTime(16.0 * bar);
        p.fillRect(QRectF(x, f.ruler.bottom() - 5, 1, 5), grey(lit ? 0.6 : 0.36));
        // Bars count from zero internally and from one on screen.
        drawTextOnBaseline(p, QString::number(bar + 1), digits, (lit ? inkColour() : dimInkColour()).now(), x + 4,
                           numberBaseline, 28);
    }
    p.restore();
}

void drawGrid(QPainter& p, Frame& f) {
    const std::uint32_t u = f.unit;
    // Starts at the multiple of u at or below the left edge, so 37 with u 4 starts at 36. The
    // lower bound of u means step 0 gets no line.
    for (double s = std::max(std::floor(f.first / u) * u, double(u)); s <= f.last; s += u) {
        const auto step = static_cast<std::uint64_t>(s);
        double level = 0.04;
        // Multiples of 16 are strongest, then multiples of 4, then the rest. With u at 1, steps
        // 16, 20 and 21 get 0.1, 0.065 and 0.04.
        if (step % 16 == 0 || u >= 16) {
            level = 0.1;
        } else if (step % 4 == 0 || u >= 4) {
            level = 0.065;
        }
        p.fillRect(QRectF(std::round(f.board.xForStep(s)), f.rows.y, 1, f.rows.height + 8), grey(level));
    }
}

// A Clip's notes in miniature, pass by pass.
void drawMiniature(QPainter& p, Frame& f, const Clip& c, const Rect& r) {
    const int length = patternLength(f.project, c.track, c.pattern);
    // Also guards the divisions by length below.
    if (length <= 0) return;
    // Room for eight spans per step; the resize then drops the unused tail so the loops see only
    // what was filled in.
    std::vector<workspace::Span> spans(static_cast<std::size_t>(length) * 8);
    spans.resize(workspace::spans(f.project, c.track, c.pattern, spans.data(), int(spans.size())));
    p.save();
    p.setClipRect(QRectF(r.x + 1, r.y, std::max(r.width - 2, 0.0), r.height), Qt::IntersectClip);
    app::BoardGeometry& b = f.board;
    // Rounds up, so a partly shown last pass counts. Pattern length 16, offset 4 and Clip length
    // 40 cover 44 steps, which is 3 passes.
    const long long passes = (length + c.offset + static_cast<long long>(c.length) - 1) / length;
    // Where pass 0 would begin if its hidden head were shown. A start of 32 with offset 4 gives
    // 28, so the passes begin at 28, 44 and 60.
    const double origin = double(c.start) - c.offset;
    // Dividers begin at pass 2, so those three passes get a single line here, at step 60.
    for (long long i = 2; i <= passes - 1; ++i) {
        const double x = b.xForStep(origin + double(i) * length);
        if (r.x + 1 < x && x < r.right() - 1) p.fillRect(QRectF(x, r.y + 3, 1, r.height - 6), grey(0.2));
    }
    // Without spans lo stays above hi. The bar height below still divides by at least 4, and
    // nothing is drawn.
    int lo = 127, hi = 0;
    for (const workspace::Span& s : spans) lo = std::min(lo, s.pitch), hi = std::max(hi, s.pitch);
    // A fixed range keeps each drum at the same height whichever ones the pattern uses.
    if (board::drumsTrack(f.project, c.track)) lo = 0, hi = 7;
    // Bars thin out as the pitch range widens, between 2 and 3 pixels. In a body 40 high, 5
    // pitches give 3 and 13 give about 2.3.
    const double bar = std::clamp((r.height - 10) / std::max(hi - lo + 1, 4), 2.0, 3.0);
    const double usable = r.height - 10 - bar;
    const double end = double(c.start) + c.length;
    for (long long i = 0; i < passes; ++i) {
        // The first pass is bright and the repeats are dimmer, so the source material stands out.
        const QColor colour = grey(i == 0 ? 0.88 : 0.5);
        const double passStart = origin + double(length) * double(i);
        for (const workspace::Span& s : spans) {
            // Cuts each note to the Clip's start and end and to its own pass. With origin 28 and
            // start 32, a span at 2-6 covers 30-34 and is drawn from 32 to 34.
            const double from = std::max(passStart + s.start, double(c.start));
            const double to = std::min(passStart + std::min<double>(s.end, length), end);
            if (to <= from) continue;
            // One pixel is given up so that touching notes stay apart, but a note never gets
            // thinner than 2 pixels.
            const double x = b.xForStep(from), w = std::max((to - from) * b.stepWidthNow() - 1, 2.0);
            if (x > r.right() || x + w < r.x) continue;
            const double y =
                hi == lo ? r.y + 5 + usable / 2 : r.y + 5 + usable * (1 - double(s.pitch - lo) / double(hi - lo));
            p.fillRect(QRectF(x, y, w, bar), colour);
        }
    }
    p.restore();
}

// The hidden head of a Clip that continues a loop, before its start.
void drawTrimGhost(QPainter& p, Frame& f, const Clip& c, int index, const Rect& body) {
    // Clips of a track lie together in the array, so index - 1 is the neighbour before this one
    // unless this is the track's first.
    const Range clips = trackClips(f.project, c.track);
    const bool hasPrevious = index > clips.first;
    const double previousEnd = hasPrevious ? double(board::clipEnd(f.project.clips[index - 1])) : 0;
    const double head = double(c.start) - c.offset;
    // The ghost begins at the hidden head or at the previous Clip's end, whichever is later. Start
    // 64 with offset 24 puts the head at 40, and a neighbour ending at 48 moves g to 48. With no
    // neighbour the bound is 0, so g is never negative.
    const double g = std::max(previousEnd, head);
    if (g >= c.start) return;
    double x = f.board.xForStep(g);
    // Leaves a small gap when the ghost starts right at the neighbour's end.
    if (hasPrevious && previousEnd >= head) x += 2;
    const double w = body.x - x;
    if (w < 3) return;
    Clip piece = c;
    piece.start = static_cast<std::uint32_t>(g);
    piece.length = static_cast<std::uint32_t>(c.start - g);
    // Takes off the steps the piece shows, so its notes line up with the Clip's. In the example
    // above the piece is 16 long and its offset is 24 - 16 = 8.
    piece.offset = static_cast<std::uint16_t>(c.offset - (c.start - g));
    p.save();
    p.setOpacity(0.4);
    drawMiniature(p, f, piece, {x, body.y, w, body.height});
    p.restore();
    const double radius = std::min(std::min(body.height, w) / 2, 5.5);
    // The path is left open on the right, where the ghost meets the square left side of the body.
    QPainterPath outline;
    const double top = body.y + 0.5, bottom = body.y + body.height - 0.5;
    outline.moveTo(x + w, top);
    outline.lineTo(x + radius, top);
    outline.arcTo(x, top, 2 * radius, 2 * radius, 90, 90);
    outline.lineTo(x, bottom - radius);
    outline.arcTo(x, bottom - 2 * radius, 2 * radius, 2 * radius, 180, 90);
    outline.lineTo(x + w, bottom);
    QPen pen(grey(0.4), 1);
    pen.setDashPattern({3, 3});
    p.strokePath(outline, pen);
    // Several Clips can show a ghost in one drawing; the widest is kept.
    f.board.drawn.trimGhost = std::max(f.board.drawn.trimGhost, w);
}

// A stretch of selected Clips on one track that touch end to end and share one outline. rect is in
// pixels, while end is the step where the next Clip must start to join.
struct OutlineRun {
    Rect rect;
    bool squareLeft = false;
    int track = -1;
    std::int64_t end = 0;
};

// Paints the Clips and also gathers the selection's bounds and outline runs. The loop visits Clips
// outside the view too, because a run or the bounds can reach beyond what is visible.
void drawClips(QPainter& p, Frame& f, std::vector<OutlineRun>& runs) {
    app::BoardGeometry& b = f.board;
    const app::BoardGesture& g = b.gesture;
    const workspace::Selection& selection = f.state.boardSelection;
    // Patterns used by the selection, so that other Clips playing the same pattern light up with
    // it.
    std::set<std::pair<int, int>> selectedPatterns;
    for (const workspace::ClipKey& key : selection.clips) {
        const int i = workspace::clipIndex(f.project, key);
        if (i >= 0) selectedPatterns.insert({f.project.clips[i].track, f.project.clips[i].pattern});
    }
    const bool pushing = g.drag == app::kDragMove && g.base && !g.push.empty();
    const app::BoardHover& hover = b.hover;
    for (int track = 0; track < f.tracks; ++track) {
        const double y = b.rowY(track);
        const bool visible = !(y + b.rowHeight <= f.rows.y || y >= f.rows.bottom());
        const Range clips = trackClips(f.project, track);
        for (int index = clips.first; index < clips.second; ++index) {
            // A copy, so a push can shift what is drawn without touching the project.
            Clip c = f.project.clips[index];
            // Built before any push is applied. Selection, hover and push lists are matched by the
            // stored start, and a shifted one would not be found.
            const workspace::ClipKey key{c.track, c.start};
            bool pushed = false;
            if (pushing && visible) {
                for (const board::Shift& s : g.push)
                    if (s.by != 0 && s.track == c.track && s.start == key.start) {
                        // Widened and held at zero, because a push to the left could otherwise
                        // wrap the unsigned start.
                        c.start = static_cast<std::uint32_t>(std::max<std::int64_t>(0, c.start + s.by));
                        pushed = true;
                        ++b.drawn.pushed;
                        break;
                    }
            }
            const Rect r = b.clipRect(c), body = app::BoardGeometry::bodyRect(r);
            const bool selected = selection.contains(key);
            const bool continues = c.offset != 0 && c.repeats != 0;
            if (selected) {
                b.drawn.selection = unite(b.drawn.selection, body);
                // Clips at 0-16 and 16-32 form one run, while 16-32 and 40-48 form two. This works
                // because a track's Clips are visited in order of start.
                if (!runs.empty() && runs.back().track == c.track && runs.back().end == c.start) {
                    runs.back().rect = unite(runs.back().rect, body);
                } else {
                    runs.push_back({body, continues, c.track, 0});
                }
                // Set for both branches, so the 0 given to a new run never stays.
                runs.back().end = board::clipEnd(c);
            }
            // Must come after the selection bookkeeping above, or Clips out of view would be lost
            // from the outlines.
            if (!visible || r.x > f.area.right() || r.right() < f.area.x) continue;
            const bool lit = selectedPatterns.count({c.track, c.pattern}) != 0 ||
                             f.state.clipPlaysOpenPattern(f.project.clips[index]);
            const bool open = f.state.openClip == key && c.track == f.state.track;
            // Selected is brightest, then Clips sharing a lit or open pattern, then those with
            // notes, then empty ones. The current track adds 0.03, so an unselected Clip with
            // notes there gets 0.16.
            double level = 0.075;
            if (selected) {
                level = 0.28;
            } else if (lit || open) {
                level = 0.2;
            } else {
                const Range notes = patternNotes(f.project, c.track, c.pattern);
                level = notes.first < notes.second ? 0.13 : 0.075;
                if (c.track == f.state.track) level += 0.03;
            }
            p.fillPath(clipShape(continues, body, 6), surface(level));
            drawMiniature(p, f, c, body);
            // Hover marks give way while any gesture is running.
            const bool hovered = g.drag == app::kDragNone && hover.hovering && hover.key == key;
            if (continues) {
                p.fillRect(QRectF(body.x, body.y, 1.5, body.height), grey(0.55));
                // A pushed Clip gets no ghost, since its neighbour is looked up at its stored
                // place and the two would not match.
                if ((selected || hovered) && !pushed) drawTrimGhost(p, f, c, index, body);
            }
            int edge = 0;
            bool gripLit = false;
            // A trim lights the dragged side on every selected Clip, since the trim applies to the
            // selection, while a grip drag lights only the Clip it started on.
            if ((g.drag == app::kDragTrimLeft || g.drag == app::kDragTrimRight) && selected) {
                edge = g.drag == app::kDragTrimLeft ? 1 : 2;
            } else if (g.drag == app::kDragGrip && g.edgeKey == key) {
                gripLit = true;
            } else if (hovered) {
                edge = hover.part == app::kPartLeft || hover.part == app::kPartRight ? hover.part : 0;
                gripLit = hover.part == app::kPartGrip;
            }
            if (c.repeats != 0 && r.width >= 32) {
                // With the loop point inside the Clip, the line always shows and only brightens
                // with the grip. Otherwise a mark appears in the loop zone only while the grip is
                // lit.
                if (b.loopInside(c)) {
                    p.fillRect(QRectF(std::round(b.xForStep(b.handleStep(c))), body.y + 1, 1, body.height - 2),
                               gripLit ? inkColour().now() : grey(0.5));
                    b.drawn.grip = b.drawn.grip || gripLit;
                } else if (gripLit) {
                    p.fillRect(QRectF(std::round(b.loopZone(c).midX()), body.y + 3, 1, body.height - 6),
                               inkColour().now());
                    b.drawn.grip = true;
                }
            }
            if (edge != 0 && body.width >= 4) {
                const double inset = std::min(body.height / 4, 6.0);
                const double x = edge == 1 ? body.x : body.right() - 2;
                p.fillRect(QRectF(x, body.y + inset, 2, body.height - 2 * inset), inkColour().now());
                b.drawn.edge = edge;
            }
            // Badges, right-aligned along the top.
            double right = body.right() - 5;
            const bool linked = board::linked(f.project, f.project.clips[index]) > 0;
            if (linked && body.width >= 24) {
                const QRectF badge(right - 10, body.y + 4, 10, 10);
                badgeBacking(p, badge, level);
                drawLinkGlyph(p, lit ? linkBlue().now() : grey(0.5), badge);
                if (lit) b.drawn.lit.push_back(key);
                right -= 14;
            }
            // The loop badge needs 24 pixels alone, or 38 when the link badge has already taken
            // 14.
            if (c.repeats != 0 && body.width >= (linked && body.width >= 24 ? 38 : 24)) {
                const QRectF badge(right - 10, body.y + 4, 10, 10);
                badgeBacking(p, badge, level);
                drawIcon(p, "loop", selected ? inkColour().now() : grey(0.5), badge);
                b.drawn.repeats.push_back(key);
            }
            // Comes last so the veil covers the notes, marks and badges as well as the body.
            if (plainMove(f) && selected) p.fillPath(clipShape(continues, body, 6), withAlpha(panelColour(), 0.55));
        }
    }
}

void drawLanes(QPainter& p, Frame& f, const std::vector<int>& lanes, const Rect& r, const Rect& area) {
    app::BoardGeometry& b = f.board;
    const Rect g = r.inset(0, 4);
    const double zero = b.xForStep(0) + 2;
    bool any = false;
    for (int lane : lanes) {
        const Range points = lanePoints(f.project, lane);
        any = any || points.first < points.second;
    }
    // A row whose lanes hold no points gets no backing either.
    if (!any) return;
    fillRounded(p, QRectF(zero, r.y, area.right() + 6 - zero, r.height), 6, surface(0.065));
    QPen pen(withAlpha(laneViolet(), 0.85), 1);
    for (int lane : lanes) {
        const Range points = lanePoints(f.project, lane);
        if (points.first >= points.second) continue;
        QPainterPath path;
        bool open = false;
        // Samples the curve every 2 pixels, starting no further left than the visible area, the
        // row and the song's start.
        for (double x = std::max({area.x, r.x, zero}); x <= area.right(); x += 2) {
            const float v = laneValueAt(f.project, lane, b.stepForX(x));
            // A NaN means the lane has no value here. The line is lifted, and the next real value
            // starts a new piece instead of bridging the gap.
            if (std::isnan(v)) {
                open = false;
                continue;
            }
            // Value 0 lies at the bottom of the inset row and 1 at its top.
            const QPointF at(x, g.bottom() - g.height * v);
            if (open) {
                path.lineTo(at);
            } else {
                path.moveTo(at);
                open = true;
            }
        }
        p.strokePath(path, pen);
    }
}

void drawBusRows(QPainter& p, Frame& f) {
    for (int row = 0; row < 15; ++row) {
        const Rect r = f.board.busRow(row);
        if (r.empty() || !r.intersects(f.rows)) continue;
        std::vector<int> lanes;
        // The first three rows hold eight lanes each, from 128 to 151; the other twelve hold one
        // each, from 152 to 163. Row 2 covers 144 to 151 and row 3 is 3 + 149 = 152.
        if (row < 3) {
            for (int i = 0; i < 8; ++i) lanes.push_back(128 + 8 * row + i);
        } else {
            lanes.push_back(row + 149);
        }
        // Widened by 8 on each side to match the drawing area, which reaches that far past the
        // rows.
        drawLanes(p, f, lanes, {r.x - 8, r.y, r.width + 16, r.height}, f.area);
    }
}

// Needs g.base, which drawPreviews checks. Cuts, pushes and dragged Clips are looked up in that
// base project, whose indices and positions they refer to.
void drawMovePreview(QPainter& p, Frame& f) {
    app::BoardGeometry& b = f.board;
    const app::BoardGesture& g = b.gesture;
    const Project& base = *g.base;
    b.drawn.cuts = 0;
    b.drawn.refused = false;
    b.drawn.landing = -1;
    b.drawn.ghost = {};
    for (const board::Cut& cut : g.cuts) {
        ++b.drawn.cuts;
        Rect r{b.xForStep(cut.from), b.rowY(cut.track), b.stepWidthNow() * (double(cut.to) - cut.from), b.rowHeight};
        const int covering = kelvo::clipAt(base, cut.track, cut.from);
        // Keeps the veil within the body of the Clip being cut, so the row gap stays clear.
        if (covering >= 0) r = r.intersected(app::BoardGeometry::bodyRect(b.clipRect(base.clips[covering])));
        p.fillRect(q(r), withAlpha(panelColour(), 0.7));
        if (r.empty()) continue;
        p.save();
        p.setClipRect(q(r), Qt::IntersectClip);
        p.setPen(QPen(washColour(0.13).now(), 1));
        // Hatching at 45 degrees, 5 pixels apart. It starts one height to the left so the upper
        // left corner is covered too.
        for (double x0 = r.x - r.height; x0 < r.right(); x0 += 5)
            p.drawLine(QPointF(x0, r.bottom()), QPointF(x0 + r.height, r.y));
        p.restore();
    }
    if (!g.refused && !g.push.empty()) {
        const QColor colour = withAlpha(inkColour(), 0.75);
        for (const board::Shift& s : app::pushArrows(g.push)) {
            const int i = workspace::clipIndex(base, {s.track, s.start});
            if (i < 0) continue;
            const Clip& c = base.clips[i];
            const bool right = s.by > 0;
            // The arrow leaves from the edge facing the move. For a Clip at 16-32, a shift of +8
            // runs from 16 to 24 and a shift of -8 from 32 to 24.
            const double edge = right ? double(c.start) : double(board::clipEnd(c));
            const double x = std::round(b.xForStep(edge)) + 0.5, top = b.rowY(s.track);
            const double m = top + b.rowHeight / 2, t = x + b.stepWidthNow() * double(s.by);
            // The dashed shaft stops 5 pixels short, leaving room for the head whose point marks
            // the target.
            const double tip = right ? t - 5 : t + 5;
            QPainterPath path;
            path.moveTo(x, top + 5);
            path.lineTo(x, top + b.rowHeight - 5);
            path.moveTo(x, m);
            path.lineTo(tip, m);
            QPen pen(colour, 1);
            pen.setDashPattern({3, 2});
            p.strokePath(path, pen);
            QPainterPath head;
            head.moveTo(tip, m - 3.5);
            head.lineTo(t, m);
            head.lineTo(tip, m + 3.5);
            head.closeSubpath();
            p.fillPath(head, colour);
        }
    }
    if (!g.refused) {
        for (const workspace::ClipKey& key : g.baseSel.clips) {
            const int i = workspace::clipIndex(base, key);
            if (i < 0) continue;
            Clip c = base.clips[i];
            c.start = static_cast<std::uint32_t>(std::max<std::int64_t>(0, c.start + g.dropStep));
            // One pixel is added so the probe falls inside the target row and not on its border.
            c.track = static_cast<std::uint8_t>(b.nearestTrack(b.rowY(key.track + g.ghostDTrack) + 1));
            const Rect body = app::BoardGeometry::bodyRect(b.clipRect(c));
            fillRounded(p, q(body), 6, washColour(0.06).now());
            strokeRounded(p, q(body.inset(0.75, 0.75)), 5.25, withAlpha(inkColour(), 0.9), 1.5);
        }
        b.drawn.landing = app::landingStep(g);
    }
    // The ghost follows the pointer.
    p.save();
    p.setOpacity(g.refused ? 0.45 : 0.85);
    // Clips are drawn at their base places and the painter moves them, so they follow the pointer
    // freely while the landing outlines above keep to steps.
    p.translate(g.ghostDX, g.ghostDY);
    bool firstGhost = true;
    for (const workspace::ClipKey& key : g.baseSel.clips) {
        const int i = workspace::clipIndex(base, key);
        if (i < 0) continue;
        const Rect body = app::BoardGeometry::bodyRect(b.clipRect(base.clips[i]));
        fillRounded(p, q(body), 6, surface(0.24));
        drawMiniature(p, f, base.clips[i], body);
        strokeRounded(p, q(body.inset(0.5, 0.5)), 5.5, grey(0.75), 1, Qt::SolidLine,
                      g.refused ? QVector<qreal>{3, 3} : QVector<qreal>{});
        // The painter's shift does not reach recorded values, so it is added by hand. Only the
        // first dragged Clip found is recorded.
        if (firstGhost) b.drawn.ghost = {body.x + g.ghostDX, body.y + g.ghostDY, body.width, body.height};
        firstGhost = false;
    }
    p.restore();
    b.drawn.refused = g.refused;
}

void drawTimePreview(QPainter& p, Frame& f) {
    app::BoardGeometry& b = f.board;
    const app::BoardGesture& g = b.gesture;
    b.drawn.timeGhost = -1;
    const double sw = b.stepWidthNow();
    const auto over = [&](double from, double to) {
        return QRectF(b.xForStep(from), f.rows.y, sw * std::max(to - from, 0.0), f.rows.height);
    };
    // Without option the source range is veiled; with it the range keeps its full look.
    if (!g.option) p.fillRect(over(g.baseTime.from, g.baseTime.to), withAlpha(panelColour(), 0.45));
    for (const board::Cut& cut : g.cuts) {
        ++b.drawn.cuts;
        p.fillRect(QRectF(b.xForStep(cut.from), b.rowY(cut.track), sw * (double(cut.to) - cut.from), b.rowHeight),
                   withAlpha(panelColour(), 0.75));
    }
    const double from = g.baseTime.from, to = g.baseTime.to;
    // Moves with the pointer in pixels, whereas the drop line and the recorded timeGhost use
    // whole-step targets.
    const QRectF ghost(b.xForStep(from) + g.ghostDX, f.rows.y, to < from ? 0 : sw * (to - from), f.rows.height);
    p.fillRect(ghost, washColour(0.07).now());
    p.save();
    p.setPen(QPen(withAlpha(inkColour(), 0.85), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(ghost.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
    // Stays negative when neither a Section drag nor a shift asks for a line, and then none is
    // drawn.
    double line = -1;
    if (g.sectionDrag) {
        line = g.dropEdge;
    } else if (g.shift) {
        line = from + double(g.dropStep);
    }
    if (line >= 0) p.fillRect(QRectF(std::round(b.xForStep(line)) - 1, f.rows.y, 2, f.rows.height), inkColour().now());
    b.drawn.timeGhost = from + double(g.dropStep);
}

void drawPreviews(QPainter& p, Frame& f) {
    app::BoardGeometry& b = f.board;
    const app::BoardGesture& g = b.gesture;
    const int paste = f.fields.pasteTrack;
    if (paste >= 0 && paste < f.tracks && f.focused) {
        const double x = b.xForStep(f.fields.pasteAt);
        p.fillRect(QRectF(std::round(x) - 0.25, b.rowY(paste) + 1, 2, b.rowHeight - 2), inkColour().now());
    }
    if (g.drag == app::kDragMove && g.base) drawMovePreview(p, f);
    const board::TimeRange t = f.fields.timeSelection;
    // While the time itself is dragged, drawTimePreview shows the range instead, so this wash
    // steps aside.
    if (t.from < t.to && g.drag != app::kDragTime) {
        const double x0 = b.xForStep(t.from), x1 = b.xForStep(t.to);
        p.fillRect(QRectF(x0, f.rows.y, x1 - x0, f.rows.height), washColour(0.05).now());
        const QColor edge = themeGray(1, 0.35).now();
        p.fillRect(QRectF(std::round(x0), f.rows.y, 1, f.rows.height), edge);
        p.fillRect(QRectF(std::round(x1) - 1, f.rows.y, 1, f.rows.height), edge);
    }
    if (g.drag == app::kDragTime && g.base) drawTimePreview(p, f);
    if (g.drag == app::kDragMarquee) {
        // The smaller corner comes first so a drag in any direction works. From (50, 80) to (20,
        // 100) gives a box at (20, 80), 30 wide and 20 high.
        const double l = std::min(g.downPoint.x, g.lastPoint.x), tp = std::min(g.downPoint.y, g.lastPoint.y);
        const QRectF r(l, tp, std::abs(g.lastPoint.x - g.downPoint.x), std::abs(g.lastPoint.y - g.downPoint.y));
        p.fillRect(r, washColour(0.05).now());
        p.save();
        p.setPen(QPen(grey(0.6), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.restore();
    }
}

// Runs after drawBoard has dropped the rows' clip, so outlines may extend a little beyond the
// rows.
void drawOutlines(QPainter& p, Frame& f, const std::vector<OutlineRun>& runs) {
    if (runs.empty() || plainMove(f)) return;
    app::BoardGeometry& b = f.board;
    p.save();
    Rect clip = b.bounds();
    // Cuts at the top of the rows only when the selection has scrolled above them, which keeps it
    // off the ruler. Otherwise the first row's outline may overhang.
    if (b.drawn.selection.y < f.rows.y) clip = {clip.x, f.rows.y, clip.width, clip.bottom() - f.rows.y};
    p.setClipRect(q(clip), Qt::IntersectClip);
    QPainterPath path;
    for (const OutlineRun& run : runs) {
        // Grown by 2 pixels at the sides and half the row gap above and below, so the line
        // surrounds the bodies instead of covering them.
        const Rect r{run.rect.x - 2, run.rect.y - b.rowGap / 2, run.rect.width + 4, run.rect.height + b.rowGap};
        path.addPath(clipShape(run.squareLeft, r, 8));
        b.drawn.outlines.push_back(r);
    }
    p.strokePath(path, f.focused ? QPen(inkColour().now(), 1.5) : QPen(grey(0.42), 1));
    p.restore();
}

void drawReadout(QPainter& p, Frame& f) {
    // Cleared first and set again only after the pill is painted, so an empty text means no
    // readout is showing.
    f.board.drawn.readout.clear();
    const auto readout = app::dragReadout(f.board);
    if (!readout) return;
    const QFont& regular = monoFont(10);
    const QFont& bold = monoFont(10, QFont::DemiBold);
    const QString label = QString::fromStdString(readout->label + "  ");
    const QString value = QString::fromStdString(readout->value);
    const QString suffix = QString::fromStdString(readout->suffix);
    const QFontMetricsF rm(regular), bm(bold);
    const double labelW = rm.horizontalAdvance(label), valueW = bm.horizontalAdvance(value);
    // The pill is placed by the total of all three parts, so they must be measured in the fonts
    // they are drawn with.
    const double width = labelW + valueW + rm.horizontalAdvance(suffix);
    const Rect pill = app::readoutPill(f.board, *readout, width);
    fillRounded(p, q(pill), 6, surface(0.16));
    strokeRoundedRect(p, grey(0.36), q(pill), 6);
    const double textHeight = std::max(rm.height(), bm.height());
    const double top = std::round(pill.y + 10 - textHeight / 2);
    // Label and value use different weights, so both share a baseline taken from the taller
    // ascent.
    const double baseline = top + std::max(rm.ascent(), bm.ascent());
    double x = pill.x + 7;
    drawTextOnBaseline(p, label, regular, softInkColour().now(), x, baseline, labelW + 1);
    x += labelW;
    drawTextOnBaseline(p, value, bold, inkColour().now(), x, baseline, valueW + 1);
    x += valueW;
    if (!suffix.isEmpty())
        drawTextOnBaseline(p, suffix, regular, softInkColour().now(), x, baseline, rm.horizontalAdvance(suffix) + 1);
    f.board.drawn.readout = readout->text();
}

}  // namespace

// Paints from back to front: header, grid, Clips, bus rows, previews, outlines, fades, readout and
// the Fit button. Each group sets its own clip between save and restore, so a helper moved
// elsewhere would be cut differently.
void ArrangeBoard::drawBoard(QPainter& p, bool screen) {
    perf::Scope timing(perf::Section::BoardDraw);
    updatePlayhead();
    // Records which content this picture shows. It is taken after the playhead update so the key
    // reflects that update.
    drawnKey_ = contentKey();
    drawnKeyValid_ = true;
    app::BoardGeometry& b = board_;
    // The helpers append to and widen the drawn record, so leftovers from the previous drawing
    // must go first.
    b.drawn.clear();
    const Rect bounds = b.bounds();
    p.save();
    p.setClipRect(q(bounds));
    p.fillRect(q(bounds), panelColour().now());

    p.save();
    // Brought up to date before the rectangles and scales below are read into the frame.
    b.geometry();
    Frame f(b, *this);
    f.content = b.content();
    p.setClipRect(q(f.content), Qt::IntersectClip);
    f.focused = firstResponder();
    f.tracks = b.activeTracks();
    f.rows = b.rowsRect();
    f.unit = b.gridUnit();
    f.strip = b.stripRect();
    f.ruler = b.rulerRect();
    f.fit = b.fitRect();
    f.head = app::playheadStep(f.state.telemetry);
    f.playing = f.state.telemetry.playing;
    f.loop = app::boardLoop(f.project, f.state.loopOn);
    // Both limits reach 8 pixels past the rows, as the drawing area does, and the first is never
    // below step 0.
    f.first = std::max(std::floor(b.stepForX(f.rows.x - 8)), 0.0);
    f.last = b.stepForX(f.rows.x - 8 + f.rows.width + 16);
    f.naming = namingMarker();
    f.area = {f.rows.x - 8, f.rows.y, f.rows.width + 16, f.rows.height + 8};
    drawHeader(p, f);
    p.restore();

    p.save();
    p.setClipRect(q(f.area), Qt::IntersectClip);
    drawGrid(p, f);
    std::vector<OutlineRun> runs;
    drawClips(p, f, runs);
    drawBusRows(p, f);
    drawPreviews(p, f);
    p.restore();

    drawOutlines(p, f, runs);

    p.save();
    QPainterPath both;
    both.addRect(q(f.content));
    // Content and area overlap without either containing the other, so the fades and readout are
    // clipped to their union.
    both.addRect(q(f.area));
    p.setClipPath(both.simplified(), Qt::IntersectClip);
    // Off screen the playhead is painted into the picture itself.
    if (!screen) {
        const double x = app::qaPlayheadX(b);
        if (x >= 0) p.fillRect(QRectF(x, f.ruler.y, 1.5, f.content.bottom() - f.ruler.y), inkColour().now());
    }
    const app::ArrangeFields& fields = b.fields();
    const QColor panel = panelColour().now();
    drawEdgeFade(p, false, panel, q(f.area), fields.rowScroll, fields.rowsContent - fields.rowScroll - f.rows.height, 0,
                 8);
    // The fades receive how much is hidden on each side. Content 1000 wide, scrolled by 300 in a
    // view of 600, has 300 before and 100 after.
    const double before = fields.boardScroll, after = b.contentWidth() - fields.boardScroll - f.content.width;
    drawEdgeFade(p, true, panel,
                 QRectF(f.rows.x - 8, f.ruler.bottom(), f.rows.width + 16, f.area.bottom() - f.ruler.bottom()), before,
                 after, 8, 8);
    drawEdgeFade(p, true, panel, QRectF(f.content.x, f.content.y, f.content.width, f.ruler.bottom() - f.content.y),
                 before, after, 0, 0);
    drawReadout(p, f);
    p.restore();

    // The Fit button.
    fillRounded(p, q(f.fit), 4, surface(fields.boardFit ? 0.28 : 0.19));
    const QFont& font = monoFont(10);
    drawTextOnBaseline(p, "Fit", font, inkColour().now(), f.fit.x + 7,
                       std::round(f.fit.y + f.fit.height / 2 + QFontMetricsF(font).capHeight() / 2), f.fit.width);
    p.restore();
}

}  // namespace kelvo::ui
