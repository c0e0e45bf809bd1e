// The SAMPLER's microphone recorder: the take armed and stopped by V or the record button, the
// level trigger, and the finished take stored in the Library and put on the Track it was made for.
#include <QTimer>

#include <algorithm>

#include "app/controller_drafts.h"
#include "app/controller_params.h"
#include "app/controller_sound_panel.h"
#include "app/key_positions.h"
#include "app/note_fields.h"
#include "app/parameter_bridge.h"
#include "app/record_view.h"
#include "engine/engine.h"
#include "model/defaults.h"

namespace kelvo {

namespace {

// Tags into controls_: the first looks up the record button, the second places the hint that
// putSample shows once a take is on its Track.
constexpr int kRecordButton = 2610, kSampleButton = 2741;
// Length limit handed to input_.start each time a take is armed.
constexpr double kTakeSeconds = 20;

// Both fields count: the engine byte means SAMPLER here together with kind 0, so a Track of
// another kind with the same byte is refused.
bool isSampler(const Track& t) { return t.kind == 0 && t.engine == std::uint8_t(SynthKind::SAMPLER); }

}  // namespace

// The title names what a press does next, on the same split as toggleRecording: STOP keeps the
// take, while ARMED means that a press throws it away.
std::string KelvoController::PanelLink::recordTitle() const {
    if (!recordScreen_) return "\u25cf REC";
    const std::uint32_t s = input_.state();
    return s == AudioInput::Recording || s == AudioInput::Done ? "\u25a0 STOP" : "\u25cf ARMED";
}

// Runs on each tick of an open take, so the title is set when its text differs and otherwise left
// alone. A missing or null button is skipped.
void KelvoController::PanelLink::refreshRecordButton() {
    const auto it = c_.controls_.find(kRecordButton);
    if (it == c_.controls_.end() || !it->second) return;
    const std::string title = recordTitle();
    if (it->second->title() != title) it->second->setTitle(title);
    it->second->setLit(recordScreen_);
}

// One switch with three outcomes: with no take open it asks for the microphone and arms, while
// sound is being recorded it keeps the take, and while still waiting for the level it discards.
void KelvoController::PanelLink::toggleRecording() {
    app::ControllerState& s = *c_.state_;
    if (recordScreen_) {
        const std::uint32_t state = input_.state();
        // Done belongs here as well: the input has ended the take itself, but tickSampler has not
        // collected it yet.
        if (state == AudioInput::Recording || state == AudioInput::Done) return finishRecording(false);
        input_.cancel();
        input_.stop();
        endTake();
        c_.refresh();
        c_.hint("Nothing recorded", 0);
        return;
    }
    if (!isSampler(s.project.tracks[std::size_t(std::clamp(s.track, 0, 15))])) {
        c_.hint("Choose SAMPLER for this track to record a Sample", 1);
        beep();
        c_.refresh();
        return;
    }
    if (c_.options_.backgroundQA || c_.options_.qaSeconds >= 1) {
        c_.hint("No microphone in QA runs", 1);
        beep();
        c_.refresh();
        return;
    }
    // The two recorders share the microphone: a Voice take being sung keeps it.
    if (c_.draftsLink_->session().phraseRecording()) {
        c_.hint("A Voice take is recording \u00b7 end it first (B)", 1);
        beep();
        c_.refresh();
        return;
    }
    // The Track is fixed at the press. Selecting another one before the answer arrives does not
    // redirect the take.
    const int track = s.track;
    // This pointer turns null when the controller is destroyed, so a late answer can be dropped
    // before it reaches c_ or this object.
    QPointer<KelvoController> controller(&c_);
    AudioInput::requestAccess([this, controller, track](bool granted) {
        // The answer is handled later on the main queue: the recorder or the Track may change meanwhile.
        QTimer::singleShot(0, controller.data(), [this, controller, track, granted] {
            if (!controller) return;
            if (!granted) {
                c_.hint(
                    "Microphone access is off \u00b7 allow Tarvel to use the microphone in the system's "
                    "privacy settings, then press V again",
                    1);
                return;
            }
            // A Voice take that began meanwhile keeps the microphone.
            if (recordScreen_ || c_.draftsLink_->session().phraseRecording() ||
                !isSampler(c_.state_->project.tracks[std::size_t(std::clamp(track, 0, 15))]))
                return;
            // The input is started before any recording state is set, so a failure leaves nothing
            // to undo beyond showing the error.
            std::string error;
            if (!input_.start(error, kTakeSeconds)) {
                c_.hint("Cannot record \u00b7 " + error, 1);
                return;
            }
            const float threshold = c_.bridge_.recordThreshold;
            input_.arm(threshold);
            recordScreen_ = true;
            recordTrack_ = track;
            // Cleared together with the view, so the new take's picture carries no frame count
            // over from the last one.
            recordOverviewFrames_ = 0;
            recordView_ = app::resetRecordView();
            recordView_.active = true;
            recordView_.threshold = threshold;
            c_.refresh();
            // With the threshold off there is no level to name. Otherwise it is rounded for the
            // hint: −29.6 is shown as "-30 dB".
            if (threshold <= app::kThresholdOff) {
                c_.hint("V stops \u00b7 Esc cancels", 0);
            } else {
                char level[16];
                std::snprintf(level, sizeof level, "%.0f dB", double(threshold));
                c_.hint(std::string("Starts above ") + level +
                            " \u00b7 V stops \u00b7 Esc cancels \u00b7 knob 1 sets "
                            "the threshold",
                        0);
            }
        });
    });
}

// Resets the recorder's screen state and nothing else. Callers stop the input themselves, and
// recordTrack_ survives because finishRecording reads it afterwards.
void KelvoController::PanelLink::endTake() {
    recordScreen_ = false;
    recordView_ = app::resetRecordView();
    recordOverviewFrames_ = 0;
}

void KelvoController::PanelLink::cancelRecording() {
    if (!recordScreen_) return;
    input_.cancel();
    input_.stop();
    endTake();
    c_.refresh();
}

// Keeps the take: samples and rate are fetched before the input is stopped, then stored under the
// name "MIC". With now set it goes through addNow, which settleForQuit uses; otherwise through
// add.
void KelvoController::PanelLink::finishRecording(bool now) {
    if (!recordScreen_) return;
    std::vector<float> take = input_.finish();
    const double rate = input_.rate();
    input_.stop();
    endTake();
    c_.refresh();
    if (take.empty()) return c_.hint("Nothing recorded", 0);
    c_.hint("Saving the recording\u2026", 0);
    const int track = recordTrack_;
    QPointer<KelvoController> controller(&c_);
    // The target Track travels with the callback, since recordTrack_ may belong to a newer take by
    // the time storing ends. On failure no Track is touched.
    SampleHost::Done done = [this, controller, track](bool ok, const LibraryEntry& entry, const std::string& error) {
        if (!controller) return;
        if (ok) return assignRecording(entry, track);
        c_.hint(error, 1);
        beep();
        c_.refresh();
    };
    if (now) c_.samples_.addNow(std::move(take), rate, "MIC", std::move(done));
    else c_.samples_.add(std::move(take), rate, "MIC", std::move(done));
}

// While this holds, a finished take must not change the project, because a gesture or an opening
// mode is under way.
bool KelvoController::PanelLink::assignmentWaits() const { return c_.state_->modeOpening || c_.state_->gesture; }

// Puts the take on its Track at once, or queues it for applyPendingSamples. Tracks count from 0
// inside and from 1 in hints, so track 4 reads "track 5".
void KelvoController::PanelLink::assignRecording(const LibraryEntry& entry, int track) {
    if (assignmentWaits()) {
        pendingSamples_.emplace_back(entry, track);
        c_.hint("Recorded " + entry.name + " \u00b7 it goes on track " + std::to_string(track + 1) + " when you let go",
                0);
        return;
    }
    putSample(entry, track, "Recorded " + entry.name + " \u00b7 " + app::samplePitchText(entry));
}

void KelvoController::PanelLink::applyPendingSamples() {
    if (pendingSamples_.empty() || assignmentWaits()) return;
    std::vector<std::pair<LibraryEntry, int>> waiting;
    // The list is emptied before any Sample is put, so an entry queued during the loop lands in a
    // fresh list and cannot disturb the iteration.
    waiting.swap(pendingSamples_);
    for (const auto& [entry, track] : waiting)
        putSample(entry, track, "Recorded " + entry.name + " \u00b7 " + app::samplePitchText(entry));
}

// The Track is checked again because its engine may have changed since the take began. In that
// case the project is left alone and the Sample can still be found in the Library.
void KelvoController::PanelLink::putSample(const LibraryEntry& entry, int track, const std::string& note) {
    Track& t = c_.state_->project.tracks[std::size_t(std::clamp(track, 0, 15))];
    if (!isSampler(t)) {
        c_.hint(entry.name + " is in the Library \u00b7 track " + std::to_string(track + 1) + " is no longer a SAMPLER",
                0);
        return;
    }
    if (c_.state_->gesture) cancelRollGesture();
    c_.beginEdit();
    assignSample(t, entry.hash, entry.name, entry.root, entry.tune);
    c_.changed();
    c_.endEdit();
    c_.refresh();
    c_.controlHint(note, kSampleButton, 2);
}

// The first three steps run with or without a take. Waiting Samples are put on their Tracks before
// sync, so the engine is offered them in the same tick.
void KelvoController::PanelLink::tickSampler() {
    c_.samples_.refresh(false);
    applyPendingSamples();
    c_.samples_.sync(dynamic_cast<SampleSlots*>(c_.audio_.engine()), c_.state_->project);
    if (!recordScreen_) return;
    const std::uint32_t state = input_.state();
    // Leaves at once: finishRecording has reset the view, and folding more readings into it would
    // bring the old take back.
    if (state == AudioInput::Done) return finishRecording(false);
    // A knob turn sets the threshold through the parameter bridge; the armed input follows it.
    const float threshold = c_.bridge_.recordThreshold;
    if (state == AudioInput::Armed) input_.setThreshold(threshold);
    app::TakeReading take;
    take.state = state;
    // The frame count is capped at the capacity so that the fold stays inside the buffer: 1050
    // frames reported for a capacity of 1000 become 1000.
    take.frames = std::min<std::uint32_t>(input_.frames(), std::uint32_t(input_.takeCapacity()));
    take.capacity = input_.takeCapacity();
    take.rate = input_.rate();
    take.samples = input_.samples();
    take.level = input_.peakDb();
    take.clipping = input_.clipping();
    take.threshold = threshold;
    app::foldRecordView(recordView_, take, recordOverviewFrames_);
    refreshRecordButton();
}

// True while the knob and its field stand for the threshold: a take is open, its own Track is
// selected and neither a bus nor a mode has taken over.
bool KelvoController::PanelLink::thresholdKnob() const {
    const app::ControllerState& s = *c_.state_;
    return recordScreen_ && s.bus < 0 && s.track == recordTrack_ && !s.modeActive && !s.modeOpening;
}

// The clamped value goes to three places: the bridge, which the next tick and the next take read,
// the open input and the picture.
void KelvoController::PanelLink::setRecordThreshold(float dB) {
    const float t = app::clampThreshold(dB);
    c_.bridge_.recordThreshold = t;
    input_.setThreshold(t);
    recordView_.threshold = t;
    c_.refresh();
}

void KelvoController::PanelLink::adjustThreshold(double steps, bool large) {
    const app::NoteFields& fields = c_.noteFields();
    // During a drag of field 800 the steps count from the value at its start. From −30, moves of 1
    // and then 2 steps both start at −30 instead of adding up to 3.
    const float base =
        fields.fieldScrubbing && fields.fieldScrubTag == 800 ? fields.fieldStartMacroRaw : c_.bridge_.recordThreshold;
    setRecordThreshold(app::steppedThreshold(base, steps, large));
}

// True means the text was dealt with here, even if it was refused. Blank or unreadable text keeps
// the old threshold, and the refresh restores the field.
bool KelvoController::PanelLink::thresholdTyped(const app::ActionSender& sender) {
    if (!sender.textField || sender.tag != 800 || !thresholdKnob()) return false;
    const auto first = sender.text.find_first_not_of(" \t\r\n");
    float level = 0;
    if (first == std::string::npos) {
        c_.refresh();
    } else if (app::parseThreshold(sender.text, level)) {
        setRecordThreshold(level);
    } else {
        c_.controlHint("Enter OFF or a level from −60 to 0 dB", 800, 1);
        beep();
        c_.refresh();
    }
    return true;
}

// Null when another Track is selected, which hides the picture while the take itself goes on.
const display::RecordView* KelvoController::PanelLink::shownRecordView() const {
    return recordScreen_ && c_.state_->track == recordTrack_ ? &recordView_ : nullptr;
}

void KelvoController::PanelLink::willSleep() {
    if (recordScreen_) finishRecording(false);
}

// True means the key is used up. Text editing and modified keys pass through; Esc cancels even in
// a mode, whereas V is left to the mode.
bool KelvoController::PanelLink::sampleKey(const app::RoutedEvent& event) {
    if (event.responder == app::Responder::TextEditor) return false;
    const app::KeyEvent& k = event.keys;
    const bool plain = !k.shift && !k.control && !k.option && !k.command;
    if (!plain) return false;
    if (k.code == app::kKeyEscape && recordScreen_) {
        cancelRecording();
        return true;
    }
    if (k.code != app::kKeyV || c_.state_->modeActive || c_.state_->modeOpening) return false;
    const app::ControllerState& s = *c_.state_;
    // The SAMPLER check applies to starting. An open take can be stopped with V from any Track or
    // bus.
    if (!recordScreen_ && (s.bus >= 0 || !isSampler(s.project.tracks[std::size_t(std::clamp(s.track, 0, 15))])))
        return false;
    // Repeats are swallowed without acting, or holding V would arm and then cancel the take.
    if (!k.repeat) toggleRecording();
    return true;
}

// The order matters: a sounding take is stored first, then the sample store is flushed, and last
// the queued Samples go on their Tracks. A take still waiting for its level is dropped.
void KelvoController::PanelLink::settleForQuit() {
    if (recordScreen_) {
        const std::uint32_t s = input_.state();
        if (s == AudioInput::Recording || s == AudioInput::Done) finishRecording(true);
        else cancelRecording();
    }
    c_.samples_.flush();
    applyPendingSamples();
}

bool KelvoController::sampleKey(const app::RoutedEvent& event) { return panelLink_->sampleKey(event); }
// The parameter panel is asked first, and a key it takes never reaches the sound panel.
bool KelvoController::soundPanelKey(const app::RoutedEvent& event) {
    return paramsLink_->key(event) || panelLink_->soundPanelKey(event);
}
void KelvoController::tickSampler() { panelLink_->tickSampler(); }

}  // namespace kelvo
