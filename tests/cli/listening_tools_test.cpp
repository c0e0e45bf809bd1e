// compare, transcribe and separate through the real `tarvel`: WAV fixtures written here, MIDI files
// written byte by byte, and stand-in outside tools (small shell scripts) in a private tools folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/core/failure.h"
#include "cli/listening/compare_command.h"
#include "envelope_run.h"
#include "files/json.h"
#include "support/run_process.h"
#include "support/scoped_env.h"
#include "support/unique_folder.h"

namespace kelvo::cli {
namespace listening_tools_test {

namespace fs = std::filesystem;

using ToolResult = test::EnvelopeRun;

// End-to-end tests go through here and read the result as an exit code plus a parsed envelope,
// while ComparePasses and CompareComparison call the library directly.
ToolResult tarvel(std::vector<std::string> args) { return test::runCompact(std::move(args)); }

// Binary mode keeps the WAV and MIDI bytes untouched, including NULs, since the string is written
// by its size. An existing file is replaced, and the stream closes on return, so a command run
// afterwards sees the whole content.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Appends the low `bytes` bytes of v, least significant first, as RIFF needs: le(out, 48000, 4)
// adds 80 bb 00 00. Higher bytes are dropped, which writeWav relies on for negative samples.
void le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
}

// 48 kHz mono 16-bit WAV.
void writeWav(const fs::path& path, const std::vector<double>& samples) {
    std::string out = "RIFF";
    // The RIFF size leaves out its own eight bytes, so the 44-byte header counts as 36, plus two
    // bytes a sample.
    le(out, std::uint32_t(36 + samples.size() * 2), 4);
    out += "WAVEfmt ";
    // In order: chunk size 16, PCM, one channel, sample rate, bytes a second (48000 * 2), bytes a
    // frame, bits a sample. The rate here must stay equal to kRate, which the generators use to
    // place their sounds.
    le(out, 16, 4), le(out, 1, 2), le(out, 1, 2), le(out, 48000, 4), le(out, 96000, 4), le(out, 2, 2), le(out, 16, 2);
    out += "data";
    le(out, std::uint32_t(samples.size() * 2), 4);
    // Clamping comes first because the drum mix can pass 1.0 where a kick, snare and hat overlap;
    // unclamped, it could overflow the 16-bit cast. A sample of -1.0 becomes -32000, widens to
    // 0xffff8300, and its low two bytes are written as 00 83.
    for (double s : samples) le(out, std::uint32_t(std::int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32000))), 2);
    writeFile(path, out);
}

constexpr double kRate = 48000;
// In seconds, so one beat is 24000 samples at kRate.
constexpr double kBeat = 0.5;  // 120 BPM

// Four bars at 120 BPM: a falling-sine kick on every beat, a noise snare on beats 2 and 4, a short
// noise hat on every eighth.
std::vector<double> drumLoop() {
    // The sixteen beats fill 8 seconds; the ninth leaves room for tails. The last hat starts at
    // sample 372000 and ends 1440 later, well inside the 432000, so the unchecked writes below
    // stay in range.
    std::vector<double> d(std::size_t(kRate * 9), 0.0);
    // The fixed seed makes each call return the same samples. SetUpTestSuite calls this twice and
    // depends on that: changed.wav must differ from drums.wav only by what is done to it there.
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (int beat = 0; beat < 16; ++beat) {
        const std::size_t at = std::size_t(beat * kBeat * kRate);
        double phase = 0;
        for (int i = 0; i < 7200; ++i) {
            // The phase is accumulated rather than computed from i because the frequency moves: it
            // starts at 150 Hz and falls towards 50 Hz, and summing small steps keeps the sine
            // continuous.
            phase += 2 * M_PI * (50 + 100 * std::exp(-i / 800.0)) / kRate;
            d[at + i] += 0.8 * std::sin(phase) * std::exp(-i / 3000.0);
        }
        // Beats count from 0 here, so the odd ones are the second and fourth of a bar.
        if (beat % 2 == 1)
            for (int i = 0; i < 4800; ++i) d[at + i] += 0.4 * noise(random) * std::exp(-i / 1500.0);
        // One hat lands on the beat and one 12000 samples later. Both draw from the same generator
        // as the snare, so reordering these loops changes the fixture's samples.
        for (double half : {0.0, 0.5}) {
            const std::size_t hat = std::size_t((beat + half) * kBeat * kRate);
            for (int i = 0; i < 1440; ++i) d[hat + i] += 0.15 * noise(random) * std::exp(-i / 200.0) * (i % 2 ? 1 : -1);
        }
    }
    return d;
}

// C4 E4 G4 C5 as eighth notes, repeated over four bars at 120 BPM.
std::vector<double> melody() {
    std::vector<double> m(std::size_t(kRate * 9), 0.0);
    const int pitches[] = {60, 64, 67, 72};
    for (int k = 0; k < 32; ++k) {
        const std::size_t at = std::size_t(k * kBeat / 2 * kRate);
        // Equal temperament from A4, MIDI pitch 69 at 440 Hz: pitch 60 is nine semitones lower,
        // about 261.6 Hz.
        const double f = 440 * std::pow(2.0, (pitches[k % 4] - 69) / 12.0);
        // Each tone fills 90% of its 12000-sample slot, leaving about 25 ms of silence so that
        // neighbouring notes have a clear gap between them.
        for (int i = 0; i < int(kBeat / 2 * kRate * 0.9); ++i) m[at + i] += 0.5 * std::sin(2 * M_PI * f * i / kRate);
    }
    return m;
}

// A format-0 Standard MIDI File, 480 ticks a quarter, 120 BPM: pitch 62 on each of four quarters.
std::string midiFile() {
    std::string track;
    // Appends one event: the delta time in ticks, then the raw status and data bytes.
    auto event = [&](std::uint32_t delta, std::initializer_list<int> bytes) {
        std::string v;  // variable-length delta
        // Seven bits go in each byte, with the high bit set on all but the last. For 240 the low
        // part is 0x70 and the remaining 1 goes in front as 0x81, giving 81 70.
        v += char(delta & 0x7f);
        while (delta >>= 7) v.insert(v.begin(), char(0x80 | (delta & 0x7f)));
        track += v;
        for (int b : bytes) track += char(b);
    };
    // Tempo meta event: 0x07a120 is 500000 microseconds a quarter, which is 120 BPM and matches
    // the audio fixtures.
    event(0, {0xff, 0x51, 3, 0x07, 0xa1, 0x20});
    // Each pass spends 240 ticks sounding and 240 resting, so the notes start at ticks 0, 480, 960
    // and 1440.
    for (int i = 0; i < 4; ++i) {
        event(0, {0x90, 62, 100});
        event(240, {0x80, 62, 0});
        event(240, {0xff, 0x01, 0});  // a text event keeps the next note a quarter later
    }
    event(0, {0xff, 0x2f, 0});
    std::string out = "MThd";
    // The explicit length is needed because the literal holds NUL bytes and would otherwise end at
    // the first. The ten bytes are header size 6, format 0, one track and 0x01e0, or 480 ticks.
    out += std::string("\0\0\0\6\0\0\0\1\x01\xe0", 10);
    out += "MTrk";
    // MIDI lengths are big-endian, so the highest byte goes first and le() cannot be used. The
    // track must be complete by now, as its size is written before it.
    for (int i = 3; i >= 0; --i) out += char((track.size() >> (8 * i)) & 0xff);
    return out + track;
}

// Creates the parent folders, replaces any earlier script and marks the file executable. Bodies
// must name programs such as /bin/cp by full path, because OutsideTools runs with an empty PATH.
void writeScript(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// The audio and MIDI fixtures are written once a suite and shared by its tests, which must leave
// them unchanged. OutsideTools inherits the static set-up, so they are written again for that
// suite into a new dir_.
class ListeningTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = test::uniqueFolder("tarvel-tools-test.");
        fs::create_directories(dir_);
        writeWav(dir_ / "drums.wav", drumLoop());
        writeWav(dir_ / "mono.wav", melody());
        std::vector<double> quieter = drumLoop();
        // Changes both level and content: the loop drops to 30% and a steady sine of about 382 Hz
        // is laid over it, so the copy differs by more than gain.
        for (std::size_t i = 0; i < quieter.size(); ++i) quieter[i] = 0.3 * quieter[i] + 0.2 * std::sin(i * 0.05);
        writeWav(dir_ / "changed.wav", quieter);
        writeFile(dir_ / "line.mid", midiFile());
        writeFile(dir_ / "bad.mid", "not midi at all");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    static std::string at(const std::string& name) { return (dir_ / name).string(); }
    static fs::path dir_;
};
fs::path ListeningTools::dir_;

TEST_F(ListeningTools, CompareOfAFileWithItselfScoresFullAndAChangedCopyLess) {
    const ToolResult same = tarvel({"compare", at("drums.wav"), at("drums.wav")});
    // An assertion rather than an expectation, since the lines below dereference what find()
    // returns and a failed run would not have those keys.
    ASSERT_EQ(same.exitCode, 0);
    EXPECT_EQ(same.data().find("scores")->find("overall")->number, 100);
    for (const char* key : {"alignment", "scores", "differences", "top_issues"}) EXPECT_TRUE(same.data().find(key));
    EXPECT_FALSE(same.data().find("stems"));

    // The render side of --stem names two files joined by +, yet the pair must still come back as
    // a single entry in stems.
    const ToolResult changed = tarvel({"compare", at("drums.wav"), at("changed.wav"), "--stem",
                                       "drums=" + at("drums.wav") + "=" + at("changed.wav") + "+" + at("mono.wav")});
    ASSERT_EQ(changed.exitCode, 0);
    EXPECT_LT(changed.data().find("scores")->find("overall")->number, 90);
    const json::Json& stems = *changed.data().find("stems");
    ASSERT_EQ(stems.items.size(), 1u);
    const json::Json& stem = stems.items[0];
    EXPECT_EQ(stem.find("name")->text, "drums");
    EXPECT_LE(stem.find("top_issues")->items.size(), 3u);
    std::vector<std::string> keys;
    for (const auto& m : stem.find("differences")->members) keys.push_back(m.first);
    // Compares a vector, so the order of the keys in the output is checked as well as their
    // presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"bands_db", "loudness_lu", "onset_f1", "attack_ms"}));
}

TEST(ComparePasses, CoverTheReferenceWithinOneToSixtyFour) {
    struct Case {
        double reference, span;
        int passes;
    };
    // 30 / 8 is 3.75 and rounds up to 4. An overshoot of 1% (8.08) is forgiven, while 5% (8.4)
    // costs a second pass. 1000 / 8 would be 125 and is capped at 64. A zero span and a quotient
    // too large for a double also give 64, and an empty reference still gets one pass.
    for (const Case c : {Case{30, 8, 4}, Case{8.08, 8, 1}, Case{8, 8, 1}, Case{8.4, 8, 2}, Case{1000, 8, 64},
                         Case{10, 0, 64}, Case{0, 8, 1}, Case{1e300, 1e-300, 64}})
        EXPECT_EQ(renderPasses(c.reference, c.span), c.passes) << c.reference << " / " << c.span;
}

// A picture that cannot be written is a write failure, not bad audio: the audio was fine.
TEST(CompareComparison, PictureWriteFailureIsWriteFailed) {
    analysis::Audio tone;
    for (int i = 0; i < 48000; ++i) tone.left.push_back(0.3f * float(std::sin(i * 0.05)));
    tone.right = tone.left;
    analysis::CompareOptions options;
    const test::TempFolder folder("tarvel-compare-");
    // The folder "missing" is never created, so the picture's path cannot be opened although the
    // temporary folder itself exists.
    options.png = folder.file("missing/a.png");
    try {
        runComparison(tone, tone, options);
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test,
        // so it is not mistaken for the Failure caught below.
        FAIL() << "the picture was written";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code, "write_failed");
        EXPECT_EQ(failure.exitCode, kExitFile);
    }
}

// Exit code 4 goes with a file that is not there and 2 with wrong usage. The stem cases separate a
// malformed argument (a missing part or an empty name) from a well-formed one whose render, 0, is
// a track number and has no project to come from.
TEST_F(ListeningTools, CompareRefusals) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string code, message;
    };
    const std::string ref = at("drums.wav");
    const std::vector<Case> cases = {
        {{"compare", at("none.wav"), ref}, 4, "not_found", "No such file: " + at("none.wav")},
        {{"compare", ref, ref, "--range", "0:16"}, 2, "usage", "--range and --section are for projects"},
        {{"compare", ref, ref, "--offset", "61"}, 2, "usage", "--offset must be a number -60..60, got 61"},
        {{"compare", ref, ref, "--stem", "bass=" + ref}, 2, "usage", "--stem is NAME=REF=RENDER, got bass=" + ref},
        {{"compare", ref, ref, "--stem", "=" + ref + "=1"},
         2,
         "usage",
         "--stem is NAME=REF=RENDER, got =" + ref + "=1"},
        {{"compare", ref, ref, "--stem", "drums=" + ref + "=0"},
         2,
         "usage",
         "Track numbers or names in --stem need a project to render; 0 is not a file"},
    };
    // Expectations rather than assertions let the remaining cases run after one fails; the message
    // printed with the exit code tells which case it was.
    for (const Case& c : cases) {
        const ToolResult run = tarvel(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(run.field("code"), c.code);
        EXPECT_EQ(run.field("message"), c.message);
    }
}

// The pads are given in kick, snare, hat order, so 4,5,6 puts kicks on 4, snares on 5 and hats on
// 6.
TEST_F(ListeningTools, TranscribeDrumsPutsKickSnareAndHatOnTheirPads) {
    const ToolResult run = tarvel({"transcribe", at("drums.wav"), "--drums", "--bars", "2", "--pads", "4,5,6"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    const json::Json& spec = *run.data().find("spec");
    EXPECT_EQ(json::write(*spec.find("tracks")), R"([{"index":0,"kind":"DRUMS"}])");
    EXPECT_EQ(json::write(*spec.find("clips")), R"([{"track":0,"at":0,"pattern":0}])");
    const json::Json& pattern = spec.find("patterns")->items.at(0);
    // Two bars of sixteen steps each, a step being a sixteenth note.
    EXPECT_EQ(pattern.find("length")->number, 32);
    const json::Json& notes = *pattern.find("notes");
    EXPECT_EQ(run.data().find("notes")->number, double(notes.items.size()));
    std::vector<int> perPad(8, 0);
    for (const json::Json& note : notes.items) {
        ASSERT_TRUE(note.find("pad")) << json::write(note);
        EXPECT_FALSE(note.find("pitch"));
        EXPECT_FALSE(note.find("length"));
        // Velocity is optional in a note, and a value of 100 must be left out instead of written.
        if (const json::Json* v = note.find("velocity")) {
            EXPECT_NE(v->number, 100);
        }
        // at() throws for a pad outside 0..7, so a stray pad number fails the test and does not
        // write past the vector.
        ++perPad.at(std::size_t(note.find("pad")->number));
    }
    // The bounds sit below the true counts in the comments, so the detector may miss a few hits.
    // Pads 0 to 2 must stay empty, which shows that --pads really moved the notes.
    EXPECT_GE(perPad[4], 6);  // eight kicks in two bars
    EXPECT_GE(perPad[5], 3);  // four snares
    EXPECT_GE(perPad[6], 8);  // sixteen hats
    EXPECT_EQ(perPad[0] + perPad[1] + perPad[2], 0);
    EXPECT_TRUE(run.data().find("preview")->find("tracks"));
}

TEST_F(ListeningTools, TranscribeMonoFindsTheMelodyAndWritesItsFragment) {
    const std::string out = at("mono-spec.json");
    const ToolResult run = tarvel({"transcribe", at("mono.wav"), "--mono", "--out", out});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    const json::Json& spec = *run.data().find("spec");
    // Without --track the fragment goes to track 1, and no kind is written, unlike the drum
    // transcription.
    EXPECT_EQ(json::write(*spec.find("tracks")), R"([{"index":1}])");
    std::vector<int> pitches;
    for (const json::Json& note : spec.find("patterns")->items.at(0).find("notes")->items)
        pitches.push_back(int(note.find("pitch")->number));
    // Eight eighth notes are one bar: the four-note figure twice, although the recording repeats
    // it for four bars.
    EXPECT_EQ(pitches, (std::vector<int>{60, 64, 67, 72, 60, 64, 67, 72}));
    EXPECT_EQ(run.data().find("wrote")->text, out);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The file must hold the same spec as the envelope, compared as parsed JSON so that spacing
    // does not matter.
    EXPECT_EQ(json::parse(text), spec);

    // Depends on the run above having written the file: the same command is now refused, and only
    // --force replaces it.
    const ToolResult again = tarvel({"transcribe", at("mono.wav"), "--mono", "--out", out});
    EXPECT_EQ(again.exitCode, 4);
    EXPECT_EQ(again.field("code"), "exists");
    EXPECT_EQ(again.field("message"), out + " exists");
    EXPECT_EQ(tarvel({"transcribe", at("mono.wav"), "--mono", "--out", out, "--force"}).exitCode, 0);
}

TEST_F(ListeningTools, TranscribeFromAMidiFileQuantizesToTheAudiosGrid) {
    const ToolResult run = tarvel({"transcribe", at("drums.wav"), "--midi", at("line.mid"), "--track", "3"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    const json::Json& spec = *run.data().find("spec");
    EXPECT_EQ(json::write(*spec.find("tracks")), R"([{"index":3}])");
    std::vector<int> steps;
    for (const json::Json& note : spec.find("patterns")->items.at(0).find("notes")->items) {
        EXPECT_EQ(note.find("pitch")->number, 62);
        steps.push_back(int(note.find("step")->number));
    }
    // The MIDI notes are a quarter apart and a quarter is four sixteenth steps, hence 0, 4, 8, 12.
    EXPECT_EQ(steps, (std::vector<int>{0, 4, 8, 12}));

    const ToolResult bad = tarvel({"transcribe", at("drums.wav"), "--midi", at("bad.mid")});
    EXPECT_EQ(bad.exitCode, 3);
    EXPECT_EQ(bad.field("code"), "invalid_midi");
    EXPECT_EQ(bad.field("message"), at("bad.mid") + ": not a MIDI file");
}

TEST_F(ListeningTools, TranscribeRefusals) {
    const std::string in = at("drums.wav");
    const std::string modes = "Choose one of --drums, --mono, --poly or --midi FILE";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Choosing no mode and choosing two give the same message. The others cover too few pads, pads
    // that are not numbers, and values outside the ranges for --bars and --bpm.
    const std::vector<Case> cases = {
        {{"transcribe", in}, modes},
        {{"transcribe", in, "--drums", "--mono"}, modes},
        {{"transcribe", in, "--poly", "--midi", at("line.mid")}, modes},
        {{"transcribe", in, "--drums", "--pads", "4,5"}, "--pads is K,S,H, e.g. 0,1,2"},
        {{"transcribe", in, "--drums", "--pads", "a,b,c"}, "--pads is K,S,H, e.g. 0,1,2"},
        {{"transcribe", in, "--drums", "--bars", "5"}, "--bars must be an integer 1..4, got 5"},
        {{"transcribe", in, "--drums", "--bpm", "20"}, "--bpm must be a number 30..300, got 20"},
    };
    for (const Case& c : cases) {
        const ToolResult run = tarvel(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_EQ(run.field("code"), "usage");
        EXPECT_EQ(run.field("message"), c.message);
    }
}

// The outside tools with an empty PATH and a private tools folder.
class OutsideTools : public ListeningTools {
protected:
    void SetUp() override {
        tools_ = dir_ / "tools";
        // Tests in the suite share dir_, so a script left by an earlier one has to go, or a tool
        // meant to be missing would be found.
        fs::remove_all(tools_);
        fs::create_directories(tools_);
    }
    fs::path tools_;
    // With PATH empty, a copy of the tools installed on the machine cannot be found that way and
    // change the result.
    test::ScopedEnv path_{"PATH", ""};
    // Spells the path out because tools_ is still empty when members are initialised; SetUp fills
    // it later. dir_ is already set by then, since the suite's set-up runs before any fixture
    // object is built.
    test::ScopedEnv toolsEnv_{"KELVO_TOOLS", (dir_ / "tools").string()};
};

TEST_F(OutsideTools, MissingToolsAnswerToolMissing) {
    const ToolResult separate = tarvel({"separate", at("drums.wav"), "--out", at("stems")});
    EXPECT_EQ(separate.exitCode, 4);
    EXPECT_EQ(separate.field("code"), "tool_missing");
    EXPECT_EQ(separate.field("message"), "Demucs is not installed");
    EXPECT_EQ(separate.field("hint"),
              "Ask the user before installing (about 1 GB with PyTorch). From the Tarvel repository: "
              "scripts/install-analysis-tools.sh demucs; otherwise: pipx install uv && uv venv --python 3.11 "
              "~/.tarvel-tools/demucs && uv pip install --python ~/.tarvel-tools/demucs/bin/python torch==2.5.1 "
              "torchaudio==2.5.1 demucs soundfile. Tarvel finds it there without PATH changes. Without stems, work "
              "from the mix.");

    const ToolResult poly = tarvel({"transcribe", at("mono.wav"), "--poly"});
    EXPECT_EQ(poly.exitCode, 4);
    EXPECT_EQ(poly.field("code"), "tool_missing");
    EXPECT_EQ(poly.field("message"), "Basic Pitch is not installed");
    EXPECT_NE(poly.field("hint").find("basic-pitch 'setuptools<80'. Tarvel finds it there without PATH changes. "
                                      "Without it, transcribe single lines with --mono."),
              std::string::npos);

    // A program in the tools folder that may not run counts as missing.
    writeScript(tools_ / "demucs" / "bin" / "demucs", "exit 0\n");
    ::chmod((tools_ / "demucs" / "bin" / "demucs").c_str(), 0644);
    // writeScript made the file executable and the chmod above took that away, so the file exists
    // but must not be accepted.
    EXPECT_EQ(tarvel({"separate", at("drums.wav"), "--out", at("stems")}).field("code"), "tool_missing");
}

TEST_F(OutsideTools, SeparateChecksItsInputAndShiftsFirst) {
    // The tools folder is empty here, so getting not_found rather than tool_missing shows that the
    // input is checked before the tool is looked up. The relative name comes back as an absolute
    // path.
    const ToolResult missing = tarvel({"separate", "no-such.wav", "--out", at("stems")});
    EXPECT_EQ(missing.exitCode, 4);
    EXPECT_EQ(missing.field("code"), "not_found");
    EXPECT_EQ(missing.field("message"), "No such file: " + (fs::current_path() / "no-such.wav").string());
    // The nearest integers on either side of the allowed 1..20.
    for (const char* shifts : {"0", "21"}) {
        const ToolResult run = tarvel({"separate", at("drums.wav"), "--out", at("stems"), "--shifts", shifts});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.field("message"), std::string("--shifts must be an integer 1..20, got ") + shifts);
    }
}

TEST_F(OutsideTools, SeparateReadsAndMeasuresTheStemsTheSeparatorWrote) {
    // Arguments: -n MODEL --shifts N -d DEVICE -o OUT INPUT; writes OUT/MODEL/<input stem>/.
    writeScript(tools_ / "demucs" / "bin" / "demucs",
                "d=\"$8/$2/drums mix\"\n/bin/mkdir -p \"$d\"\n"
                "printf '%s|' \"$@\" > \"$8/args.txt\"\n"
                "/bin/cp \"$9\" \"$d/drums.wav\"\n/bin/cp \"$9\" \"$d/bass.wav\"\n"
                ": > \"$d/notes.txt\"\nexit 0\n");
    fs::copy_file(dir_ / "drums.wav", dir_ / "drums mix.wav", fs::copy_options::overwrite_existing);
    // The quote in this folder name, with the spaces in the input and device names, tests both the
    // quoting of the reported command and the passing of the arguments.
    const std::string out = at("stem's out");
    const ToolResult run =
        tarvel({"separate", at("drums mix.wav"), "--out", out, "--shifts", "2", "--device", "odd one"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    const json::Json& stems = *run.data().find("stems");
    // The script also leaves notes.txt beside the stems, which must not be counted. It copies
    // drums before bass, yet bass is expected first.
    ASSERT_EQ(stems.items.size(), 2u);
    EXPECT_EQ(stems.items[0].find("name")->text, "bass");
    EXPECT_EQ(stems.items[1].find("name")->text, "drums");
    EXPECT_EQ(stems.items[1].find("wav")->text, out + "/htdemucs_6s/drums mix/drums.wav");
    EXPECT_GT(stems.items[0].find("lufs")->number, -40);
    EXPECT_FALSE(stems.items[0].find("silent"));
    const std::string program = (tools_ / "demucs" / "bin" / "demucs").string();
    // Each word is single-quoted so the line can be pasted into a shell. A quote inside a word
    // closes the string, adds an escaped quote and reopens it: stem's becomes 'stem'\''s'. The
    // expected text is split at the first quote in `out`, so the temporary folder's own path must
    // not contain one.
    EXPECT_EQ(run.data().find("command")->text, "'" + program +
                                                    "' '-n' 'htdemucs_6s' '--shifts' '2' '-d' 'odd one' "
                                                    "'-o' '" +
                                                    out.substr(0, out.find('\'')) + "'\\''s out' '" +
                                                    at("drums mix.wav") + "'");
    std::ifstream args(out + "/args.txt");
    std::string line;
    std::getline(args, line);
    // The script's printf repeats its format for each argument, so the bars show where one ends:
    // "odd one" arrived as one word, and the quotes of the displayed command did not reach the
    // program.
    EXPECT_EQ(line, "-n|htdemucs_6s|--shifts|2|-d|odd one|-o|" + out + "|" + at("drums mix.wav") + "|");
    EXPECT_EQ(run.data().find("note")->text,
              "Stems carry bleed: use them for timing and balance; judge layered melodic parts on the full mix.");
    fs::remove_all(out);
}

TEST_F(OutsideTools, FailingToolsReportTheEndOfTheirOutput) {
    writeScript(tools_ / "demucs" / "bin" / "demucs",
                "i=0\nwhile [ $i -lt 100 ]; do printf 'abcdefghi%d' $((i % 10)); i=$((i+1)); done\n"
                "echo oops >&2\nexit 3\n");
    const ToolResult separate = tarvel({"separate", at("drums.wav"), "--out", at("stems")});
    EXPECT_EQ(separate.exitCode, 1);
    EXPECT_EQ(separate.field("code"), "separation_failed");
    const std::string message = separate.field("message");
    // The script prints 100 ten-character pieces and then "oops" with a newline on stderr, 1005
    // bytes in all. Only the last 600 are kept, so the message ends with the stderr text, where
    // the cause is most likely to be.
    ASSERT_EQ(message.size(), std::string("Demucs failed: ").size() + 600);
    EXPECT_EQ(message.substr(message.size() - 5), "oops\n");
    // rfind with position 0 can match only at the start, so this checks the hint's prefix.
    EXPECT_EQ(separate.field("hint").rfind("Run it yourself: '", 0), 0u);

    // Basic Pitch that succeeds without a MIDI file, then one that writes it.
    writeScript(tools_ / "basic-pitch" / "bin" / "basic-pitch", "exit 0\n");
    // An exit code of 0 is not enough: without the expected MIDI file in the output folder the run
    // still counts as failed.
    const ToolResult none = tarvel({"transcribe", at("mono.wav"), "--poly"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.field("code"), "transcription_failed");
    EXPECT_EQ(none.field("hint"),
              "Run it yourself: basic-pitch OUTDIR " + at("mono.wav") + ", then --midi OUTDIR/mono_basic_pitch.mid");
    writeScript(tools_ / "basic-pitch" / "bin" / "basic-pitch",
                "/bin/cp '" + at("line.mid") + "' \"$1/$(/usr/bin/basename \"$2\" .wav)_basic_pitch.mid\"\n");
    // The script now copies line.mid to the name built from the input, here drums_basic_pitch.mid,
    // so the four notes counted below come from that file and not from the drum audio.
    const ToolResult poly = tarvel({"transcribe", at("drums.wav"), "--poly"});
    ASSERT_EQ(poly.exitCode, 0) << json::write(poly.envelope);
    EXPECT_EQ(poly.data().find("notes")->number, 4);
}

}  // namespace listening_tools_test
}  // namespace kelvo::cli
