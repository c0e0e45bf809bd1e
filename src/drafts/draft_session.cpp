/*
 * Runs a Draft session over the open Clip. While a session is active the live Project itself holds
 * the Draft, and modeBaseline_ holds the song as it would be without it. The two may differ only
 * in the Reach, the Patterns the Scope touches; syncModeBaseline carries everything else over from
 * the live Project. Opening first stops live input and recording, collects recorded notes and then
 * copies the baseline. Leaving commits the Draft as one undo entry, while parking puts the
 * original back and keeps the Draft for a later session.
 */
#include "drafts/draft_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "drafts/compose.h"
#include "drafts/compose_scope.h"
#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::drafts {
namespace {

constexpr const char* kApplied = "Applied \u00b7 Ctrl+Z brings the original back";

bool isDrums(const Project& project, int track) {
    return track >= 0 && track < kMaxTracks &&
           project.tracks[static_cast<std::size_t>(track)].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
}

bool sameNotes(const PatternNote& a, const PatternNote& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The stored notes of a Pattern, in arena order.
std::vector<PatternNote> storedNotes(const Project& project, int track, int id) {
    const Range r = patternNotes(project, track, id);
    return {project.notes.begin() + r.first, project.notes.begin() + r.second};
}

// Writes a Pattern's length and notes as a saved or gathered copy holds them.
void writePattern(Project& to, int track, int id, int length, const std::vector<PatternNote>& notes) {
    if (patternIndex(to, track, id) < 0) return;
    // The length is set before the notes; a length of 0 or less leaves the Pattern's own length as
    // it is.
    if (patternLength(to, track, id) != length && length > 0) workspace::setPatternLength(to, track, id, length, false);
    // Also covers the Pattern's present extent, so that old notes past the new length are
    // overwritten with empty Steps. Going from an extent of 32 to 16 Steps with a last note at
    // Step 20, count is max(32, 16, 21) = 32.
    int count = std::max(patternExtent(to, track, id), length);
    for (const PatternNote& n : notes) count = std::max(count, n.step + 1);
    count = std::clamp(count, 0, kMaxPatternLength);
    std::vector<Step> steps(static_cast<std::size_t>(count));
    for (const PatternNote& n : notes)
        if (n.slot < kSlotsPerStep && n.step < count) steps[n.step].notes[n.slot] = n.note;
    setSteps(to, track, id, steps.data(), count);
}

}  // namespace

DraftSession::DraftSession(DraftHost& host)
    : host_(host),
      modeBaseline_(std::make_unique<Project>()),
      modeDraft_(std::make_unique<Project>()),
      modeVoice_(std::make_unique<Project>()),
      scratch_(std::make_unique<Project>()),
      phrase_(std::make_unique<PhraseState>()) {}

DraftSession::~DraftSession() {
    // A reading still running delivers into nothing; a recording stops with us.
    if (phrase_->progress) phrase_->progress->cancel.store(true, std::memory_order_release);
    phrase_->input.cancel();
    phrase_->input.stop();
}

// ---- Reach and copies ----

ReachList DraftSession::reachIn(const Project& project, const compose::Scope& scope, int track) const {
    // A Scope that resolves to no Track falls back to the given one, so the tests below always
    // have a Track to look for.
    std::uint16_t tracks = compose::scopeTracks(project, scope);
    if (tracks == 0) tracks = static_cast<std::uint16_t>(1u << std::clamp(track, 0, 15));
    ReachList list;
    if (scope.track >= 0 && scope.track < kMaxTracks && (tracks >> scope.track & 1u) && scope.pattern >= 0)
        list.emplace_back(scope.track, scope.pattern);
    // The two maps are over 64 KB together: kept on the heap, made once.
    static thread_local std::unique_ptr<compose::TimelineMap> patterns = std::make_unique<compose::TimelineMap>();
    // Both maps are reused by later calls on the same thread, so their contents count only within
    // one call. A failed timelineMap leaves an older Scope's data in them, hence the return before
    // any read.
    static thread_local std::unique_ptr<compose::TimelineMap> steps = std::make_unique<compose::TimelineMap>();
    if (!compose::timelineMap(project, scope, *patterns, *steps)) return list;
    const int length = std::min(compose::scopeLength(project, scope), kMaxPatternLength);
    for (int t = 0; t < kMaxTracks; ++t) {
        if (!(tracks >> t & 1u)) continue;
        for (int j = 0; j < length; ++j) {
            const int id = (*patterns)[static_cast<std::size_t>(t)][static_cast<std::size_t>(j)];
            if (id < 0) continue;
            // A Pattern is listed once however many Clips or positions play it, so writeReach
            // writes it once.
            if (std::find(list.begin(), list.end(), std::pair{t, id}) == list.end()) list.emplace_back(t, id);
        }
    }
    return list;
}

const compose::Scope& DraftSession::modeScope() const {
    return draftMode_ == kModeVoice ? phrase_->scope : composerOptions_.scope;
}

void DraftSession::setModeScope(const compose::Scope& scope) {
    if (draftMode_ == kModeVoice) phrase_->scope = scope;
    else composerOptions_.scope = scope;
}

// Taken from the baseline rather than from the live Project, which holds the Draft.
ReachList DraftSession::modeReach() const { return reachIn(*modeBaseline_, modeScope(), modeTrack_); }

// Touches only the listed Patterns; one that is missing on either side is skipped, not created.
void DraftSession::writeReach(const Project& from, Project& to, const ReachList& reach) const {
    for (const auto& [track, id] : reach) {
        if (patternIndex(from, track, id) < 0) continue;
        writePattern(to, track, id, patternLength(from, track, id), storedNotes(from, track, id));
    }
}

void DraftSession::copyReach(const Project& from, Project& to) const { writeReach(from, to, modeReach()); }

// Lengths and note counts are compared first, then the notes byte by byte in arena order; equal
// notes in another order count as a difference.
bool DraftSession::sameReach(const Project& a, const Project& b, const ReachList& reach) const {
    for (const auto& [track, id] : reach) {
        if (patternLength(a, track, id) != patternLength(b, track, id)) return false;
        const Range ra = patternNotes(a, track, id);
        const Range rb = patternNotes(b, track, id);
        if (ra.second - ra.first != rb.second - rb.first) return false;
        for (int i = 0; i < ra.second - ra.first; ++i)
            if (!sameNotes(a.notes[static_cast<std::size_t>(ra.first + i)],
                           b.notes[static_cast<std::size_t>(rb.first + i)]))
                return false;
    }
    return true;
}

bool DraftSession::reachEquals(const Project& a, const Project& b) const { return sameReach(a, b, modeReach()); }

// Starts from the live Project and lays the baseline's Reach over it. A Track setting changed
// during the session thus enters the original, while the Draft's notes stay out. The swap makes
// the former baseline the scratch Project, so a reference obtained from modeDocument must not be
// kept across another sync.
void DraftSession::syncModeBaseline() {
    const ReachList reach = modeReach();
    *scratch_ = host_.project();
    writeReach(*modeBaseline_, *scratch_, reach);
    std::swap(modeBaseline_, scratch_);
}

// Without a session there is no baseline to speak of, and the live Project is the document.
const Project& DraftSession::modeDocument() {
    if (!modeActive_) return host_.project();
    syncModeBaseline();
    return *modeBaseline_;
}

const Project& DraftSession::heardProject() {
    if (modeActive_ && modeHearOriginal_) return modeDocument();
    return host_.project();
}

// Needs no sync first: only the Reach is compared, and syncing does not alter the baseline's
// Reach.
bool DraftSession::draftDiffers() const { return modeActive_ && !reachEquals(host_.project(), *modeBaseline_); }

void DraftSession::setHearOriginal(bool on) {
    if (modeHearOriginal_ == on) return;
    modeHearOriginal_ = on;
    host_.projectShown();
}

// Copies lengths and notes out of the Project, so the result stays as it is when that Project
// changes.
std::shared_ptr<Reach> DraftSession::saveReach(const Project& from) const {
    auto saved = std::make_shared<Reach>();
    for (const auto& [track, id] : modeReach()) {
        if (patternIndex(from, track, id) < 0) continue;
        saved->push_back({track, id, patternLength(from, track, id), storedNotes(from, track, id)});
    }
    return saved;
}

void DraftSession::writeSaved(const Reach& saved, Project& to) const {
    for (const ReachPattern& p : saved) writePattern(to, p.track, p.pattern, p.length, p.notes);
}

// ---- Panel and session ----

void DraftSession::hintAtMode(const std::string& text, int mode, int kind) { host_.hint(text, modeTag(mode), kind); }

void DraftSession::toggleDraftPanel(int mode) {
    if (draftPanel_ == mode && mode != kModeNone) closeDraftPanel();
    else openDraftPanel(mode);
}

// Every refusal comes before leaveSession, so asking for a panel that cannot open leaves the
// running session as it was.
void DraftSession::openDraftPanel(int mode) {
    if (mode == kModeNone) {
        closeDraftPanel();
        return;
    }
    const Project& live = host_.project();
    if (host_.bus() >= 0) {
        host_.hint(host_.busTitle() + " has no Notes \u00b7 open a Track (1\u20138)", kTagRollHint, 1);
        host_.beep();
        host_.refresh();
        return;
    }
    if (host_.openClipIndex() < 0) {
        host_.hint("No Clip here \u00b7 draw notes or make a Clip on the Board first", modeTag(mode), 1);
        host_.beep();
        host_.refresh();
        return;
    }
    if (mode == kModeVoice && isDrums(live, host_.track())) {
        host_.hint(
            "Voice writes a melodic track \u00b7 choose one (Track \u25b8 Phrase to Notes on the Drums adds one)",
            kTagVoice, 1);
        host_.beep();
        host_.refresh();
        return;
    }
    if (mode != draftPanel_) {
        // The old session has to end while draftPanel_ still names it; the new mode is set before
        // openMode because beginMode reads it from there.
        leaveSession();
        draftPanel_ = mode;
        host_.panelModeSwitched();
        openMode(mode);
        host_.layoutInstrument();
    } else if (!modeActive_ && !modeOpening_) {
        modeSuspended_ = false;
        openMode(mode);
    }
    host_.refresh();
}

void DraftSession::openMode(int mode) {
    if (modeActive_ || mode == kModeNone || modeOpening_) return;
    host_.endGesturesForOpening();
    modeWasLive_ = host_.liveInput();
    host_.setLiveInput(false);
    // Noted before recording is switched off, so that finishModeOpening can tell a later engine
    // report from one made earlier.
    modeOpeningFrames_ = host_.telemetry().frames;
    modeOpeningKind_ = mode;
    host_.setEngineRecording(false);
    if (host_.backgroundQA()) {
        host_.drainRecordedNotes();
        beginMode();
    } else if (modeWasLive_) {
        modeOpening_ = true;
        finishModeOpening(0);
    } else {
        // Recorded notes go into the Project before beginMode copies it as the baseline; later
        // they would be missing from the original.
        host_.drainRecordedNotes();
        beginMode();
    }
}

// Waits until the engine has run past the noted frame and reports that it no longer records.
// closeSession clears modeOpening_, which ends a wait still pending at its next call.
void DraftSession::finishModeOpening(int tries) {
    if (!modeOpening_) return;
    const Telemetry t = host_.telemetry();
    const bool caughtUp = host_.hasEngine() && !t.recording && t.frames > modeOpeningFrames_;
    if (!caughtUp) {
        // Tries 0 to 17 allow 18 waits; after them, or at once without an output unit, the audio
        // is quiesced instead.
        if (tries <= 17 && host_.hasOutputUnit()) {
            // The session may be destroyed before the callback runs; the expired pointer then
            // keeps it from using this.
            std::weak_ptr<int> alive = alive_;
            host_.after(16'666'666, [this, alive, tries] {
                if (alive.lock()) finishModeOpening(tries + 1);
            });
            return;
        }
        host_.quiesceAudio();
        host_.markTransportStopped();
    }
    host_.drainRecordedNotes();
    modeOpening_ = false;
    beginMode();
}

void DraftSession::beginMode() {
    if (draftPanel_ == kModeNone || modeActive_ || host_.bus() >= 0) return;
    // Checked again although openDraftPanel did so, because the Clip or Track can change during
    // the wait. If the mode no longer fits, the panel closes instead.
    if (host_.openClipIndex() < 0 || (draftPanel_ == kModeVoice && isDrums(host_.project(), host_.track()))) {
        draftPanel_ = kModeNone;
    } else {
        draftMode_ = draftPanel_;
        modeTrack_ = host_.track();
        modeSuspended_ = false;
        if (composerOptions_.seed == 0) composerOptions_.seed = 1;
        // Set before startModeSession, since modeDocument and previewComposer depend on it.
        modeActive_ = true;
        modeClosing_ = false;
        host_.setLiveInput(false);
        host_.setEngineRecording(false);
        startModeSession();
    }
    host_.layoutInstrument();
    host_.refresh();
}

void DraftSession::startModeSession() {
    const workspace::ClipKey clip = host_.openClip();
    const ParkedKey key{clip.track, clip.start, draftMode_ == kModeVoice ? 1 : 0};
    std::optional<ModeParked> own;
    // The key holds only the Clip's place and the mode, so the parked Draft must also name the
    // open Pattern; another Pattern now at the same place does not get it.
    if (auto it = modeParked_.find(key); it != modeParked_.end() && it->second.scope.track == host_.track() &&
                                         it->second.scope.pattern == host_.openPattern()) {
        own = std::move(it->second);
        modeParked_.erase(it);
    }
    // The Clip's own Draft is held aside while all others are applied to the song, then put back
    // for resumeModeSession to find. This comes before the baseline is copied, so the original
    // includes what was applied.
    if (!modeParked_.empty()) applyParkedDrafts();
    if (own) modeParked_[key] = std::move(*own);

    *modeBaseline_ = host_.project();
    modeEditor_ = host_.editorState();
    modeTrack_ = host_.track();
    modeClip_ = clip;
    modeFieldInvalid_ = modeStale_ = modeHearOriginal_ = modeTouched_ = false;
    if (draftMode_ == kModeVoice) preparePhrase();
    else prepareComposer();
    if (resumeModeSession()) return;
    // With nothing to resume, the history starts with the untouched state as its only step, at
    // index 0.
    modeHistory_.assign(1, currentModeStep(-1));
    modeHistoryAt_ = 0;
    setModeFields();
    showModeDraft();
}

// A take that suspendSession set aside must outlive the parking, so nothing is ended for it here.
void DraftSession::modeSessionEnds() {
    if (takeKeptAside_) return;
    phraseSessionEnds();
}

void DraftSession::parkSession() {
    if (!modeActive_) return;
    modeSessionEnds();
    // While this is set, commits, previews and knob changes return at once, so calls into the host
    // cannot alter the Draft halfway through.
    modeClosing_ = true;
    host_.abortDraftFields();
    // The order matters: the Draft is parked while the live Project still holds it, and
    // modeDocument is asked while modeActive_ is still true, as otherwise it would return the
    // Draft itself.
    parkModeDraft();
    host_.project() = modeDocument();
    host_.clearNoteSelection();
    modeActive_ = modeHearOriginal_ = modeTouched_ = modeFieldInvalid_ = modeStale_ = false;
    draftMode_ = kModeNone;
    host_.projectShown();
    host_.browserModeEnded();
    modeClosing_ = false;
}

void DraftSession::closeSession() {
    if (modeOpening_) {
        // Calls off an opening still waiting for the engine and gives back the live input and
        // recording that openMode switched off.
        modeOpening_ = false;
        host_.setLiveInput(modeWasLive_);
        if (modeWasLive_ && host_.recordNotes()) host_.setEngineRecording(true);
    }
    parkSession();
    modeSuspended_ = false;
}

void DraftSession::suspendSession() {
    if (modeOpening_) {
        closeSession();
        // Set after closeSession, which clears it; the opening is then tried again on resume if
        // the panel is still open.
        modeSuspended_ = draftPanelOpen();
    } else if (modeActive_) {
        // A take being sung or read stays with the session while it stands aside for one
        // control: a resume on the same Clip picks it up where it was.
        takeKeptAside_ = draftMode_ == kModeVoice && phraseBusy();
        if (takeKeptAside_ && phraseRecording()) {
            // Park the Draft with its notes, not the Pattern emptied for singing over.
            phraseDraftInto(*modeDraft_, false);
            host_.project() = *modeDraft_;
        }
        parkSession();
        modeSuspended_ = true;
    }
}

// Only a pending opening is called off; an active session goes on.
void DraftSession::leaveModeForGrid() {
    if (modeOpening_) closeSession();
}

void DraftSession::resumeSession(bool blocked) {
    if (!modeSuspended_ || modeActive_ || modeOpening_ || blocked) return;
    if (host_.bus() >= 0) return;
    modeSuspended_ = false;
    // Copied because each path below clears the member, yet still has to know whether a take
    // waits.
    const bool keptTake = takeKeptAside_;
    if (draftPanel_ == kModeNone) {
        takeKeptAside_ = false;
        if (keptTake) phraseSessionEnds();
        return;
    }
    const workspace::ClipKey clip = host_.openClip();
    // Only the same Track and Clip take the session up again. Anywhere else the take ends, the
    // panel closes and the parked Drafts go into the song.
    if (host_.openClipIndex() >= 0 && host_.track() == modeTrack_ && clip == modeClip_) {
        beginMode();
        // Cleared only after beginMode, so code that runs during the restart still sees that a
        // take is held.
        takeKeptAside_ = false;
        if (keptTake && modeActive_ && draftMode_ == kModeVoice &&
            (phrase_->takeState == kTakeCountIn || phrase_->takeState == kTakeRecording)) {
            // The take goes on over the Pattern heard empty.
            phraseDraftInto(*modeDraft_, true);
            host_.project() = *modeDraft_;
            host_.projectShown();
        }
        if (pendingTake_ && modeActive_) {
            // Moved out first, which empties pendingTake_, so the same take is not delivered a
            // second time.
            std::shared_ptr<PhraseTake> take = std::move(pendingTake_);
            deliverPhraseTake(std::move(take), phrase_->job, false);
        }
        return;
    }
    takeKeptAside_ = false;
    if (keptTake) phraseSessionEnds();
    const int closed = draftPanel_;
    draftPanel_ = kModeNone;
    const bool applied = applyParkedDrafts();
    host_.layoutInstrument();
    host_.refresh();
    if (applied) hintAtMode(kApplied, closed, 2);
}

void DraftSession::leaveSession() {
    const int mode = modeActive_ ? draftMode_ : draftPanel_;
    if (modeActive_) {
        // Has to come before closeSession, which puts the baseline back into the live Project.
        // After a commit the baseline equals the Draft, so closing keeps the new notes.
        const bool put = commitDraft();
        closeSession();
        if (!put) return;
    } else {
        const bool applied = applyParkedDrafts();
        closeSession();
        if (!applied) return;
    }
    hintAtMode(kApplied, mode, 2);
}

void DraftSession::closeDraftPanel() {
    if (draftPanel_ == kModeNone) return;
    // Asked while the panel still shows: afterwards it has no keys to give.
    const bool hadKeys = host_.panelHasKeys();
    // draftPanel_ is reset only afterwards, because without an active session leaveSession takes
    // the hint's mode from it.
    leaveSession();
    draftPanel_ = kModeNone;
    if (hadKeys) host_.focusRoll();
    host_.layoutInstrument();
    host_.refresh();
}

void DraftSession::pushUndoOf(const Project& before) {
    host_.pushUndo(before, modeEditor_);
    host_.projectChanged();
}

// Returns true only when notes really went into the song. The live Project already holds the
// result, so committing means pushing the original as one undo entry and making the Draft the new
// baseline.
bool DraftSession::commitDraft() {
    if (!modeActive_ || modeClosing_) return false;
    if (draftMode_ == kModeVoice && phraseBusy()) cancelPhraseTake();
    if (!draftDiffers()) {
        forgetModeDraft();
        return false;
    }
    // The synced document goes in, so undoing takes back the Draft's notes but not other changes
    // made during the session.
    pushUndoOf(modeDocument());
    *modeBaseline_ = host_.project();
    phrase_->takeIndex = -1;
    modeTouched_ = modeStale_ = false;
    composerOptions_.transpose = false;
    // The Draft's own history restarts from the committed state.
    modeHistory_.assign(1, currentModeStep(-1));
    modeHistoryAt_ = 0;
    forgetModeDraft();
    phraseDots();
    return true;
}

// The cases in which openDraftPanel refuses are tested first, so the ordinary help shows only when
// the panel could open.
std::string DraftSession::draftTabTip(int mode) {
    const bool voice = mode == kModeVoice;
    if (host_.bus() >= 0)
        return voice ? "Voice\nA bus row has no Notes.\nOpen a Track first."
                     : "Idea\nA bus row has no Notes.\nOpen a Track first.";
    if (voice && isDrums(host_.project(), host_.track()))
        return "Voice\nNo Voice on Drums: it writes a melodic line.\nOpen a melodic Track; Track \u25b8 Phrase to "
               "Notes adds one.";
    if (host_.openClipIndex() < 0)
        return voice ? "Voice\nNo Clip here: Voice writes into the open Clip.\nDraw notes or make a Clip on the Board "
                       "first."
                     : "Idea\nNo Clip here: Idea writes into the open Clip.\nDraw notes or make a Clip on the Board "
                       "first.";
    return voice ? "Voice [Ctrl+Alt+P]\nSing, hum or whistle a line: it becomes Notes in a Draft of the open Clip.\n"
                   "Hold [B] to sing.\nClick again or [Esc] closes the panel and puts the Draft into the Clip.\n"
                   "[Ctrl+Z] then brings the original back."
                 : "Idea [Ctrl+G]\nNew ideas for the open Clip, in a Draft.\n[N] rolls another one.\n"
                   "Click again, [Ctrl+G] or [Esc] closes the panel and puts the Draft into the Clip.\n"
                   "[Ctrl+Z] then brings the original back.";
}

// ---- Edits inside a session ----

void DraftSession::beginModeEdit(std::uint64_t snapshotSerial) {
    // Keeps the original as it stands before the gesture. Together with the saved Reach this lets
    // endModeEdit tell a change to the song from a change to the Draft.
    syncModeBaseline();
    modeEditDocument_ = std::make_unique<Project>(*modeBaseline_);
    modeEditSerial_ = snapshotSerial;
    // The Draft as the gesture found it (what the gesture's snapshot holds inside the Reach).
    editReach_ = saveReach(host_.project());
}

void DraftSession::endModeEdit() {
    // Only the entry this gesture's beginEdit pushed leaves the stack: a gesture that pushed
    // none must not take another step of the song's history with it.
    edit::State editor = modeEditor_;
    if (modeEditSerial_ != 0) host_.takeUndo(modeEditSerial_, &editor);
    modeEditSerial_ = 0;
    bool unchanged = true;
    if (editReach_) {
        *scratch_ = host_.project();
        // Puts the earlier Reach back into a copy of the present Project; if that makes no
        // difference, the gesture left the Draft's notes alone.
        writeSaved(*editReach_, *scratch_);
        unchanged = reachEquals(*scratch_, host_.project());
        editReach_.reset();
    }
    // Needed before the comparison below, as only the sync brings the gesture's changes outside
    // the Reach into the baseline.
    syncModeBaseline();
    // A change outside the Reach gets a song undo entry that holds the original, not the Draft.
    // Changing only a Track setting takes this path and adds no Draft step; moving only a Draft
    // note skips it and adds a hand step. If neither changed, the unsaved mark is restored.
    if (modeEditDocument_ && std::memcmp(modeEditDocument_.get(), modeBaseline_.get(), sizeof(Project)) != 0)
        host_.pushUndo(*modeEditDocument_, editor);
    else if (unchanged) host_.restoreUnsavedMark();
    modeEditDocument_.reset();
    if (!unchanged && !modeKnobTurned_) {
        pushModeHandStep();
        phraseDots();
    }
    modeKnobTurned_ = false;
    const workspace::ClipKey clip = host_.openClip();
    // A gesture may have moved the Clip, which changes its key; without the new one resumeSession
    // would take it for another Clip.
    if (host_.openClipIndex() >= 0 && clip.track == modeTrack_) modeClip_ = clip;
    host_.refresh();
}

}  // namespace kelvo::drafts
