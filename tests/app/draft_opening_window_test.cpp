// A Draft session in the launched app, offscreen on the null audio device, against the output
// host and the sound browser: an opening with live input waits for the engine, or stands the
// device and drives the engine itself when it does not catch up, leaving the transport stopped
// and the device playing again; and a Draft shown while the browser holds its trial stays when
// the browser closes, kept or not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstring>
#include <string>

#include "app/browser_items.h"
#include "app/controller_drafts.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "draft_window.h"
#include "model/names.h"
#include "platform/audio_device.h"
#include "support/window_events.h"
#include "ui/sound_panel_views.h"

namespace kelvo::app {
namespace draft_opening_window_test {

using test::typeKey;

bool same(const Project& a, const Project& b) { return std::memcmp(&a, &b, sizeof(Project)) == 0; }

constexpr std::uint32_t kBuffer = 480;

struct OpeningRig : app_window::DraftWindow {
    OpeningRig() : DraftWindow("tarvel-draft-opening-") {}
    ~OpeningRig() { platform::setNullDevice({}); }
    AudioHost& audio() { return app->audio(); }
    // The song plays with live note input on. `settled`: the tick has also read the block of the
    // device's last callback, so the opening's mark is the engine's newest frame count.
    bool playLive(bool settled) {
        state().liveInput = true;
        app->action(1);
        return spin(
            [&] {
                const std::uint64_t callbacks = audio().callbacks();
                return state().telemetry.playing &&
                       (!settled || (callbacks > 0 && state().telemetry.frames == callbacks * kBuffer));
            },
            8);
    }
};

// A device whose callbacks come once every `period` seconds: `stalled` stands for one that does
// not catch up within the opening's retries.
void useDevice(OpeningRig& rig, double period) {
    platform::setNullDevice({.rate = 48000,
                             .inputChannels = 1,
                             .bufferFrames = kBuffer,
                             .speed = double(kBuffer) / 48000 / period,
                             .input = {}});
    rig.app->restartAudio(false);
}

TEST(DraftOpening, WithLiveInputTheSessionWaitsForTheEngineOrIsForcedAndStopsTheTransport) {
    struct Case {
        const char* name;
        double period;  // seconds between the device's callbacks
        bool forced;
    };
    for (const Case& c :
         {Case{"a device at its pace", double(kBuffer) / 48000, false}, Case{"a stalled device", 1.5, true}}) {
        SCOPED_TRACE(c.name);
        OpeningRig rig;
        ASSERT_TRUE(rig.app);
        ASSERT_TRUE(rig.openMelodicClip());
        useDevice(rig, c.period);
        ASSERT_TRUE(rig.audio().hasOutput());
        ASSERT_TRUE(rig.playLive(c.forced));
        ASSERT_TRUE(rig.state().playing);

        rig.openIdea();
        // Live input was on: the session waits for a block after the mark (which a device at its
        // pace may bring before the click's events are through).
        if (c.forced) {
            EXPECT_TRUE(rig.session().opening());
            EXPECT_FALSE(rig.session().active());
        }
        ASSERT_TRUE(rig.spin([&] { return rig.session().active(); }, 3)) << "the session never started";
        EXPECT_FALSE(rig.state().modeOpening);
        EXPECT_TRUE(rig.state().modeActive);
        EXPECT_FALSE(rig.state().liveInput);

        if (!c.forced) {
            // The engine caught up: nothing stood, the song plays on.
            EXPECT_TRUE(rig.state().playing);
            EXPECT_TRUE(rig.state().telemetry.playing);
            continue;
        }
        EXPECT_FALSE(rig.state().playing);
        EXPECT_FALSE(rig.state().telemetry.playing);
        EXPECT_FALSE(rig.state().telemetry.paused);
        // The device plays again, and the engine under it has stopped the song too.
        const std::uint64_t stood = rig.audio().callbacks();
        ASSERT_TRUE(rig.spin([&] { return rig.audio().callbacks() > stood; }, 6)) << "the device stayed quiesced";
        ASSERT_TRUE(rig.spin([&] { return rig.state().telemetry.frames > stood * kBuffer; }, 2));
        EXPECT_FALSE(rig.state().telemetry.playing);
        EXPECT_FALSE(rig.state().playing);
        EXPECT_TRUE(rig.session().active());
    }
}

TEST(DraftOpening, WithoutAnOutputDeviceTheOpeningIsForcedAtOnce) {
    OpeningRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    // An engine without a device: it renders only when the app drives it.
    std::string error;
    ASSERT_TRUE(rig.audio().start(rig.state().project, error, true)) << error;
    ASSERT_FALSE(rig.audio().hasOutput());
    rig.state().liveInput = true;
    rig.app->action(1);
    ASSERT_TRUE(rig.state().playing);

    rig.openIdea();
    EXPECT_FALSE(rig.session().opening());
    EXPECT_TRUE(rig.session().active()) << "no device to wait for, yet the session did not start";
    EXPECT_FALSE(rig.state().playing);
    EXPECT_FALSE(rig.state().telemetry.playing);
    EXPECT_FALSE(rig.state().telemetry.paused);
}

TEST(DraftOpening, OpeningEndsTheStepHeldOrLatchedForEntry) {
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "a held step key" : "a latched Step");
        app_window::DraftWindow rig("tarvel-draft-step-");
        ASSERT_TRUE(rig.app);
        ASSERT_TRUE(rig.openMelodicClip());
        const std::size_t undoBefore = rig.state().undoStack.size();
        app::StepEntry& entry = rig.app->roll().entry();
        entry.beginStep(4, true);
        if (!held) entry.endStep();
        ASSERT_EQ(held ? rig.state().heldStep : rig.app->roll().editing().stepTarget, 4);

        rig.app->drafts().session().openDraftPanel(drafts::kModeIdea);
        rig.app->drafts().sync();
        EXPECT_TRUE(rig.session().active());
        EXPECT_EQ(rig.state().heldStep, -1);
        EXPECT_EQ(rig.app->roll().editing().stepTarget, -1) << "the Step stayed latched into the Draft";
        EXPECT_FALSE(rig.state().gesture) << "the hold's transaction stayed open";
        // A hold that changed nothing leaves no step behind.
        EXPECT_EQ(rig.state().undoStack.size(), undoBefore);
    }
}

// The notes of the open Pattern, byte for byte.
bool sameOpenNotes(ControllerState& s, const std::vector<Step>& steps) {
    const std::vector<Step> now = s.openSteps();
    return now.size() == steps.size() && std::memcmp(now.data(), steps.data(), steps.size() * sizeof(Step)) == 0;
}

TEST(DraftOpening, ADraftShownDuringTheBrowsersTrialStaysWhenTheBrowserCloses) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "Return keeps the sound" : "Esc puts the sound back");
        app_window::DraftWindow rig("tarvel-draft-browser-");
        ASSERT_TRUE(rig.app);
        ASSERT_TRUE(rig.openMelodicClip());
        const Project before = rig.state().project;
        const std::size_t undoBefore = rig.state().undoStack.size();
        const int track = rig.state().track;
        const std::string sound = nameText(rig.state().project.tracks[std::size_t(track)].presetName);
        rig.openIdea();
        ASSERT_TRUE(rig.session().active());

        KelvoController::PanelLink& panel = rig.app->soundPanel();
        panel.openBrowser(1);
        panel.chooseRole(2);
        int pad = -1;
        const std::vector<BrowserItem>& items = panel.browser().items;
        for (int i = 0; i < int(items.size()) && pad < 0; ++i)
            if (!items[std::size_t(i)].disabled && items[std::size_t(i)].title != sound) pad = i;
        ASSERT_GE(pad, 0);
        panel.highlight(pad, true);
        ASSERT_TRUE(panel.auditioned());
        ASSERT_NE(nameText(rig.state().project.tracks[std::size_t(track)].presetName), sound);

        // A new idea while the browser stays open, as N gives it.
        rig.session().rollComposer();
        rig.app->drafts().sync();
        ASSERT_TRUE(rig.session().draftDiffers());
        const std::vector<Step> drafted = rig.state().openSteps();

        auto* views = dynamic_cast<ui::SoundPanelViews*>(panel.views());
        ASSERT_TRUE(views);
        typeKey(views->search(), keep ? Qt::Key_Return : Qt::Key_Escape);
        EXPECT_EQ(panel.browser().kind, 0);
        EXPECT_TRUE(rig.session().active());
        EXPECT_TRUE(sameOpenNotes(rig.state(), drafted)) << "closing the browser took the Draft away";
        EXPECT_TRUE(rig.session().draftDiffers());
        const std::string heard = nameText(rig.state().project.tracks[std::size_t(track)].presetName);
        EXPECT_EQ(heard == sound, !keep);
        EXPECT_EQ(rig.state().undoStack.size(), undoBefore + (keep ? 1 : 0));

        // Closing the panel puts the Draft in; undoing every step gives back the song as it was,
        // without the Draft coming back under the old sound.
        rig.openIdea();
        ASSERT_FALSE(rig.session().active());
        EXPECT_TRUE(sameOpenNotes(rig.state(), drafted));
        ASSERT_EQ(rig.state().undoStack.size(), undoBefore + (keep ? 2 : 1));
        rig.app->projectUndo(false);
        if (keep) {
            EXPECT_FALSE(sameOpenNotes(rig.state(), drafted));
            rig.app->projectUndo(false);
        }
        EXPECT_TRUE(same(rig.state().project, before));
    }
}

}  // namespace draft_opening_window_test
}  // namespace kelvo::app
