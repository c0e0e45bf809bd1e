// The Voice panel in the launched app, offscreen on the null audio device whose input plays a
// sung fixture: a Sing click counts in a bar, records the line and delivers it as Draft notes
// with its pitch dots on the roll; a held B that lets go during the count-in records nothing; an
// imported line feeds the sound browser's PHRASE tab and the sound button's mark; the SAMPLER
// recorder and a Voice take keep each other off the microphone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/controller_drafts.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "app_window.h"
#include "audio/sample_file.h"
#include "drafts/phrase_signals.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "platform/audio_device.h"
#include "support/window_events.h"
#include "ui/record_buttons.h"

namespace kelvo::app {
namespace voice_window_test {

using test::click;

constexpr float kBpm = 120;  // a Step lasts 125 ms
constexpr double kStepSeconds = 60.0 / kBpm / 4;
constexpr double kCountInSeconds = 16 * kStepSeconds;  // one bar

// Four sung notes on Steps 2, 4, 6 and 8 of a line that starts at its Step 0.
std::vector<float> fourNotes() {
    phrase::test::SungPhrase p;
    p.seconds = 6 * 2 * kStepSeconds + 0.9;
    const double pitches[] = {60, 62, 64, 65};
    for (int i = 0; i < 4; ++i) {
        const double start = 2 * kStepSeconds * (i + 1);
        p.tones.push_back({.start = start, .end = start + 1.6 * kStepSeconds, .pitch = pitches[i]});
    }
    return phrase::test::sing(p);
}

// The null input plays `line` from `lead` seconds after the input opens: a take's input opens
// as its count-in starts, so the line begins on the Clip's first Step.
void feedInput(std::vector<float> line, double lead) {
    auto shared = std::make_shared<const std::vector<float>>(std::move(line));
    const auto from = std::int64_t(std::llround(lead * 48000));
    platform::setNullDevice(
        {.rate = 48000,
         .inputChannels = 1,
         .bufferFrames = 512,
         .speed = 1,
         .input = [shared, from](float* const* out, std::uint32_t count, std::uint32_t frames, std::uint64_t at) {
             for (std::uint32_t c = 0; c < count; ++c)
                 for (std::uint32_t i = 0; i < frames; ++i) {
                     const std::int64_t k = std::int64_t(at + i) - from;
                     out[c][i] = k >= 0 && k < std::int64_t(shared->size()) ? (*shared)[std::size_t(k)] : 0.0f;
                 }
         }});
}

void key(QWidget* w, QEvent::Type type, int code, const QString& text) {
    QKeyEvent event(type, code, Qt::NoModifier, text);
    QApplication::sendEvent(w, &event);
}

struct VoiceRig : app_window::AppWindow {
    // The input is fed before launch: the null device reads its settings when a stream opens.
    explicit VoiceRig(std::vector<float> line = {}, double lead = 0) : AppWindow("tarvel-voice-") {
        feedInput(std::move(line), lead);
        launch(1400, 900, Keys::active);
        QCoreApplication::processEvents();
    }
    ~VoiceRig() {
        if (app) app->shouldTerminate();
        app.reset();
        platform::setNullDevice({});
    }
    drafts::DraftSession& session() { return app->drafts().session(); }
    drafts::PhraseState& phrase() { return session().phrase(); }
    // The first melodic starter Track, its 16-Step Clip at Step 0 open.
    bool openMelodicTrack(float bpm = kBpm) {
        state().project.bpm = bpm;
        state().pendingSubmit = true;
        for (int t = 0; t < state().project.trackCount; ++t) {
            if (state().project.tracks[std::size_t(t)].kind == std::uint8_t(TrackKind::DRUMS)) continue;
            app->action(200 + t);
            QCoreApplication::processEvents();
            const int pattern = state().openPattern();
            if (state().track != t || pattern < 0) return false;
            // Two notes of the Clip's own, which the Draft replaces.
            for (int step : {1, 9}) {
                Step notes = stepAt(state().project, t, pattern, step);
                notes.notes[0].pitch = std::uint8_t(48 + step);
                notes.notes[0].velocity = 100;
                setStep(state().project, t, pattern, step, notes);
            }
            app->refresh();
            return true;
        }
        return false;
    }
    void openVoice() {
        click(widget(2009));
        QCoreApplication::processEvents();
    }
    // (Step, pitch) of the open Pattern's notes.
    std::vector<std::pair<int, int>> notes() {
        std::vector<std::pair<int, int>> out;
        const std::vector<Step> steps = state().openSteps();
        for (int s = 0; s < int(steps.size()); ++s)
            for (const Note& n : steps[std::size_t(s)].notes)
                if (n.velocity > 0) out.emplace_back(s, n.pitch);
        return out;
    }
    ui::RecordButton* sing() { return dynamic_cast<ui::RecordButton*>(widget(2003)); }
    QWidget* keyTarget() {
        QWidget* roll = app->roll().rollView();
        roll->setFocus(Qt::OtherFocusReason);
        return roll;
    }
};

}  // namespace voice_window_test

using namespace voice_window_test;

TEST(VoiceWindow, ASingClickCountsInRecordsTheFixtureAndDeliversTheTakeAsDraftNotes) {
    VoiceRig rig(fourNotes(), kCountInSeconds);
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicTrack());
    const std::vector<std::pair<int, int>> original = rig.notes();
    ASSERT_EQ(original.size(), 2u);
    const std::size_t undoBefore = rig.state().undoStack.size();
    rig.openVoice();
    ASSERT_TRUE(rig.session().active());
    ASSERT_EQ(rig.session().draftMode(), drafts::kModeVoice);
    ui::RecordButton* sing = rig.sing();
    ASSERT_TRUE(sing);
    EXPECT_TRUE(sing->isVisible());
    EXPECT_TRUE(rig.phrase().click) << "a missing PhraseClick setting counts as on";

    // A click: the take asks for the microphone, then counts in over the Clip heard empty.
    click(sing);
    ASSERT_TRUE(rig.spin([&] { return rig.phrase().takeState == drafts::kTakeCountIn; }, 15)) << rig.app->hintText();
    EXPECT_TRUE(rig.notes().empty()) << "the Pattern is heard empty while singing";
    EXPECT_TRUE(rig.state().playing);
    ASSERT_TRUE(rig.spin([&] { return sing->cue() >= 1 && sing->cue() <= 4; }, 15)) << "no count-in cue";
    EXPECT_TRUE(sing->armed());
    // The release of a click does not end it: the bar counts in and the loop records. (A busy
    // machine's ticks may pass through recording between two looks, so only its end is awaited.)
    ASSERT_TRUE(rig.spin([&] { return !rig.session().phraseRecording(); }, 30));
    EXPECT_GE(rig.phrase().anchor, 0) << "the count-in never ended: " << rig.app->hintText();
    ASSERT_TRUE(rig.spin([&] { return rig.phrase().takeState == drafts::kTakeIdle; }, 60));

    // The take is read into the Draft: the four sung notes on their Steps, with its dots.
    ASSERT_EQ(rig.phrase().takes.size(), 1u) << rig.app->hintText();
    EXPECT_EQ(rig.phrase().takes[0]->name, "MICROPHONE");
    const std::vector<std::pair<int, int>> notes = rig.notes();
    const std::pair<int, int> expected[] = {{2, 60}, {4, 62}, {6, 64}, {8, 65}};
    ASSERT_EQ(notes.size(), 4u) << "read " << notes.size() << " notes";
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(notes[std::size_t(i)].first, expected[i].first, 1) << i;
        EXPECT_EQ(notes[std::size_t(i)].second, expected[i].second) << i;
    }
    EXPECT_FALSE(rig.state().playing) << "the take's transport stopped";
    EXPECT_FALSE(sing->armed());
    EXPECT_FALSE(sing->recording());
    const std::vector<drafts::PhraseDot>* dots = rig.app->roll().phraseDots();
    ASSERT_TRUE(dots);
    ASSERT_FALSE(dots->empty());
    int near60 = 0;
    for (const drafts::PhraseDot& d : *dots) near60 += std::abs(d.pitch - 60) < 0.5f && d.step > 1 && d.step < 4;
    EXPECT_GT(near60, 3) << "no dots under the first sung note";
    EXPECT_FALSE(rig.app->roll().phraseBright()) << "a finished take's dots are dim";
    EXPECT_EQ(rig.state().undoStack.size(), undoBefore) << "the take is the Draft's, not yet the song's";

    // Closing the panel puts the take in as one undo step; Ctrl+Z brings the Clip's notes back.
    rig.openVoice();
    EXPECT_FALSE(rig.session().active());
    EXPECT_EQ(rig.state().undoStack.size(), undoBefore + 1);
    EXPECT_EQ(rig.notes(), notes);
    test::typeKey(rig.keyTarget(), Qt::Key_Z, Qt::ControlModifier, "z");
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.notes(), original);
}

TEST(VoiceWindow, BHeldAndLetGoDuringTheCountInRecordsNothing) {
    VoiceRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicTrack(60));  // a bar of four seconds to count in
    const std::vector<std::pair<int, int>> original = rig.notes();
    rig.openVoice();
    ASSERT_TRUE(rig.session().active());
    QWidget* target = rig.keyTarget();
    key(target, QEvent::KeyPress, Qt::Key_B, "b");
    ASSERT_TRUE(rig.spin([&] { return rig.phrase().takeState == drafts::kTakeCountIn; }, 15)) << rig.app->hintText();
    // Held past a click's length, then let go while the bar still counts in.
    rig.spin([] { return false; }, 0.4);
    ASSERT_EQ(rig.phrase().takeState, drafts::kTakeCountIn);
    key(target, QEvent::KeyRelease, Qt::Key_B, "b");
    EXPECT_EQ(rig.phrase().takeState, drafts::kTakeIdle);
    EXPECT_EQ(rig.app->hintText(), "Stopped during the count-in");
    EXPECT_TRUE(rig.phrase().takes.empty());
    EXPECT_FALSE(rig.state().playing);
    EXPECT_EQ(rig.notes(), original) << "the Draft is back with the Clip's notes";
}

TEST(VoiceWindow, AnImportedLineFeedsThePhraseTabAndTheSoundButton) {
    VoiceRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicTrack());
    const std::string path = rig.home / "line.wav";
    const std::vector<float> line = fourNotes();
    std::string error;
    ASSERT_TRUE(sample::writeWav(path, line.data(), line.size(), error)) << error;
    KelvoController::PanelLink& panel = rig.app->soundPanel();
    auto* sound = dynamic_cast<ui::SoundButton*>(rig.widget(2740));
    ASSERT_TRUE(sound);
    EXPECT_FALSE(panel.phraseSuggests());

    rig.openVoice();
    ASSERT_TRUE(rig.session().active());
    click(rig.widget(2004));
    QFileDialog* dialog = rig.app->window()->findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Choose a recording of one line: hummed, whistled, sung or played");
    Q_EMIT dialog->fileSelected(QString::fromStdString(path));
    dialog->reject();
    ASSERT_TRUE(rig.spin([&] { return rig.phrase().takeState == drafts::kTakeIdle; }, 30));
    ASSERT_EQ(rig.phrase().takes.size(), 1u) << rig.app->hintText();
    EXPECT_EQ(rig.phrase().takes[0]->name, "line.wav");

    // The take's suggestions: the sound button carries the mark, the PHRASE tab stands first.
    ASSERT_TRUE(panel.phraseSuggests());
    rig.app->refresh();
    EXPECT_TRUE(sound->suggests());
    click(sound);
    ASSERT_EQ(panel.browser().kind, 1);
    panel.chooseRole(kPhraseTab);
    ASSERT_EQ(panel.browser().role, kPhraseTab);
    const std::vector<phrase::Suggestion>& suggested = *panel.phraseSuggestions();
    ASSERT_EQ(panel.browser().items.size(), suggested.size());
    for (std::size_t i = 0; i < suggested.size(); ++i)
        EXPECT_EQ(panel.browser().items[i].title, suggested[i].preset.name) << i;
    EXPECT_EQ(browserGroupAt(0, true), kPhraseTab);

    // The session ends: the open browser leaves the PHRASE tab for the Track's own, and the mark
    // goes.
    rig.openVoice();
    EXPECT_FALSE(rig.session().active());
    EXPECT_FALSE(panel.phraseSuggests());
    EXPECT_EQ(panel.browser().kind, 1);
    EXPECT_NE(panel.browser().role, kPhraseTab);
    rig.app->refresh();
    EXPECT_FALSE(sound->suggests());
}

TEST(VoiceWindow, TheSamplerRecorderAndAVoiceTakeKeepEachOtherOffTheMicrophone) {
    VoiceRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicTrack(60));
    Track& t = rig.state().project.tracks[std::size_t(rig.state().track)];
    setSynthKind(t, SynthKind::SAMPLER);
    clearSample(t);
    rig.app->refresh();
    KelvoController::PanelLink& panel = rig.app->soundPanel();

    // The SAMPLER recorder runs: Sing in the Voice panel is refused with its hint and a beep.
    QWidget* target = rig.keyTarget();
    test::typeKey(target, Qt::Key_V, Qt::NoModifier, "v");
    ASSERT_TRUE(rig.spin([&] { return panel.recording(); }, 5)) << rig.app->hintText();
    rig.openVoice();
    ASSERT_TRUE(rig.session().active());
    const int beeps = rig.app->beeps();
    click(rig.sing());
    EXPECT_EQ(rig.app->hintText(), "The SAMPLER recorder is running \u00b7 stop it first (V)");
    EXPECT_EQ(rig.app->beeps(), beeps + 1);
    EXPECT_EQ(rig.phrase().takeState, drafts::kTakeIdle);

    // With the recorder stopped the take counts in; the recorder's button is refused meanwhile.
    panel.cancelRecording();
    ASSERT_FALSE(panel.recording());
    click(rig.sing());
    ASSERT_TRUE(rig.spin([&] { return rig.phrase().takeState == drafts::kTakeCountIn; }, 15)) << rig.app->hintText();
    QWidget* record = rig.widget(2610);
    ASSERT_TRUE(record);
    click(record);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.recording());
    EXPECT_EQ(rig.app->hintText(), "A Voice take is recording \u00b7 end it first (B)");
    // Esc ends the take once the roll has the keys again: the click on the recorder's button set
    // the mode aside, and the roll's focus brings it back when Qt delivers it, which may be later.
    QWidget* roll = rig.keyTarget();
    ASSERT_TRUE(rig.spin([&] { return rig.state().modeActive; }, 5));
    test::typeKey(roll, Qt::Key_Escape);
    EXPECT_EQ(rig.phrase().takeState, drafts::kTakeIdle);
}

TEST(VoiceWindow, PhraseToNotesOnADrumsTrackOpensVoiceOnANewMelodicTrackAfterIt) {
    VoiceRig rig;
    ASSERT_TRUE(rig.app);
    ControllerState& s = rig.state();
    int drums = -1;
    for (int t = 0; t < s.project.trackCount && drums < 0; ++t)
        if (s.project.tracks[std::size_t(t)].kind == std::uint8_t(TrackKind::DRUMS)) drums = t;
    ASSERT_GE(drums, 0);
    rig.app->action(200 + drums);
    QCoreApplication::processEvents();
    const int tracks = s.project.trackCount;
    const std::size_t undoBefore = s.undoStack.size();
    rig.app->action(2160);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.project.trackCount, tracks + 1);
    EXPECT_EQ(s.track, drums + 1);
    EXPECT_EQ(s.project.tracks[std::size_t(drums + 1)].kind, std::uint8_t(TrackKind::MELODIC));
    EXPECT_EQ(s.undoStack.size(), undoBefore + 1) << "the new Track is one undo step";
    EXPECT_EQ(rig.session().draftPanel(), drafts::kModeVoice);
    EXPECT_TRUE(rig.session().active());
    EXPECT_EQ(rig.session().modeTrack(), drums + 1);
}

}  // namespace kelvo::app
