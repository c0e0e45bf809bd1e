// The launched app, offscreen on the null audio device, around the end of a session: the session
// manager's question before a logout saves the song and stops nothing, so a cancelled logout
// leaves the app running; a song opened from its file comes back after a quit with that file, saved
// while it reads as the file does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>

#include "app/kelvo_controller.h"
#include "app/recovery.h"
#include "app_window.h"
#include "files/project_file.h"
#include "model/names.h"
#include "sound/example_songs.h"

namespace kelvo::app {
namespace session_window_test {

struct SessionRig : app_window::AppWindow {
    SessionRig() : AppWindow("tarvel-session-") { launch(1400, 900); }
    // Quits as the user does, then starts the app again in the same home.
    void relaunch() {
        ASSERT_TRUE(app->shouldTerminate());
        app.reset();
        ASSERT_TRUE(start());
        app->layout();
    }
};

}  // namespace session_window_test

using namespace session_window_test;

TEST(SessionWindow, TheLogoutQuestionSavesTheSongAndLeavesEverythingRunning) {
    SessionRig rig;
    ASSERT_TRUE(rig.app);
    ControllerState& s = rig.state();
    setProjectName(s.project, "BEFORE LOGOUT");
    s.changed();
    ASSERT_TRUE(rig.app->commitData());

    auto saved = std::make_unique<Project>();
    std::string error;
    ASSERT_TRUE(loadProject(s.recoveryPath, *saved, error)) << error;
    EXPECT_EQ(projectName(*saved), "BEFORE LOGOUT");

    // The user cancels the logout: audio, the tick and the recovery copies go on.
    EXPECT_FALSE(rig.app->quitting());
    EXPECT_TRUE(rig.app->audio().hasOutput());
    EXPECT_NE(rig.app->audio().engine(), nullptr);
    s.pendingSubmit = true;
    EXPECT_TRUE(rig.spin([&] { return !s.pendingSubmit; }, 5)) << "the tick hands the song over";
    setProjectName(s.project, "AFTER CANCEL");
    s.changed();
    ++s.editRevision;
    EXPECT_TRUE(rig.spin(
        [&] {
            std::string ignored;
            return loadProject(s.recoveryPath, *saved, ignored) && projectName(*saved) == "AFTER CANCEL";
        },
        10))
        << "recovery copies go on";
}

TEST(SessionWindow, ALogoutThatCannotSaveTheSongIsCancelledAndStopsNothing) {
    SessionRig rig;
    ASSERT_TRUE(rig.app);
    ControllerState& s = rig.state();
    const std::string path = s.recoveryPath;
    s.recoveryPath = rig.home.path().string() + "/missing/folder/Recovery.tarvel";
    EXPECT_FALSE(rig.app->commitData());
    EXPECT_TRUE(rig.app->audio().hasOutput());
    s.recoveryPath = path;
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
}

TEST(SessionWindow, ASongOpenedFromItsFileComesBackWithItAfterAQuit) {
    struct Case {
        const char* name;
        bool editAfterOpen;
    };
    for (const Case c : {Case{"unchanged", false}, Case{"edited", true}}) {
        SessionRig rig;
        ASSERT_TRUE(rig.app);
        const std::string file = rig.home.path().string() + "/song.tarvel";
        std::unique_ptr<Project> song = makeExample(1);
        std::string error;
        ASSERT_TRUE(saveProject(*song, file, error)) << error;
        ASSERT_TRUE(rig.app->openFileNow(file));
        ASSERT_EQ(rig.state().currentPath, file);
        if (c.editAfterOpen) {
            setProjectName(rig.state().project, "EDITED");
            rig.state().dirty = true;
        }
        rig.relaunch();
        ASSERT_TRUE(rig.app);
        EXPECT_EQ(rig.state().currentPath, file) << c.name;
        EXPECT_EQ(rig.state().dirty, c.editAfterOpen) << c.name;
        EXPECT_EQ(projectName(rig.state().project), c.editAfterOpen ? "EDITED" : projectName(*song)) << c.name;
        // Save goes straight to the file, without asking for a path.
        setProjectName(rig.state().project, "SAVED AGAIN");
        rig.app->saveSong();
        EXPECT_FALSE(rig.state().dirty) << c.name;
        ASSERT_TRUE(loadProject(file, *song, error)) << error;
        EXPECT_EQ(projectName(*song), "SAVED AGAIN") << c.name;
    }
}

TEST(SessionWindow, ANewSongAfterAFileLeavesTheRecoveryCopyWithoutAFile) {
    SessionRig rig;
    ASSERT_TRUE(rig.app);
    const std::string file = rig.home.path().string() + "/song.tarvel";
    std::unique_ptr<Project> song = makeExample(1);
    std::string error;
    ASSERT_TRUE(saveProject(*song, file, error)) << error;
    ASSERT_TRUE(rig.app->openFileNow(file));
    rig.app->newSong();
    ASSERT_TRUE(rig.state().currentPath.empty());
    rig.relaunch();
    ASSERT_TRUE(rig.app);
    EXPECT_TRUE(rig.state().currentPath.empty()) << "the file was the song before, not this one's";
    EXPECT_TRUE(rig.state().dirty) << "a recovered song without a file is unsaved";
    EXPECT_FALSE(fileExists(recoverySongFilePath(rig.state().recoveryPath)));
}

}  // namespace kelvo::app
