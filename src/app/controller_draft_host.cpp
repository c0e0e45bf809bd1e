// The Draft session's host calls on the engine, the output device, the note editor and the
// sound browser's trial: what an opening ends, the forced opening, the recorded notes, the shown
// Draft's selection and view, and the browser snapshot a shown Draft is copied into.
#include "app/controller_drafts.h"

#include <QApplication>

#include <algorithm>
#include <vector>

#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "engine/engine.h"

namespace kelvo {

namespace {

Engine* engineOf(AudioHost& audio) { return dynamic_cast<Engine*>(audio.engine()); }

}  // namespace

void KelvoController::DraftsLink::endGesturesForOpening() {
    c_.forgetShortcutKeys();
    // A knob touch's transaction ends as its own step; otherwise a roll gesture is taken back.
    app::ControllerState& s = *c_.state_;
    if (s.touchActive) s.endEdit();
    else if (c_.rollLink_) c_.rollLink_->cancelRollGesture();
    // A held or latched Step would write into the Draft.
    if (c_.rollLink_) c_.rollLink_->leaveStep();
}

bool KelvoController::DraftsLink::hasOutputUnit() const { return c_.audio_.hasOutput(); }

void KelvoController::DraftsLink::quiesceAudio() {
    // The device stands, the engine takes its waiting commands here, and what it then reports is
    // the Telemetry the opening goes on with.
    c_.audio_.quiesce();
    if (Engine* engine = engineOf(c_.audio_)) engine->readTelemetry(c_.state_->telemetry);
}

void KelvoController::DraftsLink::markTransportStopped() {
    app::ControllerState& s = *c_.state_;
    s.playing = false;
    if (Engine* engine = engineOf(c_.audio_)) {
        // The song stops in the engine too, taken while the device still stands, so the device can
        // play on without the song going on under a stopped transport.
        engine->stopPlayback();
        c_.audio_.quiesce();
        engine->readTelemetry(s.telemetry);
    }
    s.telemetry.playing = false;
    s.telemetry.paused = false;
    // A quiesced device would stay silent until the next device change.
    c_.audio_.resume();
}

void KelvoController::DraftsLink::drainRecordedNotes() { c_.drainRecordedNotes(); }

void KelvoController::DraftsLink::clearNoteSelection() { c_.state_->editor.clearSelection(); }

void KelvoController::DraftsLink::setEditorPattern(int track, int pattern) {
    edit::State& editor = c_.state_->editor.state;
    editor.track = track;
    editor.pattern = pattern;
}

void KelvoController::DraftsLink::fitInsertedNotes(int step) {
    if (c_.rollLink_) c_.rollLink_->fitInsertedNotes(step);
}

void KelvoController::DraftsLink::revealStep(int step) {
    if (!c_.rollLink_ || step < 0) return;
    RollLink& roll = *c_.rollLink_;
    app::NoteServices& services = roll.services();
    int& start = c_.state_->viewStart;
    if (step >= start && step < start + services.viewCount()) return;
    start = services.viewStartFor(step);
    roll.resetScroll();
}

Project* KelvoController::DraftsLink::browserBefore() {
    return c_.panelLink_ ? c_.panelLink_->trialSnapshot() : nullptr;
}

void KelvoController::DraftsLink::panelModeSwitched() {
    if (c_.rollLink_) c_.rollLink_->actions().writeChord = false;
    c_.keys_.writeChord = false;
    draftTyping_ = -1;
}

bool KelvoController::DraftsLink::draftPanelHasKeys() const {
    QWidget* focus = QApplication::focusWidget();
    if (session_->draftPanel() == drafts::kModeNone || !focus) return false;
    std::vector<QWidget*> own{surface_.data()};
    for (const QPointer<QWidget>& w : scrubs_) own.push_back(w.data());
    for (const QPointer<QWidget>& w : fields_) own.push_back(w.data());
    for (int tag : {2001, 2002, 2004, 2005, 2006, 2007, 2008, 2009, 2010}) own.push_back(c_.controlWidget(tag));
    for (const QWidget* w = focus; w; w = w->parentWidget())
        if (std::find(own.begin(), own.end(), w) != own.end()) return true;
    return false;
}

bool KelvoController::DraftsLink::panelHasKeys() {
    const QWidget* focus = QApplication::focusWidget();
    const bool typing = focus && (focus->inherits("QLineEdit") || focus->inherits("QTextEdit"));
    return draftPanelHasKeys() || typing;
}

void KelvoController::DraftsLink::focusRoll() {
    if (QWidget* roll = c_.rollLink_ ? c_.rollLink_->rollView() : nullptr) roll->setFocus(Qt::OtherFocusReason);
}

// ---- The browser's side ----

void KelvoController::PanelLink::showRegister(int centre) {
    const app::ControllerState& s = *c_.state_;
    const Track& t = s.project.tracks[std::size_t(std::clamp(s.track, 0, kMaxTracks - 1))];
    if (t.kind == std::uint8_t(TrackKind::DRUMS)) return;
    app::NoteEditing& e = c_.editing();
    e.pitchLow = std::clamp(centre - e.pitchCount / 2, 0, std::max(0, 128 - e.pitchCount));
    if (c_.rollLink_) c_.rollLink_->resetScroll();
}

Project* KelvoController::PanelLink::trialSnapshot() { return trial_.before ? &trial_.before->project : nullptr; }

void KelvoController::PanelLink::draftOriginalInto(Project& project) {
    drafts::DraftSession& session = c_.draftsLink_->session();
    if (session.active()) session.copyReach(session.baseline(), project);
}

}  // namespace kelvo
