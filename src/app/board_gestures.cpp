// The Song board's press, drag and release, the drag steps and the edge auto-scroll.
#include "app/board_gestures.h"

#include <algorithm>
#include <cmath>

#include "app/controller_state.h"
#include "edit/board.h"
#include "edit/board_edges.h"
#include "edit/board_lengths.h"
#include "edit/board_move.h"
#include "edit/board_time.h"
#include "edit/markers.h"
#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::app {

namespace {

// A drag starts this far (points, straight line) from the press.
constexpr double kDragThreshold = 3;
// The auto-scroll band inside each edge of the rows, and the most it scrolls per event.
constexpr double kScrollBand = 24;

bool validMarker(const Project& p, int marker) {
    return marker >= 0 && marker < std::min<int>(p.markerCount, kMaxMarkers);
}

workspace::ClipKey keyOf(const Clip& c) { return {c.track, c.start}; }

// A reversed range counts as empty too.
bool emptyRange(board::TimeRange t) { return !(t.from < t.to); }

}  // namespace

// The updates recompute from this copy, not from the previous event's result, so dragging back to
// the press restores what was there. g().base lends the same copy to the previews.
void BoardGestures::takeBase() {
    base_ = std::make_unique<Project>(state().project);
    g().base = base_.get();
}

// Both pointers go together; otherwise g().base would point to a freed Project.
void BoardGestures::dropBase() {
    base_.reset();
    g().base = nullptr;
}

bool BoardGestures::trimming() const {
    const int kind = geo_.gesture.drag;
    return (kind == kDragTrimLeft || kind == kDragTrimRight) && geo_.gesture.option;
}

// Needs at least one active Track, since std::clamp requires an upper bound that is not below the
// lower one.
int BoardGestures::nearestTrackFor(int track) const { return std::clamp(track, 0, geo_.activeTracks() - 1); }

// Orders the corners, so a box pulled up or left still has a positive size.
shell::Rect BoardGestures::marqueeRect() const {
    const shell::Point a = geo_.gesture.downPoint, b = geo_.gesture.lastPoint;
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y)};
}

// Builds the drop bits: Shift adds 4, Option adds 1, Option with Command adds 3, and Command alone
// adds nothing. Shift with Option gives 5, and all three give 7.
std::uint32_t BoardGestures::dropMode() const {
    const BoardGesture& gesture = geo_.gesture;
    std::uint32_t mode = gesture.shift ? 4 : 0;
    if (gesture.option) mode |= command_ ? 3 : 1;
    return mode;
}

double BoardGestures::pointerStep() const { return std::max(geo_.stepForX(geo_.gesture.lastPoint.x), 0.0); }

// Lets a held drag react to a modifier without pointer movement. The new modifiers are stored even
// when no update follows; an edge drag updates only after its base is taken, that is, once it has
// passed the threshold.
void BoardGestures::flagsChanged(bool shift, bool option, bool command) {
    BoardGesture& gesture = g();
    const bool same = gesture.shift == shift && gesture.option == option && command_ == command;
    gesture.shift = shift;
    gesture.option = option;
    command_ = command;
    if (same) return;
    const int kind = gesture.drag;
    if (kind == kDragMove || kind == kDragTime || ((kind >= kDragTrimLeft && kind <= kDragGrip) && base_)) updateDrag();
}

// Resets what the last gesture left, then routes the press by height: Track rows, bus and Move
// rows or empty space below the header, otherwise the header. A press mostly just arms a gesture;
// mouseDragged or mouseUp decides what it becomes.
void BoardGestures::mouseDown(const BoardMouse& e) {
    ControllerState& s = state();
    if (s.modeActive || s.modeOpening) host_.leaveMode();
    host_.takeFocus();
    geo_.geometry();
    BoardGesture& gesture = g();
    gesture.downPoint = gesture.lastPoint = e.point;
    gesture.shift = e.shift;
    gesture.option = e.option;
    command_ = e.command;
    gesture.drag = kDragNone;
    gesture.sectionDrag = false;
    // These flags hold selection changes put off until the release, because a drag may still need
    // the whole selection.
    markerOnUp_ = aloneOnUp_ = toggleOnUp_ = false;
    dropBase();
    snapHeld_ = -1;
    gesture.cuts.clear();
    gesture.push.clear();
    gesture.refused = false;
    gesture.refusal.clear();
    edgeRefusal_.clear();

    const double head = playheadStep(s.telemetry);
    const bool atPlayhead = head >= 0 && std::fabs(geo_.xForStep(head) - e.point.x) <= 4;
    const bool doubleClick = e.clicks >= 2;
    if (e.point.y >= geo_.headerHeight) {
        const int track = geo_.trackAt(e.point.y);
        if (track >= 0) return pressOnTrack(e, track, doubleClick, atPlayhead);
        if (doubleClick && atPlayhead) return commands_.openWhatPlays(-1);
        const int row = geo_.effectAt(e.point);
        if (row >= 0 && row <= 14) {
            // Rows 0 to 2 become actions 216 to 218 and rows 3 to 14 become 2800 to 2811; row 5,
            // for example, gives 2802.
            host_.action(row <= 2 ? 216 + row : 2800 + row - 3);
            host_.focusTrackList();
            return;
        }
        // A plain press on empty space clears the Clip and time selections; with Command or Shift
        // both stay.
        if (!e.command && !e.shift) {
            s.boardSelection.clips.clear();
            commands_.selectTime({});
        }
        return;
    }
    pressInHeader(e, doubleClick, atPlayhead);
}

void BoardGestures::pressOnTrack(const BoardMouse& e, int track, bool doubleClick, bool atPlayhead) {
    ControllerState& s = state();
    BoardGesture& gesture = g();
    if (doubleClick && atPlayhead) return commands_.openWhatPlays(track);
    downTrack_ = track;
    // Kept as a fraction and never negative; the release and the drag steps round it in their own
    // ways.
    downStep_ = std::max(geo_.stepForX(e.point.x), 0.0);
    int part = kPartBody;
    const int index = geo_.clipAt(e.point, track, part);
    if (index < 0) {
        if (doubleClick) return createAt(track, downStep_);
        // Nothing is changed yet: beyond the threshold a Command press draws out a Clip and others
        // open a marquee. The stored selection is what a Shift marquee adds to.
        gesture.drag = e.command ? kDragCreatePress : kDragEmptyPress;
        marqueeAdd_ = e.shift;
        gesture.baseSel = s.boardSelection;
        return;
    }
    const workspace::ClipKey key = keyOf(s.project.clips[index]);
    gesture.downKey = gesture.edgeKey = key;
    // A double click on the grip is left out here, so its second press begins a normal grip drag.
    if (doubleClick && part != kPartGrip) {
        if (part == kPartBody) commands_.loopClip(key);
        else commands_.extend(key, part == kPartRight);
        return;
    }
    const bool selected = s.boardSelection.contains(key);
    if ((part == kPartLeft || part == kPartRight) && selected && s.boardSelection.clips.size() >= 2) {
        // The trim acts on every selected Clip.
        aloneOnUp_ = true;
        follow_ = false;
        s.openClipKey(key);
        host_.refresh();
        gesture.drag = part == kPartLeft ? kDragTrimLeft : kDragTrimRight;
        return;
    }
    if (part != kPartBody) {
        // A Clip that is already the sole selection is merely opened; otherwise the selection is
        // replaced before the edge drag starts.
        if (selected && s.boardSelection.clips.size() == 1) {
            s.openClipKey(key);
            host_.refresh();
        } else {
            commands_.selectClip(key, false);
        }
        gesture.drag = part == kPartLeft ? kDragTrimLeft : part == kPartRight ? kDragTrimRight : kDragGrip;
        return;
    }
    // If no range can be selected, control falls through and the Shift press goes to selectClip
    // like a Command press.
    if (e.shift && !e.option && !e.command && !selected && commands_.selectRangeTo(key)) {
        gesture.drag = kDragPress;
        return;
    }
    if (selected) {
        // Changing the selection now would break up a group about to be moved, so the release does
        // it. Option takes precedence over Command and Shift here.
        if (e.option || (!e.command && !e.shift)) aloneOnUp_ = true;
        else toggleOnUp_ = true;
        follow_ = false;
        s.openClipKey(key);
        host_.refresh();
    } else {
        commands_.selectClip(key, (e.command || e.shift) && !e.option);
    }
    gesture.drag = kDragPress;
}

// Tests the fit button first because it lies inside the ruler, then the ruler, and last the strip
// with the Markers above it.
void BoardGestures::pressInHeader(const BoardMouse& e, bool doubleClick, bool atPlayhead) {
    BoardGesture& gesture = g();
    const shell::Rect fit = geo_.fitRect();
    if (shell::Rect{fit.x - 2, fit.y - 2, fit.width + 4, fit.height + 4}.contains(e.point)) return host_.fitSong();
    const shell::Rect ruler = geo_.rulerRect();
    const bool onRuler = e.point.y >= ruler.y - 0.5;
    if (doubleClick && atPlayhead && onRuler) return commands_.openWhatPlays(-1);
    downStep_ = std::max(geo_.stepForX(e.point.x), 0.0);
    rulerPress_ = onRuler;
    if (onRuler) {
        // Selected time is picked up only with Command or Option held; without them a press inside
        // it starts a new range.
        gesture.drag = (e.command || e.option) && geo_.inTime(downStep_) ? kDragTimePress : kDragRangePress;
        return;
    }
    if (e.shift && !e.command) {
        gesture.baseTime = fields().timeSelection;
        // This kind does not wait for the threshold: the Section under the press is selected at
        // once, joined with the time selected before.
        gesture.drag = kDragSections;
        updateSections();
        return;
    }
    const int marker = geo_.markerAt(e.point);
    if (marker < 0) {
        if ((e.command || e.option) && !doubleClick && geo_.inTime(downStep_)) {
            gesture.drag = kDragTimePress;
            // Command without Option makes a Marker if released in place, while Command with a
            // drag moves the time.
            markerOnUp_ = e.command && !e.option;
        } else if (e.command || doubleClick) {
            commands_.createMarkerAt(geo_.gridStepAt(e.point.x));
        } else {
            gesture.drag = kDragRangePress;
        }
        return;
    }
    downMarker_ = marker;
    downOnLine_ = geo_.onMarkerLine(e.point, marker);
    // A jump is armed by pressing the flag's name while the engine plays; pressing the line always
    // picks the Marker for editing.
    markerJump_ = !downOnLine_ && host_.enginePlaying();
    if (doubleClick && downOnLine_) return host_.beginRenameMarker(marker);
    if (markerJump_) commands_.markerPress(marker, true);
    else if (downOnLine_) commands_.selectMarker(marker);
    else commands_.selectMarkerSection(marker);
    gesture.drag = kDragMarkerPress;
}

// Runs in two stages. An armed press waits until the pointer has moved far enough, then turns into
// its drag kind and takes what it needs; from there each event scrolls and updates.
void BoardGestures::mouseDragged(const BoardMouse& e) {
    BoardGesture& gesture = g();
    if (gesture.drag == kDragNone) return;
    gesture.lastPoint = e.point;
    gesture.shift = e.shift;
    gesture.option = e.option;
    command_ = e.command;
    const int kind = gesture.drag;
    // Relies on the numbering: left trim, right trim and grip are 3, 4 and 5. An edge drag has no
    // waiting kind of its own, so a missing base_ marks it as not yet started.
    const bool edge = kind >= kDragTrimLeft && kind <= kDragGrip;
    const bool waiting = kind == kDragPress || kind == kDragCreatePress || kind == kDragEmptyPress ||
                         kind == kDragMarkerPress || kind == kDragTimePress || kind == kDragRangePress ||
                         (edge && !base_);
    if (waiting) {
        const double dx = e.point.x - gesture.downPoint.x, dy = e.point.y - gesture.downPoint.y;
        // A move of (2, 2) is 2.83 points and still counts as a click; (3, 0) starts the drag.
        if (std::hypot(dx, dy) < kDragThreshold) return;
        ControllerState& s = state();
        switch (kind) {
            case kDragPress:
                takeBase();
                gesture.baseSel = s.boardSelection;
                aloneOnUp_ = toggleOnUp_ = false;
                geo_.hover.hovering = false;
                host_.setCursor(kCursorClosedHand);
                s.viewDrag = true;
                gesture.drag = kDragMove;
                break;
            case kDragCreatePress:
                // Drawing out a Clip, moving a Marker and dragging an edge change the live Project
                // on each event, so they open an edit here that the release or Escape closes.
                // Moving Clips or time leaves the Project alone until the release.
                s.beginEdit();
                takeBase();
                gesture.drag = kDragCreate;
                break;
            case kDragEmptyPress: gesture.drag = kDragMarquee; break;
            case kDragMarkerPress:
                // Moving the pointer turns the jump into a Marker drag, so the jump made on the
                // press is withdrawn first.
                if (markerJump_) {
                    commands_.markerPress(-1, false);
                    markerJump_ = false;
                }
                commands_.selectMarker(downMarker_);
                s.beginEdit();
                takeBase();
                gesture.drag = kDragMarker;
                break;
            case kDragTimePress:
                takeBase();
                gesture.baseTime = fields().timeSelection;
                // Decided once per drag; it selects Section dropping or free time moving in
                // updateTime and again at the release.
                gesture.sectionDrag = board::wholeSections(*base_, gesture.baseTime);
                s.viewDrag = true;
                gesture.drag = kDragTime;
                break;
            case kDragRangePress: gesture.drag = kDragRange; break;
            default:
                s.beginEdit();
                takeBase();
                gesture.baseSel = s.boardSelection;
                // Checked against the copy, since updateEdge looks these keys up there throughout
                // the drag.
                gesture.baseSel.sanitize(*base_);
                aloneOnUp_ = false;
                break;
        }
    }
    // Scrolling goes first, so the update converts the pointer's position with the new scroll.
    dragScroll(e.point);
    updateDrag();
}

void BoardGestures::mouseUp(const BoardMouse& e) {
    ControllerState& s = state();
    BoardGesture& gesture = g();
    const int kind = gesture.drag;
    // Cleared before the work below, so calls made from there find no gesture running; `kind`
    // keeps what it was.
    gesture.drag = kDragNone;
    gesture.lastPoint = e.point;
    switch (kind) {
        case kDragPress:
            if (toggleOnUp_) commands_.selectClip(gesture.downKey, true);
            else if (aloneOnUp_) commands_.selectClip(gesture.downKey, false);
            break;
        case kDragMove: {
            // The modifiers at the release count, so the drop is computed once more with them.
            // This has to happen while base_ still exists.
            gesture.shift = e.shift;
            gesture.option = e.option;
            command_ = e.command;
            updateMove();
            dropBase();
            s.boardSelection = gesture.baseSel;
            gesture.cuts.clear();
            gesture.push.clear();
            host_.setCursor(kCursorArrow);
            // A refused drop only shows its hint. Otherwise the edit runs for any shift in Track
            // or Step, and with Option even for none.
            if (gesture.refused) {
                host_.boardHint(gesture.refusal, 1);
                host_.refresh();
            } else if (gesture.ghostDTrack != 0 || gesture.dropStep != 0 || e.option) {
                const int tracks = gesture.ghostDTrack;
                const std::int64_t steps = gesture.dropStep;
                const std::uint32_t mode = dropMode();
                commands_.boardApply(
                    [&](Project& p, workspace::Selection& sel) { return board::move(p, sel, tracks, steps, mode); });
            } else {
                host_.refresh();
            }
            break;
        }
        case kDragTrimLeft:
        case kDragTrimRight:
        case kDragGrip:
            // With a base the Project already holds the result and just the edit needs closing.
            // Without one the threshold was never passed and no edit was opened, so this was a
            // click.
            if (base_) {
                s.endEdit();
                if (!edgeRefusal_.empty()) host_.boardHint(edgeRefusal_, 1);
            } else if (aloneOnUp_) {
                commands_.selectClip(gesture.downKey, false);
            }
            break;
        // A Command press released in place makes a Clip through the same command as a double
        // click.
        case kDragCreatePress: createAt(downTrack_, downStep_); break;
        case kDragCreate:
            dropBase();
            s.endEdit();
            break;
        case kDragEmptyPress: {
            follow_ = false;
            s.boardSelection.clips.clear();
            fields().timeSelection = {};
            fields().markerPick = -1;
            const std::uint32_t grid = geo_.gridUnit();
            // The paste caret goes to the start of the grid cell: with a grid of 4, a press at
            // 10.7 gives 8. The open key below takes the whole Step, 10.
            const auto at = static_cast<std::uint32_t>(grid * std::floor(downStep_ / grid));
            fields().pasteTrack = downTrack_;
            fields().pasteAt = at;
            // A click on an empty row moves the playhead only while nothing plays.
            if (!host_.enginePlaying() && !s.playing) host_.placePlayheadAtSong(static_cast<int>(at));
            s.openClipKey({downTrack_, static_cast<std::uint32_t>(downStep_)});
            host_.refresh();
            break;
        }
        case kDragMarquee:
            if (!s.boardSelection.clips.empty()) s.openClipKey(s.boardSelection.clips.front());
            host_.refresh();
            break;
        case kDragMarkerPress:
            if (markerJump_) commands_.markerPress(downMarker_, false);
            break;
        case kDragMarker:
            if (base_) s.endEdit();
            // markerPick is used instead of downMarker_, because moving past another Marker can
            // change the index. A Marker grabbed by its line stays picked alone.
            if (validMarker(s.project, fields().markerPick) && !downOnLine_)
                commands_.selectMarkerSection(fields().markerPick);
            break;
        case kDragTimePress:
        case kDragRangePress:
            // A click on the ruler places the playhead at its grid cell's start. In the strip it
            // makes a Marker or selects the Section under the press.
            if (rulerPress_) {
                const std::uint32_t grid = geo_.gridUnit();
                host_.placePlayheadAtSong(static_cast<int>(grid * std::floor(downStep_ / grid)));
            } else if (kind == kDragTimePress && markerOnUp_) {
                commands_.createMarkerAt(geo_.gridStepAt(gesture.downPoint.x));
            } else if (kind == kDragRangePress) {
                commands_.selectTime(board::sectionRange(s.project, static_cast<std::int64_t>(downStep_)));
            }
            break;
        case kDragTime: {
            gesture.shift = e.shift;
            gesture.option = e.option;
            command_ = e.command;
            updateTime();
            dropBase();
            gesture.cuts.clear();
            const board::TimeRange range = gesture.baseTime;
            const std::uint32_t mode = dropMode();
            if (gesture.sectionDrag) {
                const std::uint32_t edge = gesture.dropEdge;
                // Dropping Sections at either of their own edges leaves them where they are, so it
                // counts as a change only with Option.
                if (e.option || (edge != range.from && edge != range.to)) {
                    commands_.timeApply(
                        [&](Project& p, board::TimeRange& t) { return board::moveSections(p, t, edge, mode); });
                } else {
                    host_.refresh();
                }
            } else if (e.option || gesture.dropStep != 0) {
                const std::int64_t offset = gesture.dropStep;
                commands_.timeApply(
                    [&](Project& p, board::TimeRange& t) { return board::moveTime(p, t, offset, mode); });
            } else {
                host_.refresh();
            }
            break;
        }
        case kDragRange: updateRange(); break;
        case kDragSections: updateSections(); break;
        default: break;
    }
    // Shared ending for all kinds; the edge and Marker drags release their base here, and for
    // those that already did, dropBase() has no further effect.
    s.viewDrag = false;
    dropBase();
    snapHeld_ = -1;
    host_.redraw();
}

// Undoes what the drag did to the live Project and discards its previews. The kind is cleared
// first, so a second call returns at once.
void BoardGestures::cancelOperation() {
    BoardGesture& gesture = g();
    const int kind = gesture.drag;
    if (kind == kDragNone) return;
    ControllerState& s = state();
    gesture.drag = kDragNone;
    const bool live = (kind >= kDragTrimLeft && kind <= kDragGrip) || kind == kDragCreate || kind == kDragMarker;
    // An edge press that never passed the threshold has no base and opened no edit, so there is
    // nothing to restore or close.
    if (live && base_) {
        s.project = *base_;
        // Dragging may have given the Marker another index; the restored Project has it at the old
        // one.
        if (kind == kDragMarker) fields().markerPick = downMarker_;
        s.changed();
        s.endEdit();
    }
    if (kind == kDragMove) s.boardSelection = gesture.baseSel;
    if (kind == kDragMarkerPress && markerJump_) {
        commands_.markerPress(-1, false);
        markerJump_ = false;
    }
    s.viewDrag = false;
    dropBase();
    gesture.cuts.clear();
    gesture.push.clear();
    snapHeld_ = -1;
    host_.setCursor(kCursorArrow);
    host_.redraw();
    host_.refresh();
}

void BoardGestures::createAt(int track, double step) { commands_.createAt(step, track, geo_.gridUnit()); }

// Speed follows depth into the 24-point band: 10 points in scrolls by 10 per event, at most 24.
// Upward scrolling stops once the pointer is more than 24 points above the rows, while below them
// it continues at any distance.
void BoardGestures::dragScroll(shell::Point p) {
    const shell::Rect r = geo_.rowsRect();
    if (p.x > r.right() - kScrollBand) scrollSections(std::min(p.x - (r.right() - kScrollBand), kScrollBand));
    else if (p.x < r.x + kScrollBand && fields().boardScroll > 0)
        scrollSections(-std::min(r.x + kScrollBand - p.x, kScrollBand));
    if (p.y > r.bottom() - kScrollBand) host_.scrollRowsBy(std::min(p.y - (r.bottom() - kScrollBand), kScrollBand));
    else if (p.y >= r.y - kScrollBand && p.y < r.y + kScrollBand)
        host_.scrollRowsBy(-std::min(r.y + kScrollBand - p.y, kScrollBand));
}

void BoardGestures::scrollSections(double distance) {
    geo_.geometry();
    double& scroll = fields().boardScroll;
    const double most = std::max(geo_.contentWidth() - geo_.content().width, 0.0);
    const double next = std::clamp(scroll + distance, 0.0, most);
    // At either end of the scroll range nothing moves, so no redraw is asked for.
    if (next == scroll) return;
    scroll = next;
    geo_.geometry();
    host_.redraw();
    if (state().bus >= 0) host_.boardScrolled();
}

// Kinds still waiting for the threshold fall to the default. The base checks matter for edge
// drags, which carry their final kind from the press on.
void BoardGestures::updateDrag() {
    switch (g().drag) {
        case kDragMove: updateMove(); break;
        case kDragTrimLeft:
        case kDragTrimRight:
        case kDragGrip:
            if (base_) updateEdge();
            break;
        case kDragCreate: updateCreate(); break;
        case kDragMarquee: updateMarquee(); break;
        case kDragMarker:
            if (base_) updateMarker();
            break;
        case kDragTime:
            if (base_) updateTime();
            break;
        case kDragRange: updateRange(); break;
        case kDragSections: updateSections(); break;
        default: break;
    }
    host_.redraw();
}

// Previews the move without touching the Project: snap the span, let insertStep adjust the offset,
// keep the start at 0 or later, then ask whether the Tracks allow it. The release repeats this and
// applies the values it leaves.
void BoardGestures::updateMove() {
    geo_.geometry();
    BoardGesture& gesture = g();
    if (!base_) return;
    std::uint32_t from = 0, to = 0;
    if (!gesture.baseSel.span(*base_, from, to)) return;
    const double sw = geo_.stepWidthNow();
    gesture.ghostDX = gesture.lastPoint.x - gesture.downPoint.x;
    gesture.ghostDY = gesture.lastPoint.y - gesture.downPoint.y;
    // Counted from the pressed Clip's row, so the selection moves by as many rows as the pointer
    // did.
    gesture.ghostDTrack = geo_.nearestTrack(gesture.lastPoint.y) - downTrack_;
    const board::Snap snap = board::magnet(*base_, gesture.baseSel, from + gesture.ghostDX / sw, to - from,
                                           geo_.gridUnit(), tolerance(), snapHeld_);
    // The target held now goes into the next magnet call; -1 means none is held.
    snapHeld_ = snap.snapped ? snap.target : -1;
    gesture.dropStep = std::max<std::int64_t>(snap.step, 0) - from;
    const std::uint32_t mode = dropMode();
    const std::int64_t offset = board::insertStep(*base_, gesture.baseSel, gesture.ghostDTrack, gesture.dropStep, mode);
    // insertStep may return another offset, so the limit is applied again: a span starting at 8
    // with offset -12 moves by -8, to step 0.
    gesture.dropStep = std::int64_t(from) + offset >= 0 ? offset : -std::int64_t(from);
    const char* refusal = board::moveRefusal(*base_, gesture.baseSel, gesture.ghostDTrack);
    gesture.refused = refusal != nullptr;
    gesture.refusal = refusal ? refusal : "";
    // A refused move must not show cuts or shifts left over from the previous pointer position.
    if (refusal) {
        gesture.cuts.clear();
        gesture.push.clear();
    } else {
        gesture.cuts = board::overwritten(*base_, gesture.baseSel, gesture.ghostDTrack, gesture.dropStep, mode);
        gesture.push = board::pushed(*base_, gesture.baseSel, gesture.ghostDTrack, gesture.dropStep, mode);
    }
}

void BoardGestures::updateEdge() {
    geo_.geometry();
    ControllerState& s = state();
    BoardGesture& gesture = g();
    // Starts over from the copy on each event, since the pointer distance below is measured from
    // the press; applying it to the last result would add it up repeatedly.
    s.project = *base_;
    const int index = workspace::clipIndex(*base_, gesture.downKey);
    if (index < 0) return;
    const Clip clip = base_->clips[index];
    const int kind = gesture.drag;
    const bool inSelection = gesture.baseSel.contains(gesture.downKey);
    // Option on an edge of a repeating Clip trims its Pattern; this and the grip act on the
    // pressed Clip alone, while plain trims act on the whole selection.
    const bool patternTrim = kind != kDragGrip && gesture.option && clip.repeats != 0;
    workspace::Selection acting;
    acting.clips = {gesture.downKey};
    if (inSelection && !patternTrim && kind != kDragGrip) acting = gesture.baseSel;
    const double d = (gesture.lastPoint.x - gesture.downPoint.x) / geo_.stepWidthNow();
    const bool shift = gesture.shift && kind != kDragTrimLeft;
    const double grid = geo_.gridUnit();
    workspace::ClipKey pressed = gesture.downKey;
    edit::Result r;
    if (kind == kDragGrip) {
        // Where the Pattern's first pass would end under the pointer. Start 32, offset 4 and a
        // 16-Step Pattern give 44; pulled 4 Steps right it is 48, and the length becomes 48 + 4 -
        // 32 = 20, kept within 1 to 1024.
        const double end = double(clip.start) + patternLength(*base_, clip.track, clip.pattern) - clip.offset + d;
        const board::Snap snap = board::magnet(*base_, acting, end, 0, grid, tolerance(), snapHeld_);
        snapHeld_ = snap.snapped ? snap.target : -1;
        const auto length =
            static_cast<int>(std::clamp<std::int64_t>(snap.step + clip.offset - std::int64_t(clip.start), 1, 1024));
        r = board::setPatternLength(s.project, clip.track, clip.pattern, length, shift);
    } else {
        const bool right = kind == kDragTrimRight;
        // The Song step of the dragged edge. trimPattern takes the snapped step itself, setEdges
        // the distance from this edge.
        const std::int64_t e = std::int64_t(clip.start) + (right ? clip.length : 0);
        const board::Snap snap = board::magnet(*base_, acting, double(e) + d, 0, grid, tolerance(), snapHeld_);
        snapHeld_ = snap.snapped ? snap.target : -1;
        if (patternTrim) {
            r = board::trimPattern(s.project, pressed, right,
                                   static_cast<std::uint32_t>(std::max<std::int64_t>(snap.step, 0)), shift);
            if (r.ok) acting.clips = {pressed};
        } else {
            // A key contains the Clip's start, so a left trim changes it. The pressed Clip is
            // found again by its place in the list, not by its old key.
            const auto at = std::find(acting.clips.begin(), acting.clips.end(), gesture.downKey);
            const std::size_t place = static_cast<std::size_t>(at - acting.clips.begin());
            workspace::Selection changed = acting;
            r = board::setEdges(s.project, changed, right, snap.step - e, shift, gesture.option);
            if (r.ok) {
                acting = changed;
                if (place < acting.clips.size()) pressed = acting.clips[place];
            }
        }
    }
    edgeRefusal_ = r.ok ? "" : (r.message ? r.message : "");
    // After a refusal the keys go back to those of the press, which is what the copy contains.
    if (!r.ok) {
        pressed = gesture.downKey;
        acting.clips = {gesture.downKey};
        if (inSelection && !patternTrim && kind != kDragGrip) acting = gesture.baseSel;
    }
    s.boardSelection = acting;
    if (r.ok && workspace::clipIndex(s.project, pressed) >= 0) s.openClip = pressed;
    gesture.edgeKey = pressed;
    s.changed();
}

// Spans from the pressed grid cell to the grid line nearest the pointer. With a grid of 4 and a
// press at 9.5, the cell is 8 to 12; pulling to 17 gives 8 to 16, pulling left to 3 gives 4 to 12.
void BoardGestures::updateCreate() {
    geo_.geometry();
    ControllerState& s = state();
    s.project = *base_;
    const std::int64_t grid = geo_.gridUnit();
    const auto pressed = static_cast<std::int64_t>(downStep_);
    const std::int64_t cell = grid * (pressed / grid);
    const std::int64_t line = grid * static_cast<std::int64_t>(std::llround(pointerStep() / double(grid)));
    const double x = g().lastPoint.x, pressX = g().downPoint.x;
    std::int64_t start = cell, end = cell + grid;
    if (x < pressX && line <= cell) start = line;
    if (x >= pressX && line > cell + grid) end = line;
    // Limits the Clip to the gap around the pressed Step in the copy; the Clip made by the
    // previous event is not in there and cannot get in the way.
    const auto gap = board::gapAt(*base_, downTrack_, static_cast<std::uint32_t>(pressed));
    start = std::max<std::int64_t>(start, gap.first);
    end = std::min<std::int64_t>(end, gap.second);
    // A span squeezed to nothing still gets one Step.
    if (end <= start) end = start + 1;
    workspace::ClipKey key;
    if (board::createSpan(s.project, downTrack_, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end),
                          &key)
            .ok) {
        s.boardSelection.clips = {key};
        s.openClip = key;
    }
    s.changed();
}

// Rebuilds the selection on each event, so Clips the box no longer touches drop out again; with
// Shift it starts from the selection at the press.
void BoardGestures::updateMarquee() {
    geo_.geometry();
    ControllerState& s = state();
    const shell::Rect box = marqueeRect().intersected(geo_.rowsRect());
    workspace::Selection sel;
    if (marqueeAdd_) sel = g().baseSel;
    const Project& p = s.project;
    const int tracks = activeTrackCount(p);
    for (int i = 0; i < std::min<int>(p.clipCount, kMaxClips); ++i) {
        const Clip& c = p.clips[i];
        if (c.track >= tracks) continue;
        const shell::Rect r = geo_.clipRect(c);
        // Each Clip is shrunk by 2 points at top and bottom, so a box that just grazes a row does
        // not take its Clips.
        if (!shell::Rect{r.x, r.y + 2, r.width, r.height - 4}.intersects(box)) continue;
        if (!sel.contains(keyOf(c))) sel.clips.push_back(keyOf(c));
    }
    sel.sanitize(p);
    s.boardSelection = sel;
    fields().timeSelection = {};
    fields().markerPick = -1;
    host_.refresh();
}

void BoardGestures::updateMarker() {
    geo_.geometry();
    ControllerState& s = state();
    if (!validMarker(*base_, downMarker_)) return;
    const double d = (g().lastPoint.x - g().downPoint.x) / geo_.stepWidthNow();
    const board::Snap snap =
        board::magnet(*base_, {}, base_->markers[downMarker_].at + d, 0, geo_.gridUnit(), tolerance(), snapHeld_);
    snapHeld_ = snap.snapped ? snap.target : -1;
    // The move is tried on a second copy, so a refused position leaves the Marker at the last one
    // that worked. The copy is kept for the following events.
    if (!scratch_) scratch_ = std::make_unique<Project>();
    *scratch_ = *base_;
    // Works on a local index because moveMarker may change it; downMarker_ must go on naming the
    // Marker in base_.
    int index = downMarker_;
    if (board::moveMarker(*scratch_, index, static_cast<std::uint32_t>(std::max<std::int64_t>(snap.step, 0))).ok) {
        s.project = *scratch_;
        fields().markerPick = index;
    }
    s.changed();
}

// Whole Sections look for a drop edge between Sections; other time snaps like Clips and previews
// what it would overwrite. Neither changes the Project.
void BoardGestures::updateTime() {
    geo_.geometry();
    BoardGesture& gesture = g();
    const board::TimeRange range = gesture.baseTime;
    if (emptyRange(range)) return;
    gesture.ghostDX = gesture.lastPoint.x - gesture.downPoint.x;
    const double d = gesture.ghostDX / geo_.stepWidthNow();
    const std::int64_t length = std::int64_t(range.to) - range.from;
    if (gesture.sectionDrag) {
        gesture.cuts.clear();
        snapHeld_ = -1;
        gesture.dropEdge = board::sectionDrop(*base_, range, range.from + d, gesture.option);
        gesture.dropStep = std::int64_t(gesture.dropEdge) - range.from;
        // Without Option the Sections leave their old place, so a drop further right lands earlier
        // by their length. Sections 16 to 32 dropped at 48 start at 32, a shift of 16.
        if (!gesture.option && gesture.dropEdge > range.from) gesture.dropStep -= length;
        return;
    }
    workspace::Selection every;
    const Project& b = *base_;
    for (int i = 0; i < std::min<int>(b.clipCount, kMaxClips); ++i) every.clips.push_back(keyOf(b.clips[i]));
    const board::Snap snap =
        board::magnet(b, every, range.from + d, double(length), geo_.gridUnit(), tolerance(), snapHeld_);
    snapHeld_ = snap.snapped ? snap.target : -1;
    // The range cannot start before step 0: one that begins at 8 moves left by 8 at most.
    gesture.dropStep = std::max<std::int64_t>(snap.step, 0) - range.from;
    gesture.cuts = board::timeOverwritten(b, range, gesture.dropStep, dropMode());
}

// Both ends round to the nearest grid line, in either drag direction. With a grid of 4, a drag
// from 9 to 9.8 rounds to 8 and 8, an empty range.
void BoardGestures::updateRange() {
    geo_.geometry();
    const double grid = geo_.gridUnit();
    const double a = downStep_, b = pointerStep();
    const auto snapped = [grid](double v) { return static_cast<std::uint32_t>(grid * std::round(v / grid)); };
    commands_.selectTime({snapped(std::min(a, b)), snapped(std::max(a, b))});
}

// Joins the Sections under the press and the pointer with the time selected before the press. With
// Sections 0 to 16 and 16 to 32, pressing at 20 and dragging to 5 selects 0 to 32.
void BoardGestures::updateSections() {
    geo_.geometry();
    const Project& p = state().project;
    const board::TimeRange a = board::sectionRange(p, static_cast<std::int64_t>(downStep_));
    const board::TimeRange b = board::sectionRange(p, static_cast<std::int64_t>(pointerStep()));
    board::TimeRange range{std::min(a.from, b.from), std::max(a.to, b.to)};
    const board::TimeRange was = g().baseTime;
    if (!emptyRange(was)) range = {std::min(range.from, was.from), std::max(range.to, was.to)};
    const board::TimeRange now = fields().timeSelection;
    // The command runs only when the range differs, not on every pointer event inside one Section.
    if (range.from != now.from || range.to != now.to) commands_.selectTime(range);
}

}  // namespace kelvo::app
