// The browser's trial: the first sound tried takes a snapshot of the whole Project, every further
// one starts again from it, each is previewed through the engine's audition slot, and closing
// keeps the last as one undo step or puts the snapshot back. Also Save As and its offered name.
// Free of Qt; the controller wires the engine and the hints through TrialHost.
#pragma once

#include <memory>
#include <string>

#include "app/browser_items.h"
#include "app/controller_state.h"
#include "engine/hand_overs.h"
#include "sound/preset_library.h"

namespace kelvo::app {

// What the trial asks of the rest of the app.
class TrialHost {
public:
    virtual ~TrialHost() = default;
    // The engine's submitProject: false when it refused or there is no engine.
    virtual bool submit(const Project&) = 0;
    virtual bool engineReady() = 0;
    virtual bool audition(const EngineAudition&) = 0;
    virtual void stopAudition() = 0;
    // The engine's telemetry reports the Song playing.
    virtual bool enginePlaying() = 0;
    // The sample host's view of the Track's Sample: 2 in an engine slot, 3 missing, else loading.
    virtual int sampleStatus(int) = 0;
    // A retry of the preview after 0.05 s, and cancelling a pending one.
    virtual void previewLater(int) = 0;
    virtual void cancelPreviewRetry() = 0;
    virtual void cancelRollGesture() = 0;
    virtual void clearNoteSelection() = 0;
    // The piano roll's pitch window centred on a register's centre note.
    virtual void showRegister(int) = 0;
    // kind 0 notice, 1 refusal, 2 undoable change.
    virtual void browserHint(const std::string&, int) = 0;
    virtual void soundHint(const std::string&, int) = 0;
    virtual void formHint(const std::string&, int) = 0;
    virtual void beep() = 0;
    // While a Draft session runs: the Draft's original written over its Reach in `project`.
    virtual void draftOriginalInto(Project&) = 0;
};

struct BrowserTrial {
    std::unique_ptr<HistoryEntry> before;  // empty while nothing was tried
    bool beforeDirty = false;
    bool auditioned = false;
    EngineAudition previewNotes;
    bool previewing = false;
};

// Tries a retried preview at most this often, 0.05 s apart.
inline constexpr int kPreviewRetries = 40;

void beginTrial(ControllerState& state, BrowserTrial& trial, TrialHost& host);
void submitTrial(ControllerState& state, BrowserTrial& trial, TrialHost& host);
// Puts the item on the current Track from the snapshot and previews it; a disabled item only
// gives the hint.
void auditionItem(ControllerState& state, BrowserTrial& trial, TrialHost& host, const BrowserItem& item,
                  const Library* samples);
// attempt 0 starts a new preview; later attempts are the retries while a Sample loads.
void previewSound(ControllerState& state, BrowserTrial& trial, TrialHost& host, int attempt, bool browserOpen);
void endPreview(BrowserTrial& trial, TrialHost& host);
// Closes the trial; keep records the last sound as one undo step when it changed the Project.
// Answers the message shown beside the sound controls with an Undo button, empty for none.
std::string closeTrial(ControllerState& state, BrowserTrial& trial, TrialHost& host, bool keep,
                       const BrowserState& browser);

// The first free name after the Track's sound's name: GLASS 2, GLASS 7 → GLASS 8.
std::string nextPresetName(const Track& track, const preset::PresetLibrary* library);
// The Save As group popup: BASS, LEAD, PAD, KEYS, PLUCK, TEXTURE, FX, PERC.
preset::Role popupRole(int index);
int rolePopup(preset::Role role);
// The group Save As offers: the named Preset's Role, PERC or LEAD for an INIT or unnamed sound.
int saveAsPopup(const Track& track, const preset::Preset* named);

// Saves the Track's sound as a new Preset of the typed name; on success the Track takes the name
// within the trial and `saved` holds it. An empty or refused name leaves everything as it was.
bool commitSaveAs(ControllerState& state, BrowserTrial& trial, TrialHost& host, preset::PresetLibrary& library,
                  const std::string& typed, int popup, std::string& saved);

}  // namespace kelvo::app
