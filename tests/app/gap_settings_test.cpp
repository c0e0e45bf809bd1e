// The dragged gap sizes through a real settings file: edited text that makes no size reads as 0,
// what is saved reads back, and a background QA run neither reads nor writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/gap_settings.h"
#include "app/stored_settings.h"
#include "support/scoped_env.h"
#include "support/unique_folder.h"

namespace kelvo::app::layout {
namespace gap_settings_test {

// A settings file of its own.
struct Rig {
    test::TempFolder folder;
    // Must stay declared after folder: its initializer needs the folder's path, and members are
    // destroyed in reverse, so the variable is let go before the folder.
    test::ScopedEnv config{"XDG_CONFIG_HOME", folder.path().string()};

    void write(const std::string& text) {
        std::filesystem::create_directories(folder.path() / "Tarvel");
        // Opening truncates, so each write replaces the whole file. The temporary stream closes at
        // the end of the statement, which puts the text on disk before a load follows.
        std::ofstream(settingsFile()) << text;
    }
    // Gives the file's full text, or an empty string when it cannot be opened.
    std::string read() const {
        std::ifstream in(settingsFile());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST(GapSettings, EditedTextThatMakesNoSizeReadsAsZero) {
    Rig rig;
    rig.write("[General]\nColumnWidth=nan\nRowsHeight=-40\nStripHeight=inf\n");
    GapSizing sizing;
    // Starting from 7 shows that the load itself stores 0, not that it leaves the fields alone.
    sizing.columnSet = sizing.rowsSet = sizing.stripSet = 7;
    loadGaps(sizing, false);
    EXPECT_EQ(sizing.columnSet, 0);
    EXPECT_EQ(sizing.rowsSet, 0);
    EXPECT_EQ(sizing.stripSet, 0);

    rig.write("[General]\nColumnWidth=412.5\nStripHeight=90\n");
    loadGaps(sizing, false);
    EXPECT_EQ(sizing.columnSet, 412.5);
    EXPECT_EQ(sizing.rowsSet, 0) << "a missing key is automatic";
    EXPECT_EQ(sizing.stripSet, 90);
}

TEST(GapSettings, SavedSizesReadBack) {
    Rig rig;
    GapSizing saved;
    saved.columnSet = 300;
    saved.rowsSet = 148;
    saved.stripSet = 0;
    saveGaps(saved, false);
    // Looks at the text on disk, so a save that only reached memory would fail here.
    EXPECT_NE(rig.read().find("ColumnWidth=300"), std::string::npos) << rig.read();
    GapSizing loaded;
    loadGaps(loaded, false);
    EXPECT_EQ(loaded.columnSet, 300);
    EXPECT_EQ(loaded.rowsSet, 148);
    EXPECT_EQ(loaded.stripSet, 0);
}

TEST(GapSettings, ABackgroundQaRunNeitherReadsNorWrites) {
    Rig rig;
    const std::string text = "[General]\nColumnWidth=450\n";
    rig.write(text);
    GapSizing sizing;
    // With true the load leaves the fresh sizes at 0 although the file holds 450. The 333 saved
    // below must not reach the file either, hence the comparison of its whole text.
    loadGaps(sizing, true);
    EXPECT_EQ(sizing.columnSet, 0);
    sizing.columnSet = 333;
    saveGaps(sizing, true);
    EXPECT_EQ(rig.read(), text);
}

}  // namespace gap_settings_test
}  // namespace kelvo::app::layout
