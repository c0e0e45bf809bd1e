// The sound panel's wiring in the launched app, offscreen on the null audio device: the captions
// of the top knobs and the Pins take the current knob's ink and the lit Macro's warm white, a
// recorded Lane makes a Pin current, the record button's tip and name, Esc on a focused knob hands
// the keys to the roll, the Sound button's modified mark compares again only after a change, the
// list's first rows are made ahead of use, and opening the list closes a Draft still opening.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/controller_drafts.h"
#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "app/list_views.h"
#include "app/panel_pins.h"
#include "app/shell_port.h"
#include "draft_window.h"
#include "model/defaults.h"
#include "platform/audio_device.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/paramlist.h"
#include "sound/pins.h"
#include "support/window_events.h"
#include "ui/controls.h"

namespace kelvo::app {
namespace sound_wiring_window_test {

struct WiringRig : app_window::AppWindow {
    // Keys reach the focused view only in an active window.
    explicit WiringRig(Keys keys = Keys::shown) : AppWindow("tarvel-sound-wiring-") { launch(1400, 900, keys); }
    KelvoController::PanelLink& panel() { return app->soundPanel(); }
    Track& track() { return state().project.tracks[std::size_t(state().track)]; }
    ui::ScrubLabel* caption(int tag) {
        const auto it = app->labels().find(tag);
        return it == app->labels().end() ? nullptr : dynamic_cast<ui::ScrubLabel*>(it->second);
    }
    // A melodic ANALOG Track on its INIT sound with `count` Pins of plain knobs.
    std::vector<std::string> pinPlainKnobs(int count) {
        Track& t = track();
        t.kind = 0;
        setSynthKind(t, SynthKind::ANALOG);
        t.presetName = {};
        std::vector<std::string> keys;
        for (const paramlist::Row& row : paramlist::rows(state().project, state().track))
            if (row.code >= 1000 && pins::valid(t, row.key) && std::find(keys.begin(), keys.end(), row.key) == keys.end() &&
                pinOptions(state(), PinSlot{row.code, row.key, ""}).empty())
                keys.push_back(row.key);
        EXPECT_GE(int(keys.size()), count);
        keys.resize(std::size_t(std::min<int>(count, int(keys.size()))));
        pins::setKeys(t, pins::Keys(keys.begin(), keys.end()));
        app->refresh();
        QCoreApplication::processEvents();
        return keys;
    }
};

}  // namespace sound_wiring_window_test

using namespace sound_wiring_window_test;

TEST(SoundWiringWindow, CaptionsOfTheTopKnobsAndPinsTakeTheCurrentAndTheLitMacrosInks) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    const std::vector<std::string> keys = rig.pinPlainKnobs(6);
    ASSERT_EQ(rig.panel().pinCount(), 6);
    ui::ScrubLabel* first = rig.caption(800);
    ui::ScrubLabel* second = rig.caption(801);
    ui::ScrubLabel* fifth = rig.caption(3272);
    ASSERT_TRUE(first && second && fifth);
    ASSERT_TRUE(second->targetEnabled());
    // 0 dim, 1 full ink (the current knob), 2 warm white (a parameter the lit Macro moves).
    rig.app->knobTouched(1);
    EXPECT_EQ(second->ink(), 1);
    EXPECT_EQ(first->ink(), 0);
    EXPECT_EQ(fifth->ink(), 0);
    rig.app->knobTouched(pinKnobIndex(4));
    EXPECT_EQ(rig.app->currentKnobCode(), rig.panel().pinSlots()[4].code);
    EXPECT_EQ(fifth->ink(), 1);
    EXPECT_EQ(second->ink(), 0);

    // Pin 6 is the target of the lit Macro: warm, though it is not current; the lit Macro gone,
    // dim again.
    std::string why;
    const int macro = macros::add(rig.state().project, rig.state().track, "LIT", false, 0, why);
    ASSERT_GE(macro, 0) << why;
    const param::Info* info = param::find(keys[5].c_str());
    ASSERT_TRUE(info);
    ASSERT_TRUE(macros::map(rig.state().project, rig.state().track, macro, *info, 0, 0.5f, std::nanf(""), 0, 1, why))
        << why;
    ui::ScrubLabel* sixth = rig.caption(3273);
    ASSERT_TRUE(sixth);
    rig.state().macroLit = macro;
    rig.app->refreshKnobs();
    EXPECT_EQ(sixth->ink(), 2);
    EXPECT_EQ(fifth->ink(), 1);
    // Kept for a look: the current Pin 5 in full ink, Pin 6 warm, the rest dim.
    QWidget* pins = rig.panel().views()->pinsScroll();
    const QImage picture = pins->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QString::fromStdString((test::grabFolder() / "knob_caption_inks.png").string())));
    rig.state().macroLit = -1;
    rig.app->refreshKnobs();
    EXPECT_EQ(sixth->ink(), 0);
}

TEST(SoundWiringWindow, ARecordedLaneMakesThePinOnItCurrent) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    rig.pinPlainKnobs(16);
    // A Pin past the top knobs with a Lane target of its own.
    int slot = -1, target = -1;
    for (int pin = 4; pin < rig.panel().pinCount() && slot < 0; ++pin) {
        const int t = rig.app->knobCommands().target(pinKnobIndex(pin));
        bool own = t >= 0;
        for (int k = 0; k < 4; ++k) own = own && rig.app->knobCommands().target(k) != t;
        if (own) slot = pinKnobIndex(pin), target = t;
    }
    ASSERT_GE(slot, 0) << "no Pin past the top knobs has a Lane";
    rig.app->showRecordedLane(target);
    EXPECT_EQ(rig.app->currentKnobCode(), rig.app->bridge().parameterCode(slot));
    EXPECT_EQ(rig.caption(800 + slot)->ink(), 1);
}

TEST(SoundWiringWindow, TheRecordButtonCarriesItsTipAndName) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    QWidget* button = rig.widget(2610);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->accessibleName().toStdString(), "Record a Sample");
    auto* control = dynamic_cast<TaggedControl*>(button);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->tip(),
              "\u25cf REC [V]\nRecords a Sample from the microphone.\nClick again or [V] stops; [Esc] cancels.\nThe "
              "first Knob sets the THRESHOLD.");
}

TEST(SoundWiringWindow, EscOnAFocusedKnobHandsTheKeysToTheRoll) {
    WiringRig rig(app_window::AppWindow::Keys::active);
    ASSERT_TRUE(rig.app);
    rig.pinPlainKnobs(6);
    QWidget* roll = rig.app->roll().rollView();
    ASSERT_TRUE(roll);
    for (QWidget* knob : {rig.app->knobs()[1].data(), rig.panel().views()->pinKnob(4)}) {
        ASSERT_TRUE(knob);
        knob->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(knob->hasFocus());
        test::typeKey(knob, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_TRUE(roll->hasFocus());
    }
}

TEST(SoundWiringWindow, TheModifiedMarkComparesAgainOnlyAfterAChange) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    rig.pinPlainKnobs(4);
    const int before = rig.panel().modifiedCache().comparisons();
    for (int i = 0; i < 5; ++i) rig.app->refresh();
    QCoreApplication::processEvents();
    const int settled = rig.panel().modifiedCache().comparisons();
    EXPECT_LE(settled - before, 1) << "an unchanged sound was compared on every refresh";
    const Project& p = rig.state().project;
    // A moved cutoff compares once and reads as modified; the send types count too.
    const param::Info* cutoff = param::find("lowpass");
    ASSERT_TRUE(cutoff && cutoff->set && cutoff->get);
    cutoff->set(rig.state().project, rig.state().track, 0, cutoff->get(p, rig.state().track, 0) * 0.5f);
    for (int i = 0; i < 3; ++i) rig.app->refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.panel().modifiedCache().comparisons(), settled + 1);
    const preset::Preset* reference = rig.panel().trackPreset();
    ASSERT_TRUE(reference);
    const std::uint64_t key = modifiedKey(p, rig.state().track, *reference);
    const std::uint8_t send = rig.state().project.sends[0].type;
    rig.state().project.sends[0].type = std::uint8_t((send + 1) % 4);
    EXPECT_NE(modifiedKey(p, rig.state().track, *reference), key);
    rig.state().project.sends[0].type = send;
    EXPECT_EQ(modifiedKey(p, rig.state().track, *reference), key);
    preset::Preset changed = *reference;
    changed.values.push_back({"lowpass", -1, 0.25f});
    EXPECT_NE(modifiedKey(p, rig.state().track, changed), modifiedKey(p, rig.state().track, *reference));
}

TEST(SoundWiringWindow, TheListsFirstThirtyTwoRowsAreMadeHalfASecondAfterLaunch) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    ListViews* views = rig.app->params().views();
    ASSERT_TRUE(views);
    EXPECT_TRUE(rig.spin([&] { return views->poolSize() >= 32; }, 5));
    EXPECT_FALSE(rig.app->params().open());
}

TEST(SoundWiringWindow, OpeningTheListClosesADraftStillWaitingForTheEngine) {
    app_window::DraftWindow rig("tarvel-sound-wiring-draft-");
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    // A device that does not catch up within the opening's retries keeps the session opening.
    platform::setNullDevice({.rate = 48000, .inputChannels = 1, .bufferFrames = 480, .speed = 480.0 / 48000 / 1.5,
                             .input = {}});
    rig.app->restartAudio(false);
    rig.state().liveInput = true;
    rig.app->action(1);
    ASSERT_TRUE(rig.spin([&] { return rig.state().telemetry.playing; }, 8));
    rig.openIdea();
    ASSERT_TRUE(rig.session().opening());
    rig.app->params().openList();
    EXPECT_FALSE(rig.session().opening());
    EXPECT_FALSE(rig.session().active());
    EXPECT_FALSE(rig.state().modeOpening);
    EXPECT_TRUE(rig.state().liveInput) << "the abandoned opening gives live input back";
    EXPECT_TRUE(rig.app->params().open());
    platform::setNullDevice({});
}

TEST(SoundWiringWindow, TheKnobMenusPinAndMacroCommandsReachTheSound) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    std::vector<std::string> keys = rig.pinPlainKnobs(5);
    ASSERT_EQ(rig.panel().pinCount(), 5);
    std::string why;
    const int macro = macros::add(rig.state().project, rig.state().track, "TONE", false, 0, why);
    ASSERT_GE(macro, 0) << why;
    keys.push_back("TONE");
    pins::setKeys(rig.track(), pins::Keys(keys.begin(), keys.end()));
    rig.app->refresh();
    ASSERT_EQ(rig.panel().pinCount(), 6);
    const int macroSlot = pinKnobIndex(5);
    ASSERT_EQ(rig.app->bridge().parameterCode(macroSlot), knobs::kFirstMacroCode + macro);
    KnobCommands& commands = rig.app->knobCommands();
    // Make bipolar, then remove: one undo step each, on the Track.
    commands.knobMenuAction(macroSlot * 8 + 5);
    EXPECT_TRUE(rig.track().macros[std::size_t(macro)].bipolar);
    const std::size_t undo = rig.state().undoStack.size();
    commands.knobMenuAction(macroSlot * 8 + 7);
    EXPECT_EQ(rig.track().macroCount, 0);
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);
    rig.app->refresh();
    // Unpin on Pin 5 leaves four Pins.
    ASSERT_EQ(rig.panel().pinCount(), 5);
    EXPECT_EQ(commands.knobMenu(pinKnobIndex(4)).back().title, "Unpin");
    commands.knobMenuAction(pinKnobIndex(4) * 8 + 6);
    rig.app->refresh();
    EXPECT_EQ(rig.panel().pinCount(), 4);
}

}  // namespace kelvo::app
