// The overwrite guard, temporary folders, suggestions, the run state and the runner's failure boundary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/core/failure.h"
#include "cli/core/run_state.h"
#include "cli/core/runner.h"
#include "cli/core/shared_routines.h"
#include "files/json.h"
#include "files/spec_error.h"
#include "registered.h"

namespace kelvo::cli {
namespace shared_routines_test {

namespace fs = std::filesystem;

// Turns the throw into a value, so a test can check every field of the Failure. If nothing is
// thrown, ADD_FAILURE records the miss without stopping the test, and the returned exit code 0
// cannot match the 4 the callers expect. An exception of another type passes through.
Failure overwriteFailure(const std::string& path) {
    try {
        refuseOverwrite(path, false);
    } catch (const Failure& f) {
        return f;
    }
    ADD_FAILURE() << path << " passed";
    return Failure("", "", "", 0);
}

TEST(RefuseOverwrite, ExistingEntriesAndApp) {
    const TempDir dir = makeTempDir();
    const std::string file = dir.path() + "/song.tarvel";
    std::ofstream(file) << "x";
    const std::string folder = dir.path() + "/folder";
    fs::create_directory(folder);
    // The link itself exists but its target does not. The guard counts such a name as free, so its
    // check has to look through the link.
    const std::string dangling = dir.path() + "/dangling";
    fs::create_symlink(dir.path() + "/nothing", dangling);

    for (const std::string& path : {file, folder}) {
        const Failure f = overwriteFailure(path);
        EXPECT_EQ(f.code, "exists");
        EXPECT_EQ(f.exitCode, 4);
        EXPECT_EQ(std::string(f.what()), path + " exists");
        EXPECT_EQ(f.hint, "Pass --force to replace it (or write to another path)");
    }
    // The open project is named by a word, not a path, and has its own message and hint. The exit
    // code is the same as for a file.
    const Failure app = overwriteFailure("@app");
    EXPECT_EQ(std::string(app.what()), "@app is the project open in Tarvel");
    EXPECT_EQ(app.hint, "Pass --force to apply the spec to it (one Undo step in the app)");
    EXPECT_EQ(app.exitCode, 4);

    EXPECT_NO_THROW(refuseOverwrite(dangling, false));
    EXPECT_NO_THROW(refuseOverwrite(dir.path() + "/free.tarvel", false));
    EXPECT_NO_THROW(refuseOverwrite(file, true));
    EXPECT_NO_THROW(refuseOverwrite("@app", true));
}

TEST(TempDir, PrivateUniqueAndRemoved) {
    // Declared outside the block so the paths can still be checked after both TempDir objects are
    // destroyed.
    std::string first, second;
    {
        const TempDir a = makeTempDir();
        const TempDir b = makeTempDir();
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        // rfind with position 0 can match only at the start, so this tests the prefix; the rest of
        // the name varies.
        EXPECT_EQ(fs::path(first).filename().string().rfind("kelvo-cli.", 0), 0u);
        struct stat st {};
        ASSERT_EQ(stat(first.c_str(), &st), 0);
        // The mask drops the file type bits, leaving the permissions: full access for the owner,
        // none for others.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        fs::create_directories(first + "/a/b");
        std::ofstream(first + "/a/b/c") << "x";
        // A link inside is removed, not followed.
        fs::create_directory_symlink(second, first + "/link");
        std::ofstream(second + "/kept") << "x";
        // Removed while its TempDir still exists, so the destructor at the end of the block meets
        // a folder that is already gone and must cope with that.
        removeTree(first);
        EXPECT_FALSE(fs::exists(first));
        EXPECT_TRUE(fs::exists(second + "/kept"));
    }
    EXPECT_FALSE(fs::exists(second));
    EXPECT_NO_THROW(removeTree(first));
}

TEST(DidYouMean, Suggestions) {
    EXPECT_EQ(didYouMean("cutof", {"level", "cutoff", "resonance"}), "Did you mean: cutoff?");
    EXPECT_EQ(didYouMean("DRUM", {"MELODIC", "DRUMS"}), "Did you mean: DRUMS?");
    // Three letters are missing, as many as the word has, yet the name is offered: cut is its
    // beginning.
    EXPECT_EQ(didYouMean("cut", {"cutoff"}), "Did you mean: cutoff?");
    EXPECT_EQ(didYouMean("lv", {"level"}), "");
    EXPECT_EQ(didYouMean("Cutoff", {"cutoff"}), "Did you mean: cutoff?");
    // Nearest first, ties in list order, three at most: abcd is at distance 0, abcx and xbcd at 1.
    // abce is also at 1 but comes fourth, and abxx is at 2.
    EXPECT_EQ(didYouMean("abcd", {"abcx", "abxx", "abcd", "xbcd", "abce"}), "Did you mean: abcd, abcx, xbcd?");
    EXPECT_EQ(didYouMean("word", {}), "");
    EXPECT_EQ(editDistance("", "abc"), 3);
    // Two replacements (k to s, e to i) and one added g.
    EXPECT_EQ(editDistance("kitten", "sitting"), 3);
    // A 12-byte word allows distance 4, a 9-byte word 3.
    EXPECT_EQ(didYouMean("abcdefghijkl", {"abcdefghwxyz"}), "Did you mean: abcdefghwxyz?");
    EXPECT_EQ(didYouMean("abcdefghi", {"abcdefxyz"}), "Did you mean: abcdefxyz?");
    // Four letters differ, f to i against w to z, one more than a 9-byte word allows.
    EXPECT_EQ(didYouMean("abcdefghi", {"abcdewxyz"}), "");
}

TEST(Runner, ResetsTheRunStateAndReportsOtherExceptionsAsInternal) {
    test::ensureRegistered();
    // These globals outlive a single run, so values left by an earlier command are planted here
    // for the run to clear.
    ifRevisionGiven = true;
    ifRevision = 77;
    appEditLabel = "SESSION";
    presetFolderOverride = "/tmp/presets";

    // A handler that lets a foreign exception escape: code and hint are lost, exit code 1.
    Command probe{.name = "zz probe", .summary = "s", .output = "o", .examples = {"tarvel zz probe"}};
    probe.handler = [](const Args&) -> json::Json { throw std::runtime_error("Unknown key \"x\""); };
    // The registry is shared by the whole process. pop_back takes off the last entry, so the probe
    // must still be last when the run returns.
    commandRegistry().push_back(probe);
    const RunResult r = run({"zz", "probe", "--compact"});
    commandRegistry().pop_back();

    EXPECT_EQ(r.exitCode, 1);
    // With --compact the envelope is one line ending in a newline, so it can be compared as exact
    // text. The exception's message survives, with its quotes escaped.
    EXPECT_EQ(r.text,
              "{\"ok\":false,\"command\":\"zz probe\",\"error\":{\"code\":\"internal\",\"message\":"
              "\"Unknown key \\\"x\\\"\"}}\n");
    EXPECT_FALSE(ifRevisionGiven);
    // The number is not cleared, just its flag, so a stale ifRevision can remain while
    // ifRevisionGiven is false.
    EXPECT_EQ(ifRevision, 77u);
    EXPECT_EQ(appEditLabel, "");
    EXPECT_EQ(presetFolderOverride, "");
}

TEST(Runner, AFailureKeepsItsOwnCodeAndExitCode) {
    test::ensureRegistered();
    Command probe{.name = "zz probe", .summary = "s", .output = "o", .examples = {"tarvel zz probe"}};
    // The handler names no exit code; fileError supplies the 4 expected below.
    probe.handler = [](const Args&) -> json::Json { throw fileError("not_found", "a.wav not found", ""); };
    commandRegistry().push_back(probe);
    const RunResult r = run({"zz", "probe"});
    commandRegistry().pop_back();
    EXPECT_EQ(r.exitCode, 4);
    // Without --compact the layout is not pinned down, so the text is parsed and checked by key.
    const json::Json envelope = json::parse(r.text);
    EXPECT_EQ(envelope.find("error")->find("code")->text, "not_found");
    // find gives null for an absent key, so this checks that the hint is left out altogether.
    EXPECT_EQ(envelope.find("error")->find("hint"), nullptr);
    EXPECT_EQ(envelope.find("data"), nullptr);
}

}  // namespace shared_routines_test
}  // namespace kelvo::cli
