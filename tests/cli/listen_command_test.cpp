// listen through the real `tarvel`: a loop written here, the listening folder it leaves, and a
// stand-in separator (a small shell script) in a private tools folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "envelope_run.h"
#include "files/json.h"
#include "files/project_file.h"
#include "model/arena.h"
#include "model/project.h"
#include "support/run_process.h"
#include "support/scoped_env.h"
#include "support/unique_folder.h"

namespace kelvo::cli {
namespace listen_command_test {

namespace fs = std::filesystem;

using ListenRun = test::EnvelopeRun;

ListenRun tarvel(std::vector<std::string> args) { return test::runCompact(std::move(args)); }

// Reads the whole file as bytes. A file that cannot be opened gives an empty string and no error
// of its own, so the comparison in the calling test is what fails.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the file held. The stream closes when the function returns, so a command
// started afterwards sees all the bytes.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Appends the lowest `bytes` bytes of v, least significant first, as WAV headers and samples need.
// For example, 48000 is 0xBB80, so four bytes come out as 80 BB 00 00.
void le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
}

// 48 kHz mono 16-bit WAV.
void writeWav(const fs::path& path, const std::vector<double>& samples) {
    std::string out = "RIFF";
    // The RIFF size counts everything after its own field: 36 header bytes plus two per sample.
    // Three seconds are 144000 samples, so the data is 288000 bytes and this field is 288036.
    le(out, std::uint32_t(36 + samples.size() * 2), 4);
    out += "WAVEfmt ";
    // The format fields in their fixed order and widths: chunk size 16, PCM, one channel, sample
    // rate, bytes per second (48000 * 2), bytes per frame, bits per sample. A wrong width would
    // shift everything behind it.
    le(out, 16, 4), le(out, 1, 2), le(out, 1, 2), le(out, 48000, 4), le(out, 96000, 4), le(out, 2, 2), le(out, 16, 2);
    out += "data";
    le(out, std::uint32_t(samples.size() * 2), 4);
    // Clamping comes first because a kick and a hat can add up to more than 1. The scale of 32000
    // stays inside 16 bits. A negative sample widens with its sign, and the two low bytes kept are
    // its two's complement: -1.0 becomes -32000, written as 00 83.
    for (double s : samples) le(out, std::uint32_t(std::int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32000))), 2);
    writeFile(path, out);
}

constexpr double kRate = 48000;
// With four beats to a bar, bar n starts at n - 1 seconds. The expected bar table depends on this.
constexpr double kBeat = 0.25;  // 240 BPM: one bar a second

// A falling-sine kick on every beat for `seconds`; from bar 5 on, noise hats on every eighth.
std::vector<double> loop(double seconds) {
    // The fixed seed below makes the noise the same on every run, so the measured values do not
    // change between runs.
    std::vector<double> d(std::size_t(kRate * seconds), 0.0);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (int beat = 0; beat * kBeat < seconds; ++beat) {
        const std::size_t at = std::size_t(beat * kBeat * kRate);
        double phase = 0;
        // A kick lasts 4800 samples, a tenth of a second, and is cut off where the buffer ends.
        for (std::size_t i = 0; i < 4800 && at + i < d.size(); ++i) {
            // The frequency falls from 150 Hz towards 50 Hz. Adding up the phase sample by sample
            // keeps the wave continuous while it falls; computing it from the current frequency
            // and the time would not.
            phase += 2 * M_PI * (50 + 100 * std::exp(-double(i) / 800.0)) / kRate;
            d[at + i] += 0.8 * std::sin(phase) * std::exp(-double(i) / 1500.0);
        }
        // Beats count from 0, so beat 16 is the first of bar 5. A three-second loop has 12 beats
        // and therefore no hats.
        if (beat < 16) continue;
        // One hat on the beat and one half a beat later, 0.125 s at this tempo. Each is a 20 ms
        // burst of noise that adds to the kick already there.
        for (double half : {0.0, 0.5}) {
            const std::size_t hat = std::size_t((beat + half) * kBeat * kRate);
            for (std::size_t i = 0; i < 960 && hat + i < d.size(); ++i)
                d[hat + i] += 0.3 * noise(random) * std::exp(-double(i) / 150.0);
        }
    }
    return d;
}

// A 110 Hz tone that sounds only from `from` to `to` seconds.
std::vector<double> toneBetween(double seconds, double from, double to) {
    std::vector<double> d(std::size_t(kRate * seconds), 0.0);
    // The end is exclusive and the buffer size limits it too. Phase is taken from the start of the
    // clip: 110 Hz completes whole cycles by 4.0 s, so the tone used here begins near zero without
    // a click.
    for (std::size_t i = std::size_t(from * kRate); i < std::size_t(to * kRate) && i < d.size(); ++i)
        d[i] = 0.5 * std::sin(2 * M_PI * 110 * double(i) / kRate);
    return d;
}

// Creates the missing parent folders, puts the shell line in front of the body and sets the
// execute permission, without which the command could not start the script. Writing to the same
// path again replaces the script.
void writeScript(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// The closing section of listen.md, word for word and with its final blank line. It is compared as
// the exact end of the file, so nothing may follow it.
const char* const kQuestionsEnd =
    "## Questions to answer in the brief\n\n- Is bar 1 right (kick or the first chord on the bar line in the "
    "pictures)?\n- Which parts play (one per voice you can follow), when does each enter and leave, and which "
    "\"parts\" are only harmonics, octave copies or noise?\n- For each part: pitch range, held or plucked, glides, "
    "brightness and how it moves, width. Measure with `tarvel character`, `tarvel partials`, `tarvel pitch` on its "
    "stem and span.\n- What changes from section to section (the bar table's jumps)?\n\n";

// The text expected between the parentheses of the note when no separator is found. It is compared
// in full, so the wording here and in the command have to change together.
const char* const kInstallHint =
    "Ask the user before installing (about 1 GB with PyTorch). From the Tarvel repository: "
    "scripts/install-analysis-tools.sh demucs; otherwise: pipx install uv && uv venv --python 3.11 "
    "~/.tarvel-tools/demucs && uv pip install --python ~/.tarvel-tools/demucs/bin/python torch==2.5.1 "
    "torchaudio==2.5.1 demucs soundfile. Tarvel finds it there without PATH changes. Without stems, work from the mix.";

// Splits at newlines and keeps blank lines as empty strings, so positions in the result match the
// lines of the file. A final newline does not add an extra entry.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> texts(const json::Json& array) {
    std::vector<std::string> out;
    for (const json::Json& item : array.items) out.push_back(item.text);
    return out;
}

// Returns the member names in the order they are stored, so comparing with a list checks the order
// as well as the names.
std::vector<std::string> keys(const json::Json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.members) out.push_back(key);
    return out;
}

// Checks the eight signature bytes and nothing of the picture itself. rfind with position 0 tries
// just the start of the text, which makes it a prefix test.
bool isPng(const fs::path& path) { return readFile(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

// The outside tools out of reach (empty PATH, a private tools folder) and a private temporary folder.
class ListenCommand : public ::testing::Test {
protected:
    // Writes the input clips once for the whole suite. It has to run before any fixture object
    // exists, because their members build their paths from dir_. The tests share this folder and
    // so give their outputs different names.
    static void SetUpTestSuite() {
        dir_ = test::uniqueFolder("tarvel-listen-test.");
        fs::create_directories(dir_);
        // Ten whole bars at 240 BPM and 0.2 s more, with hats from bar 5. The others are three
        // bars of kick alone, a tone that plays for part of the clip, and pure silence.
        writeWav(dir_ / "loop.wav", loop(10.2));
        writeWav(dir_ / "short.wav", loop(3));
        writeWav(dir_ / "late.wav", toneBetween(10.2, 4.0, 7.5));
        writeWav(dir_ / "silent.wav", std::vector<double>(std::size_t(kRate * 10.2), 0.0));
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Clears the tools folder, so a separator script written by one test is not found by the next,
    // and empties the temporary folder, so anything in it afterwards came from the current test.
    void SetUp() override {
        fs::remove_all(tools_);
        fs::create_directories(tools_);
        fs::remove_all(temp_);
        fs::create_directories(temp_);
    }

    // Gives the path of a name inside the shared folder. The folder or file need not exist.
    static std::string at(const std::string& name) { return (dir_ / name).string(); }
    // The command left nothing in the temporary folder.
    void expectNoTemporaryFiles() const { EXPECT_TRUE(fs::is_empty(temp_)) << "a temporary folder was left"; }

    static fs::path dir_;
    // Declared after the static dir_, which is already set when a fixture is built. The two
    // environment overrides below spell out the same subfolders and have to stay in step with
    // these members.
    fs::path tools_ = dir_ / "tools";
    fs::path temp_ = dir_ / "tmp";
    // An empty PATH keeps a separator installed on the machine from being found, so a test sees
    // the script it wrote itself or none. It also means that those scripts must call programs by
    // their full path.
    test::ScopedEnv path_{"PATH", ""};
    test::ScopedEnv toolsEnv_{"KELVO_TOOLS", (dir_ / "tools").string()};
    // Sends temporary files to a folder owned by the test, which is what makes the check for
    // leftovers possible.
    test::ScopedEnv tempEnv_{"TMPDIR", (dir_ / "tmp").string()};
};

// Stays empty until SetUpTestSuite fills it.
fs::path ListenCommand::dir_;

// Checks one run from several sides: the envelope, the files on disk, the text of listen.md piece
// by piece, and agreement with the grid command. The second run at the end needs the folder the
// first one left.
TEST_F(ListenCommand, WritesTheListeningFolderAndRefusesASecondRunWithoutForce) {
    const std::string out = at("first");
    const ListenRun run =
        tarvel({"listen", at("loop.wav"), "--out", out, "--bpm", "240", "--downbeat", "0", "--no-separate"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    const json::Json& data = run.data();
    EXPECT_EQ(keys(data),
              (std::vector<std::string>{"dir", "files", "grid", "bars", "key", "stems", "stems_note", "next"}));
    EXPECT_EQ(data.find("dir")->text, out);
    // Pictures cover four bars each and the last takes the rest, so ten bars give 01-04, 05-08 and
    // 09-10. listen.md comes last, after everything it refers to.
    const std::vector<std::string> files = {out + "/analysis.json",
                                            out + "/chords.json",
                                            out + "/spectrogram-all.png",
                                            out + "/spectrogram-low.png",
                                            out + "/spectrogram-bars-01-04.png",
                                            out + "/spectrogram-bars-05-08.png",
                                            out + "/spectrogram-bars-09-10.png",
                                            out + "/listen.md"};
    EXPECT_EQ(texts(*data.find("files")), files);
    for (const std::string& file : files) EXPECT_TRUE(fs::is_regular_file(file)) << file;
    // Entries 2 to 6 are the five pictures.
    for (std::size_t i = 2; i < 7; ++i) EXPECT_TRUE(isPng(files[i])) << files[i];
    // The clip lasts 10.2 s and a bar one second; the 0.2 s left over are not counted as a bar.
    EXPECT_EQ(data.find("bars")->number, 10);
    EXPECT_EQ(data.find("stems")->number, 0);
    EXPECT_EQ(data.find("stems_note")->text, "Separation skipped (--no-separate).");
    EXPECT_EQ(data.find("next")->text,
              "Read " + out + "/listen.md and every picture it lists, then write the brief (tarvel guide recreate).");
    EXPECT_FALSE(fs::exists(out + "/stems"));
    expectNoTemporaryFiles();

    const json::Json& grid = *data.find("grid");
    // The tempo may be adjusted slightly from the 240 that was asked for. The expected notes
    // therefore take the number from the envelope and do not spell it out.
    EXPECT_NEAR(grid.find("bpm")->number, 240, 2.5);
    EXPECT_EQ(grid.find("downbeat_s")->number, 0);
    const json::Json analysis = json::parse(readFile(out + "/analysis.json"));
    ASSERT_TRUE(analysis.find("loudness"));
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(analysis.members.empty());
    EXPECT_EQ(analysis.members.back().first, "grid");
    // The grid in the file is the same as the one in the envelope, so a reader of either gets the
    // same bar lines.
    EXPECT_EQ(analysis.members.back().second, grid);
    const std::string key = data.find("key")->text;
    const json::Json chords = json::parse(readFile(out + "/chords.json"));
    ASSERT_EQ(chords.find("rows")->items.size(), 10u);

    // The notes, piece by piece.
    const std::string notes = readFile(out + "/listen.md");
    const std::string bpm = json::numberText(false, grid.find("bpm")->number);
    // The text must stand at the very start of the file, so this also fixes the title, the
    // introduction and the blank lines between them.
    EXPECT_EQ(notes.rfind("# Listening notes: loop.wav\n\nMeasured by `tarvel listen`. Facts, not interpretation: "
                          "confirm or correct them in the brief.\n\n## Grid and key\n\n- " +
                              bpm + " BPM, bar 1 at 0 s (confidence 1), 10 bars",
                          0),
              0u)
        << notes;
    EXPECT_NE(notes.find(".\n- Key estimate: " + key + " (strength "), std::string::npos);
    const std::vector<std::string> page = lines(notes);
    // Finds the rule under the heading of the bar table. The lines after it are addressed by their
    // distance from it: the row of bar n is n lines below.
    const auto head = std::find(page.begin(), page.end(), "|---|---|---|---|---|---|---|---|---|");
    ASSERT_NE(head, page.end());
    for (int bar = 1; bar <= 10; ++bar) {
        const std::string& row = *(head + bar);
        // The second cell is the start time in seconds, one less than the bar number because bars
        // last a second and bar 1 starts at 0.
        EXPECT_EQ(row.rfind("| " + std::to_string(bar) + " | " + std::to_string(bar - 1) + " | ", 0), 0u) << row;
        // The hats enter at bar 5: the high band jumps and the sound brightens there, and only there.
        const bool entry = bar == 5;
        EXPECT_EQ(row.find("| high +") != std::string::npos, entry) << row;
        EXPECT_EQ(row.find("brighter |") != std::string::npos, entry) << row;
        if (!entry) {
            // Away from the entry the row must end in an empty cell, so no change is reported
            // where the loop only repeats.
            EXPECT_EQ(row.substr(row.size() - 5), " |  |") << row;
        }
    }
    EXPECT_EQ(*(head + 11), "");
    EXPECT_EQ(*(head + 12), "## Harmony: chord per bar (a guess to check)");
    for (int bar = 1; bar <= 10; ++bar) {
        const json::Json& chord = chords.find("rows")->items[bar - 1];
        // A member that a chord row lacks becomes an empty cell and not an error, for instance
        // when there is no second guess.
        const auto text = [&](const char* name) {
            const json::Json* member = chord.find(name);
            return member ? member->text : std::string();
        };
        // The Harmony heading stands at 12 and three lines come between it and the first row, so
        // bar 1 is at 16.
        EXPECT_EQ(*(head + 15 + bar), "| " + text("bar") + " | " + text("chord") + " | " + text("or") + " | " +
                                          text("bass") + " | " + text("pitch_classes") + " |");
    }

    // The mix's Step rows are the grid command's, bars 1 to 10.
    const ListenRun gridRun = tarvel({"grid", at("loop.wav"), "--bpm", "240", "--downbeat", "0", "--bars", "16"});
    ASSERT_EQ(gridRun.exitCode, 0);
    std::string steps;
    for (const json::Json& row : gridRun.data().find("steps")->find("bars")->items) {
        const int bar = int(row.find("bar")->number);
        if (bar > 10) break;  // the grid also shows the bar the clip ends in
        // Single digits get an extra space so that the columns line up, "bar  9" above "bar 10".
        steps += std::string(bar < 10 ? "bar  " : "bar ") + std::to_string(bar) + "  low  " + row.find("low")->text +
                 "\n        mid  " + row.find("mid")->text + "\n        high " + row.find("high")->text + "\n";
    }
    // Makes sure the loop above reached bar 10 before its text is used as the expected value.
    EXPECT_NE(steps.find("bar 10  low  "), std::string::npos);
    // Compared as one piece from the Step rows to the pictures heading, so nothing may stand
    // between these sections.
    EXPECT_NE(notes.find("\n## Onsets per Step (mix): X strong, x soft\n\n```\n" + steps +
                         "```\n\n## Stems\n\nSeparation skipped (--no-separate).\n## Pictures to read\n\n"),
              std::string::npos)
        << notes;
    std::string pictures;
    for (std::size_t i = 2; i < 7; ++i) pictures += "- `" + files[i] + "`\n";
    EXPECT_NE(notes.find("harmonics, vertical smears noise and drums.\n\n" + pictures + "\n" + kQuestionsEnd),
              std::string::npos);
    EXPECT_EQ(notes.substr(notes.size() - std::string(kQuestionsEnd).size()), kQuestionsEnd);

    // A second run into the folder is refused, and leaves it as it was.
    const ListenRun again = tarvel({"listen", at("loop.wav"), "--out", out, "--no-separate"});
    EXPECT_EQ(again.exitCode, 4);
    EXPECT_EQ(again.field("code"), "exists");
    EXPECT_EQ(again.field("message"), out + " already holds a listening");
    EXPECT_EQ(again.field("hint"), "--force to write it again");
    EXPECT_EQ(readFile(out + "/listen.md"), notes);
    expectNoTemporaryFiles();
}

TEST_F(ListenCommand, ForceWritesAgainWithTheStemsTheSeparatorWrote) {
    // Arguments: -n MODEL --shifts N -d DEVICE -o OUT INPUT; writes OUT/MODEL/<input stem>/.
    writeScript(tools_ / "demucs" / "bin" / "demucs",
                "d=\"$8/$2/loop\"\n/bin/mkdir -p \"$d\"\n"
                "printf '%s|' \"$@\" > \"$8/args.txt\"\n"
                "/bin/cp \"$9\" \"$d/drums.wav\"\n/bin/cp \"$9\" \"$d/bass.wav\"\n"
                "/bin/cp '" +
                    at("late.wav") +
                    "' \"$d/other.wav\"\n"
                    "/bin/cp '" +
                    at("silent.wav") +
                    "' \"$d/vocals.wav\"\n"
                    ": > \"$d/notes.txt\"\nexit 0\n");
    const std::string out = at("again");
    // Prepares an earlier listening: the notes have to be replaced, while the picture is of bars
    // that a ten-bar clip does not have.
    fs::create_directories(out);
    writeFile(out + "/listen.md", "an earlier listening\n");
    writeFile(out + "/spectrogram-bars-29-32.png", "an earlier picture");

    const ListenRun run =
        tarvel({"listen", at("loop.wav"), "--out", out, "--bpm", "240", "--downbeat", "0", "--force"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    const json::Json& data = run.data();
    // Four WAV files were written, but the silent vocals are left out and the text file is not a
    // stem.
    EXPECT_EQ(data.find("stems")->number, 3);
    // With stems present the member stays in the envelope and is null.
    EXPECT_TRUE(data.find("stems_note")->isNull());
    const std::vector<std::string> files = texts(*data.find("files"));
    // The eight files of a run without stems plus stems.json, which goes just before listen.md.
    ASSERT_EQ(files.size(), 9u);
    EXPECT_EQ(files[7], out + "/stems.json");
    EXPECT_EQ(files[8], out + "/listen.md");
    // The old picture is neither listed as a result nor deleted: --force overwrites what it writes
    // again and leaves the rest.
    EXPECT_EQ(std::count(files.begin(), files.end(), out + "/spectrogram-bars-29-32.png"), 0);
    EXPECT_EQ(readFile(out + "/spectrogram-bars-29-32.png"), "an earlier picture");
    expectNoTemporaryFiles();

    const std::string stemsFolder = out + "/stems/htdemucs_6s/loop";
    // The script ends every argument with a bar, so this checks their order, their number and that
    // none was split.
    EXPECT_EQ(readFile(out + "/stems/args.txt"),
              "-n|htdemucs_6s|--shifts|5|-d|cpu|-o|" + out + "/stems|" + at("loop.wav") + "|");
    const json::Json stems = json::parse(readFile(out + "/stems.json"));
    ASSERT_EQ(stems.items.size(), 3u);
    // The stems come in alphabetical order, not in the order the script wrote them.
    const json::Json& bass = stems.items[0];
    const json::Json& drums = stems.items[1];
    const json::Json& other = stems.items[2];
    // The last member depends on the stem: bass has pitch, drums have steps, and other has
    // neither.
    EXPECT_EQ(keys(bass), (std::vector<std::string>{"name", "wav", "lufs", "plays_s", "character", "pitch"}));
    EXPECT_EQ(keys(drums), (std::vector<std::string>{"name", "wav", "lufs", "plays_s", "character", "steps"}));
    EXPECT_EQ(keys(other), (std::vector<std::string>{"name", "wav", "lufs", "plays_s", "character"}));
    EXPECT_EQ(bass.find("wav")->text, stemsFolder + "/bass.wav");
    EXPECT_EQ(other.find("name")->text, "other");
    EXPECT_EQ(json::write(*bass.find("plays_s")), "[0,10.2]");
    // The tone sounds from 4 to 7.5 s, and the span reported for it reaches to 8.
    EXPECT_EQ(json::write(*other.find("plays_s")), "[4,8]");
    // The stem's Step rows stop at eight bars although the clip has ten.
    EXPECT_EQ(drums.find("steps")->find("bars")->items.size(), 8u);
    ASSERT_TRUE(bass.find("pitch")->find("segments"));
    // Leaving a silent stem out of the results does not delete its file.
    EXPECT_TRUE(fs::is_regular_file(stemsFolder + "/vocals.wav"));

    const std::string notes = readFile(out + "/listen.md");
    // Rounds to a tenth as the notes do: -9.84 becomes -98.4, then -98, then -9.8.
    const auto lufs = [](const json::Json& stem) {
        const double tenths = std::round(stem.find("lufs")->number * 10) / 10;
        return json::numberText(false, tenths);
    };
    EXPECT_NE(
        notes.find("\n## Stems\n\nDemucs stems (htdemucs_6s, 44.1 kHz, bleed between them; labels can swap "
                   "between lead and chords). Silent stems are left out.\n\n### bass (" +
                   lufs(bass) + " LUFS)\n\n`" + stemsFolder + "/bass.wav`\n\n- plays 0-10.2 s (measured there)\n"),
        std::string::npos)
        << notes;
    EXPECT_NE(notes.find("\nBass line (first segments):\n\n```\n"), std::string::npos);
    EXPECT_NE(notes.find("### drums (" + lufs(drums) + " LUFS)"), std::string::npos);
    EXPECT_NE(notes.find("\nDrum onsets per Step:\n\n```\nbar  1  low  "), std::string::npos);
    EXPECT_NE(notes.find("### other (" + lufs(other) + " LUFS)\n\n`" + stemsFolder +
                         "/other.wav`\n\n- plays 4-8 s (measured there)\n"),
              std::string::npos);
    // The name must not appear anywhere in the notes, neither as a heading nor in a path.
    EXPECT_EQ(notes.find("vocals"), std::string::npos);
    EXPECT_EQ(notes.find("an earlier listening"), std::string::npos);
}

// The separator is optional: both halves expect exit code 0 and a complete listening, with the
// reason given as the stems note. The first half runs with an empty tools folder, the second after
// a failing script is put there.
TEST_F(ListenCommand, AMissingOrFailingSeparatorBecomesTheStemsNote) {
    // Bar 1 fixed 0.2 s before the end of a long bar: no bar rows, no bar pictures.
    const std::string out = at("missing");
    const ListenRun run = tarvel({"listen", at("short.wav"), "--out", out, "--bpm", "30", "--downbeat", "2.8"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    const json::Json& data = run.data();
    const std::string note = "Demucs is not installed (" + std::string(kInstallHint) + ")";
    EXPECT_EQ(data.find("stems_note")->text, note);
    EXPECT_EQ(data.find("stems")->number, 0);
    EXPECT_EQ(data.find("bars")->number, 0);
    // With no whole bar there are no bar pictures, and without stems no stems.json, which leaves
    // five files.
    EXPECT_EQ(texts(*data.find("files")),
              (std::vector<std::string>{out + "/analysis.json", out + "/chords.json", out + "/spectrogram-all.png",
                                        out + "/spectrogram-low.png", out + "/listen.md"}));
    // The chord file still has one row although the bar count is 0.
    EXPECT_EQ(json::parse(readFile(out + "/chords.json")).find("rows")->items.size(), 1u);
    const std::string notes = readFile(out + "/listen.md");
    EXPECT_NE(notes.find(", 0 bars"), std::string::npos);
    // The tables and the code block keep their frames when they have no rows, so the sections
    // after them stay where a reader expects them.
    EXPECT_NE(notes.find("|---|---|---|---|---|---|---|---|---|\n\n## Harmony"), std::string::npos);
    EXPECT_NE(notes.find("(mix): X strong, x soft\n\n```\n```\n\n## Stems\n\n" + note + "\n## Pictures to read\n"),
              std::string::npos)
        << notes;
    expectNoTemporaryFiles();

    // Prints its complaint and fails. The printed line keeps its newline in the note, which is why
    // the expected text breaks before "(Run it yourself".
    writeScript(tools_ / "demucs" / "bin" / "demucs", "echo 'no model here'\nexit 2\n");
    const std::string failed = at("failed");
    const ListenRun failing = tarvel({"listen", at("short.wav"), "--out", failed, "--bpm", "240"});
    ASSERT_EQ(failing.exitCode, 0) << json::write(failing.envelope);
    const std::string program = (tools_ / "demucs" / "bin" / "demucs").string();
    // The note repeats the whole command with each argument in single quotes, so it can be pasted
    // into a shell even when a path holds spaces.
    EXPECT_EQ(failing.data().find("stems_note")->text, "Demucs failed: no model here\n (Run it yourself: '" + program +
                                                           "' '-n' 'htdemucs_6s' '--shifts' '5' '-d' 'cpu' '-o' '" +
                                                           failed + "/stems' '" + at("short.wav") + "')");
    EXPECT_FALSE(fs::exists(failed + "/stems.json"));
    EXPECT_NE(readFile(failed + "/listen.md").find("\n## Stems\n\nDemucs failed: no model here\n (Run it yourself: "),
              std::string::npos);
    expectNoTemporaryFiles();
}

// Track 0 plays Pad 0 on every beat of a 64-Step Clip: 8 s at the default tempo.
std::unique_ptr<Project> kickSong() {
    // A failed step is reported by a non-fatal EXPECT, so the caller gets a project in any case
    // and never a null pointer.
    auto p = std::make_unique<Project>();
    const int id = addPattern(*p, 0, 64);
    Clip clip{};
    clip.track = 0;
    clip.repeats = 1;
    clip.pattern = std::uint16_t(id);
    // Equal to the pattern length, so one repeat plays the whole pattern.
    clip.length = 64;
    EXPECT_TRUE(addClip(*p, clip));
    // Four Steps make a beat, so this places 16 kicks, which at 120 BPM are half a second apart
    // and fill the 8 s.
    for (int step = 0; step < 64; step += 4) {
        Note note{};
        note.pitch = 0;
        note.velocity = 110;
        EXPECT_TRUE(setNote(*p, 0, id, step, 0, note));
    }
    return p;
}

// A project has no audio of its own, so the separator must be given a temporary render. The
// arguments the script saved tell where that render was, and the test then checks that it is gone.
TEST_F(ListenCommand, AProjectIsRenderedAndItsRenderSeparated) {
    // Keeps the data folder of the command inside the test's own folder.
    const test::ScopedEnv data{"XDG_DATA_HOME", at("data")};
    const std::string song = at("song.tarvel");
    std::string error;
    ASSERT_TRUE(saveProject(*kickSong(), song, error)) << error;
    writeScript(tools_ / "demucs" / "bin" / "demucs",
                "d=\"$8/$2/song\"\n/bin/mkdir -p \"$d\"\n"
                "printf '%s|' \"$@\" > \"$8/args.txt\"\n"
                "/bin/cp \"$9\" \"$d/drums.wav\"\nexit 0\n");
    const std::string out = at("project");
    // No tempo is passed, so the 120 BPM expected below has to come from the project or its sound.
    const ListenRun run = tarvel({"listen", song, "--out", out});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    EXPECT_NEAR(run.data().find("grid")->find("bpm")->number, 120, 1.5);
    EXPECT_EQ(run.data().find("stems")->number, 1);
    const std::string args = readFile(out + "/stems/args.txt");
    // The saved text ends with a bar, so the search starts before it and finds the bar in front of
    // the last argument. What is left is the input path with its closing bar, which the next
    // checks allow for.
    const std::string input = args.substr(args.rfind('|', args.size() - 2) + 1);
    EXPECT_EQ(input.rfind(temp_.string() + "/", 0), 0u) << input;
    EXPECT_EQ(input.substr(input.size() - 10), "/song.wav|") << input;
    EXPECT_TRUE(fs::is_regular_file(out + "/stems/htdemucs_6s/song/drums.wav"));
    // The title names the project the user gave, not the temporary render.
    EXPECT_EQ(readFile(out + "/listen.md").rfind("# Listening notes: song.tarvel\n", 0), 0u);
    // Drops the closing bar to get the real path; the render must have been removed once the
    // command ended.
    EXPECT_FALSE(fs::exists(input.substr(0, input.size() - 1)));
    expectNoTemporaryFiles();
}

TEST_F(ListenCommand, RefusesBadOptionsAndUnwritableFoldersBeforeWriting) {
    // A regular file where a parent folder is needed, so creating a folder below it has to fail.
    writeFile(at("plain-file"), "not a folder");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string code;
        std::string message;
    };
    // Exit code 2 stands for options that are refused, 4 for trouble with files. 301 is just above
    // the tempo limit, and text that is not a number gets the same message with the text repeated.
    const std::vector<Case> cases = {
        {{"listen", at("loop.wav"), "--out", at("x"), "--bpm", "20"},
         2,
         "usage",
         "--bpm must be a number 30..300, got 20"},
        {{"listen", at("loop.wav"), "--out", at("x"), "--bpm", "301"},
         2,
         "usage",
         "--bpm must be a number 30..300, got 301"},
        {{"listen", at("loop.wav"), "--out", at("x"), "--bpm", "fast"},
         2,
         "usage",
         "--bpm must be a number 30..300, got fast"},
        {{"listen", at("loop.wav")}, 2, "usage", "--out is required: the listening folder"},
        {{"listen", at("no-such.wav"), "--out", at("x")}, 4, "not_found", "No such file: " + at("no-such.wav")},
        {{"listen", at("loop.wav"), "--out", at("plain-file") + "/notes"},
         4,
         "write_failed",
         "Cannot create " + at("plain-file") + "/notes"},
    };
    for (const Case& c : cases) {
        const ListenRun run = tarvel(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(run.field("code"), c.code) << c.message;
        EXPECT_EQ(run.field("message"), c.message);
    }
    // The refused runs that named this folder must not have created it, including the one whose
    // options were fine but whose input was missing.
    EXPECT_FALSE(fs::exists(at("x")));
    expectNoTemporaryFiles();
}

}  // namespace listen_command_test
}  // namespace kelvo::cli
