// The icon-drawing controls grabbed in the dark and the light appearance into ui_grabs/, each
// compared with the grab of its empty backdrop and with its other appearance.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/draft_controls.h"
#include "ui/icon_button.h"
#include "ui/record_buttons.h"
#include "ui/step_keys.h"
#include "widget_fixture.h"

namespace kelvo {
namespace widget_grab_test {

using Owner = uitest::WidgetRecordingOwner;

// Holds a table of controls, each with a factory that first sets what the owner will answer and
// then builds the widget in the state to be drawn. The shared helper walks the table with a new
// owner per case, so nothing set in one factory reaches the next, and it keeps that owner alive
// longer than the widget holding its address. The test adds a hand-set cue clock, which moves on
// between showing a widget and grabbing it.
struct GrabCase {
    const char* name;
    QSize size;
    std::function<QWidget*(QWidget*, Owner&)> make;
};

// Only slots 0 and 5 are given a velocity; the others stay as a default Step has them.
kelvo::Step twoNotes() {
    kelvo::Step step;
    step.notes[0].velocity = 90;
    step.notes[5].velocity = 60;
    return step;
}

// The factories capture nothing and take all they need as arguments, so the returned table can
// outlive this call.
std::vector<GrabCase> grabCases() {
    return {
        {"icon_button", {28, 28}, [](QWidget* p, Owner&) { return new ui::IconButton("play", 1, "Play", nullptr, p); }},
        {"icon_button_lit",
         {28, 28},
         [](QWidget* p, Owner&) {
             auto* b = new ui::IconButton("loop", 1, "Loop", nullptr, p);
             b->setLit(true);
             return b;
         }},
        {"icon_button_strong_failed",
         {40, 28},
         [](QWidget* p, Owner&) {
             auto* b = new ui::IconButton("mute", 1, "Speaker", nullptr, p);
             b->setLit(true);
             b->setStrong(true);
             b->setFailed(true);
             return b;
         }},
        {"icon_button_cue",
         {28, 28},
         [](QWidget* p, Owner&) {
             auto* b = new ui::IconButton("record", 1, "Record", nullptr, p);
             b->setCue(3);
             return b;
         }},
        {"icon_button_link",
         {28, 28},
         [](QWidget* p, Owner&) { return new ui::IconButton("link", 1, "Link", nullptr, p); }},
        {"step_key",
         {44, 44},
         [](QWidget* p, Owner& o) {
             // The tag is taken as 1100 plus the place in the bar: key 1100 in bar 1 is step 16,
             // and key 1103 in bar 0 is step 3. The three numbers here have to agree, or the owner
             // answers with an empty, silent step and the grab no longer shows the notes.
             o.bar = 1;
             o.steps[16] = twoNotes();
             o.playing = 16;
             return new ui::StepButton(1100, &o, p);
         }},
        {"step_key_held",
         {44, 44},
         [](QWidget* p, Owner& o) {
             o.held = 3;
             return new ui::StepButton(1103, &o, p);
         }},
        {"roll_button",
         {90, 26},
         [](QWidget* p, Owner&) { return new ui::RollButton("dice", "Roll", 2002, nullptr, p); }},
        {"draft_button",
         {90, 26},
         [](QWidget* p, Owner&) { return new ui::DraftButton("sparkle", "Idea", 2008, nullptr, p); }},
        {"draft_surface",
         {200, 100},
         [](QWidget* p, Owner&) {
             auto* s = new ui::DraftSurface(p);
             // The tab ends at y 26 where the body starts, and 26 + 74 fills the height of 100.
             s->setTab(QRectF(30, 0, 70, 26));
             s->setBody(QRectF(0, 26, 200, 74));
             return s;
         }},
        {"draft_scrub",
         {80, 28},
         [](QWidget* p, Owner& o) {
             // Caption, value and bar come from the owner, not from the widget, and are set before
             // it is built so that no read can see the defaults. The 0.42 matches the text "42 %".
             o.caption = "CHANGE";
             o.value = "42 %";
             o.shownBar = {true, false, 0, 0.42};
             return new ui::DraftScrub(3300, &o, p);
         }},
        {"draft_scrub_mark",
         {80, 28},
         [](QWidget* p, Owner& o) {
             o.caption = "FEEL";
             o.value = "swing";
             o.shownBar = {true, true, 0.5, 0.5};
             return new ui::DraftScrub(3301, &o, p);
         }},
        {"sing_button",
         {90, 28},
         [](QWidget* p, Owner& o) {
             auto* s = new ui::SingButton("Sing", &o, p);
             s->setRecording(true);
             return s;
         }},
        {"record_button_wait",
         {90, 28},
         [](QWidget* p, Owner&) {
             // PlainRecord takes no owner and its accessibilityPress does nothing, so only the
             // state set here shapes the picture.
             auto* r = new uitest::PlainRecord("Record", p);
             r->setArmed(true);
             r->setCue(-1);
             return r;
         }},
        {"segment_button",
         {70, 24},
         [](QWidget* p, Owner&) {
             auto* s = new ui::SegmentButton("1/16", 1, nullptr, p);
             // First and last at once: a single segment that is both ends of its group.
             s->setFirst(true);
             s->setLast(true);
             s->setChevron(true);
             s->setDetail(QString(" T"));
             s->setDetailDim(true);
             return s;
         }},
        {"note_toggle",
         {60, 24},
         [](QWidget* p, Owner&) {
             auto* t = new ui::NoteToggle("ACC", 2731, nullptr, p);
             t->setMixed(true);
             return t;
         }},
        {"sound_button",
         {200, 28},
         [](QWidget* p, Owner&) {
             auto* s = new ui::SoundButton("Warm Bass", 2740, nullptr, p);
             s->setDetail("SYNTH");
             s->setModified(true);
             s->setSuggests(true);
             return s;
         }},
    };
}

TEST(WidgetGrabs, EveryIconControlDrawsInBothAppearances) {
    uitest::uiApp();
    // Lives through the whole table, since the installed clock function points into it. Time
    // starts at 100 and gains 1 per case: the first widget is built at 100 and grabbed at 101, the
    // second built at 101 and grabbed at 102. Both appearances are grabbed at the same time, so a
    // cue cannot differ between them by its age.
    uitest::CueClockScope clock;
    // Drawn once the cue has popped in.
    uitest::expectDrawnInBothAppearances<Owner>(grabCases(), [&clock] { clock.now += 1; });
}

}  // namespace widget_grab_test
}  // namespace kelvo
