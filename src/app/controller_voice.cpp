// The Voice take's side of the Draft link: the Voice panel's controls, the take's transport and
// microphone as the session asks for them, the Sing button's look and the pitch dots every tick,
// and the take's sound suggestions feeding the sound browser's PHRASE tab.
#include <QFileDialog>
#include <QPointer>

#include <algorithm>

#include "app/controller_drafts.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/sample_import.h"
#include "app/stored_settings.h"
#include "engine/engine.h"
#include "sound/track_ops.h"

namespace kelvo {

namespace {

constexpr int kSing = 2003, kImport = 2004, kClick = 2005, kGrid16 = 2006, kGrid8 = 2007;
// The bar that counts in before a take, in steps.
constexpr int kCountInSteps = 16;

}  // namespace

// Registers the Voice panel's controls, restores the take's click setting and connects the browser
// to the take's suggestions. The session must already exist, since its click is written here.
void KelvoController::DraftsLink::createVoice() {
    ControlKit& kit = c_.kit_;
    // Sing is registered as a bare widget without a tagged control, which is why refreshVoice()
    // reaches it through controlWidget and sets its look through the kit.
    if (QWidget* sing = kit.singButton("Sing",
                                       "● Sing [B]\nHold to record for as long as you hold it.\nClick: a bar counts "
                                       "in, then it records to the end of the Clip's loop.\nClick again or [Space] "
                                       "ends the take sooner; to sing longer, lengthen the Clip first.\nEach take is "
                                       "a step for [Ctrl+Z]."))
        c_.registerControl(kSing, {sing, nullptr});
    c_.button("Import…", kImport);
    if (app::TaggedControl* b = control(kImport))
        b->setTip(
            "Import…\nReads a line from an audio file instead of singing.\nWAV, AIFF, MP3, M4A or FLAC, at most 60 "
            "s.\nIts own pace is fitted to the tempo.");
    c_.registerControl(kClick,
                       kit.iconButton("metronome", kClick,
                                      "Click\nThe take's click: on the count-in and the take only.\nThe transport's "
                                      "Click stays as it is."));
    if (app::TaggedControl* b = control(kClick)) b->setAccessibleLabel("Click while recording");
    c_.registerControl(kGrid16, kit.segmentButton("1/16", kGrid16, true, false));
    c_.registerControl(kGrid8, kit.segmentButton("1/8", kGrid8, false, true));
    if (app::TaggedControl* b = control(kGrid16))
        b->setTip("GRID 1/16\nPuts the take's Notes on sixteenths.\nEach change is a step for [Ctrl+Z].");
    if (app::TaggedControl* b = control(kGrid8))
        b->setTip("GRID 1/8\nPuts the take's Notes on eighths.\nEach change is a step for [Ctrl+Z].");
    // The take's own click as the user left it; a missing setting counts as on.
    const std::optional<std::string> stored = app::loadStoredText(app::kPhraseClickKey);
    // Stored text that cannot be read as a bool also leaves this empty, and the click is then on.
    const std::optional<bool> click = stored ? app::storedBool(*stored) : std::nullopt;
    session_->phrase().click = click.value_or(true);
    // The browser's PHRASE tab lists what the Voice take suggests.
    c_.panelLink_->setPhraseSource([this] { return session_->phraseSuggestions(); });
}

// Does nothing unless a Voice draft is open. The session works out the whole look in one go, so
// the buttons set below agree with each other.
void KelvoController::DraftsLink::refreshVoice() {
    if (!session_->active() || session_->draftMode() != drafts::kModeVoice) return;
    const drafts::PhraseSurface look = session_->phraseSurface(app::reducedMotion());
    c_.setControlEnabled(kImport, look.importEnabled);
    c_.setControlEnabled(kGrid16, look.gridEnabled);
    c_.setControlEnabled(kGrid8, look.gridEnabled);
    if (app::TaggedControl* b = control(kClick)) b->setLit(look.clickLit);
    if (app::TaggedControl* b = control(kGrid16)) b->setLit(look.grid16Lit);
    if (app::TaggedControl* b = control(kGrid8)) b->setLit(look.grid8Lit);
    if (QWidget* sing = c_.controlWidget(kSing)) {
        if (sing->isEnabled() != look.singEnabled) sing->setEnabled(look.singEnabled);
        c_.kit_.setSingLook(sing, look.recording, look.armed, look.pulse, look.cue);
    }
}

void KelvoController::DraftsLink::tickPhrase() {
    if (!session_->active() || session_->draftMode() != drafts::kModeVoice) return;
    // Read before the session's tick and compared with its state afterwards: the tick that ends a
    // take finds it busy here and idle below, and still needs one last refresh to clear the
    // recording look.
    const bool busy = session_->phraseBusy();
    session_->tickPhrase();
    sync();
    // A running take's cue and dots move every tick; the roll draws them.
    if (busy || session_->phraseBusy()) {
        refreshVoice();
        c_.markRollDirty();
    }
}

// ---- What the take asks of the app ----

void KelvoController::DraftsLink::playTake(int from, int stopAt, bool click) {
    app::ControllerState& s = *c_.state_;
    // The cast gives null when there is no engine or it is of another kind; then only the playing
    // flag changes.
    if (auto* e = dynamic_cast<Engine*>(c_.audio_.engine())) {
        // The engine gets the current song first. The pending flag is cleared only if it accepts,
        // so a refused submit stays pending if it was.
        if (e->submitProject(c_.heardProject(s.project))) s.pendingSubmit = false;
        e->setRecording(false);
        e->setTick(true);
        // The take's own click replaces the transport's for now. The user's setting in the state
        // is not touched, and stopTake() puts it back from there.
        e->setMetronome(click);
        // Count-in and stop position are set before playFrom, so playback starts with both already
        // in place.
        e->countIn(kCountInSteps, click);
        e->stopAt(stopAt);
        e->playFrom(from);
    }
    s.playing = true;
}

// Changes the engine alone. Writing the state's metronome flag here would lose the setting that
// stopTake() restores.
void KelvoController::DraftsLink::setTakeClick(bool on) {
    if (auto* e = dynamic_cast<Engine*>(c_.audio_.engine())) e->setMetronome(on);
}

// Undoes what playTake() set up: playback stops, the transport's metronome setting returns and the
// tick goes off.
void KelvoController::DraftsLink::stopTake() {
    app::ControllerState& s = *c_.state_;
    if (auto* e = dynamic_cast<Engine*>(c_.audio_.engine())) {
        e->stopPlayback();
        e->setMetronome(s.metronome);
        e->setTick(false);
    }
    s.playing = false;
    // The state's copy of the telemetry is reset as well, so code that reads it right after the
    // take finds a stopped transport at step 0 and not the take's last position.
    s.telemetry.playing = false;
    s.telemetry.paused = false;
    s.telemetry.step = 0;
    s.telemetry.stepPhase = 0;
    s.telemetry.transportStep = 0;
}

// The delay in seconds, from the sum of three frame counts. For example 256 + 64 + 512 = 832
// frames at a rate of 48000 give about 0.0173 s. A rate below 1 is raised to 1, which avoids
// dividing by zero before a device has a rate.
double KelvoController::DraftsLink::outputLatency() const {
    const AudioHost& audio = c_.audio_;
    const double frames = double(audio.latencyFrames()) + audio.safetyOffsetFrames() + audio.bufferFrames();
    return frames / std::max(audio.deviceRate(), 1.0);
}

bool KelvoController::DraftsLink::samplerRecording() const { return c_.panelLink_->recording(); }

// Returns at once; the callback runs later, when a file is chosen. It does not run if the dialog
// is cancelled or there is no window, so a caller must not wait for it.
void KelvoController::DraftsLink::chooseAudioFile(std::function<void(const std::string&)> chosen) {
    if (!c_.window_) return;
    auto* dialog = new QFileDialog(c_.window_, "Choose a recording of one line: hummed, whistled, sung or played");
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(app::kAudioFileFilter);
    // The dialog deletes itself on closing, and with it the callback kept in the connection.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString& path) { chosen(path.toStdString()); });
    dialog->open();
}

void KelvoController::DraftsLink::storePhraseClick(bool on) { app::storeSetting(app::kPhraseClickKey, on); }

// Adds the Track as one undoable step and returns its index, or -1 on failure.
int KelvoController::DraftsLink::addMelodicTrackAfter(int track) {
    app::ControllerState& s = *c_.state_;
    s.beginEdit();
    int added = -1;
    const edit::Result r = workspace::addTrack(s.project, track, &added);
    // A success that names no index counts as failure too. Cancelling puts the snapshot back and
    // leaves no undo step behind.
    if (!r.ok || added < 0) {
        s.cancelGesture();
        return -1;
    }
    s.changed();
    s.endEdit();
    c_.layout();
    return added;
}

void KelvoController::DraftsLink::closeBrowserKeepingSound() {
    // A browser of kind 0 is left alone, so this can be called whether or not one is open.
    if (c_.panelLink_->browser().kind != 0) c_.panelLink_->closeBrowser(true);
}

void KelvoController::DraftsLink::browserModeEnded() { c_.panelLink_->browserModeEnded(); }

// ---- The roll's view of the take ----

const std::vector<drafts::PhraseDot>* KelvoController::RollLink::phraseDots() {
    // Null means that no Voice draft is open, while an empty list means one without dots. The
    // pointer leads into the session's own data, so it should be read at once and not kept.
    drafts::DraftSession& session = c_.draftsLink_->session();
    if (!session.active() || session.draftMode() != drafts::kModeVoice) return nullptr;
    return &session.phrase().dots;
}

bool KelvoController::RollLink::phraseBright() {
    // True from the count-in through the recording to the reading of the take. Unlike phraseDots()
    // this looks at the take's state alone, not at whether a draft is open.
    const std::uint8_t state = c_.draftsLink_->session().phrase().takeState;
    return state == drafts::kTakeCountIn || state == drafts::kTakeRecording || state == drafts::kTakeReading;
}

bool KelvoController::RollLink::phraseBusy() { return c_.draftsLink_->session().phraseBusy(); }

bool KelvoController::RollLink::phraseRecording() { return c_.draftsLink_->session().phraseRecording(); }

void KelvoController::RollLink::setPhraseMarker(int marker, double steps) {
    // The session takes the marker first; the link and the views are then brought up to date from
    // it.
    c_.draftsLink_->session().setPhraseMarker(marker, steps);
    c_.draftsLink_->sync();
    c_.refresh();
}

void KelvoController::tickPhrase() { draftsLink_->tickPhrase(); }

}  // namespace kelvo
