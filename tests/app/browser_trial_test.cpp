// The browser's trial: sounds tried from one snapshot, Esc putting it back byte for byte, Return
// keeping one undo step, the preview handed to the engine's audition slot, and Save As.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/browser_trial.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/names.h"
#include "sound/new_song.h"
#include "support/unique_folder.h"

namespace kelvo::app {
namespace browser_trial_test {

// Records what the trial asks of its host. Hints, stops and beeps share one list, so tests can
// check their order, while auditions are kept apart and never hide the last hint. Status 2 means
// the sample is ready, 1 that it is still loading and 3 that it is missing.
struct TrialFakeHost : TrialHost {
    bool engine = true, playing = false;
    int status = 2;
    std::vector<EngineAudition> auditions;
    std::vector<std::string> calls;
    int submits = 0;
    bool submit(const Project&) override {
        ++submits;
        return true;
    }
    bool engineReady() override { return engine; }
    bool audition(const EngineAudition& a) override {
        auditions.push_back(a);
        return true;
    }
    void stopAudition() override { calls.push_back("stop"); }
    bool enginePlaying() override { return playing; }
    int sampleStatus(int) override { return status; }
    void previewLater(int n) override { calls.push_back("later " + std::to_string(n)); }
    void browserHint(const std::string& text, int kind) override {
        calls.push_back("browser " + text + " " + std::to_string(kind));
    }
    void soundHint(const std::string& text, int kind) override {
        calls.push_back("sound " + text + " " + std::to_string(kind));
    }
    void formHint(const std::string& text, int kind) override {
        calls.push_back("form " + text + " " + std::to_string(kind));
    }
    void beep() override { calls.push_back("beep"); }
    // These requests leave no trace in the call list, so a check of the last call holds whether or
    // not the trial makes them.
    void cancelPreviewRetry() override {}
    void cancelRollGesture() override {}
    void clearNoteSelection() override {}
    void showRegister(int centre) override { calls.push_back("register " + std::to_string(centre)); }
    void draftOriginalInto(Project&) override {}
};

// The cutoff gives each item a value of its own, so two pads differ in sound as well as in name.
BrowserItem padItem(const std::string& name, float cutoff) {
    BrowserItem item;
    item.preset.name = name;
    item.preset.role = preset::Role::PAD;
    item.preset.values.push_back({"lowpass", -1, cutoff});
    item.title = name;
    return item;
}

// Puts the selection on the first melodic Track and makes sure it has content. The editor keeps a
// Track number of its own, so it is set to the same one.
struct TrialRig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    TrialFakeHost host;
    BrowserTrial trial;
    BrowserState browser;
    TrialRig() {
        state->resetSelection();
        makeProject(state->project);
        // A melodic Track with a note, so a kit is greyed on it.
        Project& project = state->project;
        for (int t = 0; t < kMaxTracks; ++t)
            if (project.tracks[t].kind == 0) {
                state->track = t;
                break;
            }
        state->editor.state.track = state->track;
        if (!trackHasContent(project, state->track))
            project.notes[project.noteCount++] = PatternNote{std::uint8_t(state->track), 0, 0, 0, Note{60, 100}};
        browser.kind = 1;
    }
    Track& track() { return state->project.tracks[std::size_t(state->track)]; }
    // Moves the row before each sound is tried, as browsing down the list would, so the browser
    // later given to closeTrial points at the last item tried. It replaces the item list but
    // leaves an open trial open.
    void tryAll(const std::vector<BrowserItem>& items) {
        browser.items = items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            browser.row = int(i);
            auditionItem(*state, trial, host, items[i], nullptr);
        }
    }
};

// Compares the whole object, padding included, so it is stricter than comparing field by field:
// one stray byte left by a trial fails it.
bool identicalBytes(const Project& a, const Project& b) { return std::memcmp(&a, &b, sizeof(Project)) == 0; }

}  // namespace browser_trial_test

using namespace browser_trial_test;

// Runs with the mark both clear and set, since a close that simply cleared it would pass the first
// case alone. The mark is flipped before closing, so a correct result can only come from the value
// stored when the trial began. The empty snapshot at the end means the next trial takes a new one.
TEST(BrowserTrial, EscAfterTwoSoundsLeavesTheProjectByteIdenticalAndTheMarkRestored) {
    for (const bool dirtyBefore : {false, true}) {
        TrialRig rig;
        rig.state->dirty = dirtyBefore;
        const auto before = std::make_unique<Project>(rig.state->project);
        rig.tryAll({padItem("PAD A", 900), padItem("PAD B", 1800)});
        EXPECT_EQ(nameText(rig.track().presetName), "PAD B");
        rig.state->dirty = !dirtyBefore;  // as an edit inside the trial would leave it
        EXPECT_EQ(closeTrial(*rig.state, rig.trial, rig.host, false, rig.browser), "");
        EXPECT_TRUE(identicalBytes(rig.state->project, *before));
        EXPECT_EQ(rig.state->dirty, dirtyBefore);
        EXPECT_TRUE(rig.state->undoStack.empty());
        EXPECT_FALSE(rig.trial.before);
    }
}

// Two sounds are tried but one step is kept, and it holds the state before the first of them. Undo
// therefore skips PAD A and lands on the original sound.
TEST(BrowserTrial, ReturnKeepsOneStepThatUndoesToTheSoundBeforeTheBrowser) {
    TrialRig rig;
    const std::string original = nameText(rig.track().presetName);
    rig.tryAll({padItem("PAD A", 900), padItem("PAD B", 1800)});
    EXPECT_EQ(closeTrial(*rig.state, rig.trial, rig.host, true, rig.browser), "PAD B on the track");
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    EXPECT_TRUE(rig.state->dirty);
    EXPECT_EQ(rig.host.calls.back(), "sound PAD B on the track 2");
    rig.state->projectUndo(false);
    EXPECT_EQ(nameText(rig.track().presetName), original);
}

TEST(BrowserTrial, KeepingInsideADraftRecordsTheDraftsOriginalUnderAFreshSerial) {
    // The host stands for the session: its original of the Reach is the note at velocity 100.
    struct DraftHost : TrialFakeHost {
        int track = 0;
        void draftOriginalInto(Project& project) override {
            for (int i = 0; i < project.noteCount; ++i)
                if (project.notes[i].track == track) project.notes[i].note.velocity = 100;
        }
    };
    for (const bool inDraft : {false, true}) {
        SCOPED_TRACE(inDraft ? "inside a Draft" : "outside a Draft");
        TrialRig rig;
        // This host replaces the rig's own, so it has to be given to both auditionItem and
        // closeTrial. That is why the item and the row are set by hand here and not through
        // tryAll.
        DraftHost host;
        host.track = rig.state->track;
        rig.state->modeActive = inDraft;
        // The shown Draft: the note louder than the original.
        for (int i = 0; i < rig.state->project.noteCount; ++i)
            if (rig.state->project.notes[i].track == rig.state->track) rig.state->project.notes[i].note.velocity = 20;
        const std::string original = nameText(rig.track().presetName);
        rig.browser.items = {padItem("PAD A", 900)};
        rig.browser.row = 0;
        auditionItem(*rig.state, rig.trial, host, rig.browser.items[0], nullptr);
        // Read while the trial is still open, because the snapshot belongs to the trial and
        // closing comes next.
        const std::uint64_t snapshotSerial = rig.trial.before->serial;
        closeTrial(*rig.state, rig.trial, host, true, rig.browser);
        ASSERT_EQ(rig.state->undoStack.size(), 1u);
        const HistoryEntry& step = rig.state->undoStack.back();
        EXPECT_EQ(nameText(step.project.tracks[std::size_t(rig.state->track)].presetName), original);
        // Stays at -1 if the step has lost the note, which fails the check in both cases.
        int velocity = -1;
        for (int i = 0; i < step.project.noteCount; ++i)
            if (step.project.notes[i].track == rig.state->track) velocity = step.project.notes[i].note.velocity;
        // Undoing the sound inside a Draft must not bring the Draft back into the song.
        EXPECT_EQ(velocity, inDraft ? 100 : 20);
        // Inside a Draft the recorded project is no longer the one the snapshot's serial stood
        // for, since its note went from velocity 20 to 100, so it needs a later serial. Outside,
        // the step is the snapshot itself and keeps its number.
        if (inDraft) EXPECT_GT(step.serial, snapshotSerial);
        else EXPECT_EQ(step.serial, snapshotSerial);
    }
}

// Two ways to keep nothing: closing before any sound was tried, and trying the very sound the
// Track already has. In both the message is empty and undo gains no step that would seem to do
// nothing.
TEST(BrowserTrial, KeepingAnUnchangedProjectOrClosingUntriedRecordsNothing) {
    TrialRig rig;
    EXPECT_EQ(closeTrial(*rig.state, rig.trial, rig.host, true, rig.browser), "");
    EXPECT_TRUE(rig.state->undoStack.empty());

    BrowserItem same;
    same.preset = preset::capture(rig.state->project, rig.state->track);
    // Trying an item also writes its name to the Track, so the name has to match as well or the
    // project would count as changed.
    same.preset.name = nameText(rig.track().presetName);
    same.title = same.preset.name;
    rig.tryAll({same});
    EXPECT_EQ(closeTrial(*rig.state, rig.trial, rig.host, true, rig.browser), "");
    EXPECT_TRUE(rig.state->undoStack.empty());
}

// With the song stopped, the preview goes to the audition slot and no submit is left pending.
// While it plays, the sound still lands on the Track, but the audition count stays at 1 and the
// previewing flag drops.
TEST(BrowserTrial, ThePreviewReachesTheAuditionSlotOnlyWhileTheSongStands) {
    TrialRig rig;
    rig.tryAll({padItem("PAD A", 900)});
    ASSERT_EQ(rig.host.auditions.size(), 1u);
    EXPECT_EQ(rig.host.auditions[0].track, rig.state->track);
    EXPECT_GT(rig.host.auditions[0].count, 0);
    EXPECT_TRUE(rig.trial.previewing);
    EXPECT_FALSE(rig.state->pendingSubmit);

    rig.host.playing = true;
    rig.tryAll({padItem("PAD B", 1800)});
    EXPECT_EQ(rig.host.auditions.size(), 1u);
    EXPECT_EQ(nameText(rig.track().presetName), "PAD B");
    EXPECT_FALSE(rig.trial.previewing);
}

// The flag is set by hand because no list is filled here. A greyed item must be turned away before
// the snapshot is taken, otherwise a mere hint would open a trial.
TEST(BrowserTrial, ADisabledKitOnlyGivesTheHint) {
    TrialRig rig;
    const auto before = std::make_unique<Project>(rig.state->project);
    BrowserItem kit;
    kit.kind = 1;
    kit.preset.name = "INIT KIT";
    kit.preset.kind = TrackKind::DRUMS;
    kit.disabled = true;
    rig.tryAll({kit});
    EXPECT_TRUE(identicalBytes(rig.state->project, *before));
    EXPECT_FALSE(rig.trial.before);
    EXPECT_EQ(rig.host.calls.back(), "browser Clear the track to load a kit 1");
}

// Calls previewSound directly, so the notes to preview, which trying an item would normally
// prepare, are set by hand. The number passed is the count of tries so far.
TEST(BrowserTrial, ALoadingSampleRetriesAndAMissingOneNeverSounds) {
    TrialRig rig;
    Track& track = rig.track();
    track.engine = std::uint8_t(SynthKind::SAMPLER);
    std::array<std::uint8_t, 32> hash{};
    hash.fill(5);
    assignSample(track, hash, "TAKE", 62, 0);
    rig.trial.previewNotes.count = 1;
    rig.host.status = 1;
    previewSound(*rig.state, rig.trial, rig.host, 0, true);
    EXPECT_EQ(rig.host.calls.back(), "later 1");
    // With the tries used up nothing further is scheduled: the last call is still the "later 1"
    // that followed try 0.
    previewSound(*rig.state, rig.trial, rig.host, kPreviewRetries, true);
    EXPECT_EQ(rig.host.calls.back(), "later 1");
    rig.host.status = 2;
    previewSound(*rig.state, rig.trial, rig.host, 3, true);
    ASSERT_EQ(rig.host.auditions.size(), 1u);
    rig.host.status = 3;
    previewSound(*rig.state, rig.trial, rig.host, 0, true);
    EXPECT_EQ(rig.host.auditions.size(), 1u);
}

// The sample is put on before the trial opens, so it is part of the snapshot. Taking it off is
// then a trial step like any other, and Esc brings the same hash back.
TEST(BrowserTrial, TheNoSampleChoiceTakesTheSampleOffWithinTheTrial) {
    TrialRig rig;
    Track& track = rig.track();
    track.engine = std::uint8_t(SynthKind::SAMPLER);
    std::array<std::uint8_t, 32> hash{};
    hash.fill(5);
    assignSample(track, hash, "TAKE", 62, 0);
    BrowserItem none;
    none.kind = 3;
    none.title = "NO SAMPLE";
    rig.tryAll({none});
    EXPECT_EQ(rig.track().sampleHash, (std::array<std::uint8_t, 32>{}));
    closeTrial(*rig.state, rig.trial, rig.host, false, rig.browser);
    EXPECT_EQ(rig.track().sampleHash, hash);
}

// GLASS would become GLASS 2, but that is taken, so it gets 3. A number at the end is counted on
// from, 7 to 8, yet 2024 is treated as part of the name and 0 starts again at 2. The 19 letters
// are cut to 18 so that the suffix fits into 20 characters.
TEST(BrowserTrial, TheNextNameCountsOnFromTheTracksSound) {
    test::TempFolder folder;
    preset::PresetLibrary library(folder / "Presets");
    preset::Preset taken;
    taken.name = "GLASS 2";
    library.entries.push_back({taken, "glass-2", "", false});
    struct Case {
        const char* name;
        const char* offer;
    };
    for (const Case& c :
         {Case{"GLASS", "GLASS 3"}, Case{"GLASS 7", "GLASS 8"}, Case{"PAD 2024", "PAD 2024 2"},
          Case{"", "INIT ANALOG 2"}, Case{"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQR 2"}, Case{"LEAD 0", "LEAD 2"}}) {
        Track track = preset::initTrack(TrackKind::MELODIC, SynthKind::ANALOG);
        setName(track.presetName, c.name);
        EXPECT_EQ(nextPresetName(track, &library), c.offer) << c.name;
    }
    Track kit = preset::initTrack(TrackKind::DRUMS, SynthKind::ANALOG);
    setName(kit.presetName, "");
    EXPECT_EQ(nextPresetName(kit, &library), "INIT KIT 2");
    // A kit without a preset gets entry 7. The starting sound's PAD role is not taken over and
    // gives 1, while WIDE passes its role on and gives 2, even on a kit. Values out of range fall
    // back to PERC for an entry and to entry 0 for a role.
    EXPECT_EQ(saveAsPopup(kit, nullptr), 7);
    preset::Preset init;
    init.name = "INIT ANALOG";
    init.role = preset::Role::PAD;
    EXPECT_EQ(saveAsPopup(preset::initTrack(TrackKind::MELODIC, SynthKind::ANALOG), &init), 1);
    init.name = "WIDE";
    EXPECT_EQ(saveAsPopup(kit, &init), 2);
    EXPECT_EQ(popupRole(12), preset::Role::PERC);
    EXPECT_EQ(rolePopup(preset::Role(9)), 0);
}

// No sound was tried before this save, so saving has to open the trial itself for Esc to have a
// name to go back to. Entry 2 of the role menu stands for PAD.
TEST(BrowserTrial, SaveAsWritesTheUpperCasedNameAndEscGivesTheTrackItsOldName) {
    TrialRig rig;
    test::TempFolder folder;
    preset::PresetLibrary library(folder / "Presets");
    const std::string original = nameText(rig.track().presetName);
    std::string saved;
    ASSERT_TRUE(commitSaveAs(*rig.state, rig.trial, rig.host, library, "  soft pad \n", 2, saved));
    EXPECT_EQ(saved, "SOFT PAD");
    EXPECT_EQ(nameText(rig.track().presetName), "SOFT PAD");
    std::string error;
    // Reading the library again from its folder shows that the preset was really written, not only
    // added in memory.
    ASSERT_TRUE(library.reload(error)) << error;
    const preset::Entry* entry = library.find("SOFT PAD");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->preset.role, preset::Role::PAD);
    EXPECT_TRUE(std::filesystem::exists(entry->path));

    // Esc undoes the change to the Track but not the save: the preset stays in the library.
    closeTrial(*rig.state, rig.trial, rig.host, false, rig.browser);
    EXPECT_EQ(nameText(rig.track().presetName), original);
    EXPECT_NE(library.find("SOFT PAD"), nullptr);

    // The name is compared after trimming and upper-casing, so "soft pad" meets the SOFT PAD just
    // saved and is refused. The form hint comes first and the beep last, and the Track keeps its
    // name. A name of spaces alone is refused too.
    EXPECT_FALSE(commitSaveAs(*rig.state, rig.trial, rig.host, library, "soft pad", 2, saved));
    EXPECT_EQ(rig.host.calls.back(), "beep");
    EXPECT_EQ(rig.host.calls[rig.host.calls.size() - 2].rfind("form ", 0), 0u);
    EXPECT_EQ(nameText(rig.track().presetName), original);
    EXPECT_FALSE(commitSaveAs(*rig.state, rig.trial, rig.host, library, "   ", 2, saved));
    EXPECT_EQ(rig.host.calls.back(), "beep");
}

}  // namespace kelvo::app
