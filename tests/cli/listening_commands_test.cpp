// The first listening commands through the real `tarvel`: WAV fixtures made by sox, projects for
// the envelope's shape, pictures checked by pngcheck, and the option errors with their exit codes.
#include "cli/listening/listening_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <tuple>

#include "analysis/audio.h"
#include "analysis/spectrogram.h"
#include "cli/core/shared_routines.h"
#include "files/json.h"
#include "files/project_file.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/project.h"
#include "support/run_process.h"
#include "support/scoped_env.h"

namespace kelvo::cli {
namespace listening_commands_test {

// What one run of the program leaves to check: its exit code and the JSON it printed. The code
// starts at -1 so that an unfilled run cannot pass for a success.
struct CommandRun {
    int exitCode = -1;
    json::Json envelope;
    // Dereferences the lookup without a check, so the envelope must hold "data". The tests mostly
    // assert exit code 0 first for this reason.
    const json::Json& data() const { return *envelope.find("data"); }
    // Gives an empty string when there is no error, so a test can compare it directly after a
    // successful run as well.
    std::string code() const { return envelope.find("error") ? envelope.find("error")->find("code")->text : ""; }
    std::string message() const { return envelope.find("error") ? envelope.find("error")->find("message")->text : ""; }
};

// Runs the program as a child process and parses its standard output as one JSON document. Error
// output is used just for the failure text. The "command" member is expected on failed runs too,
// since the error cases go through here as well.
CommandRun tarvel(const std::vector<std::string>& args) {
    const test::ProcessResult r = test::runTarvel(args);
    CommandRun run;
    run.exitCode = r.exitCode;
    run.envelope = json::parse(r.out);
    const json::Json* command = run.envelope.find("command");
    EXPECT_TRUE(command != nullptr) << r.out << r.err;
    return run;
}

// Keeps the order in which the members are stored, so comparing the result also checks the order
// in which a command writes them.
std::vector<std::string> keys(const json::Json& object) {
    std::vector<std::string> out;
    for (const auto& member : object.members) out.push_back(member.first);
    return out;
}

// Returns void because a fatal ASSERT needs that. It leaves this function alone, so a caller goes
// on after a failed sox run with the failure already recorded.
void sox(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/sox");
    const test::ProcessResult r = test::runProcess(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Track 0 DRUMS: a loud kick on every beat and a soft snare on Step 4 of a 32-Step Pattern.
// Track 1 LEAD: C4 and E4 held two Steps at Step 0 of a 16-Step Pattern.
std::unique_ptr<Project> song() {
    auto p = std::make_unique<Project>();
    p->tracks[0].kind = std::uint8_t(TrackKind::DRUMS);
    setName(p->tracks[0].name, "DRUMS");
    setName(p->tracks[1].name, "LEAD");
    // addPattern returns the Pattern's id within its Track. The notes and the Clips below must use
    // these ids.
    const int drums = addPattern(*p, 0, 32);
    const int lead = addPattern(*p, 1, 16);
    // Puts kicks on Steps 0, 4, 8 up to 28, eight in all, which is one per beat over two bars.
    for (int s = 0; s < 32; s += 4) {
        Note kick{};
        kick.pitch = 0;
        kick.velocity = 120;
        EXPECT_TRUE(setNote(*p, 0, drums, s, 0, kick));
    }
    Note snare{};
    snare.pitch = 1;
    snare.velocity = 80;
    // Step 4 already has a kick, so the snare passes 1 where the kick passed 0 to stand beside it.
    // Velocity 80 prints as a soft "x" in the project grid, the kick's 120 as a strong "X".
    EXPECT_TRUE(setNote(*p, 0, drums, 4, 1, snare));
    for (const int pitch : {60, 64}) {
        Note note{};
        note.pitch = std::uint8_t(pitch);
        note.velocity = 100;
        // Two Steps long, so one Step is 256. The project grid shows the second Step as a held
        // "-".
        note.length = 512;
        EXPECT_TRUE(setNote(*p, 1, lead, 0, pitch == 60 ? 0 : 1, note));
    }
    for (const int t : {0, 1}) {
        Clip clip{};
        clip.track = std::uint8_t(t);
        clip.repeats = 1;
        clip.pattern = std::uint16_t(t == 0 ? drums : lead);
        // Both Clips end at Step 32, which makes the Song 4 s long at 120 BPM. The tests rely on
        // this: a range of 0:33 is one Step too far.
        clip.length = 32;
        EXPECT_TRUE(addClip(*p, clip));
    }
    return p;
}

// The sound files and projects are made once and shared by all the tests, which then write their
// own pictures into the same folder. File names must therefore stay distinct, or a test has to
// pass --force or remove the old file first.
class ListeningCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<TempDir>(makeTempDir());
        const std::string d = folder->path() + "/";
        // 120 BPM: a 60 Hz thump on every beat for 8 s (four bars).
        sox({"-n", "-r", "48000", "-c", "1", d + "beat.wav", "synth", "0.1", "sine", "60", "fade", "0", "0.1", "0.09",
             "pad", "0", "0.4"});
        // Sixteen beats of 0.1 s sound and 0.4 s silence make exactly 8 s. sox joins its inputs in
        // order and takes the last name as the output.
        std::vector<std::string> loop;
        for (int i = 0; i < 16; ++i) loop.push_back(d + "beat.wav");
        loop.insert(loop.end(), {d + "drums.wav", "channels", "2"});
        sox(loop);
        // Eight sine notes of 0.5 s: A3 E4 A4 C5 twice.
        std::vector<std::string> melody = {"-n", "-r", "48000", "-c", "2", d + "melody.wav"};
        for (int i = 0; i < 8; ++i) {
            // The colon starts a new effects chain in sox, and the chains run one after another
            // into the same output. That is what places the notes in sequence instead of mixing
            // them.
            if (i > 0) melody.push_back(":");
            const char* hz[] = {"220", "329.63", "440", "523.25"};
            // Note i starts at i times 0.5 s: A3 at 0, E4 at 0.5, A4 at 1 and C5 at 1.5, then the
            // same again up to 4 s. The time spans in the tests are picked from this layout.
            melody.insert(melody.end(), {"synth", "0.5", "sine", hz[i % 4], "fade", "0.005", "0.5", "0.05"});
        }
        sox(melody);
        // A C major triad struck on every beat for 8 s.
        sox({"-n",     "-r",   "48000",  "-c",   "1",   d + "strike.wav", "synth", "0.5",  "sine",
             "261.63", "sine", "329.63", "sine", "392", "remix",          "1,2,3", "fade", "0.005",
             "0.5",    "0.3",  "gain",   "-n",   "-6"});
        std::vector<std::string> chord;
        // The same 0.5 s strike sixteen times gives 8 s. strike.wav is also used by itself as an
        // input that is too short for a grid.
        for (int i = 0; i < 16; ++i) chord.push_back(d + "strike.wav");
        chord.insert(chord.end(), {d + "chord.wav", "channels", "2"});
        sox(chord);
        // 30 ms, which is under the 43 ms that the commands ask for.
        sox({"-n", "-r", "48000", "-c", "2", d + "tiny.wav", "synth", "0.03", "sine", "440"});
        // Noise has no fundamental, so it serves as the input where partials finds nothing.
        sox({"-n", "-r", "48000", "-c", "2", d + "noise.wav", "synth", "2", "whitenoise", "gain", "-n", "-6"});
        std::string error;
        ASSERT_TRUE(saveProject(*song(), d + "song.tarvel", error)) << error;
        // A default Project has no Clips, which is what leads to the empty_song error.
        ASSERT_TRUE(saveProject(*std::make_unique<Project>(), d + "empty.tarvel", error)) << error;
    }
    // Lets go of the folder when the suite ends instead of at program exit.
    static void TearDownTestSuite() { folder.reset(); }

    // TMPDIR points at this folder, so it has to exist before a command runs. Creating it again
    // for each test is not an error.
    void SetUp() override { std::filesystem::create_directories(tmp); }

    // Needs the suite's folder to exist already. SetUpTestSuite runs before a test object is
    // built, so the member initialisers below may call it.
    static std::string path(const std::string& name) { return folder->path() + "/" + name; }
    // Temporary folders the commands left in the child's TMPDIR.
    int leftovers() const {
        // Adds one for each directory and zero for a plain file, so loose files do not count.
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(tmp)) n += entry.is_directory();
        return n;
    }

    static inline std::unique_ptr<TempDir> folder;
    // Must stay declared above tmpdir: members are initialised in order of declaration, and tmpdir
    // reads this string.
    std::string tmp = path("tmp");
    // XDG_DATA_HOME is the base folder for user data, so a command that follows it stays inside
    // the suite's folder and does not touch the user's own files.
    test::ScopedEnv data{"XDG_DATA_HOME", path("data")};
    test::ScopedEnv tmpdir{"TMPDIR", tmp};
};

TEST_F(ListeningCommands, AnalyzeAudioAndProject) {
    // The note times are given out of order, 2 before 0, and the command must accept that.
    const CommandRun audio = tarvel({"analyze", path("drums.wav"), "--bpm", "120", "--note-on", "2,0"});
    ASSERT_EQ(audio.exitCode, 0) << audio.message();
    EXPECT_EQ(audio.envelope.find("command")->text, "analyze");
    // Kept for the project run below: a sound file and a project must report the same members in
    // the same order.
    const std::vector<std::string> members = keys(audio.data());
    ASSERT_FALSE(members.empty());
    EXPECT_EQ(members.front(), "seconds");
    EXPECT_EQ(audio.data().find("seconds")->number, 8);

    const CommandRun project = tarvel({"analyze", path("song.tarvel"), "--track", "0", "--pad", "0", "--wet"});
    ASSERT_EQ(project.exitCode, 0) << project.message();
    EXPECT_EQ(keys(project.data()), members);
    const json::Json* wet = project.data().find("space")->find("wet_share_db");
    ASSERT_TRUE(wet != nullptr);
    EXPECT_EQ(keys(*project.data().find("space")).back(), "wet_share_db");
    // A share of the whole cannot exceed 0 dB, and -120 dB is the lowest value accepted.
    EXPECT_LE(wet->number, 0);
    EXPECT_GE(wet->number, -120);
    // The project has been rendered by now, and its temporary folder must be gone.
    EXPECT_EQ(leftovers(), 0);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* code;
        const char* message;
    };
    const std::string wav = path("drums.wav"), tarvelFile = path("song.tarvel");
    // Exit code 2 goes with usage errors, 3 with a project that cannot serve the request and 4
    // with a missing file. A null message means that just the code is compared. Pad 8 and Step 33
    // are each one past the last value allowed.
    for (const Case& c : {
             Case{{wav, "--wet"}, 2, "usage", "--range, --section, --track, --pad and --wet are for projects"},
             Case{{wav, "--track", "0"}, 2, "usage", "--range, --section, --track, --pad and --wet are for projects"},
             Case{
                 {wav, "--range", "0:16"}, 2, "usage", "--range, --section, --track, --pad and --wet are for projects"},
             Case{{wav, "--bpm", "401"}, 2, "usage", "--bpm must be a number 0..400, got 401"},
             Case{{wav, "--note-off", "1,,2"}, 2, "usage", "--note-off takes seconds separated by commas, e.g. 0,2.5"},
             Case{{tarvelFile, "--pad", "1"}, 2, "usage", "--pad needs --track with a Drums track"},
             Case{{tarvelFile, "--track", "1", "--pad", "1"}, 2, "usage", "--pad needs --track with a Drums track"},
             Case{{tarvelFile, "--track", "0", "--pad", "8"}, 2, "usage", "--pad must be an integer 0..7, got 8"},
             Case{{tarvelFile, "--range", "0:33"}, 3, "out_of_range", nullptr},
             Case{{path("empty.tarvel")}, 3, "empty_song", "The Song has no Clips: nothing plays"},
             Case{{path("missing.wav")}, 4, "not_found", nullptr},
         }) {
        std::vector<std::string> args = {"analyze"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandRun run = tarvel(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
        EXPECT_EQ(run.code(), c.code) << c.args.back();
        // Guards the comparison, since a std::string must not be compared with a null pointer.
        if (c.message != nullptr) {
            EXPECT_EQ(run.message(), c.message);
        }
    }
    // Failed runs have to clean up as well, including those that stop after the project was
    // opened.
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(ListeningCommands, GridOfADrumLoop) {
    const CommandRun run = tarvel({"grid", path("drums.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.message();
    EXPECT_EQ(keys(run.data()), (std::vector<std::string>{"grid", "steps"}));
    const json::Json& grid = *run.data().find("grid");
    EXPECT_NEAR(grid.find("bpm")->number, 120, 1);
    // Looks at the written text because a negative zero equals 0 as a number but would still print
    // as "-0".
    EXPECT_EQ(json::write(*grid.find("downbeat_s")).find('-'), std::string::npos);
    const json::Json& bars = *run.data().find("steps")->find("bars");
    // One bar lasts 2 s at 120 BPM, so 8 s hold four.
    ASSERT_EQ(bars.items.size(), 4u);
    // The 60 Hz thump belongs to the low band and falls on each fourth Step. The second bar is
    // used, which stays clear of the start of the file.
    EXPECT_EQ(bars.items[1].find("low")->text, "X... X... X... X...");

    // Four bars are asked for from bar 3 on, but the file ends after bar 4, so two rows come back
    // and they keep their own numbers.
    const CommandRun later = tarvel({"grid", path("drums.wav"), "--bpm", "120", "--from", "3", "--bars", "4"});
    ASSERT_EQ(later.exitCode, 0) << later.message();
    const json::Json& shown = *later.data().find("steps")->find("bars");
    ASSERT_EQ(shown.items.size(), 2u);
    EXPECT_EQ(shown.items[0].find("bar")->number, 3);
    // Starting past the last bar gives an empty list and not an error.
    EXPECT_EQ(tarvel({"grid", path("drums.wav"), "--from", "9"}).data().find("steps")->find("bars")->items.size(), 0u);
    // 30 and 300 are themselves allowed. The cases below try 29 and 301, so both ends of the range
    // are pinned.
    EXPECT_EQ(tarvel({"grid", path("drums.wav"), "--bpm", "30"}).exitCode, 0);
    EXPECT_EQ(tarvel({"grid", path("drums.wav"), "--bpm", "300"}).exitCode, 0);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* code;
        const char* message;
    };
    // The cases also fix which error wins. --track on a missing file is a usage error, so the
    // options are judged before the file is found. --bars 65 on the 0.5 s strike reports the short
    // audio, so the grid is fitted before the bar count is checked. A bad --downbeat comes back as
    // invalid_audio with exit code 3, unlike the other options.
    for (const Case& c : {
             Case{{path("drums.wav"), "--bpm", "29"}, 2, "usage", "--bpm must be a number 30..300, got 29"},
             Case{{path("drums.wav"), "--bpm", "301"}, 2, "usage", "--bpm must be a number 30..300, got 301"},
             Case{{path("drums.wav"), "--bars", "65"}, 2, "usage", "--bars must be an integer 1..64, got 65"},
             Case{{path("drums.wav"), "--downbeat", "3601"},
                  3,
                  "invalid_audio",
                  "--downbeat must be a number 0..3600, got 3601"},
             Case{{path("missing.wav"), "--track", "0"}, 2, "usage", "--range, --section and --track are for projects"},
             Case{
                 {path("strike.wav"), "--bars", "65"}, 3, "invalid_audio", "Audio too short to fit a grid (under 2 s)"},
             Case{{path("tiny.wav")}, 3, "invalid_audio", "Audio shorter than 43 ms"},
         }) {
        std::vector<std::string> args = {"grid"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandRun run = tarvel(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(run.code(), c.code) << c.message;
        EXPECT_EQ(run.message(), c.message);
    }
}

TEST_F(ListeningCommands, GridOfAProject) {
    // The render may be quiet while the engine is finished; the shape and the errors are the command's.
    const CommandRun run = tarvel({"grid", path("song.tarvel"), "--track", "DRUMS"});
    // Both outcomes are accepted: a grid with the right shape and tempo, or exit code 3 with
    // invalid_audio. Any other failure still breaks the test.
    if (run.exitCode == 0) {
        EXPECT_EQ(keys(run.data()), (std::vector<std::string>{"grid", "steps"}));
        EXPECT_NEAR(run.data().find("grid")->find("bpm")->number, 120, 1.2);
    } else {
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.code(), "invalid_audio");
    }
    // A track name that does not exist is a usage error, and the message repeats the name as it
    // was typed.
    const CommandRun unknown = tarvel({"grid", path("song.tarvel"), "--track", "BASSS"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.message(), "No track named BASSS");
    EXPECT_EQ(tarvel({"grid", path("song.tarvel"), "--section", "VERSE"}).code(), "unknown_section");
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(ListeningCommands, ProjectGridRows) {
    const CommandRun run = tarvel({"project", "grid", path("song.tarvel")});
    ASSERT_EQ(run.exitCode, 0) << run.message();
    EXPECT_EQ(keys(run.data()), (std::vector<std::string>{"legend", "tracks"}));
    const json::Json& tracks = *run.data().find("tracks");
    ASSERT_EQ(tracks.items.size(), 2u);
    const json::Json& drums = tracks.items[0];
    EXPECT_EQ(keys(drums), (std::vector<std::string>{"track", "name", "pattern", "length", "rows"}));
    EXPECT_EQ(drums.find("name")->text, "DRUMS");
    EXPECT_EQ(drums.find("length")->number, 32);
    const json::Json& pads = *drums.find("rows");
    // Pads without notes get no row, so just the kick and the snare are listed.
    ASSERT_EQ(pads.members.size(), 2u);
    EXPECT_EQ(pads.members[0].first.substr(0, 2), "0 ");
    // The 32 Steps are split into beats by spaces and into bars by " | ".
    EXPECT_EQ(pads.members[0].second.text, "X... X... X... X... | X... X... X... X...");
    EXPECT_EQ(pads.members[1].second.text, ".... x... .... .... | .... .... .... ....");
    const json::Json& lead = tracks.items[1];
    // Notes that start together are joined with "+", "-" means held and "." means nothing sounds.
    // The row covers the Pattern's 16 Steps, not the Clip's 32.
    EXPECT_EQ(lead.find("rows")->find("notes")->text, "C4+E4 - . . . . . . . . . . . . . .");

    // A Track without Patterns is a valid request with an empty answer. Asking for a particular
    // Pattern on such a Track is the error tested further down.
    const CommandRun one = tarvel({"project", "grid", path("song.tarvel"), "--track", "5"});
    ASSERT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.data().find("tracks")->items.size(), 0u);

    const CommandRun noTrack = tarvel({"project", "grid", path("song.tarvel"), "--pattern", "1"});
    EXPECT_EQ(noTrack.exitCode, 2);
    EXPECT_EQ(noTrack.message(), "--pattern needs --track: Pattern ids belong to a Track");
    // The Track exists but the id does not, so this is exit code 3 and the hint lists the ids that
    // would work.
    const CommandRun missing = tarvel({"project", "grid", path("song.tarvel"), "--track", "1", "--pattern", "5"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(missing.code(), "unknown_pattern");
    EXPECT_EQ(missing.message(), "Track 1 has no Pattern 5");
    EXPECT_EQ(missing.envelope.find("error")->find("hint")->text,
              "Its Patterns: 0 (tarvel project inspect lists them)");
    const CommandRun none = tarvel({"project", "grid", path("song.tarvel"), "--track", "3", "--pattern", "0"});
    EXPECT_EQ(none.envelope.find("error")->find("hint")->text, "It has no Patterns: it has no Clips");
    // Pattern ids are stored in 16 bits, so 65536 is one too many. It fails as a bad option with
    // exit code 2, not as an unknown Pattern.
    EXPECT_EQ(tarvel({"project", "grid", path("song.tarvel"), "--track", "1", "--pattern", "65536"}).exitCode, 2);
}

TEST_F(ListeningCommands, SpectrogramPictures) {
    const std::string out = path("melody.png");
    // Without --force the command refuses to write over a file, so a picture left from an earlier
    // run has to go first. Removing a missing file is not an error.
    std::filesystem::remove(out);
    const CommandRun run =
        tarvel({"spectrogram", path("melody.wav"), "--out", out, "--time", "0.5..3.25", "--no-grid"});
    ASSERT_EQ(run.exitCode, 0) << run.message();
    EXPECT_EQ(keys(run.data()), (std::vector<std::string>{"png", "span_s", "panels", "read"}));
    EXPECT_EQ(run.data().find("png")->text, out);
    EXPECT_EQ(run.data().find("span_s")->items[0].number, 0.5);
    EXPECT_EQ(run.data().find("span_s")->items[1].number, 3.25);
    EXPECT_EQ(run.data().find("panels")->number, 1);
    const test::ProcessResult check = test::runProcess({"/usr/bin/pngcheck", out});
    EXPECT_EQ(check.exitCode, 0) << check.out;

    // The same output path again, now taken and without --force. This depends on the run above
    // having written the picture.
    const CommandRun exists = tarvel({"spectrogram", path("melody.wav"), "--out", out});
    EXPECT_EQ(exists.exitCode, 4);
    EXPECT_EQ(exists.code(), "exists");

    // Bars on a beat: the grid is fitted and reported; --vs adds a second, aligned panel.
    const std::string ab = path("ab.png");
    // The file is compared with itself, so the offset that aligns the two panels must come out
    // near 0.
    const CommandRun vs = tarvel({"spectrogram", path("drums.wav"), "--vs", path("drums.wav"), "--out", ab, "--force",
                                  "--from", "1", "--bars", "2", "--width", "400"});
    ASSERT_EQ(vs.exitCode, 0) << vs.message();
    EXPECT_EQ(keys(vs.data()), (std::vector<std::string>{"png", "span_s", "panels", "grid", "vs_offset_s", "read"}));
    EXPECT_EQ(vs.data().find("panels")->number, 2);
    EXPECT_NEAR(vs.data().find("vs_offset_s")->number, 0, 0.011);
    // Two bars at 120 BPM are 4 s. The tolerance leaves room for the fitted tempo and downbeat.
    EXPECT_NEAR(vs.data().find("span_s")->items[1].number, 4, 0.1);
    EXPECT_EQ(test::runProcess({"/usr/bin/pngcheck", ab}).exitCode, 0);
    // --bars needs a grid to find its span, so --no-grid does not make the request fail. The grid
    // is just left out of the answer.
    const CommandRun noGrid =
        tarvel({"spectrogram", path("drums.wav"), "--out", ab, "--force", "--from", "1", "--bars", "2", "--no-grid"});
    ASSERT_EQ(noGrid.exitCode, 0) << noGrid.message();
    EXPECT_EQ(noGrid.data().find("grid"), nullptr);

    // No run may create this path, and the loop checks that after each failure.
    const std::string never = path("never.png");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* code;
        const char* message;
    };
    // Equal limits for --fmin and --fmax are refused too, as invalid_option with exit code 3. The
    // melody lasts 4 s, so a span from 9 s holds nothing.
    for (const Case& c : {
             Case{{"--width", "50"}, 2, "usage", "--width must be an integer 100..4000, got 50"},
             Case{{"--db-range", "10"}, 2, "usage", "--db-range must be a number 20..140, got 10"},
             Case{{"--fmin", "C6", "--fmax", "C6"}, 3, "invalid_option", "--fmax must be above --fmin"},
             Case{{"--fmax", "H2"}, 2, "usage", "--fmax is Hz or a note like C#3, got H2"},
             Case{{"--track", "0"}, 2, "usage", "--range, --section, --track and --pad are for projects"},
             Case{{"--time", "9..12"}, 2, "usage", "The span is empty: it starts after the end of the audio (4 s)"},
         }) {
        std::vector<std::string> args = {"spectrogram", path("melody.wav"), "--out", never};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandRun failed = tarvel(args);
        EXPECT_EQ(failed.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(failed.code(), c.code) << c.message;
        EXPECT_EQ(failed.message(), c.message);
        EXPECT_FALSE(std::filesystem::exists(never)) << c.message;
    }
    const CommandRun noOut = tarvel({"spectrogram", path("melody.wav")});
    EXPECT_EQ(noOut.exitCode, 2);
    EXPECT_EQ(noOut.code(), "usage");
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(ListeningCommands, ALongFileIsDrawnAsItIsReadWithTheHeldPicturesPixelsAndGrid) {
    // 96 s of the beat: past what is held whole, so the file is read a block at a time.
    const std::string longFile = path("long.wav");
    // repeat 11 plays the 8 s loop eleven more times, which makes 12 times 8 s.
    if (!std::filesystem::exists(longFile)) sox({path("drums.wav"), longFile, "repeat", "11"});
    const analysis::Audio audio = analysis::readAudio(longFile);
    // At 48000 Hz, 96 s are 4,608,000 samples, a little over 2^22 = 4,194,304. If the file were
    // shorter, the test could pass without reading in blocks at all.
    ASSERT_GT(audio.left.size(), std::size_t{1} << 22);
    struct Case {
        std::vector<std::string> args;
        analysis::SpectrogramOptions options;
    };
    analysis::SpectrogramOptions whole;
    // Has to equal the limit the command uses when no --fmax is given, or the first case could not
    // match.
    whole.fmax = 8000;
    analysis::SpectrogramOptions inside = whole;
    inside.from = 10;
    inside.to = 50.5;
    inside.fmin = 40;
    inside.fmax = 2000;
    inside.width = 1200;
    // Each case states the same request twice, as command line options and as drawing options. A
    // value changed on one side must be changed on the other.
    for (const Case& c : {Case{{"--no-grid"}, whole},
                          Case{{"--no-grid", "--time", "10..50.5", "--fmin", "40", "--fmax", "2000", "--width", "1200"},
                               inside}}) {
        const std::string streamed = path("streamed.png"), held = path("held.png");
        std::vector<std::string> args = {"spectrogram", longFile, "--out", streamed, "--force"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandRun run = tarvel(args);
        ASSERT_EQ(run.exitCode, 0) << run.message();
        EXPECT_EQ(keys(run.data()), (std::vector<std::string>{"png", "span_s", "panels", "read"}));
        // Draws the same picture from the audio held in memory. The label must be the one the
        // command uses, since the files are compared byte for byte.
        analysis::spectrogramImage(held, {audio}, {"long.wav"}, c.options);
        std::ifstream a(streamed, std::ios::binary), b(held, std::ios::binary);
        const std::string pa{std::istreambuf_iterator<char>(a), {}}, pb{std::istreambuf_iterator<char>(b), {}};
        // Two files that could not be read would both be empty and compare as equal.
        ASSERT_FALSE(pa.empty());
        // Compared inside EXPECT_TRUE so that a failure prints this message and not two whole
        // pictures.
        EXPECT_TRUE(pa == pb) << c.args.size() << " options: the streamed picture differs from the held one";
    }
    // The grid fitted while streaming is the one the grid command fits on the file held whole.
    const CommandRun bars = tarvel({"spectrogram", longFile, "--out", path("bars.png"), "--force"});
    ASSERT_EQ(bars.exitCode, 0) << bars.message();
    const CommandRun grid = tarvel({"grid", longFile});
    ASSERT_EQ(grid.exitCode, 0) << grid.message();
    ASSERT_NE(bars.data().find("grid"), nullptr);
    // Comparing the written JSON checks all the members and their order at once.
    EXPECT_EQ(json::write(*bars.data().find("grid")), json::write(*grid.data().find("grid")));
    EXPECT_NEAR(bars.data().find("grid")->find("bpm")->number, 120, 1);
    EXPECT_NEAR(bars.data().find("span_s")->items[1].number, 96, 0.01);
    // Bars 3 to 6: the span hangs on the grid, so the grid's pass comes first and keeps the mix
    // the picture then reads.
    const CommandRun barsSpan =
        tarvel({"spectrogram", longFile, "--out", path("bars36.png"), "--force", "--from", "3", "--bars", "4"});
    ASSERT_EQ(barsSpan.exitCode, 0) << barsSpan.message();
    // Refers into barsSpan, which must stay alive while it is used.
    const json::Json& fitted = *barsSpan.data().find("grid");
    analysis::SpectrogramOptions barOptions;
    barOptions.fmax = 8000;
    // Tempo and downbeat are read back from the command's answer, so the match also shows that the
    // reported grid is precise enough to draw the same picture again.
    barOptions.bpm = fitted.find("bpm")->number;
    barOptions.downbeat = fitted.find("downbeat_s")->number;
    // Four beats of 60 / bpm seconds each, so 2 s at 120 BPM.
    const double bar = 240.0 / barOptions.bpm;
    // Bar 3 starts two bars after the downbeat. With a downbeat at 0 and 120 BPM the span is 4 s
    // to 12 s.
    barOptions.from = barOptions.downbeat + bar * 2;
    barOptions.to = barOptions.from + bar * 4;
    analysis::spectrogramImage(path("bars36-held.png"), {audio}, {"long.wav"}, barOptions);
    {
        std::ifstream a(path("bars36.png"), std::ios::binary), b(path("bars36-held.png"), std::ios::binary);
        const std::string pa{std::istreambuf_iterator<char>(a), {}}, pb{std::istreambuf_iterator<char>(b), {}};
        ASSERT_FALSE(pa.empty());
        EXPECT_TRUE(pa == pb) << "bars 3 to 6: the streamed picture differs from the held one";
    }
    // The file ends at 96 s, so the streaming path must refuse the span as well, and without
    // leaving a picture behind.
    const CommandRun tooLate = tarvel({"spectrogram", longFile, "--out", path("never.png"), "--time", "200..210"});
    EXPECT_EQ(tooLate.code(), "usage");
    EXPECT_FALSE(std::filesystem::exists(path("never.png")));
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(ListeningCommands, SpectrogramOfAProject) {
    const std::string out = path("song.png");
    const CommandRun run = tarvel({"spectrogram", path("song.tarvel"), "--out", out, "--force", "--no-grid"});
    ASSERT_EQ(run.exitCode, 0) << run.message();
    EXPECT_EQ(keys(run.data()), (std::vector<std::string>{"png", "span_s", "panels", "read"}));
    // 32 Steps at 120 BPM are 4 s, so the span ends with the Clips.
    EXPECT_NEAR(run.data().find("span_s")->items[1].number, 4, 0.01);
    EXPECT_EQ(test::runProcess({"/usr/bin/pngcheck", out}).exitCode, 0);
    // The project under an 8 s reference: two passes plus the tail, cut to the reference.
    const CommandRun vs =
        tarvel({"spectrogram", path("drums.wav"), "--vs", path("song.tarvel"), "--out", out, "--force", "--no-grid"});
    if (vs.exitCode == 0) {
        EXPECT_EQ(vs.data().find("panels")->number, 2);
        EXPECT_TRUE(vs.data().find("vs_offset_s") != nullptr);
    } else {
        EXPECT_EQ(vs.code(), "invalid_audio") << vs.message();
    }
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(ListeningCommands, PartialsOfANote) {
    // The span lies inside the first note, A3 from 0 to 0.5 s, and keeps clear of its attack and
    // release.
    const CommandRun run = tarvel({"partials", path("melody.wav"), "--time", "0.1..0.45", "--peaks", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.message();
    const std::vector<std::string> members = keys(run.data());
    ASSERT_GE(members.size(), 3u);
    EXPECT_EQ(members.front(), "f0_hz");
    // Counted from the end, so the members between the fundamental and the span may change without
    // breaking the test.
    EXPECT_EQ(members[members.size() - 3], "span");
    EXPECT_EQ(members[members.size() - 2], "peaks");
    EXPECT_EQ(members.back(), "next");
    EXPECT_NEAR(run.data().find("f0_hz")->number, 220, 2);
    EXPECT_EQ(run.data().find("span")->text, "0.10-0.45 s");
    const json::Json& peaks = *run.data().find("peaks");
    ASSERT_GE(peaks.items.size(), 1u);
    EXPECT_EQ(keys(peaks.items[0]), (std::vector<std::string>{"hz", "note", "db"}));
    EXPECT_NEAR(peaks.items[0].find("hz")->number, 220, 3);
    EXPECT_EQ(peaks.items[0].find("note")->text.substr(0, 4), "A3 +");
    // Levels are relative to the strongest peak, which comes first and is therefore 0 dB.
    EXPECT_EQ(peaks.items[0].find("db")->number, 0);

    // This span falls in the third note, A4 at 440 Hz, yet the result has to stay near 329.6 Hz. A
    // pitch given with --f0 is used in place of the one that would be detected.
    const CommandRun given = tarvel({"partials", path("melody.wav"), "--time", "1.1..1.45", "--f0", "E4"});
    ASSERT_EQ(given.exitCode, 0) << given.message();
    EXPECT_NEAR(given.data().find("f0_hz")->number, 329.6, 4);
    EXPECT_EQ(given.data().find("peaks"), nullptr);

    // Finding no tone is a result and not an error: exit code 0, with "found" and a hint in place
    // of the measurements.
    const CommandRun noise = tarvel({"partials", path("noise.wav")});
    ASSERT_EQ(noise.exitCode, 0) << noise.message();
    EXPECT_EQ(keys(noise.data()), (std::vector<std::string>{"found", "hint", "span", "next"}));

    EXPECT_EQ(tarvel({"partials", path("melody.wav"), "--peaks", "65"}).message(),
              "--peaks must be an integer 0..64, got 65");
    const CommandRun f0 = tarvel({"partials", path("melody.wav"), "--f0", "5"});
    EXPECT_EQ(f0.exitCode, 2);
    EXPECT_EQ(f0.message(), "--f0 is Hz (10-20000) or a note like C#3, got 5");
}

TEST_F(ListeningCommands, CharacterAndPitch) {
    const CommandRun character = tarvel({"character", path("melody.wav")});
    ASSERT_EQ(character.exitCode, 0) << character.message();
    for (const char* member : {"pitch", "envelope", "spectrum", "stereo", "words"})
        EXPECT_TRUE(character.data().find(member) != nullptr) << member;
    const CommandRun hint = tarvel({"character", path("melody.wav"), "--bpm", "401"});
    EXPECT_EQ(hint.exitCode, 2);
    EXPECT_EQ(hint.message(), "--bpm must be a number 0..400, got 401");

    const CommandRun pitch = tarvel({"pitch", path("melody.wav"), "--time", "0..2", "--fmax", "C6"});
    ASSERT_EQ(pitch.exitCode, 0) << pitch.message();
    EXPECT_EQ(keys(pitch.data()).front(), "segments");
    // A span in seconds needs no grid, so none is reported. The run with --bars below does need
    // one and lists it last.
    EXPECT_EQ(pitch.data().find("grid"), nullptr);
    const std::string first = pitch.data().find("segments")->items[0].text;
    EXPECT_NE(first.find("A3"), std::string::npos) << first;

    const CommandRun bars = tarvel({"pitch", path("drums.wav"), "--from", "1", "--bars", "1"});
    ASSERT_EQ(bars.exitCode, 0) << bars.message();
    EXPECT_EQ(keys(bars.data()).back(), "grid");

    // The pitch command reports its own option errors as unusable audio.
    for (const auto& [option, value, message] : {std::tuple{"max", "5", "--max must be an integer 10..2000, got 5"},
                                                 std::tuple{"fmin", "H3", "--fmin is Hz or a note like C#3, got H3"}}) {
        const CommandRun bad = tarvel({"pitch", path("melody.wav"), std::string("--") + option, value});
        EXPECT_EQ(bad.exitCode, 3);
        EXPECT_EQ(bad.code(), "invalid_audio");
        EXPECT_EQ(bad.message(), message);
    }
    // Bars need a fitted grid, and at 0.5 s and 0.03 s both files are too short for one.
    for (const char* input : {"strike.wav", "tiny.wav"}) {
        const CommandRun noGrid = tarvel({"pitch", path(input), "--from", "1"});
        EXPECT_EQ(noGrid.exitCode, 3) << input;
        EXPECT_EQ(noGrid.code(), "invalid_audio") << input;
    }
    EXPECT_EQ(tarvel({"chords", path("tiny.wav")}).message(), "Audio shorter than 43 ms");
}

TEST_F(ListeningCommands, ChordsPerBar) {
    const CommandRun run = tarvel({"chords", path("chord.wav"), "--bpm", "120", "--downbeat", "0", "--time", "1..2"});
    ASSERT_EQ(run.exitCode, 0) << run.message();
    EXPECT_EQ(keys(run.data()).back(), "grid");
    const json::Json& rows = *run.data().find("rows");
    // All four bars are listed although --time names a single second, so the table follows the
    // bars and not that span.
    ASSERT_EQ(rows.items.size(), 4u);
    // Just the root letter is compared, which leaves the rest of the chord name open.
    EXPECT_EQ(rows.items[0].find("chord")->text.substr(0, 1), "C");
    const CommandRun later = tarvel({"chords", path("chord.wav"), "--bpm", "120", "--downbeat", "0", "--from", "3"});
    ASSERT_EQ(later.exitCode, 0) << later.message();
    EXPECT_EQ(later.data().find("rows")->items.size(), 2u);
    // Two chords per bar and one bar give two rows.
    const CommandRun halves = tarvel({"chords", path("chord.wav"), "--bpm", "120", "--per", "2", "--bars", "1"});
    ASSERT_EQ(halves.exitCode, 0) << halves.message();
    EXPECT_EQ(halves.data().find("rows")->items.size(), 2u);

    struct Case {
        const char* per;
        const char* message;
    };
    // 3 is inside the range 1 to 4 but does not divide a bar of four beats evenly, so it gets a
    // message of its own. 0 and 5 already fail the range check.
    for (const Case& c : {Case{"3", "--per is 1, 2 or 4"}, Case{"0", "--per must be an integer 1..4, got 0"},
                          Case{"5", "--per must be an integer 1..4, got 5"}}) {
        const CommandRun bad = tarvel({"chords", path("chord.wav"), "--per", c.per});
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_EQ(bad.code(), "usage");
        EXPECT_EQ(bad.message(), c.message);
    }
    const CommandRun downbeat = tarvel({"chords", path("chord.wav"), "--downbeat", "-1"});
    EXPECT_EQ(downbeat.exitCode, 3);
    EXPECT_EQ(downbeat.code(), "invalid_audio");
}

TEST_F(ListeningCommands, DescribingAProject) {
    // Quiet or not, a project's render reaches the measurement and leaves no folder behind.
    for (const char* command : {"character", "pitch", "partials", "chords"}) {
        const CommandRun run = tarvel({command, path("song.tarvel"), "--track", "LEAD", "--range", "0:16"});
        // A measurement may succeed or report invalid_audio with exit code 3. Other errors would
        // mean that the render or the options failed before the measurement.
        if (run.exitCode == 0) {
            EXPECT_TRUE(run.data().isObject()) << command;
        } else {
            EXPECT_EQ(run.exitCode, 3) << command << ": " << run.message();
            EXPECT_EQ(run.code(), "invalid_audio") << command;
        }
        EXPECT_EQ(tarvel({command, path("song.tarvel"), "--pad", "0"}).message(),
                  "--pad needs --track with a Drums track");
        EXPECT_EQ(tarvel({command, path("empty.tarvel")}).code(), "empty_song");
    }
    // partials answers with exit code 0 whether or not it finds a tone, and both answers carry the
    // span, so this check does not depend on how loud the render is.
    const CommandRun partials = tarvel({"partials", path("song.tarvel"), "--time", "0..1"});
    ASSERT_EQ(partials.exitCode, 0) << partials.message();
    EXPECT_EQ(partials.data().find("span")->text, "0.00-1.00 s");
    EXPECT_EQ(leftovers(), 0);
}

}  // namespace listening_commands_test
}  // namespace kelvo::cli
