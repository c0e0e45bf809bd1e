// The row under the piano roll in the controller: the Keys and Lanes tabs, the keyboard's Chord
// and octave controls, the "+ Lane" button and its menu, the strip's resize gap and the choice of
// the band the strip shows, answered from the controller's state.
#include "app/controller_strip.h"

#include <QAction>
#include <QFontMetricsF>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "app/band_menu.h"
#include "app/band_strip.h"
#include "app/instrument_layout.h"
#include "app/pixel_rect.h"
#include "model/arena.h"

namespace kelvo {

namespace {

// The tags under which the tabs and "+ Lane" are registered; action() answers these three and
// leaves the Note, Chord and octave tags below to other code.
constexpr int kKeysTab = 2780, kLanesTab = 2781, kLaneAdd = 2790;
constexpr int kNoteButton = 2140, kChordButton = 913, kOctaveDown = 16, kOctaveUp = 17;
// The keyboard is 64 points high. The same number stands in for the strip's height while there are
// no roll gestures to ask.
constexpr double kKeysHeight = 64, kTabHeight = 27;
constexpr const char* kLanesTip =
    "Lanes\nThe Track's values over time: VELOCITY, each Lane (purple) with the Notes' Locks (orange).\nTouch a knob "
    "to show its band; + Lane adds one.";
constexpr const char* kKeysBusTip = "Keys\nA bus row has no Notes to play.\nOpen a Track for Keys.";
constexpr const char* kNoteTip = "Note\nEach key plays a single note.";
constexpr const char* kOctaveDownTip = "Oct − [Z]\nMoves the keyboard an octave down.";
constexpr const char* kOctaveUpTip = "Oct + [X]\nMoves the keyboard an octave up.";

// The track number is checked before it indexes the array, so a number out of range counts as no
// drum Track.
bool drums(const app::ControllerState& s) {
    return s.track >= 0 && s.track < kMaxTracks &&
           s.project.tracks[std::size_t(s.track)].kind == std::uint8_t(TrackKind::DRUMS);
}

// Submenus are filled by recursion with the same callback, so a tag reaches it from whatever depth
// it was chosen. The callback is copied into each connection because the menu outlives this call.
// An item with a negative tag is shown but not connected, so choosing it does nothing.
void fillMenu(QMenu* menu, const std::vector<app::LaneMenuItem>& items, const std::function<void(int)>& chosen) {
    for (const app::LaneMenuItem& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        if (!item.submenu.empty()) {
            fillMenu(menu->addMenu(QString::fromStdString(item.title)), item.submenu, chosen);
            continue;
        }
        QAction* a = menu->addAction(QString::fromStdString(item.title));
        a->setEnabled(item.enabled);
        // An item that is not checked stays a plain action without a check box. The menu is built
        // anew for each opening, so a toggle made by clicking has nothing to carry over.
        a->setCheckable(item.checked);
        a->setChecked(item.checked);
        a->setData(item.tag);
        if (item.tag >= 0) QObject::connect(a, &QAction::triggered, menu, [chosen, tag = item.tag] { chosen(tag); });
    }
}

}  // namespace

KelvoController::RollLink::UnderRoll::UnderRoll(KelvoController& c, RollLink& roll) : c_(c), roll_(roll) {}

// Order matters here: Note must exist before it can be joined with Chord, and both tips must be
// set before the join, which copies them.
void KelvoController::RollLink::UnderRoll::create() {
    c_.removeControl(kKeysTab);
    c_.removeControl(kLanesTab);
    c_.removeControl(kLaneAdd);
    c_.registerControl(kKeysTab, c_.kit_.segmentButton("Keys", kKeysTab, true, false));
    c_.registerControl(kLanesTab, c_.kit_.segmentButton("Lanes", kLanesTab, false, true));
    c_.registerControl(kLaneAdd, c_.kit_.segmentButton("+ Lane", kLaneAdd, true, true));
    if (app::TaggedControl* lanes = c_.controls_.count(kLanesTab) ? c_.controls_.at(kLanesTab) : nullptr)
        lanes->setTip(kLanesTip);
    // Note and Chord are one joined pair; Chord's chevron opens the Key menu.
    if (!c_.controls_.count(kNoteButton)) {
        const MadeControl note = c_.button("Note", kNoteButton);
        if (note.control) note.control->setTip(kNoteTip);
    }
    for (const auto& [tag, tip] : {std::pair{kOctaveDown, kOctaveDownTip}, std::pair{kOctaveUp, kOctaveUpTip}})
        if (const auto it = c_.controls_.find(tag); it != c_.controls_.end() && it->second) it->second->setTip(tip);
    // This replaces both controls, so the chevron is set on the new Chord control afterwards; set
    // before, it would be lost with the old one.
    joinSegments({kNoteButton, kChordButton});
    if (const auto it = c_.controls_.find(kChordButton); it != c_.controls_.end() && it->second)
        it->second->setChevron(true);
    // The readout has no tag and is not in the controller's table, so this class holds it itself.
    // It stays hidden until apply() finds a place for it.
    if (!readout_) {
        readout_ = c_.label("C3");
        if (readout_) {
            readout_->setToolTip("Octave\nThe keyboard's lowest C.");
            readout_->setAccessibleName("Keyboard octave");
            readout_->hide();
        }
    }
    // The keyboard shows at launch; the choice is not saved.
    roll_.editing_.stripVisible = false;
}

// Joining means building again: a segment's position in its row is fixed when the kit makes it.
// For {Note, Chord}, Note is made as first and not last, Chord as last and not first. Title, tip
// and accessible name carry over; lit state, enabled state and chevron do not, so a caller that
// needs them sets them afterwards.
void KelvoController::RollLink::UnderRoll::joinSegments(const std::vector<int>& tags) {
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const int tag = tags[i];
        std::string title, tip;
        QString accessible;
        // Everything worth keeping is copied out before removeControl, after which the old control
        // must not be read.
        if (const auto it = c_.controls_.find(tag); it != c_.controls_.end() && it->second) {
            title = it->second->title();
            tip = it->second->tip();
        }
        if (QWidget* old = c_.controlWidget(tag)) accessible = old->accessibleName();
        c_.removeControl(tag);
        const MadeControl made = c_.kit_.segmentButton(title, tag, i == 0, i + 1 == tags.size());
        c_.registerControl(tag, made);
        if (!made.control) continue;
        if (!tip.empty()) made.control->setTip(tip);
        if (!accessible.isEmpty()) made.control->setAccessibleLabel(accessible.toStdString());
    }
}

// A bus row has no keyboard to show, so it forces the strip. The user's own choice is left as it
// was and holds again when a Track is selected.
bool KelvoController::RollLink::UnderRoll::stripVisible() const {
    return roll_.editing_.stripVisible || c_.state_->bus >= 0;
}

double KelvoController::RollLink::UnderRoll::stripHeight() {
    app::RollGestures* g = gestures();
    return g ? g->strip().stripHeight() : kKeysHeight;
}

double KelvoController::RollLink::UnderRoll::stripMost() {
    app::RollGestures* g = gestures();
    return g ? g->strip().stripMost() : kKeysHeight;
}

std::vector<std::pair<QWidget*, app::layout::Rect>> KelvoController::RollLink::UnderRoll::layout(
    const app::layout::Rect& frame) {
    // The frame is remembered so that refresh() can place the row again between window layouts.
    // The widgets get their geometry from whoever applies the result, and a widget of this row
    // left out of it is hidden by apply().
    frame_ = frame;
    laidOut_ = true;
    Places out;
    const app::ControllerState& s = *c_.state_;
    const bool visible = stripVisible(), track = s.bus < 0;
    app::RollGestures* g = gestures();
    // The strip's height is the user's, kept between 64 points and what the roll has room for.
    if (g && g->strip().stripSet != c_.gapSizing().stripSet) {
        g->strip().stripSet = c_.gapSizing().stripSet;
        // The notes end and the strip begins elsewhere (the gap's drag): the roll draws again.
        if (roll_.roll_) c_.kit_.refreshRoll(roll_.roll_);
    }
    // The height of the band under the tab row: the strip's when it shows, else the keyboard's.
    const double a = visible && g ? g->strip().stripHeightIn(frame.height) : kKeysHeight;
    // The strip is drawn inside the roll's widget, which then takes the whole frame, while the
    // keyboard is a widget of its own and takes 64 points off the bottom. A frame 400 high leaves
    // the roll 336. The clamp keeps the height from going negative in a frame lower than the
    // keyboard.
    rollFrame_ =
        visible ? frame : app::layout::Rect{frame.x, frame.y, frame.width, std::max(frame.height - kKeysHeight, 0.0)};
    if (roll_.roll_) out.emplace_back(roll_.roll_.data(), rollFrame_);
    if (!visible && roll_.piano_)
        out.emplace_back(roll_.piano_.data(),
                         app::layout::Rect{frame.x, frame.y + frame.height - kKeysHeight, frame.width, kKeysHeight});
    gap_ = {};
    // With a bus row open no tabs, key controls or gap are placed, and the gap stays the empty one
    // set above.
    if (track) {
        // 31 is the tab height of 27 and 4 points of air above the band. In a frame 400 high with
        // the keyboard showing, the row starts at 400 - 64 - 31 = 305 and ends at 332, and the
        // keyboard begins at 336.
        const double y = frame.y + frame.height - a - 31;
        const app::layout::Rect keys{frame.x, y, 52, kTabHeight}, lanes{frame.x + 52, y, 60, kTabHeight};
        if (QWidget* w = c_.controlWidget(kKeysTab)) out.emplace_back(w, keys);
        if (QWidget* w = c_.controlWidget(kLanesTab)) out.emplace_back(w, lanes);
        const double x0 = lanes.right() + 8;
        // The size before the call marks where the key controls begin in the list, so the loop
        // below finds their left edge. For a drum Track nothing is added and the gap runs to the
        // frame's right side.
        const std::size_t before = out.size();
        placeKeyControls(out, x0, y, kTabHeight);
        // The gap reaches from the tabs to the keyboard's controls, 35 points high round the tabs.
        double right = frame.x + frame.width;
        for (std::size_t i = before; i < out.size(); ++i) right = std::min(right, out[i].second.x);
        // The gap keeps 8 points clear on both sides and exists only if some width is left. With a
        // frame from 0 to 800 and no key controls, x0 is 120 and the width 800 - 8 - 120 = 672. It
        // starts 4 points above the tabs, which centres its 35 points on their 27.
        if (visible && x0 < right - 8) gap_ = {x0, y - std::round((35 - kTabHeight) / 2), right - 8 - x0, 35};
    }
    if (g) {
        // The gestures get the roll's new size before the button is asked for. The button's frame
        // comes back relative to the roll, so the roll's origin is added to it.
        g->setBounds(rollFrame_.width, rollFrame_.height);
        const app::LaneAddButton add = app::laneAddButton(g->strip());
        if (add.shown)
            if (QWidget* w = c_.controlWidget(kLaneAdd))
                out.emplace_back(w, app::layout::Rect{rollFrame_.x + add.frame.x, rollFrame_.y + add.frame.y,
                                                      add.frame.width, add.frame.height});
        if (const auto it = c_.controls_.find(kLaneAdd); add.shown && it != c_.controls_.end() && it->second) {
            it->second->setEnabled(add.enabled);
            if (it->second->tip() != add.tip) it->second->setTip(add.tip);
        }
    }
    return out;
}

// Places the controls from the right edge leftwards and gives way in two stages when they would
// pass x0: first the octave readout goes, then the octave buttons shrink from 56 to 28 points. A
// drum Track gets none of them.
void KelvoController::RollLink::UnderRoll::placeKeyControls(Places& out, double x0, double y, double height) {
    const app::ControllerState& s = *c_.state_;
    if (drums(s)) return;
    QWidget* chord = c_.controlWidget(kChordButton);
    double c = 60;
    if (chord) {
        const app::TaggedControl* control = c_.controls_.count(kChordButton) ? c_.controls_.at(kChordButton) : nullptr;
        // The full title: a segment's detail (" · C maj") takes room too.
        const QString title = QString::fromStdString(control ? control->title() : std::string("Chord"));
        const double full = control ? control->contentWidth(height) : 0;
        // The measured width falls back to the font's when the control reports none. 36 points are
        // added for what surrounds the text, with 60 as the least: a content width of 70.2 gives
        // 71 + 36 = 107.
        c = std::max(std::ceil(full > 0 ? full : QFontMetricsF(chord->font()).horizontalAdvance(title)) + 36, 60.0);
    }
    const double R = frame_.x + frame_.width;
    double o = 56;
    // 60 is Note's 52 and a space of 8; 38 is the readout's 34 and a space of 4. With c = 100 the
    // full row needs 314 points, without the readout 276, and with the narrow buttons 220. The
    // sums here, in the next line and in xp must change together with the offsets used for
    // placing.
    const bool fits = R - (c + 60 + o + 4 + 38 + o) >= x0;
    if (!fits && R - (c + 60 + 56 + 4 + 56) < x0) o = 28;
    const std::string down = o < 56 ? "−" : "Oct −", up = o < 56 ? "+" : "Oct +";
    for (const auto& [tag, title] : {std::pair<int, const std::string&>{kOctaveDown, down}, {kOctaveUp, up}})
        if (const auto it = c_.controls_.find(tag);
            it != c_.controls_.end() && it->second && it->second->title() != title)
            it->second->setTitle(title);
    // Sixteen bytes hold "C" and any int with its sign and terminator.
    char text[16];
    std::snprintf(text, sizeof text, "C%d", s.octave);
    if (readout_ && readout_->property("text").toString() != text) readout_->setProperty("text", QString(text));

    const double xp = R - (c + 60 + o + 4 + (fits ? 38 : 0) + o);
    if (QWidget* note = c_.controlWidget(kNoteButton)) out.emplace_back(note, app::layout::Rect{xp, y, 52, height});
    if (chord) out.emplace_back(chord, app::layout::Rect{xp + 52, y, c, height});
    const double r = xp + 52 + c;
    // The button's left and right edges are both rounded, which puts it on whole points: r = 400.4
    // gives 408 to 464.
    const double downX = std::round(r + 8), downW = std::round(r + 8 + o) - downX;
    if (QWidget* w = c_.controlWidget(kOctaveDown)) out.emplace_back(w, app::layout::Rect{downX, y, downW, height});
    if (fits && readout_)
        out.emplace_back(readout_.data(),
                         app::layout::Rect{std::round(r + 8 + o + 4), std::round(y + (height - 14) / 2), 34, 14});
    const double upX = std::round(r + 8 + o + 4 + (fits ? 38 : 0));
    if (QWidget* w = c_.controlWidget(kOctaveUp))
        out.emplace_back(w, app::layout::Rect{upX, y, std::round(upX + o) - upX, height});
}

// Works from a fixed list of the row's widgets: one with a place is moved and shown, one without
// is hidden. A widget added to layout() must be added here too, or its place is ignored.
void KelvoController::RollLink::UnderRoll::apply(const Places& places) {
    std::vector<QWidget*> mine = {roll_.roll_.data(),
                                  roll_.piano_.data(),
                                  readout_.data(),
                                  c_.controlWidget(kKeysTab),
                                  c_.controlWidget(kLanesTab),
                                  c_.controlWidget(kLaneAdd),
                                  c_.controlWidget(kNoteButton),
                                  c_.controlWidget(kChordButton),
                                  c_.controlWidget(kOctaveDown),
                                  c_.controlWidget(kOctaveUp)};
    // Entries may be null, since a control may not be registered and the roll, keyboard and
    // readout are held by pointers that clear themselves.
    for (QWidget* w : mine) {
        if (!w) continue;
        const auto it = std::find_if(places.begin(), places.end(), [w](const auto& p) { return p.first == w; });
        if (it == places.end()) {
            w->hide();
            continue;
        }
        const QRect q = app::pixelRect(it->second);
        if (w->geometry() != q) w->setGeometry(q);
        w->show();
    }
}

void KelvoController::RollLink::UnderRoll::refresh() {
    const app::ControllerState& s = *c_.state_;
    const bool track = s.bus < 0, visible = stripVisible();
    const auto find = [this](int tag) -> app::TaggedControl* {
        const auto it = c_.controls_.find(tag);
        return it == c_.controls_.end() ? nullptr : it->second;
    };
    if (app::TaggedControl* keys = find(kKeysTab)) {
        // The two tabs light as opposites, so exactly one is lit. With a bus row open that is
        // Lanes, and Keys is disabled with a tip that says why.
        keys->setLit(!visible);
        keys->setEnabled(track);
        const std::string tip = track ? std::string() : kKeysBusTip;
        if (keys->tip() != tip) keys->setTip(tip);
    }
    if (app::TaggedControl* lanes = find(kLanesTab)) lanes->setLit(visible);
    // Before the first layout there is no frame, and applying an empty one would collapse the roll
    // and its controls.
    if (!laidOut_) return;
    // The row stands over the roll's bottom edge.
    apply(layout(frame_));
    for (int tag : {kKeysTab, kLanesTab, kLaneAdd, kNoteButton, kChordButton, kOctaveDown, kOctaveUp})
        if (QWidget* w = c_.controlWidget(tag)) w->raise();
    if (readout_) readout_->raise();
    placeLaneAdd();
}

// Uses the roll's actual geometry instead of the last computed frame, so refresh() calls it after
// apply() has moved the roll. It can also be called alone when only the button may have changed.
void KelvoController::RollLink::UnderRoll::placeLaneAdd() {
    QWidget* button = c_.controlWidget(kLaneAdd);
    app::RollGestures* g = gestures();
    if (!button || !g) return;
    if (!roll_.roll_ || roll_.roll_->isHidden()) {
        button->hide();
        return;
    }
    const QRect at = roll_.roll_->geometry();
    g->setBounds(at.width(), at.height());
    const app::LaneAddButton add = app::laneAddButton(g->strip());
    if (!add.shown) {
        button->hide();
        return;
    }
    const QRect q = app::pixelRect({at.x() + add.frame.x, at.y() + add.frame.y, add.frame.width, add.frame.height});
    if (button->geometry() != q) button->setGeometry(q);
    button->show();
    button->raise();
    if (const auto it = c_.controls_.find(kLaneAdd); it != c_.controls_.end() && it->second) {
        it->second->setEnabled(add.enabled);
        if (it->second->tip() != add.tip) it->second->setTip(add.tip);
    }
}

// Returns true for a tag of this row, and false for others so that the caller can pass them on.
bool KelvoController::RollLink::UnderRoll::action(const app::ActionSender& sender) {
    switch (sender.tag) {
        case kKeysTab:
        case kLanesTab: showBandTab(sender.tag == kLanesTab ? 1 : 0); return true;
        case kLaneAdd: {
            // With backgroundQA set no menu opens, but the request is still noted below.
            if (!c_.options_.backgroundQA)
                if (QWidget* button = c_.controlWidget(kLaneAdd)) {
                    QMenu* menu = laneAddMenu(button->window());
                    // popup() returns while the menu is still open, so the menu deletes itself
                    // when it closes; the next click builds another.
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(button->mapToGlobal(QPoint(0, button->height() + 4)));
                }
            menuAsked_ = true;
            return true;
        }
        default: return false;
    }
}

void KelvoController::RollLink::UnderRoll::showBandTab(int tab) {
    // A bus row ignores the choice. The window is laid out again only when the choice changes, but
    // the refresh always runs and sets the tabs' lights right after a click.
    if (c_.state_->bus < 0 && roll_.editing_.stripVisible != (tab == 1)) {
        roll_.editing_.stripVisible = tab == 1;
        c_.layout();
    }
    c_.refresh();
}

void KelvoController::RollLink::UnderRoll::showStrip() {
    // Read before the choice changes, or the strip would always seem to have been visible. On a
    // bus row it is true already, so the layout below is reached for a Track only.
    const bool was = stripVisible();
    if (c_.state_->bus < 0) roll_.editing_.stripVisible = true;
    if (was) return;
    c_.layout();
    c_.refresh();
}

QMenu* KelvoController::RollLink::UnderRoll::laneAddMenu(QWidget* parent) {
    const app::LaneMenu model = app::laneAddMenu(*c_.state_, roll_.editing_);
    auto* menu = new QMenu(QString::fromStdString(model.title), parent);
    // The callback holds this object, so the menu must not be used after the row is gone. Choosing
    // an item lays the window out again.
    fillMenu(menu, model.items, [this](int tag) {
        app::chooseLaneItem(roll_, tag);
        c_.layout();
    });
    return menu;
}

void KelvoController::RollLink::UnderRoll::chooseLane(int kind, int target) {
    // Both fields are set before the knob is matched and the views refreshed, so that neither
    // works from the band shown before.
    roll_.editing_.laneKind = kind;
    roll_.editing_.laneTarget = target;
    c_.matchKnobToLane();
    c_.refresh();
    // Kind 0 takes any standing hint away. The other kinds explain the mouse, kind 3 without the
    // Alt-drag that locks Notes. On a Track the hint points at the Lanes tab; a bus row does not
    // show that tab, so the hint goes to the roll.
    if (kind == 0) {
        c_.hideHint();
    } else if (c_.state_->bus < 0) {
        c_.controlHint(kind == 3 ? "Click adds a Point · drag moves it · Ctrl-drag draws by hand"
                                 : "Click adds a Point · Ctrl-drag draws by hand · Alt-drag locks the Notes",
                       kLanesTab, 0);
    } else {
        c_.rollHint("Click adds a Point · drag moves it · Ctrl-drag draws by hand", 0);
    }
}

}  // namespace kelvo
