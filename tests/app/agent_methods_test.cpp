// The agent methods over the controller's state: the state report, apply as one undo step, the
// refusals in the order they are checked, undo, transport, save, the Draft baseline and the ring.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/agent_methods.h"
#include "app/recovery.h"
#include "files/project_file.h"
#include "files/spec_error.h"
#include "files/spec_write.h"
#include "sound/new_song.h"
#include "support/control_log.h"

namespace kelvo::app {
namespace agent_methods_test {

// Stands in for the app around the agent methods. It counts or records what they ask for, and
// carries out just enough of it for the reports to show the effect.
struct Host : AgentHost {
    explicit Host(ControllerState& s) : state(s) {}
    ControllerState& state;
    std::vector<int> presses;
    std::vector<std::pair<std::string, int>> notes;
    int layouts = 0, refreshes = 0, suspends = 0, resumes = 0, leaves = 0;
    bool busy = false, sungTake = false;
    std::unique_ptr<Project> baseline;
    // A fixed time, so tests can expect exactly 100 in the mark of the last request.
    double clock = 100;

    void press(int tag) override {
        presses.push_back(tag);
        // Really takes the step back, so a test can look at the song afterwards. Tag 1 toggles
        // playing, while tag 2 stops it whatever the state.
        if (tag == 10) state.projectUndo(false);
        if (tag == 1) state.playing = !state.playing;
        if (tag == 2) state.playing = false;
    }
    void note(const std::string& text, int kind) override { notes.emplace_back(text, kind); }
    void refresh() override { ++refreshes; }
    void layout() override { ++layouts; }
    void leaveStep() override { ++leaves; }
    bool busyElsewhere() const override { return busy; }
    bool phraseBusy() const override { return sungTake; }
    // Null until a test sets a baseline, which means that no Draft session is open.
    const Project* draftBaseline() const override { return baseline.get(); }
    bool draftDiffers(const Project& live) const override {
        // Compares the whole project byte by byte, so a single changed field makes the Draft
        // differ. Without a baseline nothing differs.
        return baseline && std::memcmp(baseline.get(), &live, sizeof(Project)) != 0;
    }
    void suspendSession() override { ++suspends; }
    void resumeSession() override { ++resumes; }
    std::string version() const override { return " ()"; }
    double now() const override { return clock; }
};

struct Fixture {
    // Declared before host, which takes a reference to it. Members are built in this order, so
    // swapping them would hand the host a null state.
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Host host{*state};
    AgentMark mark;
    Fixture() {
        state->resetSelection();
        makeProject(state->project);
    }
    json::Json call(const std::string& method, const json::Json& params = json::Json::object()) {
        // Takes the same route for each method, so a test exercises the lookup by name as well as
        // the method itself.
        return agentMethod(*state, host, mark, method, params);
    }
    // The code of the live::Error the call throws, "" when it does not throw one.
    std::string refusal(const std::string& method, const json::Json& params, std::string* message = nullptr,
                        std::string* hint = nullptr) {
        // Errors of other types are not caught and fail the calling test, unless it expects them.
        // message and hint stay as they were when nothing is thrown.
        try {
            call(method, params);
        } catch (const live::Error& e) {
            if (message) *message = e.what();
            if (hint) *hint = e.hint;
            return e.code;
        }
        return "";
    }
};

// The spec of the current song with another name.
json::Json renamedSpec(const Project& project, const std::string& name) {
    json::Json spec = spec::write(project, false);
    // Changing just the name gives the smallest spec that still counts as an edit.
    spec.set("name", name);
    return spec;
}

json::Json applyParams(json::Json spec) {
    json::Json params = json::Json::object();
    params.set("spec", std::move(spec));
    return params;
}

std::vector<std::string> keys(const json::Json& object) {
    std::vector<std::string> out;
    // Keeps the order of the members, so a comparison also checks the order in which the report
    // lists them.
    for (const auto& [key, value] : object.members) out.push_back(key);
    return out;
}

TEST(AgentMethods, HelloReportsTheStateInOrderAndMarksTheRequest) {
    Fixture f;
    const json::Json report = f.call("hello");
    // The order is compared along with the names, so a field that moves or is added fails here.
    EXPECT_EQ(keys(report), (std::vector<std::string>{"app", "version", "protocol", "format_version", "revision",
                                                      "path", "dirty", "name", "playing", "busy"}));
    EXPECT_EQ(report.find("app")->text, "Tarvel");
    EXPECT_EQ(report.find("version")->text, " ()");
    EXPECT_EQ(report.find("protocol")->number, 1);
    EXPECT_EQ(report.find("format_version")->number, 30);
    EXPECT_EQ(report.find("revision")->number, 1);
    EXPECT_EQ(report.find("path")->text, "");
    EXPECT_FALSE(report.find("dirty")->boolean);
    EXPECT_EQ(report.find("name")->text, std::string(f.state->project.name.data()));
    EXPECT_FALSE(report.find("busy")->boolean);
    // The request is marked with the host's clock, which the ring in the window later counts from.
    EXPECT_EQ(f.mark.seen, 100);
}

TEST(AgentMethods, UnknownMethodIsRefusedButStillMarksTheRequest) {
    Fixture f;
    std::string message, hint;
    // Method names are matched with their case, so "Hello" is not "hello".
    EXPECT_EQ(f.refusal("Hello", json::Json::object(), &message, &hint), "unknown_method");
    EXPECT_EQ(message, "Unknown method Hello");
    EXPECT_EQ(hint, "Methods: hello, project.get, project.apply, undo, transport, save");
    EXPECT_EQ(f.mark.seen, 100);
}

TEST(AgentMethods, ProjectGetAddsTheSpecOfTheSong) {
    Fixture f;
    // Set to a tempo of its own, so the spec must come from the live project and cannot pass as
    // that of a new song.
    f.state->project.bpm = 97;
    const json::Json report = f.call("project.get");
    ASSERT_TRUE(report.find("spec"));
    EXPECT_EQ(*report.find("spec"), spec::write(f.state->project, false));
    EXPECT_EQ(keys(report).back(), "spec");
}

// The cases also fix the order of the tests: the spec's shape comes first, then busy. Each one has
// to leave the song, the undo steps and the revision alone.
TEST(AgentMethods, ApplyRefusesBeforeTouchingAnything) {
    struct Case {
        const char* name;
        json::Json params;
        bool gesture;
        const char* code;
        const char* message;
    };
    Fixture probe;
    // Taken from a separate fixture, because every case below starts with a new one. It differs
    // from the song in its name, so it would be applied if nothing stood in the way.
    const json::Json good = renamedSpec(probe.state->project, "OTHER");
    auto withRevision = [&](json::Json revision) {
        json::Json params = applyParams(good);
        params.set("if_revision", std::move(revision));
        return params;
    };
    json::Json stringSpec = json::Json::object();
    // Text that happens to hold JSON is still text; the spec has to be an object.
    stringSpec.set("spec", "{}");
    json::Json badSpec = json::Json::object();
    // An object by shape, so it gets past the first test and fails only when it is read as a spec.
    badSpec.set("nonsense_key", 1);
    const Case cases[] = {
        {"no spec", json::Json::object(), false, "bad_request", "project.apply needs a \"spec\" object"},
        {"spec as text", stringSpec, false, "bad_request", "project.apply needs a \"spec\" object"},
        {"bad spec before busy", stringSpec, true, "bad_request", "project.apply needs a \"spec\" object"},
        {"busy", applyParams(good), true, "busy",
         "Tarvel is in the middle of an edit (a drag, a held step, or a Draft playing in Idea or Voice)"},
        {"held step", applyParams(good), false, "busy",
         "Tarvel is in the middle of an edit (a drag, a held step, or a Draft playing in Idea or Voice)"},
        {"older revision", withRevision(6), false, "conflict",
         "The project changed in Tarvel since it was read (revision 6, now 7)"},
        {"newer revision", withRevision(8.5), false, "conflict",
         "The project changed in Tarvel since it was read (revision 8, now 7)"},
    };
    for (const Case& c : cases) {
        // A new state for each case, so a lock or revision set for one does not leak into the
        // next.
        Fixture f;
        // Lies between the 6 and the 8.5 used above, which shows that a revision is refused for
        // being different and not just for being old. 8.5 is reported as 8, since the fraction is
        // dropped.
        f.state->editRevision = 7;
        f.state->gesture = c.gesture;
        // A held step makes the app busy without an open gesture, so this case leaves gesture off
        // and needs its own switch.
        if (std::string(c.name) == "held step") f.state->heldStep = 4;
        const Project before = f.state->project;
        std::string message;
        EXPECT_EQ(f.refusal("project.apply", c.params, &message), c.code) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        // The bytes are compared because a refusal must not leave even a half-applied spec behind.
        EXPECT_EQ(std::memcmp(&before, &f.state->project, sizeof(Project)), 0) << c.name;
        EXPECT_TRUE(f.state->undoStack.empty()) << c.name;
        EXPECT_EQ(f.state->editRevision, 7u) << c.name;
    }
    {
        Fixture f;
        // An unreadable spec keeps its own error type instead of becoming a live::Error, so
        // refusal() could not be used here.
        EXPECT_THROW(f.call("project.apply", applyParams(badSpec)), spec::Error) << "spec errors pass through";
        EXPECT_TRUE(f.state->undoStack.empty());
    }
}

TEST(AgentMethods, RevisionFractionIsDroppedAndARevisionOfAnotherTypeIsIgnored) {
    // 7.9 is cut to 7 and matches the current revision. The text "6" would conflict if it were
    // read as a number, but it is taken as no revision at all.
    for (const json::Json& revision : {json::Json(7.9), json::Json("6")}) {
        Fixture f;
        f.state->editRevision = 7;
        json::Json params = applyParams(renamedSpec(f.state->project, "OTHER"));
        params.set("if_revision", revision);
        const json::Json result = f.call("project.apply", params);
        EXPECT_TRUE(result.find("applied")->boolean);
        EXPECT_EQ(result.find("revision")->number, 8);
    }
}

TEST(AgentMethods, TheSameSongOrADryRunChangesNothing) {
    Fixture f;
    // The song's own spec leads to an empty list of changes, so there is nothing to apply and the
    // revision stays at 1.
    const json::Json same = f.call("project.apply", applyParams(spec::write(f.state->project, false)));
    EXPECT_EQ(keys(same), (std::vector<std::string>{"revision", "changes", "applied"}));
    EXPECT_FALSE(same.find("applied")->boolean);
    EXPECT_TRUE(same.find("changes")->items.empty());
    EXPECT_EQ(same.find("revision")->number, 1);

    json::Json dry = applyParams(renamedSpec(f.state->project, "OTHER"));
    // A dry run lists what would change and leaves no trace: no undo step, no dirty mark and no
    // note.
    dry.set("dry_run", true);
    const json::Json listed = f.call("project.apply", dry);
    EXPECT_FALSE(listed.find("applied")->boolean);
    EXPECT_FALSE(listed.find("changes")->items.empty());
    EXPECT_EQ(std::string(f.state->project.name.data()), "UNTITLED");
    EXPECT_TRUE(f.state->undoStack.empty());
    EXPECT_FALSE(f.state->dirty);
    EXPECT_TRUE(f.host.notes.empty());
}

TEST(AgentMethods, AnAppliedSpecIsOneUndoStepWithItsNote) {
    struct Case {
        const char* label;
        const char* note;
    };
    for (const Case& c : {Case{"", "AGENT EDIT"}, Case{"faster drums", "AGENT: faster drums"}}) {
        Fixture f;
        // Puts an entry on the redo stack so that its clearing can be seen. After a new edit, a
        // redo would bring back a state that no longer follows from the song.
        f.state->redoStack.emplace_back();
        json::Json params = applyParams(renamedSpec(f.state->project, "OTHER"));
        // An empty label is left out of the request, so the first case covers a missing label and
        // not an empty one.
        if (*c.label) params.set("label", c.label);
        const json::Json result = f.call("project.apply", params);
        EXPECT_TRUE(result.find("applied")->boolean);
        EXPECT_EQ(result.find("revision")->number, 2);
        EXPECT_EQ(std::string(f.state->project.name.data()), "OTHER");
        EXPECT_TRUE(f.state->dirty);
        // The changed song also has to be marked for submission, apart from being marked dirty for
        // saving.
        EXPECT_TRUE(f.state->pendingSubmit);
        EXPECT_EQ(f.state->undoStack.size(), 1u);
        EXPECT_TRUE(f.state->redoStack.empty());
        EXPECT_EQ(f.host.leaves, 1);
        ASSERT_EQ(f.host.notes.size(), 1u);
        // Kind 2 marks the note of an edit; the notes for undo and save use 0.
        EXPECT_EQ(f.host.notes[0], (std::pair<std::string, int>{c.note, 2}));

        // Undo goes through the same control the user presses, tag 10, and answers with the full
        // state report.
        const json::Json after = f.call("undo");
        EXPECT_EQ(std::string(f.state->project.name.data()), "UNTITLED");
        EXPECT_EQ(f.host.presses, std::vector<int>{10});
        EXPECT_EQ(f.host.notes.back(), (std::pair<std::string, int>{"AGENT: UNDO", 0}));
        EXPECT_EQ(after.find("app")->text, "Tarvel");
    }
}

// A step holds the song as it was before its edit, so 33 edits store UNTITLED and N0 to N31. The
// limit of 32 drops the oldest, which leaves N0 in front, while the revision still counts each
// edit: 1 + 33 = 34.
TEST(AgentMethods, ThirtyThreeAppliesKeepThirtyTwoSteps) {
    Fixture f;
    for (int i = 0; i < 33; ++i)
        f.call("project.apply", applyParams(renamedSpec(f.state->project, std::string("N").append(std::to_string(i)))));
    EXPECT_EQ(f.state->undoStack.size(), 32u);
    EXPECT_EQ(std::string(f.state->undoStack.front().project.name.data()), "N0");
    EXPECT_EQ(f.state->editRevision, 34u);
}

TEST(AgentMethods, FewerTracksMoveTheSelectionOntoTheNewLastTrack) {
    Fixture f;
    // Written before the track is added, so applying it later takes that track away again.
    const json::Json fewer = spec::write(f.state->project, false);
    const int count = f.state->project.trackCount;
    // There must be room for one more track, or the count set next would be out of range.
    ASSERT_LT(count, kMaxTracks);
    f.state->project.trackCount = std::uint8_t(count + 1);
    // Tracks are counted from 0, so this selects the added one. After the apply it would point
    // past the end, and it has to move to count - 1.
    f.state->track = count;
    f.state->step = 5;
    f.call("project.apply", applyParams(fewer));
    EXPECT_EQ(int(f.state->project.trackCount), count);
    EXPECT_EQ(f.state->track, count - 1);
    // A different number of tracks needs a new layout, once for the whole apply.
    EXPECT_EQ(f.host.layouts, 1);
    // Only the track had become invalid, so the selected step stays where it was.
    EXPECT_EQ(f.state->step, 5);
    EXPECT_EQ(f.state->bar, 0);
}

TEST(AgentMethods, UndoRefusals) {
    Fixture f;
    f.host.busy = true;
    EXPECT_EQ(f.refusal("undo", json::Json::object()), "nothing_to_undo") << "comes before the busy test";
    // With a step to take back, the same call gets as far as the busy test.
    f.state->undoStack.emplace_back().project = f.state->project;
    std::string message, hint;
    EXPECT_EQ(f.refusal("undo", json::Json::object(), &message, &hint), "busy");
    EXPECT_EQ(message, "Tarvel is in the middle of an edit");
    EXPECT_EQ(hint, "Retry when the user has let go");
    // The refusal comes before the control is pressed, so an undo is not left half done.
    EXPECT_TRUE(f.host.presses.empty());
}

TEST(AgentMethods, AnOpenGesturesOwnSnapshotIsNothingToUndo) {
    Fixture f;
    f.state->beginEdit();
    // beginEdit stores its snapshot at once. A test for an empty stack would therefore take the
    // open gesture for a finished edit.
    ASSERT_EQ(f.state->undoStack.size(), 1u) << "the gesture holds its snapshot";
    EXPECT_EQ(f.refusal("undo", json::Json::object()), "nothing_to_undo");
    f.state->endEdit();
    f.state->undoStack.emplace_back().project = f.state->project;
    f.state->beginEdit();
    // Now a finished step lies under the gesture's snapshot. There is something to undo, so the
    // answer is to wait and not that there is nothing.
    EXPECT_EQ(f.refusal("undo", json::Json::object()), "busy") << "a real step under the gesture";
}

TEST(AgentMethods, EveryOpenGestureIsBusy) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*open)(ControllerState&);
    };
    const Case cases[] = {{"transaction", [](ControllerState& s) { s.gesture = true; }},
                          {"view drag without a transaction", [](ControllerState& s) { s.viewDrag = true; }},
                          {"held step", [](ControllerState& s) { s.heldStep = 2; }},
                          {"Draft opening", [](ControllerState& s) { s.modeOpening = true; }}};
    for (const Case& c : cases) {
        Fixture f;
        c.open(*f.state);
        // The flag in the report and the refusal of an edit have to agree, so that a client can
        // ask first and rely on the answer.
        EXPECT_TRUE(f.call("hello").find("busy")->boolean) << c.name;
        EXPECT_EQ(f.refusal("project.apply", applyParams(renamedSpec(f.state->project, "X"))), "busy") << c.name;
    }
}

TEST(AgentMethods, TransportPressesTheControls) {
    struct Case {
        const char* action;
        bool playing;
        // Play while playing presses nothing, because control 1 is a toggle and would stop the
        // song. Stop is pressed even when nothing plays, since control 2 only ever stops.
        std::vector<int> presses;
        bool playingAfter;
    };
    const Case cases[] = {
        {"play", false, {1}, true}, {"play", true, {}, true}, {"stop", true, {2}, false}, {"stop", false, {2}, false}};
    for (const Case& c : cases) {
        Fixture f;
        f.state->playing = c.playing;
        // Transport does not change the song, so it is allowed in the middle of an edit.
        f.host.busy = true;  // no busy test
        json::Json params = json::Json::object();
        params.set("action", c.action);
        const json::Json report = f.call("transport", params);
        EXPECT_EQ(f.host.presses, c.presses) << c.action << c.playing;
        EXPECT_EQ(report.find("playing")->boolean, c.playingAfter);
        EXPECT_TRUE(f.host.notes.empty());
    }
    Fixture f;
    json::Json other = json::Json::object();
    other.set("action", "pause");
    std::string message;
    EXPECT_EQ(f.refusal("transport", other, &message), "bad_request");
    EXPECT_EQ(message, "transport action is play or stop");
    // A missing action is refused in the same way as an unknown one.
    EXPECT_EQ(f.refusal("transport", json::Json::object()), "bad_request");
}

// Holds a folder for the saved songs and removes it with its contents when the test ends, also
// after a failed ASSERT.
struct Folder {
    std::string path;
    Folder() {
        std::string error;
        path = makePrivateTemporaryFolder("tarvel-agent-", error);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(AgentMethods, SaveNeedsAPathAndKeepsTheMarksOnFailure) {
    Folder folder;
    Fixture f;
    // Set by hand so that each save below shows whether it clears the mark.
    f.state->dirty = true;
    std::string hint;
    EXPECT_EQ(f.refusal("save", json::Json::object(), nullptr, &hint), "no_path");
    EXPECT_EQ(hint, "Pass a path: tarvel app save --path song.tarvel");

    json::Json bad = json::Json::object();
    // The folder in between does not exist, so the write itself fails after the path was accepted.
    bad.set("path", folder.path + "/missing/song.tarvel");
    std::string message;
    EXPECT_EQ(f.refusal("save", bad, &message), "write_failed");
    EXPECT_EQ(message.rfind("Save failed: ", 0), 0u) << message;
    // A failed save must not look like a good one: the song still counts as unsaved, and the path
    // that did not work is not kept.
    EXPECT_TRUE(f.state->dirty);
    EXPECT_EQ(f.state->currentPath, "");

    json::Json good = json::Json::object();
    good.set("path", folder.path + "/song.tarvel");
    const json::Json report = f.call("save", good);
    EXPECT_EQ(report.find("path")->text, folder.path + "/song.tarvel");
    EXPECT_FALSE(report.find("dirty")->boolean);
    EXPECT_EQ(f.host.notes.back(), (std::pair<std::string, int>{"AGENT: SAVED", 0}));
    auto loaded = std::make_unique<Project>();
    std::string error;
    // Loading the file back shows that a complete project was written, not just that a file
    // exists.
    ASSERT_TRUE(loadProject(folder.path + "/song.tarvel", *loaded, error)) << error;

    f.state->dirty = true;
    f.host.busy = true;  // no busy test either
    // The first good save recorded its path, so this one needs none. With the path missing from
    // both places, the answer was no_path above.
    EXPECT_FALSE(f.call("save").find("dirty")->boolean) << "the project's own file";
}

TEST(AgentMethods, ADraftBeingAuditionedMakesTheAppBusyAndIsNeverReadOrSaved) {
    Folder folder;
    Fixture f;
    f.host.baseline = std::make_unique<Project>(f.state->project);
    // Changes the live song only, so it now differs from the baseline. That difference, and not
    // the open session alone, is what makes the app busy.
    f.state->project.bpm = 140;  // the Draft playing
    // Gives undo something to take back; without it the call would end at nothing_to_undo before
    // reaching the busy test.
    f.state->undoStack.emplace_back().project = *f.host.baseline;

    EXPECT_EQ(f.refusal("project.apply", applyParams(renamedSpec(*f.host.baseline, "X"))), "busy");
    EXPECT_EQ(f.refusal("undo", json::Json::object()), "busy");
    // The client gets the song as it was before the Draft, so a tempo of 140 that the user is
    // merely trying out does not end up in its next edit.
    EXPECT_EQ(*f.call("project.get").find("spec"), spec::write(*f.host.baseline, false));
    EXPECT_TRUE(f.call("hello").find("busy")->boolean);

    json::Json params = json::Json::object();
    params.set("path", folder.path + "/song.tarvel");
    // Saving is allowed while a Draft plays, but what goes into the file is the baseline.
    f.call("save", params);
    auto loaded = std::make_unique<Project>();
    std::string error;
    ASSERT_TRUE(loadProject(folder.path + "/song.tarvel", *loaded, error)) << error;
    EXPECT_EQ(loaded->bpm, f.host.baseline->bpm);

    // A session that matches its baseline is suspended around the apply and resumed after it,
    // also when the apply is refused late.
    f.state->project = *f.host.baseline;
    // The live song equals the baseline again here, so the open session no longer blocks the edit.
    f.call("project.apply", applyParams(renamedSpec(*f.host.baseline, "Y")));
    EXPECT_EQ(f.host.suspends, 1);
    EXPECT_EQ(f.host.resumes, 1);
}

TEST(AgentMethods, RingShowsForThirtySecondsAfterTheLastRequest) {
    // Counts the calls as well as keeping the last value, so the test can tell a mark that was
    // left alone from one that was set again.
    struct Field : test::ControlLog {
        int marks = 0;
        bool marked = false;
        std::string tip;
        void setMarked(bool on) override {
            ++marks;
            marked = on;
        }
        void setTip(const std::string& text) override { tip = text; }
    } field;
    // 715 is the tag under which the refresh looks for the project name field.
    ControlRegistry controls{{715, &field}};
    Fixture f;
    refreshAgentMark(f.mark, 50, controls);
    // Without a request the control is not touched at all, not even to switch off a ring that was
    // never on.
    EXPECT_EQ(field.marks, 0) << "no request yet";
    f.call("hello");
    refreshAgentMark(f.mark, 100.5, controls);
    EXPECT_TRUE(field.marked);
    EXPECT_EQ(field.tip, "Project name\nThe ring means a coding agent is connected.");
    refreshAgentMark(f.mark, 129.9, controls);
    // 29.9 s after the request at 100 the ring is still due. The count stays at 1 because the
    // control is called only on a change.
    EXPECT_EQ(field.marks, 1) << "nothing when it is already right";
    // The limit itself is already outside: at exactly 30 s the ring and its tip are gone.
    refreshAgentMark(f.mark, 130, controls);
    EXPECT_FALSE(field.marked);
    EXPECT_EQ(field.tip, "");
}

}  // namespace agent_methods_test
}  // namespace kelvo::app
