/*
 * Lets the user hear browser items on the Track before settling on one. The first audition takes a
 * snapshot of the Project and editor, each later one starts again from it, and closeTrial either
 * puts it back or turns it into a single undo step. Changes reach the engine through handOver,
 * while previewSound plays a few notes and asks the host for another attempt while a Sample isn't
 * ready. Saving a Preset under a new name joins the same trial.
 */
#include "app/browser_trial.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drafts/preset_demo.h"
#include "model/defaults.h"
#include "model/names.h"
#include "sound/factory_presets.h"
#include "sound/preset_apply.h"

namespace kelvo::app {

namespace {

bool hasSample(const Track& track) {
    return std::any_of(track.sampleHash.begin(), track.sampleHash.end(), [](std::uint8_t b) { return b != 0; });
}

// Copies instead of moving, because the same snapshot serves every audition until the trial
// closes.
void restoreSnapshot(ControllerState& state, const HistoryEntry& before) {
    state.project = before.project;
    state.editor.state = before.editor;
}

// The Project goes to the engine now; when it refuses, the next tick submits it.
void handOver(ControllerState& state, TrialHost& host) {
    ++state.editRevision;
    // Raised first and lowered only when the engine takes the Project, so a refusal leaves it
    // pending.
    state.pendingSubmit = true;
    if (host.engineReady() && host.submit(state.project)) state.pendingSubmit = false;
}

const char* refusal(const preset::Preset& p) {
    return p.kind == TrackKind::DRUMS ? "Clear the track to load a kit" : "Clear the track to load a melodic sound";
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

void beginTrial(ControllerState& state, BrowserTrial& trial, TrialHost& host) {
    // Only the first call of a trial takes the snapshot; a later one would capture a sound being
    // tried as the original.
    if (trial.before) return;
    // The gesture is cancelled before the copy, so the snapshot holds the state the cancel leaves.
    if (state.gesture && !state.modeActive) host.cancelRollGesture();
    trial.before = std::make_unique<HistoryEntry>();
    trial.before->project = state.project;
    trial.before->editor = state.editor.state;
    trial.beforeDirty = state.dirty;
}

void submitTrial(ControllerState& state, BrowserTrial& trial, TrialHost& host) {
    // closeTrial restores or records only when this is set; a snapshot alone changes nothing.
    trial.auditioned = true;
    handOver(state, host);
}

void endPreview(BrowserTrial& trial, TrialHost& host) {
    if (trial.previewing && host.engineReady()) host.stopAudition();
    trial.previewing = false;
}

void auditionItem(ControllerState& state, BrowserTrial& trial, TrialHost& host, const BrowserItem& item,
                  const Library* samples) {
    // A refused item leaves the Project as the last audition made it; only the sound stops and a
    // hint names the reason.
    if (item.disabled) {
        host.cancelPreviewRetry();
        endPreview(trial, host);
        host.browserHint(refusal(item.preset), 1);
        return;
    }
    beginTrial(state, trial, host);
    // Going back first keeps sounds from piling up: after A and then B, the Track holds B applied
    // to the original, with nothing left of A.
    restoreSnapshot(state, *trial.before);
    const int t = std::clamp(state.track, 0, kMaxTracks - 1);
    // Asked of the snapshot, so the answer is about the Track as it was before the trial.
    const bool hadContent = trackHasContent(trial.before->project, t);
    Track& track = state.project.tracks[std::size_t(t)];
    if (item.kind <= 1) {
        const std::uint8_t kind = track.kind;
        preset::apply(state.project, t, item.preset);
        // The selected notes belonged to a Track of the other kind, so the selection is dropped
        // when the Preset switches it.
        if (track.kind != kind) host.clearNoteSelection();
    } else if (item.kind == 2) {
        const LibraryEntry* entry = samples != nullptr ? samples->find(item.hash) : nullptr;
        if (entry != nullptr) assignSample(track, entry->hash, entry->name, entry->root, entry->tune);
    } else {
        clearSample(track);
    }
    submitTrial(state, trial, host);
    if (!hadContent && item.kind == 0 && item.preset.kind == TrackKind::MELODIC)
        host.showRegister(preset::range(item.preset).centre);

    EngineAudition& notes = trial.previewNotes;
    // Emptied first so that an item without notes to play leaves a count of 0, on which
    // previewSound stays silent.
    notes = EngineAudition{};
    if (item.kind <= 1) {
        const preset::Demo demo = preset::demo(item.preset, state.project);
        // The limit keeps the writes below within the fixed array of notes.
        const int count = std::clamp(int(demo.count), 0, EngineAudition::kMaxNotes);
        for (int i = 0; i < count; ++i) {
            const preset::DemoNote& n = demo.notes[std::size_t(i)];
            notes.notes[std::size_t(i)] = {n.step, n.length, n.pitch, n.velocity};
        }
        notes.count = count;
    } else if (hasSample(track) && synthKindOf(track) == SynthKind::SAMPLER) {
        // The length grows with the tempo, so the note sounds equally long at any speed until a
        // limit applies: 120 bpm gives 921.6, stored as 921. The clamp keeps it within 16 bits and
        // above zero.
        const double length = std::clamp(0.45 * double(state.project.bpm) / 15 * 256, 1.0, 65535.0);
        notes.notes[0] = {0, std::uint16_t(length), std::uint8_t(std::min<int>(track.sampleRoot, 127)), 100};
        notes.count = 1;
    }
    previewSound(state, trial, host, 0, true);
}

void previewSound(ControllerState& state, BrowserTrial& trial, TrialHost& host, int attempt, bool browserOpen) {
    // Attempt 0 is a new request and ends whatever was sounding or waiting. Retries pass a higher
    // number and skip this.
    if (attempt == 0) {
        host.cancelPreviewRetry();
        endPreview(trial, host);
    }
    // Nothing is previewed over running playback, and a retry that arrives after the browser
    // closed ends here.
    if (state.playing || host.enginePlaying() || !browserOpen || trial.previewNotes.count < 1 || !host.engineReady())
        return;
    const int t = std::clamp(state.track, 0, kMaxTracks - 1);
    const Track& track = state.project.tracks[std::size_t(t)];
    const bool sampler =
        static_cast<TrackKind>(track.kind) == TrackKind::MELODIC && synthKindOf(track) == SynthKind::SAMPLER;
    if (sampler) {
        if (!hasSample(track)) return;
        const int status = host.sampleStatus(t);
        if (status == 3) return;
        // Status 3 gives up at once and 2 goes on to play; anything else waits for a further
        // attempt, the last one being number kPreviewRetries.
        if (status != 2) {
            if (attempt < kPreviewRetries) host.previewLater(attempt + 1);
            return;
        }
    }
    // A Project still waiting is offered to the engine before the notes, so that they can play
    // with the sound just chosen.
    if (state.pendingSubmit && host.submit(state.project)) state.pendingSubmit = false;
    trial.previewNotes.track = t;
    // Keeps the host's answer, so endPreview stops only an audition that was started.
    trial.previewing = host.audition(trial.previewNotes);
}

std::string closeTrial(ControllerState& state, BrowserTrial& trial, TrialHost& host, bool keep,
                       const BrowserState& browser) {
    host.cancelPreviewRetry();
    endPreview(trial, host);
    std::string message;
    if (trial.auditioned && trial.before) {
        // Dropping the trial restores the Project, the editor and the dirty flag. Keeping it
        // records an undo step only when the Project's bytes differ, so choosing the sound already
        // there leaves the history alone.
        if (!keep) {
            restoreSnapshot(state, *trial.before);
            state.dirty = trial.beforeDirty;
        } else if (!sameBytes(state.project, trial.before->project)) {
            // Outside a Draft the snapshot keeps the serial it took. Inside one it holds the shown
            // Draft, so the step gets the Draft's original instead and a serial of its own: undoing
            // the sound must not bring the Draft back.
            if (state.modeActive) {
                trial.before->serial = nextHistorySerial();
                host.draftOriginalInto(trial.before->project);
            }
            // The snapshot is moved into the history, so however many items were tried, one undo
            // goes back to before the first. The redo steps no longer follow from this state and
            // are dropped.
            state.undoStack.push_back(std::move(*trial.before));
            state.redoStack.clear();
            while (state.undoStack.size() > kUndoLimit) state.undoStack.pop_front();
            state.dirty = true;
            const BrowserItem* item = browserCurrent(browser);
            if (item == nullptr) message = state.modeActive ? "" : "Kept";
            else if (browser.kind == 2 && !state.modeActive) message = "Sample " + item->title + " on the track";
            else message = item->title + " on the track";
        }
        // Runs after a restore as well, because the engine may still hold the sound that was
        // tried.
        handOver(state, host);
    }
    // Cleared even when nothing was auditioned, so the next trial takes a new snapshot.
    trial.before.reset();
    trial.auditioned = false;
    if (!message.empty()) host.soundHint(message, 2);
    return message;
}

// Counts on from a number at the end of the name: "BASS 7" tries "BASS 8" first, plain "BASS"
// tries "BASS 2".
std::string nextPresetName(const Track& track, const preset::PresetLibrary* library) {
    std::string base = nameText(track.presetName);
    if (base.empty()) base = initName(track);
    int first = 2;
    const std::size_t space = base.rfind(' ');
    // Only one to three digits after the last blank count as a number, which also keeps stoi in
    // range. "LEAD 2024" is kept whole and becomes "LEAD 2024 2".
    if (space != std::string::npos && space > 0 && space + 1 < base.size() && base.size() - space - 1 <= 3 &&
        std::all_of(base.begin() + std::ptrdiff_t(space) + 1, base.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        first = std::max(std::stoi(base.substr(space + 1)), 1) + 1;
        base.resize(space);
    }
    const auto taken = [&](const std::string& name) {
        return library != nullptr ? library->resolve(name) != nullptr : preset::findFactory(name) != nullptr;
    };
    for (int i = first; i <= 9999; ++i) {
        const std::string suffix = std::string(" ").append(std::to_string(i));
        // The base is shortened so that the name with its suffix fits 20 characters: " 12" leaves
        // 17. Blanks at the cut are removed so that two don't meet.
        std::string candidate = base.substr(0, std::size_t(std::max<int>(0, 20 - int(suffix.size()))));
        while (!candidate.empty() && candidate.back() == ' ') candidate.pop_back();
        candidate += suffix;
        if (!taken(candidate)) return candidate;
    }
    return base;
}

preset::Role popupRole(int index) {
    // The popup has its own order: index 7 is PERC here, while tab 7 of the browser is SAMPLER.
    static constexpr preset::Role roles[] = {preset::Role::BASS, preset::Role::LEAD,  preset::Role::PAD,
                                             preset::Role::KEYS, preset::Role::PLUCK, preset::Role::TEXTURE,
                                             preset::Role::FX,   preset::Role::PERC};
    return roles[std::clamp(index, 0, 7)];
}

int rolePopup(preset::Role role) {
    for (int i = 1; i < 8; ++i)
        if (popupRole(i) == role) return i;
    // BASS is index 0, so it shares this return with any Role the popup doesn't list.
    return 0;
}

int saveAsPopup(const Track& track, const preset::Preset* named) {
    // An INIT sound says nothing about its role, so the popup starts on PERC for a Drums Track and
    // on LEAD otherwise.
    if (named == nullptr || named->name.empty() || startsWith(named->name, "INIT"))
        return static_cast<TrackKind>(track.kind) == TrackKind::DRUMS ? 7 : 1;
    return rolePopup(named->role);
}

bool commitSaveAs(ControllerState& state, BrowserTrial& trial, TrialHost& host, preset::PresetLibrary& library,
                  const std::string& typed, int popup, std::string& saved) {
    const std::string name = preset::upperCased(preset::trimmed(typed));
    if (name.empty()) {
        host.beep();
        return false;
    }
    const int t = std::clamp(state.track, 0, kMaxTracks - 1);
    preset::Preset p = preset::capture(state.project, t);
    p.name = name;
    p.role = popupRole(popup);
    p.family.clear();
    if (const preset::Preset* named = library.resolve(nameText(state.project.tracks[std::size_t(t)].presetName))) {
        // The family is carried over only while the role stays the same; tags and styles are
        // carried over either way.
        if (named->role == p.role) p.family = named->family;
        p.tags = named->tags;
        p.styles = named->styles;
    }
    preset::Entry entry;
    std::string error;
    // Saving comes before the Track is touched, so a failure leaves both the Project and the trial
    // as they were.
    if (!library.save(p, false, entry, error)) {
        host.formHint(error, 1);
        host.beep();
        return false;
    }
    // Does nothing when a trial is already running, so the new name and the sound tried before it
    // end up in one undo step. The Track takes the name from the saved entry, not the typed text.
    beginTrial(state, trial, host);
    setName(state.project.tracks[std::size_t(t)].presetName, entry.preset.name);
    submitTrial(state, trial, host);
    saved = entry.preset.name;
    return true;
}

}  // namespace kelvo::app
