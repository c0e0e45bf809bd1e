// The Macro, Sample and Preset commands through the real `tarvel`, with the data folder in a
// temporary directory: listings, edits, errors, Library imports and the rendered Preset demo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/core/shared_routines.h"
#include "files/json.h"
#include "support/run_process.h"
#include "support/scoped_env.h"

namespace kelvo::cli {
namespace library_commands_test {

namespace fs = std::filesystem;

// Holds one finished run: the process exit code and the JSON it printed. The exit code stays -1
// until a process result replaces it. References taken through data() point into this object, so
// they end when the variable is assigned the next run.
struct Outcome {
    int exitCode = -1;
    json::Json envelope;
    // Dereferences the lookup without a check, so the envelope must hold "data". That is why most
    // tests assert exit code 0 first: an ASSERT stops the test before a failed run gets here.
    const json::Json& data() const { return *envelope.find("data"); }
    // Gives an empty string when the run has no error object or the key is absent. A successful
    // run can therefore be streamed into a failure message or compared without a null check.
    std::string error(const char* key) const {
        const json::Json* error = envelope.find("error");
        const json::Json* value = error ? error->find(key) : nullptr;
        return value ? value->text : "";
    }
};

// Takes the arguments by value because it adds --compact at the end before starting the process.
// Output that does not parse is recorded as a test failure with stdout and stderr, and the caller
// still gets the exit code along with an empty envelope.
Outcome tarvel(std::vector<std::string> args) {
    args.push_back("--compact");
    const test::ProcessResult r = test::runTarvel(args);
    Outcome run;
    run.exitCode = r.exitCode;
    try {
        run.envelope = json::parse(r.out);
    } catch (const std::exception&) {
        ADD_FAILURE() << "not an envelope: " << r.out << r.err;
    }
    return run;
}

// Looks up a member and falls back to one shared empty value, so nested calls such as at(at(x,
// "a"), "b") never meet a null pointer. An absent member reads like an empty one here; where
// absence itself is the point, the tests call find and compare with nullptr.
const json::Json& at(const json::Json& value, const std::string& key) {
    static const json::Json none;
    const json::Json* found = value.find(key);
    return found ? *found : none;
}

// Runs an outside program and returns its stdout. A non-zero exit is a non-fatal failure, so the
// text is returned even then and the caller's own comparison still runs.
std::string capture(const std::vector<std::string>& argv) {
    const test::ProcessResult r = test::runProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// gtest builds a new fixture for each test, so every test starts with its own temporary folder and
// a newly created project. Edits made by one test are not seen by another.
class LibraryCommands : public ::testing::Test {
protected:
    // Creates the project through the command itself. A fatal failure here makes gtest skip the
    // test body, so no test runs against a song that does not exist.
    void SetUp() override {
        const Outcome made = tarvel({"project", "new", song});
        ASSERT_EQ(made.exitCode, 0);
    }
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }
    // Must stay the first data member: the environment override and the song path below are
    // initialized from it, in declaration order. Destruction runs the other way, so the folder
    // outlives both.
    TempDir dir = makeTempDir();
    test::ScopedEnv data{"XDG_DATA_HOME", dir.path() + "/data"};
    std::string song = path("song.tarvel");
};

// The steps build on one another in the same song file: the Macro added first is the one that is
// mapped, listed, refused against and at last removed. Changing the order changes what the later
// checks see.
TEST_F(LibraryCommands, MacroEditsListAndRefusals) {
    // The name is given in lower case and comes back as DISTANCE, which is the spelling the later
    // messages use.
    Outcome r = tarvel({"macro", "add", song, "distance", "--track", "1", "--in-place"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(at(at(r.data(), "macros").items.at(0), "name").text, "DISTANCE");
    EXPECT_FALSE(at(r.data(), "wrote").text.empty());

    // The name is already taken, so --in-place does not help: the request is well formed but the
    // sound rejects it, which is exit code 3 and not the usage code 2.
    r = tarvel({"macro", "add", song, "DISTANCE", "--track", "1", "--in-place"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.error("code"), "invalid_macro");
    EXPECT_EQ(r.error("message"), "The sound already has a Macro named DISTANCE");

    r = tarvel({"macro", "map", song, "DISTANCE", "cutoff", "1.5", "--window", "0.4..1", "--track", "1", "--in-place"});
    ASSERT_EQ(r.exitCode, 0);
    // Refers into the envelope of the current run, so it must be read before r is assigned again
    // below.
    const json::Json& target = at(at(r.data(), "macros").items.at(0), "targets").items.at(0);
    EXPECT_EQ(at(target, "key").text, "cutoff");
    // The plain 1.5 is taken in the unit of the target, octaves for cutoff, and is shown with its
    // sign and unit.
    EXPECT_EQ(at(target, "amount_shown").text, "+1.5 oct");
    EXPECT_DOUBLE_EQ(at(target, "window").items.at(0).number, 0.4);

    // The listing without --track leaves out tracks without Macros; with it a bare track is listed.
    r = tarvel({"macro", "list", song});
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(at(r.data(), "tracks").items.size(), 1u);
    EXPECT_EQ(at(at(r.data(), "tracks").items[0], "index").number, 1);
    // Naming the track brings back a row for it even though its Macro list is empty.
    r = tarvel({"macro", "list", song, "--track", "2"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(at(at(r.data(), "tracks").items.at(0), "macros").items.empty());

    // Gives --dry-run together with both destinations. The dry run wins: the command succeeds,
    // reports itself as dry and does not create the --out file.
    r = tarvel(
        {"macro", "set", song, "DISTANCE", "0.6", "--track", "1", "--dry-run", "--in-place", "--out", path("x")});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(at(r.data(), "dry_run").boolean);
    EXPECT_FALSE(fs::exists(path("x")));

    // One refused command line. An empty message means that the text is not compared, just the
    // exit code and the error code.
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string code, message;
    };
    // Exit code 2 marks arguments that cannot be read, 3 a readable request that the sound
    // rejects. The window rows show the difference: "0.4.." has no end and gives 2, while
    // "0.6..0.2" parses but runs backwards and gives 3. The two escaped bytes in the first message
    // are the UTF-8 form of the multiplication sign.
    const std::vector<Case> cases = {
        {{"map", song, "DISTANCE", "cutoff", "x2"}, 2, "usage", "amount: \xC3\x97N is for times"},
        {{"map", song, "DISTANCE", "cutoff", "1.5oct"},
         2,
         "usage",
         "amount is a number in the target's unit (oct), got 1.5oct"},
        {{"map", song, "DISTANCE", "cutoff", "nan"},
         2,
         "usage",
         "amount is a number in the target's unit (oct), got nan"},
        {{"map", song, "DISTANCE", "cutoff", "1", "--down", "0.5"}, 2, "usage", "--down is for bipolar Macros"},
        {{"map", song, "DISTANCE", "cutoff", "1", "--window", "0.4.."}, 2, "usage", "--window is A..B, e.g. 0.5..1"},
        {{"map", song, "DISTANCE", "cutoff", "1", "--window", "0.6..0.2"},
         3,
         "invalid_macro",
         "A window is FROM..TO with 0 <= FROM < TO <= 1"},
        {{"map", song, "DISTANCE", "nosuchkeyatall", "1"}, 3, "unknown_parameter", "Unknown parameter nosuchkeyatall"},
        {{"unmap", song, "DISTANCE", "resonance"}, 3, "invalid_macro", "DISTANCE does not move resonance"},
        {{"set", song, "DISTANCE", "1.5"}, 2, "usage", "DISTANCE is 0..1, got 1.5"},
        {{"set", song, "QQQQQQQ", "0.5"}, 3, "unknown_macro", "BASS has no Macro QQQQQQQ"},
        {{"set", song, "DISTANCE", "0.5", "--dry-run-not"}, 2, "usage", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"macro"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Appended to every case, so a command that was accepted by mistake would still not change
        // the song for the cases after it.
        args.insert(args.end(), {"--track", "1", "--dry-run"});
        r = tarvel(args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(r.error("code"), c.code) << c.args.back();
        if (!c.message.empty()) {
            EXPECT_EQ(r.error("message"), c.message);
        }
    }
    // The track is addressed by its name here, yet the hint names it by number, so the name was
    // resolved before the Macro lookup failed.
    r = tarvel({"macro", "set", song, "QQQQQQQ", "0.5", "--track", "BASS", "--dry-run"});
    EXPECT_EQ(r.error("hint"), "tarvel macro list FILE --track 1 lists them");
    // With no --in-place, --out or --dry-run there is no destination, and the command is refused
    // even though the value itself is valid.
    r = tarvel({"macro", "set", song, "DISTANCE", "0.5", "--track", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.error("hint"), "--dry-run shows the change without writing");

    // A spec input is refused before it is read.
    std::ofstream(path("s.json")) << "{}";
    r = tarvel({"macro", "add", path("s.json"), "X", "--track", "1", "--dry-run"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.error("message"),
              "tarvel macro edits .tarvel files or @app; put \"macros\" on the spec's track and run project build");

    // Removal finds the Macro by its lower-case name too. The empty list afterwards also shows
    // that none of the calls above left a second Macro behind.
    r = tarvel({"macro", "remove", song, "distance", "--track", "1", "--in-place"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(at(r.data(), "macros").items.empty());
}

// Needs sox at its fixed path to make the audio. All imports go to one library folder, so the
// count in the listing depends on the imports before it.
TEST_F(LibraryCommands, SampleImportOfASoxFileAndTheListing) {
    const std::string wav = path("my vox take.wav");
    // One second of a 440 Hz stereo sine, which is why the root is expected to be A4. The spaces
    // in the file name show how the Sample's name is made: extension dropped, letters in upper
    // case.
    capture({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "1", "sine", "440"});
    const std::string library = path("lib");
    Outcome r = tarvel({"sample", "import", wav, "--library", library});
    ASSERT_EQ(r.exitCode, 0) << r.error("message");
    EXPECT_EQ(at(r.data(), "name").text, "MY VOX TAKE");
    EXPECT_TRUE(at(r.data(), "new").boolean);
    EXPECT_TRUE(at(r.data(), "pitched").boolean);
    EXPECT_EQ(at(r.data(), "root").text, "A4");
    EXPECT_NEAR(at(r.data(), "seconds").number, 1.0, 0.02);
    const std::string hash = at(r.data(), "hash").text;
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_TRUE(fs::exists(at(r.data(), "file").text));

    // Importing the same audio again succeeds but adds nothing: "new" is false, the hash is
    // unchanged, and the name from the first import stays although --name asks for another.
    r = tarvel({"sample", "import", wav, "--library", library, "--name", "kick_drum_heavy_01"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(at(r.data(), "new").boolean);
    EXPECT_EQ(at(r.data(), "name").text, "MY VOX TAKE");
    EXPECT_EQ(at(r.data(), "hash").text, hash);

    r = tarvel({"sample", "list", "--library", library});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(at(r.data(), "directory").text, library);
    // Two successful imports, one entry.
    ASSERT_EQ(at(r.data(), "samples").items.size(), 1u);

    const std::string silent = path("silent.wav");
    // With no input file, trim cuts half a second out of sox's endless silence.
    capture({"/usr/bin/sox", "-n", "-r", "48000", "-c", "1", silent, "trim", "0", "0.5"});
    // Runs the import without and then with --keep-silence. Both are refused alike, so the option
    // does not let in a file that is silent throughout. The first element spells out its type to
    // give the braced list an element type.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--keep-silence"}}) {
        std::vector<std::string> args = {"sample", "import", silent, "--library", library};
        args.insert(args.end(), extra.begin(), extra.end());
        r = tarvel(args);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.error("message"), "Nothing above -50 dBFS in " + silent);
    }
    // A missing file is exit code 4, while the text file below exists but cannot be read as audio
    // and is exit code 3.
    r = tarvel({"sample", "import", path("none.wav"), "--library", library});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.error("message"), "No such file: " + path("none.wav"));
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
    // the command opens the file.
    std::ofstream(path("text.wav")) << "not audio at all, only words";
    r = tarvel({"sample", "import", path("text.wav"), "--library", library});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.error("code"), "invalid_audio");

    // Listing a library folder that does not exist gives an empty list and must not create the
    // folder.
    r = tarvel({"sample", "list", "--library", path("fresh")});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(at(r.data(), "samples").items.empty());
    EXPECT_FALSE(fs::exists(path("fresh")));
}

// Works on one library folder from save to delete. RUBBER BASS, saved first, has to exist for the
// refusal table, and the renamed file is the source of the import.
TEST_F(LibraryCommands, PresetLibraryWritesKeepFactoryPresetsAndNames) {
    const std::string lib = path("presets");
    // The padded lower-case name is trimmed and raised to RUBBER BASS, and the file is named by
    // its slug, rubber-bass. The single --tag value splits at the comma into two tags.
    Outcome r = tarvel({"preset", "save", song, "--track", "1", "--name", "  rubber bass  ", "--role", "BASS", "--tag",
                        "dark,long", "--library", lib});
    ASSERT_EQ(r.exitCode, 0) << r.error("message");
    EXPECT_EQ(at(r.data(), "wrote").text, lib + "/rubber-bass.preset");
    EXPECT_EQ(at(at(r.data(), "preset"), "name").text, "RUBBER BASS");
    EXPECT_EQ(at(at(r.data(), "preset"), "tags").items.size(), 2u);

    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string code, message;
    };
    // Some rows sit just past a limit. The 21-letter name is one over 20. DARK plus the four words
    // of the second --tag makes five tags, so tags also split at spaces and repeated options add
    // up. A factory name is refused for saving even with --force. A path given to show is looked
    // up as a file, so its error is not_found and not unknown_preset.
    const std::vector<Case> cases = {
        {{"save", song, "--track", "1", "--name", "rubber bass", "--role", "BASS"}, 4, "exists", ""},
        {{"save", song, "--track", "1", "--name", "foundation", "--role", "BASS", "--force"}, 3, "reserved_name", ""},
        {{"save", song, "--track", "1", "--name", "   ", "--role", "BASS"},
         2,
         "usage",
         "--name needs at least one character"},
        {{"save", song, "--track", "1", "--name", "ABCDEFGHIJKLMNOPQRSTU", "--role", "BASS"},
         2,
         "usage",
         "--name is up to 20 characters"},
        {{"save", song, "--track", "1", "--name", "X", "--role", "PERC", "--family", "kit"},
         2,
         "usage",
         "KIT is the family of Drums kits"},
        {{"save", song, "--track", "1", "--name", "X", "--role", "BASS", "--tag", "DARK", "--tag",
          "SOFT LONG WARM BRIGHT"},
         2,
         "usage",
         "Up to 4 tags"},
        {{"rename", "FOUNDATION", "MINE"}, 3, "unknown_preset", "FOUNDATION is a factory Preset and cannot be renamed"},
        {{"rename", "rubber bass", "foundation"}, 3, "exists", ""},
        {{"delete", "FOUNDATION"}, 3, "unknown_preset", "FOUNDATION is a factory Preset and cannot be deleted"},
        {{"delete", "NO SUCH ONE"}, 3, "unknown_preset", ""},
        {{"show", "zzzz qqqq"}, 3, "unknown_preset", "No Preset named zzzz qqqq"},
        {{"show", path("x.preset")}, 4, "not_found", ""},
        {{"list", "--engine", "Bogus"}, 2, "usage", "Unknown engine Bogus"},
        {{"list", "--role", "LEAD", "--family", "SUB"}, 2, "usage", "Unknown family SUB"},
    };
    // The failure labels read args[1], so a new row needs at least two arguments.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"preset"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--library", lib});
        r = tarvel(args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.error("code"), c.code) << c.args[0] << " " << c.args[1];
        if (!c.message.empty()) {
            EXPECT_EQ(r.error("message"), c.message);
        }
    }
    // The refused save, rename and delete calls left the saved Preset in place.
    EXPECT_TRUE(fs::exists(lib + "/rubber-bass.preset"));

    r = tarvel({"preset", "show", "rubber bass", "--library", lib});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(at(r.data(), "factory").boolean);
    EXPECT_EQ(at(r.data(), "file").text, lib + "/rubber-bass.preset");
    r = tarvel({"preset", "show", "foundation", "--library", lib});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(at(r.data(), "factory").boolean);
    // A factory Preset has no file, and the member is left out altogether. This uses find because
    // at() would turn absence into an empty value.
    EXPECT_EQ(r.data().find("file"), nullptr);

    // A slash in a name never leaves the library folder: the file is named by the slug.
    r = tarvel({"preset", "rename", "rubber bass", "../../acid/lead", "--library", lib});
    ASSERT_EQ(r.exitCode, 0) << r.error("message");
    // The parent folder is compared, so a name such as "../../acid/lead" may change the file name
    // but not where the file lies.
    EXPECT_EQ(fs::path(at(r.data(), "renamed").text).parent_path(), fs::path(lib));
    EXPECT_FALSE(fs::exists(lib + "/rubber-bass.preset"));

    // The path comes from the previous envelope. The argument list copies it before r is
    // overwritten, so reading and replacing r in one statement is fine. --role overrides the BASS
    // the Preset was saved with.
    r = tarvel({"preset", "import", at(r.data(), "renamed").text, "--name", "imported one", "--role", "LEAD",
                "--library", lib});
    ASSERT_EQ(r.exitCode, 0) << r.error("message");
    EXPECT_EQ(at(at(r.data(), "preset"), "role").text, "LEAD");
    // Checks the kind and not the contents, so an import with any number of warnings, or none,
    // passes.
    EXPECT_TRUE(at(r.data(), "warnings").kind == json::Json::Array);

    r = tarvel({"preset", "list", "--library", lib, "--role", "LEAD"});
    ASSERT_EQ(r.exitCode, 0);
    // Other LEAD Presets may be listed as well, so the rows are searched for one that has the new
    // name and is not a factory Preset.
    bool mine = false;
    for (const json::Json& row : at(r.data(), "presets").items)
        mine = mine || (at(row, "name").text == "IMPORTED ONE" && !at(row, "factory").boolean);
    EXPECT_TRUE(mine);

    r = tarvel({"preset", "delete", "imported one", "--library", lib});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(fs::exists(at(r.data(), "deleted").text));

    r = tarvel({"preset", "families"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(at(r.data(), "roles").items.size(), 8u);
}

// The refused and dry calls come first and write nothing, so the last call applies the Preset to
// the song as SetUp made it.
TEST_F(LibraryCommands, PresetApplyChoosesItsDestination) {
    Outcome r = tarvel({"preset", "apply", song, "FOUNDATION", "--track", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.error("message"), "Choose where to write: --out FILE, or --in-place to overwrite the input");
    // A dry run accepts both destinations at once, even an --out that is an existing file.
    r = tarvel({"preset", "apply", song, "FOUNDATION", "--track", "1", "--dry-run", "--in-place", "--out", song});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(at(r.data(), "dry_run").boolean);
    // Without the dry run, --out does not overwrite a file that exists, not even the input;
    // --in-place is the way to do that.
    r = tarvel({"preset", "apply", song, "FOUNDATION", "--track", "1", "--out", song});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.error("code"), "exists");
    // A new project has four tracks, so track 9 is refused as a usage error although --in-place is
    // given.
    r = tarvel({"preset", "apply", song, "FOUNDATION", "--track", "9", "--in-place"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.error("message"), "Track 9 is not active (the project has 4)");
    r = tarvel({"preset", "apply", song, "FOUNDATION", "--track", "1", "--in-place"});
    ASSERT_EQ(r.exitCode, 0);
    // Looked up with find because the member must be absent and not just empty.
    EXPECT_EQ(r.data().find("note"), nullptr);
    EXPECT_GT(at(r.data(), "count").number, 0);
}

// Covers the listing first and rendering after it. The refused renders use file names of their
// own, so the check that they wrote nothing is not disturbed by the render that succeeds.
TEST_F(LibraryCommands, PresetDemoListsNotesAndRendersAWav) {
    Outcome r = tarvel({"preset", "demo", "FOUNDATION", "--key", "f# dorian", "--bpm", "120"});
    ASSERT_EQ(r.exitCode, 0) << r.error("message");
    EXPECT_EQ(at(r.data(), "key").text, "F# DORIAN");
    EXPECT_FALSE(at(r.data(), "notes").items.empty());
    // A flat is answered by its sharp name, Db as C#, and a key without a scale gets MINOR.
    r = tarvel({"preset", "demo", "FOUNDATION", "--key", "Db"});
    EXPECT_EQ(at(r.data(), "key").text, "C# MINOR");
    // The trailing space is kept as part of the scale name, so "MINOR " is unknown, and the
    // message repeats it with the space.
    r = tarvel({"preset", "demo", "FOUNDATION", "--key", "A MINOR "});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.error("message"), "Unknown scale MINOR ");
    // Listed at any tempo 20..400; rendered only at a tempo a Project can hold, refused before the work.
    const struct {
        std::vector<std::string> words;
        int exitCode;
        const char* message;
    } tempos[] = {
        {{"--bpm", "401"}, 2, "--bpm must be a number 20..400, got 401"},
        {{"--bpm", "20"}, 0, ""},
        {{"--bpm", "400"}, 0, ""},
        {{"--bpm", "20", "--render", path("slow.wav")}, 2, "--bpm must be a number 40..240, got 20"},
        {{"--bpm", "39.9", "--render", path("slow.wav")}, 2, "--bpm must be a number 40..240, got 39.9"},
        {{"--bpm", "241", "--render", path("fast.wav")}, 2, "--bpm must be a number 40..240, got 241"},
        {{"--bpm", "400", "--render", path("fast.wav")}, 2, "--bpm must be a number 40..240, got 400"},
    };
    for (const auto& t : tempos) {
        std::vector<std::string> words = {"preset", "demo", "FOUNDATION"};
        words.insert(words.end(), t.words.begin(), t.words.end());
        r = tarvel(words);
        EXPECT_EQ(r.exitCode, t.exitCode) << t.words[1];
        if (t.exitCode != 0) {
            EXPECT_EQ(r.error("message"), t.message);
        }
    }
    // The render rows were refused before a file was started, so neither name exists.
    EXPECT_FALSE(std::filesystem::exists(path("slow.wav")));
    EXPECT_FALSE(std::filesystem::exists(path("fast.wav")));
    // A project has several tracks, so the render has to be told which one plays the demo.
    r = tarvel({"preset", "demo", "FOUNDATION", "--project", song, "--render", path("x.wav")});
    EXPECT_EQ(r.error("message"), "--render with --project needs --track: the track the demo plays on");

    const std::string wav = path("demo.wav");
    // --tail 1 adds a second of sound after the notes. The reported "seconds" leaves it out, hence
    // the + 1 in the comparison with the file's real length.
    r = tarvel({"preset", "demo", "FOUNDATION", "--render", wav, "--tail", "1", "--samples", path("samples")});
    ASSERT_EQ(r.exitCode, 0) << r.error("message");
    EXPECT_EQ(at(r.data(), "wav").text, wav);
    // A peak above -60 dBFS shows that the file holds sound and not just the right number of
    // frames.
    EXPECT_GT(at(r.data(), "peak_dbfs").number, -60);
    const double seconds = at(r.data(), "seconds").number;
    // Compares without a tolerance, so the reported length has to match the file exactly.
    // std::stod stops at the newline that soxi prints.
    EXPECT_EQ(std::stod(capture({"/usr/bin/soxi", "-D", wav})), seconds + 1);
    EXPECT_EQ(capture({"/usr/bin/soxi", "-c", wav}), "2\n");
    EXPECT_EQ(capture({"/usr/bin/soxi", "-r", wav}), "48000\n");

    EXPECT_EQ(r.data().find("warnings"), nullptr) << "FOUNDATION sounds";

    // The file from the first render is still there, and a second render does not replace it.
    r = tarvel({"preset", "demo", "FOUNDATION", "--render", wav});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.error("code"), "exists");
}

// A SAMPLER Preset that carries only settings renders silence until a Sample is put on it.
TEST_F(LibraryCommands, PresetDemoOfASamplerWithoutSampleWarns) {
    // The run still counts as a success: silence is reported as a warning beside the result, not
    // as an error. r is kept in a variable because the warnings reference below points into it.
    const Outcome r = tarvel(
        {"preset", "demo", "LOOP BASS", "--render", path("loop.wav"), "--tail", "0", "--samples", path("samples")});
    ASSERT_EQ(r.exitCode, 0) << r.error("message");
    EXPECT_EQ(at(r.data(), "engine").text, "SAMPLER");
    const json::Json& warnings = at(r.data(), "warnings");
    // Fatal on purpose, because the next line indexes the first element.
    ASSERT_EQ(warnings.items.size(), 1u);
    EXPECT_EQ(warnings.items[0].text, "Track 1 is a SAMPLER with no Sample and renders silence");
}

}  // namespace library_commands_test
}  // namespace kelvo::cli
