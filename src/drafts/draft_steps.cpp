// The Draft's step history and knobs, and the Drafts parked with their Clips.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "drafts/compose.h"
#include "drafts/draft_session.h"
#include "model/arena.h"

namespace kelvo::drafts {
// ---- Steps ----

ModeStep DraftSession::currentModeStep(int knob) const {
    // The step records where the project's undo stack stood when it was taken; modeUndo compares
    // that serial later to tell which of the two histories moves next. reach stays empty here,
    // which marks a step that can be rebuilt from its knobs.
    ModeStep step;
    step.options = composerOptions_;
    step.touched = modeTouched_;
    step.knob = knob;
    step.knobs = phrase_->knobs;
    step.take = phrase_->takeIndex;
    step.mode = static_cast<std::uint8_t>(draftMode_);
    step.undoSerial = host_.undoTop();
    return step;
}

// A new step drops whatever could still be redone, then either replaces the newest step or is
// appended. On return modeHistoryAt_ points at the step just written.
void DraftSession::pushStep(ModeStep step) {
    if (modeHistory_.size() > modeHistoryAt_ + 1) modeHistory_.resize(modeHistoryAt_ + 1);
    // A knob dragged through twenty values leaves one step, as each value replaces the one before.
    // The merge stops when another knob moves or the project's undo top changes. Step 0 is never
    // replaced, so undo can still reach the start, and a knob of -1 never merges.
    if (step.knob >= 0 && modeHistoryAt_ > 0 && !modeHistory_.empty() && modeHistory_.back().knob == step.knob &&
        modeHistory_.back().undoSerial == step.undoSerial) {
        modeHistory_.back() = std::move(step);
    } else {
        modeHistory_.push_back(std::move(step));
        modeHistoryAt_ = modeHistory_.size() - 1;
    }
    // Dropping the oldest entry shifts the rest down by one, so the index moves with them and
    // still names the same step.
    while (modeHistory_.size() > kMaxModeSteps) {
        modeHistory_.erase(modeHistory_.begin());
        if (modeHistoryAt_ > 0) --modeHistoryAt_;
    }
}

// Hand edits cannot be recomputed from knobs, so this step carries a copy of the notes themselves.
// Its knob of -1 keeps it from merging with its neighbours.
void DraftSession::pushModeHandStep() {
    ModeStep step = currentModeStep(-1);
    step.reach = saveReach(host_.project());
    pushStep(std::move(step));
    modeStale_ = false;
}

// Puts back the values but neither redraws nor rebuilds the project; callers do that afterwards.
// Only the five listed composer options are restored, and the others keep their current values.
void DraftSession::restoreModeStep(const ModeStep& step) {
    modeTouched_ = step.touched;
    modeFieldInvalid_ = false;
    composerOptions_.amount = step.options.amount;
    composerOptions_.groove = step.options.groove;
    composerOptions_.complexity = step.options.complexity;
    composerOptions_.seed = step.options.seed;
    composerOptions_.transpose = step.options.transpose;
    phrase_->knobs = step.knobs;
    phrase_->takeIndex = step.take;
}

void DraftSession::applyModeStep(const ModeStep& step) {
    modeStale_ = false;
    restoreModeStep(step);
    setModeFields();
    // Without saved notes the Draft is rebuilt from the knobs just restored, so restoreModeStep
    // has to run first.
    if (!step.reach) {
        showModeDraft();
        return;
    }
    // Starting from the document clears what the previously shown step wrote; the saved notes then
    // go on top of it.
    const Project& document = modeDocument();
    host_.project() = document;
    writeSaved(*step.reach, host_.project());
    host_.projectShown();
    afterDraftShown();
    phraseDots();
    host_.refresh();
}

void DraftSession::showModeDraft() {
    if (draftMode_ == kModeVoice) {
        showPhraseDraft();
    } else if (modeTouched_ || composerOptions_.transpose) {
        // An Idea with no knob touched and no transpose is the document itself, so the composer
        // runs only when one of the two is set.
        previewComposer();
    } else {
        host_.project() = modeDocument();
        host_.projectShown();
        afterDraftShown();
        host_.refresh();
    }
}

void DraftSession::afterDraftShown() {
    // Leaving the browser without keeping a sound must not take the Draft away.
    if (Project* before = host_.browserBefore()) copyReach(host_.project(), *before);
    host_.setEditorPattern(host_.track(), host_.openPattern());
}

void DraftSession::setModeFields() {
    for (int i = 0; i < knobCount(); ++i) host_.showField(i, modeReading(draftMode_, i, modeKnobRaw(i)));
}

void DraftSession::modeUndo(bool redo) {
    if (!modeActive_ || modeClosing_) return;
    // Undo or redo during a reading cancels the reading and leaves both histories where they are.
    if (draftMode_ == kModeVoice && phrase_->takeState == kTakeReading) {
        cancelPhraseTake();
        return;
    }
    // A step moves only if its serial matches the undo top. If the current step was taken at 7 and
    // the top is now 9, the project changed after it, so the project's own undo goes first.
    const std::uint64_t top = host_.undoTop();
    bool moved = false;
    if (redo) {
        if (modeHistoryAt_ + 1 < modeHistory_.size() && modeHistory_[modeHistoryAt_ + 1].undoSerial == top) {
            ++modeHistoryAt_;
            moved = true;
        }
    } else if (modeHistoryAt_ > 0 && (top == 0 || modeHistory_[modeHistoryAt_].undoSerial == top)) {
        --modeHistoryAt_;
        moved = true;
    }
    if (moved) {
        // A copy, so the step being applied does not depend on modeHistory_ staying unchanged
        // meanwhile.
        const ModeStep step = modeHistory_[modeHistoryAt_];
        applyModeStep(step);
        if (!redo && modeHistoryAt_ == 0)
            host_.hint("The original \u00b7 Shift+Ctrl+Z brings the Draft back", modeTag(draftMode_), 0);
        return;
    }
    suspendSession();
    host_.projectUndo(redo);
    resumeSession();
    // A step with saved notes is left out here, because composing again would overwrite the hand
    // edits.
    if (modeActive_ && draftMode_ == kModeIdea && (modeTouched_ || composerOptions_.transpose) &&
        !modeHistory_[modeHistoryAt_].reach)
        showModeDraft();
}

// ---- Knobs ----

ModeKnob DraftSession::modeKnob(int index) const {
    // An index outside 0 to 3 reads the nearest of the four Voice knobs instead of running off the
    // array.
    if (draftMode_ == kModeVoice) return phrase_->knobInfo[static_cast<std::size_t>(std::clamp(index, 0, 3))];
    return ideaKnob(index);
}

double DraftSession::modeKnobRaw(int index) const {
    if (draftMode_ == kModeVoice) {
        const PhraseKnobs& k = phrase_->knobs;
        if (index == kKnobStart) return k.start;
        if (index == kKnobEnd) return k.end;
        if (index == kKnobPitch) return k.pitch;
        return k.speed;
    }
    if (index == kKnobChange) return composerOptions_.amount;
    if (index == kKnobDensity) return composerOptions_.complexity;
    if (index == kKnobFeel) return composerOptions_.groove;
    return 0;
}

void DraftSession::setModeParameter(int index, double position) {
    if (!modeActive_ || modeClosing_ || index < 0 || index >= knobCount()) return;
    if (draftMode_ != kModeVoice) {
        setComposerParameter(index, position);
        return;
    }
    setPhraseKnob(index, knobRawAt(modeKnob(index), position));
}

bool DraftSession::fieldValue(int index, const std::string& text, double& raw) const {
    return modeFieldValue(draftMode_, index, text, raw, phrase_->knobInfo.data());
}

// The excepted field is skipped, so its text cannot set the flag. Fields without text are passed
// over, and the parsed values are thrown away: only whether they parse matters.
void DraftSession::recheckFields(int except) {
    bool invalid = false;
    for (int other = 0; other < knobCount(); ++other) {
        if (other == except) continue;
        double raw = 0;
        const std::optional<std::string> text = host_.fieldText(other);
        if (text && !fieldValue(other, *text, raw)) invalid = true;
    }
    modeFieldInvalid_ = invalid;
}

// ---- Parked Drafts ----

void DraftSession::parkModeDraft() {
    const bool differs = draftDiffers();
    // One step or none and no difference from the original means there is nothing to bring back.
    if (!differs && modeHistory_.size() <= 1) return;
    ModeParked record;
    record.parked = true;
    record.changed = differs;
    record.scope = modeScope();
    record.history = modeHistory_;
    record.historyAt = modeHistoryAt_;
    if (draftMode_ == kModeVoice) record.takes = phrase_->takes;
    // Both sides are kept as whole projects: the original shows later whether the Clip changed
    // while the Draft was parked, and the pair lets transplant carry the Draft over if it did.
    if (differs) {
        record.draft = std::make_shared<Project>(host_.project());
        record.original = std::make_shared<Project>(modeDocument());
    }
    // The last part of the key separates Voice from Idea, so one Clip can hold a parked Draft of
    // each. Parking again under the same key replaces the older record.
    modeParked_[{modeClip_.track, modeClip_.start, draftMode_ == kModeVoice ? 1 : 0}] = std::move(record);
}

bool DraftSession::resumeModeSession() {
    const auto it = modeParked_.find({modeClip_.track, modeClip_.start, draftMode_ == kModeVoice ? 1 : 0});
    if (it == modeParked_.end()) return false;
    const ModeParked& record = it->second;
    if (!record.parked || record.scope.track != host_.track() || record.scope.pattern != host_.openPattern())
        return false;
    setModeScope(record.scope);
    if (draftMode_ == kModeVoice) phrase_->takes = record.takes;
    modeHistory_ = record.history;
    if (modeHistory_.empty()) modeHistory_.assign(1, currentModeStep(-1));
    // The index is clamped to the history; the line above guarantees at least one step, so size()
    // - 1 cannot wrap round.
    modeHistoryAt_ = std::min<std::size_t>(record.historyAt, modeHistory_.size() - 1);
    // With two takes, a step that names take 2 or higher is set to -1, meaning no take, before any
    // step is restored.
    const auto takeCount = static_cast<std::int32_t>(phrase_->takes.size());
    for (ModeStep& step : modeHistory_)
        if (step.take >= takeCount) step.take = -1;
    restoreModeStep(modeHistory_[modeHistoryAt_]);
    if (draftMode_ == kModeVoice) phraseKnobRanges();
    if (record.changed && record.draft && record.original) {
        // If the original is unchanged, the Draft's notes are copied back as they were. Otherwise
        // they are fitted to the new baseline and the Draft is marked stale. If that fails too,
        // the project keeps the notes it has.
        if (reachEquals(*record.original, *modeBaseline_)) {
            copyReach(*record.draft, host_.project());
        } else if (compose::transplant(*record.draft, *modeBaseline_, *modeDraft_, record.scope)) {
            copyReach(*modeDraft_, host_.project());
            modeStale_ = true;
        }
        host_.projectShown();
    }
    setModeFields();
    afterDraftShown();
    if (draftMode_ == kModeVoice) phraseDots();
    if (modeStale_)
        host_.hint("The original changed under this Draft \u00b7 leaving puts in the whole Clip's notes",
                   modeTag(draftMode_), 0);
    return true;
}

bool DraftSession::applyParkedDrafts() {
    bool applied = false;
    bool kept = false;
    for (auto it = modeParked_.begin(); it != modeParked_.end();) {
        // The key is copied because the entry it belongs to may be erased further down.
        const ParkedKey key = it->first;
        const ModeParked& record = it->second;
        if (!record.parked || !record.changed || !record.draft || !record.original) {
            it = modeParked_.erase(it);
            continue;
        }
        // Live is compared and written only within this reach, so edits elsewhere in the project
        // do not count as a change to the Clip. Live is fetched afresh each round, so a later
        // Draft builds on those already applied.
        const ReachList reach = reachIn(*record.original, record.scope, key.track);
        Project& live = host_.project();
        *modeDraft_ = live;
        if (sameReach(live, *record.original, reach)) {
            writeReach(*record.draft, *modeDraft_, reach);
        } else if (!compose::transplant(*record.draft, live, *modeDraft_, record.scope)) {
            // Nothing to lay it on any more: the Draft stays parked rather than being lost.
            kept = true;
            ++it;
            continue;
        }
        // A Draft that would change nothing is dropped without leaving an empty undo entry.
        // Otherwise the old state is pushed before live is overwritten, one entry for each Draft
        // applied.
        if (!sameReach(*modeDraft_, live, reach)) {
            host_.pushUndo(live, modeEditor_);
            live = *modeDraft_;
            applied = true;
        }
        it = modeParked_.erase(it);
    }
    if (kept) host_.hint("A parked Draft no longer fits its Clip \u00b7 it stays parked", kTagRollHint, 1);
    if (applied) host_.projectChanged();
    return applied;
}

void DraftSession::forgetModeDraft() {
    modeParked_.erase({modeClip_.track, modeClip_.start, draftMode_ == kModeVoice ? 1 : 0});
}

}  // namespace kelvo::drafts
