// The control-tag dispatcher over the controller's state: transport, octave, track and bus
// selection, the song fields, typed knob values, the refusals and the Draft mode's redispatch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "sound/new_song.h"
#include "support/plain_key_host.h"

namespace kelvo::app {
namespace dispatcher_test {

// Stands in for the controller and changes nothing itself. Calls whose order or text the tests
// compare go into `said`, knob turns into `turns`, and the rest into `calls`, so that a refresh
// does not disturb a comparison of `said`. `code`, `textUndoes` and `draftOwns` set what the host
// answers.
struct DispatchRecorder : DispatchHost, test::PlainKeyHost {
    std::vector<std::string> said;
    std::vector<std::pair<int, double>> turns;
    int code = -1;
    int beeps = 0;
    bool textUndoes = false;
    bool draftOwns = false;
    void stopPlayback() override { said.push_back("stop"); }
    void setPlaying(bool on) override { said.push_back(on ? "play" : "pause"); }
    void hint(const std::string& text, int tag, int kind) override {
        // The tag comes first, then the kind, then the text, as in "hint 710 1 Enter a number".
        said.push_back("hint " + std::to_string(tag) + " " + std::to_string(kind) + " " + text);
    }
    void rollHint(const std::string& text, int kind) override {
        said.push_back("roll " + std::to_string(kind) + " " + text);
    }
    void beep() override { ++beeps; }
    bool textUndo(bool) override { return textUndoes; }
    // The same code is given for any knob, so a test sets `code` and the knob number only shows up
    // in `turns`.
    int parameterCode(int) override { return code; }
    void setParameter(int knob, double position) override { turns.emplace_back(knob, position); }
    void suspendSession() override { said.push_back("suspend"); }
    void resumeSession() override { said.push_back("resume"); }
    bool modeOwnsTag(int) override { return draftOwns; }
    void noteOff(int track, int pitch) override {
        said.push_back("off " + std::to_string(track) + " " + std::to_string(pitch));
    }
    // The rest, written down by name in `calls`; questions answered as the controller answers
    // them with nothing open.
    void setCountIn(bool) override { calls.push_back("setCountIn"); }
    void setRecording(bool) override { calls.push_back("setRecording"); }
    void setMetronome(bool) override { calls.push_back("setMetronome"); }
    void restartAudio() override { calls.push_back("restartAudio"); }
    void chordInputOff() override { calls.push_back("chordInputOff"); }
    void refresh() override { calls.push_back("refresh"); }
    void focusRoll() override { calls.push_back("focusRoll"); }
    // False means that the host did not take the command, which leaves it to the dispatcher.
    bool handle(const ActionSender&) override { return false; }
    void leaveMode() override { calls.push_back("leaveMode"); }
    bool modeAction(const ActionSender&) override { return false; }
    void toggleDraftPanel(int) override { calls.push_back("toggleDraftPanel"); }
    void closeDraftPanel() override { calls.push_back("closeDraftPanel"); }
    void rollComposer() override { calls.push_back("rollComposer"); }
    void phraseRecord() override { calls.push_back("phraseRecord"); }
    void openPhrase() override { calls.push_back("openPhrase"); }
    bool browserOpen() const override { return false; }
    bool browserAuditioned() const override { return false; }
    void closeBrowser(bool) override { calls.push_back("closeBrowser"); }
    void cancelOperation() override { calls.push_back("cancelOperation"); }
    void latchStepForControl() override { calls.push_back("latchStepForControl"); }
    void cancelScrubLabels() override { calls.push_back("cancelScrubLabels"); }
    void stopKnobRecording() override { calls.push_back("stopKnobRecording"); }
    void clearTouches() override { calls.push_back("clearTouches"); }
    void endMap() override { calls.push_back("endMap"); }
    void playheadParked() override { calls.push_back("playheadParked"); }
    void leaveStep() override { calls.push_back("leaveStep"); }
    void syncLoop() override { calls.push_back("syncLoop"); }
    bool recordNotes() const override { return recordsNotes; }
    void newSong() override { calls.push_back("newSong"); }
    void openSong() override { calls.push_back("openSong"); }
    void saveSong() override { calls.push_back("saveSong"); }
    void exportSong() override { calls.push_back("exportSong"); }
    void loadExample(int) override { calls.push_back("loadExample"); }
    void showHelp() override { calls.push_back("showHelp"); }
    void wantOpenRowInView() override { calls.push_back("wantOpenRowInView"); }
    void openBus(int) override { calls.push_back("openBus"); }
    void busClosed() override { calls.push_back("busClosed"); }
    std::string busTitle(int bus) const override { return bus == 0 ? "Send I" : bus == 1 ? "Send II" : "Master"; }
    void openMove(int) override { calls.push_back("openMove"); }
    void addMove() override { calls.push_back("addMove"); }
    void setMoveType(int) override { calls.push_back("setMoveType"); }
    void removeMove(int) override { calls.push_back("removeMove"); }
    void installAgentCli() override { calls.push_back("installAgentCli"); }
    void setUpAgents() override { calls.push_back("setUpAgents"); }
    void toggleOutput() override { calls.push_back("toggleOutput"); }
    void typeMacro(int, const std::string&, int) override { calls.push_back("typeMacro"); }
    std::vector<std::string> calls;
    bool recordsNotes = true;
};

struct DispatchFixture {
    // Declaration order is build order: the keys and the dispatcher are handed the state and the
    // host, so those two come first and are destroyed last.
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    DispatchRecorder host;
    KeyboardNotes keys{*state, host};
    Dispatcher dispatcher{*state, keys, host};
    DispatchFixture() {
        state->resetSelection();
        makeProject(state->project);
        // Eight Tracks shown is what the refusal of tag 212 and the "(1–8)" in the bus hint depend
        // on.
        state->project.trackCount = 8;
    }
    // Commits text as a field would, leaving `typed` at its default; the test of a stale field
    // builds its own sender to clear it.
    void field(int tag, const std::string& text) {
        ActionSender sender;
        sender.tag = tag;
        sender.textField = true;
        sender.text = text;
        dispatcher.action(sender);
    }
};

TEST(Dispatcher, OctaveStopsAtItsEnds) {
    struct Case {
        int octave, tag, octaveAfter, pitchAfter;
    };
    // 17 goes up and 16 goes down. The pitch follows as 12 * (octave + 1): octave 4 gives 60 and
    // octave 2 gives 36. At the ends 7 and 0 the octave stays, yet the pitch is still set, to 96
    // and 12.
    const Case cases[] = {{7, 17, 7, 96}, {0, 16, 0, 12}, {3, 17, 4, 60}, {3, 16, 2, 36}};
    for (const Case& c : cases) {
        DispatchFixture f;
        f.state->octave = c.octave;
        f.dispatcher.action(c.tag);
        EXPECT_EQ(f.state->octave, c.octaveAfter) << c.octave << " " << c.tag;
        EXPECT_EQ(f.state->currentPitch, c.pitchAfter) << c.octave << " " << c.tag;
    }
}

TEST(Dispatcher, SecondStopAtTheStartReturnsToTheBeginning) {
    DispatchFixture f;
    Telemetry& t = f.state->telemetry;
    // Playback began at 32 and has reached 40, so returning to the start and returning to 0 are
    // easy to tell apart.
    t.startStep = 32;
    t.step = 40;
    t.playing = true;
    f.dispatcher.action(2);
    EXPECT_EQ(t.startStep, 32) << "the first Stop parks at the start";
    EXPECT_EQ(t.step, 32);
    EXPECT_TRUE(t.parked && t.paused && !t.playing);
    // Now the transport is parked at 32 already, and the same command goes on to 0.
    f.dispatcher.action(2);
    EXPECT_EQ(t.startStep, 0);
    EXPECT_EQ(t.step, 0);
    // The host is told to stop both times, even when nothing plays.
    EXPECT_EQ(f.host.said, (std::vector<std::string>{"stop", "stop"}));
}

TEST(Dispatcher, StopReleasesHeldNotes) {
    DispatchFixture f;
    f.state->track = 1;
    // Leaves pitch 50 sounding on Track 1. Stop has to end it, since no key release will come
    // through here.
    f.keys.audition(50, true);
    f.dispatcher.action(2);
    EXPECT_EQ(f.host.said, (std::vector<std::string>{"stop", "off 1 50"}));
}

TEST(Dispatcher, SongFieldsClampAndRefuseText) {
    struct Case {
        int tag;
        const char* text;
        float bpm, swing;
        std::size_t steps;
        int beeps;
    };
    // Tempo is held to 40 to 240, so 300 becomes 240 and 12 becomes 40. Swing is typed in percent
    // and stops at 0.75, so 80 gives 0.75 and 60 gives 0.6. Words beep and leave no undo step; a
    // blank field leaves none either, but does so silently.
    const Case cases[] = {
        {710, "300", 240, 0.5f, 1, 0},  {710, "12", 40, 0.5f, 1, 0},     {710, "96.5", 96.5f, 0.5f, 1, 0},
        {710, "fast", 120, 0.5f, 0, 1}, {710, "  ", 120, 0.5f, 0, 0},    {711, "80", 120, 0.75f, 1, 0},
        {711, "60 %", 120, 0.6f, 1, 0}, {711, "swing", 120, 0.5f, 0, 1},
    };
    for (const Case& c : cases) {
        DispatchFixture f;
        f.field(c.tag, c.text);
        EXPECT_FLOAT_EQ(f.state->project.bpm, c.bpm) << c.text;
        EXPECT_FLOAT_EQ(f.state->project.swing, c.swing) << c.text;
        EXPECT_EQ(f.state->undoStack.size(), c.steps) << c.text;
        EXPECT_EQ(f.host.beeps, c.beeps) << c.text;
        if (c.beeps) {
            EXPECT_EQ(f.host.said.back(), "hint " + std::to_string(c.tag) + " 1 Enter a number");
        }
        // Checked for refused text too: an edit left open would keep the song busy.
        EXPECT_FALSE(f.state->gesture);
    }
}

TEST(Dispatcher, TrackSelectionOnlyForShownTracks) {
    DispatchFixture f;
    // Tag 200 + index: this asks for index 12, while 0 to 7 are shown, and the selection stays
    // where it was.
    f.dispatcher.action(212);
    EXPECT_EQ(f.state->track, 0) << "track 12 with 8 shown";
    f.state->bus = 1;
    f.dispatcher.action(203);
    EXPECT_EQ(f.state->track, 3);
    // -1 means that no bus is open, so choosing a Track also leaves the bus.
    EXPECT_EQ(f.state->bus, -1);
    // The selection is a bit mask: Track 3 alone is 1 << 3 = 8.
    EXPECT_EQ(f.state->trackSelection, 1u << 3);
    EXPECT_EQ(f.state->currentPitch, 48);
    f.state->project.tracks[5].kind = std::uint8_t(TrackKind::DRUMS);
    f.state->pad = 6;
    f.dispatcher.action(205);
    EXPECT_EQ(f.state->currentPitch, 6) << "a Drums track plays its Pad";
}

TEST(Dispatcher, NoteCommandsOnABusAreRefused) {
    DispatchFixture f;
    f.state->bus = 0;
    f.dispatcher.action(13);
    // Comparing the whole list shows that the refusal is the only thing said.
    EXPECT_EQ(f.host.said, std::vector<std::string>{"roll 1 Send I has no Notes · open a Track (1–8)"});
}

TEST(Dispatcher, MuteIsOneUndoStepAndUndoGoesFirstToATextEditor) {
    DispatchFixture f;
    // Tag 400 + index mutes a Track, so 402 is Track 2.
    f.dispatcher.action(402);
    EXPECT_TRUE(f.state->project.tracks[2].mute);
    EXPECT_EQ(f.state->undoStack.size(), 1u);
    // When the host reports that a text editor took the undo, the song's own undo stack must be
    // left alone.
    f.host.textUndoes = true;
    f.dispatcher.action(10);
    EXPECT_TRUE(f.state->project.tracks[2].mute) << "the field's typing was undone, not the song";
    f.host.textUndoes = false;
    f.dispatcher.action(10);
    EXPECT_FALSE(f.state->project.tracks[2].mute);
}

TEST(Dispatcher, MasterVolumeStepClosesItsOwnTransactionButNotADrags) {
    DispatchFixture f;
    ActionSender slider;
    slider.tag = 716;
    slider.value = 0.4;
    f.dispatcher.action(slider);
    EXPECT_FLOAT_EQ(f.state->project.master, 0.4f);
    // The dispatcher opened this edit itself, so it has to close it as well.
    EXPECT_FALSE(f.state->gesture) << "a step without a drag would otherwise hold the song busy";
    EXPECT_EQ(f.state->undoStack.size(), 1u);
    f.state->beginEdit();  // the slider's press
    slider.value = 2;
    f.dispatcher.action(slider);
    slider.value = 0.2;
    f.dispatcher.action(slider);
    // This edit was opened by the press, so the steps inside it must leave it open until
    // endEdit(). Both moves then count as one undo step, the second in all.
    EXPECT_TRUE(f.state->gesture);
    f.state->endEdit();
    EXPECT_FLOAT_EQ(f.state->project.master, 0.2f);
    EXPECT_EQ(f.state->undoStack.size(), 2u);
}

TEST(Dispatcher, TypedKnobValues) {
    struct Case {
        int code;
        const char* text;
        double position;  // -1: refused
        const char* hint;
    };
    // The four waves sit at 0, 1/3, 2/3 and 1, so "2" gives 2/3 and "tri" gives 1; case and a
    // shortened name do not matter. "40 % → 60 %" uses its first number. "+12 st" on a range of
    // -24 to 24 gives 36 / 48 = 0.75.
    const Case cases[] = {
        {22, "tri", 1.0, ""},         {22, "Triangle", 1.0, ""},
        {22, "2", 2.0 / 3, ""},       {22, "wobble", -1, "Use SAW, PULSE, SINE or TRI"},
        {12, "40 % → 60 %", 0.4, ""}, {0, "+12 st", 0.75, ""},
        {41, "-100", 0, ""},          {12, "loud", -1, "Enter a number"},
        // Cutoff in Hz reads kHz as the registry does, not as 2 Hz.
        {11, "2 kHz", 2.0 / 3, ""},   {11, "2000", 2.0 / 3, ""},
    };
    for (const Case& c : cases) {
        DispatchFixture f;
        f.host.code = c.code;
        // Tag 801 is the field of knob 1, which the recorded turn must name.
        f.field(801, c.text);
        if (c.position < 0) {
            EXPECT_TRUE(f.host.turns.empty()) << c.text;
            ASSERT_FALSE(f.host.said.empty()) << c.text;
            EXPECT_EQ(f.host.said.back(), std::string("hint 801 1 ") + c.hint) << c.text;
            // An unknown wave name gets a hint listing the names but no beep; text that is no
            // number gets both.
            EXPECT_EQ(f.host.beeps, c.code == 22 ? 0 : 1) << "wave names do not beep";
            continue;
        }
        // Exactly one turn: a value applied twice would fail here.
        ASSERT_EQ(f.host.turns.size(), 1u) << c.text;
        EXPECT_EQ(f.host.turns[0].first, 1) << c.text;
        EXPECT_NEAR(f.host.turns[0].second, c.position, 1e-9) << c.text;
    }
}

TEST(Dispatcher, ACommitThatTypedNothingDoesNothing) {
    DispatchFixture f;
    f.dispatcher.fields().activeField = 710;
    // The committed text equals what the field was showing, so it does not count as an edit even
    // though it is a valid tempo.
    f.dispatcher.fields().fieldPresentedText = "120";
    f.field(710, "120");
    EXPECT_TRUE(f.state->undoStack.empty());
    // A field that shows a stale name and loses the keys writes nothing back.
    ActionSender stale;
    stale.tag = 715;
    stale.textField = true;
    stale.text = "OLD NAME";
    // The text differs from the song's name, so only this flag tells the dispatcher that nobody
    // typed it.
    stale.typed = false;
    f.dispatcher.action(stale);
    EXPECT_TRUE(f.state->undoStack.empty());
    EXPECT_EQ(std::string(f.state->project.name.data()), "UNTITLED");
}

TEST(Dispatcher, ADraftModeRunsForeignCommandsOnTheSong) {
    DispatchFixture f;
    f.state->modeActive = true;
    f.dispatcher.action(401);
    // Mute is a toggle, so running the command once in the Draft mode and again on the song would
    // leave the Track unmuted.
    EXPECT_TRUE(f.state->project.tracks[1].mute) << "done once, not twice";
    // The Draft steps aside before the command and returns after it, so the mute lands on the song
    // and not on the Draft.
    EXPECT_EQ(f.host.said, (std::vector<std::string>{"suspend", "resume"}));
    f.host.said.clear();
    // Once the mode claims the tag, the Draft stays in place and there is nothing to suspend or
    // resume.
    f.host.draftOwns = true;
    f.dispatcher.action(401);
    EXPECT_TRUE(f.host.said.empty());
}

TEST(Dispatcher, TypedNumbersTakeTheFieldsUnitWordsAndNoOthers) {
    // A parameter the registry does not know reads its number as every field does: one of the
    // unit words its readings use may follow, anything else is no number.
    struct Case {
        const char* text;
        double position;  // -1: refused with "Enter a number"
    };
    // The number is a percentage whichever accepted unit follows: "40 ms" gives 0.4, just as "50
    // %" gives 0.5. Signs, exponents and outer spaces are fine. Refused are "dB" and "×", a second
    // number, "nan" and a unit with no number.
    const Case cases[] = {{"50 %", 0.5},     {"+25", 0.25}, {" 2.5e1 % ", 0.25}, {"40 ms", 0.4}, {"-3 dB", -1},
                          {"0.5\u00d7", -1}, {"3 4", -1},   {"nan", -1},         {"50 % 4", -1}, {"%", -1}};
    for (const Case& c : cases) {
        DispatchFixture f;
        f.host.code = 12;
        f.field(801, c.text);
        if (c.position < 0) {
            // A refusal must not turn the knob at all, not even to a clamped position.
            EXPECT_TRUE(f.host.turns.empty()) << c.text;
            ASSERT_FALSE(f.host.said.empty()) << c.text;
            EXPECT_EQ(f.host.said.back(), "hint 801 1 Enter a number") << c.text;
            EXPECT_EQ(f.host.beeps, 1) << c.text;
            continue;
        }
        ASSERT_EQ(f.host.turns.size(), 1u) << c.text;
        EXPECT_NEAR(f.host.turns[0].second, c.position, 1e-9) << c.text;
    }
    // The song's fields read the same way.
    DispatchFixture f;
    // 100 alone would be a valid tempo; the foreign unit is what gets it refused, so the song
    // stays at 120.
    f.field(710, "100 dB");
    EXPECT_FLOAT_EQ(f.state->project.bpm, 120);
    EXPECT_EQ(f.host.beeps, 1);
}

}  // namespace dispatcher_test
}  // namespace kelvo::app
