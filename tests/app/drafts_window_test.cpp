// The Draft panel in the launched app, offscreen on the null audio device: the Idea tab opens a
// session on an example's open Clip, Roll changes the live Clip while the song under the Draft
// stays, Ctrl+Z walks the Draft's steps back to the original, closing the panel puts the Draft in
// as one undo step, a held backquote makes the heard Project the original, a mute click goes into
// the song, a typed CHANGE out of range is refused with its text, and the panel's views lie in
// the panel row under their tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <cstring>
#include <string>

#include "app/controller_drafts.h"
#include "app/controller_roll.h"
#include "app/kelvo_controller.h"
#include "draft_window.h"
#include "model/arena.h"
#include "support/window_events.h"

namespace kelvo::app {
namespace drafts_window_test {

using test::click;
using test::typeKey;

bool same(const Project& a, const Project& b) { return std::memcmp(&a, &b, sizeof(Project)) == 0; }

struct DraftRig : app_window::DraftWindow {
    DraftRig() : DraftWindow("tarvel-drafts-") {}
    // Keys reach the window's chain through the focused view, as the user's do.
    QWidget* keyTarget() {
        QWidget* roll = app->roll().rollView();
        roll->setFocus(Qt::OtherFocusReason);
        return roll;
    }
};

TEST(DraftsWindow, IdeaThenRollChangesTheLiveClipWhileTheBaselineStays) {
    DraftRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    const Project before = rig.state().project;
    QWidget* idea = rig.widget(2008);
    ASSERT_TRUE(idea);
    EXPECT_TRUE(idea->isVisible());
    rig.openIdea();
    ASSERT_TRUE(rig.session().active());
    EXPECT_TRUE(rig.state().modeActive);
    EXPECT_EQ(rig.session().draftPanel(), drafts::kModeIdea);

    // The panel's views lie in the panel row; the Roll button and the three knob cells show.
    const layout::Rect row = rig.app->frames().panelRow;
    QWidget* roll = rig.widget(2002);
    ASSERT_TRUE(roll);
    EXPECT_TRUE(roll->isVisible());
    EXPECT_GE(roll->x(), int(row.x));
    EXPECT_GE(roll->y(), int(row.y));
    EXPECT_LE(roll->geometry().bottom(), int(row.y + row.height));
    EXPECT_FALSE(rig.widget(2003)->isVisible());  // Sing is the Voice panel's

    click(roll);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.session().active());
    EXPECT_FALSE(same(rig.state().project, before)) << "Roll left the live Clip as it was";
    EXPECT_TRUE(same(rig.session().baseline(), before)) << "the song under the Draft moved";
    EXPECT_GE(rig.session().history().size(), 2u);
}

TEST(DraftsWindow, CtrlZWalksTheDraftBackToTheOriginalWithItsHint) {
    DraftRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    const Project before = rig.state().project;
    const std::size_t undoBefore = rig.state().undoStack.size();
    rig.openIdea();
    ASSERT_TRUE(rig.session().active());
    click(rig.widget(2002));
    click(rig.widget(2002));
    QCoreApplication::processEvents();
    ASSERT_GE(rig.session().historyAt(), 2u);
    QWidget* target = rig.keyTarget();
    while (rig.session().historyAt() > 0) {
        const std::size_t at = rig.session().historyAt();
        typeKey(target, Qt::Key_Z, Qt::ControlModifier, "z");
        QCoreApplication::processEvents();
        ASSERT_EQ(rig.session().historyAt(), at - 1) << "Ctrl+Z did not take one Draft step";
    }
    EXPECT_TRUE(rig.session().reachEquals(rig.state().project, before));
    EXPECT_NE(rig.app->hintText().find("The original"), std::string::npos) << rig.app->hintText();
    // The Draft's steps are its own: the song's history did not move.
    EXPECT_EQ(rig.state().undoStack.size(), undoBefore);
}

TEST(DraftsWindow, ClosingThePanelCommitsOneUndoStepThatRestoresTheOriginal) {
    DraftRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    const Project before = rig.state().project;
    const std::size_t undoBefore = rig.state().undoStack.size();
    rig.openIdea();
    click(rig.widget(2002));
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.session().draftDiffers());
    const Project drafted = rig.state().project;
    // The Idea tab again closes the panel: the Draft goes in.
    rig.openIdea();
    EXPECT_FALSE(rig.session().active());
    EXPECT_FALSE(rig.state().modeActive);
    EXPECT_EQ(rig.session().draftPanel(), drafts::kModeNone);
    EXPECT_TRUE(same(rig.state().project, drafted));
    ASSERT_EQ(rig.state().undoStack.size(), undoBefore + 1);
    rig.app->projectUndo(false);
    EXPECT_TRUE(same(rig.state().project, before));
}

TEST(DraftsWindow, HoldingBackquoteMakesTheHeardProjectTheOriginal) {
    DraftRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    const Project before = rig.state().project;
    rig.openIdea();
    click(rig.widget(2002));
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.session().draftDiffers());
    const Project& live = rig.state().project;
    EXPECT_EQ(&rig.app->heardProject(live), &live);
    QWidget* target = rig.keyTarget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_QuoteLeft, Qt::NoModifier, "`");
    QApplication::sendEvent(target, &press);
    EXPECT_TRUE(rig.session().hearOriginal());
    EXPECT_TRUE(rig.session().reachEquals(rig.app->heardProject(live), before));
    EXPECT_NE(rig.app->hintText().find("release ` for the Draft"), std::string::npos) << rig.app->hintText();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_QuoteLeft, Qt::NoModifier, "`");
    QApplication::sendEvent(target, &release);
    EXPECT_FALSE(rig.session().hearOriginal());
    EXPECT_EQ(&rig.app->heardProject(live), &live);
}

TEST(DraftsWindow, AMuteClickGoesIntoTheSongNotTheDraft) {
    DraftRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    const int track = rig.state().track;
    rig.openIdea();
    click(rig.widget(2002));
    QCoreApplication::processEvents();
    const std::size_t steps = rig.session().history().size();
    const std::size_t undoBefore = rig.state().undoStack.size();
    const bool muted = rig.state().project.tracks[std::size_t(track)].mute;
    click(rig.widget(400 + track));
    QCoreApplication::processEvents();
    rig.spin([&] { return rig.session().active(); }, 2);
    EXPECT_EQ(rig.session().baseline().tracks[std::size_t(track)].mute, !muted);
    EXPECT_EQ(rig.state().undoStack.size(), undoBefore + 1) << "the mute is not one undo step of the song";
    EXPECT_EQ(rig.session().history().size(), steps) << "the mute became a Draft step";
}

TEST(DraftsWindow, AnotherTracksRowAppliesTheDraftWithItsHintAndSelectsIt) {
    DraftRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    const int track = rig.state().track;
    const int other = track == 0 ? 1 : 0;
    const std::size_t undoBefore = rig.state().undoStack.size();
    rig.openIdea();
    click(rig.widget(2002));
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.session().draftDiffers());
    const Project drafted = rig.state().project;
    // The current Track's row does nothing; another one leaves the panel, the Draft put in.
    click(rig.widget(200 + track));
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.session().active());
    click(rig.widget(200 + other));
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.session().active());
    EXPECT_EQ(rig.session().draftPanel(), drafts::kModeNone);
    EXPECT_EQ(rig.state().track, other);
    EXPECT_EQ(rig.app->hintText().rfind("Applied", 0), 0u) << rig.app->hintText();
    EXPECT_EQ(rig.state().undoStack.size(), undoBefore + 1);
    EXPECT_TRUE(rig.session().reachEquals(rig.state().project, drafted));
}

TEST(DraftsWindow, ATypedChangeOutOfRangeIsRefusedWithItsText) {
    DraftRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    rig.openIdea();
    ASSERT_TRUE(rig.session().active());
    const double change = rig.session().modeKnobRaw(0);
    // Typing into the CHANGE cell lifts its field over it.
    rig.app->drafts().startTyping(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.app->drafts().draftTyping(), 0);
    auto* field = qobject_cast<QLineEdit*>(rig.widget(3300));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isVisible());
    field->setText("150");
    EXPECT_TRUE(rig.app->fieldCommand(3300, KelvoController::FieldCommand::Return));
    EXPECT_EQ(rig.app->hintText(), "Enter a value from 0 to 100");
    EXPECT_EQ(rig.session().modeKnobRaw(0), change);
    EXPECT_EQ(rig.app->drafts().draftTyping(), 0) << "a refused value keeps the field open";
    field->setText("40");
    EXPECT_TRUE(rig.app->fieldCommand(3300, KelvoController::FieldCommand::Return));
    EXPECT_NEAR(rig.session().modeKnobRaw(0), 0.40, 1e-6);
    EXPECT_EQ(rig.app->drafts().draftTyping(), -1);
}

TEST(DraftsWindow, TheVoicePanelsCellsBarDragAndResetTheirKnobs) {
    DraftRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    click(rig.widget(2009));
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.session().active());
    ASSERT_EQ(rig.session().draftMode(), drafts::kModeVoice);
    KelvoController::DraftsLink& link = rig.app->drafts();
    EXPECT_TRUE(rig.widget(2003)->isVisible());   // Sing
    EXPECT_FALSE(rig.widget(2002)->isVisible());  // Roll is the Idea panel's
    // SPEED's bar starts at ×1, the middle; START's at 0 Steps of −4..+15.
    EXPECT_NEAR(link.scrubBar(3303).from, 0.5, 1e-9);
    const drafts::ModeKnob start = rig.session().modeKnob(0);
    ASSERT_LT(start.low, 0);
    EXPECT_NEAR(link.scrubBar(3300).from, -start.low / (start.high - start.low), 1e-9);
    EXPECT_EQ(link.scrubCaption(3303), "SPEED");
    // 75 points to the right from ×1 is position 0.75, which is ×2.
    link.scrubBegin(3303);
    link.scrubDrag(3303, 75, false);
    EXPECT_NEAR(rig.app->bridge().parameter(2503), 0.75, 1e-6);
    EXPECT_NEAR(rig.session().modeKnobRaw(3), 2.0, 0.01);
    link.scrubReset(3303);
    EXPECT_NEAR(rig.session().modeKnobRaw(3), 1.0, 1e-6);
    // PITCH reads octaves; out of range is refused with its text.
    EXPECT_TRUE(link.commitField(3302, "1 oct"));
    EXPECT_EQ(rig.session().modeKnobRaw(2), 12);
    EXPECT_FALSE(link.commitField(3302, "30"));
    EXPECT_EQ(rig.app->hintText(), "Enter semitones from −24 to +24 (or 1 oct)");
}

TEST(DraftsWindow, ABusRowHidesTheTabsAndVoiceRefusesADrumsTrack) {
    DraftRig rig;
    ASSERT_TRUE(rig.app);
    rig.app->loadExample(0);
    QCoreApplication::processEvents();
    int drums = -1;
    for (int t = 0; t < rig.state().project.trackCount && drums < 0; ++t)
        if (rig.state().project.tracks[std::size_t(t)].kind == std::uint8_t(TrackKind::DRUMS)) drums = t;
    if (drums >= 0) {
        rig.app->action(200 + drums);
        QCoreApplication::processEvents();
        EXPECT_FALSE(rig.widget(2009)->isEnabled());
        rig.app->action(2009);
        EXPECT_FALSE(rig.session().active());
        EXPECT_NE(rig.app->hintText().find("Voice writes a melodic track"), std::string::npos) << rig.app->hintText();
    }
    rig.app->openBus(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.widget(2008)->isVisible());
    EXPECT_FALSE(rig.widget(2009)->isVisible());
}

}  // namespace drafts_window_test
}  // namespace kelvo::app
