// Recovery files at launch: the copy reopened unsaved, unreadable or superseded copies kept aside,
// the private QA folder, the instance lock and the queued writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/recovery.h"
#include "files/project_file.h"
#include "platform/dispatch.h"
#include "sound/new_song.h"
#include "support/hook_log.h"

namespace kelvo::app {
namespace recovery_test {

// Runs the launch choice, the temporary folder, the instance lock and the recovery writer against
// real files. Tests get a Folder of their own, newState makes a state with a new song whose
// recovery path lies in it, and writeSong saves projects there. The tempo tells which song ended
// up loaded: 133 is the recovered copy, 90 the launch project and 120 the new song.
// chooseLaunchProject changes the state in place and reports the rest in its LaunchChoice.
struct Folder {
    std::string path;
    Folder() {
        std::string error;
        path = makePrivateTemporaryFolder("tarvel-app-test-", error);
    }
    // The single quotes keep a path with spaces as one argument to the shell.
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::unique_ptr<ControllerState> newState(const std::string& recoveryPath) {
    auto s = std::make_unique<ControllerState>();
    s->resetSelection();
    makeProject(s->project);
    s->recoveryPath = recoveryPath;
    return s;
}

// Returns void because ASSERT_TRUE needs it. A failed save ends only this helper: the failure is
// recorded and the calling test runs on.
void writeSong(const std::string& path, float bpm) {
    auto p = makeProject();
    p->bpm = bpm;
    std::string error;
    ASSERT_TRUE(saveProject(*p, path, error)) << error;
}

// Binary mode keeps the bytes as they are, so two files can be compared exactly. A file that
// cannot be opened reads as an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Recovery, CopyIsReopenedMarkedUnsaved) {
    Folder f;
    writeSong(f / "Recovery.tarvel", 133);
    auto s = newState(f / "Recovery.tarvel");
    LaunchOptions options;
    const LaunchChoice choice = chooseLaunchProject(*s, options, "");
    EXPECT_TRUE(choice.recovered);
    EXPECT_TRUE(s->dirty);
    EXPECT_EQ(s->project.bpm, 133);
    // The recovered song has no file of its own yet; the recovery file must not pass for its saved
    // path.
    EXPECT_TRUE(s->currentPath.empty());
    EXPECT_TRUE(choice.hints.empty());
}

TEST(Recovery, UnreadableCopyIsKeptAsideWithAHint) {
    Folder f;
    { std::ofstream(f / "Recovery.tarvel") << "not a project"; }
    // The first choice of name is already taken, so the new copy has to go to
    // Recovery.unreadable-2.tarvel. The unnamed stream closes at the end of the statement, which
    // puts the text on disk before the launch looks at it.
    std::ofstream(f / "Recovery.unreadable.tarvel") << "an earlier one";
    auto s = newState(f / "Recovery.tarvel");
    LaunchOptions options;
    const LaunchChoice choice = chooseLaunchProject(*s, options, "");
    EXPECT_FALSE(choice.recovered);
    EXPECT_FALSE(s->dirty);
    EXPECT_EQ(s->project.bpm, 120) << "the new song stays";
    EXPECT_EQ(choice.keptAside, f / "Recovery.unreadable-2.tarvel");
    EXPECT_EQ(readAll(choice.keptAside), "not a project");
    EXPECT_EQ(readAll(f / "Recovery.unreadable.tarvel"), "an earlier one") << "an earlier copy is never replaced";
    // Moved, not copied, so the next launch does not meet the same unreadable file again.
    EXPECT_FALSE(fileExists(f / "Recovery.tarvel"));
    ASSERT_EQ(choice.hints.size(), 1u);
    EXPECT_NE(choice.hints[0].find(choice.keptAside), std::string::npos);
}

TEST(Recovery, LaunchProjectWinsButTheRecoveredWorkIsKept) {
    Folder f;
    writeSong(f / "Recovery.tarvel", 133);
    writeSong(f / "song.tarvel", 90);
    // Read before the launch, because the file is moved away during it; the kept copy must hold
    // these same bytes.
    const std::string recovered = readAll(f / "Recovery.tarvel");
    auto s = newState(f / "Recovery.tarvel");
    LaunchOptions options;
    const LaunchChoice choice = chooseLaunchProject(*s, options, f / "song.tarvel");
    EXPECT_EQ(s->project.bpm, 90);
    EXPECT_FALSE(s->dirty);
    EXPECT_EQ(s->currentPath, f / "song.tarvel");
    EXPECT_EQ(choice.keptAside, f / "Recovery.kept.tarvel");
    EXPECT_EQ(readAll(choice.keptAside), recovered);
    EXPECT_EQ(choice.hints.size(), 1u);
}

TEST(Recovery, UnreadableLaunchProjectKeepsTheRecoveredSong) {
    Folder f;
    writeSong(f / "Recovery.tarvel", 133);
    std::ofstream(f / "bad.tarvel") << "garbage";
    auto s = newState(f / "Recovery.tarvel");
    LaunchOptions options;
    const LaunchChoice choice = chooseLaunchProject(*s, options, f / "bad.tarvel");
    // The failed open must not disturb what recovery had already loaded: the song at 133 stays,
    // still marked unsaved, with the error reported beside it.
    EXPECT_EQ(s->project.bpm, 133);
    EXPECT_TRUE(s->dirty);
    EXPECT_FALSE(choice.openError.empty());
    EXPECT_TRUE(fileExists(f / "Recovery.tarvel")) << "nothing is moved when the launch project fails";
}

TEST(Recovery, QaRunTakesTheFixtureAndItsOwnFolder) {
    Folder f;
    writeSong(f / "Recovery.tarvel", 133);
    auto s = newState(f / "Recovery.tarvel");
    LaunchOptions options;
    options.qaSeconds = 3;
    // Neither qa nor qa/out exists yet, so the launch has to create both levels.
    options.qaOutput = f / "qa/out";
    chooseLaunchProject(*s, options, "");
    EXPECT_EQ(s->recoveryPath, f / "qa/out/qa-recovery.tarvel");
    // The copy at 133 lies at the recovery path the state started with; a QA run must leave it
    // alone and use a path in its own output folder.
    EXPECT_NE(s->project.bpm, 133);
    EXPECT_FALSE(s->dirty);
    struct stat info;
    EXPECT_EQ(::stat((f / "qa/out").c_str(), &info), 0);
}

TEST(Recovery, PrivateTemporaryFolderIsNewAndOwnerOnly) {
    std::string error;
    const std::string a = makePrivateTemporaryFolder("kelvo-qa-", error);
    const std::string b = makePrivateTemporaryFolder("kelvo-qa-", error);
    ASSERT_FALSE(a.empty()) << error;
    ASSERT_FALSE(b.empty()) << error;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find(std::to_string(::getpid())), std::string::npos) << "the name is not guessable";
    struct stat info;
    // lstat does not follow links, so a symbolic link to a folder would fail the S_ISDIR check
    // below.
    ASSERT_EQ(::lstat(a.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits and leaves the permissions: all rights for the owner, none
    // for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::rmdir(a.c_str());
    ::rmdir(b.c_str());
}

TEST(Recovery, InstanceLockIsHeldOnce) {
    Folder f;
    InstanceLock first, second;
    std::string error;
    bool elsewhere = false;
    ASSERT_TRUE(first.acquire(f / "instance.lock", error, elsewhere)) << error;
    // Both locks live in one process, so the lock has to conflict even there. A record lock from
    // fcntl belongs to the process and would let the second one through.
    EXPECT_FALSE(second.acquire(f / "instance.lock", error, elsewhere));
    EXPECT_TRUE(elsewhere);
    first.release();
    // An object whose first try was refused can be used again once the holder lets go.
    EXPECT_TRUE(second.acquire(f / "instance.lock", error, elsewhere));
}

TEST(Recovery, WriterSavesACopyAndReportsFailuresOnce) {
    Folder f;
    auto s = newState(f / "Recovery.tarvel");
    s->editRevision = 7;
    s->project.bpm = 141;
    RecoveryWriter writer;
    writer.queue(*s);
    // The revision is noted when the copy is queued, before the write is known to have worked; a
    // failure has to take it back, as the loop below checks.
    EXPECT_EQ(s->recoveryRevision, 7u);
    s->project.bpm = 60;  // the copy was taken when queued
    writer.wait();
    dispatch::runMainUntil([&] { return true; }, 1);
    auto back = makeProject();
    std::string error;
    ASSERT_TRUE(loadProject(f / "Recovery.tarvel", *back, error)) << error;
    EXPECT_EQ(back->bpm, 141);
    EXPECT_TRUE(s->recoveryError.empty());

    struct Hints : test::HookLog {
        int count = 0;
        void hint(const std::string&, int) override { ++count; }
        void openingClip(int, bool) override {}
    } hints;
    s->hooks = &hints;
    // The parent folders do not exist, so each save to this path fails.
    s->recoveryPath = f / "missing/folder/Recovery.tarvel";
    for (int i = 0; i < 2; ++i) {
        s->editRevision = 8 + i;
        writer.queue(*s);
        writer.wait();
        // wait() covers the write, but the outcome is delivered on the main queue, which has to
        // run before the state changes. queue() has just set the revision to 8 or 9, so a 0 can
        // only come from the failure.
        dispatch::runMainUntil([&] { return s->recoveryRevision == 0; }, 5);
        EXPECT_EQ(s->recoveryRevision, 0u) << "a failed copy is tried again";
    }
    EXPECT_FALSE(s->recoveryError.empty());
    EXPECT_EQ(hints.count, 1) << "the same failure is reported once";
}

}  // namespace recovery_test
}  // namespace kelvo::app
