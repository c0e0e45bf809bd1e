// The Voice draft: its Scope and knobs, the Draft built from the chosen take, the take's reading
// on a worker thread, the take's recording through the microphone input, and the surface values
// the roll draws (dots, waveform, markers).
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "analysis/audio.h"
#include "drafts/draft_session.h"
#include "model/arena.h"
#include "sound/knobs.h"

namespace kelvo::drafts {
namespace {

constexpr double kQuantum = 0.05;  // START's step, the quantum of both ranges
constexpr double kLongestImport = 61;
// A press held at least this long works as hold-to-record and ends on release; a shorter one is a
// tap and leaves the take running.
constexpr double kHoldSeconds = 0.3;

// The finished reading and the live pitch line share these options, so both look for pitch in the
// same range.
phrase::AnalyzeOptions readingOptions() { return {.minHz = 55, .maxHz = 2400, .minSeconds = 0.05, .joinBelow = 0.07}; }

// The result lies between 0.25 and 4 even for NaN or infinity, so callers can divide by it.
double speedOf(double speed) { return std::isfinite(speed) ? std::clamp(speed, 0.25, 4.0) : 1.0; }

// Floor and ceiling on the quantum, forgiving the last bit of a division.
double floorOn(double value) { return kQuantum * std::floor(value / kQuantum + 1e-9); }
double ceilOn(double value) { return kQuantum * std::ceil(value / kQuantum - 1e-9); }

struct BigStackJob {
    std::function<void()> run;
};

// Takes ownership of the context, so the job and everything it captured are freed on the worker
// thread once it has run.
void* runBigStackJob(void* context) {
    std::unique_ptr<BigStackJob> job(static_cast<BigStackJob*>(context));
    job->run();
    return nullptr;
}

}  // namespace

// True means only that the thread started. It is detached and cannot be joined, so the job must
// deliver its own result. The stack is 64 MiB.
bool runOnBigStack(std::function<void()> job) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setstacksize(&attributes, std::size_t{64} << 20);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Ownership passes to the new thread if pthread_create succeeds; if it fails, nobody else will
    // free the context, so it is deleted below.
    auto* context = new BigStackJob{std::move(job)};
    pthread_t thread;
    const int made = pthread_create(&thread, &attributes, runBigStackJob, context);
    pthread_attr_destroy(&attributes);
    if (made != 0) {
        delete context;
        return false;
    }
    return true;
}

PhraseState::PhraseState() : project(std::make_unique<Project>()) {
    // Until preparePhrase fills in a real scope, the negative track and pattern make
    // phraseDraftInto return before it writes any steps.
    scope.kind = 2;
    scope.track = -1;
    scope.pattern = -1;
    scope.origin = 0;
    scope.trackMask = 0;
    scope.first = 0;
    scope.last = -1;
    for (int i = 0; i < 4; ++i) knobInfo[static_cast<std::size_t>(i)] = voiceKnob(i);
}

// ---- The Voice draft ----

compose::Scope DraftSession::phraseScope() {
    compose::Scope scope;
    scope.kind = 2;
    scope.track = phrase_->track;
    scope.pattern = host_.openPattern();
    scope.origin = host_.openOrigin();
    // One bit for each track: track 3 gives 8. The clamp keeps the shift inside the sixteen bits
    // of the mask.
    scope.trackMask = static_cast<std::uint16_t>(1u << std::clamp(phrase_->track, 0, 15));
    scope.first = 0;
    // A last of -1 means up to the end of the pattern; phraseScopeEnd resolves it.
    scope.last = -1;
    return scope;
}

// The end is exclusive: a last of 15 gives 16. The pattern length comes from the copy taken in
// preparePhrase, not from the live project, so a Draft that makes the live pattern longer does not
// stretch its own scope.
int DraftSession::phraseScopeEnd() const {
    const compose::Scope& scope = phrase_->scope;
    if (scope.last >= 0) return scope.last + 1;
    return patternLength(*phrase_->project, scope.track, scope.pattern);
}

void DraftSession::preparePhrase() {
    PhraseState& p = *phrase_;
    p.track = host_.track();
    *p.project = host_.project();
    // The scope reads phrase_->track, and the ranges at the end read the scope, the project copy
    // and the emptied takes, so this order matters.
    p.scope = phraseScope();
    modeEditor_.track = host_.track();
    p.takeIndex = -1;
    p.takes.clear();
    p.placement = {};
    p.knobs = {};
    p.dots.clear();
    phraseKnobRanges();
}

// The length of a sixteenth: 60 / 120 / 4 = 0.125 s at 120 bpm. The floor of 1 bpm rules out a
// division by zero.
double DraftSession::phraseStepSeconds() { return 60.0 / std::max(host_.project().bpm, 1.0f) / 4; }

bool DraftSession::takeChosen() const {
    return phrase_->takeIndex >= 0 && phrase_->takeIndex < static_cast<std::int32_t>(phrase_->takes.size());
}

// Gives the room shown before and after the pattern, in steps. Without a take that is 4 steps
// before and a quarter of a second after, but at least one step.
void DraftSession::phraseTimeline(double& before, double& after) {
    const double s = phraseStepSeconds();
    if (!takeChosen()) {
        before = 4;
        after = std::max(0.25 / s, 1.0);
        return;
    }
    const PhraseTake& take = *phrase_->takes[static_cast<std::size_t>(phrase_->takeIndex)];
    const double seconds = static_cast<double>(take.samples.size()) / phrase::kRate;
    // A 4 s take with its origin at 0.5 s, over 16 steps of 0.125 s, has 4 steps before; after the
    // origin there are 3.5 / 0.125 = 28 steps, which leaves 12 after the pattern.
    before = std::clamp(take.origin / s, 0.0, 4.0);
    after = std::clamp((seconds - take.origin) / s - std::max(phraseScopeEnd(), 1), 0.0, 64.0);
}

// How much of the take, in the take's own seconds, the pattern covers before END is added. A tempo
// fitted to the take decides if there is one; otherwise SPEED scales the pattern's duration, so 2
// s at speed 2 reads 4 s.
double DraftSession::phraseReadSeconds() const {
    const int end = phraseScopeEnd();
    if (phrase_->fittedStepSeconds > 0) return phrase_->fittedStepSeconds * end;
    const Project& project = host_.project();
    return (phrase::secondsAt(project, end) - phrase::secondsAt(project, 0)) * speedOf(phrase_->knobs.speed);
}

void DraftSession::phraseKnobRanges() {
    double before = 0, after = 0;
    phraseTimeline(before, after);
    const double L = phraseScopeEnd();
    const double R = phraseReadSeconds();
    const double S = phraseStepSeconds();
    // T counts the steps from the take's origin to the end of the timeline. With 16 steps of 0.125
    // s, 12 more after them, 4 before and speed 1, START runs from -4 to 27 and, with START at 0,
    // END runs from -15 to 12.
    const double T = after + std::max(L, 1.0);
    PhraseKnobs& k = phrase_->knobs;
    ModeKnob& start = phrase_->knobInfo[kKnobStart];
    ModeKnob& end = phrase_->knobInfo[kKnobEnd];
    start.low = -floorOn(before);
    start.high = std::max(floorOn(T - 1), 0.0);
    // START is clamped first because the upper limit of END depends on it.
    k.start = std::clamp(k.start, start.low, start.high);
    // The lower limit leaves at least one step of the take to read.
    end.low = ceilOn(1 - R / S);
    end.high = std::max({end.low, 0.0, floorOn(T - k.start - R / S)});
    k.end = std::clamp(k.end, end.low, end.high);
}

// Builds the Draft afresh from the document, so nothing from an earlier Draft remains in the
// target. With clear set the scope is emptied and no notes are placed, which is what a recording
// plays over; without clear and without a take the target is simply the document.
void DraftSession::phraseDraftInto(Project& target, bool clear) {
    PhraseState& p = *phrase_;
    p.placement = {};
    const bool chosen = takeChosen();
    target = modeDocument();
    const compose::Scope& scope = p.scope;
    if (p.track < 0 || scope.pattern < 0 || !(clear || chosen)) return;
    const int L = phraseScopeEnd();
    std::vector<Step> steps = patternSteps(target, scope.track, scope.pattern);
    // Steps past the scope's end keep their content.
    for (int i = 0; i < std::min<int>(L, static_cast<int>(steps.size())); ++i)
        steps[static_cast<std::size_t>(i)] = Step{};
    setSteps(target, scope.track, scope.pattern, steps.data(), static_cast<int>(steps.size()));
    if (clear || !chosen) return;
    const PhraseTake& take = *p.takes[static_cast<std::size_t>(p.takeIndex)];
    const double S = phraseStepSeconds();
    phrase::PlaceOptions options;
    options.track = scope.track;
    options.pattern = scope.pattern;
    options.start = 0;
    options.length = L;
    options.timing = static_cast<std::uint8_t>(p.knobs.grid != 0 ? phrase::Timing::EIGHTH : phrase::Timing::SIXTEENTH);
    // A take with no anchor was not sung against the project's clock, so its tempo has to be
    // worked out from the take.
    options.fitTempo = take.unanchored;
    options.transpose = p.knobs.pitch;
    options.offset = 0;
    options.clear = false;
    options.grow = true;
    options.skipUncertain = false;
    options.speed = speedOf(p.knobs.speed);
    // With an origin of 0.5 s, steps of 0.125 s and START at 2, reading begins at 0.75 s.
    options.from = take.origin + S * p.knobs.start;
    // Order matters: phraseReadSeconds returns the fitted length whenever this value is positive.
    // The old value is cleared first, place then finds the new one, and only after that can the
    // end of the reading be set.
    p.fittedStepSeconds = 0;
    if (options.fitTempo) p.fittedStepSeconds = phrase::place(target, take.analysis, options).fittedStepSeconds;
    options.to = options.from + phraseReadSeconds() + S * p.knobs.end;
    const phrase::ApplyResult applied = phrase::apply(target, take.analysis, options, nullptr);
    // phraseStepOf needs a placement to put the dots on the grid, so one is computed even when
    // apply reports failure.
    p.placement = applied.ok ? applied.placement : phrase::place(target, take.analysis, options);
}

void DraftSession::showPhraseDraft() {
    if (!modeActive_ || draftMode_ != kModeVoice) return;
    // The knobs are brought into range before the Draft is built from them, since a new take or
    // another pattern length moves the limits.
    phraseKnobRanges();
    phraseDraftInto(*modeVoice_, false);
    host_.project() = *modeVoice_;
    host_.clearNoteSelection();
    host_.projectShown();
    afterDraftShown();
    phraseDots();
    if (takeChosen()) host_.fitInsertedNotes(0);
    host_.refresh();
}

void DraftSession::setPhraseKnob(int knob, double value) {
    PhraseState& p = *phrase_;
    bool invalid = false;
    // The moved knob's own field is left out because its text is replaced just below.
    for (int other = 0; other < 4; ++other) {
        if (other == knob) continue;
        double raw = 0;
        const std::optional<std::string> text = host_.fieldText(other);
        if (text && !modeFieldValue(kModeVoice, other, *text, raw, p.knobInfo.data())) invalid = true;
    }
    modeFieldInvalid_ = invalid;
    host_.showField(knob, modeReading(kModeVoice, knob, value));
    // While a take is awaited, recorded or read, the field shows the new value but the knob itself
    // does not change.
    if (p.takeState != kTakeIdle) {
        host_.refresh();
        return;
    }
    const double K = std::max(phraseScopeEnd(), 1);
    PhraseKnobs k = p.knobs;
    if (knob == kKnobPitch) {
        // The value is limited before the cast, because converting a double that does not fit the
        // integer type is undefined.
        k.pitch = static_cast<std::int32_t>(std::isfinite(value) ? std::clamp(roundAway(value), -1e6, 1e6) : 0);
    } else if (knob == kKnobEnd) {
        // Keeps END from crossing START: with 16 steps and START at 2, END stops at -13. START has
        // the mirrored limit below. A value that is not finite leaves the knob as it was.
        k.end = std::isfinite(value) ? std::max(value, k.start + 1 - K) : k.end;
    } else if (knob == kKnobSpeed) {
        // SPEED is kept to hundredths, so 1.236 becomes 1.24; a value that is not finite returns
        // it to 1.
        if (!std::isfinite(value)) k.speed = 1;
        else if (value < 0.25) k.speed = 0.25;
        else k.speed = std::clamp(roundAway(std::min(value, 4.0) * 100) / 100, 0.25, 4.0);
    } else if (knob == kKnobStart) {
        k.start = std::isfinite(value) ? std::min(value, k.end + K - 1) : k.start;
    }
    const PhraseKnobs& was = p.knobs;
    // A move that ends on the same values adds no history step, but the fields are rewritten so
    // that typed text returns to the stored value.
    if (std::fabs(k.start - was.start) <= 1e-9 && std::fabs(k.end - was.end) <= 1e-9 &&
        std::fabs(k.speed - was.speed) <= 1e-9 && k.pitch == was.pitch && k.grid == was.grid) {
        setModeFields();
        host_.refresh();
        return;
    }
    // showPhraseDraft builds from the stored knobs, so they are replaced before it runs.
    p.knobs = k;
    modeStale_ = false;
    pushModeStep(knob);
    setModeFields();
    showPhraseDraft();
}

void DraftSession::setPhraseGrid(int grid) {
    PhraseState& p = *phrase_;
    if (p.takeState != kTakeIdle || p.knobs.grid == grid) {
        host_.refresh();
        return;
    }
    p.knobs.grid = grid;
    modeStale_ = false;
    pushModeStep(-1);
    showPhraseDraft();
}

// ---- Reading a take ----

void DraftSession::readPhrase(std::vector<float>& samples, double rate, const std::string& name, double anchor) {
    PhraseState& p = *phrase_;
    // A newer take supersedes the one being read: the old worker is asked to stop, and the raised
    // job number makes deliverPhraseTake ignore it even if it finishes anyway.
    if (p.progress) p.progress->cancel.store(true, std::memory_order_release);
    auto progress = std::make_shared<phrase::Progress>();
    p.progress = progress;
    const std::uint64_t job = ++p.job;
    p.takeState = kTakeReading;
    // The samples are moved, not copied, and the caller's vector is left empty. The worker shares
    // ownership, so the input lives as long as the job needs it.
    auto input = std::make_shared<const std::vector<float>>(std::move(samples));
    samples.clear();
    // The session may be gone when the reading ends. The worker never touches it; it only passes
    // the pointer to the main queue, where the weak pointer is checked before use.
    std::weak_ptr<int> alive = alive_;
    auto post = host_.mainQueue();
    DraftSession* session = this;
    const bool started = runOnBigStack([input, rate, progress, anchor, name, job, alive, post, session] {
        auto take = std::make_shared<PhraseTake>();
        take->samples = phrase::toRate(input->data(), input->size(), rate);
        take->analysis = phrase::analyze(take->samples, readingOptions(), progress.get());
        take->anchor = anchor;
        take->name = name;
        take->unanchored = anchor < 0;
        take->origin = std::max(anchor, 0.0);
        // Without an anchor the take starts at its earliest note, so silence before the first note
        // does not shift the Draft. With no notes the origin stays 0.
        if (anchor < 0 && !take->analysis.notes.empty()) {
            double first = take->analysis.seconds;
            for (const phrase::PhraseNote& note : take->analysis.notes) first = std::min(first, note.start);
            take->origin = first;
        }
        const bool cancelled = progress->cancel.load(std::memory_order_acquire);
        post([alive, session, take, job, cancelled] {
            if (alive.lock()) session->deliverPhraseTake(take, job, cancelled);
        });
    });
    if (!started) {
        // No thread to read on: the take is not read, and the user hears why.
        p.progress.reset();
        p.takeState = kTakeIdle;
        host_.hint("Cannot read the take now \u00b7 try again", kTagSing, 1);
        host_.beep();
    }
    host_.refresh();
}

void DraftSession::deliverPhraseTake(std::shared_ptr<PhraseTake> take, std::uint64_t job, bool cancelled) {
    PhraseState& p = *phrase_;
    // A result from a superseded or cancelled job carries an old number and is dropped.
    if (job != p.job || !take) return;
    // With no active session, a take marked to be kept is held in pendingTake_ instead of being
    // lost.
    if (!modeActive_ && takeKeptAside_ && !cancelled) {
        pendingTake_ = std::move(take);
        return;
    }
    p.progress.reset();
    p.takeState = kTakeIdle;
    if (cancelled || !modeActive_) return;
    if (take->analysis.ok) {
        p.takes.push_back(std::move(take));
        p.takeIndex = static_cast<std::int32_t>(p.takes.size()) - 1;
        // START and END are measured against one particular take, so a new take starts with both
        // at 0. Pitch, speed and grid carry over.
        p.knobs.start = p.knobs.end = 0;
        modeStale_ = false;
        setModeFields();
        pushModeStep(-1);
        showPhraseDraft();
        return;
    }
    // takeIndex has not moved, so a failed reading brings back the Draft of the take chosen before
    // it.
    showPhraseDraft();
    host_.hint(take->analysis.error.empty() ? "No clear pitch in the take" : take->analysis.error, kTagSing, 1);
    host_.beep();
    host_.refresh();
}

// Returns false if the file cannot be read. True means its samples were handed on to be read;
// whether a pitch was found is known only later, in deliverPhraseTake.
bool DraftSession::importPhraseFile(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    std::vector<float> mono;
    try {
        // Read a block at a time into one mono line, never more than 61 s, whatever the header says.
        std::unique_ptr<analysis::AudioSource> source = analysis::openAudio(path);
        const auto most = static_cast<std::size_t>(kLongestImport * analysis::kAnalysisRate);
        constexpr std::size_t kBlock = 4096;
        std::vector<float> left(kBlock), right(kBlock);
        // The frame hint comes from the file, so the reservation is capped at the import limit
        // however large the hint is.
        mono.reserve(std::min(most, source->frameHint() > 0 ? source->frameHint() : kBlock));
        while (mono.size() < most) {
            // The last block is cut to what is left, so mono never grows past the limit.
            const std::size_t n = source->read(left.data(), right.data(), std::min(kBlock, most - mono.size()));
            if (n == 0) break;
            // Each side is halved before adding, so two channels at full scale give 1 and not 2.
            for (std::size_t i = 0; i < n; ++i) mono.push_back(left[i] / 2 + right[i] / 2);
        }
    } catch (const std::exception&) {
        host_.hint("Cannot read " + name, kTagImport, 1);
        host_.beep();
        host_.refresh();
        return false;
    }
    // The anchor of -1 marks the take as unanchored, so its origin comes from its first note and
    // its tempo is fitted.
    readPhrase(mono, analysis::kAnalysisRate, name, -1);
    return true;
}

const std::vector<phrase::Suggestion>* DraftSession::phraseSuggestions() {
    PhraseState& p = *phrase_;
    if (!modeActive_ || !takeChosen()) return nullptr;
    const PhraseTake* take = p.takes[static_cast<std::size_t>(p.takeIndex)].get();
    // Suggestions are recomputed only when the take or PITCH changes. The take's address is
    // compared as well as its index, because after the list is replaced the same index can name
    // another take. The returned list belongs to phrase_, and a later call may refill it.
    if (!(p.suggestionsValid && p.suggestedIndex == p.takeIndex && p.suggestedPitch == p.knobs.pitch &&
          p.suggestedTake == take)) {
        p.suggestions = phrase::suggest(take->samples, take->analysis, p.knobs.pitch);
        p.suggestionsValid = true;
        p.suggestedIndex = p.takeIndex;
        p.suggestedPitch = p.knobs.pitch;
        p.suggestedTake = take;
    }
    return &p.suggestions;
}

bool DraftSession::phraseSuggests() {
    const auto* list = phraseSuggestions();
    return list && !list->empty();
}

// ---- The take ----

void DraftSession::openPhrase() {
    if (draftPanel_ == kModeVoice) return;
    const int track = host_.track();
    // Voice needs a melodic track, so on a drum track the running session is left first and a new
    // track is added after it. The new track is selected before the panel opens because
    // preparePhrase takes its track from the host.
    if (track >= 0 && track < kMaxTracks &&
        host_.project().tracks[static_cast<std::size_t>(track)].kind == static_cast<std::uint8_t>(TrackKind::DRUMS)) {
        if (modeActive_ || modeOpening_ || modeSuspended_) leaveSession();
        const int added = host_.addMelodicTrackAfter(track);
        if (added < 0) {
            host_.hint("Voice writes a melodic track and all sixteen tracks are in use \u00b7 choose a melodic track",
                       kTagVoice, 1);
            host_.beep();
            host_.refresh();
            return;
        }
        host_.selectTrack(added);
    }
    openDraftPanel(kModeVoice);
}

bool DraftSession::phraseRecording() const {
    return phrase_->takeState == kTakeCountIn || phrase_->takeState == kTakeRecording;
}

bool DraftSession::phraseBusy() const { return phrase_->takeState != kTakeIdle; }

// Works as a toggle: it stops a take in its count-in or recording, does nothing while access is
// awaited or a take is read, and otherwise asks for the microphone.
void DraftSession::phraseRecord() {
    PhraseState& p = *phrase_;
    if (phraseRecording()) {
        finishPhraseTake();
        return;
    }
    if (phraseBusy()) return;
    if (draftPanel_ != kModeVoice) openDraftPanel(kModeVoice);
    // Opening the panel does not guarantee an active Voice session, so this is checked before
    // anything is asked of the microphone.
    if (!modeActive_ || draftMode_ != kModeVoice) return;
    if (host_.samplerRecording() || host_.backgroundQA()) {
        if (host_.samplerRecording()) {
            host_.hint("The SAMPLER recorder is running \u00b7 stop it first (V)", kTagSing, 1);
            host_.beep();
        } else {
            host_.hint("No microphone in QA runs", kTagSing, 1);
        }
        host_.refresh();
        return;
    }
    // The state is set before the request, because accessAnswered accepts an answer only while the
    // state is still asking.
    p.takeState = kTakeAsking;
    host_.refresh();
    std::weak_ptr<int> alive = alive_;
    auto post = host_.mainQueue();
    // The answer goes through the main queue, and the session is touched there only if it still
    // exists.
    AudioInput::requestAccess([this, alive, post](bool granted) {
        post([this, alive, granted] {
            if (alive.lock()) accessAnswered(granted);
        });
    });
}

void DraftSession::accessAnswered(bool granted) {
    PhraseState& p = *phrase_;
    // The key may have been released or the session ended while the question was open; a late
    // answer then starts nothing.
    if (p.takeState != kTakeAsking || !modeActive_ || draftMode_ != kModeVoice) return;
    if (!granted) {
        p.takeState = kTakeIdle;
        host_.hint(
            "Microphone access is off \u00b7 allow Tarvel in System Settings \u203a Privacy & Security \u203a "
            "Microphone",
            kTagSing, 1);
        host_.beep();
        host_.refresh();
        return;
    }
    std::string error;
    if (!p.input.start(error, 60)) {
        p.takeState = kTakeIdle;
        host_.hint("Cannot record \u00b7 " + error, kTagSing, 1);
        host_.beep();
        host_.refresh();
        return;
    }
    beginPhraseTake();
}

void DraftSession::beginPhraseTake() {
    PhraseState& p = *phrase_;
    p.offset = 0;
    p.length = phraseScopeEnd() - p.offset;
    p.takeState = kTakeCountIn;
    p.livePitch.clear();
    p.clockOffsets.clear();
    p.dots.clear();
    // -1 means not known yet. tickPhrase sets these values when the count-in ends, and
    // finishPhraseTake reads a negative anchor as a take that never began.
    p.takeStart = p.takeEnd = p.anchor = -1;
    p.heardPlaying = false;
    p.latency = p.input.latency() + host_.outputLatency();
    host_.closeBrowserKeepingSound();
    // The scope is emptied for the take, so the earlier Draft does not play along with the singer.
    phraseDraftInto(*modeDraft_, true);
    host_.project() = *modeDraft_;
    host_.projectShown();
    // The input is armed before playback starts, so that tickPhrase can compare the two clocks
    // during the count-in.
    p.input.arm(-90);
    const int from = std::max(0, p.scope.origin + p.offset);
    host_.playTake(from, from + p.length, p.click);
    host_.refresh();
}

void DraftSession::tickPhrase() {
    PhraseState& p = *phrase_;
    if (!modeActive_) return;
    if (p.takeState == kTakeReading) {
        host_.refresh();
        return;
    }
    if (!phraseRecording()) return;
    const double rate = std::max(p.input.rate(), 1.0);
    const std::uint32_t frames = p.input.frames();
    const Telemetry t = host_.telemetry();
    // Pairs the input's clock with the transport's: 48000 frames at 48 kHz is 1.0 s, and against a
    // transport time of 0.8 s that gives an offset of 0.2 s.
    if (t.frames != 0 && p.takeState == kTakeCountIn) p.clockOffsets.push_back(frames / rate - t.seconds);
    // Live pitch stays 0.03 s behind the newest sample. Entry i of livePitch stands for i * 0.01
    // s, so entries must be added without gaps.
    const double limit = frames / rate - 0.03;
    while (static_cast<double>(p.livePitch.size()) * 0.01 <= limit)
        p.livePitch.push_back(phrase::pitchAt(p.input.samples(), frames, rate,
                                              static_cast<double>(p.livePitch.size()) * 0.01, readingOptions()));
    // Remembers that playback was once seen, so that a transport not yet started is not taken for
    // one the user stopped.
    p.heardPlaying = p.heardPlaying || t.playing;
    const Project& project = host_.project();
    if (p.takeState == kTakeCountIn && t.playing && t.countIn == 0) {
        const int from = std::max(0, p.scope.origin + p.offset);
        // A tick arrives a little after the first step, so the start is dated back by the time
        // already played: at clock 5.00, 0.02 s into the pattern, it is 4.98.
        p.takeStart =
            t.seconds - std::max(phrase::secondsAt(project, t.transportStep) - phrase::secondsAt(project, from), 0.0);
        // The end allows for the latency and another quarter of a second, so the last note is not
        // cut off.
        p.takeEnd = p.takeStart + phrase::secondsAt(project, p.offset + p.length) -
                    phrase::secondsAt(project, p.offset) + p.latency + 0.25;
        // The anchor is the place in the recording where the first step belongs. A start of 4.98
        // s, an offset of 0.2 s and a latency of 0.03 s give 5.21 s.
        p.anchor = p.takeStart + phraseOffset() + p.latency;
        p.takeState = kTakeRecording;
        if (t.seconds >= p.takeEnd) {
            finishPhraseTake();
            return;
        }
    }
    // Playback stopped before the count-in ended, so there is nothing to read and the take is
    // dropped.
    if (p.takeState == kTakeCountIn && p.heardPlaying && !t.playing) {
        cancelPhraseTake();
        return;
    }
    if (p.takeState == kTakeRecording && t.seconds >= p.takeEnd) {
        finishPhraseTake();
        return;
    }
    if (p.input.state() == AudioInput::Done || frames >= p.input.takeCapacity()) {
        finishPhraseTake();
        return;
    }
    phraseDots();
    host_.refresh();
}

// Uses the median, so one late tick does not shift the take: of 0.20, 0.21 and 0.90 it returns
// 0.21. The list is copied because nth_element reorders it.
double DraftSession::phraseOffset() const {
    std::vector<double> offsets = phrase_->clockOffsets;
    if (offsets.empty()) return 0;
    const auto middle = offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2);
    std::nth_element(offsets.begin(), middle, offsets.end());
    return *middle;
}

void DraftSession::finishPhraseTake() {
    PhraseState& p = *phrase_;
    if (!phraseRecording()) return;
    // The samples, rate and anchor are taken before the input and the transport are stopped.
    std::vector<float> samples = p.input.finish();
    const double rate = p.input.rate();
    const double anchor = p.anchor;
    p.input.stop();
    host_.stopTake();
    // The count-in never ended, so no sample can be tied to a step. The state returns to idle
    // before the Draft is shown, because phraseDots chooses between live and finished pitch by it.
    if (anchor < 0) {
        p.takeState = kTakeIdle;
        showPhraseDraft();
        host_.refresh();
        host_.hint("Stopped during the count-in", kTagSing, 0);
        return;
    }
    readPhrase(samples, rate, "MICROPHONE", anchor);
}

void DraftSession::cancelPhraseTake() {
    phraseSessionEnds();
    showPhraseDraft();
}

// Ends whatever the take was doing. The old state is remembered first because the cleanup depends
// on it; an open microphone question needs no more than the idle state, which makes accessAnswered
// ignore the reply.
void DraftSession::phraseSessionEnds() {
    PhraseState& p = *phrase_;
    const std::uint8_t was = p.takeState;
    p.takeState = kTakeIdle;
    pendingTake_.reset();
    takeKeptAside_ = false;
    if (was == kTakeCountIn || was == kTakeRecording) {
        p.input.cancel();
        p.input.stop();
        host_.stopTake();
        // The scope was emptied for the recording, so the Draft of the chosen take, or the plain
        // document, is put back.
        phraseDraftInto(*modeDraft_, false);
        host_.project() = *modeDraft_;
        host_.projectShown();
    } else if (was == kTakeReading) {
        // The flag asks the worker to stop, and the new job number discards a result that is
        // already on its way.
        if (p.progress) p.progress->cancel.store(true, std::memory_order_release);
        ++p.job;
        p.progress.reset();
    }
}

void DraftSession::singDown() {
    // Key repeat sends more presses while the key is down; only the first one counts.
    if (singHeld_) return;
    singHeld_ = true;
    singPressed_ = host_.now();
    // Notes whether this press ended a take, so that its release does not act a second time.
    singStops_ = phraseRecording();
    if (singStops_) finishPhraseTake();
    else phraseRecord();
}

void DraftSession::singUp() {
    if (!singHeld_) return;
    singHeld_ = false;
    if (singStops_) return;
    // A tap of 0.2 s leaves the take running until the next press; a hold of 1.5 s ends it on
    // release.
    if (host_.now() - singPressed_ < kHoldSeconds) return;
    // Releasing a held key while access is still being asked withdraws the request.
    if (phrase_->takeState == kTakeAsking) {
        phrase_->takeState = kTakeIdle;
        host_.refresh();
    } else if (phraseRecording()) {
        finishPhraseTake();
    }
}

// Returns true if the tag was dealt with here, including tags that are deliberately ignored while
// busy; false lets the caller go on with it.
bool DraftSession::phraseAction(int tag) {
    PhraseState& p = *phrase_;
    if (tag == kTagSing) {
        phraseRecord();
        return true;
    }
    if (tag == 1 || tag == 2) {
        if (phraseRecording()) {
            finishPhraseTake();
            return true;
        }
        return phraseBusy();  // asking or reading: swallowed
    }
    if (modeActive_ && draftMode_ == kModeIdea) return false;
    if (tag == 2006 || tag == 2007) {
        setPhraseGrid(tag == 2006 ? 0 : 1);
        return true;
    }
    if (tag == kTagImport) {
        if (phraseBusy() || host_.backgroundQA()) return true;
        // The file is chosen later, so the callback checks that the session still exists. An empty
        // path imports nothing.
        std::weak_ptr<int> alive = alive_;
        host_.chooseAudioFile([this, alive](const std::string& path) {
            if (alive.lock() && !path.empty()) importPhraseFile(path);
        });
        return true;
    }
    if (tag == 2005) {
        p.click = !p.click;
        host_.storePhraseClick(p.click);
        if (phraseRecording()) host_.setTakeClick(p.click);
        host_.refresh();
        return true;
    }
    return false;
}

// ---- The surface ----

PhraseSurface DraftSession::phraseSurface(bool reducedMotion) {
    const PhraseState& p = *phrase_;
    const std::uint8_t s = p.takeState;
    PhraseSurface out;
    // The button can start a take when idle and stop one in its count-in or recording; it is off
    // while access is asked or a take is read.
    out.singEnabled = s == kTakeIdle || s == kTakeCountIn || s == kTakeRecording;
    out.importEnabled = out.gridEnabled = s == kTakeIdle;
    out.clickLit = p.click;
    out.grid16Lit = p.knobs.grid == 0;
    out.grid8Lit = p.knobs.grid != 0;
    out.recording = s == kTakeRecording;
    out.armed = s == kTakeAsking || s == kTakeCountIn;
    const Telemetry t = host_.telemetry();
    out.pulse = reducedMotion || !t.playing ? 1.0f : knobs::pulse(t.step + t.stepPhase);
    // The cue is the count-in number, capped at 4, or -1 when armed with no count running.
    if (out.armed) out.cue = t.playing && t.countIn > 0 ? std::min(t.countIn, 4) : -1;
    out.redraw = out.armed || out.recording;
    return out;
}

// During a count-in, recording or reading the live anchor counts, even if an older take is still
// chosen.
double DraftSession::phraseOrigin() const {
    const std::uint8_t s = phrase_->takeState;
    if (takeChosen() && s != kTakeCountIn && s != kTakeRecording && s != kTakeReading)
        return phrase_->takes[static_cast<std::size_t>(phrase_->takeIndex)]->origin;
    return phrase_->anchor;
}

double DraftSession::phraseStepOf(double seconds, bool take) {
    const Project& project = host_.project();
    const double sps = phraseStepSeconds();
    double u = 0;
    if (take) {
        // A fitted tempo gives steps of equal length, so the position is a plain division.
        const double L = phrase_->placement.fittedStepSeconds;
        const double o = phrase_->placement.origin;
        if (L > 0) return (seconds - o) / L;
        // Take time is divided by SPEED to get project time: at speed 2, a sound 1 s after the
        // origin falls 0.5 s into the pattern.
        u = phrase::secondsAt(project, 0) + (seconds - o) / speedOf(phrase_->knobs.speed);
    } else {
        u = phrase::secondsAt(project, 0) + seconds - phrase_->anchor;
    }
    // Times before step 0 are counted in plain sixteenths: -0.25 s at 0.125 s a step is step -2.
    return u < 0 ? u / sps : phrase::stepAt(project, u);
}

void DraftSession::phraseDots() {
    PhraseState& p = *phrase_;
    p.dots.clear();
    if (!modeActive_ || draftMode_ != kModeVoice) return;
    const double end = phraseScopeEnd() + 4;
    const bool running = p.takeState == kTakeCountIn || p.takeState == kTakeRecording || p.takeState == kTakeReading;
    auto add = [&](const phrase::PitchFrame& f, double step, bool finished) {
        if (step < -4 || f.hz <= 0 || step > end) return;
        // Loudness sets the weight: at -55 dB and below it is 0.4, rising to 1 at -30 dB.
        const double level = (f.db + 55) / 25;
        const double weight = level < 0 ? 0.4 : 0.4 + 0.6 * std::min(level, 1.0);
        // Frames without a voiced note take their pitch from the frequency: 440 Hz gives 69 and
        // 880 Hz gives 81. They are drawn at 0.35 of the strength.
        double pitch = f.voiced && f.midi > 0 ? f.midi : 69 + 12 * std::log2(f.hz / 440.0);
        if (finished) pitch += p.knobs.pitch;
        const double alpha = std::clamp(static_cast<double>(f.clarity), 0.0, 1.0) * (f.voiced ? 1.0 : 0.35) * weight;
        p.dots.push_back({static_cast<float>(step), static_cast<float>(pitch), static_cast<float>(alpha)});
    };
    if (running) {
        // Before the anchor is known, a live frame cannot be given a step, so no dots appear
        // during the count-in.
        if (p.anchor < 0) return;
        for (std::size_t i = 0; i < p.livePitch.size(); ++i)
            add(p.livePitch[i], phraseStepOf(static_cast<double>(i) * 0.01, false), false);
        return;
    }
    if (!takeChosen()) return;
    const PhraseTake& take = *p.takes[static_cast<std::size_t>(p.takeIndex)];
    const double sps = phraseStepSeconds();
    // The same window as in phraseDraftInto, so the dots cover the part of the take the notes were
    // read from.
    const double from = take.origin + p.knobs.start * sps;
    const double to = from + phraseReadSeconds() + p.knobs.end * sps;
    for (std::size_t i = 0; i < take.analysis.frames.size(); ++i) {
        const double t = static_cast<double>(i) * 0.01;
        if (t < from || t > to) continue;
        add(take.analysis.frames[i], phraseStepOf(t, true), true);
    }
}

const PhraseWave& DraftSession::phraseWave() {
    PhraseState& p = *phrase_;
    PhraseWave& w = p.wave;
    w.first = 0;
    w.steps = 16;
    w.before = 4;
    w.after = 1;
    w.from = 0;
    w.to = 16;
    // The same object is reused on every call, so all its fields are reset before the early
    // returns below.
    w.hasTake = w.recording = w.armed = w.reading = false;
    w.columns = 0;
    w.low.fill(0);
    w.high.fill(0);
    if (!modeActive_ || draftMode_ != kModeVoice) return w;
    const std::uint8_t s = p.takeState;
    w.steps = std::max(phraseScopeEnd(), 1);
    w.recording = s == kTakeRecording;
    w.armed = s == kTakeAsking || s == kTakeCountIn;
    w.reading = s == kTakeReading;
    w.hasTake = s != kTakeCountIn && s != kTakeRecording && s != kTakeReading && takeChosen();
    phraseTimeline(w.before, w.after);
    const double sps = phraseStepSeconds();
    if (w.hasTake) {
        w.from = p.knobs.start;
        w.to = p.knobs.start + phraseReadSeconds() / sps + p.knobs.end;
    } else {
        w.from = 0;
        w.to = w.steps;
    }
    const float* samples = nullptr;
    std::size_t count = 0;
    double rate = phrase::kRate;
    if (w.hasTake) {
        const PhraseTake& take = *p.takes[static_cast<std::size_t>(p.takeIndex)];
        samples = take.samples.data();
        count = take.samples.size();
    } else if ((w.recording || w.reading) && p.anchor >= 0 && p.input.frames() > 0) {
        samples = p.input.samples();
        // The count is held to the buffer's capacity, so the loops below cannot read past its end.
        count = std::min<std::size_t>(p.input.frames(), p.input.takeCapacity());
        rate = p.input.rate();
    }
    if (!samples || count == 0) return w;
    const double origin = phraseOrigin();
    const double T = w.before + w.steps + w.after;
    std::array<float, 1024> lows{}, highs{};
    int columns = 0;
    for (int i = 0; i < 1024; ++i) {
        // The 1024 columns share the whole timeline: with 32 steps each covers 1/32 of a step, and
        // a and b are its edges in samples.
        const double a = rate * (origin + sps * (T * i / 1024 - w.before));
        const double b = rate * (origin + sps * (T * (i + 1) / 1024 - w.before));
        const auto first = static_cast<std::size_t>(std::max(std::floor(a), 0.0));
        if (first >= count) {
            if (w.hasTake) continue;
            break;
        }
        // Each column takes in at least one sample, even where a column is narrower than the
        // distance between two samples.
        const auto last = std::min(count, std::max(first + 1, static_cast<std::size_t>(std::max(std::ceil(b), 0.0))));
        float lo = samples[first], hi = samples[first];
        for (std::size_t j = first; j < last; ++j) {
            lo = std::min(lo, samples[j]);
            hi = std::max(hi, samples[j]);
        }
        lows[static_cast<std::size_t>(i)] = lo;
        highs[static_cast<std::size_t>(i)] = hi;
        columns = i + 1;
    }
    // The floor keeps near silence small: a peak of 0.01 is drawn at 0.14 of full height and not
    // at 0.7.
    float peak = 0.05f;
    for (int i = 0; i < columns; ++i)
        peak = std::max({peak, highs[static_cast<std::size_t>(i)], -lows[static_cast<std::size_t>(i)]});
    auto scaled = [peak](float v) {
        // The loudest sample reaches 0.7 of full height, so a peak above the floor becomes 89 of
        // 127.
        return static_cast<std::int8_t>(roundAway(std::clamp(v * 0.7 / peak, -1.0, 1.0) * 127));
    };
    for (int i = 0; i < columns; ++i) {
        w.low[static_cast<std::size_t>(i)] = scaled(lows[static_cast<std::size_t>(i)]);
        w.high[static_cast<std::size_t>(i)] = scaled(highs[static_cast<std::size_t>(i)]);
    }
    w.columns = columns;
    return w;
}

void DraftSession::setPhraseMarker(int marker, double steps) {
    if (!modeActive_ || draftMode_ != kModeVoice || phraseBusy() || (marker != 0 && marker != 1)) return;
    // Both markers snap to START's step, and the marker number doubles as the index of the knob it
    // moves.
    const double q = phrase_->knobInfo[kKnobStart].step;
    double value = 0;
    if (marker == 0) {
        value = q * roundAway(steps / q);
    } else {
        // END counts from where the reading would stop without it: a marker at step 20, with START
        // at 2 and 16 steps read, gives 2.
        value = q * roundAway((steps - phrase_->knobs.start - phraseReadSeconds() / phraseStepSeconds()) / q);
    }
    const ModeKnob& knob = phrase_->knobInfo[static_cast<std::size_t>(marker)];
    setPhraseKnob(marker, std::clamp(value, knob.low, knob.high));
}

}  // namespace kelvo::drafts
