// Every command family through the real `tarvel` against hostile input: each answer is one JSON
// envelope with a documented exit code, in bounded time, with no sanitizer report and no files
// left beside the ones it was asked to write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files/json.h"
#include "support/fixture_cache.h"
#include "support/run_process.h"
#include "support/unique_folder.h"

namespace kelvo::cli {
namespace hostile_input_test {

namespace fs = std::filesystem;

// A run that takes longer than this is taken as hung (a FIFO read, a device never ending).
constexpr const char* kTimeLimitSeconds = "60";

// One row of the tables below: a command line and what its run must end with. checkAll() hands
// each row to check(), which runs it as a process and applies the general rules to the answer, so
// a row only states what is special about it. A row without an exit code and an error code may
// succeed or fail, as long as it stays within those rules.
struct Hostile {
    // The defaults let a row stop after its arguments or after the exit code, as in {{"docs"}, 2,
    // "usage"} and {{"targets", "x"}, 2}.
    Hostile(std::vector<std::string> args, int exit = -1, std::string code = "")
        : args(std::move(args)), exit(exit), code(std::move(code)) {}
    std::vector<std::string> args;  // "@F/" names the fixture folder; other paths are in the run's folder
    int exit;                       // the exit code the case must end with; -1: any documented one
    std::string code;               // the error code it must carry, when given
};

// The well-formed UTF-8 check the envelope must pass: a reader of JSON refuses anything else.
bool isUtf8(const std::string& s) {
    // Moves on by whole characters: each round reads a lead byte, checks the bytes it calls for
    // and skips them all.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length. 0x80 to 0xC1 and everything above 0xF4 can't begin a
        // character, which gives 0.
        std::size_t n = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        // Tested before the bytes are read, so a character cut off at the end of the text is
        // refused without reading past it.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        // For a one-byte character the value is a filler, since none of the lead bytes tested
        // below has length 1.
        const auto second = static_cast<unsigned char>(n > 1 ? s[i + 1] : 0x80);
        // Four lead bytes narrow the second byte. E0 and F0 would allow longer forms than needed,
        // ED the surrogates, and F4 values above U+10FFFF. ED A0 80 has the right shape, for
        // example, and is still refused.
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F))
            return false;
        i += n;
    }
    return true;
}

// The stream closes at the end of the statement, so the file is complete when the next line runs.
// Binary mode writes the bytes as they are, and an existing file is replaced.
void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The lowest byte comes first, as RIFF files want it: le(0x1234, 2) gives 34 12. Higher bytes that
// don't fit are dropped.
std::string le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// A 16-bit PCM RIFF/WAVE file; `declared` replaces the data chunk's size when not zero.
std::string wavBytes(int channels, std::uint32_t rate, int bits, const std::string& data, std::uint32_t declared = 0) {
    // Bytes of one frame: 1 channel of 16 bits gives 2. The hostile values give 0 here, both for 0
    // channels and for 7 bits (7 / 8).
    const int block = channels * bits / 8;
    // The fields of the fmt chunk in their fixed order: PCM as 1, channels, rate, bytes per
    // second, bytes per frame, bits. The product is unsigned, so the largest rate wraps around
    // instead of overflowing.
    std::string fmt = le(1, 2) + le(std::uint32_t(channels), 2) + le(rate, 4) + le(rate * std::uint32_t(block), 4) +
                      le(std::uint32_t(block), 2) + le(std::uint32_t(bits), 2);
    // Only the data chunk can lie about its size. The RIFF size below is taken from the real body,
    // so a test varies one thing at a time.
    std::string body =
        "WAVEfmt " + le(16, 4) + fmt + "data" + le(declared ? declared : std::uint32_t(data.size()), 4) + data;
    return "RIFF" + le(std::uint32_t(body.size()), 4) + body;
}

// Mono samples of 16 bits at 48000 Hz: 3 seconds are 144000 frames and 288000 bytes. The caller
// has to give wavBytes() the same format.
std::string sineData(double seconds) {
    std::string data;
    const int frames = int(seconds * 48000);
    // The cast to int16_t cuts the fraction off, and the way through uint16_t keeps the sign bits:
    // -2 becomes 0xFFFE and is written as FE FF.
    for (int i = 0; i < frames; ++i)
        data += le(std::uint32_t(std::uint16_t(std::int16_t(8000 * std::sin(2 * M_PI * 220.0 * i / 48000)))), 2);
    return data;
}

// Clicks every half second: enough onsets for a grid at 120 BPM.
std::string beatData(double seconds) {
    std::string data;
    const int frames = int(seconds * 48000);
    for (int i = 0; i < frames; ++i) {
        // 24000 frames are half a second at 48000 Hz, so the position starts again at 0 with each
        // beat.
        const int inBeat = i % 24000;
        // A click lasts 480 frames, or 10 ms, and fades in a straight line: full at 0, half at
        // 240, silent from 480 to the next beat.
        const double value = inBeat < 480 ? 20000 * std::sin(2 * M_PI * 1000.0 * i / 48000) * (1 - inBeat / 480.0) : 0;
        data += le(std::uint32_t(std::uint16_t(std::int16_t(value))), 2);
    }
    return data;
}

// Wraps the events in a header of format 0 with one track. The events are taken as given, and no
// end-of-track event is added, so a test can leave it out.
std::string midiBytes(std::uint16_t division, const std::string& events) {
    // MIDI files store the highest byte first, the reverse of le(): be(96, 2) gives 00 60.
    const auto be = [](std::uint32_t v, int n) {
        std::string out;
        for (int i = n - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    return "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(division, 2) + "MTrk" + be(std::uint32_t(events.size()), 4) +
           events;
}

// The input files are made once for the suite and shared by all tests, which may only read them.
// Whatever a command may write goes to a folder made for that one run, and check() compares the
// file names of both folders afterwards.
class HostileInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = test::uniqueFolder("tarvel-hostile-");
        // Clears the folder before use, so that no file of an earlier run can end up among the
        // recorded names.
        fs::remove_all(root_);
        fixtures_ = root_ / "fixtures";
        fs::create_directories(fixtures_ / "adir");
        const fs::path& f = fixtures_;
        // Made once per build: every case is a process of its own and would start `tarvel` for it.
        const fs::path made = test::cachedFixture("hostile input: example 1 and its spec", [](const fs::path& m) {
            // A fatal failure in here leaves only the lambda, so SetUpTestSuite has to ask for it
            // below before it copies files that may not exist.
            ASSERT_EQ(test::runTarvel({"project", "new", m / "song.tarvel", "--example", "1"}).exitCode, 0);
            ASSERT_EQ(test::runTarvel({"project", "export", m / "song.tarvel", "--out", m / "spec.json"}).exitCode, 0);
        });
        if (HasFatalFailure()) return;
        // The cached files are copied, so that the cases work on files of this suite and leave the
        // cache as it is.
        fs::copy_file(made / "song.tarvel", f / "song.tarvel");
        fs::copy_file(made / "spec.json", f / "spec.json");
        std::ifstream in(f / "song.tarvel", std::ios::binary);
        const std::string project((std::istreambuf_iterator<char>(in)), {});
        // Two cuts of a real project: a third of its bytes here and only the first 16 below. Both
        // begin like a valid file.
        writeBytes(f / "trunc.tarvel", project.substr(0, project.size() / 3));
        writeBytes(f / "head.tarvel", project.substr(0, 16));
        writeBytes(f / "empty.tarvel", "");
        writeBytes(f / "garbage.tarvel", std::string(3000, '\x9c'));
        writeBytes(f / "empty.json", "");
        // Wrong twice over: nan is no JSON value, and the outer brace is never closed.
        writeBytes(f / "garbage.json", "{\"tracks\": [1, 2, {\"engine\": nan}]");
        writeBytes(f / "array.json", "[]");
        // 100000 open brackets, all closed again. The text is balanced, so only the depth is
        // hostile: a parser that calls itself for each level without a limit would run out of
        // stack.
        writeBytes(f / "deep.json", std::string(100000, '[') + std::string(100000, ']'));
        // Valid as JSON text, but 1e400 is beyond the range of a double, and the level has more
        // digits than a 64-bit integer can hold.
        writeBytes(f / "numbers.json",
                   "{\"bpm\": 1e400, \"swing\": -1e400, \"tracks\": [{\"level\": 99999999999999999999}]}");
        // Sound JSON in which each member has the wrong type, such as a string for bpm and an
        // object for tracks.
        writeBytes(f / "types.json",
                   "{\"bpm\": \"fast\", \"name\": 5, \"tracks\": {}, \"clips\": 3, \"markers\": [1]}");
        // The name is not UTF-8. A command that repeats it has to change it first, or its own
        // answer fails isUtf8().
        writeBytes(f / "badname.json", "{\"name\": \"\xff\xfe\"}");
        const std::string tone = sineData(3.0);
        writeBytes(f / "tone.wav", wavBytes(1, 48000, 16, tone));
        writeBytes(f / "beats.wav", wavBytes(1, 48000, 16, beatData(4.0)));
        // 4800 bytes are 2400 frames, a twentieth of a second.
        writeBytes(f / "short.wav", wavBytes(1, 48000, 16, tone.substr(0, 4800)));
        writeBytes(f / "empty.wav", "");
        writeBytes(f / "garbage.wav", std::string(3000, '\x5a'));
        // The RIFF and fmt headers take 20 bytes, so a cut at 30 falls in the middle of the
        // 16-byte fmt chunk.
        writeBytes(f / "trunc.wav", wavBytes(1, 48000, 16, tone).substr(0, 30));
        // A correct header followed by no samples at all.
        writeBytes(f / "noframes.wav", wavBytes(1, 48000, 16, ""));
        // The next four files each spoil one field of the header: channels, rate twice, and bits.
        // The 100 zero bytes after it are only there so that the data chunk isn't empty as well.
        writeBytes(f / "nochannels.wav", wavBytes(0, 48000, 16, std::string(100, '\0')));
        writeBytes(f / "norate.wav", wavBytes(1, 0, 16, std::string(100, '\0')));
        writeBytes(f / "hugerate.wav", wavBytes(1, 0xFFFFFFFFu, 16, std::string(100, '\0')));
        writeBytes(f / "oddbits.wav", wavBytes(1, 48000, 7, std::string(100, '\0')));
        // The data chunk claims almost 4 GiB while 100 bytes follow, so a reader that reserves
        // memory by the header would ask for far too much.
        writeBytes(f / "bigdata.wav", wavBytes(1, 48000, 16, std::string(100, '\0'), 0xFFFFFFF0u));
        // As long as the tone, 3 seconds, but every sample is 0, so anything divided by the level
        // meets a zero.
        writeBytes(f / "silent.wav", wavBytes(1, 48000, 16, std::string(288000, '\0')));
        // The length 12 is given because the text holds zero bytes; without it the string would
        // end at the first one.
        writeBytes(f / "notes.mid", midiBytes(96, std::string("\x00\x90\x3c\x64\x60\x80\x3c\x00\x00\xff\x2f\x00", 12)));
        writeBytes(f / "empty.mid", "");
        writeBytes(f / "garbage.mid", std::string(500, '\x7f'));
        // The header takes 14 bytes and the track's name 4 more, so a cut at 20 leaves half of the
        // track's length field.
        writeBytes(f / "trunc.mid", midiBytes(96, std::string("\x00\x90\x3c", 3)).substr(0, 20));
        // A division of 0 means no ticks per beat, by which a reader would have to divide to get
        // times.
        writeBytes(f / "division0.mid", midiBytes(0, std::string("\x00\x90\x3c\x64", 4)));
        // Keeps the first 18 bytes, up to and including the track's name, and then puts in the
        // largest length the field can hold, which the file can't fill.
        writeBytes(f / "longtrack.mid", midiBytes(96, "").substr(0, 18) + "\xff\xff\xff\xff\x00\x90");
        // Each byte with its top bit set says that the number goes on. MIDI allows four bytes for
        // such a number, and this one runs past that.
        writeBytes(f / "badvlq.mid", midiBytes(96, "\xff\xff\xff\xff\xff\xff\x90\x3c\x64"));
        writeBytes(f / "empty.preset", "");
        writeBytes(f / "garbage.preset", std::string(800, '\xee'));
        // The next presets are text with one kind of trouble each: control characters here, then
        // numbers out of range, then bytes that are not UTF-8.
        writeBytes(f / "control.preset", "\x01\x02name = \x03\x04\nrole = BASS\nengine = ANALOG\ncutoff = nan\n");
        writeBytes(f / "numbers.preset",
                   "name = ODD\nrole = BASS\nengine = ANALOG\ncutoff = inf\nresonance = -0\nlevel = 1e400\n");
        writeBytes(f / "badtext.preset", "name = \xff\xfe\xc3\nrole = LEAD\nengine = FM\n");
        // Opening a FIFO for reading waits until somebody writes. Nobody does here, so a command
        // that opens one without a look at its type hangs until the time limit.
        for (const char* fifo : {"fifo.wav", "fifo.tarvel", "fifo.json", "fifo.mid", "fifo.preset"})
            ASSERT_EQ(::mkfifo((f / fifo).c_str(), 0600), 0);
        // One link points to a name that doesn't exist and the other to itself, so neither can be
        // resolved.
        fs::create_symlink("nowhere.tarvel", f / "dangling.tarvel");
        fs::create_symlink("loop.tarvel", f / "loop.tarvel");
        // Has to stay the last step: a file made after this line would be reported as a change by
        // each run.
        for (const auto& entry : fs::directory_iterator(f)) fixtureNames_.insert(entry.path().filename().string());
    }

    static void TearDownTestSuite() { fs::remove_all(root_); }

    // Runs one case in a folder of its own, with its own home and temporary folder, and checks it.
    void check(const Hostile& c, const std::string& family) {
        // The counter runs on across all tests of the suite, so no two runs in this process share
        // a folder.
        const fs::path work = root_ / ("run-" + std::to_string(runs_++));
        fs::create_directories(work / "home");
        fs::create_directories(work / "tmp");
        fs::create_directories(work / "adir");
        ASSERT_EQ(::mkfifo((work / "fifo.wav").c_str(), 0600), 0);
        // The run's folder holds three bad targets for output: a FIFO, a link to nothing and the
        // folder adir. The checks at the end look at whether they are still there.
        fs::create_symlink("nowhere.wav", work / "dangling.wav");
        // Each run gets a fresh copy, so cases with --in-place may change it without touching the
        // next case or the shared one.
        fs::copy_file(fixtures_ / "song.tarvel", work / "song.tarvel");
        // Taken when everything is in place, so the listing after the run shows just what the
        // command added.
        std::set<std::string> before;
        for (const auto& entry : fs::directory_iterator(work)) before.insert(entry.path().filename().string());

        // timeout ends a hung run with KILL, which can't be caught. env then changes into the
        // run's folder, so relative names in the tables land there, and points the home, temporary
        // and runtime folders into it as well.
        std::vector<std::string> argv = {"/usr/bin/timeout",
                                         "-s",
                                         "KILL",
                                         kTimeLimitSeconds,
                                         "/usr/bin/env",
                                         "-C",
                                         work.string(),
                                         "HOME=" + (work / "home").string(),
                                         "TMPDIR=" + (work / "tmp").string(),
                                         "XDG_RUNTIME_DIR=" + (work / "home").string(),
                                         TARVEL_EXE};
        std::string shown = family + ":";
        for (std::string arg : c.args) {
            // Only a leading @F/ is replaced: "@F/tone.wav" becomes the full path of the fixture.
            // An argument that holds it further in is passed on as it is.
            if (arg.rfind("@F/", 0) == 0) arg = (fixtures_ / arg.substr(3)).string();
            argv.push_back(arg);
            shown += " [" + arg + "]";
        }
        // Each failure below is then printed with the full command line, since many rows share one
        // test.
        SCOPED_TRACE(shown);
        const test::ProcessResult r = test::runProcess(argv);

        // timeout ends with 128 plus the signal number when it had to send KILL, which makes 137.
        EXPECT_NE(r.exitCode, 128 + 9) << "hung";
        // 1 is not among the allowed codes, and neither are the values above 128 that a crash
        // leaves behind.
        EXPECT_TRUE(r.exitCode == 0 || (r.exitCode >= 2 && r.exitCode <= 5)) << "exit " << r.exitCode << "\n" << r.out;
        if (c.exit >= 0) {
            EXPECT_EQ(r.exitCode, c.exit) << r.out;
        }
        // Searched for in the text because a sanitizer can report a problem and let the process go
        // on to a normal exit code.
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        EXPECT_TRUE(isUtf8(r.out)) << r.out;
        json::Json envelope;
        bool parsed = true;
        try {
            // Parses the whole output, so a log line before or after the envelope fails too. The
            // exception is caught so that the checks of leftover files still run.
            envelope = json::parse(r.out);
        } catch (const std::exception& e) {
            parsed = false;
            ADD_FAILURE() << "not one JSON value: " << e.what() << "\n" << r.out;
        }
        if (parsed) {
            const json::Json* ok = envelope.find("ok");
            // A fatal failure leaves check() only. The next case still runs, and the folder stays
            // until the suite is torn down.
            ASSERT_NE(ok, nullptr) << r.out;
            // The envelope and the exit code have to tell the same story: ok is true exactly when
            // the code is 0.
            EXPECT_TRUE(ok->isBool() && ok->boolean == (r.exitCode == 0)) << r.out;
            if (const json::Json* error = envelope.find("error")) {
                const json::Json* code = error->find("code");
                ASSERT_NE(code, nullptr) << r.out;
                // Hostile input must end in an error the command knows about; internal is refused
                // for every row, whatever it expects.
                EXPECT_NE(code->text, "internal") << r.out;
                if (!c.code.empty()) {
                    EXPECT_EQ(code->text, c.code) << r.out;
                }
            } else {
                // Without an error member the row may not have asked for an error code.
                EXPECT_TRUE(c.code.empty()) << r.out;
            }
        }

        // Outputs the table asks for are named out*; anything else new is a stray.
        for (const auto& entry : fs::directory_iterator(work)) {
            const std::string name = entry.path().filename().string();
            // The prefix is why the output names in the tables begin with out, such as out.wav,
            // out-lib and out-home.
            EXPECT_TRUE(before.contains(name) || name.rfind("out", 0) == 0) << "stray " << name;
        }
        // Checked apart from the listing above, which sees only the top level of the run's folder.
        EXPECT_TRUE(fs::is_empty(work / "tmp")) << "temporary files left";
        // An output that is no regular file is refused, never replaced or written through.
        EXPECT_TRUE(fs::is_fifo(work / "fifo.wav")) << "fifo.wav replaced";
        // is_symlink looks at the link itself and doesn't follow it. A file written through the
        // link would show up as the stray nowhere.wav.
        EXPECT_TRUE(fs::is_symlink(work / "dangling.wav")) << "dangling.wav replaced";
        EXPECT_TRUE(fs::is_directory(work / "adir")) << "adir replaced";
        std::set<std::string> fixtureNames;
        for (const auto& entry : fs::directory_iterator(fixtures_))
            fixtureNames.insert(entry.path().filename().string());
        // Compares names, not contents: it catches files added beside the inputs and inputs that
        // were removed.
        EXPECT_EQ(fixtureNames, fixtureNames_) << "the inputs' folder changed";
        fs::remove_all(work);
    }

    // The family only labels the failure messages and has no effect on the checks.
    void checkAll(const std::string& family, const std::vector<Hostile>& cases) {
        for (const Hostile& c : cases) check(c, family);
    }

    // Static, since SetUpTestSuite runs once without an object while each test gets a fixture
    // object of its own.
    static inline fs::path root_;
    static inline fs::path fixtures_;
    static inline std::set<std::string> fixtureNames_;
    static inline int runs_ = 0;
};

// 0xff can't occur anywhere in UTF-8. The text has no zero byte, so it can be passed as an
// argument, and a command that quotes it in an error has to make it printable first.
const std::string kNotUtf8 = "\xff\xfe\xc3";

// Extra words, unknown options and options without a value are usage errors. A bad value can end
// differently: a --key that is not UTF-8 gives 3, a --scope of control characters gives 2.
TEST_F(HostileInput, ReferenceCommands) {
    checkAll("reference", {
                              {{"help", "extra", "words"}},
                              {{"help", kNotUtf8}, 2, "usage"},
                              {{"guide", kNotUtf8}, 2, "usage"},
                              {{"guide", ""}},
                              {{"commands", "extra"}, 2, "usage"},
                              {{"version", "--bogus"}, 2, "usage"},
                              {{"params", "--key", kNotUtf8}, 3},
                              {{"params", "--key", ""}},
                              {{"params", "--scope", "\x01\x02"}, 2},
                              {{"params", "--scope", "track", "--scope", "pad"}},
                              {{"params", "--group"}, 2, "usage"},
                              {{"targets", "x"}, 2},
                              {{"schema", "--out", "x"}, 2},
                              {{"examples", "--bogus"}, 2},
                              {{"engines", ""}, 2},
                          });
}

// docs takes a place to write to. A file or a FIFO in that place has to give 4, while missing
// parent folders as in out/a/b are left open.
TEST_F(HostileInput, DocsCommand) {
    checkAll("reference", {
                              {{"docs"}, 2, "usage"},
                              {{"docs", "@F/tone.wav"}, 4},
                              {{"docs", "fifo.wav"}, 4},
                              {{"docs", "out/a/b"}},
                              {{"docs", ""}, 2, "usage"},
                          });
}

// status has to find no application. Each run has its own HOME and XDG_RUNTIME_DIR, so the folders
// of the user who runs the tests stay out of it. The install rows all use --dry-run or fail on
// their arguments.
TEST_F(HostileInput, AppAndAgentCommands) {
    checkAll("app", {
                        {{"app", "status"}, 4, "app_not_running"},
                        {{"app", "save", "--path", kNotUtf8}, 4},
                        {{"app", "save", "--path", ""}},
                        {{"app", "play", "extra"}, 2},
                        {{"agents", "doctor", "--home", "@F/tone.wav"}},
                        {{"agents", "install", "--dry-run", "--home", "out-home", "--mcp", "bogus"}, 2},
                        {{"agents", "init", "@F/tone.wav"}, 4},
                        {{"agents", "init", "fifo.wav"}, 4},
                        {{"agents", "init", ""}, 2, "usage"},
                        {{"agents", "install", "--dry-run", "--home", "out-home", "--bin", ""}, 2, "usage"},
                        {{"agents", "doctor", "--home", ""}, 2, "usage"},
                    });
}

// The example number tests the parser: nan, and a value with 20 digits that no 64-bit integer
// holds. Odd names are left open. --force may replace a file, but neither a folder nor a FIFO, so
// both still end in write_failed.
TEST_F(HostileInput, ProjectNew) {
    checkAll("project", {
                            {{"project", "new"}, 2, "usage"},
                            {{"project", "new", "out.tarvel", "extra"}, 2, "usage"},
                            {{"project", "new", "out.tarvel", "--example", "nan"}, 2, "usage"},
                            {{"project", "new", "out.tarvel", "--example", "99999999999999999999"}, 2, "usage"},
                            {{"project", "new", "out.tarvel", "--example", "-0"}},
                            {{"project", "new", "out.tarvel", "--name", kNotUtf8}},
                            {{"project", "new", "out.tarvel", "--name", "\x01\x02\x03"}},
                            {{"project", "new", "out.tarvel", "--name", std::string(5000, 'A')}},
                            {{"project", "new", "nodir/x/out.tarvel"}, 4, "write_failed"},
                            {{"project", "new", "adir", "--force"}, 4, "write_failed"},
                            {{"project", "new", "fifo.wav", "--force"}, 4, "write_failed"},
                            {{"project", "new", ""}, 4},
                        });
}

// Three kinds of trouble are kept apart. What isn't a regular file is read_failed, a link that
// leads nowhere is not_found, and a file that can be read but not understood gives 3. /dev/zero
// never ends, so reading it to the end would run into the time limit.
TEST_F(HostileInput, ProjectInspect) {
    checkAll("project", {
                            {{"project", "inspect", "@F/fifo.tarvel"}, 4, "read_failed"},
                            {{"project", "inspect", "@F/fifo.json"}, 4, "read_failed"},
                            {{"project", "inspect", "@F/adir"}, 4, "read_failed"},
                            {{"project", "inspect", "/dev/zero"}, 4, "read_failed"},
                            {{"project", "inspect", "@F/badname.json"}},
                            {{"project", "inspect", "@F/dangling.tarvel"}, 4, "not_found"},
                            {{"project", "inspect", "@F/loop.tarvel"}, 4, "not_found"},
                            {{"project", "inspect", "@F/empty.tarvel"}},
                            {{"project", "inspect", "@F/garbage.tarvel"}, 3},
                            {{"project", "inspect", "@F/trunc.tarvel"}, 3},
                            {{"project", "inspect", "@F/head.tarvel"}, 3},
                            {{"project", "inspect", "@F/empty.json"}, 3},
                            {{"project", "inspect", "@F/garbage.json"}, 3},
                            {{"project", "inspect", "@F/array.json"}, 3},
                            {{"project", "inspect", "@F/deep.json"}, 3},
                            {{"project", "inspect", "@F/numbers.json"}, 3},
                            {{"project", "inspect", "@F/types.json"}, 3},
                            {{"project", "inspect", "@F/tone.wav"}, 3},
                        });
}

TEST_F(HostileInput, ProjectValidateExportAndBuild) {
    checkAll("project",
             {
                 {{"project", "validate", "@F/fifo.json"}, 4, "read_failed"},
                 {{"project", "export", "@F/song.tarvel", "--out", "nodir/out.json"}, 4},
                 {{"project", "export", "@F/song.tarvel", "--out", "adir", "--force"}, 4},
                 {{"project", "export", "@F/song.tarvel", "--out", "fifo.wav", "--force"}, 4, "write_failed"},
                 {{"project", "export", "@F/song.tarvel", "--out", "dangling.wav"}, 4, "write_failed"},
                 {{"project", "export", "@F/badname.json"}},
                 {{"project", "build", "@F/adir", "out.tarvel"}, 4, "read_failed"},
                 {{"project", "build", "@F/fifo.json", "out.tarvel"}, 4, "read_failed"},
                 {{"project", "build", "@F/spec.json", "out.tarvel", "--if-revision", "nan"}},
                 {{"project", "build", "@F/spec.json", "out.tarvel", "--if-revision", "-1"}},
                 {{"project", "build", "@F/spec.json", "adir", "--force"}, 4, "write_failed"},
                 {{"project", "build", "@F/spec.json", "fifo.wav", "--force"}, 4, "write_failed"},
                 {{"project", "build", "@F/spec.json", "dangling.wav"}, 4, "write_failed"},
                 {{"project", "build", "@F/spec.json", "nodir/out.tarvel"}, 4},
             });
}

// Edits with --in-place go to the run's own song.tarvel. A value that is no finite number gives 3,
// whereas a track number too large to parse gives 2. The row with --out twice names both files
// out*, so either may appear.
TEST_F(HostileInput, ProjectSet) {
    checkAll("project",
             {
                 {{"project", "set", "@F/fifo.tarvel", "bpm=120"}, 4, "read_failed"},
                 {{"project", "set", "song.tarvel", "bpm=nan", "--in-place"}, 3},
                 {{"project", "set", "song.tarvel", "bpm=1e400", "--in-place"}, 3},
                 {{"project", "set", "song.tarvel", "bpm=", "--in-place"}},
                 {{"project", "set", "song.tarvel", "=5", "--in-place"}},
                 {{"project", "set", "song.tarvel", "swing=-0", "--dry-run"}},
                 {{"project", "set", "song.tarvel", "cutoff=inf", "--track", "1", "--dry-run"}, 3},
                 {{"project", "set", "song.tarvel", "cutoff=500", "--track", "99999999999999999999", "--dry-run"}, 2},
                 {{"project", "set", "song.tarvel", "tune=1", "--track", "0", "--pad", "-1", "--dry-run"}},
                 {{"project", "set", "song.tarvel", "bpm=120", "--out", "out.tarvel", "--out", "out2.tarvel"}},
                 {{"project", "set", "song.tarvel", "bpm=120", "--out", "nodir/out.tarvel"}, 4},
                 {{"project", "set", "song.tarvel", "bpm=120", "--out", "dangling.wav"}, 4, "write_failed"},
                 {{"project", "set", "song.tarvel", "bpm=120", "--out", "fifo.wav", "--force"}, 4, "write_failed"},
             });
}

// A FIFO has to be refused as the second file of diff too, after a good first one. For history and
// restore the outcome is left open, but the run still may not hang or leave files.
TEST_F(HostileInput, ProjectDiffHistoryAndGrid) {
    checkAll("project", {
                            {{"project", "diff", "@F/song.tarvel", "@F/fifo.tarvel"}, 4, "read_failed"},
                            {{"project", "diff", "@F/song.tarvel"}, 2, "usage"},
                            {{"project", "history", "@F/fifo.tarvel"}},
                            {{"project", "restore", "song.tarvel", "--snapshot", "@F/fifo.tarvel"}},
                            {{"project", "restore", "song.tarvel", "--snapshot", "@F/adir"}},
                            {{"project", "grid", "@F/song.tarvel", "--pattern", "nan"}},
                            {{"project", "grid", "@F/fifo.tarvel"}, 4, "read_failed"},
                        });
}

// A --value that is not finite is a fault of the option and gives 2. The amount of macro map is a
// positional argument, and its outcome is left open, also with the × form. -0 is tried because it
// compares equal to 0 but keeps its sign.
TEST_F(HostileInput, MacroCommands) {
    checkAll(
        "macro",
        {
            {{"macro", "list", "@F/fifo.tarvel"}, 4, "read_failed"},
            {{"macro", "list", "@F/song.tarvel", "--track", kNotUtf8}, 2},
            {{"macro", "add", "song.tarvel", kNotUtf8, "--track", "1", "--in-place"}, 3},
            {{"macro", "add", "song.tarvel", "DIST", "--track", "1", "--value", "nan", "--in-place"}, 2},
            {{"macro", "add", "song.tarvel", "DIST", "--track", "1", "--value", "1e400", "--in-place"}, 2},
            {{"macro", "add", "song.tarvel", "DIST", "--track", "1", "--value", "-0", "--dry-run"}},
            {{"macro", "add", "song.tarvel", "DIST", "--in-place"}, 2, "usage"},
            {{"macro", "map", "song.tarvel", "DIST", "cutoff", "nan", "--track", "1", "--dry-run"}},
            {{"macro", "map", "song.tarvel", "DIST", "cutoff", "×nan", "--track", "1", "--dry-run"}},
            {{"macro", "map", "song.tarvel", "DIST", "cutoff", "0.5", "--window", "nan..inf", "--track", "1",
              "--dry-run"}},
            {{"macro", "set", "song.tarvel", "DIST", "inf", "--track", "1", "--dry-run"}},
            {{"macro", "rename", "song.tarvel", "DIST", "", "--track", "1", "--dry-run"}},
            {{"macro", "remove", "@F/fifo.tarvel", "DIST", "--track", "1", "--dry-run"}, 4, "read_failed"},
            {{"macro", "unmap", "song.tarvel", "DIST", "cutoff", "--pad", "99999999999", "--track", "1", "--dry-run"}},
        });
}

// Audio has rules of its own: a FIFO is invalid_audio with 3 here, where a project gives
// read_failed with 4. It is tried by full path and by relative name. No frames, silence and a data
// size that is too large are left open.
TEST_F(HostileInput, ListeningAnalyzeFiles) {
    checkAll("listening", {
                              {{"analyze"}, 2, "usage"},
                              {{"analyze", "@F/fifo.wav"}, 3, "invalid_audio"},
                              {{"analyze", "fifo.wav"}, 3, "invalid_audio"},
                              {{"analyze", "@F/adir"}, 3},
                              {{"analyze", "/dev/zero"}, 3},
                              {{"analyze", "@F/empty.wav"}, 3},
                              {{"analyze", "@F/garbage.wav"}, 3},
                              {{"analyze", "@F/trunc.wav"}, 3},
                              {{"analyze", "@F/noframes.wav"}},
                              {{"analyze", "@F/nochannels.wav"}, 3},
                              {{"analyze", "@F/norate.wav"}, 3},
                              {{"analyze", "@F/hugerate.wav"}, 3},
                              {{"analyze", "@F/oddbits.wav"}, 3},
                              {{"analyze", "@F/bigdata.wav"}},
                              {{"analyze", "@F/silent.wav"}},
                          });
}

// --bpm has to be a finite number, or the run ends with 2. The ranges include one that runs
// backwards, 5:1, and one whose start is beyond a double.
TEST_F(HostileInput, ListeningAnalyzeOptions) {
    checkAll("listening", {
                              {{"analyze", "@F/tone.wav", "--bpm", "nan"}, 2},
                              {{"analyze", "@F/tone.wav", "--bpm", "1e400"}, 2},
                              {{"analyze", "@F/tone.wav", "--note-on", "nan,inf"}},
                              {{"analyze", "@F/song.tarvel", "--range", "1e400:2"}},
                              {{"analyze", "@F/song.tarvel", "--range", "5:1"}},
                          });
}

// No file can be made in /proc/self, so that row fails at the writing even though the folder
// exists. The rows with open outcomes aim at numbers that turn into sizes, counts or frequencies:
// a negative width, infinity, and 2147483648, one more than a 32-bit int holds.
TEST_F(HostileInput, ListeningGridAndPictures) {
    checkAll("listening", {
                              {{"grid", "@F/tone.wav", "--downbeat", "-1e400"}},
                              {{"grid", "@F/tone.wav", "--bars", "99999999999999999999"}},
                              {{"spectrogram", "@F/tone.wav", "--out", "nodir/out.png"}, 4, "write_failed"},
                              {{"spectrogram", "@F/tone.wav", "--out", "/proc/self/out.png"}, 4, "write_failed"},
                              {{"spectrogram", "@F/tone.wav", "--out", "fifo.wav", "--force"}, 4, "write_failed"},
                              {{"spectrogram", "@F/tone.wav", "--out", "dangling.wav"}, 4, "write_failed"},
                              {{"spectrogram", "@F/tone.wav", "--out", "out.png", "--width", "-5"}},
                              {{"spectrogram", "@F/tone.wav", "--out", "out.png", "--fmin", "Z4"}},
                              {{"spectrogram", "@F/tone.wav", "--out", "out.png", "--vs", "@F/fifo.wav"}},
                              {{"spectrogram", "@F/tone.wav", "--out", "out.png", "--time", "nan..inf"}},
                              {{"partials", "@F/tone.wav", "--f0", "inf"}},
                              {{"partials", "@F/tone.wav", "--peaks", "-1"}},
                              {{"character", "@F/short.wav", "--time", "5..1"}},
                              {{"pitch", "@F/tone.wav", "--fmin", "nan"}},
                              {{"pitch", "@F/tone.wav", "--max", "2147483648"}},
                              {{"chords", "@F/tone.wav", "--per", "3"}},
                          });
}

// One row gives listen an existing input file as its output folder; the fixture's name must still
// be there afterwards. compare takes the same tone twice, so only its options are at fault, and
// --png has to refuse the same bad targets as spectrogram.
TEST_F(HostileInput, ListeningListenAndCompare) {
    checkAll("listening", {
                              {{"listen", "@F/tone.wav", "--out", "out", "--no-separate", "--bpm", "nan"}},
                              {{"listen", "@F/fifo.wav", "--out", "out", "--no-separate"}, 3},
                              {{"listen", "@F/tone.wav", "--out", "@F/tone.wav", "--no-separate"}},
                              {{"compare", "@F/tone.wav", "@F/fifo.wav"}},
                              {{"compare", "@F/tone.wav", "@F/garbage.wav"}},
                              {{"compare", "@F/tone.wav", "@F/tone.wav", "--offset", "1e400"}},
                              {{"compare", "@F/tone.wav", "@F/tone.wav", "--stem", "=="}},
                              {{"compare", "@F/tone.wav", "@F/tone.wav", "--png", "nodir/out.png"}, 4, "write_failed"},
                              {{"compare", "@F/tone.wav", "@F/tone.wav", "--png", "fifo.wav"}, 4, "write_failed"},
                              {{"compare", "@F/tone.wav", "@F/tone.wav", "--png", "dangling.wav"}, 4, "write_failed"},
                          });
}

// Uses the clicks of beats.wav, so that the audio offers a grid and the MIDI file is the part at
// fault. Files that aren't regular give 3 here too, as with audio. The last two rows check the
// output with good input on both sides.
TEST_F(HostileInput, ListeningTranscribe) {
    checkAll("listening",
             {
                 {{"transcribe", "@F/beats.wav", "--midi", "@F/fifo.mid"}, 3, "invalid_midi"},
                 {{"transcribe", "@F/beats.wav", "--midi", "@F/adir"}, 3, "invalid_midi"},
                 {{"transcribe", "@F/beats.wav", "--midi", "/dev/zero"}, 3, "invalid_midi"},
                 {{"transcribe", "@F/beats.wav", "--midi", "@F/empty.mid"}, 3},
                 {{"transcribe", "@F/beats.wav", "--midi", "@F/garbage.mid"}, 3},
                 {{"transcribe", "@F/beats.wav", "--midi", "@F/trunc.mid"}, 3},
                 {{"transcribe", "@F/beats.wav", "--midi", "@F/division0.mid"}, 3},
                 {{"transcribe", "@F/beats.wav", "--midi", "@F/longtrack.mid"}, 3},
                 {{"transcribe", "@F/beats.wav", "--midi", "@F/badvlq.mid"}},
                 {{"transcribe", "@F/beats.wav", "--midi", "@F/notes.mid", "--bpm", "inf"}},
                 {{"transcribe", "@F/tone.wav", "--drums", "--pads", "99,99,99"}},
                 {{"transcribe", "@F/tone.wav", "--mono", "--fmin", "-1"}},
                 {{"transcribe", "@F/tone.wav", "--mono", "--out", "nodir/out.json"}},
                 {{"transcribe", "@F/beats.wav", "--midi", "@F/notes.mid", "--out", "fifo.wav", "--force"},
                  4,
                  "write_failed"},
                 {{"transcribe", "@F/beats.wav", "--midi", "@F/notes.mid", "--out", "dangling.wav"}, 4, "write_failed"},
             });
}

// The limits on time and effort are the target: nan as a budget gives 2, and 1e400 seconds may not
// turn into an endless search, as the run still has to end within the time limit.
TEST_F(HostileInput, ListeningMatchAndSeparate) {
    checkAll("listening", {
                              {{"match", "@F/tone.wav", "@F/fifo.tarvel", "--track", "1"}, 4, "read_failed"},
                              {{"match", "@F/tone.wav", "@F/song.tarvel", "--track", "1", "--budget", "nan"}, 2},
                              {{"match", "@F/tone.wav", "@F/song.tarvel", "--track", "1", "--seconds", "1e400"}},
                              {{"separate", "@F/fifo.wav", "--out", "out"}},
                              {{"separate", "@F/tone.wav", "--out", "out", "--shifts", "-1"}},
                          });
}

// Two inputs can be wrong here, and the code shows which: 3 for the audio, 4 for the project. Most
// rows on good files use --dry-run. phrase fixtures is given a file and a FIFO as its argument and
// has to end with 4 for both.
TEST_F(HostileInput, PhraseCommands) {
    checkAll("phrase",
             {
                 {{"phrase", "@F/fifo.wav"}, 3, "invalid_audio"},
                 {{"phrase", "@F/garbage.wav", "@F/song.tarvel"}, 3},
                 {{"phrase", "@F/tone.wav", "@F/fifo.tarvel"}, 4, "read_failed"},
                 {{"phrase", "@F/tone.wav", "@F/song.tarvel", "--octave", "99999999999999999999", "--dry-run"}, 2},
                 {{"phrase", "@F/tone.wav", "@F/song.tarvel", "--start", "-1", "--dry-run"}},
                 {{"phrase", "@F/tone.wav", "@F/song.tarvel", "--top", "nan", "--dry-run"}},
                 {{"phrase", "@F/tone.wav", "@F/song.tarvel", "--track", kNotUtf8, "--dry-run"}},
                 {{"phrase", "@F/tone.wav", "@F/song.tarvel", "--out", "nodir/out.tarvel"}, 4},
                 {{"phrase", "fixtures", "@F/tone.wav"}, 4},
                 {{"phrase", "fixtures", "fifo.wav"}, 4},
             });
}

// An empty output name is a usage error, not a failed write. The range row sits on the edge of a
// 32-bit int: 2147483647 still fits, 2147483648 doesn't. Rows that may really render mostly keep
// to one step with 0:1, which keeps them short.
TEST_F(HostileInput, RenderCommands) {
    checkAll("render",
             {
                 {{"render", "@F/song.tarvel"}, 2, "usage"},
                 {{"render", "@F/fifo.tarvel", "out.wav"}, 4, "read_failed"},
                 {{"render", "@F/song.tarvel", "nodir/x/out.wav"}, 4, "write_failed"},
                 {{"render", "@F/song.tarvel", "adir", "--force"}, 4, "write_failed"},
                 {{"render", "@F/song.tarvel", "/proc/self/out.wav"}, 4, "write_failed"},
                 {{"render", "@F/song.tarvel", "fifo.wav", "--force"}, 4, "write_failed"},
                 {{"render", "@F/song.tarvel", "dangling.wav"}, 4, "write_failed"},
                 {{"render", "@F/song.tarvel", "dangling.wav", "--range", "0:1", "--force"}, 4, "write_failed"},
                 {{"render", "@F/song.tarvel", ""}, 2, "usage"},
                 {{"render", "@F/song.tarvel", "out.wav", "--loops", "nan"}, 2},
                 {{"render", "@F/song.tarvel", "out.wav", "--loops", "99999999999999999999"}, 2},
                 {{"render", "@F/song.tarvel", "out.wav", "--tail", "-0", "--range", "0:1"}},
                 {{"render", "@F/song.tarvel", "out.wav", "--tail", "1e400"}, 2},
                 {{"render", "@F/song.tarvel", "out.wav", "--range", "2147483647:2147483648"}},
                 {{"render", "@F/song.tarvel", "out.wav", "--range", ":"}},
                 {{"render", "@F/song.tarvel", "out.wav", "--section", kNotUtf8}},
                 {{"render", "@F/song.tarvel", "out.wav", "--tail", "0", "--range", "0:1", "--stems", "@F/tone.wav"}},
             });
}

// The library is out-lib in the run's folder, so an import that succeeds isn't taken for a stray.
// An empty folder name has to be a usage error, for --library as for --stems.
TEST_F(HostileInput, SampleCommands) {
    checkAll("render", {
                           {{"sample", "import", "@F/fifo.wav", "--library", "out-lib"}, 3},
                           {{"sample", "import", "@F/empty.wav", "--library", "out-lib"}, 3},
                           {{"sample", "import", "@F/tone.wav", "--library", "@F/tone.wav"}},
                           {{"sample", "import", "@F/tone.wav", "--library", "out-lib", "--name", kNotUtf8}},
                           {{"sample", "list", "--library", "fifo.wav"}},
                           {{"sample", "import", "@F/tone.wav", "--library", ""}, 2, "usage"},
                           {{"render", "@F/song.tarvel", "out.wav", "--stems", ""}, 2, "usage"},
                       });
}

// The content of a preset file is judged loosely: the damaged texts may be shown or refused, but
// the answer has to stay valid UTF-8 and JSON. A FIFO or a folder is read_failed, and a name that
// matches nothing is unknown_preset with 3.
TEST_F(HostileInput, PresetShowAndImport) {
    checkAll("preset", {
                           {{"preset", "show", "@F/fifo.preset"}, 4, "read_failed"},
                           {{"preset", "show", "@F/adir"}, 4, "read_failed"},
                           {{"preset", "show", "."}, 4, "read_failed"},
                           {{"preset", "show", "@F/empty.preset"}},
                           {{"preset", "show", "@F/garbage.preset"}},
                           {{"preset", "show", "@F/control.preset"}},
                           {{"preset", "show", "@F/numbers.preset"}},
                           {{"preset", "show", "@F/badtext.preset"}},
                           {{"preset", "show", kNotUtf8}, 3, "unknown_preset"},
                           {{"preset", "import", "@F/fifo.preset", "--library", "out-lib"}, 4, "read_failed"},
                           {{"preset", "import", "@F/adir", "--library", "out-lib"}, 4, "read_failed"},
                           {{"preset", "import", "@F/garbage.preset", "--library", "out-lib"}},
                           {{"preset", "import", "@F/numbers.preset", "--library", "out-lib", "--name", kNotUtf8}},
                       });
}

// FOUNDATION stands for a good Preset in each demo row, so the fault lies in the other arguments.
// --render has to refuse the same targets as the render command, and nan or inf in a number option
// gives 2.
TEST_F(HostileInput, PresetListAndDemo) {
    checkAll("preset", {
                           {{"preset", "list", "--role", kNotUtf8}, 2, "usage"},
                           {{"preset", "list", "--library", "@F/tone.wav"}},
                           {{"preset", "list", "--library", ""}, 2, "usage"},
                           {{"preset", "demo", "FOUNDATION", "--bpm", "nan"}, 2},
                           {{"preset", "demo", "FOUNDATION", "--key", kNotUtf8}, 2},
                           {{"preset", "demo", "FOUNDATION", "--project", "@F/fifo.tarvel"}, 4, "read_failed"},
                           {{"preset", "demo", "FOUNDATION", "--render", "nodir/x/out.wav"}, 4, "write_failed"},
                           {{"preset", "demo", "FOUNDATION", "--render", "/proc/self/out.wav"}, 4, "write_failed"},
                           {{"preset", "demo", "FOUNDATION", "--render", "fifo.wav", "--force"}, 4, "write_failed"},
                           {{"preset", "demo", "FOUNDATION", "--render", "dangling.wav"}, 4, "write_failed"},
                           {{"preset", "demo", "FOUNDATION", "--render", ""}, 2, "usage"},
                           {{"preset", "demo", "FOUNDATION", "--render", "out.wav", "--tail", "inf"}, 2},
                       });
}

// A FIFO as the project has to be noticed although all the options of save are in order. Empty
// names for rename and delete are left open; they run against out-lib, which no earlier step has
// made, since each case starts in a new folder.
TEST_F(HostileInput, PresetSaveApplyAndRename) {
    checkAll("preset", {
                           {{"preset", "save", "@F/fifo.tarvel", "--track", "1", "--name", "X", "--role", "BASS",
                             "--library", "out-lib"},
                            4,
                            "read_failed"},
                           {{"preset", "save", "@F/song.tarvel", "--track", "1", "--name", kNotUtf8, "--role", "BASS",
                             "--library", "out-lib"}},
                           {{"preset", "apply", "song.tarvel", "FOUNDATION", "--track", "nan", "--dry-run"}, 2},
                           {{"preset", "rename", "A", "", "--library", "out-lib"}},
                           {{"preset", "delete", "", "--library", "out-lib"}},
                       });
}

}  // namespace hostile_input_test
}  // namespace kelvo::cli
