// The sound panel and the sound browser in the launched app, offscreen on the null audio device:
// the INIT tab lists INIT ANALOG and the kit reading DRUMS, two Pads tried then Esc leave the
// Project byte-identical with the unsaved mark back, Return keeps one undo step, the preview
// claims the engine's audition slot, Save As writes SOFT PAD, seven Pins lay out two rows of four,
// the 33rd Pin is refused, a master EQ drag bends its neighbours in one step, and the Sample
// button reads NO SAMPLE or MISSING.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/controller_params.h"
#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "app/macro_cells.h"
#include "app/note_fields.h"
#include "app/surface_refresh.h"
#include "app_window.h"
#include "audio/library.h"
#include "audio/sample.h"
#include "model/defaults.h"
#include "model/names.h"
#include "platform/audio_device.h"
#include "sound/knobs.h"
#include "sound/layers.h"
#include "sound/macros.h"
#include "sound/paramlist.h"
#include "sound/pins.h"
#include "sound/preset_library.h"
#include "sound/sendfx.h"
#include "support/run_process.h"
#include "support/unique_folder.h"
#include "support/window_events.h"
#include "ui/controls.h"
#include "ui/edge_fade.h"
#include "ui/macro_glyph.h"
#include "ui/overlay.h"
#include "ui/pin_control.h"
#include "ui/record_buttons.h"
#include "ui/sound_panel_views.h"
#include "ui/theme.h"
#include "ui/widget_kit.h"

namespace kelvo::app {
namespace sound_panel_window_test {

using test::click;
using test::typeKey;

preset::Preset pad(const std::string& name, float cutoff) {
    preset::Preset p;
    p.name = name;
    p.role = preset::Role::PAD;
    p.kind = TrackKind::MELODIC;
    p.engine = SynthKind::ANALOG;
    p.values.push_back({"lowpass", -1, cutoff});
    return p;
}

struct PanelRig : app_window::AppWindow {
    // `morePads` more of the user's PAD Presets, for a list taller than the browser.
    explicit PanelRig(bool pads = false, int morePads = 0) : AppWindow("tarvel-panel-") {
        if (pads) {
            preset::PresetLibrary library(preset::PresetLibrary::defaultDirectory());
            std::string error;
            preset::Entry saved;
            EXPECT_TRUE(library.save(pad("PAD A", 0.2f), false, saved, error)) << error;
            EXPECT_TRUE(library.save(pad("PAD B", 0.8f), false, saved, error)) << error;
            for (int i = 0; i < morePads; ++i)
                EXPECT_TRUE(
                    library.save(pad("PAD " + std::to_string(10 + i), 0.3f + 0.02f * float(i)), false, saved, error))
                    << error;
        }
        launch(1400, 900, Keys::shown);
    }
    KelvoController::PanelLink& panel() { return app->soundPanel(); }
    ui::SoundPanelViews& views() { return *dynamic_cast<ui::SoundPanelViews*>(panel().views()); }
    Track& track() { return state().project.tracks[std::size_t(state().track)]; }
    // A melodic ANALOG Track playing its INIT sound, without notes.
    void initAnalogTrack() {
        Track& t = track();
        t.kind = 0;
        setSynthKind(t, SynthKind::ANALOG);
        t.presetName = {};
        app->refresh();
    }
    int row(const std::string& title) {
        const std::vector<BrowserItem>& items = panel().browser().items;
        for (int i = 0; i < int(items.size()); ++i)
            if (items[std::size_t(i)].title == title) return i;
        return -1;
    }
};

void typeText(QWidget* w, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void typeWord(QWidget* w, const QString& text) {
    for (const QChar c : text) test::typeKey(w, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

// The null input: silent until the test lets a loud tone through.
std::shared_ptr<std::atomic<bool>> toneInput() {
    auto loud = std::make_shared<std::atomic<bool>>(false);
    platform::setNullDevice(
        {.rate = 48000,
         .inputChannels = 1,
         .bufferFrames = 512,
         .speed = 1,
         .input = [loud](float* const* out, std::uint32_t count, std::uint32_t frames, std::uint64_t position) {
             for (std::uint32_t c = 0; c < count; ++c)
                 for (std::uint32_t i = 0; i < frames; ++i)
                     out[c][i] = loud->load() ? 0.5f * float(std::sin(0.0573 * double(position + i))) : 0.0f;
         }});
    return loud;
}

// A mouse event on a widget at a local point, with the modifiers given.
void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      mods);
    QApplication::sendEvent(w, &event);
}

// Every key of the Track's rows it may pin as a plain knob (no segments), in list order.
std::vector<std::string> knobKeys(ControllerState& state) {
    const Track& t = state.project.tracks[std::size_t(state.track)];
    std::vector<std::string> keys;
    for (const paramlist::Row& row : paramlist::rows(state.project, state.track))
        if (row.code >= 1000 && pins::valid(t, row.key) && std::find(keys.begin(), keys.end(), row.key) == keys.end() &&
            pinOptions(state, PinSlot{row.code, row.key, ""}).empty())
            keys.push_back(row.key);
    return keys;
}

void savePanelGrab(QWidget* w, const char* name) {
    const QImage picture = w->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    const std::string file = (test::grabFolder() / name).string();
    EXPECT_TRUE(picture.save(QString::fromStdString(file)));
    std::printf("panel grab: %s\n", file.c_str());
}

void wheel(QWidget* w, int notches) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

std::string recordTitle(KelvoController& app) {
    auto* b = dynamic_cast<ui::InstrumentButton*>(app.controlWidget(2610));
    return b ? b->title() : std::string();
}

}  // namespace sound_panel_window_test

using namespace sound_panel_window_test;

TEST(SoundPanelWindow, TheSoundButtonOpensTheInitTabWithInitAnalogAndTheKit) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    auto* sound = dynamic_cast<ui::SoundButton*>(rig.app->controlWidget(2740));
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->isVisible());
    EXPECT_EQ(sound->title(), "INIT ANALOG");
    EXPECT_EQ(sound->detail().toStdString(), "ANALOG");
    // The button sits at the top of the panel's column, the search field at its foot.
    const layout::Rect& column = rig.app->frames().soundPanel;
    EXPECT_EQ(sound->geometry(), QRect(int(column.x), int(column.y), int(column.width), 26));
    EXPECT_TRUE(rig.app->controlWidget(2742)->isVisible());

    click(sound);
    EXPECT_EQ(rig.panel().browser().kind, 1);
    EXPECT_EQ(rig.panel().browser().role, kInitTab);
    ASSERT_TRUE(rig.views().overlay());
    EXPECT_TRUE(rig.views().overlay()->isVisible());
    EXPECT_TRUE(sound->lit());
    const int analog = rig.row("INIT ANALOG"), kit = rig.row("INIT KIT");
    ASSERT_GE(analog, 0);
    ASSERT_GE(kit, 0);
    EXPECT_EQ(rig.panel().browser().items[std::size_t(kit)].detail, "DRUMS");
    // The Track's own sound is highlighted, not tried.
    EXPECT_EQ(rig.panel().browser().row, analog);
    EXPECT_FALSE(rig.panel().auditioned());
    EXPECT_TRUE(rig.views().footerButton(201)->isVisible());
    EXPECT_FALSE(rig.views().footerButton(200)->isEnabled());
    EXPECT_FALSE(rig.views().footerButton(210)->isVisible());

    // A second click on the button closes it without a step.
    const std::size_t steps = rig.state().undoStack.size();
    click(sound);
    EXPECT_EQ(rig.panel().browser().kind, 0);
    EXPECT_FALSE(rig.views().overlay()->isVisible());
    EXPECT_EQ(rig.state().undoStack.size(), steps);
}

TEST(SoundPanelWindow, TwoPadsTriedThenEscLeaveTheProjectByteIdentical) {
    PanelRig rig(true, 24);
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    rig.state().dirty = false;
    const auto before = std::make_unique<Project>(rig.state().project);
    const std::size_t steps = rig.state().undoStack.size();

    rig.panel().openBrowser(1);
    rig.panel().chooseRole(2);
    const int a = rig.row("PAD A"), b = rig.row("PAD B");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const int started = rig.panel().auditionsStarted();
    rig.panel().highlight(a, true);
    EXPECT_EQ(app::utf8OrQuestion(rig.track().presetName.data(), 24), "PAD A");
    rig.panel().highlight(b, true);
    EXPECT_EQ(app::utf8OrQuestion(rig.track().presetName.data(), 24), "PAD B");
    EXPECT_NE(std::memcmp(before.get(), &rig.state().project, sizeof(Project)), 0);
    // Each try claimed the engine's audition slot.
    EXPECT_GE(rig.panel().auditionsStarted(), started + 2);

    typeKey(rig.views().search(), Qt::Key_Escape);
    EXPECT_EQ(rig.panel().browser().kind, 0);
    EXPECT_EQ(std::memcmp(before.get(), &rig.state().project, sizeof(Project)), 0);
    EXPECT_FALSE(rig.state().dirty);
    EXPECT_EQ(rig.state().undoStack.size(), steps);
}

TEST(SoundPanelWindow, ReturnKeepsTheLastPadAsOneUndoStep) {
    PanelRig rig(true);
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    const std::size_t steps = rig.state().undoStack.size();
    rig.panel().openBrowser(1);
    rig.panel().chooseRole(2);
    rig.panel().highlight(rig.row("PAD A"), true);
    rig.panel().highlight(rig.row("PAD B"), true);
    typeKey(rig.views().search(), Qt::Key_Return);
    EXPECT_EQ(rig.panel().browser().kind, 0);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    EXPECT_EQ(app::utf8OrQuestion(rig.track().presetName.data(), 24), "PAD B");
    EXPECT_EQ(rig.app->hintText(), "PAD B on the track");
    rig.app->projectUndo(false);
    EXPECT_EQ(app::utf8OrQuestion(rig.track().presetName.data(), 24), "");
}

TEST(SoundPanelWindow, SaveAsTrimsAndUpperCasesTheNameAndEscGivesTheOldNameBack) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    rig.panel().openBrowser(1);
    click(rig.views().footerButton(201));
    EXPECT_EQ(rig.panel().form(), 1);
    ASSERT_TRUE(rig.views().formField()->isVisible());
    // The offered name follows the INIT sound's, in the LEAD group.
    EXPECT_EQ(rig.views().formField()->text().toStdString(), "INIT ANALOG 2");
    EXPECT_EQ(rig.views().formRole(), 1);
    rig.views().formField()->setText("  soft pad  ");
    rig.views().setFormRole(2);
    typeKey(rig.views().formField(), Qt::Key_Return);
    EXPECT_EQ(rig.panel().form(), 0);
    EXPECT_EQ(rig.panel().browser().kind, 1);

    preset::PresetLibrary library(preset::PresetLibrary::defaultDirectory());
    std::string error;
    library.reload(error);
    const preset::Entry* saved = library.find("SOFT PAD");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->preset.role, preset::Role::PAD);
    EXPECT_EQ(app::utf8OrQuestion(rig.track().presetName.data(), 24), "SOFT PAD");
    const BrowserItem* current = browserCurrent(rig.panel().browser());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->title, "SOFT PAD");
    EXPECT_EQ(rig.app->hintText(), "Saved as SOFT PAD");

    // The Track took the name inside the trial: Esc gives the old one back, the file stays.
    typeKey(rig.views().search(), Qt::Key_Escape);
    EXPECT_EQ(app::utf8OrQuestion(rig.track().presetName.data(), 24), "");
    library.reload(error);
    EXPECT_TRUE(library.find("SOFT PAD"));
}

TEST(SoundPanelWindow, SevenPinsLayOutTwoRowsOfFourAndTheThirtyThirdIsRefused) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    Track& t = rig.track();
    std::vector<std::string> keys, knobKeys;
    for (const paramlist::Row& row : paramlist::rows(rig.state().project, rig.state().track))
        if (!row.key.empty() && pins::valid(t, row.key) && std::find(keys.begin(), keys.end(), row.key) == keys.end()) {
            keys.push_back(row.key);
            // A Pin with named options stands as segments inset in its cell.
            if (pinOptions(rig.state(), PinSlot{row.code, row.key, ""}).empty()) knobKeys.push_back(row.key);
        }
    ASSERT_GT(keys.size(), std::size_t(kMaxPins));
    ASSERT_GE(knobKeys.size(), 7u);
    pins::setKeys(t, pins::Keys(knobKeys.begin(), knobKeys.begin() + 7));
    rig.app->refresh();
    ASSERT_EQ(rig.panel().pinCount(), 7);
    const PinsPlace& placed = rig.panel().placed();
    EXPECT_EQ(placed.grid.rows, 2);
    EXPECT_EQ(placed.grid.columns, 4);
    // The knobs live in the Pins' scrolling document, placed in its coordinates.
    for (int pin = 0; pin < 7; ++pin) {
        QWidget* knob = rig.views().pinKnob(pin);
        ASSERT_TRUE(knob) << pin;
        EXPECT_TRUE(knob->isVisible()) << pin;
        EXPECT_EQ(knob->parentWidget(), rig.views().document()) << pin;
        const PinGrid::Cell& cell = placed.grid.cells[std::size_t(pin)];
        EXPECT_EQ(knob->x(), int(std::lround(cell.x))) << pin;
        EXPECT_EQ(knob->y(), int(std::lround(cell.y + 21))) << pin;
    }
    // Pins 0..3 are the top knobs; the fifth starts the second row under the first.
    EXPECT_EQ(rig.views().pinKnob(0), rig.app->knobs()[0].data());
    EXPECT_EQ(rig.views().pinKnob(4)->x(), rig.views().pinKnob(0)->x());
    EXPECT_GT(rig.views().pinKnob(4)->y(), rig.views().pinKnob(3)->y());
    EXPECT_EQ(rig.views().document()->cells().size(), std::size_t(7));
    // The knob of Pin 5 and on turns its own Pin's parameter.
    EXPECT_EQ(rig.app->bridge().parameterCode(2472), rig.panel().pinSlots()[4].code);
    EXPECT_EQ(rig.app->bridge().parameterCode(2474), rig.panel().pinSlots()[6].code);
    // Alt+R gives the keys to the fourth Pin; with three Pins it says there is none.
    rig.app->window()->setFocus();
    QKeyEvent altR(QEvent::KeyPress, Qt::Key_R, Qt::AltModifier, "r");
    QApplication::sendEvent(rig.app->window(), &altR);
    EXPECT_TRUE(rig.views().pinKnob(3)->hasFocus());
    pins::setKeys(t, pins::Keys(keys.begin(), keys.begin() + 3));
    rig.app->refresh();
    EXPECT_EQ(rig.panel().placed().grid.rows, 1);
    EXPECT_FALSE(rig.views().pinKnob(3)->isVisible());
    EXPECT_FALSE(rig.views().pinKnob(4)->isVisible());
    QApplication::sendEvent(rig.app->window(), &altR);
    EXPECT_EQ(rig.app->hintText(), "No Pin 4 \u00b7 pin parameters from Find a parameter\u2026 (/)");

    // Thirty-two Pins, then the thirty-third is refused without a step.
    pins::setKeys(t, pins::Keys(keys.begin(), keys.begin() + kMaxPins));
    rig.app->refresh();
    EXPECT_EQ(rig.panel().pinCount(), kMaxPins);
    const std::size_t steps = rig.state().undoStack.size();
    EXPECT_FALSE(rig.panel().setPinned(keys[kMaxPins], true));
    EXPECT_EQ(rig.state().undoStack.size(), steps);
    EXPECT_EQ(rig.app->hintText(), "At most 32 Pins per sound");
    EXPECT_EQ(rig.panel().placed().grid.rows, 7);
}

TEST(SoundPanelWindow, DraggingMasterBandFiveBendsItsNeighboursInOneStep) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    rig.app->openBus(2);
    rig.state().project.eq = {};
    const std::size_t steps = rig.state().undoStack.size();
    ASSERT_TRUE(rig.panel().eqBegin(5));
    rig.panel().eqDrag(5, 6);
    rig.panel().eqEnd();
    const std::array<float, 10>& eq = rig.state().project.eq;
    EXPECT_FLOAT_EQ(eq[5], 6);
    for (const auto& [band, share] : std::vector<std::pair<int, double>>{
             {4, 0.854}, {6, 0.854}, {3, 0.5}, {7, 0.5}, {2, 0.146}, {8, 0.146}, {1, 0}, {9, 0}, {0, 0}})
        EXPECT_NEAR(eq[std::size_t(band)], 6 * share, 0.01) << band;
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    // The pinned band is drawn in the EQ graph below the Pins.
    ASSERT_TRUE(rig.views().eqCell());
    EXPECT_TRUE(rig.views().eqCell()->isVisible());
    EXPECT_EQ(rig.views().eqCell()->height(), 168);
}

TEST(SoundPanelWindow, TheSampleButtonReadsNoSampleOrMissing) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    Track& t = rig.track();
    t.kind = 0;
    setSynthKind(t, SynthKind::SAMPLER);
    clearSample(t);
    rig.app->refresh();
    auto* sample = dynamic_cast<ui::SoundButton*>(rig.app->controlWidget(2741));
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->isVisible());
    EXPECT_EQ(sample->title(), "NO SAMPLE");
    EXPECT_TRUE(rig.app->controlWidget(2610)->isVisible());

    std::array<std::uint8_t, 32> hash{};
    hash[0] = 7;
    assignSample(t, hash, "GONE", 60, 0);
    rig.app->refresh();
    EXPECT_EQ(sample->title(), "GONE");
    EXPECT_TRUE(rig.spin([&] { return sample->detail() == "MISSING"; }, 5)) << sample->detail().toStdString();

    // Off a SAMPLER the button and the recorder's button go.
    setSynthKind(t, SynthKind::ANALOG);
    rig.app->refresh();
    EXPECT_FALSE(sample->isVisible());
    EXPECT_FALSE(rig.app->controlWidget(2610)->isVisible());
}

TEST(SoundPanelWindow, TheRecorderArmsWithVAndStoresTheTakeOnTheTrackAsOneStep) {
    // The null input is silent until the test lets a loud tone through.
    auto loud = std::make_shared<std::atomic<bool>>(false);
    platform::setNullDevice(
        {.rate = 48000,
         .inputChannels = 1,
         .bufferFrames = 512,
         .speed = 1,
         .input = [loud](float* const* out, std::uint32_t count, std::uint32_t frames, std::uint64_t position) {
             for (std::uint32_t c = 0; c < count; ++c)
                 for (std::uint32_t i = 0; i < frames; ++i)
                     out[c][i] = loud->load() ? 0.5f * float(std::sin(0.0573 * double(position + i))) : 0.0f;
         }});
    {
        PanelRig rig;
        ASSERT_TRUE(rig.app);
        Track& t = rig.track();
        t.kind = 0;
        setSynthKind(t, SynthKind::SAMPLER);
        clearSample(t);
        rig.app->refresh();
        EXPECT_EQ(recordTitle(*rig.app), "\u25cf REC");
        EXPECT_FLOAT_EQ(rig.app->bridge().recordThreshold, -40);

        // The keys go to the window, not to a text field.
        rig.app->window()->setFocus();
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        typeText(rig.app->window(), Qt::Key_V, "v");
        ASSERT_TRUE(rig.spin([&] { return rig.panel().recording(); }, 5)) << rig.app->hintText();
        EXPECT_EQ(rig.app->hintText(),
                  "Starts above -40 dB \u00b7 V stops \u00b7 Esc cancels \u00b7 knob 1 sets the threshold");
        // Knob 1 is the THRESHOLD knob while the recorder runs.
        EXPECT_EQ(rig.app->bridge().parameterName(0), "THRESHOLD");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
        EXPECT_EQ(recordTitle(*rig.app), "\u25cf ARMED");
        EXPECT_EQ(rig.panel().input().state(), AudioInput::Armed);

        loud->store(true);
        ASSERT_TRUE(rig.spin([&] { return recordTitle(*rig.app) == "\u25a0 STOP"; }, 5));
        ASSERT_TRUE(rig.spin([&] { return rig.panel().input().frames() > 24000; }, 5));
        const std::size_t steps = rig.state().undoStack.size();
        typeText(rig.app->window(), Qt::Key_V, "v");
        EXPECT_FALSE(rig.panel().recording());
        ASSERT_TRUE(rig.spin([&] { return rig.track().sampleHash != std::array<std::uint8_t, 32>{}; }, 20));
        // The Library numbers new names with at least three digits.
        EXPECT_EQ(app::utf8OrQuestion(rig.track().sampleName.data(), 16), "MIC 001");
        EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
        // The Library lives in the test's own home.
        Library library(Library::defaultDirectory());
        std::string error;
        ASSERT_TRUE(library.reload(error)) << error;
        EXPECT_EQ(Library::defaultDirectory().rfind(rig.home.path().string(), 0), 0u);
        const LibraryEntry* stored = library.find(rig.track().sampleHash);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->name, "MIC 001");
        EXPECT_EQ(recordTitle(*rig.app), "\u25cf REC");
    }
    platform::setNullDevice({});
}

TEST(SoundPanelWindow, ImportingANinetySecondStereoFileGivesAMinuteOfMonoWithTheHint) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    const std::string path = rig.home / "kick_01.wav";
    ASSERT_EQ(test::runProcess({"/usr/bin/sox", "-q", "-D", "-n", "-r", "8000", "-b", "16", "-c", "2", path, "synth",
                                "90", "sine", "440", "sine", "660"})
                  .exitCode,
              0);
    Track& t = rig.track();
    t.kind = 0;
    setSynthKind(t, SynthKind::SAMPLER);
    clearSample(t);
    rig.app->refresh();
    click(rig.app->controlWidget(2741));
    ASSERT_EQ(rig.panel().browser().kind, 2);
    EXPECT_TRUE(rig.views().footerButton(211)->isVisible());
    EXPECT_FALSE(rig.views().groups()->isVisible());

    // Import File… opens the dialog without blocking; choosing the file imports it.
    click(rig.views().footerButton(211));
    QFileDialog* dialog = rig.app->window()->findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    Q_EMIT dialog->fileSelected(QString::fromStdString(path));
    dialog->reject();
    EXPECT_EQ(rig.app->hintText(), "Importing KICK_01\u2026 \u00b7 only its first 60 seconds");

    // The stored Sample is highlighted and tried in the open browser.
    ASSERT_TRUE(rig.spin([&] { return rig.track().sampleHash != std::array<std::uint8_t, 32>{}; }, 40));
    const BrowserItem* item = browserCurrent(rig.panel().browser());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->hash, rig.track().sampleHash);
    EXPECT_EQ(rig.app->hintText(), "Imported " + item->title);
    Library library(Library::defaultDirectory());
    std::string error;
    ASSERT_TRUE(library.reload(error)) << error;
    std::vector<float> samples;
    ASSERT_TRUE(library.load(rig.track().sampleHash, samples, error)) << error;
    // A minute at the Library's 48 kHz, one channel.
    EXPECT_NEAR(double(samples.size()) / 48000, 60, 0.1);
    // Esc takes the tried Sample off again; the Library keeps it.
    EXPECT_TRUE(rig.views().overlay()->isVisible());
    // Back in the window after the dialog, the browser's search has the keys again.
    QApplication::setActiveWindow(rig.app->window());
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, rig.views().search()) << (focus ? focus->metaObject()->className() : "none");
    EXPECT_EQ(rig.panel().browser().kind, 2);
    typeKey(rig.views().search(), Qt::Key_Escape);
    EXPECT_EQ(rig.panel().browser().kind, 0);
    EXPECT_EQ(rig.track().sampleHash, (std::array<std::uint8_t, 32>{}));
}

}  // namespace kelvo::app

namespace kelvo::app {

using namespace sound_panel_window_test;

TEST(SoundPanelWindow, TheRecorderShowsItsTakeTakesATypedThresholdAndFinishesAtSleep) {
    auto loud = toneInput();
    {
        PanelRig rig;
        ASSERT_TRUE(rig.app);
        Track& t = rig.track();
        t.kind = 0;
        setSynthKind(t, SynthKind::SAMPLER);
        clearSample(t);
        rig.app->refresh();
        EXPECT_FALSE(rig.panel().shownRecordView());
        rig.app->window()->setFocus();
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        typeText(rig.app->window(), Qt::Key_V, "v");
        ASSERT_TRUE(rig.spin([&] { return rig.panel().recording(); }, 5)) << rig.app->hintText();
        // The screen draws the armed take while the recorded Track is shown.
        ASSERT_TRUE(rig.spin([&] { return rig.panel().shownRecordView() && rig.panel().shownRecordView()->armed; }, 5));
        EXPECT_TRUE(rig.panel().shownRecordView()->active);
        EXPECT_FLOAT_EQ(rig.panel().shownRecordView()->threshold, -40);

        // Knob 1's field reads the threshold and takes a typed one.
        auto* field = qobject_cast<QLineEdit*>(rig.app->controlWidget(800));
        ASSERT_TRUE(field);
        ASSERT_TRUE(rig.spin([&] { return field->text() == "-40 dB"; }, 2)) << field->text().toStdString();
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        typeWord(field, "-12 db");
        typeKey(field, Qt::Key_Return);
        EXPECT_FLOAT_EQ(rig.app->bridge().recordThreshold, -12);
        ASSERT_TRUE(rig.spin([&] { return rig.panel().recordView().threshold == -12; }, 2));
        EXPECT_EQ(field->text(), "-12 dB");
        // A word is refused with the warning, the threshold kept.
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        typeWord(field, "loud");
        typeKey(field, Qt::Key_Return);
        EXPECT_EQ(rig.app->hintText(), "Enter OFF or a level from \u221260 to 0 dB");
        EXPECT_FLOAT_EQ(rig.app->bridge().recordThreshold, -12);
        // The arrows step it by a decibel, with Shift by ten.
        field->setFocus(Qt::OtherFocusReason);
        typeKey(field, Qt::Key_Up);
        EXPECT_FLOAT_EQ(rig.app->bridge().recordThreshold, -11);
        typeKey(field, Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_FLOAT_EQ(rig.app->bridge().recordThreshold, -21);
        EXPECT_EQ(rig.panel().input().state(), AudioInput::Armed);

        // The tone passes the threshold; the view fills its first columns.
        loud->store(true);
        ASSERT_TRUE(rig.spin([&] { return rig.panel().input().frames() > 24000; }, 5));
        ASSERT_TRUE(rig.spin([&] { return rig.panel().recordView().frames > 24000; }, 5));
        const display::RecordView& view = rig.panel().recordView();
        EXPECT_TRUE(view.recording);
        EXPECT_EQ(view.span, 20u);
        // The take's first column may hold the quiet before the tone; the tone fills the next.
        EXPECT_GT(*std::max_element(view.high.begin(), view.high.end()), 30);
        EXPECT_LT(*std::min_element(view.low.begin(), view.low.end()), -30);
        EXPECT_GT(view.level, -12);
        EXPECT_LT(view.secondsLeft, 20);

        // Another Track shown: the screen draws no take.
        const int recorded = rig.state().track;
        rig.state().track = recorded == 0 ? 1 : 0;
        EXPECT_FALSE(rig.panel().shownRecordView());
        rig.state().track = recorded;

        // Going to sleep ends the take and stores it on its Track as one step.
        const std::size_t steps = rig.state().undoStack.size();
        rig.app->willSleep();
        EXPECT_FALSE(rig.panel().recording());
        EXPECT_FALSE(rig.panel().recordView().active);
        ASSERT_TRUE(rig.spin([&] { return rig.track().sampleHash != std::array<std::uint8_t, 32>{}; }, 20));
        EXPECT_EQ(app::utf8OrQuestion(rig.track().sampleName.data(), 16), "MIC 001");
        EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
        rig.app->didWake();
    }
    platform::setNullDevice({});
}

TEST(SoundPanelWindow, TheBrowserGlidesToTheHighlightedRow) {
    // With the user's Preset folder the factory Presets are listed beside the user's.
    PanelRig rig(true);
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    rig.panel().openBrowser(1);
    // The tab with the most Presets, so that its list scrolls.
    int tab = 0, most = 0;
    for (int t = 0; t <= 8; ++t) {
        rig.panel().chooseRole(t);
        if (int(rig.panel().browser().items.size()) > most) {
            most = int(rig.panel().browser().items.size());
            tab = t;
        }
    }
    rig.panel().chooseRole(tab);
    QScrollArea* scroll = rig.views().browserScroll();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "tab " << tab << " has " << most << " items";
    EXPECT_EQ(bar->value(), 0);

    // The last row: the list eases there rather than jumping.
    const int last = most - 1;
    rig.panel().highlight(last, false);
    EXPECT_EQ(rig.views().browserGlideTarget(), bar->maximum());
    EXPECT_LT(bar->value(), bar->maximum());
    ASSERT_TRUE(rig.spin([&] { return rig.views().browserGlideTarget() < 0; }, 3));
    EXPECT_EQ(bar->value(), bar->maximum());
    // Back to the first row; a new tab starts from its top at once.
    rig.panel().highlight(0, false);
    ASSERT_TRUE(rig.spin([&] { return bar->value() == 0; }, 3));
    rig.panel().highlight(last, false);
    rig.panel().chooseRole(app::kInitTab);
    EXPECT_EQ(rig.views().browserGlideTarget(), -1);
    EXPECT_EQ(bar->value(), 0);
    rig.panel().closeBrowser(false);
}

TEST(SoundPanelWindow, AVoiceTakesSuggestionsStandFirstAsThePhraseTab) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    std::vector<phrase::Suggestion> suggestions(2);
    suggestions[0].preset = pad("SUNG PAD", 0.4f);
    suggestions[0].reasons = "soft like the take";
    suggestions[1].preset = pad("SUNG PAD 2", 0.6f);
    rig.panel().setPhraseSource([&suggestions] { return &suggestions; });
    rig.panel().openBrowser(1);
    ui::BrowserOwner* owner = rig.views().groups()->owner();
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->browserRoleCount(), 11);
    EXPECT_EQ(owner->browserGroupAt(0), kPhraseTab);
    EXPECT_EQ(owner->browserGroupAt(1), 0);
    rig.panel().chooseRole(kPhraseTab);
    ASSERT_EQ(rig.panel().browser().role, kPhraseTab);
    const std::vector<BrowserItem>& items = rig.panel().browser().items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "SUNG PAD");
    EXPECT_EQ(items[0].detail, "soft like the take");
    EXPECT_EQ(items[1].detail, "ANALOG");
    // The Draft is parked: the browser goes to the Track's home tab.
    rig.panel().browserModeEnded();
    EXPECT_NE(rig.panel().browser().role, kPhraseTab);
    suggestions.clear();
    EXPECT_EQ(owner->browserRoleCount(), 10);
    const int home = rig.panel().browser().role;
    rig.panel().chooseRole(kPhraseTab);
    EXPECT_EQ(rig.panel().browser().role, home) << "no PHRASE tab without suggestions";
    rig.panel().closeBrowser(false);
    rig.panel().setPhraseSource({});
}

TEST(SoundPanelWindow, ASendBusReadsItsPresetMarkedOnceItsValuesLeaveIt) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(sendfx::load(rig.state().project, 0, FxType::DELAY, 1));
    rig.app->openBus(0);
    auto* sound = dynamic_cast<ui::SoundButton*>(rig.app->controlWidget(2740));
    ASSERT_TRUE(sound);
    const sendfx::Preset* preset = sendfx::preset(FxType::DELAY, 1);
    ASSERT_TRUE(preset);
    EXPECT_EQ(sound->title(), preset->name);
    EXPECT_EQ(sound->detail().toStdString(), busTitle(rig.state().project, 0));
    EXPECT_FALSE(sound->modified());
    rig.state().project.sends[0].delay.feedback = 0.9f;
    rig.app->refresh();
    EXPECT_TRUE(sound->modified());
    // Off: no preset, the bus's own title.
    rig.state().project.sends[0].type = std::uint8_t(FxType::OFF);
    rig.app->refresh();
    EXPECT_EQ(sound->title(), busTitle(rig.state().project, 0));
    EXPECT_EQ(sound->detail().toStdString(), "SEND EFFECT");
    EXPECT_FALSE(sound->modified());
    // The Master reads OUTPUT with no detail mark.
    rig.app->openBus(2);
    EXPECT_EQ(sound->detail().toStdString(), "OUTPUT");
}

TEST(SoundPanelWindow, PinsFromTheFifthHaveValueFieldsOrSegmentsAndMoveByDragging) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    Track& t = rig.track();
    std::vector<std::string> keys;
    for (const paramlist::Row& row : paramlist::rows(rig.state().project, rig.state().track))
        if (!row.key.empty() && row.key != "lfo_sync" && pins::valid(t, row.key) &&
            std::find(keys.begin(), keys.end(), row.key) == keys.end() &&
            pinOptions(rig.state(), PinSlot{row.code, row.key, ""}).empty())
            keys.push_back(row.key);
    ASSERT_GT(keys.size(), 6u);
    pins::Keys pinned(keys.begin(), keys.begin() + 6);
    pinned.insert(pinned.begin() + 5, "lfo_sync");
    ASSERT_TRUE(pins::valid(t, "lfo_sync"));
    pins::setKeys(t, pinned);
    rig.app->refresh();
    ASSERT_EQ(rig.panel().pinCount(), 7);

    // Pin 5 has a value field under its knob reading its own parameter.
    auto* field5 = qobject_cast<QLineEdit*>(rig.app->controlWidget(3272));
    ASSERT_TRUE(field5);
    EXPECT_TRUE(field5->isVisible());
    QWidget* knob5 = rig.views().pinKnob(4);
    EXPECT_EQ(field5->x(), knob5->x());
    EXPECT_EQ(field5->y(), knob5->y() + rig.panel().placed().grid.knobHeight);
    EXPECT_EQ(field5->text().toStdString(), rig.app->bridge().parameterReading(2472));
    EXPECT_FALSE(field5->text().isEmpty());
    // Pin 6, a sync division, shows segments with Free, 1/4 and 1/8 first, and no field.
    auto* sync = dynamic_cast<ui::PinControl*>(rig.views().pinKnob(5));
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->options().size(), 16);
    EXPECT_EQ(sync->options().front().toStdString(), "Free");
    EXPECT_EQ(sync->layout().common, (std::vector<int>{0, 5, 7}));
    EXPECT_GT(sync->height(), rig.panel().placed().grid.knobHeight);
    QWidget* field6 = rig.app->controlWidget(3273);
    EXPECT_TRUE(!field6 || !field6->isVisible());

    // A Ctrl-drag of Pin 1 onto Pin 3 moves it there as one step, the drop line showing on the way.
    QWidget* first = rig.views().pinKnob(0);
    QWidget* third = rig.views().pinKnob(2);
    const std::size_t steps = rig.state().undoStack.size();
    const QPointF centre(first->width() / 2.0, first->height() / 2.0);
    mouse(first, QEvent::MouseButtonPress, centre, Qt::ControlModifier);
    ASSERT_EQ(rig.panel().pinDragFrom(), 0);
    EXPECT_EQ(rig.app->hintText(), "Drop it on its new place \u00b7 Esc cancels");
    const QPointF onThird = first->mapFromGlobal(third->mapToGlobal(QPointF(third->width() / 2.0, 10)));
    mouse(first, QEvent::MouseMove, onThird, Qt::ControlModifier);
    EXPECT_EQ(rig.panel().pinDragTo(), 2);
    ASSERT_TRUE(rig.views().pinDrop());
    EXPECT_TRUE(rig.views().pinDrop()->isVisible());
    EXPECT_GT(rig.views().pinDrop()->x(), third->x() + third->width() - 4);
    mouse(first, QEvent::MouseButtonRelease, onThird, Qt::ControlModifier);
    EXPECT_EQ(rig.panel().pinDragFrom(), -1);
    EXPECT_FALSE(rig.views().pinDrop()->isVisible());
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    const pins::Keys moved = pins::keys(rig.track());
    ASSERT_EQ(moved.size(), 7u);
    EXPECT_EQ(moved[0], pinned[1]);
    EXPECT_EQ(moved[2], pinned[0]);

    // Esc during a drag puts nothing down.
    mouse(first, QEvent::MouseButtonPress, centre, Qt::ControlModifier);
    ASSERT_EQ(rig.panel().pinDragFrom(), 0);
    mouse(first, QEvent::MouseMove, onThird, Qt::ControlModifier);
    // The keys go to the window, not to a text field.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    typeKey(rig.app->window(), Qt::Key_Escape);
    EXPECT_EQ(rig.panel().pinDragFrom(), -1);
    mouse(first, QEvent::MouseButtonRelease, onThird, Qt::NoModifier);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    EXPECT_EQ(pins::keys(rig.track()), moved);
    // Dropped on its own place: no step either.
    mouse(first, QEvent::MouseButtonPress, centre, Qt::ControlModifier);
    mouse(first, QEvent::MouseButtonRelease, centre, Qt::ControlModifier);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
}

TEST(SoundPanelWindow, TallPinsScrollAboveTheSearchFieldWithAFadeWhereMoreLies) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    const std::vector<std::string> keys = knobKeys(rig.state());
    ASSERT_GE(keys.size(), std::size_t(kMaxPins));
    pins::setKeys(rig.track(), pins::Keys(keys.begin(), keys.begin() + kMaxPins));
    rig.app->refresh();
    ASSERT_EQ(rig.panel().pinCount(), kMaxPins);
    QScrollArea* scroll = rig.views().scroll();
    ASSERT_TRUE(scroll && scroll->isVisible());
    QWidget* document = rig.views().document();
    // The Pins stop 8 points under the panel's last 34: they never run under the search field.
    const QRect frame = scroll->geometry();
    const QRect search = rig.app->controlWidget(2742)->geometry();
    EXPECT_EQ(frame.bottom() + 1, search.top());
    const layout::Rect screen = layout::screenInPanel(rig.app->frames().soundPanel);
    EXPECT_GE(frame.top(), int(screen.y + screen.height));
    EXPECT_GT(document->height(), scroll->viewport()->height());
    EXPECT_EQ(document->height(), int(std::ceil(rig.panel().placed().contentHeight + 8)));
    // Every knob, caption and field scrolls with the document; the last Pin lies below the view.
    QWidget* last = rig.views().pinKnob(kMaxPins - 1);
    EXPECT_EQ(last->parentWidget(), document);
    EXPECT_EQ(rig.app->knobs()[0]->parentWidget(), document);
    EXPECT_EQ(rig.app->labels().at(800)->parentWidget(), document);
    EXPECT_EQ(rig.app->controlWidget(800)->parentWidget(), document);
    EXPECT_EQ(rig.app->controlWidget(3268 + kMaxPins - 1)->parentWidget(), document);
    EXPECT_GT(last->y(), scroll->viewport()->height());

    // At the top only the foot fades; the wheel scrolls, and then the top fades too.
    ui::EdgeFade* fade = ui::EdgeFade::of(scroll);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->qaStrengths().first, 0);
    EXPECT_GT(fade->qaStrengths().second, 0);
    wheel(scroll->viewport(), 2);
    const int scrolled = scroll->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    EXPECT_GT(fade->qaStrengths().first, 0);
    savePanelGrab(rig.app->window(), "sound_panel_pins_scrolled_dark.png");
    ui::setLightAppearance(true);
    rig.app->refresh();
    savePanelGrab(rig.app->window(), "sound_panel_pins_scrolled_light.png");
    ui::setLightAppearance(false);
    rig.app->refresh();
    // A refresh keeps the place; at the foot nothing fades there.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_EQ(fade->qaStrengths().second, 0);
    // Alt+Q gives the keys to Pin 1 and brings it into view.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    QKeyEvent altQ(QEvent::KeyPress, Qt::Key_Q, Qt::AltModifier, "q");
    QApplication::sendEvent(rig.app->window(), &altQ);
    EXPECT_TRUE(rig.app->knobs()[0]->hasFocus());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);

    // Few Pins fit: nothing to scroll, no fade.
    pins::setKeys(rig.track(), pins::Keys(keys.begin(), keys.begin() + 3));
    rig.app->refresh();
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(fade->qaStrengths(), std::make_pair(0.0, 0.0));
}

TEST(SoundPanelWindow, PinCaptionsFromTheFifthAreDragLabelsGreyedWithTheirFieldsAndTipped) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    const std::vector<std::string> keys = knobKeys(rig.state());
    ASSERT_GE(keys.size(), 6u);
    pins::setKeys(rig.track(), pins::Keys(keys.begin(), keys.begin() + 6));
    rig.app->refresh();
    ASSERT_EQ(rig.panel().pinCount(), 6);
    auto* caption = dynamic_cast<ui::ScrubLabel*>(rig.app->labels().at(3272));
    ASSERT_TRUE(caption);
    ASSERT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->parentWidget(), rig.views().document());
    EXPECT_EQ(caption->text().toStdString(), rig.panel().pinSlots()[4].label);
    QWidget* knob5 = rig.views().pinKnob(4);
    EXPECT_EQ(caption->x(), knob5->x());
    EXPECT_LT(caption->geometry().bottom(), knob5->y());
    // The field under it carries its field hint as its tip.
    auto* field = dynamic_cast<ui::InstrumentField*>(rig.app->controlWidget(3272));
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->tip().empty());
    EXPECT_EQ(field->tip(), rig.app->noteFields().fieldHint(3272));

    // A sideways drag moves Pin 5's parameter as one undo step, from where it started.
    const int code = rig.app->bridge().parameterCode(2472);
    ASSERT_EQ(code, rig.panel().pinSlots()[4].code);
    const float before = rig.app->bridge().rawValue(code);
    const std::size_t undo = rig.state().undoStack.size();
    const double dx = before > 0.5f ? -40 : 40;
    mouse(caption, QEvent::MouseButtonPress, {30, 5}, Qt::NoModifier);
    mouse(caption, QEvent::MouseMove, {30 + dx / 2, 5}, Qt::NoModifier);
    mouse(caption, QEvent::MouseMove, {30 + dx, 5}, Qt::NoModifier);
    mouse(caption, QEvent::MouseButtonRelease, {30 + dx, 5}, Qt::NoModifier);
    const float dragged = rig.app->bridge().rawValue(code);
    EXPECT_NE(dragged, before);
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);
    // A click gives Pin 5's knob the keys; a double-click resets it in one more step.
    mouse(caption, QEvent::MouseButtonPress, {30, 5}, Qt::NoModifier);
    mouse(caption, QEvent::MouseButtonRelease, {30, 5}, Qt::NoModifier);
    EXPECT_TRUE(knob5->hasFocus());
    mouse(caption, QEvent::MouseButtonPress, {30, 5}, Qt::NoModifier);
    mouse(caption, QEvent::MouseButtonRelease, {30, 5}, Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(30, 5), caption->mapToGlobal(QPointF(30, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &twice);
    mouse(caption, QEvent::MouseButtonRelease, {30, 5}, Qt::NoModifier);
    EXPECT_EQ(rig.state().undoStack.size(), undo + 2);
    EXPECT_FLOAT_EQ(rig.app->bridge().rawValue(code),
                    layers::defaultValue(rig.state().project, rig.state().track, rig.state().pad, code));

    // While a Macro maps, a Pin of another Macro cannot turn: its field and caption grey out.
    std::string why;
    ASSERT_GE(macros::add(rig.state().project, rig.state().track, "ONE", false, 0, why), 0) << why;
    ASSERT_GE(macros::add(rig.state().project, rig.state().track, "TWO", false, 0, why), 0) << why;
    pins::Keys withMacro(keys.begin(), keys.begin() + 4);
    withMacro.push_back("TWO");
    pins::setKeys(rig.track(), withMacro);
    rig.app->refresh();
    EXPECT_TRUE(caption->targetEnabled());
    rig.app->params().map()->toggleMap(0);
    rig.app->refresh();
    ASSERT_EQ(rig.state().mapMacro, 0);
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(caption->targetEnabled());
    rig.app->params().endMap();
    rig.app->refresh();
    EXPECT_TRUE(caption->targetEnabled());
}

TEST(SoundPanelWindow, MacroPinsCarryMapGlyphsLinkMarksAndTheAddButtonUnderThePins) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    // Pin 2 is a parameter a Macro may move.
    std::vector<std::string> keys = knobKeys(rig.state());
    const param::Info* moved = nullptr;
    for (const paramlist::Row& row : paramlist::rows(rig.state().project, rig.state().track))
        if (!moved && rig.app->macroValues().mappable(row.code) &&
            std::find(keys.begin(), keys.end(), row.key) != keys.end()) {
            moved = knobs::registryInfo(row.code);
            keys.erase(std::find(keys.begin(), keys.end(), row.key));
            keys.insert(keys.begin() + 1, row.key);
        }
    ASSERT_TRUE(moved);
    ASSERT_GE(keys.size(), 5u);
    std::string why;
    const int air = macros::add(rig.state().project, rig.state().track, "AIR", false, 0.5f, why);
    ASSERT_GE(air, 0) << why;
    // AIR moves the parameter of Pin 2; Pins 3 and 6 show Macros.
    ASSERT_TRUE(macros::map(rig.state().project, rig.state().track, air, *moved, 0, 0.2f, NAN, 0, 1, why)) << why;
    const int body = macros::add(rig.state().project, rig.state().track, "BODY", false, 0, why);
    ASSERT_GE(body, 0) << why;
    pins::setKeys(rig.track(), pins::Keys{keys[0], keys[1], "AIR", keys[2], keys[3], "BODY"});
    rig.app->refresh();
    ASSERT_EQ(rig.panel().pinCount(), 6);
    ui::PanelDocument* document = rig.views().document();
    for (int i = 0; i < 6; ++i) {
        QWidget* glyph = rig.views().mapGlyph(i);
        EXPECT_EQ(glyph && glyph->isVisible(), i == 2 || i == 5) << i;
    }
    auto* glyph = dynamic_cast<ui::MacroGlyph*>(rig.views().mapGlyph(5));
    ASSERT_TRUE(glyph);
    const QRectF cell = document->cell(5);
    EXPECT_EQ(glyph->parentWidget(), document);
    EXPECT_EQ(glyph->geometry(), QRect(int(std::lround(cell.right() - 17)), int(std::lround(cell.top() + 3)), 14, 14));
    EXPECT_EQ(glyph->accessibleName().toStdString(), "Map BODY");
    EXPECT_EQ(document->linked(1), true);
    for (int i : {0, 2, 3, 4, 5}) EXPECT_FALSE(document->linked(i)) << i;

    // The glyph's press maps BODY, lit, after the event; a second press finishes.
    mouse(glyph, QEvent::MouseButtonPress, {7, 7}, Qt::NoModifier);
    mouse(glyph, QEvent::MouseButtonRelease, {7, 7}, Qt::NoModifier);
    EXPECT_TRUE(rig.spin([&] { return rig.state().mapMacro == body; }, 5));
    EXPECT_TRUE(glyph->lit());
    EXPECT_FALSE(dynamic_cast<ui::MacroGlyph*>(rig.views().mapGlyph(2))->lit());
    savePanelGrab(rig.views().scroll(), "sound_panel_macro_cells_dark.png");
    ui::setLightAppearance(true);
    rig.app->refresh();
    savePanelGrab(rig.views().scroll(), "sound_panel_macro_cells_light.png");
    ui::setLightAppearance(false);
    rig.app->refresh();
    mouse(glyph, QEvent::MouseButtonPress, {7, 7}, Qt::NoModifier);
    mouse(glyph, QEvent::MouseButtonRelease, {7, 7}, Qt::NoModifier);
    EXPECT_TRUE(rig.spin([&] { return rig.state().mapMacro == -1; }, 5));
    EXPECT_FALSE(glyph->lit());
    EXPECT_EQ(rig.app->hintText(), "BODY: nothing mapped");

    // "+ Macro" sits 6 under the grid, enabled; a click adds MACRO1, pinned, as one step.
    auto* add = dynamic_cast<ui::InstrumentButton*>(rig.views().addMacroButton());
    ASSERT_TRUE(add);
    ASSERT_TRUE(add->isVisible());
    const PinsPlace& placed = rig.panel().placed();
    const double grid = placed.grid.rows * placed.grid.rowHeight + 6.0 * (placed.grid.rows - 1);
    EXPECT_EQ(add->geometry(), QRect(0, int(std::lround(grid + 6)), 76, 20));
    EXPECT_EQ(add->title(), "+ Macro");
    EXPECT_TRUE(add->isEnabled());
    const std::size_t steps = rig.state().undoStack.size();
    click(add);
    EXPECT_EQ(rig.track().macroCount, 3);
    EXPECT_EQ(macros::name(rig.track(), 2), "MACRO1");
    EXPECT_TRUE(pins::pinned(rig.track(), "MACRO1"));
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    rig.app->params().closeList(true);
    rig.app->refresh();
    ASSERT_EQ(rig.panel().pinCount(), 7);
    EXPECT_TRUE(rig.views().mapGlyph(6) && rig.views().mapGlyph(6)->isVisible());
    // At 16 Macros it is disabled with the limit tip.
    while (rig.track().macroCount < kMaxMacros)
        ASSERT_GE(macros::add(rig.state().project, rig.state().track,
                              "M" + std::to_string(int(rig.track().macroCount)), false, 0, why),
                  0)
            << why;
    rig.app->refresh();
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->tip(), "+ Macro\nA sound holds at most 16 Macros.\nRemove one to add another.");

    // A send bus: no glyph, no "+ Macro".
    rig.app->openBus(0);
    rig.app->refresh();
    EXPECT_FALSE(add->isVisible());
    for (int i = 0; i < rig.views().glyphCount(); ++i) EXPECT_FALSE(rig.views().mapGlyph(i)->isVisible()) << i;
}

TEST(SoundPanelWindow, AMacroKnobOnTheScreenLightsItsTargetsInThePicture) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    rig.initAnalogTrack();
    std::string why;
    const int m = macros::add(rig.state().project, rig.state().track, "TONE", false, 0, why);
    ASSERT_GE(m, 0) << why;
    const param::Info* cutoff = param::find("cutoff");
    ASSERT_TRUE(cutoff);
    ASSERT_TRUE(macros::map(rig.state().project, rig.state().track, m, *cutoff, 0, 0.2f, NAN, 0, 1, why)) << why;
    rig.app->refresh();
    const MacroPicture expected = macroPicture(rig.state().project, rig.state().track, m);
    ASSERT_NE(expected.moved, 0);

    // The Macro's knob takes the screen: the picture of its target, its ink highlighted.
    rig.app->touchScreen(knobs::kFirstMacroCode + m);
    rig.app->presentScreen(true);
    EXPECT_EQ(rig.state().macroLit, m);
    const display::State& shown = rig.app->presenter().lastState();
    EXPECT_EQ(shown.highlightMask, expected.moved);
    EXPECT_EQ(shown.page, expected.found ? expected.picture.page : 0);
    // Another knob takes it: nothing lit.
    rig.app->touchScreen(1000 + cutoff->id);
    rig.app->presentScreen(true);
    EXPECT_EQ(rig.state().macroLit, -1);
    EXPECT_EQ(rig.app->presenter().lastState().highlightMask, 0);
    // No Macro is lit with a bus on screen.
    rig.app->touchScreen(knobs::kFirstMacroCode + m);
    rig.app->openBus(0);
    rig.app->presentScreen(true);
    EXPECT_EQ(rig.state().macroLit, -1);
}

}  // namespace kelvo::app
