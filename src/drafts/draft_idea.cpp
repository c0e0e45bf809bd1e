// The Idea controls: Roll, the CHANGE, DENSITY and FEEL knobs and Into key over the composer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "drafts/compose.h"
#include "drafts/draft_session.h"
#include "model/arena.h"

namespace kelvo::drafts {
namespace {

float hundredths(double value) { return static_cast<float>(roundAway(value * 100) / 100); }

// Compares the notes of the whole Song byte by byte in arena order, so the same notes stored in
// another order count as different. Pattern lengths are not looked at.
bool sameNoteArena(const Project& a, const Project& b) {
    return a.noteCount == b.noteCount &&
           std::memcmp(a.notes.data(), b.notes.data(), sizeof(PatternNote) * a.noteCount) == 0;
}

// Hands out a reference so that the knob code can both read and write the option; a knob that is
// neither DENSITY nor FEEL means the amount.
float& ideaValue(compose::SmartOptions& options, int knob) {
    if (knob == kKnobDensity) return options.complexity;
    if (knob == kKnobFeel) return options.groove;
    return options.amount;
}

}  // namespace

// Resets the composer for a new session but leaves the seed alone. The Scope is resolved against
// the baseline, so startModeSession has to copy the live Project there first.
void DraftSession::prepareComposer() {
    composerHint_ = {};
    composerHint_.track = host_.track();
    composerHint_.pattern = host_.openPattern();
    composerHint_.origin = host_.openOrigin();
    // Choice 3 takes the whole Pattern, so the hint needs neither a range nor chosen notes.
    composerOptions_.scope = compose::resolveScope(*modeBaseline_, composerHint_, 3);
    composerOptions_.amount = hundredths(compose::niceAmount(modeDocument(), composerOptions_.scope));
    composerOptions_.groove = composerOptions_.complexity = 0;
    composerOptions_.idea = 0.5f;
    composerOptions_.transpose = false;
    composerResult_ = {};
}

// A Key that is off, guessed or without a root is passed as root -1, and transpose is dropped for
// want of a target. The options come by value, so the session's own transpose setting survives
// until a usable Key returns.
compose::SmartOptions DraftSession::composerKeyed(compose::SmartOptions options) {
    const OpenKey key = host_.openKey();
    if (key.off || key.guessed || key.root < 0) {
        options.root = -1;
        options.scale = 0;
        options.transpose = false;
    } else {
        options.root = key.root;
        options.scale = key.scale;
    }
    return options;
}

bool DraftSession::previewComposer() {
    if (!modeActive_ || modeClosing_) return false;
    compose::SmartOptions options = composerKeyed(composerOptions_);
    // Until something is touched the Draft is made with amount 0, while composerOptions_ keeps the
    // suggested amount for the field.
    if (!modeTouched_) options.amount = 0;
    composerResult_ = compose::make(modeDocument(), *modeDraft_, options);
    if (composerResult_.valid) {
        showComposerDraft();
    } else {
        host_.hint(composerResult_.error ? composerResult_.error : "Cannot create this idea", kTagRollHint, 1);
        host_.refresh();
    }
    return composerResult_.valid;
}

// The Draft becomes the live Project itself; the original stays reachable only through the
// baseline. The selection goes because it was made on the notes now replaced.
void DraftSession::showComposerDraft() {
    host_.project() = *modeDraft_;
    host_.clearNoteSelection();
    host_.projectShown();
    afterDraftShown();
    host_.fitInsertedNotes(-1);
    host_.refresh();
}

void DraftSession::rollComposer() {
    if (modeOpening_ || modeClosing_) return;
    // A roll with another panel open, or none, only opens the Idea panel; it takes another roll to
    // get a new idea.
    if (draftPanel_ != kModeIdea) {
        openDraftPanel(kModeIdea);
        return;
    }
    if (!modeActive_) return;
    compose::SmartOptions options;
    // Works on a copy, so a field that cannot be read stops the roll before the session's options
    // change.
    if (!composerFieldOptions(options, "Correct the exact value before rolling")) return;
    if (options.amount == 0) options.amount = hundredths(compose::niceAmount(modeDocument(), options.scope));
    composerOptions_ = options;
    modeStale_ = false;
    modeTouched_ = true;
    bool found = false;
    // Tries up to 16 seeds and stops at the first idea that changes something and differs from
    // what is shown now. The live Project still holds the former Draft here. If none qualifies,
    // the last attempt is shown all the same, with a hint.
    for (int attempt = 0; attempt < 16 && !found; ++attempt) {
        composerOptions_.seed = compose::nextSeed(composerOptions_.seed);
        composerResult_ = compose::make(modeDocument(), *modeDraft_, composerKeyed(composerOptions_));
        if (!composerResult_.valid) {
            host_.hint(composerResult_.error ? composerResult_.error : "Cannot create this idea", kTagRollHint, 1);
            host_.refresh();
            return;
        }
        found = composerResult_.changed && !sameNoteArena(*modeDraft_, host_.project());
    }
    // The first Step of the open Pattern the new idea changed, for the roll to page to.
    const int track = host_.track();
    const int pattern = host_.openPattern();
    // Must be read before showComposerDraft overwrites the live Project, or both sides would be
    // equal.
    const std::vector<Step> now = patternSteps(host_.project(), track, pattern);
    const std::vector<Step> next = patternSteps(*modeDraft_, track, pattern);
    int first = -1;
    for (std::size_t i = 0; i < std::max(now.size(), next.size()) && first < 0; ++i) {
        // A Step past the shorter side compares as empty: 16 Steps against 32 with a silent second
        // half give no difference, and the roll does not page.
        const Step empty{};
        const Step& a = i < now.size() ? now[i] : empty;
        const Step& b = i < next.size() ? next[i] : empty;
        if (std::memcmp(&a, &b, sizeof(Step)) != 0) first = static_cast<int>(i);
    }
    pushModeStep(-1);
    setModeFields();
    showComposerDraft();
    if (first >= 0) host_.revealStep(first);
    if (!found) host_.hint("No other idea fits this Scope", kTagRoll, 0);
    host_.refresh();
}

void DraftSession::setComposerParameter(int knob, double position) {
    if (!modeActive_ || modeClosing_ || knob < 0 || knob > 2) return;
    const double low = ideaKnob(knob).low;
    // A position that is not finite counts as 0 and so gives the knob's lowest value.
    const double x = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    // Maps 0..1 onto low..1 in steps of 0.01: with low 0.2, position 0.5 gives 0.6, and with low
    // 0, position 0.374 gives 0.37.
    const double value = std::clamp(0.01 * roundAway((low + x * (1 - low)) / 0.01), low, 1.0);
    bool invalid = false;
    // Only the other two fields can still hold bad text, since showField overwrites the one being
    // turned.
    for (int other = 0; other < 3; ++other) {
        if (other == knob) continue;
        double raw = 0;
        const std::optional<std::string> text = host_.fieldText(other);
        if (text && !modeFieldValue(kModeIdea, other, *text, raw)) invalid = true;
    }
    modeFieldInvalid_ = invalid;
    host_.showField(knob, modeReading(kModeIdea, knob, value));
    float& option = ideaValue(composerOptions_, knob);
    // Compared as floats, because the stored option is one: the double 0.37 never equals the float
    // 0.37. An unmoved value adds no history step but still runs the preview.
    if (static_cast<float>(value) != option) {
        option = static_cast<float>(value);
        modeTouched_ = true;
        modeStale_ = false;
        pushModeStep(knob);
    }
    previewComposer();
}

// Reads the three fields over a copy of the session's options. On false the copy may be partly
// filled and has to be dropped; on true the caller decides whether to store it.
bool DraftSession::composerFieldOptions(compose::SmartOptions& options, const std::string& message) {
    options = composerOptions_;
    for (int knob = 0; knob < 3; ++knob) {
        double raw = modeKnobRaw(knob);
        const std::optional<std::string> text = host_.fieldText(knob);
        if (text && !modeFieldValue(kModeIdea, knob, *text, raw)) {
            modeFieldInvalid_ = true;
            host_.refresh();
            host_.hint(message, 3300 + knob, 1);
            return false;
        }
        ideaValue(options, knob) = static_cast<float>(raw);
    }
    if (options.amount != composerOptions_.amount || options.complexity != composerOptions_.complexity ||
        options.groove != composerOptions_.groove)
        modeTouched_ = true;
    return true;
}

// True means the tag belongs to the composer, even when nothing could be done; false leaves it to
// other handlers.
bool DraftSession::composerAction(int tag) {
    if (tag == kTagRoll) {
        rollComposer();
        return true;
    }
    if (tag != kTagIntoKey) return false;
    if (!modeActive_ || draftMode_ != kModeIdea) return true;
    const OpenKey key = host_.openKey();
    // The same test as in composerKeyed, which would silently drop the transpose; here the press
    // is refused before the setting flips.
    if (key.off || key.guessed || key.root < 0) {
        host_.hint("Into key needs a Key with a root \u00b7 choose one in the Key menu", kTagIntoKey, 1);
        host_.beep();
        host_.refresh();
        return true;
    }
    composerOptions_.transpose = !composerOptions_.transpose;
    modeStale_ = false;
    pushModeStep(-1);
    showModeDraft();
    return true;
}

}  // namespace kelvo::drafts
