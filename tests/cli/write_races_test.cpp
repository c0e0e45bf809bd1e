// Writers under hostile conditions, through the real `tarvel`: a signal in the middle of a write
// leaves no temporary (and a killed one's is swept by the next write), parallel creates of one new
// name have exactly one winner, writes through a link change the file it points to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "files/json.h"
#include "support/fixture_cache.h"
#include "support/run_process.h"
#include "support/unique_folder.h"

extern char** environ;

namespace kelvo::cli {
namespace write_races_test {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> temporariesIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp.") != std::string::npos)
            out.push_back(entry.path().filename().string());
    return out;
}

class WriteRaces : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = test::uniqueFolder("tarvel-races-");
        const fs::path made = test::cachedFixture("write races: example 1", [](const fs::path& m) {
            ASSERT_EQ(test::runTarvel({"project", "new", m / "song.tarvel", "--example", "1"}).exitCode, 0);
            ASSERT_EQ(test::runTarvel({"project", "export", m / "song.tarvel", "--out", m / "song.json"}).exitCode, 0);
        });
        if (HasFatalFailure()) return;
        song_ = root_ / "song.tarvel";
        fs::copy_file(made / "song.tarvel", song_);
        fs::copy_file(made / "song.json", root_ / "song.json");
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    fs::path freshFolder() {
        const fs::path work = root_ / ("run-" + std::to_string(runs_++));
        fs::create_directories(work);
        return work;
    }

    // `tarvel` in the folder, for the given arguments.
    static std::vector<std::string> inFolder(const fs::path& work, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/usr/bin/env", "-C", work.string(), TARVEL_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("--compact");
        return argv;
    }

    static inline fs::path root_;
    static inline fs::path song_;
    static inline int runs_ = 0;
};

// Starts a full-Song render, waits until its temporary is there, signals it and returns how the
// process ended (the signal that ended it, or 0 when it ended otherwise).
int signalMidRender(const fs::path& work, const fs::path& song, int signal) {
    const std::string exe = TARVEL_EXE;
    const std::string out = (work / "o.wav").string();
    std::vector<std::string> words = {exe, "render", song.string(), out, "--loops", "4", "--compact"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    // Not a timing: the render lasts far longer than its start, and the wait ends on the event.
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (temporariesIn(work).empty() && std::chrono::steady_clock::now() < giveUp) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Some audio is written already, so the signal comes in the middle of the writing.
    for (;;) {
        const std::vector<std::string> temporaries = temporariesIn(work);
        std::error_code error;
        if (temporaries.empty() || fs::file_size(work / temporaries.front(), error) >= 200000 || error ||
            std::chrono::steady_clock::now() >= giveUp)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, signal);
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST_F(WriteRaces, SignalledRenderLeavesNoTemporary) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const fs::path work = freshFolder();
        // Still ended by the signal, as without the cleanup.
        EXPECT_EQ(signalMidRender(work, song_, signal), signal);
        EXPECT_EQ(temporariesIn(work), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(work / "o.wav"));
    }
}

TEST_F(WriteRaces, NextWriteSweepsAKilledWritersTemporary) {
    const fs::path work = freshFolder();
    ASSERT_EQ(signalMidRender(work, song_, SIGKILL), SIGKILL);
    ASSERT_EQ(temporariesIn(work).size(), 1u);  // nothing can clean up after SIGKILL itself
    const test::ProcessResult r =
        test::runProcess(inFolder(work, {"render", song_.string(), "o.wav", "--range", "0:1"}));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(temporariesIn(work), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(work / "o.wav"));
}

// N processes create the same new name without --force: one wins, every other one is refused.
TEST_F(WriteRaces, ParallelCreatesHaveOneWinner) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* made;
    } cases[] = {
        {"project new", {"project", "new", "o.tarvel", "--example", "1"}, "o.tarvel"},
        {"project build", {"project", "build", (root_ / "song.json").string(), "o.tarvel"}, "o.tarvel"},
        {"render --range", {"render", song_.string(), "o.wav", "--range", "0:1"}, "o.wav"},
    };
    constexpr int kWriters = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path work = freshFolder();
        std::vector<test::ProcessResult> results(kWriters);
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] { results[std::size_t(i)] = test::runProcess(inFolder(work, c.args)); });
        for (std::thread& writer : writers) writer.join();
        int won = 0;
        for (const test::ProcessResult& r : results) {
            if (r.exitCode == 0) {
                ++won;
                continue;
            }
            const json::Json envelope = json::parse(r.out);
            ASSERT_NE(envelope.find("error"), nullptr) << r.out;
            EXPECT_EQ(envelope.find("error")->find("code")->text, "exists") << r.out;
        }
        EXPECT_EQ(won, 1);
        EXPECT_TRUE(fs::exists(work / c.made));
        EXPECT_EQ(temporariesIn(work), std::vector<std::string>{});
        // Nothing was replaced, so nothing was kept either.
        EXPECT_FALSE(fs::exists(work / ".tarvel-history"));
    }
}

// Writes through a symbolic link go to the file it points to; the link stays a link.
TEST_F(WriteRaces, WritesThroughALinkChangeItsTarget) {
    const struct {
        const char* what;
        const char* link;
        const char* real;
        std::vector<std::string> args;
    } cases[] = {
        {"project set --in-place",
         "link.tarvel",
         "real/song.tarvel",
         {"project", "set", "link.tarvel", "bpm=99", "--in-place"}},
        {"render --force",
         "link.wav",
         "real/o.wav",
         {"render", song_.string(), "link.wav", "--range", "0:1", "--force"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path work = freshFolder();
        fs::create_directories(work / "real");
        fs::copy_file(song_, work / c.real);
        ::chmod((work / c.real).c_str(), 0640);
        fs::create_symlink(c.real, work / c.link);
        const std::string before = readBytes(work / c.real);
        const test::ProcessResult r = test::runProcess(inFolder(work, c.args));
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(fs::is_symlink(work / c.link));
        EXPECT_NE(readBytes(work / c.real), before);
        struct stat status {};
        ASSERT_EQ(::stat((work / c.real).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0640u);
        EXPECT_EQ(temporariesIn(work), std::vector<std::string>{});
        EXPECT_EQ(temporariesIn(work / "real"), std::vector<std::string>{});
    }
    // The in-place edit really set the tempo of the file behind the link.
    const fs::path work = root_ / ("run-" + std::to_string(runs_ - 2));
    const test::ProcessResult shown = test::runProcess(inFolder(work, {"project", "export", "real/song.tarvel"}));
    EXPECT_NE(shown.out.find("\"bpm\":99"), std::string::npos) << shown.out;
}

}  // namespace write_races_test
}  // namespace kelvo::cli
