// The instrument face: its controls made once, every pane placed by the instrument layout, the
// rows scrolled as one list, the three gaps dragged, the surface kept in step with the Project,
// the open bus and Moves, and the Track rename in place.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/bus_panel.h"
#include "app/controller_board.h"
#include "app/controller_drafts.h"
#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/controller_strip.h"
#include "app/gap_settings.h"
#include "app/instrument_layout.h"
#include "app/kelvo_controller.h"
#include "app/move_slots.h"
#include "app/pixel_rect.h"
#include "app/stored_settings.h"
#include "app/surface_refresh.h"
#include "app/track_rename.h"
#include "app/type_size.h"
#include "model/registry.h"

namespace kelvo {

using app::layout::Rect;

namespace {

constexpr const char* kStepTip = "Step\nHold it and play notes to add or remove them.\nA click latches it for editing.";
constexpr const char* kMuteTip = "Mute\nSilences this Track.";
constexpr const char* kSoloTip = "Solo\nOnly the soloed Tracks play.";
constexpr const char* kMasterTip =
    "Master [−]\nThe output: LEVEL, COMP, SATURATE, CEILING and EQ.\nIts values show in the column, its Lanes under "
    "the "
    "roll.";
constexpr const char* kMoveTip =
    "Move\nAn effect on the whole mix: its strength is drawn over the Song.\nIts kind is in the column's "
    "header.\nRight-click or Delete removes it.";
constexpr const char* kSpeakerTip = "Speaker\nMutes everything the app plays.";
constexpr const char* kAddTrackTip =
    "Add a Track\nAdds one after the open Track, up to sixteen.\nRight-click a Track to rename, move, delete or change "
    "its kind.\n[Shift]-click or [Ctrl]-click selects several Tracks.";

// The first line of the result holds the name and the shortcut key: sendTip("I", "9") begins "Send
// effect I [9]", with the shared text below it.
std::string sendTip(const char* numeral, const char* key) {
    return std::string("Send effect ") + numeral + " [" + key +
           "]\nEvery Track's SEND reaches it.\nIts type is in the column's header.\nIts values are in the Pins and in "
           "Find a parameter…";
}

// The overlay panels mark their surface with this property (the views' theme sets it).
bool onOverlaySurface(const QWidget* view) {
    // The walk starts at the view itself, so a view that carries the property counts as its own
    // overlay. A widget without the property reads as false, and the search goes on to its parent.
    for (const QWidget* up = view; up; up = up->parentWidget())
        if (up->property("kelvoOverlaySurface").toBool()) return true;
    return false;
}

// The tag is the number the button is registered under; placeFace, refreshWorkspace and action()
// all find the button by it.
struct TransportButton {
    int tag;
    const char* icon;
    const char* tip;
};

// The order here is only the order of creation. Each button gets its position from placeFace by
// tag, so a new entry needs a place there as well, or the visibility sweep in layoutInstrument
// leaves it hidden.
constexpr TransportButton kTransport[] = {
    {2100, "rewind", "Rewind\nBack to the Marker before the Playhead.\nWhile stopped, back to the start."},
    {2101, "forward", "Forward\nOn to the next Marker.\nWorks while a Song with Markers plays."},
    {2, "stop", "Stop\nStops and goes back to where Play started.\nAgain: back to the start."},
    {1, "play", "Play [Space]\nPlays from the Playhead.\nWhile playing, it pauses."},
    {3, "record",
     "Record [R]\nRecords the keys as Notes and knob moves into Lanes.\nIt records while the Song plays.\nRight-click "
     "to "
     "record only notes or only knob moves.\nEach loop is one Undo step."},
    {2102, "loop",
     "Loop [Ctrl+L]\nLoops the lit time on the ruler: the selected time,\nor a Clip you double-click. Selecting Clips "
     "keeps it.\nOff, the Song plays once."},
    {924, "follow",
     "Follow\nThe Board and the roll go with the Playhead:\nthe roll opens the Clip playing on the open "
     "Track.\nScrolling, zooming or a click in either turns it off."},
    {4, "metronome", "Metronome"},
    {5, "count-in", "Count-in\nOne bar before recording starts."},
};

// The TRACKS and EFFECTS headings: the label's face at 13 points.
QFont headingFont(const QWidget& label) {
    // Only the family is carried over from the label; its own size, weight and style are dropped.
    QFont font(label.font().family());
    app::setTypeSize(font, 13);
    return font;
}

}  // namespace

// Holds what the instrument face needs between calls: views, last computed frames, scroll offset
// and the open rename. It also implements four host interfaces, through which the app:: helpers
// reach the controller. It keeps a plain reference to the controller, so it must not be used after
// the controller is gone.
class KelvoController::Face : public app::layout::GapHost,
                              public app::SurfaceRows,
                              public app::MoveHost,
                              public app::RenameHost {
public:
    // Members are built in declaration order, so sizing exists when drags receives it. Keep sizing
    // declared above drags.
    explicit Face(KelvoController& c) : c_(c), drags(sizing, *this) {}

    KelvoController& c_;
    app::layout::GapSizing sizing;
    app::layout::HeaderPlace header;
    app::layout::GapDrags drags;
    app::layout::InstrumentFrames frames;
    // How far the row list is scrolled down. Callers may write a value out of range and then call
    // placeRows, which clamps it.
    double rowScroll = 0;
    // The row followOpenRow last brought into view. -1 matches no row, so the next refresh reveals
    // the open one again.
    int revealedRow = -1;
    MadeList list;
    // These pointers turn null by themselves when Qt deletes the widget, which is why every use
    // tests them first.
    QPointer<QWidget> fade, effectsLabel, tracksLabel, topBar;
    // One index space for the whole list: Tracks from 0, the two send effects and the Master from
    // kFirstBusRow, Moves from kFirstMoveRow. rowFrames uses the same indexes.
    std::array<QPointer<QWidget>, app::kRowCount> rows{};
    std::array<QPointer<QWidget>, kMaxTracks> trackLevels{};
    std::array<QPointer<QWidget>, 3> busLevels{};
    // Root coordinates of the rows, as the last layout placed them.
    std::array<Rect, app::kRowCount> rowFrames{};
    QPointer<QWidget> rename;
    // Says what the open field renames: a Track by its index, a macro from kMacroRenameFirst up,
    // -1 when no field is open.
    int renameTag = -1;
    // The widget that had the focus before the rename; endRename hands the focus back to it.
    QPointer<QWidget> renameReturn;
    // The widgets placed in the current layout pass. It is cleared at the start of each pass, and
    // the pointers are only compared, not followed.
    std::set<QWidget*> shown;
    // How many layout passes are running inside one another; it stops the layout and the surface
    // refresh from calling each other without end.
    int depth = 0;

    // Moving a widget also marks it as shown for this pass, even when its geometry has not
    // changed. A null widget is ignored, so optional controls can be passed without a test.
    void place(QWidget* w, const Rect& r) {
        if (!w) return;
        const QRect q = app::pixelRect(r);
        if (w->geometry() != q) w->setGeometry(q);
        shown.insert(w);
    }
    void place(int tag, const Rect& r) { place(c_.controlWidget(tag), r); }

    // GapHost
    app::layout::GapRects gapRects() override {
        // Without a roll the third gap is an empty rectangle.
        return {frames.columnGap, frames.rowsGap, c_.rollLink_ ? c_.rollLink_->underRoll().stripGap() : Rect{}};
    }
    Rect rowsViewport() override { return frames.rowsViewport; }
    // The strip under the roll is the roll's.
    double stripHeight() override { return c_.rollLink_ ? c_.rollLink_->underRoll().stripHeight() : 64; }
    double stripMost() override { return c_.rollLink_ ? c_.rollLink_->underRoll().stripMost() : 64; }
    void layout() override { c_.layout(); }
    void saveGaps() override { c_.saveGaps(); }
    void placeWindowButtons() override { c_.placeWindowButtons(); }
    void showCursor(app::layout::GapCursor g) override {
        // A vertical gap is dragged sideways, so it gets the horizontal split cursor.
        if (QWidget* root = c_.kit_.root()) root->setCursor(g.vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    }
    void arrowCursor() override {
        if (QWidget* root = c_.kit_.root()) root->unsetCursor();
    }

    // SurfaceRows
    void setRowShown(int row, bool on) override {
        if (row < 0 || row >= app::kRowCount || !rows[row]) return;
        rows[row]->setVisible(on);
        if (row < kMaxTracks) {
            // A Track's button, mute and solo follow its row: row 3 switches tags 203, 403 and
            // 503.
            for (int tag : {200 + row, 400 + row, 500 + row})
                if (QWidget* w = c_.controlWidget(tag)) w->setVisible(on);
            // The fader stays hidden while its Track is being renamed, because the rename field
            // takes its room.
            if (trackLevels[row]) trackLevels[row]->setVisible(on && !(rename && renameTag == row));
        }
    }
    bool rowShown(int row) const override {
        // isHidden() reports the row's own state. isVisible() would also be false whenever a
        // parent is not on screen, such as before the window opens.
        return row >= 0 && row < app::kRowCount && rows[row] && !rows[row]->isHidden();
    }
    void setRowLook(int row, bool selected, bool marked) override {
        if (row >= 0 && row < app::kRowCount && rows[row]) c_.kit_.setRowLook(rows[row], selected, marked);
    }

    // MoveHost
    void hint(const std::string& text, int tag, int kind) override { c_.controlHint(text, tag, kind); }
    void rollHint(const std::string& text, int kind) override { c_.rollHint(text, kind); }
    void beep() override { c_.beep(); }
    void openMove(int slot) override { c_.openMove(slot); }

    // RenameHost
    void trackHint(const std::string& text, int track, int kind) override { c_.trackHint(text, track, kind); }
};

// Made on first use. Methods that call face() create it, while those that test face_ do nothing
// until it exists.
KelvoController::Face& KelvoController::face() {
    if (!face_) face_ = std::make_shared<Face>(*this);
    return *face_;
}

const app::layout::InstrumentFrames& KelvoController::frames() { return face().frames; }
app::layout::GapSizing& KelvoController::gapSizing() { return face().sizing; }
app::layout::HeaderPlace& KelvoController::header() { return face().header; }
double KelvoController::rowScroll() { return face().rowScroll; }
QWidget* KelvoController::rowView(int row) {
    // Gives null for an index outside the list as well as for a row that has not been made.
    return row >= 0 && row < app::kRowCount ? face().rows[std::size_t(row)].data() : nullptr;
}
QWidget* KelvoController::renameFieldView() { return face().rename; }

void KelvoController::removeControl(int tag) {
    // Widgets are matched by their "tag" property. The emptied pointer stays in the vector as a
    // null entry, so loops over madeWidgets_ have to test each one.
    for (QPointer<QWidget>& made : madeWidgets_)
        if (made && made->property("tag").toInt() == tag) {
            made->hide();
            made->setParent(nullptr);
            // Deletion waits for the event loop, so a button can be removed while it is still
            // handling its own click.
            made->deleteLater();
            made = nullptr;
        }
    // Both lookups forget the tag at once, or controlWidget and controls_ could hand out a widget
    // that is about to be deleted.
    controlIndex_.erase(tag);
    controls_.erase(tag);
}

// Each tag is removed before it is registered, so running this again replaces the buttons and does
// not leave two under one number.
void KelvoController::createWorkspaceControls() {
    for (const TransportButton& b : kTransport) {
        removeControl(b.tag);
        registerControl(b.tag, kit_.iconButton(b.icon, b.tag, b.tip));
    }
    removeControl(2106);
    const MadeControl add = kit_.iconButton("plus", 2106, kAddTrackTip);
    kit_.setIconButtonLook(add, 6, false, false);
    registerControl(2106, add);
    attachRecordMenu();
    Face& f = face();
    f.tracksLabel = label("TRACKS");
    if (f.tracksLabel) f.tracksLabel->setFont(headingFont(*f.tracksLabel));
}

void KelvoController::createInstrumentControls() {
    Face& f = face();
    f.topBar = kit_.topBar();
    button("File…", 923);
    // Sixteen step keys, tags 1100 to 1115.
    for (int k = 0; k < 16; ++k) {
        removeControl(1100 + k);
        const MadeControl key = kit_.stepButton(1100 + k);
        if (key.control) key.control->setTip(kStepTip);
        registerControl(1100 + k, key);
    }
    // The list comes before the rows because every row is created inside its content widget.
    f.list = kit_.trackList();
    f.fade = kit_.rowFade();
    // All rows up to kMaxTracks are made now, whatever the Project holds; the layout shows only
    // those in use, so adding a Track creates no widgets.
    for (int i = 0; i < kMaxTracks; ++i) {
        QWidget* row = kit_.trackRow(i, f.list.content);
        f.rows[std::size_t(i)] = row;
        removeControl(200 + i);
        const std::string title = app::utf8OrQuestion(state_->project.tracks[std::size_t(i)].name.data(), 16);
        registerControl(200 + i, kit_.trackChoice(title, 200 + i, i, row));
        f.trackLevels[std::size_t(i)] = kit_.trackLevel(i, row);
        removeControl(400 + i);
        const MadeControl mute = kit_.iconButton("sound", 400 + i, kMuteTip);
        // iconButton takes no parent, so the button is moved into the row afterwards. From then on
        // its coordinates are relative to the row, and Qt hides a reparented widget until it is
        // shown again, which the layout does.
        if (mute.widget) mute.widget->setParent(row);
        kit_.setIconButtonLook(mute, 3, false, false);
        if (mute.control) mute.control->setAccessibleLabel("Mute " + title);
        registerControl(400 + i, mute);
        removeControl(500 + i);
        const MadeControl solo = kit_.iconButton("solo", 500 + i, kSoloTip);
        if (solo.widget) solo.widget->setParent(row);
        kit_.setIconButtonLook(solo, 3, false, false);
        if (solo.control) solo.control->setAccessibleLabel("Solo " + title);
        registerControl(500 + i, solo);
    }
    f.effectsLabel = label("EFFECTS");
    if (f.effectsLabel) {
        f.effectsLabel->setParent(f.list.content);
        f.effectsLabel->setFont(headingFont(*f.effectsLabel));
    }
    const std::string busTips[3] = {sendTip("I", "9"), sendTip("II", "0"), kMasterTip};
    for (int b = 0; b < 3; ++b) {
        QWidget* row = kit_.trackRow(app::kFirstBusRow + b, f.list.content);
        f.rows[std::size_t(app::kFirstBusRow + b)] = row;
        // rowPress sends 200 + row for these rows, which agrees with 216 + b only while
        // kFirstBusRow is 16.
        const MadeControl choice = kit_.trackChoice("", 216 + b, app::kFirstBusRow + b, row);
        if (choice.control) {
            choice.control->setIconName(b == 2 ? "sends" : "fx");
            choice.control->setTip(busTips[b]);
        }
        registerControl(216 + b, choice);
        f.busLevels[std::size_t(b)] = kit_.busLevel(b, row);
    }
    for (int s = 0; s < app::kMoveSlotCount; ++s) {
        QWidget* row = kit_.trackRow(app::kFirstMoveRow + s, f.list.content);
        // A Move row stays hidden until a layout pass finds its slot in use and places it.
        if (row) row->hide();
        f.rows[std::size_t(app::kFirstMoveRow + s)] = row;
        const MadeControl choice = kit_.trackChoice("", 2800 + s, app::kFirstMoveRow + s, row);
        if (choice.control) {
            choice.control->setIconName("fx");
            choice.control->setTip(kMoveTip);
        }
        registerControl(2800 + s, choice);
    }
    const MadeControl add = kit_.iconButton("plus", app::kAddMoveTag, app::layout::kAddMoveTip);
    if (add.widget) add.widget->setParent(f.list.content);
    kit_.setIconButtonLook(add, 6, false, false);
    registerControl(app::kAddMoveTag, add);
    const MadeControl speaker = kit_.iconButton("sound", 2714, kSpeakerTip);
    kit_.setIconButtonLook(speaker, 6, true, false);
    if (speaker.control) speaker.control->setAccessibleLabel("Mute the output");
    registerControl(2714, speaker);
    createWorkspaceControls();
}

void KelvoController::loadGaps() { app::layout::loadGaps(face().sizing, options_.backgroundQA); }

void KelvoController::saveGaps() { app::layout::saveGaps(face().sizing, options_.backgroundQA); }

void KelvoController::setHeaderFullScreen(bool on) {
    // The layout copies the header state into its input, so the new value shows only after the
    // pass started below.
    face().header.fullScreen = on;
    layout();
}

bool KelvoController::headerFullScreen() { return face().header.fullScreen; }

void KelvoController::placeWindowButtons() {
    if (!face_) return;
    app::layout::HeaderPlace& h = face_->header;
    // The window manager draws the title-bar buttons in its frame: the root view holds none to
    // measure, and the header keeps no room for them.
    if (h.fullScreen || h.framedButtons) return;
    // Set once, on the first call outside full screen. Later calls return above, so they cost no
    // further layout.
    h.framedButtons = true;
    layout();
}

// One pass goes through fixed stages: measure the captions and titles, compute the frames, place
// the views, show what was placed and hide the rest, then scroll the rows and refresh the surface.
// Later stages read what the earlier ones stored in the Face.
void KelvoController::layoutInstrument() {
    if (going_) return;
    QWidget* root = kit_.root();
    // Until the face has been created there is nothing to arrange but the screen.
    if (!root || !face_) return placeScreen();
    Face& f = *face_;
    // Every early return lies above this line, so the count always matches the decrement at the
    // end. Only the outermost pass, at depth 1, refreshes the surface; a pass started by that
    // refresh runs at depth 2 and does not refresh again.
    ++f.depth;
    const app::ControllerState& s = *state_;
    const Project& p = s.project;
    app::layout::InstrumentInput in;
    in.width = root->width();
    in.height = root->height();
    in.header = f.header;
    QFont caption = labels_.count(710) ? labels_.at(710)->font() : QFont();
    app::setTypeSize(caption, 9);
    for (int tag : {710, 711})
        if (const auto it = labels_.find(tag); it != labels_.end() && it->second) {
            // The font is set before sizeHint() is read, so the size measured is the one the
            // caption is drawn at.
            it->second->setFont(caption);
            const QSize size = it->second->sizeHint();
            (tag == 710 ? in.bpmCaption : in.swingCaption) = {double(size.width()), double(size.height())};
        }
    // At least one row is shown even for a count of 0, and a count above kMaxTracks cannot index
    // past the arrays.
    const int tracks = std::clamp<int>(p.trackCount, 1, kMaxTracks);
    in.activeTracks = tracks;
    in.moveSlots = app::moveSlotsInUse(p);
    in.busOpen = s.bus >= 0;
    const double r = app::layout::kRowHeight;
    // Every bus title at the row's button height, and the widest Track title for the faders' edge.
    auto widthOf = [this](int tag, double height) {
        // A control that is missing measures 0 and so does not affect the widest title.
        const auto it = controls_.find(tag);
        return it == controls_.end() || !it->second ? 0.0 : it->second->contentWidth(height);
    };
    for (int b = 0; b < 3; ++b) in.busTitleWidth = std::max(in.busTitleWidth, widthOf(216 + b, r - 2));
    double widest = 0;
    // Only Tracks in use are measured; a long name in an unused slot does not push the faders
    // aside.
    for (int i = 0; i < tracks; ++i) widest = std::max(widest, widthOf(200 + i, r - 2));
    // The column width is worked out here, ahead of the main layout, because the fader edges that
    // depend on it are part of that layout's input.
    const double listWidth = f.sizing.columnWidth(app::layout::automaticColumnWidth(in.width, in.height), in.width);
    const app::layout::TrackRowContents contents = app::layout::layoutTrackRow(r, listWidth, widest);
    in.trackFaderX = contents.fader.x;
    in.trackFaderRight = contents.fader.right();
    // Stored in the Face because row scrolling, the gap drags and frames() read these values
    // between passes.
    f.frames = app::layout::layoutInstrument(in, f.sizing);
    const app::layout::InstrumentFrames& fr = f.frames;

    // Everything starts hidden; each placed view is shown once the pass is done.
    f.shown.clear();
    placeFace(f, fr, contents, tracks);
    // Widgets without a parent are skipped: making one visible would open it as a window of its
    // own.
    for (const QPointer<QWidget>& made : madeWidgets_)
        if (made && made->parentWidget()) made->setVisible(f.shown.count(made.data()) > 0);
    for (QWidget* w : {f.effectsLabel.data(), f.tracksLabel.data(), f.topBar.data(), f.list.widget, f.fade.data()})
        if (w) w->setVisible(f.shown.count(w) > 0);
    for (const auto& [tag, caption] : labels_)
        if (caption) caption->setVisible(f.shown.count(caption) > 0);
    for (int row = 0; row < app::kRowCount; ++row)
        if (f.rows[std::size_t(row)]) f.rows[std::size_t(row)]->setVisible(f.shown.count(f.rows[std::size_t(row)]) > 0);
    // A Track's fader is missing from the set while that Track is renamed, so this loop hides it.
    for (const QPointer<QWidget>& w : f.trackLevels)
        if (w) w->setVisible(f.shown.count(w) > 0);
    for (const QPointer<QWidget>& w : f.busLevels)
        if (w) w->setVisible(f.shown.count(w) > 0);
    // Runs after placing because it needs the new row frames and content height to clamp the
    // scroll offset.
    placeRows();
    // The surface refresh may ask for one more pass; the second finds the column settled.
    if (f.depth == 1) refreshSurface();
    // The open browser follows its button.
    if (shell_) shell_->placeOverlays();
    root->update();
    --f.depth;
}

// Every view handed to place() here is moved and marked as shown. A made control left out is
// hidden by the caller, so leaving one out is how a control disappears.
void KelvoController::placeFace(Face& f, const app::layout::InstrumentFrames& fr,
                                const app::layout::TrackRowContents& contents, int tracks) {
    // Header row.
    f.place(715, fr.name);
    f.place(923, fr.file);
    if (labels_.count(710)) f.place(labels_.at(710), fr.bpmCaption);
    f.place(710, fr.bpm);
    if (labels_.count(711)) f.place(labels_.at(711), fr.swingCaption);
    f.place(711, fr.swing);
    f.place(716, fr.volume);
    f.place(2714, fr.speaker);
    f.place(f.topBar, fr.topBar);
    // Puts the bar at the bottom of its siblings, so it does not cover the header controls placed
    // over it.
    if (f.topBar) f.topBar->lower();

    // The transport row.
    const app::layout::TransportFrames& t = fr.transport;
    f.place(2100, t.rewind);
    f.place(2101, t.forward);
    f.place(2, t.stop);
    f.place(1, t.play);
    f.place(3, t.record);
    f.place(2102, t.loop);
    f.place(924, t.follow);
    f.place(5, t.countIn);
    f.place(4, t.metronome);

    // The track column: rows in root coordinates inside the list's content.
    const app::layout::WorkspaceFrames& w = fr.workspace;
    f.place(f.tracksLabel, w.tracksLabel);
    f.place(2106, w.addTrack);
    setControlEnabled(2106, w.addTrackEnabled);
    // Only a Track tag counts. A macro rename uses a higher number and must not be taken for an
    // index into the rows.
    const bool renaming = f.rename && f.renameTag >= 0 && f.renameTag < kMaxTracks;
    for (int i = 0; i < tracks && i < int(w.trackRows.size()); ++i) {
        f.rowFrames[std::size_t(i)] = w.trackRows[std::size_t(i)];
        f.place(f.rows[std::size_t(i)], w.trackRows[std::size_t(i)]);
        // The button, mute, solo and fader frames are relative to the row, so one set of contents
        // serves every Track.
        f.place(200 + i, contents.button);
        f.place(400 + i, contents.mute);
        f.place(500 + i, contents.solo);
        if (!(renaming && f.renameTag == i)) f.place(f.trackLevels[std::size_t(i)], contents.fader);
    }
    // The rename field got its place from startRename; here it is only kept from being hidden.
    if (f.rename) f.shown.insert(f.rename);
    f.place(boardView(), w.board);
    layoutBoard(fr);

    // The EFFECTS column.
    const app::layout::EffectsFrames& e = fr.effects;
    f.place(f.effectsLabel, e.label);
    f.place(app::kAddMoveTag, e.addMove);
    setControlEnabled(app::kAddMoveTag, e.addMoveEnabled);
    // The tip is set only when its text differs, so repeated passes leave an unchanged one alone.
    if (const auto it = controls_.find(app::kAddMoveTag); it != controls_.end() && it->second)
        if (it->second->tip() != e.addMoveTip) it->second->setTip(e.addMoveTip);
    for (const app::layout::EffectRow& row : e.rows) {
        // Entries 0 to 2 are the two send effects and the Master, and entries from 3 on are Moves.
        // Entry 1 gives kFirstBusRow + 1 and button 217; entry 4 gives kFirstMoveRow + 1 and
        // button 2801.
        const int index = row.entry >= 3 ? app::kFirstMoveRow + row.entry - 3 : app::kFirstBusRow + row.entry;
        f.rowFrames[std::size_t(index)] = row.row;
        f.place(f.rows[std::size_t(index)], row.row);
        if (row.entry >= 3) {
            f.place(2800 + row.entry - 3, row.button);
        } else {
            f.place(216 + row.entry, row.button);
            // The fader frame is optional; a bus row that gets none has its level view hidden.
            if (row.fader) f.place(f.busLevels[std::size_t(row.entry)], *row.fader);
        }
    }
    // The list and its fade reach 8 pixels below the viewport, while the scroll limits in
    // placeRows use the viewport's own height.
    f.place(f.list.widget, {fr.rowsViewport.x, fr.rowsViewport.y, fr.rowsViewport.width, fr.rowsViewport.height + 8});
    f.place(f.fade, {fr.rowsViewport.x, fr.rowsViewport.y, fr.rowsViewport.width, fr.rowsViewport.height + 8});
    // The fade has to be drawn over the rows, so it is raised above the list.
    if (f.fade) f.fade->raise();
    // The piano roll over the keyboard beside it.
    if (rollLink_)
        for (const auto& [view, frame] : rollLink_->underRoll().layout(fr.roll)) f.place(view, frame);
    if (rollLink_)
        for (const auto& [view, frame] : rollLink_->modeRowPlaces(fr.modeRowEnd)) f.place(view, frame);

    // These three links are used without a test, unlike the roll's, so they must exist before the
    // first full pass.
    for (const auto& [view, frame] : panelLink_->layout(fr.soundPanel)) f.place(view, frame);
    for (const auto& [view, frame] : paramsLink_->layout(fr)) f.place(view, frame);
    // The mode row's tabs and the Draft panel.
    for (const auto& [view, frame] : draftsLink_->layout(fr)) f.place(view, frame);
    // The Note panel row.
    if (QWidget* panel = placedNotePanel(fr.panelRow)) f.place(panel, fr.panelRow);

    // The screen takes the top of the sound panel's Pins band.
    if (screen_.widget) {
        screen_.widget->setGeometry(app::pixelRect(app::layout::screenInPanel(fr.soundPanel)));
        screen_.widget->show();
    }
}

// Applies the scroll offset. The row widgets stay where the layout put them and only the list's
// origin moves, so scrolling needs no layout pass.
void KelvoController::placeRows() {
    if (!face_ || !face_->list.widget) return;
    Face& f = *face_;
    const Rect& v = f.frames.rowsViewport;
    std::optional<Rect> renamed;
    // The frame of a Track being renamed goes into the clamp; for any other rename nothing is
    // passed.
    if (f.rename && f.renameTag >= 0 && f.renameTag < kMaxTracks) renamed = f.rowFrames[std::size_t(f.renameTag)];
    f.rowScroll = app::layout::clampRowScroll(f.rowScroll, f.frames.content, v, renamed);
    // The content holds the rows at their root places: the list shows root (vx, vy + scroll).
    kit_.setListOrigin(f.list, v.x, v.y + f.rowScroll);
    // The two numbers are the heights out of sight above and below. With content 600, viewport
    // height 400 and scroll 150, they are 150 and 50.
    kit_.setFade(f.fade, f.rowScroll, f.frames.content - f.rowScroll - v.height);
    // The Board follows the same offset, so its lanes stay level with the rows.
    boardLink_->rowsMoved(f.rowScroll);
}

// Returns whether the list really moved: a delta that the clamp takes back entirely gives false.
bool KelvoController::scrollRowsBy(double delta) {
    if (!face_) return false;
    const double before = face_->rowScroll;
    face_->rowScroll += delta;
    placeRows();
    return face_->rowScroll != before;
}

// An open bus wins over the open Track. An open Move reports the Master's row here, since Moves
// are opened on bus 2; callers that need the Move's own row translate it.
int KelvoController::laneRow() const { return state_->bus >= 0 ? app::kFirstBusRow + state_->bus : state_->track; }

void KelvoController::revealRow(int row) {
    if (!face_) return;
    Face& f = *face_;
    int index = row;
    if (row == app::kFirstBusRow + 2 && state_->move >= 0) index = app::kFirstMoveRow + state_->move;
    // A hidden row has only an old frame, or none, so it is not scrolled to.
    if (index < 0 || index >= app::kRowCount || !f.rows[std::size_t(index)] || f.rows[std::size_t(index)]->isHidden())
        return;
    const double scroll =
        app::layout::revealScroll(f.rowScroll, f.frames.rowsViewport, f.rowFrames[std::size_t(index)]);
    // Nothing is redrawn when the row is already in view and the offset stays the same.
    if (scroll == f.rowScroll) return;
    f.rowScroll = scroll;
    placeRows();
}

// Called on every workspace refresh. It scrolls only when the open row has changed, so a refresh
// does not undo the user's own scrolling.
void KelvoController::followOpenRow() {
    if (!face_) return;
    // An open Move is its own row, not the Master's: opening another Move reveals it too.
    int row = laneRow();
    if (row == app::kFirstBusRow + 2 && state_->move >= 0) row = app::kFirstMoveRow + state_->move;
    // Before the first layout the viewport has no height. Returning without noting the row leaves
    // the reveal for a later refresh.
    if (row == face_->revealedRow || face_->frames.rowsViewport.height <= 0) return;
    face_->revealedRow = row;
    revealRow(row);
}

void KelvoController::wantOpenRowInView() {
    // Forgetting the row makes the next refresh reveal it, even if the same row is still open.
    if (face_) face_->revealedRow = -1;
}

void KelvoController::rowPress(int row, int clicks, bool extend) {
    // Moves are tested first because their indexes also pass the bus test below. The third Move
    // row sends 2802.
    if (row >= app::kFirstMoveRow) return action(2800 + row - app::kFirstMoveRow);
    if (row >= app::kFirstBusRow) return action(200 + row);
    // Selecting several Tracks belongs to the track list's commands; a click opens the Track.
    (void)clicks;
    (void)extend;
    action(200 + row);
}

// Gaps travel as plain ints: the number returned here is what gapBegin casts back to a Gap.
int KelvoController::gapAt(double x, double y) { return face_ ? int(face_->drags.gapAt({x, y})) : 0; }
void KelvoController::gapHoverAt(double x, double y) {
    if (face_) face_->drags.hoverAt({x, y});
}
void KelvoController::gapExited() {
    if (face_) face_->drags.exited();
}
void KelvoController::gapBegin(int gap, double x, double y, int clicks) {
    if (face_) face_->drags.begin(app::layout::Gap(gap), {x, y}, clicks);
}
void KelvoController::gapDragTo(double x, double y) {
    if (face_) face_->drags.dragTo({x, y});
}
void KelvoController::gapEnd() {
    if (!face_) return;
    // The call carries no position, so the pointer is read from the screen and mapped into root
    // coordinates, the ones the gaps are measured in.
    QPointF at;
    if (QWidget* root = kit_.root()) at = root->mapFromGlobal(QCursor::pos().toPointF());
    face_->drags.end({at.x(), at.y()});
}

// Updates the controls from the state, with the Face acting as the row host. A layout follows only
// if the refresh calls for one and at most one pass is running, so a refresh from a nested pass
// cannot start another.
void KelvoController::refreshSurface() {
    if (!face_) return;
    Face& f = *face_;
    const bool due = app::refreshSurface(*state_, presetLibrary_.get(), controls_, f);
    refreshWorkspace();
    if (powerLink_) powerLink_->refreshOutput();
    redrawStepKeys();
    if (due && f.depth <= 1) layout();
}

void KelvoController::refreshWorkspace() {
    if (!face_) return;
    Face& f = *face_;
    const app::ControllerState& s = *state_;
    const Project& p = s.project;
    if (const auto it = controls_.find(1); it != controls_.end() && it->second)
        it->second->setIconName(s.playing ? "pause" : "play");
    if (const auto it = controls_.find(2102); it != controls_.end() && it->second) it->second->setLit(s.loopOn);
    // Forward follows the playback state reported by telemetry, while the Play icon above follows
    // the state's own flag.
    setControlEnabled(2101, s.telemetry.playing && p.markerCount > 0);
    // Only Tracks in use count: a solo left on an unused slot does not mark the others as silent.
    bool anySolo = false;
    for (int i = 0; i < std::clamp<int>(p.trackCount, 1, kMaxTracks); ++i)
        anySolo = anySolo || p.tracks[std::size_t(i)].solo;
    for (int i = 0; i < kMaxTracks; ++i) {
        const Track& t = p.tracks[std::size_t(i)];
        // While a bus is open no Track row counts as open, although s.track keeps its value.
        const bool open = s.bus < 0 && i == s.track;
        // The last argument marks a Track that is not heard. With only Track 2 soloed, Track 0
        // gets true and Track 2 false; a Track both muted and soloed still gets true.
        kit_.setFader(f.trackLevels[std::size_t(i)], t.level, open, t.mute || (anySolo && !t.solo));
        for (int tag : {400 + i, 500 + i}) {
            const auto it = controls_.find(tag);
            if (it == controls_.end() || !it->second) continue;
            // Of the two tags only the 400s are mute buttons; solo keeps its icon.
            if (tag < 500) it->second->setIconName(t.mute ? "mute" : "sound");
            kit_.setIconButtonLook({controlWidget(tag), it->second}, 3, true, open);
        }
    }
    for (int b = 0; b < 3; ++b) {
        const param::Info* row = busLevelInfo(b);
        const double level = row && row->get ? param::toNormalized(*row, row->get(p, 0, 0)) : 0;
        // Opening a Move also sets bus 2, so the Master counts as open only when no Move is.
        kit_.setFader(f.busLevels[std::size_t(b)], level, b == 2 ? s.bus == 2 && s.move < 0 : s.bus == b, false);
    }
    followOpenRow();
}

// Ends whatever belongs to the earlier selection (rename, list, browser, gesture, step, held keys)
// before it changes the state. It always closes an open Move, so openMove has to set its slot
// after calling this.
void KelvoController::openBus(int bus) {
    if (bus < 0 || bus > 2) return;
    app::ControllerState& s = *state_;
    endRename(false);
    paramsLink_->closeList(false);
    app::DispatchHost& host = dispatchHost();
    host.closeBrowser(true);
    if (s.gesture && !s.touchActive) host.cancelOperation();
    host.leaveStep();
    keys_.releaseKeys();
    bool newly = false;
    if (s.bus < 0) {
        host.closeDraftPanel();
        // The Track's band comes back when the last bus closes.
        if (s.bus < 0) {
            // Saved only on the way from a Track to a bus. Going from bus 0 to bus 1 must not save
            // again, or the bus's own kind 2 would replace the Track's and busClosed would bring
            // back the wrong band.
            trackLaneKind_ = editing().laneKind;
            newly = true;
        }
    }
    // Read before the Move is cleared below, because closing a Move needs a layout, while
    // switching between two buses needs only the refresh.
    const bool hadMove = s.move >= 0;
    s.bus = bus;
    s.move = -1;
    currentKnobCode_ = -1;
    pictures_.focusCode = -1;
    editing().laneKind = 2;
    // Computed after s.bus is set, since busLaneTarget reads the open bus from the state.
    editing().laneTarget = busLaneTarget();
    if (newly || hadMove) layout();
    refresh();
}

// Puts back the lane kind openBus saved. It does not touch state_->bus; that is up to the caller.
void KelvoController::busClosed() {
    state_->move = -1;
    currentKnobCode_ = -1;
    pictures_.focusCode = -1;
    editing().laneKind = trackLaneKind_;
    layout();
}

void KelvoController::openMove(int slot) {
    const int kind = app::moveTarget(state_->project, slot);
    // A negative kind means there is no Move in this slot to open.
    if (kind < 0) return;
    // Must come first: openBus clears the Move and sets lane kind 2, and the lines below replace
    // both.
    openBus(2);
    state_->move = slot;
    editing().laneKind = 3;
    editing().laneTarget = kind;
    layout();
    refresh();
}

int KelvoController::busLaneTarget() const {
    // With no bus open, -1 is clamped to 0 and the answer is for the first send effect.
    return app::busLaneTarget(state_->project, std::clamp(state_->bus, 0, 2), editing().laneTarget);
}

void KelvoController::setMoveType(int kind) {
    const int slot = state_->move;
    if (state_->bus != 2 || slot < 0 || !app::setMoveKind(*state_, slot, kind)) return;
    // An open Move's Lanes are addressed by its kind, as in openMove, so the target has to change
    // with it.
    editing().laneTarget = kind;
    refresh();
}

void KelvoController::setBusType(int type) { loadBusPreset(type, app::kSendLeftPreset); }

void KelvoController::loadBusPreset(int type, int preset) {
    const int bus = state_->bus;
    // Only the two send effects load presets; the Master and the no-bus state are ignored.
    if (bus != 0 && bus != 1) return;
    const app::BusChange change = app::loadBusPreset(*state_, bus, type, preset);
    // The old target may belong to the effect just replaced, so it is worked out again for the new
    // one.
    if (change.changed) editing().laneTarget = busLaneTarget();
    refresh();
    if (change.typeChanged) controlHint(change.hint, app::kSoundPanelButton, 2);
}

namespace {

QMenu* plainMenu(const char* title) {
    auto* menu = new QMenu(title);
    // The menu deletes itself when it closes, so callers must not keep the pointer after showing
    // it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void addItem(QMenu* menu, const app::BusMenuItem& item, KelvoController* c) {
    // A negative tag stands for a separator.
    if (item.tag < 0) {
        menu->addSeparator();
        return;
    }
    QAction* a = menu->addAction(QString::fromStdString(item.title));
    a->setCheckable(true);
    a->setChecked(item.checked);
    a->setEnabled(item.enabled);
    a->setData(item.tag);
    if (!item.tip.empty()) a->setToolTip(QString::fromStdString(item.tip));
    // Straight to the menu's command: the preset tags share their numbers with the Draft fields.
    QObject::connect(a, &QAction::triggered, c, [c, tag = item.tag] { c->faceMenuChose(tag); });
}

}  // namespace

QMenu* KelvoController::moveTypeMenu() {
    if (state_->bus != 2 || state_->move < 0) return nullptr;
    const std::vector<app::BusMenuItem> items = app::moveKindMenu(state_->project, state_->move);
    // Tested before the menu is made, since a menu that is never shown is never closed and so
    // would not delete itself.
    if (items.empty()) return nullptr;
    QMenu* menu = plainMenu("Move");
    for (const app::BusMenuItem& item : items) addItem(menu, item, this);
    return menu;
}

QMenu* KelvoController::busTypeMenu() {
    if (state_->bus != 0 && state_->bus != 1) return nullptr;
    const app::SendEffectMenu model = app::sendEffectMenu(state_->project, state_->bus);
    QMenu* menu = plainMenu("Send effect");
    for (const app::SendTypeEntry& type : model.types) {
        QMenu* sub = menu->addMenu(QString::fromStdString(type.title));
        // The check mark sits on the entry that opens the submenu, so the current type is visible
        // before any submenu is opened.
        sub->menuAction()->setCheckable(true);
        sub->menuAction()->setChecked(type.checked);
        for (const app::BusMenuItem& item : type.items) addItem(sub, item, this);
    }
    addItem(menu, model.off, this);
    return menu;
}

void KelvoController::showMoveTypeMenu(QWidget* view) {
    // popup() returns at once and the menu lives on until it closes. It opens 4 pixels below the
    // view, or at the screen origin without one.
    if (QMenu* menu = moveTypeMenu()) menu->popup(view ? view->mapToGlobal(QPoint(0, view->height() + 4)) : QPoint());
}

void KelvoController::showBusTypeMenu(QWidget* view) {
    if (QMenu* menu = busTypeMenu()) menu->popup(view ? view->mapToGlobal(QPoint(0, view->height() + 4)) : QPoint());
}

// Returns true when the press was handled here, so the caller can pass other tags on.
bool KelvoController::faceAction(const app::ActionSender& sender) {
    const int tag = sender.tag;
    if (tag == app::kSoundPanelButton && state_->bus >= 0) {
        // The sound panel's header names the bus's effect or the Move's kind; without the panel
        // the open row's button stands in.
        QWidget* view = controlWidget(app::kSoundPanelButton);
        if (!view) view = controlWidget(state_->move >= 0 ? 2800 + state_->move : 216 + state_->bus);
        if (state_->move >= 0) showMoveTypeMenu(view);
        else showBusTypeMenu(view);
        return true;
    }
    // A Draft field's commit carries one of these numbers too: only a press is a preset.
    if (!sender.textField && tag >= app::kSendPresetTagFirst && tag <= app::kSendOffTag) {
        faceMenuChose(tag);
        return true;
    }
    return false;
}

void KelvoController::faceMenuChose(int tag) {
    if (tag >= app::kMoveKindTagFirst && tag < app::kMoveKindTagFirst + app::kMoveSlotCount)
        return setMoveType(tag - app::kMoveKindTagFirst);
    // A preset tag packs two numbers, type times 32 plus preset: an offset of 70 gives type 2 and
    // preset 6.
    if (tag >= app::kSendPresetTagFirst && tag <= app::kSendOffTag)
        loadBusPreset((tag - app::kSendPresetTagFirst) / 32, (tag - app::kSendPresetTagFirst) % 32);
}

// The Face goes in as the Move host, so the helper can give hints, beep and open a Move through
// it.
void KelvoController::addMove() { app::addMove(*state_, face()); }

void KelvoController::removeMove(int slot) {
    // The title and the open state are read first, because after the removal the slot no longer
    // describes this Move.
    const std::string title = app::moveTitle(state_->project, slot);
    const bool open = state_->move == slot;
    if (!app::removeMove(*state_, slot)) return;
    if (open) {
        state_->move = -1;
        openBus(2);
    } else {
        layout();
        refresh();
    }
    controlHint(title + " removed", app::kAddMoveTag, 2);
}

void KelvoController::setTrackLevel(int track, double level) {
    // A value that is not finite is refused, because clamp would let NaN through into the Project.
    // A finite one is limited: 1.4 is stored as 1.0.
    if (track < 0 || track >= kMaxTracks || !std::isfinite(level)) return;
    state_->project.tracks[std::size_t(track)].level = float(std::clamp(level, 0.0, 1.0));
    state_->changed();
}

const param::Info* KelvoController::busLevelInfo(int bus) const {
    static const char* const keys[3] = {"fx1_return", "fx2_return", "master"};
    return bus >= 0 && bus < 3 ? param::find(keys[bus]) : nullptr;
}

void KelvoController::setBusLevel(int bus, double value) {
    const param::Info* row = busLevelInfo(bus);
    if (!row || !row->set || !std::isfinite(value)) return;
    // The fader works from 0 to 1, and the parameter's own range is applied here; refreshWorkspace
    // makes the opposite conversion to draw it.
    row->set(state_->project, 0, 0, param::fromNormalized(*row, float(std::clamp(value, 0.0, 1.0))));
    state_->changed();
}

QMenu* KelvoController::moveMenu(int slot) {
    if (app::moveTarget(state_->project, slot) < 0) return nullptr;
    auto* menu = new QMenu("Move");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(QString::fromStdString("Remove " + app::moveTitle(state_->project, slot)));
    // The menu only sends an action; 2840 + slot is the remove command for that slot.
    connect(remove, &QAction::triggered, this, [this, slot] { action(2840 + slot); });
    return menu;
}

void KelvoController::beginRenameTrack(int track) {
    if (!face_) return;
    Face& f = *face_;
    const int tracks = std::clamp<int>(state_->project.trackCount, 1, kMaxTracks);
    if (track < 0 || track >= tracks) return;
    endRename(false);
    // Noted before the action below, which may move the focus while it opens the Track.
    QWidget* focus = QApplication::focusWidget();
    // The Track is opened unless it already is, with no bus open and nothing else selected. The
    // selection is a bit mask: Track 3 alone is 8.
    if (state_->track != track || state_->bus >= 0 || state_->trackSelection != (1u << track)) action(200 + track);
    // The row is scrolled into view before the field is placed in it.
    revealRow(track);
    QWidget* button = controlWidget(200 + track);
    QWidget* mute = controlWidget(400 + track);
    QWidget* row = f.rows[std::size_t(track)];
    if (!button || !row) return;
    const QRect b = button->geometry();
    const double ascender = QFontMetricsF(button->font()).ascent();
    const app::RenameFieldPlace place =
        app::trackRenameField({double(b.x()), double(b.y()), double(b.width()), double(b.height())},
                              mute ? mute->x() : b.right(), row->height(), ascender);
    const Track& t = state_->project.tracks[std::size_t(track)];
    // The selected row's own grey; a row on an overlay panel sits on a lighter surface.
    const double fill = onOverlaySurface(row) ? 0.35 : 0.28;
    if (!startRename(app::utf8OrQuestion(t.name.data(), t.name.size()), row, place.frame, fill, track, place.baseline))
        return;
    // startRename has just noted the focus as it was after the Track was opened; this puts back
    // the widget from before.
    f.renameReturn = focus;
    // Hidden at once, without waiting for a layout; later passes keep it hidden while the rename
    // is open.
    if (f.trackLevels[std::size_t(track)]) f.trackLevels[std::size_t(track)]->hide();
}

// Shared by all rename fields of this kind. The tag is what endRename uses to decide where the
// text goes. Returns null when no field could be made.
QWidget* KelvoController::startRename(const std::string& text, QWidget* host, const app::shell::Rect& frame,
                                      double fill, int tag, double baseline) {
    if (!face_) return nullptr;
    Face& f = *face_;
    endRename(false);
    // Read after the earlier rename has ended, which may itself move the focus, and before the new
    // field can take it.
    QWidget* focus = QApplication::focusWidget();
    f.rename = kit_.renameField(text, host, frame, baseline, fill);
    if (!f.rename) return nullptr;
    f.renameTag = tag;
    f.renameReturn = focus;
    return f.rename;
}

bool KelvoController::endRename(bool apply) {
    // A Marker rename on the Board is ended first, and if there was one the call stops there.
    if (boardLink_->endMarkerRename(apply)) return true;
    if (!face_ || !face_->rename) return false;
    Face& f = *face_;
    QWidget* field = f.rename;
    const int tag = f.renameTag;
    // The text and the focus are read while the field is still shown; hiding it takes the focus
    // away.
    const std::string text = kit_.renameText(field);
    const bool lostFocus = !field->hasFocus();
    // Cleared before the field is hidden, so a nested call set off by the lost focus finds no
    // rename and does not apply the text twice.
    f.rename = nullptr;
    f.renameTag = -1;
    field->hide();
    field->deleteLater();
    // Stays true for a cancelled rename and for a macro; only a Track rename can turn it false.
    bool applied = true;
    const bool macro = tag >= app::kMacroRenameFirst && tag < 1000;
    if (apply && tag >= 0 && tag < kMaxTracks) applied = app::applyTrackRename(*state_, f, tag, text);
    if (apply && macro && paramsLink_->macros())
        paramsLink_->macros()->finishRename(tag - app::kMacroRenameFirst, text);
    layout();
    // If the user has already clicked elsewhere, the focus is left there.
    if (!lostFocus) {
        // The earlier widget is used only if it still exists and is in this window. Otherwise a
        // macro returns to the roll and a Track to its own button.
        QWidget* back = f.renameReturn && f.renameReturn->window() == window_ ? f.renameReturn.data()
                        : macro                                               ? roll().rollView()
                                : controlWidget(200 + std::clamp(tag, 0, 15));
        if (back) back->setFocus();
    }
    refresh();
    return applied;
}

}  // namespace kelvo
