// Commands that fail or are refused leave their output paths as they were: through the real
// `tarvel` on a full disk (a file-size limit of zero, SIGXFSZ ignored, so every write fails with
// EFBIG) and on inputs refused part way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "files/json.h"
#include "support/fixture_cache.h"
#include "support/run_process.h"
#include "support/unique_folder.h"

namespace kelvo::cli {
namespace failure_debris_test {

namespace fs = std::filesystem;

// Runs the real command in prepared folders and compares each folder before and after. The suite
// builds its fixtures, a song and two generated WAV files, once and shares them between cases.
// freshFolder sets up a run's folder, run starts the command there through a shell that can set
// the file-size limit, and contents turns the folder into a map that can be compared. checkAll
// joins these for tables of independent cases, while the Preset library and overwrite tests take
// their own snapshot because their cases share one prepared folder. The snapshot has to be taken
// after all preparation and before the command.
void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the lowest bytes of the value, least significant first, as WAV headers and samples need
// them: le(48000, 4) is 0x0000BB80 and comes out as 80 BB 00 00. Bytes above the count are
// dropped.
std::string le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// A mono 16-bit WAV of clicks on every half second (a grid at 120 BPM) under a quiet tone.
std::string clickWav(double seconds) {
    std::string data;
    const int frames = int(seconds * 48000);
    for (int i = 0; i < frames; ++i) {
        // At 48000 frames a second, 24000 frames are the half second between clicks, so inBeat is
        // the position since the last one.
        const int inBeat = i % 24000;
        double value = 2000 * std::sin(2 * M_PI * 220.0 * i / 48000);
        // The click lasts 480 frames (10 ms) and fades in a straight line: full at frame 0, half
        // at 240. Tone and click together stay within 22000, below the 16-bit limit of 32767, so
        // the cast to int16 cannot overflow.
        if (inBeat < 480) value += 20000 * std::sin(2 * M_PI * 1000.0 * i / 48000) * (1 - inBeat / 480.0);
        // The cast through uint16 keeps the two's complement bits of a negative sample: -1 becomes
        // FF FF.
        data += le(std::uint32_t(std::uint16_t(std::int16_t(value))), 2);
    }
    // In order: PCM, one channel, the sample rate, bytes per second (48000 * 2), bytes per frame,
    // bits per sample. These must agree with the two-byte samples written above.
    const std::string fmt = le(1, 2) + le(1, 2) + le(48000, 4) + le(96000, 4) + le(2, 2) + le(16, 2);
    const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(std::uint32_t(data.size()), 4) + data;
    // The RIFF size counts all that follows it, not its own eight bytes. Four seconds give 384000
    // data bytes and a size of 384036.
    return "RIFF" + le(std::uint32_t(body.size()), 4) + body;
}

// Every entry under the folder: a file's bytes, "<dir>" for a folder, "<link>" for a link.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Links must be tested first: is_directory follows a link, so a link to a folder would
        // otherwise be recorded as a folder.
        if (entry.is_symlink()) out[name] = "<link>";
        else if (entry.is_directory()) out[name] = "<dir>";
        else out[name] = readBytes(entry.path());
    }
    return out;
}

struct Debris {
    std::string what;
    std::vector<std::string> args;  // "@F/" names the fixture folder, "@W/" the run's; others are in the run's
    bool fullDisk;
    // In these tables 2 goes with refused option values, 3 with audio that cannot be analysed, and
    // 4 with output that cannot be written or already exists. run ignores this field; the caller
    // compares it.
    int exit;  // the exit code the run must end with
};

class FailureDebris : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = test::uniqueFolder("tarvel-debris-");
        fixtures_ = root_ / "fixtures";
        fs::create_directories(fixtures_);
        const fs::path song = fixtures_ / "song.tarvel";
        // Made once per build: every case is a process of its own and would start `tarvel` for it.
        const fs::path made = test::cachedFixture("failure debris: example 1", [](const fs::path& m) {
            ASSERT_EQ(test::runTarvel({"project", "new", m / "song.tarvel", "--example", "1"}).exitCode, 0);
        });
        // A failed ASSERT inside the lambda leaves only the lambda, so the suite setup has to stop
        // here itself before it copies a song that may not be there.
        if (HasFatalFailure()) return;
        fs::copy_file(made / "song.tarvel", song);
        writeBytes(fixtures_ / "clicks.wav", clickWav(4.0));
        // Silence reads as audio, but no listening can be measured on it.
        const std::string silence(96000 * 2, '\0');
        const std::string fmt = le(1, 2) + le(1, 2) + le(48000, 4) + le(96000, 4) + le(2, 2) + le(16, 2);
        const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(std::uint32_t(silence.size()), 4) + silence;
        writeBytes(fixtures_ / "silent.wav", "RIFF" + le(std::uint32_t(body.size()), 4) + body);
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    // A run's folder with what was there before the command: an old export, a folder holding a
    // file of the user's, a file where a folder would go.
    fs::path freshFolder() {
        const fs::path work = root_ / ("run-" + std::to_string(runs_++));
        // run points TMPDIR here, inside the snapshot, so a temporary file that a command forgets
        // counts as left behind.
        fs::create_directories(work / "tmp");
        fs::create_directories(work / "keep");
        writeBytes(work / "keep" / "mine.txt", "the user's");
        writeBytes(work / "old.json", "old export\n");
        writeBytes(work / "a.tarvel", "a file, not a folder");
        return work;
    }

    test::ProcessResult run(const fs::path& work, const Debris& c) {
        // The shell applies the limit, then exec replaces it with env, which enters the work
        // folder, sets TMPDIR and starts the command. Relative output paths therefore land in the
        // run's folder. Only locals are changed, so several threads may call this at once.
        std::vector<std::string> argv = {"/bin/sh", "-c"};
        // The limit holds for the command and every child it starts; the ignored signal lets each
        // write fail with EFBIG instead of ending the process.
        argv.push_back(c.fullDisk ? "ulimit -f 0 && trap '' XFSZ && exec \"$@\"" : "exec \"$@\"");
        // The first word after the script becomes $0; without this "sh" the shell would take env's
        // path as $0 and leave it out of "$@".
        for (const std::string& word : {std::string("sh"), std::string("/usr/bin/env"), std::string("-C"),
                                        work.string(), "TMPDIR=" + (work / "tmp").string(), std::string(TARVEL_EXE)})
            argv.push_back(word);
        for (std::string arg : c.args) {
            // Only a mark at the start of a word is replaced: "@F/song.tarvel" becomes the song's
            // path in the fixture folder, while "out.json" passes unchanged.
            if (arg.rfind("@F/", 0) == 0) arg = (fixtures_ / arg.substr(3)).string();
            if (arg.rfind("@W/", 0) == 0) arg = (work / arg.substr(3)).string();
            argv.push_back(arg);
        }
        argv.push_back("--compact");
        return test::runProcess(argv);
    }

    void checkAll(const std::vector<Debris>& cases) {
        for (const Debris& c : cases) {
            SCOPED_TRACE(c.what);
            // A new folder for each case keeps one case's debris from being blamed on the next.
            const fs::path work = freshFolder();
            const std::map<std::string, std::string> before = contents(work);
            const test::ProcessResult r = run(work, c);
            EXPECT_EQ(r.exitCode, c.exit) << r.out << r.err;
            EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
            json::Json envelope;
            EXPECT_NO_THROW(envelope = json::parse(r.out)) << r.out;
            EXPECT_LT(r.out.size(), 1000u) << r.out;
            const std::map<std::string, std::string> after = contents(work);
            // This loop finds what was added; the next finds what was removed or changed.
            for (const auto& [name, content] : after) EXPECT_TRUE(before.contains(name)) << "left behind: " << name;
            for (const auto& [name, content] : before) {
                const auto found = after.find(name);
                // The assertion guards the use of found below. When it fails it leaves checkAll,
                // so later cases in the table do not run.
                ASSERT_NE(found, after.end()) << "removed: " << name;
                EXPECT_EQ(found->second, content) << "changed: " << name;
            }
        }
    }

    static inline fs::path root_;
    static inline fs::path fixtures_;
    static inline int runs_ = 0;
};

TEST_F(FailureDebris, FullDiskExports) {
    // old.json already holds an export, so a command that empties it before its write fails is
    // caught as a change.
    checkAll({
        {"export --out", {"project", "export", "@F/song.tarvel", "--out", "out.json"}, true, 4},
        {"export --out over an old one",
         {"project", "export", "@F/song.tarvel", "--out", "old.json", "--force"},
         true,
         4},
    });
}

TEST_F(FailureDebris, FullDiskTranscriptions) {
    checkAll({
        {"transcribe --out", {"transcribe", "@F/clicks.wav", "--drums", "--out", "out.json"}, true, 4},
        {"transcribe --out over an old one",
         {"transcribe", "@F/clicks.wav", "--drums", "--out", "old.json", "--force"},
         true,
         4},
    });
}

TEST_F(FailureDebris, FullDiskReferenceFolders) {
    // The limit stops bytes, not the making of folders or empty files, so a failing command can
    // still create "out" and must remove it, including the parent in "out/ref". In "keep",
    // mine.txt has to survive that cleanup.
    checkAll({
        {"docs", {"docs", "out/ref"}, true, 4},
        {"docs into a folder that was there", {"docs", "keep"}, true, 4},
        {"agents init", {"agents", "init", "out"}, true, 4},
        {"agents init into a folder that was there", {"agents", "init", "keep"}, true, 4},
        {"agents install --skills", {"agents", "install", "--skills", "--home", "@W/keep"}, true, 4},
    });
}

TEST_F(FailureDebris, FullDiskAudioFolders) {
    checkAll({
        {"phrase fixtures", {"phrase", "fixtures", "out/fixtures"}, true, 4},
        {"listen", {"listen", "@F/clicks.wav", "--out", "out", "--no-separate"}, true, 4},
        {"listen into a folder that was there", {"listen", "@F/clicks.wav", "--out", "keep", "--no-separate"}, true, 4},
    });
}

TEST_F(FailureDebris, FullDiskSession) {
    checkAll({
        {"session init",
         {"session", "init", "@F/clicks.wav", "--dir", "S", "--project", "p.tarvel", "--no-separate"},
         true,
         4},
    });
}

TEST_F(FailureDebris, RefusedSessionOptions) {
    // The disk is not limited here, so a session folder or project made before the option is
    // refused would show up.
    checkAll({
        {"session init --budget -1",
         {"session", "init", "@F/clicks.wav", "--dir", "S", "--project", "p.tarvel", "--no-separate", "--budget", "-1"},
         false,
         2},
        {"session init --example out of range",
         {"session", "init", "@F/clicks.wav", "--dir", "S", "--project", "p.tarvel", "--no-separate", "--example",
          "999"},
         false,
         2},
    });
}

TEST_F(FailureDebris, RefusedRenderAndListen) {
    // a.tarvel is a plain file, so no stems folder can be made at it or below it. The check also
    // covers o.wav, which must not remain when only the stems fail.
    checkAll({
        {"render --stems onto a file", {"render", "@F/song.tarvel", "o.wav", "--stems", "a.tarvel"}, false, 4},
        {"render --stems below a file", {"render", "@F/song.tarvel", "o.wav", "--stems", "a.tarvel/stems"}, false, 4},
        {"listen on audio the analysis refuses",
         {"listen", "@F/silent.wav", "--out", "out", "--no-separate"},
         false,
         3},
    });
}

// The Preset library on a full disk: every write is "write_failed" (never "exists" with a hint to
// pass --force, which is given already) and the library is left as it was.
TEST_F(FailureDebris, FullDiskPresetLibrary) {
    const fs::path work = freshFolder();
    const test::ProcessResult saved = run(work, {"save",
                                                 {"preset", "save", "@F/song.tarvel", "--track", "1", "--name", "MINE",
                                                  "--role", "BASS", "--library", "@W/lib"},
                                                 false,
                                                 0});
    // The cases below overwrite, import and rename this saved Preset, so they mean nothing without
    // it.
    ASSERT_EQ(saved.exitCode, 0) << saved.out;
    const std::map<std::string, std::string> before = contents(work);
    const std::vector<Debris> cases = {
        {"save over its own",
         {"preset", "save", "@F/song.tarvel", "--track", "1", "--name", "MINE", "--role", "BASS", "--library", "@W/lib",
          "--force"},
         true,
         4},
        {"save a new one",
         {"preset", "save", "@F/song.tarvel", "--track", "1", "--name", "NEW", "--role", "BASS", "--library", "@W/lib"},
         true,
         4},
        {"import under a new name",
         {"preset", "import", "@W/lib/mine.preset", "--name", "OTHER", "--library", "@W/lib"},
         true,
         4},
        {"import over its own", {"preset", "import", "@W/lib/mine.preset", "--library", "@W/lib", "--force"}, true, 4},
        {"rename", {"preset", "rename", "MINE", "OTHER", "--library", "@W/lib"}, true, 4},
    };
    for (const Debris& c : cases) {
        SCOPED_TRACE(c.what);
        const test::ProcessResult r = run(work, c);
        EXPECT_EQ(r.exitCode, c.exit) << r.out;
        const json::Json envelope = json::parse(r.out);
        ASSERT_NE(envelope.find("error"), nullptr) << r.out;
        EXPECT_EQ(envelope.find("error")->find("code")->text, "write_failed") << r.out;
        EXPECT_EQ(envelope.find("error")->find("hint"), nullptr) << r.out;
        // All cases share one folder, so it is compared after each: a change made by one would
        // also alter what the next starts from.
        EXPECT_EQ(contents(work), before);
    }
}

// Parallel saves of one new Preset name: one is saved, every other one is refused.
TEST_F(FailureDebris, ParallelPresetSavesHaveOneWinner) {
    const fs::path work = freshFolder();
    constexpr int kWriters = 8;
    // Sized in advance so that each thread writes its own element and the vector never
    // reallocates; the results are read only after every join.
    std::vector<test::ProcessResult> results(kWriters);
    std::vector<std::thread> writers;
    const Debris save{
        "save",
        {"preset", "save", "@F/song.tarvel", "--track", "1", "--name", "SAME", "--role", "BASS", "--library", "@W/lib"},
        false,
        0};
    for (int i = 0; i < kWriters; ++i) writers.emplace_back([&, i] { results[std::size_t(i)] = run(work, save); });
    for (std::thread& writer : writers) writer.join();
    int won = 0;
    for (const test::ProcessResult& r : results) {
        if (r.exitCode == 0) {
            ++won;
            continue;
        }
        EXPECT_EQ(r.exitCode, 4) << r.out;
        // Exit code 4 also stands for failed writes, so the error code is what shows that a loser
        // met the winner's file.
        EXPECT_EQ(json::parse(r.out).find("error")->find("code")->text, "exists") << r.out;
    }
    EXPECT_EQ(won, 1);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(work / "lib")) files.push_back(entry.path().filename().string());
    // Exactly one entry may remain, which also catches temporary files left by the losers.
    EXPECT_EQ(files, std::vector<std::string>{"same.preset"});
}

TEST_F(FailureDebris, RefusedOverwritesWriteNothing) {
    const fs::path work = freshFolder();
    fs::create_directories(work / "docs");
    // The user's files sit at names these commands write themselves, so the whole command must be
    // refused, without adding its other files beside them.
    writeBytes(work / "docs" / "targets.md", "mine");
    writeBytes(work / "keep" / "CLAUDE.md", "mine");
    const std::map<std::string, std::string> before = contents(work);
    for (const Debris& c : std::vector<Debris>{{"docs", {"docs", "docs"}, false, 4},
                                               {"agents init", {"agents", "init", "keep"}, false, 4}}) {
        const test::ProcessResult r = run(work, c);
        EXPECT_EQ(r.exitCode, c.exit) << r.out;
        EXPECT_EQ(json::parse(r.out).find("error")->find("code")->text, "exists") << r.out;
    }
    EXPECT_EQ(contents(work), before);
}

}  // namespace failure_debris_test
}  // namespace kelvo::cli
