// The face's menus and the sound side in the launched app, offscreen on the null audio device: the
// send-effect and Move-kind menus as single undo steps, the Follow light, a grip drag on the
// screen (Shift a fifth as far), and a knob turned while recording armed writes its Lane, closes
// one undo step at the loop restart and shows the automated ring.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/bus_panel.h"
#include "app/kelvo_controller.h"
#include "app/macro_values.h"
#include "app/move_slots.h"
#include "app/stored_settings.h"
#include "app_window.h"
#include "audio/library.h"
#include "edit/workspace.h"
#include "engine/engine.h"
#include "model/defaults.h"
#include "sound/knobs.h"
#include "sound/layers.h"
#include "sound/macros.h"
#include "sound/pictures.h"
#include "sound/sendfx.h"
#include "support/unique_folder.h"
#include "support/window_events.h"
#include "ui/controls.h"
#include "ui/knob.h"
#include "ui/screen_view.h"
#include "ui/widget_kit.h"

namespace kelvo::app {
namespace face_rest_test {

using test::click;

struct RestRig : app_window::AppWindow {
    RestRig() : AppWindow("tarvel-facerest-") { launch(1200, 900); }
    std::size_t undos() { return app->state().undoStack.size(); }
};

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held, Qt::KeyboardModifiers keys = {}) {
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      keys);
    QApplication::sendEvent(w, &event);
}

// The action titled `title` in the menu, or in one of its submenus when `within` names one.
QAction* item(QMenu* menu, const std::string& title, const std::string& within = {}) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions()) {
        if (!within.empty()) {
            if (a->menu() && a->text().toStdString() == within) return item(a->menu(), title);
        } else if (a->text().toStdString() == title) {
            return a;
        }
    }
    return nullptr;
}

std::vector<float> tone(std::size_t frames) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) x[i] = 0.5f * float(std::sin(2 * M_PI * 220 * double(i) / 48000));
    return x;
}

// Reduced motion on for one test, off again after it.
struct ReducedMotion {
    ReducedMotion() { setReducedMotion(true); }
    ~ReducedMotion() { setReducedMotion(false); }
    ReducedMotion(const ReducedMotion&) = delete;
    ReducedMotion& operator=(const ReducedMotion&) = delete;
};

QPoint globalCentre(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

}  // namespace face_rest_test

using namespace face_rest_test;

TEST(FaceRest, TheSendEffectMenuChangesTheBusEffectAsOneUndoStep) {
    RestRig rig;
    ASSERT_TRUE(rig.app);
    rig.app->action(216);
    ASSERT_EQ(rig.app->state().bus, 0);
    EXPECT_EQ(rig.app->editing().laneKind, 2) << "an open bus shows a band of its targets";
    EXPECT_GE(rig.app->editing().laneTarget, 64);
    EXPECT_EQ(rig.app->moveTypeMenu(), nullptr) << "no Move is open";

    const FxType before = sendfx::typeOf(rig.app->state().project, 0);
    ASSERT_NE(before, FxType::HALL);
    QMenu* menu = rig.app->busTypeMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title().toStdString(), "Send effect");
    // Six types, each a submenu, then OFF.
    int submenus = 0;
    for (QAction* a : menu->actions()) submenus += a->menu() != nullptr;
    EXPECT_EQ(submenus, 6);
    QAction* booth = item(menu, "Booth", "Hall");
    ASSERT_TRUE(booth);
    const std::size_t undos = rig.undos();
    booth->trigger();
    EXPECT_EQ(sendfx::typeOf(rig.app->state().project, 0), FxType::HALL);
    EXPECT_EQ(sendfx::presetOf(rig.app->state().project, 0), 1);
    EXPECT_EQ(rig.undos(), undos + 1);
    EXPECT_EQ(rig.app->hintText(), "Pins back to the HALL's");
    delete menu;

    // Now checked; choosing it again changes nothing and leaves no step.
    menu = rig.app->busTypeMenu();
    booth = item(menu, "Booth", "Hall");
    ASSERT_TRUE(booth);
    EXPECT_TRUE(booth->isChecked());
    booth->trigger();
    EXPECT_EQ(rig.undos(), undos + 1);
    delete menu;

    rig.app->projectUndo(false);
    EXPECT_EQ(sendfx::typeOf(rig.app->state().project, 0), before);

    // The Draft knobs' fields commit under 3300..3303 too: a typed text is never a preset.
    ActionSender typed;
    typed.tag = kSendPresetTagFirst + 32 * 2;
    typed.textField = true;
    typed.text = "1";
    rig.app->action(typed);
    EXPECT_EQ(sendfx::typeOf(rig.app->state().project, 0), before);
    // Pressed, the same number is HALL's first preset.
    rig.app->action(kSendPresetTagFirst + 32 * 2);
    EXPECT_EQ(sendfx::typeOf(rig.app->state().project, 0), FxType::HALL);
}

TEST(FaceRest, ABusLeftWithChangedValuesOffersThemAsYouLeftThem) {
    RestRig rig;
    ASSERT_TRUE(rig.app);
    rig.app->action(217);
    ASSERT_EQ(rig.app->state().bus, 1);
    Project& p = rig.app->state().project;
    ASSERT_TRUE(sendfx::load(p, 1, FxType::DELAY, 2));
    p.sends[1].delay.feedback = p.sends[1].delay.feedback > 0.5f ? 0.1f : 0.9f;
    ASSERT_TRUE(sendfx::changed(p, 1));
    const SendEffectMenu model = sendEffectMenu(p, 1);
    ASSERT_EQ(model.types.size(), 6u);
    const SendTypeEntry& delay = model.types[0];
    ASSERT_GE(delay.items.size(), 2u);
    EXPECT_EQ(delay.items[0].tip, "As you left it");
    EXPECT_EQ(delay.items[0].tag, kSendPresetTagFirst + kSendLeftPreset);
    EXPECT_EQ(delay.items[0].title.substr(delay.items[0].title.size() - 4), " \xE2\x80\xA2");
    EXPECT_LT(delay.items[1].tag, 0) << "a separator";
    for (std::size_t i = 2; i < delay.items.size(); ++i) EXPECT_FALSE(delay.items[i].checked) << i;

    // Switched away and back through that item: the changed values come back, one step each.
    const float left = p.sends[1].delay.feedback;
    rig.app->loadBusPreset(2, 0);
    EXPECT_EQ(sendfx::typeOf(rig.app->state().project, 1), FxType::HALL);
    const std::size_t undos = rig.undos();
    rig.app->faceMenuChose(kSendPresetTagFirst + kSendLeftPreset);
    EXPECT_EQ(sendfx::typeOf(rig.app->state().project, 1), FxType::DELAY);
    EXPECT_EQ(rig.app->state().project.sends[1].delay.feedback, left);
    EXPECT_EQ(rig.undos(), undos + 1);
    rig.app->faceMenuChose(kSendPresetTagFirst + kSendLeftPreset);
    EXPECT_EQ(rig.undos(), undos + 1) << "already DELAY: nothing changes";
}

TEST(FaceRest, AMoveKindMenuItemChangesTheMoveKeepingOthersKindsOut) {
    RestRig rig;
    ASSERT_TRUE(rig.app);
    rig.app->action(kAddMoveTag);
    rig.app->action(kAddMoveTag);
    Project& p = rig.app->state().project;
    ASSERT_EQ(movesInUse(p), 2);
    const int open = rig.app->state().move;
    ASSERT_GE(open, 0);
    EXPECT_EQ(rig.app->editing().laneKind, 3);
    EXPECT_EQ(rig.app->editing().laneTarget, moveTarget(p, open));
    const int other = moveTarget(p, open == 0 ? 1 : 0);

    QMenu* menu = rig.app->moveTypeMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 12);
    for (int k = 0; k < 12; ++k) {
        QAction* a = menu->actions()[k];
        EXPECT_EQ(a->isChecked(), k == moveTarget(p, open)) << k;
        EXPECT_EQ(a->isEnabled(), k != other) << k;
    }
    const std::size_t undos = rig.undos();
    menu->actions()[5]->trigger();
    EXPECT_EQ(moveTarget(rig.app->state().project, open), 5);
    EXPECT_EQ(rig.app->editing().laneTarget, 5);
    EXPECT_EQ(rig.undos(), undos + 1);
    delete menu;

    // The other slot's kind is refused through the dispatcher's tag as well.
    rig.app->action(kMoveKindTagFirst + other);
    EXPECT_EQ(moveTarget(rig.app->state().project, open), 5);
    EXPECT_EQ(rig.undos(), undos + 1);

    // Closing the bus gives the Track its band back.
    rig.app->action(200);
    EXPECT_EQ(rig.app->state().bus, -1);
    EXPECT_EQ(rig.app->editing().laneKind, 0);
}

TEST(FaceRest, FollowTogglesItsLight) {
    RestRig rig;
    ASSERT_TRUE(rig.app);
    auto* follow = dynamic_cast<ui::InstrumentButton*>(rig.widget(924));
    ASSERT_TRUE(follow && follow->isVisible());
    const bool was = rig.app->editing().followPlayback;
    EXPECT_EQ(follow->lit(), was);
    click(follow);
    EXPECT_EQ(rig.app->editing().followPlayback, !was);
    EXPECT_EQ(follow->lit(), !was);
    click(follow);
    EXPECT_EQ(follow->lit(), was);
}

TEST(FaceRest, TheRecordButtonsMenuChoosesWhatIsRecorded) {
    RestRig rig;
    ASSERT_TRUE(rig.app);
    QMenu* menu = rig.app->recordMenu();
    ASSERT_TRUE(menu && menu->actions().size() == 2);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Record notes");
    menu->actions()[0]->trigger();
    EXPECT_FALSE(rig.app->state().recordNotes);
    EXPECT_EQ(rig.app->hintText(), "● records knob moves only");
    delete menu;
    menu = rig.app->recordMenu();
    EXPECT_FALSE(menu->actions()[1]->isEnabled()) << "the last one on cannot be switched off";
    delete menu;
    EXPECT_EQ(rig.widget(3)->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST(FaceRest, AShiftGripDragOnTheScreenMovesAFifthAsFar) {
    RestRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.spin([&] { return dynamic_cast<Engine*>(rig.app->audio().engine()) != nullptr; }, 20));
    // A melodic SAMPLER Track with a Sample in the engine: its screen shows the four handles.
    auto* engine = dynamic_cast<Engine*>(rig.app->audio().engine());
    rig.app->samples().sync(engine, rig.app->state().project);
    LibraryEntry entry;
    rig.app->samples().addNow(face_rest_test::tone(24000), 48000, "Grip",
                              [&](bool ok, const LibraryEntry& e, const std::string&) {
                                  if (ok) entry = e;
                              });
    ASSERT_FALSE(sample::isZero(entry.hash));
    Project& p = rig.app->state().project;
    p.tracks[0] = defaultTrack(TrackKind::MELODIC);
    setSynthKind(p.tracks[0], SynthKind::SAMPLER);
    p.tracks[0].sampleHash = entry.hash;
    p.tracks[0].engineParams = {0.2f, 0, 0, 0.8f};
    rig.app->state().pendingSubmit = true;
    rig.app->refresh();
    // The engine takes the Sample on its own thread.
    ASSERT_TRUE(rig.spin(
        [&] {
            rig.app->samples().sync(engine, p);
            const display::SampleView* view = rig.app->samples().view(engine, p, 0);
            return view && view->status == 2;
        },
        20))
        << "the Sample is in the engine";
    rig.app->presentScreen(true);

    auto* screen = dynamic_cast<ui::InstrumentScreen*>(rig.app->screenView());
    ASSERT_TRUE(screen && screen->isVisible());
    // The Start handle: the first point along the middle whose grip is 1.
    QPointF at(-1, -1);
    for (int x = 0; x < screen->width() && at.x() < 0; ++x) {
        const auto [dx, dy] = screen->device(QPointF(x, screen->height() * 0.6));
        if (rig.app->gripAt(float(dx), float(dy)) == 1) at = QPointF(x + 1, screen->height() * 0.6);
    }
    if (at.x() < 0)
        for (int y = 0; y < screen->height(); y += 10)
            for (int x = 0; x < screen->width(); x += 10) {
                const auto [dx, dy] = screen->device(QPointF(x, y));
                if (const int g = rig.app->gripAt(float(dx), float(dy))) std::printf("grip %d at %d,%d\n", g, x, y);
            }
    ASSERT_GE(at.x(), 0) << "no Start handle on the screen " << screen->width() << "x" << screen->height();

    auto drag = [&](Qt::KeyboardModifiers keys) {
        const float start = rig.app->state().project.tracks[0].engineParams[0];
        send(screen, QEvent::MouseButtonPress, at, Qt::LeftButton, keys);
        send(screen, QEvent::MouseMove, at + QPointF(20, 0), Qt::LeftButton, keys);
        send(screen, QEvent::MouseMove, at + QPointF(40, 0), Qt::LeftButton, keys);
        send(screen, QEvent::MouseButtonRelease, at + QPointF(40, 0), Qt::NoButton, keys);
        return double(rig.app->state().project.tracks[0].engineParams[0] - start);
    };
    const std::size_t undos = rig.undos();
    const double plain = drag(Qt::NoModifier);
    EXPECT_GT(plain, 0.01);
    EXPECT_EQ(rig.undos(), undos + 1) << "one drag, one undo step";
    rig.app->projectUndo(false);
    EXPECT_FLOAT_EQ(rig.app->state().project.tracks[0].engineParams[0], 0.2f);
    const double fine = drag(Qt::ShiftModifier);
    EXPECT_NEAR(fine, plain / 5, 0.002);
    EXPECT_EQ(rig.undos(), undos + 1);

    // A sound whose top knob does nothing now (an ANALOG with OSC B off, else an ORGAN on its
    // drawbars): touching that knob says why.
    int slot = -1;
    for (SynthKind kind : {SynthKind::ANALOG, SynthKind::ORGAN}) {
        p.tracks[0] = defaultTrack(TrackKind::MELODIC);
        setSynthKind(p.tracks[0], kind);
        p.tracks[0].oscBLevel = 0;
        p.tracks[0].analogMode = 1;
        for (int k = 0; k < 4 && slot < 0; ++k) {
            const int code = rig.app->bridge().parameterCode(k);
            if (code >= 0 && layers::inactive(p, 0, code, 0).label) slot = k;
        }
        if (slot >= 0) break;
    }
    ASSERT_GE(slot, 0) << "no top knob is inactive";
    rig.app->knobTouched(slot);
    EXPECT_EQ(rig.app->currentKnobCode(), rig.app->bridge().parameterCode(slot));
    EXPECT_NE(rig.app->hintText().find(": does nothing while"), std::string::npos) << rig.app->hintText();
    EXPECT_EQ(rig.app->hintKind(), 1);
    auto* knob = dynamic_cast<ui::Knob*>(rig.app->knobs()[std::size_t(slot)].data());
    ASSERT_TRUE(knob);
    EXPECT_TRUE(knob->inactive());
}

TEST(FaceRest, AKnobTurnedWhileRecordingWritesItsLaneAndShowsTheAutomatedRing) {
    RestRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.spin([&] { return rig.app->audio().engine() != nullptr; }, 20));
    // A one-beat loop at 240 BPM restarts every quarter second.
    Project& p = rig.app->state().project;
    p.bpm = 240;
    p.loopFrom = 0;
    p.loopTo = 4;
    rig.app->state().loopOn = true;
    rig.app->state().pendingSubmit = true;
    ASSERT_FALSE(rig.app->knobs().empty());
    auto* knob = dynamic_cast<ui::Knob*>(rig.app->knobs()[0].data());
    ASSERT_TRUE(knob);
    // The sound panel places the top knobs; here the knob gets a frame of its own.
    knob->setGeometry(600, 420, 56, 56);
    knob->show();
    // The first melodic Track, whose first knob is automatable.
    int track = 0;
    while (track < p.trackCount && p.tracks[std::size_t(track)].kind != std::uint8_t(TrackKind::MELODIC)) ++track;
    ASSERT_LT(track, int(p.trackCount));
    rig.app->action(200 + track);
    const int code = rig.app->bridge().parameterCode(0);
    ASSERT_GE(code, 0);
    const int target = knobs::target(p, code, track);
    ASSERT_GE(target, 0) << "code " << code;
    ASSERT_LT(knobs::automationLane(p, track, target), 0);

    auto* record = dynamic_cast<ui::InstrumentButton*>(rig.widget(3));
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->ink().has_value());
    click(record);
    ASSERT_TRUE(rig.app->state().liveInput);
    EXPECT_TRUE(record->ink().has_value()) << "armed, the button is inked red";
    click(rig.widget(1));
    ASSERT_TRUE(rig.spin([&] { return rig.app->passes().knobsRecording() && rig.app->state().passActive; }, 20));
    const std::size_t undos = rig.undos();

    // Press, turn over a few ticks while the transport plays, let go.
    const QPointF centre(28, 28);
    send(knob, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    EXPECT_EQ(rig.app->currentKnobCode(), code);
    for (int i = 1; i <= 6; ++i) {
        send(knob, QEvent::MouseMove, centre - QPointF(0, 6 * i), Qt::LeftButton);
        rig.spin([] { return false; }, 0.06);
    }
    send(knob, QEvent::MouseButtonRelease, centre - QPointF(0, 36), Qt::NoButton);
    ASSERT_TRUE(rig.spin([&] { return rig.app->hintText() == "Recorded the knob moves"; }, 20)) << rig.app->hintText();
    EXPECT_EQ(rig.app->hintTag(), 3);
    const int lane = knobs::automationLane(rig.app->state().project, track, target);
    ASSERT_GE(lane, 0);
    EXPECT_GE(rig.app->state().project.lanes[std::size_t(workspace::laneSlot(track, lane))].count, 2)
        << "points 1/16 Step apart";
    EXPECT_EQ(rig.undos(), undos + 1) << "the whole pass is one undo step";

    // Stopped, the knob shows its Lane.
    click(rig.widget(2));
    rig.app->refresh();
    EXPECT_EQ(knob->ring(), 3);
}

TEST(FaceRest, AKnobAMacroMovesShowsItsLinkAndItsFieldReadsOwnThenPlays) {
    RestRig rig;
    ASSERT_TRUE(rig.app);
    ControllerState& s = rig.app->state();
    Project& p = s.project;
    int track = 0;
    while (track < p.trackCount && p.tracks[std::size_t(track)].kind != std::uint8_t(TrackKind::MELODIC)) ++track;
    ASSERT_LT(track, int(p.trackCount));
    rig.app->action(200 + track);
    // The first top knob a Macro may move.
    int slot = -1, pad = 0;
    const param::Info* info = nullptr;
    for (int k = 0; k < 4 && !info; ++k) {
        info = rig.app->macroValues().macroTargetInfo(rig.app->bridge().parameterCode(k), &pad);
        if (info) slot = k;
    }
    ASSERT_TRUE(info);
    const int code = rig.app->bridge().parameterCode(slot);
    std::string why;
    const int m = macros::add(p, track, "SWEEP", false, 1.0f, why);
    ASSERT_GE(m, 0) << why;
    ASSERT_TRUE(macros::map(p, track, m, *info, pad, 0.5f, std::nanf(""), 0, 1, why)) << why;
    rig.app->refresh();

    auto* knob = dynamic_cast<ui::Knob*>(rig.app->knobs()[std::size_t(slot)].data());
    ASSERT_TRUE(knob);
    TaggedControl* field = rig.app->controls().at(800 + slot);
    float own = 0, plays = 0;
    ASSERT_TRUE(rig.app->macroValues().macroLink(code, own, plays));
    EXPECT_NEAR(knob->linkFrom(), rig.app->bridge().normalize(code, own), 1e-6);
    EXPECT_NEAR(knob->linkTo(), rig.app->bridge().normalize(code, plays), 1e-6);
    const std::string ownText = rig.app->bridge().reading(code, own), playText = rig.app->bridge().reading(code, plays);
    ASSERT_NE(ownText, playText);
    // Wide enough, the field reads both; too narrow, the playing reading alone.
    QWidget* fieldView = rig.widget(800 + slot);
    fieldView->resize(300, fieldView->height());
    rig.app->refreshKnobs();
    EXPECT_EQ(field->text(), macroLinkText(ownText, playText));
    EXPECT_NE(field->text().find("\u2192"), std::string::npos);
    fieldView->resize(40, fieldView->height());
    rig.app->refreshKnobs();
    EXPECT_EQ(field->text(), shortLinkText(playText));

    // The Macro at rest moves nothing: the marks go and the field reads the value.
    ASSERT_TRUE(macros::setValue(p, track, m, 0));
    rig.app->refreshKnobs();
    if (!rig.app->macroValues().macroLink(code, own, plays) || own == plays) {
        EXPECT_EQ(field->text(), rig.app->bridge().parameterReading(slot));
    }
    ASSERT_TRUE(macros::remove(p, track, m));
    rig.app->refreshKnobs();
    EXPECT_EQ(knob->linkFrom(), -1);
    EXPECT_EQ(field->text(), rig.app->bridge().parameterReading(slot));
}

TEST(FaceRest, WithReducedMotionTheArmedRecordButtonStaysFullRedWhilePlaying) {
    RestRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.spin([&] { return rig.app->audio().engine() != nullptr; }, 20));
    auto* record = dynamic_cast<ui::InstrumentButton*>(rig.widget(3));
    ASSERT_TRUE(record);
    click(record);
    ASSERT_TRUE(rig.app->state().liveInput);
    click(rig.widget(1));
    ASSERT_TRUE(rig.spin([&] { return rig.app->state().telemetry.playing; }, 20));
    // The beat's flash fades the red between beats.
    EXPECT_TRUE(rig.spin([&] { return record->ink() && record->ink()->dark.alphaF() < 0.95; }, 5));
    {
        // The setting is read at launch; set mid-run, the button takes it at its next refresh,
        // which a count-in (the playhead parked) may hold back.
        ReducedMotion still;
        rig.app->refreshRecordButton();
        rig.spin([] { return false; }, 0.1);
        double lowest = 1;
        rig.spin(
            [&] {
                if (record->ink()) lowest = std::min(lowest, double(record->ink()->dark.alphaF()));
                return false;
            },
            1.2);
        EXPECT_TRUE(record->ink().has_value());
        EXPECT_GT(lowest, 0.99) << "no pulse";
    }
    click(rig.widget(2));
}

TEST(FaceRest, PointingAtAKnobShowsItsParameterAndItLingersHalfASecond) {
    RestRig rig;
    ASSERT_TRUE(rig.app);
    QWidget* window = rig.app->window();
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isActiveWindow());
    Project& p = rig.app->state().project;
    int track = 0;
    while (track < p.trackCount && p.tracks[std::size_t(track)].kind != std::uint8_t(TrackKind::MELODIC)) ++track;
    ASSERT_LT(track, int(p.trackCount));
    rig.app->action(200 + track);
    QWidget* knob = rig.app->knobs()[0];
    ASSERT_TRUE(knob);
    // The sound panel lays the top knob and its field out in the Pins' document; the window
    // is moved so the knob stands on the screen, where a pointer can reach it.
    ASSERT_FALSE(knob->visibleRegion().isEmpty());
    const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
    window->move(window->pos() + screenArea.center() - globalCentre(knob));
    QCoreApplication::processEvents();
    ASSERT_TRUE(screenArea.contains(globalCentre(knob)));
    const int code = rig.app->bridge().parameterCode(0);
    ASSERT_GE(code, 0);
    EXPECT_EQ(rig.app->parameterAtScreenPoint(globalCentre(knob).x(), globalCentre(knob).y()), code);
    // Its value field names the same parameter.
    QWidget* field = rig.widget(800);
    ASSERT_TRUE(field);
    ASSERT_FALSE(field->visibleRegion().isEmpty());
    EXPECT_EQ(rig.app->parameterAtScreenPoint(globalCentre(field).x(), globalCentre(field).y()), code);
    const QPoint away = globalCentre(rig.app->boardView());
    EXPECT_EQ(rig.app->parameterAtScreenPoint(away.x(), away.y()), -1);

    // The poll follows the pointer; off the knob the picture stays half a second.
    QCursor::setPos(globalCentre(knob));
    ASSERT_EQ(QCursor::pos(), globalCentre(knob));
    const double t = KelvoController::uptime() + 100;
    rig.app->screenHoverAt(t);
    EXPECT_EQ(rig.app->screenHover().shown, code);
    QCursor::setPos(away);
    EXPECT_FALSE(rig.app->screenHoverAt(t + 0.1));
    EXPECT_FALSE(rig.app->screenHoverAt(t + 0.4));
    EXPECT_EQ(rig.app->screenHover().shown, code);
    EXPECT_TRUE(rig.app->screenHoverAt(t + 0.7));
    EXPECT_EQ(rig.app->screenHover().shown, -1);

    // Back on the knob at once; a Draft mode opening lets go.
    QCursor::setPos(globalCentre(knob));
    EXPECT_TRUE(rig.app->screenHoverAt(t + 0.8));
    rig.app->state().modeOpening = true;
    EXPECT_TRUE(rig.app->screenHoverAt(t + 0.9));
    EXPECT_EQ(rig.app->screenHover().shown, -1);
    rig.app->state().modeOpening = false;
}

TEST(FaceRest, ATouchedKnobsPictureLendsTheKnobsItDrawsTheirInks) {
    RestRig rig;
    ASSERT_TRUE(rig.app);
    Project& p = rig.app->state().project;
    int track = 0;
    while (track < p.trackCount && p.tracks[std::size_t(track)].kind != std::uint8_t(TrackKind::MELODIC)) ++track;
    ASSERT_LT(track, int(p.trackCount));
    rig.app->action(200 + track);
    // A top knob whose parameter has a picture that draws it.
    int slot = -1;
    paramlist::Picture picture;
    for (int k = 0; k < 4 && slot < 0; ++k) {
        const int code = rig.app->bridge().parameterCode(k);
        picture = paramlist::picture(p, track, code);
        if (code >= 0 && paramlist::parameterPicture(picture) && paramlist::pictureInk(p, track, picture, code) > 0)
            slot = k;
    }
    ASSERT_GE(slot, 0);
    rig.app->knobTouched(slot);
    rig.app->presentScreen(true);
    EXPECT_GE(rig.app->screenHover().inks, 0);
    EXPECT_EQ(rig.app->screenHover().inked, picture);
    for (int k = 0; k < 4; ++k) {
        auto* knob = dynamic_cast<ui::Knob*>(rig.app->knobs()[std::size_t(k)].data());
        ASSERT_TRUE(knob);
        EXPECT_EQ(knob->ink(), paramlist::pictureInk(p, track, picture, rig.app->bridge().parameterCode(k))) << k;
    }
    auto* touched = dynamic_cast<ui::Knob*>(rig.app->knobs()[std::size_t(slot)].data());
    EXPECT_GT(touched->ink(), 0);

    // With a bus open no knob takes an ink.
    rig.app->action(216);
    rig.app->presentScreen(true);
    rig.app->refreshKnobs();
    for (const auto& knob : rig.app->knobs()) EXPECT_EQ(dynamic_cast<ui::Knob*>(knob.data())->ink(), 0);
}

}  // namespace kelvo::app
