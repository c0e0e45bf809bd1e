// The piano roll in the controller: the roll and the keyboard beside it, the note services, step
// entry and the write cursor, the roll's viewport and the editor's buttons and keys, all answered
// from the controller's state and refreshed with the rest of the window.
#include "app/controller_roll.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>

#include "app/controller_board.h"
#include "app/controller_drafts.h"
#include "app/controller_strip.h"
#include "app/instrument_layout.h"
#include "app/surface_refresh.h"
#include "app/type_size.h"
#include "model/arena.h"

namespace kelvo {

namespace {

// Paired by index with the titles below, so an insertion or removal in one list needs the same in
// the other. Tag 924 stands between 913 and 915 and takes the title at that same place, "Follow".
// 914 and 919 have no button here; 919 is made as a text field in createEditorControls.
constexpr int kEditorButtonTags[] = {901, 902, 903, 904, 905, 906, 907, 908, 909, 910,
                                     911, 912, 913, 924, 915, 916, 917, 918, 920, 921};
constexpr const char* kEditorButtonTitles[] = {
    "Chord", "Duplicate", "SELECT", "RANGE",  "WRITE", "E2 · note", "ALL", "Fold", "Fit", "View width",
    "−8ve",  "+8ve",      "Chord",  "Follow", "−st",   "+st",       "V−5", "V+5",  "‹",   "›"};

// The bounds are tested before the index is formed, so a track outside 0 to kMaxTracks - 1 reads
// as not Drums.
bool drumsTrack(const app::ControllerState& s) {
    return s.track >= 0 && s.track < kMaxTracks &&
           s.project.tracks[std::size_t(s.track)].kind == std::uint8_t(TrackKind::DRUMS);
}

}  // namespace

// The keyboard beside the roll: its presses sound through the computer keyboard's auditions and
// gather pitches in the one input chord the note editor writes.
class KelvoController::RollLink::PianoLink : public app::KeyboardHost {
public:
    PianoLink(RollLink& link, KelvoController& c) : link_(link), c_(c) {}
    bool stepEntry() const override { return link_.stepEntry(); }
    bool chordInput() const override { return link_.chordInput(); }
    bool writeChord() const override { return link_.actions_.writeChord; }
    int stepTarget() const override { return link_.editing_.stepTarget; }
    bool chordKey(int pitch) override { return link_.chords_.chordKey(pitch); }
    std::vector<int> configuredChord(int pitch) override { return link_.configuredChord(pitch); }
    void followOff() override { link_.editing_.followPlayback = false; }
    // Pitches outside 0 to 127 are dropped before they become an index. With toggle a second press
    // of a pitch takes it out of the chord; without toggle a repeated press leaves it in.
    void setInputPitch(int pitch, bool toggle) override {
        if (pitch < 0 || pitch > 127) return;
        if (toggle) link_.editing_.inputChord.flip(std::size_t(pitch));
        else link_.editing_.inputChord.set(std::size_t(pitch));
    }
    void toggleStepPitch(int pitch) override { link_.entry_.toggleStepPitch(pitch); }
    void holdAuditionPitch(int pitch, int track) override { c_.keys_.holdAuditionPitch(pitch, track); }
    void releaseAuditionPitch(int pitch, int track) override { c_.keys_.releaseAuditionPitch(pitch, track); }
    void audition(int pitch, bool down) override { c_.keys_.audition(pitch, down); }
    void finishInput() override {
        if (link_.stepEntry()) link_.entry_.finishInput();
    }
    bool pitchLit(int pitch) const override { return link_.entry_.pitchLit(pitch); }
    // piano_ is null until createEditorControls makes the view, and null again once Qt has
    // destroyed it, so a redraw asked for then is simply dropped.
    void redraw() override {
        if (link_.piano_) link_.piano_->update();
    }

private:
    RollLink& link_;
    KelvoController& c_;
};

// Members are initialised in the order the class declares them, not the order written here.
// actions_ is built from services_, editing_ and the references fields_ and chords_, so those must
// stay declared before it; moving actions_ up would pass on references that are not bound yet.
KelvoController::RollLink::RollLink(KelvoController& c)
    : c_(c),
      services_(*c.state_, editing_, *this),
      entry_(*c.state_, editing_, services_, entryState_, *this),
      controls_(*c.state_, editing_, services_, *this),
      fields_(c.noteFields()),
      keyMenu_(c.keyMenu()),
      chords_(c.chords()),
      actions_(services_, editing_, fields_, chords_, *this),
      pianoLink_(std::make_unique<PianoLink>(*this, c)),
      under_(std::make_unique<UnderRoll>(c, *this)) {
    // Step -1 forces the first write of each button's title. The array's own zeros would not do:
    // the first button of bar 0, empty and without the cursor, shows {0, 0, 0}, would compare
    // equal in refreshControls and never be given its title "01".
    for (std::array<int, 3>& shown : stepShown_) shown = {-1, -1, -1};
    // One set of gathered pitches: the computer keyboard's notes land where the editor writes.
    c.keys_.shareInputChord(editing_.inputChord);
}

// Defined here because PianoLink is complete only in this file, and the unique_ptr holding it
// needs the complete type to delete it.
KelvoController::RollLink::~RollLink() = default;

// Buttons, fields and views are made only where their tag or pointer is still empty, so controls
// that exist already keep their title. The focus connection further down has no such test, which
// is why this belongs to launch and not to a refresh.
void KelvoController::RollLink::createEditorControls() {
    for (std::size_t i = 0; i < std::size(kEditorButtonTags); ++i) {
        const int tag = kEditorButtonTags[i];
        // Follow is the transport row's icon button already.
        if (c_.controls_.count(tag)) continue;
        c_.button(kEditorButtonTitles[i], tag);
    }
    // A tag can be missing from the registry or be held with a null control; both cases are passed
    // over, here and in the loops below.
    auto tip = [this](int tag, const char* text) {
        if (const auto it = c_.controls_.find(tag); it != c_.controls_.end() && it->second) it->second->setTip(text);
    };
    tip(908, "Fold\nShows only the rows of pitches that have Notes.");
    tip(909, "Fit\nFits the roll to the Notes, or to the selected ones.\nTurns Follow off.");
    tip(910,
        "View width\nHow much of the Pattern the roll shows.\nEach click: 16 Steps, 32 Steps, the whole Pattern.\nThe "
        "roll's right-click menu has it too.");
    if (!c_.controls_.count(919)) c_.field("1", 919);
    if (!c_.controls_.count(app::kLoopField)) c_.field("", app::kLoopField);
    // The caption is kept in labels_ under the same tag as its field in controls_, so
    // modeRowPlaces finds the two with one key.
    if (!c_.labels_.count(app::kLoopField))
        if (QWidget* caption = c_.kit_.scrubLabel("LOOP", app::kLoopField)) {
            QFont font = caption->font();
            app::setTypeSize(font, 9);
            caption->setFont(font);
            c_.labels_[app::kLoopField] = caption;
        }
    // 13 and 15 are not in the tag list above, so they are only retitled, and only when they exist
    // by the time this runs.
    for (const auto& [tag, title] : {std::pair<int, const char*>{13, "Copy"}, {15, "Delete"}})
        if (const auto it = c_.controls_.find(tag); it != c_.controls_.end() && it->second) it->second->setTitle(title);
    const std::pair<int, const char*> names[] = {{714, "Note name or group transpose in semitones"},
                                                 {919, "Selection start in sixteenth steps, or bar.beat.sixteenth"},
                                                 {713, "Set length of selected notes in sixteenth steps"},
                                                 {712, "Set velocity of all selected notes"}};
    for (const auto& [tag, name] : names)
        if (const auto it = c_.controls_.find(tag); it != c_.controls_.end() && it->second)
            it->second->setAccessibleLabel(name);

    // roll_ and piano_ only watch their views and go null when Qt destroys them; madeWidgets_ is
    // the list through which the layout reaches them.
    if (!roll_) {
        roll_ = c_.kit_.pianoRoll(*this);
        // Placed by the layout like every made view; no control tag names it.
        if (roll_) roll_->setProperty("tag", -1);
        if (roll_) c_.madeWidgets_.emplace_back(roll_);
    }
    if (!piano_) {
        piano_ = c_.kit_.pianoKeys(*c_.state_, *pianoLink_);
        if (piano_) piano_->setProperty("tag", -1);
        if (piano_) c_.madeWidgets_.emplace_back(piano_);
    }
    // The signal covers the whole application, so a move of the focus into another window reaches
    // keyFocusMoved too. The cast yields null, and no connection is made, when the running
    // application object is not a QApplication.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QApplication::focusChanged, &c_, [this](QWidget*, QWidget* now) { keyFocusMoved(now); });
    under_->create();
    syncEditor();
}

// Placing also words the loop field and its caption, so a switch between LENGTH and LOOP shows
// with the next layout pass. Controls that do not exist are left out of the result instead of
// being returned as null.
std::vector<std::pair<QWidget*, app::layout::Rect>> KelvoController::RollLink::modeRowPlaces(
    const app::layout::ModeRowFrames& frames) {
    std::vector<std::pair<QWidget*, app::layout::Rect>> out;
    app::ControllerState& s = *c_.state_;
    if (s.bus >= 0) return out;
    if (QWidget* fold = c_.controlWidget(908)) out.emplace_back(fold, frames.fold);
    if (QWidget* fit = c_.controlWidget(909)) out.emplace_back(fit, frames.fit);
    if (s.loopPatterns().empty()) return out;
    // A length change of the chosen Clips reads LENGTH; the open Clip's Pattern loop LOOP.
    const bool length = !s.lengthClips().empty();
    if (const auto it = c_.controls_.find(app::kLoopField); it != c_.controls_.end() && it->second) {
        it->second->setAccessibleLabel(length ? "Length of the open clip in steps"
                                              : "Loop of the open clip's pattern in steps");
        out.emplace_back(c_.controlWidget(app::kLoopField), frames.loopField);
    }
    if (const auto it = c_.labels_.find(app::kLoopField); it != c_.labels_.end() && it->second) {
        const QString text = length ? "LENGTH" : "LOOP";
        // Compared first, so repeated layout passes with the same word leave the caption
        // untouched.
        if (it->second->property("text").toString() != text) it->second->setProperty("text", text);
        out.emplace_back(it->second, frames.loopCaption);
    }
    return out;
}

void KelvoController::RollLink::chooseLane(int kind, int target) { under_->chooseLane(kind, target); }
void KelvoController::RollLink::placeLaneAdd() { under_->placeLaneAdd(); }

// Null until the roll is made, so each caller tests the result or has another way to cancel.
app::RollGestures* KelvoController::RollLink::gestures() { return roll_ ? c_.kit_.rollGestures(roll_) : nullptr; }

std::vector<int> KelvoController::RollLink::configuredChord(int pitch) {
    const std::array<int, 3> chord = chords_.configuredChord(pitch);
    return {chord.begin(), chord.end()};
}

bool KelvoController::RollLink::pianoNoteHeld() { return piano_ && c_.kit_.pianoNoteHeld(piano_); }

void KelvoController::RollLink::resetScroll() {
    if (roll_) c_.kit_.resetRollScroll(roll_);
}

// Keys pressed in the roll are handed to the computer keyboard's own handler, so they play and
// gather notes by the same rules. The result says whether that handler took the key.
bool KelvoController::RollLink::keyNote(const app::RollKey& key, bool down) {
    app::KeyEvent event;
    event.code = std::uint16_t(key.code);
    event.repeat = key.repeat;
    event.shift = key.shift;
    event.command = key.command;
    event.option = key.option;
    return c_.keys_.key(event, down);
}

// Only a session that is still opening is closed; once modeOpening is clear the call does nothing,
// even with a mode active.
void KelvoController::RollLink::leaveModeForGrid() {
    if (c_.state_->modeOpening) closeSession();
}


void KelvoController::RollLink::boardExtend(const workspace::ClipKey& key, bool right) {
    c_.boardLink_->commands.extend(key, right);
}

double KelvoController::RollLink::boardStepWidth() {
    app::BoardPort* board = c_.board();
    return board ? board->model().stepWidth() : 12;
}

double KelvoController::RollLink::boardScroll() { return c_.boardLink_->fields.boardScroll; }

void KelvoController::RollLink::boardNeedsDisplay() {
    if (app::BoardPort* board = c_.board()) board->redraw();
}

// pendingSubmit is cleared only after the engine has accepted the project. With no engine, with
// one that is not an Engine, or after a refusal, the flag keeps its value and the caller gets
// false.
bool KelvoController::RollLink::submitProject() {
    Engine* e = engine();
    if (!e) return false;
    if (!e->submitProject(c_.state_->project)) return false;
    c_.state_->pendingSubmit = false;
    return true;
}

bool KelvoController::RollLink::audition(const EngineAudition& notes) {
    Engine* e = engine();
    return e && e->audition(notes);
}

void KelvoController::RollLink::cancelRollGesture() {
    app::ControllerState& s = *c_.state_;
    // A step hold keeps its own transaction open; only a gesture's is taken back here.
    if (!s.gesture || s.heldStep >= 0) return;
    // Before the roll exists there are no gestures to ask, so the open edit is taken back through
    // the note services.
    if (app::RollGestures* g = gestures()) g->cancel();
    else services_.cancelEdit();
}

void KelvoController::RollLink::setRecording(bool on) {
    if (Engine* e = engine()) e->setRecording(on);
}

void KelvoController::RollLink::redrawRoll() {
    if (roll_) roll_->update();
}

bool KelvoController::RollLink::hasEngine() { return engine() != nullptr; }

// The dispatcher's fields and the note fields each carry a scrubbing flag, and both are cleared so
// that neither goes on as if a drag were under way.
void KelvoController::RollLink::cancelScrubLabels() {
    c_.dispatcher_.fields().fieldScrubbing = false;
    fields_.fieldScrubbing = false;
}

void KelvoController::RollLink::restorePausedTransport(int songStep) {
    if (Engine* e = engine()) e->restorePausedTransport(songStep);
}

// True while the view must not move under the user's hands. A field scrub, a held or targeted
// Step, a sounding key or a focused text field holds it in every mode. An open gesture and the
// step entry, write and range modes count only while modeActive is clear: with a mode active,
// writeChord alone does not stop the following.
bool KelvoController::RollLink::followHeld() {
    const app::ControllerState& s = *c_.state_;
    if (s.gesture && !s.modeActive) return true;
    if (editing_.fieldScrubbing || s.heldStep >= 0 || editing_.stepTarget >= 0) return true;
    if (!c_.keys_.heldNotes().empty() || pianoNoteHeld() || textEditing()) return true;
    return !s.modeActive && (stepEntry() || actions_.writeChord || actions_.rangeSelecting);
}

// Follows the clip start the engine reports for the shown track. With Clips at 0 and 64, the one
// at 0 open and 64 reported, the second is opened and the window refreshed. A negative start, a
// start that is open already or one that matches no Clip changes nothing, so repeated calls cost
// no refresh.
void KelvoController::RollLink::openPlayingClip() {
    app::ControllerState& s = *c_.state_;
    if (s.modeActive || s.track < 0 || s.track >= kMaxTracks) return;
    const int start = s.telemetry.clipStart[std::size_t(s.track)];
    if (start < 0 || (s.openClip.track == s.track && int(s.openClip.start) == start)) return;
    const Range clips = trackClips(s.project, s.track);
    // The range is half open: second is one past the track's last Clip.
    for (int i = clips.first; i < clips.second; ++i)
        if (int(s.project.clips[std::size_t(i)].start) == start) {
            s.openClipKey({s.track, std::uint32_t(start)});
            c_.refresh();
            return;
        }
}

// Unlike cancelRollGesture this asks for no open gesture and does not spare a held Step.
void KelvoController::RollLink::rollCancel() {
    if (app::RollGestures* g = gestures()) g->cancel();
    else services_.cancelEdit();
}

// The names match subclasses too, so a specialised line edit still counts as text entry.
bool KelvoController::RollLink::textEditing() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus->inherits("QLineEdit") || focus->inherits("QTextEdit") || focus->inherits("QPlainTextEdit"));
}

void KelvoController::RollLink::openKeyMenu() { c_.popUpKeyMenuAt(c_.controlWidget(913)); }

// The board is recognised by a property on the focused widget, so the widget that takes the
// board's keys must carry it.
bool KelvoController::RollLink::boardFocused() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus->property("responderKind").toByteArray() == "board";
}

// The test of roll_ matters: with no roll and nothing focused both pointers are null and would
// compare equal. Focus on a child of the roll does not count.
bool KelvoController::RollLink::rollFocused() const { return roll_ && QApplication::focusWidget() == roll_.data(); }

// The row under the roll gets the first chance, then the tag decides; false leaves the action to
// other handlers. A negative fromRight does not count as a hit on the Key menu's edge, while 22
// still does and 23 does not.
bool KelvoController::RollLink::handleAction(const app::ActionSender& sender) {
    if (under_->action(sender)) return true;
    const int tag = sender.tag;
    // The File menu (923) is the Key and File menus' own.
    const bool editorTag =
        tag == 13 || tag == 14 || tag == 15 || (tag >= 901 && tag <= 924 && tag != 914 && tag != 922 && tag != 923) ||
        (tag >= 1100 && tag <= 1115) || tag == app::kLoopField || tag == 712 || tag == 713 || tag == 714;
    if (!editorTag) return false;
    // The Chord segment's Key menu opens from its rightmost 22 points.
    const bool handled =
        actions_.action(tag, sender.text, sender.segment, sender.fromRight >= 0 && sender.fromRight <= 22);
    // The computer keyboard keeps the modes it reads in step with the editor's.
    c_.keys_.writeChord = actions_.writeChord;
    c_.keys_.stepTarget = editing_.stepTarget;
    return handled;
}

// False means the key was not used here and may go on along the window's chain; an event without a
// key code goes that way at once.
bool KelvoController::RollLink::windowKey(const app::KeyEvent& key) {
    if (key.code == app::kNoKey) return false;
    app::RollKey k;
    k.code = key.code;
    k.shift = key.shift;
    k.command = key.command;
    k.option = key.option;
    k.repeat = key.repeat;
    const bool handled = actions_.key(k);
    c_.keys_.stepTarget = editing_.stepTarget;
    return handled;
}

// Takes the write cursor away when the keys leave the editor. The roll, the keyboard beside it and
// the main window itself count as staying. A null widget, which Qt reports when nothing in the
// application has the focus, counts as leaving.
void KelvoController::RollLink::keyFocusMoved(QWidget* now) {
    if (!editing_.cursorPlaced) return;
    if (now && (now == roll_.data() || now == piano_.data() || now == c_.window_.data())) return;
    entry_.removeCursor();
}

// The first source that applies wins: the range, then the selected notes, then the cursor. A range
// is final even when it covers nothing, so an empty one gives no Steps and does not fall back to
// the cursor.
std::bitset<1024> KelvoController::RollLink::activeEditorSteps() {
    app::ControllerState& s = *c_.state_;
    std::bitset<1024> steps;
    const edit::State& es = s.editor.state;
    if (es.range) {
        // Clipped to the set's size, because bitset::set throws on a position outside it. A range
        // from -2 to 3 gives Steps 0, 1 and 2.
        for (int i = std::max(es.begin, 0); i < std::min(es.end, 1024); ++i) steps.set(std::size_t(i));
        return steps;
    }
    const int count = std::min(s.patternSteps(), 1024);
    // A note id is its Step times kSlotsPerStep plus its slot, so the division gives back the
    // Step, and several selected notes of one Step set the same bit.
    for (int id = 0; id < count * kSlotsPerStep && id < edit::kNoteIds; ++id)
        if (es.selected.test(std::size_t(id))) steps.set(std::size_t(id / kSlotsPerStep));
    if (steps.none() && es.cursor >= 0 && es.cursor < 1024) steps.set(std::size_t(es.cursor));
    return steps;
}

// Brings the editor in line with the controller's track and Pattern. The change is worked out once
// at the top, so step entry and the viewport get the same answer, and s.step is copied after
// sanitize so that it holds the cursor as sanitize left it.
void KelvoController::RollLink::syncEditor() {
    app::ControllerState& s = *c_.state_;
    const bool changed = s.editor.state.track != s.track || s.editor.state.pattern != s.openPattern();
    entry_.keepValid(changed);
    controls_.syncView(changed);
    s.editor.sanitize(s.project);
    s.step = s.editor.state.cursor;
    // The first selected note gives the slot, and on Drums the Pad.
    const std::vector<Step> steps = s.openSteps();
    const int count = std::min(int(steps.size()), 1024);
    // A focused note is the only candidate; without one the lowest selected id wins, which is the
    // earliest Step and its lowest slot. When none is found, slot and Pad keep their values.
    for (int id = 0; id < count * kSlotsPerStep && id < edit::kNoteIds; ++id) {
        const bool target =
            s.editor.state.focus >= 0 ? id == s.editor.state.focus : s.editor.state.selected.test(std::size_t(id));
        if (!target) continue;
        s.slot = id % kSlotsPerStep;
        // On Drums the pitch serves as the Pad number and is held to 0 to 7, so a stored pitch of
        // 9 gives Pad 7.
        if (drumsTrack(s)) s.pad = std::clamp(int(steps[std::size_t(id / kSlotsPerStep)].notes[s.slot].pitch), 0, 7);
        break;
    }
    c_.keys_.writeChord = actions_.writeChord;
    c_.keys_.stepTarget = editing_.stepTarget;
}

// Runs after syncEditor, since the lights and enabled states read the selection, range and cursor
// it has put in order. A tag without a control is skipped by the helpers below.
void KelvoController::RollLink::refreshControls() {
    app::ControllerState& s = *c_.state_;
    const app::ControlRegistry& controls = c_.controls_;
    auto find = [&controls](int tag) -> app::TaggedControl* {
        const auto it = controls.find(tag);
        return it == controls.end() ? nullptr : it->second;
    };
    auto light = [&](int tag, bool on) {
        if (app::TaggedControl* control = find(tag)) control->setLit(on);
    };
    auto enable = [&](int tag, bool on) {
        if (app::TaggedControl* control = find(tag)) control->setEnabled(on);
    };
    // Set before the step buttons, whose Step numbers are counted from this bar.
    s.bar = controls_.stepBar();
    light(908, editing_.folded);
    light(903, actions_.selectLatch);
    light(904, actions_.rangeSelecting);
    light(905, actions_.writeChord);
    light(907, s.editor.state.focus < 0);
    light(913, chords_.chordPanel);
    light(2140, !chords_.chordPanel);
    light(924, editing_.followPlayback);
    const bool targeted = s.editor.targetCount(s.project) > 0 || s.editor.state.range;
    enable(14, s.editor.clipboard.valid);
    enable(906, s.editor.state.selected.any());
    enable(920, s.viewStart > 0);
    // Forward paging stays on while the view ends before the roll does. With 64 Steps and a view
    // of 32, a start at 16 gives 48 and leaves it on; a start at 32 gives 64 and turns it off.
    enable(921, s.viewStart + services_.viewCount() < s.rollSteps());
    for (int tag : {13, 15, 902}) enable(tag, targeted);
    // The text is left alone while the user is editing it, so a refresh cannot overwrite a
    // half-typed value.
    if (app::TaggedControl* loop = find(app::kLoopField); loop && !loop->editing()) {
        const std::string text = controls_.loopText();
        if (loop->text() != text) loop->setText(text);
    }

    // The step buttons of the page: the title and label change only with what they show.
    const std::vector<Step> steps = s.openSteps();
    for (int k = 0; k < 16; ++k) {
        // In bar 2 the button with k = 3 stands for Step 35 and is titled "36". A Step past the
        // Pattern's end keeps its button and reads as empty.
        const int step = 16 * s.bar + k;
        // allSelected starts true and holds for a Step with no notes as well, so it counts only
        // together with notes.
        bool notes = false, allSelected = true;
        if (step >= 0 && step < int(steps.size())) {
            for (int slot = 0; slot < kSlotsPerStep; ++slot) {
                // A velocity of 0 marks an unused slot.
                if (steps[std::size_t(step)].notes[slot].velocity == 0) continue;
                notes = true;
                if (!s.editor.state.selected.test(std::size_t(step * kSlotsPerStep + slot))) allSelected = false;
            }
        }
        // The end is exclusive: a range from 4 to 8 lights Steps 4 to 7.
        const bool inRange = s.editor.state.range && step >= s.editor.state.begin && step < s.editor.state.end;
        app::TaggedControl* button = find(1100 + k);
        // Tested before the cache is written, so a button that appears later still differs from
        // its entry and gets its title.
        if (!button) continue;
        // The light is set on each pass because the selection and range are not part of the cached
        // triple.
        button->setLit((notes && allSelected) || inRange);
        const std::array<int, 3> shown{step, notes ? 1 : 0, step == s.editor.state.cursor ? 1 : 0};
        if (stepShown_[std::size_t(k)] == shown) continue;
        stepShown_[std::size_t(k)] = shown;
        char title[12];  // room for any int
        std::snprintf(title, sizeof title, "%02d", step + 1);
        button->setTitle(title);
        std::string label = "Step " + std::to_string(step + 1) + (notes ? ", recorded" : ", empty");
        if (shown[2]) label += ", insert cursor";
        button->setAccessibleLabel(label);
    }
}

// State first, then controls, then views, so everything drawn reads the selection and slot as
// syncEditor left them.
void KelvoController::RollLink::refreshEditor() {
    syncEditor();
    refreshControls();
    if (roll_) {
        c_.kit_.refreshRoll(roll_);
        c_.kit_.moveRollPlayhead(roll_);
    }
    if (piano_) c_.kit_.refreshPianoKeys(piano_);
    under_->refresh();
}

// Redraws the roll alone, without the editor sync, so it relies on state that an earlier
// refreshEditor has settled.
void KelvoController::RollLink::refreshViewport() {
    if (roll_) {
        c_.kit_.refreshRoll(roll_);
        c_.kit_.moveRollPlayhead(roll_);
    }
}

// The controller's side.

void KelvoController::createEditorControls() {
    // roll() may have made the link already, in which case that one is kept with its state.
    if (!rollLink_) rollLink_ = std::make_unique<RollLink>(*this);
    rollLink_->createEditorControls();
}

void KelvoController::refreshEditor() {
    if (rollLink_) rollLink_->refreshEditor();
}

void KelvoController::keyFocusMoved(QWidget* now) {
    if (rollLink_) rollLink_->keyFocusMoved(now);
}

// Makes the link on first use, so the reference can be had before createEditorControls has run;
// rollView() and gestures() are still null then. The forwarding methods around it do not create
// the link and do nothing or return false without it.
KelvoController::RollLink& KelvoController::roll() {
    if (!rollLink_) rollLink_ = std::make_unique<RollLink>(*this);
    return *rollLink_;
}

bool KelvoController::stepShortcut(const app::RoutedEvent& event, bool down) {
    return rollLink_ && rollLink_->stepShortcut(event.keys, down);
}

bool KelvoController::editorKey(const app::RoutedEvent& event) { return rollLink_ && rollLink_->windowKey(event.keys); }

// Offers the key to the strip's pick. False, when there is no roll, no strip gesture object or no
// use for the key, lets it go on to the other handlers; the roll is redrawn only for a key the
// pick took.
bool KelvoController::pointKey(const app::RoutedEvent& event) {
    app::RollGestures* g = rollLink_ ? rollLink_->gestures() : nullptr;
    if (!g || !g->stripGestures || event.keys.code == app::kNoKey) return false;
    app::RollKey k;
    k.code = event.keys.code;
    k.shift = event.keys.shift;
    // Control counts with Command here: neither leaves the pick's keys to the pick.
    k.command = event.keys.command || event.keys.control;
    k.option = event.keys.option;
    k.repeat = event.keys.repeat;
    g->geometry();
    if (!g->stripGestures->pointKey(k)) return false;
    rollLink_->redrawRoll();
    return true;
}

void KelvoController::playheadParked() {
    if (rollLink_) rollLink_->entry().playheadParked();
}

void KelvoController::followTransport() {
    if (rollLink_) rollLink_->viewport().followTransport();
}

void KelvoController::markRollDirty() {
    if (rollLink_) rollLink_->refreshViewport();
}

// An empty rectangle stands for a roll that has not been made yet.
app::shell::Rect KelvoController::rollHintRect() {
    if (!rollLink_ || !rollLink_->rollView()) return {};
    return kit_.rollHintRect(rollLink_->rollView());
}

}  // namespace kelvo
