// Every hint, overlay and panel view grabbed in the dark and the light appearance into
// ui_grabs/, each compared with the grab of its empty backdrop and with its other appearance.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/hint_view.h"
#include "ui/macro_glyph.h"
#include "ui/overlay.h"
#include "ui/parameter_list.h"
#include "ui/parameter_row.h"
#include "ui/sound_browser.h"
#include "ui/sound_panel.h"
#include "ui_fixture.h"

namespace kelvo {
namespace panel_grab_test {

// Takes the kind as an int so that the tables below can use plain literals, and narrows it to the
// item's one byte.
ui::BrowserItem browserItem(int kind, bool own, bool disabled, const char* title, const char* detail) {
    ui::BrowserItem item;
    item.kind = std::uint8_t(kind);
    item.own = own;
    item.disabled = disabled;
    item.title = title;
    item.detail = detail;
    return item;
}

// A list with one of every kind of row.
class GrabList : public uitest::StillKnobs<ui::ParamListOwner> {
public:
    // Builds seven rows whose order matters: the header has to be row 0, because listTop() and
    // listRowAt() count on a single 26 high row at the start. Together they take 26 + 6 * 24 =
    // 170, which fits the 180 high grab.
    GrabList() {
        const auto make = [](int kind, const char* title) {
            ui::ListRow r;
            r.kind = std::uint8_t(kind);
            r.title = title;
            return r;
        };
        ui::ListRow header = make(0, "PINNED");
        header.groupPin = true;
        rows.push_back(header);
        ui::ListRow pinned = make(1, "CUTOFF");
        pinned.pinnedRow = true;
        // Both flags are set on one row, so a single picture covers the two states together.
        pinned.automated = pinned.locked = true;
        rows.push_back(pinned);
        ui::ListRow macro = make(1, "Bright");
        macro.code = 80;
        rows.push_back(macro);
        ui::ListRow target = make(6, "Filter cutoff");
        // Points at macro 0, the same number that macroLit() returns.
        target.macro = 0;
        rows.push_back(target);
        rows.push_back(make(7, "+ Macro"));
        ui::ListRow preset = make(2, "Warm Pad");
        preset.detail = "ANALOG";
        rows.push_back(preset);
        ui::ListRow sample = make(3, "kick_01");
        sample.detail = "MISSING";
        rows.push_back(sample);
    }
    const std::vector<ui::ListRow>& listRows() override { return rows; }
    double listRowHeight(int r) override { return rows[std::size_t(r)].kind == 0 ? 26 : 24; }
    // Has to agree with listRowHeight(): row 1 starts at 26 and row 3 at 26 + 24 * 2 = 74. Row 0
    // and negative rows give 0.
    double listTop(int r) override { return r <= 0 ? 0 : 26 + 24.0 * (r - 1); }
    // The inverse of listTop(): y 75 gives 1 + int(49 / 24) = 3, the row that starts at 74.
    int listRowAt(double y) override { return y < 26 ? 0 : 1 + int((y - 26) / 24); }
    int listGroupState(int) override { return 1; }
    double listPinX() override { return 230; }
    double listSliderX() override { return 140; }
    // Row 5 is the preset "Warm Pad", so the cursor rests on a row other than the pinned or macro
    // ones.
    int listCursor() override { return 5; }
    int macroLit() override { return 0; }
    int listDragFrom() override { return 0; }
    int listDragTo() override { return 1; }
    // A picture only: nothing is clicked, typed or pinned.
    void listShowMacro(std::uint32_t) override {}
    void listShowBlocker(const QString&) override {}
    void listEditValue(int, QMouseEvent*) override {}
    void listTogglePin(int) override {}
    void listStep(int) override {}
    void adjustKnob(std::int64_t, int, bool) override {}
    QString listChainText(std::uint32_t) override { return {}; }
    void listExplainChain(ui::ParamRow*) override {}
    void listExplainBlocker(const QString&, ui::ParamRow*) override {}
    bool hintNear(const QString&, const QWidget*) override { return false; }
    void hideHint() override {}
    bool searchFieldFocused() override { return false; }
    bool macroOpen(int, const std::string&) override { return false; }
    int track() override { return 0; }
    int bus() override { return -1; }
    // No row view is handed out for any index, so the grab holds what ListDocument draws by
    // itself.
    ui::ParamRow* listKnob(int) override { return nullptr; }
    void listToggleGroup(int) override {}
    void listHandleBegin(int) override {}
    void listHandleMove(double) override {}
    void listHandleEnd(bool) override {}
    void addMacro() override {}
    void toggleMacroTable(int) override {}
    void listHighlight(int) override {}
    void listChoose(int) override {}
    void autoscroll(QMouseEvent*) override {}

    // listRows() returns a reference to this vector, so it is filled once in the constructor and
    // left alone while a view may read it.
    std::vector<ui::ListRow> rows;
};

class GrabBrowser : public ui::BrowserOwner {
public:
    GrabBrowser() {
        // The four items cover an own preset, a plain one, a missing sample and a disabled entry,
        // one state to a line.
        items = {browserItem(0, true, false, "My Bass", "ANALOG · YOURS"),
                 browserItem(0, false, false, "Deep Bass", "ANALOG"),
                 browserItem(2, false, false, "kick_01", "MISSING"),
                 browserItem(3, false, true, "Dim Bass", "FM")};
    }
    int browserKind() override { return 1; }
    int browserRole() override { return 2; }
    // Row 1 is "Deep Bass", the plain item, so the chosen row is neither the user's own nor a
    // disabled one.
    int browserRow() override { return 1; }
    bool browserFocusGroups() override { return true; }
    const std::vector<ui::BrowserItem>& browserItems() override { return items; }
    std::string browserRoleTitle(int group) override { return "ROLE " + std::to_string(group); }
    int browserTrackRow() override { return 0; }
    const std::vector<app::BrowserHead>& browserHeads() override { return heads; }
    bool browserClosest() override { return false; }
    int browserRoleCount() override { return 10; }
    // Positions and group numbers are the same here, which keeps the ten titles in order from ROLE
    // 0 to ROLE 9.
    int browserGroupAt(int position) override { return position; }
    std::string browserQuery() override { return {}; }
    // Lines map straight to items because there are no headings between them: 0 to 3 return
    // themselves, anything outside gives -1.
    int browserRowAtLine(int line) override { return line >= 0 && line < int(items.size()) ? line : -1; }
    void browserSave() override {}
    void browserFocus(bool) override {}
    void browserChooseRole(int) override {}
    void browserHighlight(int, bool) override {}
    void closeBrowser(bool) override {}
    std::vector<ui::BrowserItem> items;
    // Stays empty; headings would shift the lines that browserRowAtLine() maps one to one.
    std::vector<app::BrowserHead> heads;
};

// The cases hand the addresses of these members to their views through setOwner(), so an Owners
// has to outlive the widgets made with it.
struct Owners {
    GrabList list;
    GrabBrowser browser;
};

// make builds the widget under the parent it is given and returns it. It doesn't apply size
// itself, but the cases with inner widgets lay them out by hand to match, so the two have to
// change together.
struct GrabCase {
    const char* name;
    QSize size;
    std::function<QWidget*(QWidget*, Owners&)> make;
};

// The parent owns the new hint. Kind 0 is the plain bubble, 1 the warning and 2 the one with an
// Undo button, which the last two tests rely on.
ui::HintView* hint(QWidget* parent, int kind, const char* text) {
    auto* h = new ui::HintView(parent);
    h->setKind(kind);
    h->setText(text);
    return h;
}

// The lambdas capture nothing; parent and owners arrive as arguments, so the table can be returned
// by value and run more than once.
std::vector<GrabCase> grabCases() {
    return {
        {"hint_plain", {140, 22}, [](QWidget* p, Owners&) { return hint(p, 0, "Saved as Bass 2"); }},
        {"hint_warning", {220, 22}, [](QWidget* p, Owners&) { return hint(p, 1, "Choose a melodic track"); }},
        {"hint_undo", {200, 22}, [](QWidget* p, Owners&) { return hint(p, 2, "Removed Track 3"); }},
        {"overlay_surface", {160, 80}, [](QWidget* p, Owners&) { return new ui::OverlaySurface(p); }},
        {"param_row",
         {320, 24},
         [](QWidget* p, Owners&) {
             // Turns on many states at once, so that marks which share the row's 320 pixels are
             // drawn side by side.
             auto* row = new ui::ParamRow(p);
             row->setCaption("GLIDE");
             row->setCaptionWidth(60);
             row->setChanged(true);
             row->setMacros(1);
             row->setChainLit(true);
             row->setBlockText(QString("Mono"));
             row->setSteps(8);
             row->setNormalized(0.5);
             row->setValueText(QString("120 ms"));
             row->setPinned(true);
             row->setCurrent(true);
             return row;
         }},
        {"param_row_ring",
         {320, 24},
         [](QWidget* p, Owners&) {
             // A separate row for the ring, with the marks of the case above left at their
             // defaults.
             auto* row = new ui::ParamRow(p);
             row->setCaption("CUTOFF");
             row->setCaptionWidth(60);
             row->setRing(3);
             row->setNormalized(0.8);
             row->setValueText(QString("2.4 kHz"));
             return row;
         }},
        {"param_list",
         {260, 180},
         [](QWidget* p, Owners& o) {
             auto* view = new ui::ParamListView(p);
             // The document is a child of the view and is placed by hand over the whole 260 × 180,
             // since no scrolling or layout is wanted in a picture.
             auto* document = new ui::ListDocument(view);
             document->setOwner(&o.list);
             document->setGeometry(0, 0, 260, 180);
             return view;
         }},
        {"browser_groups",
         {120, 250},
         [](QWidget* p, Owners& o) {
             auto* view = new ui::BrowserView(p);
             auto* groups = new ui::BrowserGroups(view);
             groups->setOwner(&o.browser);
             groups->setGeometry(0, 0, 120, 250);
             return view;
         }},
        {"browser_list",
         {300, 120},
         [](QWidget* p, Owners& o) {
             auto* view = new ui::BrowserView(p);
             auto* list = new ui::BrowserList(view);
             list->setOwner(&o.browser);
             list->setGeometry(0, 0, 300, 120);
             return view;
         }},
        {"panel_document",
         {220, 100},
         [](QWidget* p, Owners&) {
             auto* document = new ui::PanelDocument(p);
             // Two cells 100 wide with a gap of 10 end at 210, inside the 220 wide grab. One link
             // flag is set and one clear, so both cases are in the picture.
             document->setCells({{0, 0, 100, 100}, {110, 0, 100, 100}});
             document->setLinks({true, false});
             return document;
         }},
        {"macro_glyphs",
         {40, 18},
         [](QWidget* p, Owners&) {
             // A plain box lets two glyphs share one grab: the lit one ends at x 14 and the
             // second, glyph 1, runs from 20 to 38 of the 40.
             auto* box = new QWidget(p);
             auto* link = new ui::MacroGlyph(box);
             link->setGeometry(0, 2, 14, 14);
             link->setLit(true);
             auto* cross = new ui::MacroGlyph(box);
             cross->setGlyph(1);
             cross->setGeometry(20, 0, 18, 18);
             return box;
         }},
    };
}

TEST(PanelGrabs, EveryViewDrawsInBothAppearances) {
    uitest::uiApp();
    uitest::expectDrawnInBothAppearances<Owners>(grabCases());
}

TEST(PanelGrabs, TheHintsUndoButtonLightsWhenPressed) {
    uitest::uiApp();
    // Two equal hints on two backdrops differ only in undoPress(), so any difference between the
    // grabs comes from the press.
    uitest::PanelBackdrop up({200, 22}), down({200, 22});
    auto* a = hint(&up, 2, "Removed Track 3");
    auto* b = hint(&down, 2, "Removed Track 3");
    a->setGeometry(0, 0, 200, 22);
    b->setGeometry(0, 0, 200, 22);
    b->undoPress();
    const QImage before = uitest::grabIn(false, up), after = uitest::grabIn(false, down);
    // The rectangle is taken from the unpressed hint and used on both grabs, which works because
    // text and size are the same.
    const QRect undo = a->undoRect().toRect();
    EXPECT_NE(before.copy(undo), after.copy(undo));
    // The rest of the bubble has to stay identical. The strip stops 4 short of the button so that
    // its soft edge isn't compared.
    EXPECT_EQ(before.copy(0, 0, undo.left() - 4, 22), after.copy(0, 0, undo.left() - 4, 22));
}

TEST(PanelGrabs, TheHintsUndoButtonStandsOutFromTheBubbleInBothAppearances) {
    uitest::uiApp();
    uitest::PanelBackdrop backdrop({200, 22});
    auto* h = hint(&backdrop, 2, "Removed Track 3");
    h->setGeometry(0, 0, 200, 22);
    const QRect undo = h->undoRect().toRect();
    for (const bool light : {false, true}) {
        const QImage drawn = uitest::grabIn(light, backdrop);
        // The bubble's grey is sampled 6 left of the button at its middle height, clear of the
        // button's own edge.
        const int bubble = qGray(drawn.pixel(undo.left() - 6, undo.center().y()));
        // The button's left edge, away from its corners and its label.
        int most = 0;
        // Keeps the largest difference along the edge: a bubble of 40 against an edge of 64 gives
        // 24 and passes the limit of 20. A button under 9 high would leave nothing to scan, so
        // most would stay 0 and the test would fail.
        for (int y = undo.top() + 4; y <= undo.bottom() - 4; ++y)
            most = std::max(most, std::abs(qGray(drawn.pixel(undo.left(), y)) - bubble));
        EXPECT_GE(most, 20) << (light ? "light" : "dark");
    }
}

}  // namespace panel_grab_test
}  // namespace kelvo
