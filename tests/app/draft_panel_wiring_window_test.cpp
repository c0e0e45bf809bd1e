// The Draft panel's wiring in the launched app, offscreen on the null audio device: a switch of
// mode ends chord writing, closing the panel hands its keys back to the roll, a refused typed value
// marks the fields invalid until Esc finds them valid, Esc cancels a caption scrub of a Draft knob,
// a press on the Pins area or the top bar stays inside the session, the Key menu is as wide as its
// title, and the tabs carry their accessible names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <string>

#include "app/controller_drafts.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "app/note_fields.h"
#include "app/refresh.h"
#include "draft_window.h"
#include "model/defaults.h"
#include "sound/paramlist.h"
#include "sound/pins.h"
#include "support/window_events.h"
#include "ui/widget_kit.h"

namespace kelvo::app {
namespace draft_panel_wiring_window_test {

using test::click;

struct PanelRig : app_window::DraftWindow {
    PanelRig() : DraftWindow("tarvel-draft-panel-wiring-") {}
    KelvoController::DraftsLink& link() { return app->drafts(); }
    QWidget* roll() { return app->roll().rollView(); }
};

// A left press alone, as the window's chain sees it before the view does.
void press(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
}

void release(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

}  // namespace draft_panel_wiring_window_test

using namespace draft_panel_wiring_window_test;

TEST(DraftPanelWiringWindow, ASwitchOfModeEndsChordWritingAndClosingHandsTheKeysToTheRoll) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    EXPECT_EQ(rig.widget(2008)->accessibleName().toStdString(), "Idea: the Idea panel");
    EXPECT_EQ(rig.widget(2009)->accessibleName().toStdString(), "Voice: the Voice panel");
    EXPECT_FALSE(rig.link().draftPanelHasKeys()) << "no panel, no keys";
    rig.openIdea();
    ASSERT_TRUE(rig.session().active());
    rig.app->roll().actions().writeChord = true;
    rig.app->keys().writeChord = true;
    click(rig.widget(2009));
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.session().draftPanel(), drafts::kModeVoice);
    EXPECT_FALSE(rig.app->roll().actions().writeChord);
    EXPECT_FALSE(rig.app->keys().writeChord);

    // The Voice panel's Import… button has the keys: closing gives them to the roll.
    QWidget* import = rig.widget(2004);
    ASSERT_TRUE(import && import->isVisible());
    import->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(import->hasFocus());
    EXPECT_TRUE(rig.link().draftPanelHasKeys());
    rig.session().closeDraftPanel();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.session().draftPanel(), drafts::kModeNone);
    EXPECT_TRUE(rig.roll()->hasFocus());
    EXPECT_FALSE(rig.link().draftPanelHasKeys());
}

TEST(DraftPanelWiringWindow, ARefusedValueMarksTheFieldsInvalidUntilEscFindsThemValid) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    rig.openIdea();
    ASSERT_TRUE(rig.session().active());
    rig.link().startTyping(0);
    QCoreApplication::processEvents();
    auto* field = qobject_cast<QLineEdit*>(rig.widget(3300));
    ASSERT_TRUE(field);
    field->setText("150");
    EXPECT_TRUE(rig.app->fieldCommand(3300, KelvoController::FieldCommand::Return));
    EXPECT_TRUE(rig.session().fieldInvalid());
    EXPECT_EQ(rig.app->hintText(), "Enter a value from 0 to 100");
    // Esc gives the field its reading back; no other field holds bad text.
    EXPECT_TRUE(rig.app->fieldCommand(3300, KelvoController::FieldCommand::Escape));
    EXPECT_FALSE(rig.session().fieldInvalid());
    EXPECT_EQ(rig.link().draftTyping(), -1);
    EXPECT_EQ(field->text().toStdString(), rig.app->bridge().parameterReading(2500));
}

TEST(DraftPanelWiringWindow, EscCancelsACaptionScrubOfADraftKnobAndLeavesThePanelOpen) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    rig.openIdea();
    ASSERT_TRUE(rig.session().active());
    const double before = rig.session().modeKnobRaw(1);
    NoteFields& fields = rig.app->noteFields();
    fields.beginFieldScrub(3301);
    fields.previewFieldScrub(3301, 600, false);
    ASSERT_TRUE(fields.fieldScrubbing);
    ASSERT_NE(rig.session().modeKnobRaw(1), before);
    QWidget* roll = rig.roll();
    roll->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    test::typeKey(roll, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fields.fieldScrubbing);
    EXPECT_NEAR(rig.session().modeKnobRaw(1), before, 1e-9);
    EXPECT_EQ(rig.session().draftPanel(), drafts::kModeIdea);
    EXPECT_TRUE(rig.session().active());
}

TEST(DraftPanelWiringWindow, APressOnAPinOrTheTopBarStaysInsideTheSession) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    // Six Pins: the fifth and sixth are Pin knobs of their own.
    ControllerState& s = rig.state();
    Track& t = s.project.tracks[std::size_t(s.track)];
    pins::Keys keys;
    for (const paramlist::Row& row : paramlist::rows(s.project, s.track))
        if (row.code >= 1000 && pins::valid(t, row.key) && pinOptions(s, PinSlot{row.code, row.key, ""}).empty() &&
            std::find(keys.begin(), keys.end(), row.key) == keys.end() && keys.size() < 6)
            keys.push_back(row.key);
    ASSERT_EQ(keys.size(), 6u);
    pins::setKeys(t, keys);
    rig.app->refresh();
    QCoreApplication::processEvents();
    rig.openIdea();
    ASSERT_TRUE(rig.session().active());
    QWidget* pin = rig.app->soundPanel().views()->pinKnob(4);
    ASSERT_TRUE(pin && pin->isVisible());
    for (QWidget* view : {pin, rig.app->soundPanel().views()->pinsScroll(), rig.kit->topBar()}) {
        ASSERT_TRUE(view);
        press(view);
        EXPECT_TRUE(rig.session().active()) << "the press put the session aside";
        EXPECT_FALSE(rig.session().suspended());
        release(view);
        QCoreApplication::processEvents();
    }
    // A view the session does not own, the Board, still puts it aside for the one press.
    QWidget* board = nullptr;
    for (QWidget* view : rig.kit->root()->findChildren<QWidget*>())
        if (view->property("responderKind").toByteArray() == "board") board = view;
    ASSERT_TRUE(board);
    press(board);
    EXPECT_FALSE(rig.session().active());
    release(board);
}

TEST(DraftPanelWiringWindow, TheKeyMenuIsAsWideAsItsTitleWithinItsBounds) {
    PanelRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    rig.openIdea();
    ASSERT_TRUE(rig.session().active());
    QWidget* menu = rig.widget(2010);
    auto* control = dynamic_cast<TaggedControl*>(menu);
    ASSERT_TRUE(menu && control && menu->isVisible());
    const std::string title = control->title().empty() ? "Key C min" : control->title();
    const double measured = QFontMetricsF(menu->font()).horizontalAdvance(QString::fromStdString(title)) + 40;
    ASSERT_LT(measured, 150);
    KelvoController::DraftsLink& link = rig.link();
    EXPECT_EQ(link.keyMenuWidth(56), std::ceil(std::max(measured, 56.0)));
    EXPECT_EQ(link.keyMenuWidth(measured + 20), std::ceil(measured + 20)) << "at least the field width";
    EXPECT_EQ(link.keyMenuWidth(400), 150) << "at most 150";
    // As placed: at least its title's width, at most 150.
    EXPECT_GE(menu->width(), std::floor(measured));
    EXPECT_LE(menu->width(), 151);
}

}  // namespace kelvo::app
