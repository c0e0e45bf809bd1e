// The parameter list's links to the rest of the launched app, offscreen on the null audio device:
// a SAMPLER Track's search offers the Library's Samples and choosing one puts it on the Track;
// a Macro is renamed in a field over its row or its Pin, a rename the search hides is refused;
// opening the sound browser closes the list; the sound panel knows when the list is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

#include "app/browser_items.h"
#include "app/controller_params.h"
#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "app_window.h"
#include "audio/sample.h"
#include "model/defaults.h"
#include "sound/macros.h"
#include "sound/pins.h"
#include "support/window_events.h"
#include "ui/parameter_list_views.h"

namespace kelvo::app {
namespace params_list_window_test {

using test::click;
using test::typeKey;

struct ListRig : app_window::AppWindow {
    ListRig() : AppWindow("tarvel-list-") { launch(1400, 900, Keys::active); }
    KelvoController::ParamsLink& params() { return app->params(); }
    ParameterList& list() { return *params().list(); }
    ui::ParamListViews& views() { return *dynamic_cast<ui::ParamListViews*>(params().views()); }
    Track& track() { return state().project.tracks[std::size_t(state().track)]; }
    QLineEdit* search() { return qobject_cast<QLineEdit*>(widget(2742)); }
    void engine(SynthKind kind) {
        Track& t = track();
        t.kind = 0;
        setSynthKind(t, kind);
        app->refresh();
    }
    bool openList() {
        search()->setFocus();
        return spin([&] { return list().open; }, 2);
    }
    void type(QWidget* into, const std::string& text) {
        for (char ch : text) typeKey(into, 0, Qt::NoModifier, QString(QChar(ch)));
    }
    int rowOfKind(std::uint8_t kind) {
        for (int r = 0; r < int(list().rows.size()); ++r)
            if (list().rows[std::size_t(r)].kind == kind) return r;
        return -1;
    }
    // A short tone stored in the app's Library under `name`.
    LibraryEntry addSample(const std::string& name, float hz) {
        std::vector<float> x(4800);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * float(std::sin(2 * M_PI * hz * double(i) / 48000));
        const sample::Processed p = sample::process(x.data(), x.size(), 48000, sample::ProcessOptions{});
        LibraryEntry entry;
        std::string message;
        EXPECT_TRUE(app->samples().library().add(p, name, entry, message)) << message;
        return entry;
    }
};

}  // namespace params_list_window_test

using namespace params_list_window_test;

TEST(ParamsListWindow, ASamplerSearchOffersTheLibrarysSamplesAndChoosingOnePutsItOnTheTrack) {
    ListRig rig;
    ASSERT_TRUE(rig.app);
    const LibraryEntry zebra = rig.addSample("ZEBRA HIT", 440);
    rig.addSample("ZEBRA TAIL", 660);
    // An ANALOG Track searches no Samples.
    rig.engine(SynthKind::ANALOG);
    ASSERT_TRUE(rig.openList());
    rig.type(rig.search(), "zebra");
    EXPECT_LT(rig.rowOfKind(kSampleRow), 0);

    rig.engine(SynthKind::SAMPLER);
    rig.search()->setText("zebra hit");
    const int row = rig.rowOfKind(kSampleRow);
    ASSERT_GE(row, 1);
    EXPECT_EQ(rig.list().rows[std::size_t(row - 1)].title, "SAMPLES");
    const ListRow& sample = rig.list().rows[std::size_t(row)];
    EXPECT_EQ(sample.title, "ZEBRA HIT");
    EXPECT_EQ(sample.detail, samplePitchText(zebra));
    EXPECT_EQ(sample.sample, zebra.hash);

    const std::size_t steps = rig.state().undoStack.size();
    rig.list().choose(row);
    EXPECT_FALSE(rig.list().open);
    EXPECT_EQ(rig.track().sampleHash, zebra.hash);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    EXPECT_EQ(rig.app->hintText(), "ZEBRA HIT \u00b7 " + samplePitchText(zebra));
}

TEST(ParamsListWindow, ANewMacroIsRenamedInAFieldOverItsRowAndReturnKeepsTheName) {
    ListRig rig;
    ASSERT_TRUE(rig.app);
    rig.engine(SynthKind::ANALOG);
    ASSERT_TRUE(rig.openList());
    const std::size_t steps = rig.state().undoStack.size();
    rig.list().choose(rig.rowOfKind(kAddMacroRow));
    ASSERT_EQ(int(rig.track().macroCount), 1);
    // The field stands over the caption of MACRO1's row and has the keys.
    auto* field = qobject_cast<QLineEdit*>(rig.app->renameFieldView());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text().toStdString(), "MACRO1");
    EXPECT_EQ(field->parentWidget(), rig.views().document());
    int macroRow = -1;
    for (int r = 0; r < int(rig.list().rows.size()); ++r) {
        const ListRow& row = rig.list().rows[std::size_t(r)];
        if (row.kind == kParameterRow && row.key == "MACRO1" && !row.pinnedRow) macroRow = r;
    }
    ASSERT_GE(macroRow, 0);
    QWidget* rowView = rig.views().rowView(rig.list().rows[std::size_t(macroRow)].knobCode - kListKnobFirst);
    ASSERT_TRUE(rowView);
    EXPECT_EQ(field->geometry(), QRect(rowView->x() - 4, int(rig.list().top(macroRow)) + 2, 106, 20));
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(rig.app->hintText(),
              "One word of up to 12 letters or digits \u00b7 Return keeps it \u00b7 Esc leaves it");

    field->selectAll();
    rig.type(field, "wobble");
    typeKey(field, Qt::Key_Return);
    EXPECT_EQ(rig.app->renameFieldView(), nullptr);
    EXPECT_EQ(macros::name(rig.track(), 0), "WOBBLE");
    EXPECT_EQ(rig.list().macroOpen.count({rig.state().track, "WOBBLE"}), 1u) << "its open table follows the name";
    EXPECT_EQ(rig.state().undoStack.size(), steps + 2) << "the add, then the rename";
    // The keys go back where they were: the list stays open.
    EXPECT_EQ(QApplication::focusWidget(), rig.search());
    EXPECT_TRUE(rig.list().open);

    // A second Macro may not take the name; Escape leaves a rename without a change.
    rig.list().choose(rig.rowOfKind(kAddMacroRow));
    ASSERT_EQ(int(rig.track().macroCount), 2);
    field = qobject_cast<QLineEdit*>(rig.app->renameFieldView());
    ASSERT_TRUE(field);
    const int beeps = rig.app->beeps();
    const std::size_t before = rig.state().undoStack.size();
    field->selectAll();
    rig.type(field, "wobble");
    typeKey(field, Qt::Key_Return);
    // MACRO1 was free again after the first rename.
    EXPECT_EQ(macros::name(rig.track(), 1), "MACRO1");
    EXPECT_EQ(rig.app->beeps(), beeps + 1);
    EXPECT_EQ(rig.app->hintText(), "The sound already has a Macro named WOBBLE");
    EXPECT_EQ(rig.state().undoStack.size(), before);
    rig.params().macros()->renameMacro(1);
    field = qobject_cast<QLineEdit*>(rig.app->renameFieldView());
    ASSERT_TRUE(field);
    rig.type(field, "other");
    typeKey(field, Qt::Key_Escape);
    EXPECT_EQ(rig.app->renameFieldView(), nullptr);
    EXPECT_EQ(macros::name(rig.track(), 1), "MACRO1");
    EXPECT_EQ(rig.state().undoStack.size(), before);
}

TEST(ParamsListWindow, ARenameTheSearchHidesGoesToTheMacrosPinOrIsRefused) {
    ListRig rig;
    ASSERT_TRUE(rig.app);
    rig.engine(SynthKind::ANALOG);
    std::string error;
    ASSERT_EQ(macros::add(rig.state().project, rig.state().track, "BRIGHT", false, 0, error), 0) << error;
    pins::setKeys(rig.track(), {"cutoff"});
    rig.app->refresh();
    ASSERT_TRUE(rig.openList());
    rig.search()->setText("resonance");
    // Neither the list nor a Pin shows it: refused, nothing to type into.
    const int beeps = rig.app->beeps();
    rig.params().macros()->renameMacro(0);
    EXPECT_EQ(rig.app->renameFieldView(), nullptr);
    EXPECT_EQ(rig.app->hintText(), "The search hides BRIGHT \u00b7 clear it to rename the Macro");
    EXPECT_EQ(rig.app->beeps(), beeps + 1);

    // Pinned, the Macro's Pin takes the field.
    pins::setKeys(rig.track(), {"cutoff", "BRIGHT"});
    rig.app->refresh();
    rig.params().macros()->renameMacro(0);
    auto* field = qobject_cast<QLineEdit*>(rig.app->renameFieldView());
    ASSERT_TRUE(field);
    QWidget* pin = rig.app->soundPanel().views()->pinKnob(1);
    ASSERT_TRUE(pin);
    EXPECT_EQ(field->parentWidget(), pin->parentWidget());
    EXPECT_EQ(field->geometry().topLeft(), pin->geometry().topLeft() + QPoint(4, 2));
    field->selectAll();
    rig.type(field, "dark");
    typeKey(field, Qt::Key_Return);
    EXPECT_EQ(macros::name(rig.track(), 0), "DARK");
}

TEST(ParamsListWindow, OpeningTheBrowserClosesTheListAndThePanelKnowsWhenItIsOpen) {
    ListRig rig;
    ASSERT_TRUE(rig.app);
    rig.engine(SynthKind::ANALOG);
    pins::setKeys(rig.track(), {"cutoff", "resonance"});
    rig.app->refresh();
    EXPECT_FALSE(rig.app->soundPanel().listOpen());
    ASSERT_TRUE(rig.openList());
    EXPECT_TRUE(rig.app->soundPanel().listOpen());
    // Unpinning from the open list says so at the row.
    int pinned = -1;
    for (int r = 0; r < int(rig.list().rows.size()); ++r)
        if (rig.list().rows[std::size_t(r)].pinnedRow && rig.list().rows[std::size_t(r)].key == "resonance") pinned = r;
    ASSERT_GE(pinned, 0);
    rig.list().togglePin(rig.list().rows[std::size_t(pinned)].knobCode - kListKnobFirst);
    EXPECT_FALSE(pins::pinned(rig.track(), "resonance"));
    EXPECT_EQ(rig.app->hintText(), "Unpinned");

    click(rig.widget(2740));
    EXPECT_EQ(rig.app->soundPanel().browser().kind, 1);
    EXPECT_FALSE(rig.list().open);
    EXPECT_FALSE(rig.views().overlay()->isVisible());
    EXPECT_FALSE(rig.app->soundPanel().listOpen());
}

}  // namespace kelvo::app
