// The parameter list's views over the real model: the document reads the model's rows, the row
// views come from one fixed pool that only the rows in view draw from, and presses reach the
// model.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include <memory>
#include <string>

#include "app/controller_state.h"
#include "app/panel_pins.h"
#include "sound/new_song.h"
#include "sound/pins.h"
#include "ui/parameter_list.h"
#include "ui/parameter_list_link.h"
#include "ui_fixture.h"

namespace kelvo {
namespace parameter_list_link_test {

struct Pins : app::PinsHost {
    void pinHint(const std::string&, const std::string&, int) override {}
    void eqHint(const std::string&, int) override {}
    void cancelRollGesture() override {}
    bool listOpen() override { return false; }
};

struct LinkScene {
    struct App {
        App() { uitest::uiApp(); }
    } app;
    std::unique_ptr<app::ControllerState> state = std::make_unique<app::ControllerState>();
    Pins pins;
    ui::ParamListLink link{*state, pins};
    ui::ListDocument document;
    LinkScene() {
        state->resetSelection();
        makeProject(state->project);
        state->track = 1;
        link.attach(&document);
        document.resize(320, 2000);
        document.show();
        link.model().viewHeight = 240;
    }
    int visibleRows() const {
        int n = 0;
        for (int s = 0; s < link.poolSize(); ++s) n += link.rowView(s)->isVisible() ? 1 : 0;
        return n;
    }
};

TEST(ParamListLink, TheDocumentReadsTheModelsRowsAndThePoolServesOnlyTheRowsInView) {
    LinkScene s;
    s.link.model().openList();
    const auto& rows = s.link.listRows();
    ASSERT_EQ(rows.size(), s.link.model().rows.size());
    EXPECT_EQ(rows[0].kind, 0);
    const int slotCount = int(s.link.model().knobRows.size());
    ASSERT_GT(slotCount, 30);
    EXPECT_LT(s.link.poolSize(), slotCount);
    EXPECT_LE(s.visibleRows(), 10 + 1 + 2 * app::kListAround);
    const int pool = s.link.poolSize();
    // Each slot's view sits on its row, ends at the pin and carries the slot's knob index.
    ui::ParamRow* first = s.link.rowView(0);
    EXPECT_EQ(first->index(), 2200);
    EXPECT_EQ(first->geometry().top(), int(s.link.model().top(s.link.model().knobRows[0])));
    EXPECT_EQ(first->geometry().right() + 1, int(s.link.listPinX()) + 18);

    // Typing rebuilds the rows, never the row views.
    for (const char* typed : {"c", "cu", "cut"}) {
        s.link.model().setSearch(typed);
        s.link.model().refreshList();
        EXPECT_EQ(s.link.poolSize(), pool) << typed;
        EXPECT_EQ(int(s.document.findChildren<ui::ParamRow*>().size()), pool) << typed;
    }
    EXPECT_EQ(s.link.listRows().size(), s.link.model().rows.size());
}

TEST(ParamListLink, APressOnARowHighlightsItInTheModel) {
    LinkScene s;
    pins::setKeys(s.state->project.tracks[1], {"cutoff", "resonance"});
    s.link.model().openList();
    ASSERT_EQ(s.link.model().cursor, 1);
    const double y = s.link.model().top(2) + 12;
    // Right of the drag handle, left of the row view (which begins at 22).
    uitest::uiMouse(&s.document, QEvent::MouseButtonPress, QPointF(30, y));
    uitest::uiMouse(&s.document, QEvent::MouseButtonRelease, QPointF(30, y));
    EXPECT_EQ(s.link.model().cursor, 2);
    // The group pin of PINNED is none; a pin mark press toggles through the model.
    s.link.listTogglePin(1);
    EXPECT_FALSE(s.link.model().isPinned("resonance"));
    EXPECT_EQ(s.state->undoStack.size(), 1u);
}

}  // namespace parameter_list_link_test
}  // namespace kelvo
