// The real controller answering what its parts ask, in the launched app offscreen on the null
// audio device: the DUCK SOURCE knob steps over sources the Track cannot take; the list's own
// rows (timbre times, Pad pitch) turn on their own curves; recovery copies keep the song under an
// open Draft and a quit applies a parked one before the last copy; the export dialog's "Format:"
// popup; and an agent's write waits while a Voice take counts in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/controller_drafts.h"
#include "app/controller_params.h"
#include "app/dispatcher.h"
#include "app/kelvo_controller.h"
#include "app/parameter_list_model.h"
#include "app/refresh.h"
#include "app/stored_settings.h"
#include "app_window.h"
#include "draft_window.h"
#include "files/project_file.h"
#include "files/spec_error.h"
#include "files/spec_write.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/registry.h"
#include "platform/audio_device.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/pins.h"
#include "support/window_events.h"
#include "ui/controller_owner.h"

namespace kelvo::app {
namespace controller_wiring_window_test {

// Launches the window and finds its way by what the screen shows: knobOf() goes from a parameter
// code back to a knob number, selectMelodic() from a kind of Track to its index. Both give -1 when
// nothing fits, so the tests assert on the result before using it.
struct WiringRig : app_window::AppWindow {
    WiringRig() : AppWindow("tarvel-wiring-") { launch(1400, 900, Keys::active); }
    ui::ControllerOwner& owner() { return *kit->owner(); }
    Track& track() { return state().project.tracks[std::size_t(state().track)]; }
    // The knob showing a code: a top knob, a Pin knob or a row of the parameter list.
    int knobOf(int code) {
        // The order matters when a code is shown twice: top knobs 0 to 3 win over Pin knobs, and
        // those over the 256 list rows tried last. The Macro test counts on this when it expects a
        // knob no higher than 3.
        std::vector<int> knobs = {0, 1, 2, 3};
        for (int k = kPinKnobFirst; k <= kPinKnobLast; ++k) knobs.push_back(k);
        for (int k = kListKnobFirst; k < kListKnobFirst + 256; ++k) knobs.push_back(k);
        for (int k : knobs)
            if (app->bridge().parameterCode(k) == code) return k;
        return -1;
    }
    // The first melodic Track selected.
    int selectMelodic() {
        for (int t = 0; t < state().project.trackCount; ++t)
            if (state().project.tracks[std::size_t(t)].kind != std::uint8_t(TrackKind::DRUMS)) {
                // Tag 200 + t selects Track t. The state is read back after the events have run,
                // so a selection that did not take gives -1 instead of a wrong index.
                app->action(200 + t);
                QCoreApplication::processEvents();
                return state().track == t ? t : -1;
            }
        return -1;
    }
};

// Where a turn from `from` towards `to` may land: the next source the Track can take in that
// direction, or `from` when there is none.
int nextTakeable(const Project& p, int track, int from, int to) {
    // The walk starts one past `from` and does not stop at `to`: a refused target is stepped over
    // in the direction of the turn.
    const int d = to > from ? 1 : -1;
    // Sources run nine to a Track: 9 * t is Track t itself and the eight after it are its Pads.
    // For Track 1, a turn from 8 to 9 tries 9, 10 and so on until duckSourceValid() accepts one.
    for (int s = from + d; s >= 0 && s < kDuckSourceCount; s += d)
        if (duckSourceValid(p, track, s)) return s;
    return from;
}

}  // namespace controller_wiring_window_test

using namespace controller_wiring_window_test;

TEST(ControllerWiringWindow, TheDuckSourceKnobStepsOverSourcesTheTrackCannotTake) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    const int me = rig.selectMelodic();
    // The first case starts at 9 * me - 1, the last Pad of the Track before, so there has to be
    // one. It is a Drums Track, since `me` is the first melodic one.
    ASSERT_GE(me, 1) << "the starter song opens on its Drums";
    const Project& p = rig.state().project;
    // The second case starts from the Track after this one, so that Track must be active too.
    ASSERT_GE(activeTrackCount(p), me + 2);
    const param::Info* row = param::find("duck_source");
    ASSERT_NE(row, nullptr);
    const int code = knobs::codeOf(*row);
    // Pinning gives the parameter a knob, and the refresh has to come before knobOf() looks for
    // it.
    pins::setKeys(rig.track(), {"duck_source"});
    rig.app->refresh();
    const int knob = rig.knobOf(code);
    ASSERT_GE(knob, 0) << "no knob shows the duck source";

    struct Case {
        const char* what;
        int from, to;
    };
    const int last = activeTrackCount(p) - 1;
    // -1 when the next Track is Drums: its Pads are not the melodic kind the extra case is about,
    // so that case is left out.
    const int melodicOther = p.tracks[std::size_t(me + 1)].kind != std::uint8_t(TrackKind::DRUMS) ? me + 1 : -1;
    // With me = 1 and last = 7 the turns are 8 to 9, 18 to 17 and 63 to 72.
    std::vector<Case> cases = {
        {"onto the Track itself", 9 * me - 1, 9 * me},
        {"down onto the Track's own Pads", 9 * (me + 1), 9 * (me + 1) - 1},
        {"past the last active Track", 9 * last, 9 * last + 9},
    };
    if (melodicOther >= 0) cases.push_back({"onto a Pad of a melodic Track", 9 * melodicOther, 9 * melodicOther + 1});
    for (const Case& c : cases) {
        // A target past the end of the source list has no position on the knob, so the case is
        // skipped.
        if (c.to >= kDuckSourceCount) continue;
        // Both ends are checked first. If the target were takeable the knob would simply land on
        // it and the case would prove nothing about stepping over.
        ASSERT_TRUE(duckSourceValid(p, me, c.from)) << c.what;
        ASSERT_FALSE(duckSourceValid(p, me, c.to)) << c.what << ": the case lands on a takeable source";
        // Written straight into the Track, so each case starts from its own source and not from
        // where the last one ended.
        rig.track().duckSource = float(c.from);
        rig.app->state().beginEdit();
        // The knob is handed the position of the refused source, as a hand on it would do; the
        // controller has to pick the landing place.
        rig.owner().setParameter(knob, param::toNormalized(*row, float(c.to)));
        rig.app->state().endEdit();
        // The source is stored as a float, so it is rounded before it is compared as an index.
        const int now = int(std::lround(rig.track().duckSource));
        EXPECT_EQ(now, nextTakeable(p, me, c.from, c.to)) << c.what;
        EXPECT_TRUE(duckSourceValid(p, me, now)) << c.what << " left " << now;
    }
    // A turn onto a source the Track may take goes there.
    rig.track().duckSource = 0;
    rig.owner().setParameter(knob, param::toNormalized(*row, 1));
    EXPECT_EQ(rig.track().duckSource, 1) << "a Pad of the Drums";
}

TEST(ControllerWiringWindow, TheListsOwnRowsTurnOnTheirOwnCurves) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_GE(rig.selectMelodic(), 0);
    rig.track().timbreAmount = 0.5f;
    rig.app->params().openList();
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.app->params().open());

    struct Case {
        int code;
        float Track::*field;
        float top;
    };
    // The tops are in seconds, while the readings and the typed text are in milliseconds: a top of
    // 5 reads "5000 ms".
    const Case times[] = {{70, &Track::timbreAttack, 5}, {71, &Track::timbreDecay, 5}, {73, &Track::timbreRelease, 8}};
    for (const Case& c : times) {
        const int knob = rig.knobOf(c.code);
        ASSERT_GE(knob, 0) << "no list row for code " << c.code;
        rig.owner().setParameter(knob, 1);
        EXPECT_FLOAT_EQ(rig.track().*c.field, c.top) << c.code;
        EXPECT_EQ(rig.app->bridge().parameterReading(knob), std::to_string(int(c.top * 1000)) + " ms");
        // A time above a second keeps its place: the knob reads it and a turn to that place keeps it.
        rig.track().*c.field = 2.5f;
        // 2.5 s lies below both tops, 5 and 8, so its position must be under 1. Sending that
        // position back must give 2.5 s again, which fails if reading and turning use different
        // curves.
        const double at = rig.app->bridge().parameter(knob);
        EXPECT_LT(at, 1) << c.code;
        rig.owner().setParameter(knob, at);
        EXPECT_NEAR(rig.track().*c.field, 2.5f, 1e-4) << c.code;
        // Typed into the row's field in milliseconds, past a second too.
        ActionSender typed;
        // Tag 800 + knob is the text field that belongs to a knob.
        typed.tag = knob + 800;
        typed.textField = true;
        // A bare number is taken in the row's own unit, so 3200 becomes 3.2 s.
        typed.text = "3200";
        rig.app->action(typed);
        EXPECT_NEAR(rig.track().*c.field, 3.2f, 1e-3) << c.code;
    }

    // The Pad pitch of the Drums turns in whole semitones.
    rig.app->action(200);
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.track().kind, std::uint8_t(TrackKind::DRUMS));
    rig.app->params().openList();
    QCoreApplication::processEvents();
    // On a Drums Track code 0 is the pitch of the selected Pad, stored per Pad in drumPitch.
    const int pitch = rig.knobOf(0);
    ASSERT_GE(pitch, 0) << "no Pad pitch row";
    const int pad = rig.state().pad;
    // The range is -24 to 24, so a position p stands for 48 * p - 24. 0.51 gives 0.48 and lands on
    // 0; 0.76 gives 12.48 and lands on 12. The check is exact, so a fraction left in the value
    // fails.
    const double positions[] = {0.51, 0.76, 0, 1};
    const float semitones[] = {0, 12, -24, 24};
    for (int i = 0; i < 4; ++i) {
        rig.owner().setParameter(pitch, positions[i]);
        EXPECT_EQ(rig.track().drumPitch[std::size_t(pad)], semitones[i]) << positions[i];
    }
}

TEST(ControllerWiringWindow, ATopKnobsFieldTakesATypedMacroAmount) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    const int me = rig.selectMelodic();
    ASSERT_GE(me, 0);
    std::string message;
    // The result must be 0 because the lines below read the Macro back at index 0 and by the first
    // Macro code.
    ASSERT_EQ(macros::add(rig.state().project, me, "BITE", false, 0.1f, message), 0) << message;
    Track& t = rig.track();
    // Pinned by the name the Track gives the Macro, which is read back instead of assumed to be
    // "BITE".
    pins::setKeys(t, {macros::name(t, 0)});
    rig.app->refresh();
    const int knob = rig.knobOf(knobs::kFirstMacroCode);
    ASSERT_GE(knob, 0);
    ASSERT_LE(knob, 3) << "the Macro is a top knob";
    ActionSender typed;
    typed.tag = knob + 800;
    typed.textField = true;
    typed.text = "40 %";
    rig.app->action(typed);
    // The text "40 %" has to arrive as the fraction 0.4, read from the song and not from the knob.
    EXPECT_NEAR(knobs::trackValue(rig.state().project, rig.state().track, 0, knobs::kFirstMacroCode), 0.4, 1e-4);
}

TEST(ControllerWiringWindow, LiveInputRecordsNotesOnlyWhenNoteRecordingIsOn) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    rig.state().recordNotes = false;
    rig.app->action(3);
    ASSERT_TRUE(rig.state().liveInput);
    // The condition never holds, so this just runs the app for half a second and gives a late
    // start of recording time to show.
    rig.spin([] { return false; }, 0.5);
    EXPECT_FALSE(rig.state().telemetry.recording) << "notes were recorded with note recording off";
    // Live input goes off before the setting changes and on again after it, so the second half
    // starts afresh with note recording on.
    rig.app->action(3);
    rig.state().recordNotes = true;
    rig.app->action(3);
    EXPECT_TRUE(rig.spin([&] { return rig.state().telemetry.recording; }, 5));
}

TEST(ControllerWiringWindow, AnUndoShowsTheValueItBringsBackInTheFieldBeingTypedInto) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    const float before = rig.state().project.bpm;
    ActionSender bpm;
    bpm.tag = 710;
    bpm.textField = true;
    bpm.text = "141";
    // The first edit is committed through the controller, which gives the undo below something to
    // take back.
    rig.app->action(bpm);
    ASSERT_EQ(rig.state().project.bpm, 141);
    auto* field = qobject_cast<QLineEdit*>(rig.widget(710));
    ASSERT_TRUE(field);
    field->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // setText() clears the field's modified flag, so the flag is set by hand afterwards. In the
    // other order the field would not look half typed.
    field->setText("15");
    field->setModified(true);
    rig.app->action(10);
    EXPECT_EQ(rig.state().project.bpm, before);
    // The field still has the focus and unsaved typing here, and the undone value must replace
    // both.
    EXPECT_EQ(field->text().toStdString(), fixed1(before)) << "the field kept the half-typed text over the undo";
}

namespace controller_wiring_window_test {

struct DraftRig : app_window::DraftWindow {
    DraftRig() : DraftWindow("tarvel-wiring-draft-") {}
    std::string recoveryPath() { return state().recoveryPath; }
    // The song the recovery file holds, as a spec; null when it cannot be read.
    std::unique_ptr<json::Json> recovered() {
        // The file is loaded into a Project of its own, so reading it back leaves the running song
        // alone.
        auto p = std::make_unique<Project>();
        std::string error;
        if (!loadProject(recoveryPath(), *p, error)) return nullptr;
        return std::make_unique<json::Json>(spec::write(*p, false));
    }
    // An Idea Draft rolled over the open Clip, heard in place of it.
    bool rollIdea() {
        openIdea();
        if (!session().active()) return false;
        test::click(widget(2002));
        QCoreApplication::processEvents();
        // True only when the roll changed something. A Draft equal to the Clip could not show
        // which of the two was saved.
        return session().draftDiffers();
    }
};

}  // namespace controller_wiring_window_test

TEST(ControllerWiringWindow, RecoveryCopiesKeepTheSongUnderAnOpenDraft) {
    DraftRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    // Songs are compared as specs written with the same flag, so equal means equal in content.
    const json::Json song = spec::write(rig.state().project, false);
    ASSERT_TRUE(rig.rollIdea());
    const json::Json heard = spec::write(rig.state().project, false);
    ASSERT_FALSE(heard == song);

    // The tick's next copy, written fresh.
    std::filesystem::remove(rig.recoveryPath());
    rig.state().recoveryRevision = 0;
    ASSERT_TRUE(rig.spin([&] { return rig.recovered() != nullptr; }, 15)) << "no recovery copy";
    EXPECT_EQ(*rig.recovered(), song) << "the copy saved the Draft being auditioned";
    // Making the copy must not close the Draft the user is listening to.
    EXPECT_TRUE(rig.session().active());
}

TEST(ControllerWiringWindow, QuittingAppliesAParkedDraftBeforeTheLastCopy) {
    DraftRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    const json::Json song = spec::write(rig.state().project, false);
    ASSERT_TRUE(rig.rollIdea());
    // Taken while the Draft is still in place, this is the song the last copy has to hold.
    const json::Json heard = spec::write(rig.state().project, false);
    // Set aside, the live song is the one under the Draft again.
    rig.session().suspendSession();
    rig.app->drafts().sync();
    ASSERT_FALSE(rig.session().active());
    // Proves that the Draft is really parked: without this, finding its notes in the saved copy
    // would say nothing about applying it on quit.
    ASSERT_EQ(spec::write(rig.state().project, false), song);

    ASSERT_TRUE(rig.app->shouldTerminate());
    // Read while the app still exists, because recovered() asks the state for the path.
    const std::unique_ptr<json::Json> saved = rig.recovered();
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, heard) << "the parked Draft was lost on quitting";
    rig.app.reset();
}

TEST(ControllerWiringWindow, TheExportDialogOffersTheFormatsAndKeepsTheNameOnTheChosenOne) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    // Stored before the export command, so that the dialog finds it when it opens with AAC chosen.
    QSettings(QString::fromStdString(settingsFile()), QSettings::IniFormat).setValue("ExportFormat", "m4a");
    rig.app->action(9);
    QFileDialog* dialog = nullptr;
    // The dialog is looked for while events run, for up to five seconds, since it need not be
    // visible when the command returns.
    ASSERT_TRUE(rig.spin(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
            return dialog != nullptr;
        },
        5));
    auto* popup = dialog->findChild<QComboBox*>("exportFormat");
    ASSERT_TRUE(popup);
    QStringList items;
    for (int i = 0; i < popup->count(); ++i) items << popup->itemText(i);
    EXPECT_EQ(items, QStringList({"WAV · 24-bit", "AIFF · 24-bit", "FLAC · lossless, 24-bit", "MP3 · 320 kbps",
                                  "AAC · 256 kbps"}));
    EXPECT_EQ(popup->currentText(), "AAC · 256 kbps") << "the stored default";
    // value(0) gives an empty string when nothing is selected, so a missing name fails the
    // comparison instead of crashing.
    auto typedName = [&] { return QFileInfo(dialog->selectedFiles().value(0)).fileName(); };
    const QString song = QString::fromStdString(projectName(rig.state().project));
    EXPECT_EQ(typedName(), song + ".m4a");
    EXPECT_EQ(dialog->nameFilters(), QStringList({"AAC (*.m4a)"}));

    struct Case {
        const char* typed;
        int format;
        const char* becomes;
    };
    // A known audio ending is replaced, in capitals too: "Mix.WAV" becomes "Mix.aiff". Another
    // ending counts as part of the name, so "Take.2" becomes "Take.2.mp3".
    const Case cases[] = {{"Song.wav", 2, "Song.flac"},
                          {"Take.aif", 0, "Take.wav"},
                          {"Take.2", 3, "Take.2.mp3"},
                          {"Mix.WAV", 1, "Mix.aiff"}};
    for (const Case& c : cases) {
        dialog->selectFile(c.typed);
        // The popup only signals a change when the index differs. From AAC at 4 the cases go to 2,
        // 0, 3 and 1, so each one does.
        popup->setCurrentIndex(c.format);
        EXPECT_EQ(typedName(), c.becomes) << c.typed;
        EXPECT_EQ(dialog->nameFilters().size(), 1);
    }
    const QImage picture = dialog->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    picture.save(QString::fromStdString((test::grabFolder() / "export-format.png").string()));
    // Closed without accepting, so no file is exported.
    dialog->reject();
}

namespace controller_wiring_window_test {

struct VoiceRig : app_window::AppWindow {
    // A silent microphone: the null device reads its settings when a stream opens.
    VoiceRig() : AppWindow("tarvel-wiring-voice-") {
        // Has to come before launch(), or a stream could open with the earlier settings.
        platform::setNullDevice(
            {.rate = 48000,
             .inputChannels = 1,
             .bufferFrames = 512,
             .speed = 1,
             .input = [](float* const* out, std::uint32_t count, std::uint32_t frames, std::uint64_t) {
                 // Each frame of each channel is written, so the take records silence and not what
                 // the buffer held before.
                 for (std::uint32_t c = 0; c < count; ++c)
                     for (std::uint32_t i = 0; i < frames; ++i) out[c][i] = 0;
             }});
        launch(1400, 900, Keys::active);
        QCoreApplication::processEvents();
    }
    // The app is shut down and destroyed first, and only then does the null device go back to its
    // defaults for the tests that follow. The check covers a launch that left no app.
    ~VoiceRig() {
        if (app) app->shouldTerminate();
        app.reset();
        platform::setNullDevice({});
    }
};

}  // namespace controller_wiring_window_test

TEST(ControllerWiringWindow, AnAgentsWriteWaitsWhileAVoiceTakeCountsIn) {
    VoiceRig rig;
    ASSERT_TRUE(rig.app);
    rig.state().project.bpm = 60;  // a bar of four seconds to count in
    rig.state().pendingSubmit = true;
    // Stays -1 when there is no melodic Track; otherwise the loop ends at the first one.
    int melodic = -1;
    for (int t = 0; t < rig.state().project.trackCount && melodic < 0; ++t)
        if (rig.state().project.tracks[std::size_t(t)].kind != std::uint8_t(TrackKind::DRUMS)) melodic = t;
    ASSERT_GE(melodic, 0);
    rig.app->action(200 + melodic);
    QCoreApplication::processEvents();
    ASSERT_GE(rig.state().openPattern(), 0);
    // An empty Clip: singing over it changes nothing heard, so only the take makes the app busy.
    for (int s = 0; s < int(rig.state().openSteps().size()); ++s)
        setStep(rig.state().project, melodic, rig.state().openPattern(), s, Step{});
    // Written after the Steps were emptied, so the spec sent later differs from the song only in
    // its name.
    const json::Json spec = spec::write(rig.state().project, false);
    test::click(rig.widget(2009));
    QCoreApplication::processEvents();
    drafts::DraftSession& session = rig.app->drafts().session();
    ASSERT_TRUE(session.active());
    test::click(rig.widget(2003));
    ASSERT_TRUE(rig.spin([&] { return session.phrase().takeState == drafts::kTakeCountIn; }, 15))
        << rig.app->hintText();
    // An agent is refused for a differing Draft as well, so that reason has to be ruled out before
    // the write is tried.
    ASSERT_FALSE(session.draftDiffers()) << "the Draft differs: the take would not be what makes the app busy";

    // A question is still answered during the count-in, and the answer tells the agent that the
    // app is busy.
    EXPECT_TRUE(rig.app->agentMethod("hello", json::Json::object()).find("busy")->boolean);
    json::Json renamed = spec;
    renamed.set("name", "Agent");
    json::Json params = json::Json::object();
    params.set("spec", renamed);
    try {
        // The refusal arrives as a live::Error. If the call returns, the next line records the
        // failure.
        rig.app->agentMethod("project.apply", params);
        ADD_FAILURE() << "an agent's write went through while the take counted in";
    } catch (const live::Error& e) {
        EXPECT_EQ(e.code, "busy");
    }
    // A refusal alone is not enough: the song must also be untouched by the write.
    EXPECT_NE(std::string(rig.state().project.name.data()), "Agent");
}

}  // namespace kelvo::app
