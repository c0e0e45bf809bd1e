// The track column's views: a row's grey by its state, the row button's width and its title
// brightness, the fades' depths, the list scrolled by its content, and every view grabbed in
// both appearances.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QKeyEvent>

#include <functional>
#include <string>
#include <vector>

#include "app/track_rename.h"
#include "ui/track_column.h"
#include "ui_fixture.h"

namespace kelvo {
namespace track_column_test {

// Builds track-column widgets directly and checks the numbers they report, then hands a table of
// cases to the shared grab helper, which shows each widget on a panel and compares its dark and
// light pictures. `make` has the shape that helper calls: it gets the panel as parent and a fresh
// owner, and returns a heap widget that the panel then owns. Each test calls uiApp() first, since
// Qt allows no widget before the application exists.
struct ColumnCase {
    const char* name;
    QSize size;
    std::function<QWidget*(QWidget*, uitest::RecordingOwner&)> make;
};

// The button is the row's child, so deleting the row deletes both. Index 1 gives the button 201,
// the same 200 plus index as 202 for index 2 in the width test.
ui::TrackRow* rowWithButton(QWidget* parent, int index, bool selected, bool marked) {
    auto* row = new ui::TrackRow(index, nullptr, parent);
    auto* button = new ui::TrackChoice("BASS", 200 + index, index, nullptr, row);
    button->setIconName("drums");
    button->setGeometry(2, 1, 120, 32);
    row->setSelected(selected);
    row->setMarked(marked);
    return row;
}

}  // namespace track_column_test

using namespace track_column_test;

TEST(TrackColumn, TheRowsGreyFollowsItsState) {
    uitest::uiApp();
    ui::TrackRow row(0, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(row.fillGrey(), 0.12);
    row.setMarked(true);
    EXPECT_DOUBLE_EQ(row.fillGrey(), 0.21);
    // The mark is still set, so 0.28 and not 0.21 proves the order; selecting an unmarked row
    // would not.
    row.setSelected(true);
    EXPECT_DOUBLE_EQ(row.fillGrey(), 0.28) << "selected wins over marked";
    EXPECT_FALSE(row.busRow());
    EXPECT_TRUE(ui::TrackRow(16, nullptr, nullptr).busRow());
    EXPECT_TRUE(ui::TrackRow(19, nullptr, nullptr).busRow()) << "Move rows count as bus rows";
}

TEST(TrackColumn, TheButtonsWidthIsItsIconAreaTitleAndMargin) {
    uitest::uiApp();
    ui::TrackChoice button("SYNTH A", 202, 2, nullptr, nullptr);
    const double title = QFontMetricsF(button.font()).horizontalAdvance("SYNTH A");
    for (double h : {20.0, 32.0, 60.0})
        EXPECT_DOUBLE_EQ(button.contentWidthForHeight(h), app::trackIconArea(h) + title + 10) << h;
    // The loop has trackIconArea on both sides and would follow a change in it; these literals pin
    // it. At height 20 the width is thus the title plus 42, at 60 the title plus 52.
    EXPECT_DOUBLE_EQ(app::trackIconArea(20), 32) << "a small button's icon area";
    EXPECT_DOUBLE_EQ(app::trackIconArea(60), 42) << "the icon never above 26";
    button.setIconName("bass");
    EXPECT_EQ(button.iconName(), "bass");
}

TEST(TrackColumn, TheFadesDepthsAndTheListsScroll) {
    uitest::uiApp();
    ui::RowFade fade(nullptr);
    EXPECT_EQ(fade.qaStrengths(), (std::pair<double, double>{0, 0}));
    fade.setBefore(24);
    fade.setAfter(1);
    const auto [top, bottom] = fade.qaStrengths();
    EXPECT_DOUBLE_EQ(top, 1) << "full after 24 points of scrolling";
    // Without the floor one point would give 1/24, about 0.04. The 1e-9 lets a result of exactly
    // 8/24 pass the strict comparison.
    EXPECT_GT(bottom, 8.0 / 24 - 1e-9) << "at least 8 points while anything lies below";

    ui::TrackListView list(nullptr, nullptr);
    list.setBoundsOrigin(24, 130);
    EXPECT_EQ(list.content()->pos(), QPoint(-24, -130)) << "root (24, 130) at the list's top left";
}

TEST(TrackColumn, ARenameFieldReportsItsEndOnce) {
    uitest::uiApp();
    QWidget host;
    auto* field = new ui::RenameField(nullptr, &host);
    field->setText("DRUMS");
    host.show();
    field->setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent runs the handler before it returns, so the flags can be read at once.
    QApplication::sendEvent(field, &escape);
    EXPECT_TRUE(field->done());
    EXPECT_TRUE(field->cancelled());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    EXPECT_TRUE(field->cancelled()) << "the first end stands";
}

TEST(TrackColumn, EveryViewDrawsInBothAppearances) {
    uitest::uiApp();
    // `name` becomes the picture's file name, so a duplicate would overwrite another case's grab.
    const std::vector<ColumnCase> cases = {
        {"track_row", {220, 34}, [](QWidget* p, uitest::RecordingOwner&) { return rowWithButton(p, 1, false, false); }},
        {"track_row_selected",
         {220, 34},
         [](QWidget* p, uitest::RecordingOwner&) { return rowWithButton(p, 1, true, false); }},
        {"track_row_marked",
         {220, 34},
         [](QWidget* p, uitest::RecordingOwner&) { return rowWithButton(p, 1, false, true); }},
    };
    uitest::expectDrawnInBothAppearances<uitest::RecordingOwner>(cases);
}

}  // namespace kelvo
