// The phrase command through the real `tarvel` on the phrase fixtures: the analysis report, the
// ranked sounds and previews, the placement into project files and the running application, and
// the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "audio/sample_file.h"
#include "cli/agent/agent_socket.h"
#include "cli/core/shared_routines.h"
#include "cli/sessions/phrase_command.h"
#include "drafts/phrase.h"
#include "fake_app.h"
#include "files/json.h"
#include "files/project_file.h"
#include "files/spec_build.h"
#include "files/spec_error.h"
#include "files/spec_write.h"
#include "model/arena.h"
#include "model/names.h"
#include "sound/new_song.h"
#include "support/fixture_cache.h"
#include "support/run_process.h"
#include "support/scoped_env.h"

namespace kelvo::cli {
namespace phrase_command_test {

namespace fs = std::filesystem;

// The result is compared with whole vectors, so a report with an additional, lost or moved member
// fails.
std::vector<std::string> keys(const json::Json& object) {
    std::vector<std::string> out;
    for (const auto& member : object.members) out.push_back(member.first);
    return out;
}

// Read as binary so that two files compare byte for byte. A file that cannot be opened gives an
// empty string.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<float> samplesOf(const std::string& path) {
    std::vector<float> samples;
    double rate = 0;
    std::string error;
    EXPECT_TRUE(sample::readWav(path, samples, rate, error)) << error;
    // The tests compare sample counts with 48000 a second, so a file at another rate has to fail
    // here first.
    EXPECT_EQ(rate, 48000);
    return samples;
}

// data() and error() dereference what they find, so call them only when that member exists.
// code(), message() and hint() give an empty string instead and can be compared after any run,
// successful or refused.
struct Outcome {
    int exitCode = -1;
    json::Json envelope;
    const json::Json& data() const { return *envelope.find("data"); }
    const json::Json& error() const { return *envelope.find("error"); }
    std::string code() const { return envelope.find("error") ? error().find("code")->text : ""; }
    std::string message() const { return envelope.find("error") ? error().find("message")->text : ""; }
    std::string hint() const {
        // An error may come without a hint, so the hint has a null check of its own.
        const json::Json* hint = envelope.find("error") ? error().find("hint") : nullptr;
        return hint ? hint->text : "";
    }
};

Outcome tarvel(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    // The option goes last, after all words of the case, so the helper works for every command
    // line.
    all.push_back("--compact");
    const test::ProcessResult r = test::runTarvel(all);
    Outcome outcome{.exitCode = r.exitCode, .envelope = json::parse(r.out)};
    return outcome;
}

class PhraseCommand : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The recordings are only read, so the tests
    // share them, while each test writes into its own `dir`.
    static void SetUpTestSuite() {
        fixtures_ = new TempDir(makeTempDir());
        // Made once per build: every case is a process of its own and would start `tarvel` for it.
        const std::filesystem::path made =
            test::cachedFixture("phrase fixtures", [](const std::filesystem::path& folder) {
                const test::ProcessResult r = test::runTarvel({"phrase", "fixtures", folder});
                // ASSERT returns only from this lambda, not from the function around it.
                ASSERT_EQ(r.exitCode, 0) << r.out;
            });
        // This stops the set-up when the lambda above has failed; otherwise an incomplete folder
        // would be copied.
        if (HasFatalFailure()) return;
        // The suite works on a copy, so nothing a test does can reach the cached fixtures.
        std::filesystem::copy(made, fixtures_->path(), std::filesystem::copy_options::recursive);
    }
    static void TearDownTestSuite() {
        delete fixtures_;
        fixtures_ = nullptr;
    }
    static std::string take(const std::string& name) { return fixtures_->path() + "/" + name + ".wav"; }

    // Names inside this test's own folder; take() gives the shared recordings instead.
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }
    // The new song: DRUMS, BASS, SYNTH A and SYNTH B in use, each with a Clip.
    std::string song(const std::string& name = "song.tarvel") const {
        // The project is written by the library and not by the command, so a test knows its input
        // before `tarvel` runs for the first time.
        std::string error;
        EXPECT_TRUE(saveProject(*makeProject(), path(name), error)) << error;
        return path(name);
    }
    // A failed load marks the test as failed and still returns a project, so the caller can go on
    // without a null check.
    std::unique_ptr<Project> load(const std::string& file) const {
        auto project = std::make_unique<Project>();
        std::string error;
        EXPECT_TRUE(loadProject(file, *project, error)) << error;
        return project;
    }

    static TempDir* fixtures_;
    // Must stand before `data`, which needs its path when it is initialised.
    TempDir dir = makeTempDir();
    // The child inherits this variable, so the program keeps its data in the test's folder and not
    // in that of the user who runs the tests.
    test::ScopedEnv data{"XDG_DATA_HOME", dir.path() + "/data"};
};

TempDir* PhraseCommand::fixtures_ = nullptr;

TEST_F(PhraseCommand, ReportsTheNotesAndSuggestsSoundsWithoutAProject) {
    const Outcome run = tarvel({"phrase", take("flute")});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    const json::Json& d = run.data();
    // Without a project there is no "placement"; "next" tells how to get one.
    EXPECT_EQ(keys(d), (std::vector<std::string>{"analysis", "presets", "presets_note", "next"}));
    const json::Json& analysis = *d.find("analysis");
    EXPECT_EQ(keys(analysis),
              (std::vector<std::string>{"seconds", "notes_found", "uncertain", "transitions_joined", "tuning_cents",
                                        "peak_dbfs", "unclear_s", "notes", "warnings"}));
    EXPECT_EQ(analysis.find("seconds")->number, 2.6);
    EXPECT_EQ(analysis.find("notes_found")->number, 4);
    const json::Json& notes = *analysis.find("notes");
    ASSERT_EQ(notes.items.size(), 4u);
    const char* const names[] = {"C5", "D5", "E5", "G5"};
    // The four Notes start half a second apart. The check below allows 30 ms because the analysis
    // has to find the starts in the sound.
    const double starts[] = {0.2, 0.7, 1.2, 1.7};
    for (std::size_t i = 0; i < 4; ++i) {
        const json::Json& note = notes.items[i];
        EXPECT_EQ(keys(note), (std::vector<std::string>{"index", "start_s", "end_s", "pitch", "note", "cents",
                                                        "confidence", "velocity", "flags"}));
        EXPECT_EQ(note.find("index")->number, double(i));
        EXPECT_EQ(note.find("note")->text, names[i]);
        EXPECT_NEAR(note.find("start_s")->number, starts[i], 0.03);
        // Rounded to 3 decimals.
        EXPECT_EQ(note.find("start_s")->number * 1000, std::round(note.find("start_s")->number * 1000));
    }
    const json::Json& presets = *d.find("presets");
    // Eight is what the list holds when --top is not given; the command knows twelve.
    ASSERT_EQ(presets.items.size(), 8u);
    for (std::size_t i = 0; i < presets.items.size(); ++i) {
        const json::Json& p = presets.items[i];
        EXPECT_EQ(keys(p), (std::vector<std::string>{"rank", "name", "role", "engine", "score", "character"}));
        EXPECT_EQ(p.find("rank")->number, double(i + 1));
        EXPECT_EQ(p.find("name")->text.rfind("BASIC ", 0), 0u);
        // Scores are whole numbers, so rounding changes nothing.
        EXPECT_EQ(p.find("score")->number, std::round(p.find("score")->number));
        const std::string character = p.find("character")->text;
        // The text opens with how the voice is held, one of two words; what follows is left open
        // here.
        EXPECT_TRUE(character.rfind("held, ", 0) == 0 || character.rfind("short, ", 0) == 0) << character;
    }
    EXPECT_EQ(d.find("presets_note")->text,
              "The twelve BASIC Presets, ordered by how the phrase is held (long and joined, or short), where it lies "
              "and how bright the voice is. Listen to the previews before choosing.");
    // The suggested command repeats the path of the take as it was given, so it can be copied and
    // completed.
    EXPECT_EQ(d.find("next")->text, "Listen to the previews (--previews DIR), then place the Notes: tarvel phrase " +
                                        take("flute") + " song.tarvel --track NAME --sound NAME --dry-run");
}

TEST_F(PhraseCommand, TheTopDecidesHowManySoundsAreListed) {
    const Outcome none = tarvel({"phrase", take("hum"), "--top", "0"});
    ASSERT_EQ(none.exitCode, 0);
    // With --top 0 both "presets" and "presets_note" are left out, instead of an empty list being
    // shown.
    EXPECT_EQ(keys(none.data()), (std::vector<std::string>{"analysis", "next"}));
    // "Best" needs the ranking, so the winner is listed even with --top 0, which tells the reader
    // which sound was chosen. The word is accepted in any mix of cases; other tests write it as
    // "best" and "BEST".
    const Outcome best = tarvel({"phrase", take("hum"), "--top", "0", "--sound", "Best"});
    ASSERT_EQ(best.exitCode, 0);
    ASSERT_EQ(best.data().find("presets")->items.size(), 1u);
    EXPECT_EQ(best.data().find("presets")->items[0].find("rank")->number, 1);
    // 200 is the largest value the option accepts, and the list simply ends at the twelve that
    // exist.
    const Outcome all = tarvel({"phrase", take("hum"), "--top", "200"});
    ASSERT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.data().find("presets")->items.size(), 12u);
}

TEST_F(PhraseCommand, FlagsAndVibratoOfTheNotes) {
    const Outcome vibrato = tarvel({"phrase", take("vibrato"), "--top", "0"});
    ASSERT_EQ(vibrato.exitCode, 0);
    const json::Json& held = vibrato.data().find("analysis")->find("notes")->items.at(0);
    // The "vibrato" member comes last and appears only on a Note that has the flag; the flute
    // Notes above end with "flags".
    EXPECT_EQ(keys(held).back(), "vibrato");
    EXPECT_EQ(held.find("flags")->items.at(0).text, "vibrato");
    const json::Json& shape = *held.find("vibrato");
    EXPECT_EQ(keys(shape), (std::vector<std::string>{"hz", "cents"}));
    EXPECT_NEAR(shape.find("hz")->number, 6, 1);
    // The rate has one decimal, so ten times the rate is a whole number.
    EXPECT_EQ(shape.find("hz")->number * 10, std::round(shape.find("hz")->number * 10));

    const Outcome repeated = tarvel({"phrase", take("repeated"), "--top", "0"});
    ASSERT_EQ(repeated.exitCode, 0);
    const json::Json& notes = *repeated.data().find("analysis")->find("notes");
    // A repeat needs a Note before it, so the flag is looked for on the second Note, which must
    // exist before it is indexed.
    ASSERT_GE(notes.items.size(), 2u);
    EXPECT_EQ(json::write(*notes.items[1].find("flags")), "[\"repeated\"]");

    const Outcome ambiguous = tarvel({"phrase", take("ambiguous"), "--top", "0"});
    ASSERT_EQ(ambiguous.exitCode, 0);
    const json::Json& a = *ambiguous.data().find("analysis");
    // The count in the analysis and the flag on the Note have to agree: one uncertain Note, the
    // second, with index 1.
    EXPECT_EQ(a.find("uncertain")->number, 1);
    EXPECT_EQ(a.find("notes")->items.at(1).find("flags")->items.at(0).text, "uncertain");
    EXPECT_FALSE(a.find("warnings")->items.empty());
}

TEST_F(PhraseCommand, AStereoTakeIsReadAsTheAverageOfItsChannels) {
    // Both channels the same: the mix is the take itself, sample for sample.
    const std::string stereo = path("stereo.wav");
    const test::ProcessResult sox = test::runProcess({"/usr/bin/sox", take("flute"), stereo, "channels", "2"});
    ASSERT_EQ(sox.exitCode, 0) << sox.err;
    const Outcome mono = tarvel({"phrase", take("flute"), "--top", "0"});
    const Outcome both = tarvel({"phrase", stereo, "--top", "0"});
    ASSERT_EQ(both.exitCode, 0);
    // The average of two equal channels is the channel itself: (x + x) / 2 = x. Comparing the
    // whole analysis as text catches a difference in any member.
    EXPECT_EQ(json::write(*both.data().find("analysis")), json::write(*mono.data().find("analysis")));
}

TEST_F(PhraseCommand, TakesWithoutNotesAreRefusedBeforeAnythingElse) {
    const std::string hint = "Record one note at a time, close to the microphone, without music behind it";
    for (const char* name : {"silence", "noise"}) {
        // A bad --top, a missing project and a preview folder do not matter: the take comes first.
        const Outcome run =
            tarvel({"phrase", take(name), path("missing.tarvel"), "--top", "999", "--previews", path("pv")});
        // Exit code 3 says that the take holds no Notes. The bad --top alone would have given 2
        // and the absent project 4, so the code shows which check came first.
        EXPECT_EQ(run.exitCode, 3) << name;
        EXPECT_EQ(run.code(), "no_notes");
        EXPECT_EQ(run.hint(), hint);
        // A refused take leaves nothing behind, not even an empty preview folder.
        EXPECT_FALSE(fs::exists(path("pv")));
    }
    EXPECT_EQ(tarvel({"phrase", take("silence")}).message(), "Nearly silent (peak -120 dBFS): no Notes found");
    const Outcome missing = tarvel({"phrase", path("none.wav")});
    // A recording that does not exist is a file error with code 4, apart from one that holds no
    // Notes.
    EXPECT_EQ(missing.exitCode, 4);
    EXPECT_EQ(missing.code(), "not_found");
}

TEST_F(PhraseCommand, Refusals) {
    const std::string file = song();
    // An active melodic Track without a Clip, and a Drums Track.
    auto bare = makeProject();
    // The range is half open: `second` is one past the last Clip. The indices are gathered first
    // because removeClips takes them as an array with a count.
    const Range clips = trackClips(*bare, 2);
    std::vector<int> indices;
    for (int i = clips.first; i < clips.second; ++i) indices.push_back(i);
    removeClips(*bare, indices.data(), int(indices.size()));
    std::string error;
    ASSERT_TRUE(saveProject(*bare, path("bare.tarvel"), error)) << error;
    auto full = makeProject();
    // Only the count is raised, which is enough to leave no room for a new Track.
    full->trackCount = 16;
    ASSERT_TRUE(saveProject(*full, path("full.tarvel"), error)) << error;
    { std::ofstream(path("song.json")) << "{}"; }
    { std::ofstream(path("taken.tarvel")) << "x"; }

    // An empty message or hint means "not compared" here, not "must be empty".
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string code;
        std::string message;
        std::string hint;
    };
    // The flute take has Notes, so every case gets past the check for them and reaches the refusal
    // it is meant for.
    const std::string flute = take("flute");
    // Most cases carry --dry-run, because a project without a destination is itself refused, as
    // the case with only the take and the file shows. Track numbers count from 0 in the option and
    // from 1 in the message: --track 9 gives "There is no Track 10". --start 20 is valid in itself
    // but lies behind a Pattern that may not grow.
    const std::vector<Case> cases = {
        {{flute, "--top", "201"}, 2, "usage", "--top must be an integer 0..200, got 201", ""},
        {{flute, "--octave", "4"}, 2, "usage", "--octave must be an integer -3..3, got 4", ""},
        {{flute, path("song.json"), "--dry-run"},
         2,
         "usage",
         "phrase writes .tarvel files or @app; for a spec, use the Notes listed here",
         ""},
        {{flute, file, "--track", "NOPE", "--dry-run"},
         2,
         "usage",
         "No track named NOPE",
         "tarvel project inspect FILE lists the tracks"},
        {{flute, file, "--pattern", "3", "--dry-run"},
         2,
         "usage",
         "--pattern needs --track with an existing track: a new track has one Pattern",
         ""},
        {{flute, file, "--track", "1", "--pattern", "9", "--dry-run"}, 3, "unknown_pattern", "", ""},
        {{flute, file, "--start", "1024", "--dry-run"}, 2, "usage", "--start must be an integer 0..1023, got 1024", ""},
        {{flute, path("bare.tarvel"), "--track", "SYNTH A", "--dry-run"},
         3,
         "cannot_place",
         "SYNTH A has no Clip, so no Pattern to receive the Notes",
         "Place a Clip on it first, or use --track new"},
        {{flute, file, "--track", "DRUMS", "--dry-run"},
         3,
         "cannot_place",
         "",
         "--track names a melodic track; --start and --no-extend decide what fits"},
        {{flute, file, "--timing", "EXPRESSIVE", "--dry-run"}, 2, "usage", "--timing is 1/16, 1/8 or expressive", ""},
        {{flute, file, "--sound", "NO SUCH SOUND", "--dry-run"},
         3,
         "unknown_preset",
         "No Preset named NO SUCH SOUND",
         ""},
        {{flute, file, "--in-place", "--out", path("o.tarvel")}, 2, "usage", "--in-place or --out, not both", ""},
        {{flute, file},
         2,
         "usage",
         "Choose where to write: --out FILE, or --in-place to change the project (in @app: one Undo step)",
         "--dry-run shows the change without writing"},
        {{flute, file, "--out", path("taken.tarvel")}, 4, "exists", path("taken.tarvel") + " exists", ""},
        {{flute, file, "--start", "20", "--no-extend", "--dry-run"},
         3,
         "cannot_place",
         "No Note fits in the Pattern: move the start or let the Pattern grow",
         ""},
        {{flute, path("none.tarvel"), "--dry-run"}, 4, "not_found", "", ""},
        {{flute, file, "--sound", "afro kit", "--dry-run"},
         3,
         "cannot_place",
         "A kit cannot play the phrase: choose a melodic Preset",
         ""},
        {{flute, file, "--sound", "LOOP BASS", "--dry-run"},
         3,
         "cannot_place",
         "A SAMPLER Preset plays a Sample, not a synthesized sound: choose another Preset",
         ""},
        {{flute, file, "--track", "9", "--dry-run"}, 3, "cannot_place", "There is no Track 10", ""},
        {{flute, path("full.tarvel"), "--dry-run"},
         3,
         "cannot_place",
         "All sixteen Tracks are in use: choose a Track for the Notes",
         ""},
    };
    const std::string before = bytesOf(file);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"phrase"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = tarvel(args);
        // Many cases end with --dry-run, so the message joins the last argument to tell them apart
        // in a failure.
        const std::string label = json::write(json::Json(c.args.back())) + " " + run.message();
        EXPECT_EQ(run.exitCode, c.exit) << label;
        EXPECT_EQ(run.code(), c.code) << label;
        if (!c.message.empty()) {
            EXPECT_EQ(run.message(), c.message) << label;
        }
        if (!c.hint.empty()) {
            EXPECT_EQ(run.hint(), c.hint) << label;
        }
        // A refusal prints no data at all, not even the analysis that was already made.
        EXPECT_FALSE(run.envelope.find("data")) << label;
    }
    // After all the cases both files still hold their old bytes, so no refusal came after a
    // partial write.
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(bytesOf(path("taken.tarvel")), "x");
}

TEST_F(PhraseCommand, PlacesIntoANewTrackOnADryRunWithoutWriting) {
    const std::string file = song();
    const std::string before = bytesOf(file);
    // NEW in capitals works like "new": the word asks for a Track that does not exist yet.
    const Outcome run = tarvel({"phrase", take("flute"), file, "--track", "NEW", "--dry-run", "--top", "1"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    // With a project the "next" hint gives way to the placement, a preview and the list of
    // changes.
    EXPECT_EQ(keys(run.data()), (std::vector<std::string>{"analysis", "presets", "presets_note", "placement", "preview",
                                                          "count", "changes", "dry_run"}));
    EXPECT_TRUE(run.data().find("dry_run")->boolean);
    EXPECT_EQ(bytesOf(file), before);
    const json::Json& placement = *run.data().find("placement");
    EXPECT_EQ(keys(placement),
              (std::vector<std::string>{"track", "track_name", "new_track", "pattern", "timing", "sung_bpm",
                                        "transpose", "sound", "pattern_length", "steps_needed", "placed", "dropped",
                                        "skipped_uncertain", "merged", "no_free_slot", "replaced", "kept", "notes"}));
    EXPECT_EQ(placement.find("track")->number, 4);  // after the four Tracks in use
    EXPECT_TRUE(placement.find("new_track")->boolean);
    EXPECT_EQ(placement.find("timing")->text, "1/16");
    // Without --sound the command chooses none and reports "kept".
    EXPECT_EQ(placement.find("sound")->text, "kept");
    EXPECT_EQ(placement.find("transpose")->number, 0);
    // A tempo above 0 means that one was estimated from the singing; later tests show 0 where no
    // estimate is used.
    EXPECT_GT(placement.find("sung_bpm")->number, 0);
    EXPECT_EQ(keys(*placement.find("pattern_length")), (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(placement.find("placed")->number, 4);
    const json::Json& notes = *placement.find("notes");
    ASSERT_EQ(notes.items.size(), 4u);
    EXPECT_EQ(keys(notes.items[0]),
              (std::vector<std::string>{"source", "step", "pitch", "note", "nudge", "length", "velocity"}));
    const char* const names[] = {"C5", "D5", "E5", "G5"};
    for (std::size_t i = 0; i < 4; ++i) {
        // "source" is the index of the Note in the analysis, so a reader can trace each placed
        // Note back to what was heard.
        EXPECT_EQ(notes.items[i].find("source")->number, double(i));
        EXPECT_EQ(notes.items[i].find("note")->text, names[i]);
        // On the 1/16 grid each Note sits exactly on its Step, so no nudge remains.
        EXPECT_EQ(notes.items[i].find("nudge")->number, 0);
        EXPECT_EQ(std::fmod(notes.items[i].find("length")->number, 256), 0);  // whole grid steps
    }
    const json::Json& preview = *run.data().find("preview");
    // The preview is expected to open with the Track that receives the Notes.
    const json::Json& row = preview.find("tracks")->items.at(0);
    EXPECT_EQ(row.find("track")->number, 4);
    EXPECT_NE(json::write(row).find("C5"), std::string::npos);
    EXPECT_FALSE(run.data().find("changes")->items.empty());
    // "count" repeats the length of the list and must not drift from it.
    EXPECT_EQ(run.data().find("count")->number, double(run.data().find("changes")->items.size()));
}

TEST_F(PhraseCommand, WritesToOutThenInPlace) {
    const std::string file = song();
    const std::string out = path("placed.tarvel");
    const Outcome first =
        tarvel({"phrase", take("flute"), file, "--out", out, "--top", "1", "--sound", "best", "--octave", "-1"});
    ASSERT_EQ(first.exitCode, 0) << json::write(first.envelope);
    EXPECT_EQ(first.data().find("wrote")->text, out);
    // There was no file to replace, so no snapshot is named.
    EXPECT_EQ(first.data().find("previous"), nullptr);
    const json::Json& placement = *first.data().find("placement");
    // "best" is resolved to the Preset of rank 1, and the placement reports its real name.
    EXPECT_EQ(placement.find("sound")->text, first.data().find("presets")->items[0].find("name")->text);
    // One octave down is 12 semitones: the first Note, C5, goes from pitch 72 to 60.
    EXPECT_EQ(placement.find("transpose")->number, -12);
    EXPECT_EQ(placement.find("notes")->items[0].find("pitch")->number, 60);
    auto written = load(out);
    // The file is loaded again, so the report is checked against what was really stored: the four
    // Tracks of the new song and one more.
    EXPECT_EQ(written->trackCount, 5);
    EXPECT_EQ(nameText(written->tracks[4].name), placement.find("track_name")->text);
    const int id = firstPattern(*written, 4);
    // A negative id stands for no Pattern and must not reach patternNotes.
    ASSERT_GE(id, 0);
    const Range stored = patternNotes(*written, 4, id);
    EXPECT_EQ(stored.second - stored.first, 4);

    // Into the same file again, on the Track just made: it replaces the file without --force and
    // keeps a snapshot; the Notes of the same pitch on the same Steps are overwritten.
    const Outcome again = tarvel({"phrase", take("flute"), out, "--track", "4", "--in-place", "--top", "0", "--octave",
                                  "-1", "--sound", "init fm"});
    ASSERT_EQ(again.exitCode, 0) << json::write(again.envelope);
    EXPECT_EQ(again.data().find("wrote")->text, out);
    // The snapshot has to exist on disk, or the undo command shown next would have nothing to
    // restore.
    EXPECT_TRUE(fs::exists(again.data().find("previous")->text));
    EXPECT_EQ(again.data().find("undo")->text, "tarvel project restore " + out);
    const json::Json& second = *again.data().find("placement");
    EXPECT_FALSE(second.find("new_track")->boolean);
    EXPECT_EQ(second.find("sound")->text, "INIT FM");
    // The same take with the same octave lands on the same Steps and pitches, so all four Notes
    // are replaced and no older one is kept.
    EXPECT_EQ(second.find("replaced")->number, 4);
    EXPECT_EQ(second.find("kept")->number, 0);
    // Naming Track 4 reuses it: the project still has five Tracks, not six.
    EXPECT_EQ(load(out)->trackCount, 5);

    // --out onto an existing file needs --force.
    EXPECT_EQ(tarvel({"phrase", take("flute"), file, "--out", out, "--top", "0"}).code(), "exists");
    EXPECT_EQ(tarvel({"phrase", take("flute"), file, "--out", out, "--top", "0", "--force"}).exitCode, 0);
}

TEST_F(PhraseCommand, AddsToOrReplacesAnExistingPattern) {
    // SYNTH A plays C5 on Step 0 (where the flute's first Note lands) and E2 on Steps 2 and 6.
    auto project = makeProject();
    const int id = firstPattern(*project, 2);
    ASSERT_GE(id, 0);
    // Pitch 72 on Step 0 will collide with the flute's first Note; the two at pitch 40 will not.
    // That separates replaced Notes from kept ones.
    for (const auto& [step, pitch] : {std::pair{0, 72}, std::pair{2, 40}, std::pair{6, 40}}) {
        Note note{};
        note.pitch = std::uint8_t(pitch);
        note.velocity = 90;
        note.length = 256;
        ASSERT_TRUE(setNote(*project, 2, id, step, 0, note));
    }
    std::string error;
    const std::string file = path("song.tarvel");
    ASSERT_TRUE(saveProject(*project, file, error)) << error;

    const Outcome added =
        tarvel({"phrase", take("flute"), file, "--track", "synth a", "--out", path("added.tarvel"), "--top", "0"});
    ASSERT_EQ(added.exitCode, 0) << json::write(added.envelope);
    const json::Json& kept = *added.data().find("placement");
    // The lower-case name finds SYNTH A, and the report gives its index.
    EXPECT_EQ(kept.find("track")->number, 2);
    EXPECT_EQ(kept.find("pattern")->number, id);
    // Only the Note with the same Step and the same pitch gives way. Three Notes less one replaced
    // plus four new ones make the six counted below.
    EXPECT_EQ(kept.find("replaced")->number, 1);
    EXPECT_EQ(kept.find("kept")->number, 2);
    const Range both = patternNotes(*load(path("added.tarvel")), 2, id);
    EXPECT_EQ(both.second - both.first, 2 + 4);

    // Here the Track is given by its number and the Pattern by its id. --replace empties the
    // Pattern first, so all three old Notes count as replaced and only the four new ones remain.
    const Outcome replaced = tarvel({"phrase", take("flute"), file, "--track", "2", "--pattern", std::to_string(id),
                                     "--replace", "--out", path("replaced.tarvel"), "--top", "0"});
    ASSERT_EQ(replaced.exitCode, 0) << json::write(replaced.envelope);
    EXPECT_EQ(replaced.data().find("placement")->find("replaced")->number, 3);
    EXPECT_EQ(replaced.data().find("placement")->find("kept")->number, 0);
    const Range only = patternNotes(*load(path("replaced.tarvel")), 2, id);
    EXPECT_EQ(only.second - only.first, 4);
}

TEST_F(PhraseCommand, ANamedSoundComesFromTheLibraryGiven) {
    const std::string file = song();
    const std::string library = path("presets");
    // The sound of the BASS Track becomes a Preset in a library folder that only this test knows,
    // so the name cannot be found anywhere else.
    const test::ProcessResult saved = test::runTarvel(
        {"preset", "save", file, "--track", "BASS", "--name", "MY HUM", "--role", "LEAD", "--library", library});
    ASSERT_EQ(saved.exitCode, 0) << saved.out;
    const Outcome mine =
        tarvel({"phrase", take("hum"), file, "--sound", "MY HUM", "--library", library, "--dry-run", "--top", "0"});
    ASSERT_EQ(mine.exitCode, 0) << json::write(mine.envelope);
    EXPECT_EQ(mine.data().find("placement")->find("sound")->text, "MY HUM");
    // The same name without --library is unknown, which shows that the first run really found it
    // in the folder given.
    EXPECT_EQ(tarvel({"phrase", take("hum"), file, "--sound", "MY HUM", "--dry-run", "--top", "0"}).code(),
              "unknown_preset");
    { std::ofstream(path("not-a-folder")) << "x"; }
    const Outcome unreadable = tarvel({"phrase", take("hum"), file, "--sound", "MY HUM", "--library",
                                       path("not-a-folder"), "--dry-run", "--top", "0"});
    // A library that cannot be read is a file error with code 4. It is not reported as an unknown
    // Preset, which would send the user looking for a wrong name.
    EXPECT_EQ(unreadable.exitCode, 4);
    EXPECT_EQ(unreadable.code(), "read_failed");
}

TEST_F(PhraseCommand, TimingAndWhatDoesNotFit) {
    const std::string file = song();
    const Outcome expressive =
        tarvel({"phrase", take("flute"), file, "--timing", "expressive", "--dry-run", "--top", "0"});
    ASSERT_EQ(expressive.exitCode, 0) << json::write(expressive.envelope);
    const json::Json& e = *expressive.data().find("placement");
    // The report writes the mode in capitals, but the option takes it only in lower case, as the
    // refusal of EXPRESSIVE shows.
    EXPECT_EQ(e.find("timing")->text, "EXPRESSIVE");
    // Expressive timing reports no sung tempo, and 0 stands for that.
    EXPECT_EQ(e.find("sung_bpm")->number, 0);

    const Outcome kept = tarvel({"phrase", take("flute"), file, "--keep-tempo", "--dry-run", "--top", "0"});
    ASSERT_EQ(kept.exitCode, 0);
    // --keep-tempo holds the song's tempo, so no sung one is reported either, although the Notes
    // still follow the grid.
    EXPECT_EQ(kept.data().find("placement")->find("sung_bpm")->number, 0);

    const Outcome eighths = tarvel({"phrase", take("flute"), file, "--timing", "1/8", "--dry-run", "--top", "0"});
    ASSERT_EQ(eighths.exitCode, 0);
    EXPECT_EQ(eighths.data().find("placement")->find("timing")->text, "1/8");
    // An eighth is two Steps of a sixteenth, so Notes can start only on even Steps.
    for (const json::Json& note : eighths.data().find("placement")->find("notes")->items)
        EXPECT_EQ(int(note.find("step")->number) % 2, 0);

    // Twenty-four Notes from Step 8 into a Pattern that may not grow past its 16 Steps.
    const Outcome cut = tarvel(
        {"phrase", take("long"), file, "--start", "8", "--no-extend", "--keep-tempo", "--dry-run", "--top", "0"});
    ASSERT_EQ(cut.exitCode, 0) << json::write(cut.envelope);
    const json::Json& c = *cut.data().find("placement");
    EXPECT_EQ(c.find("pattern_length")->find("after")->number, c.find("pattern_length")->find("before")->number);
    const std::size_t dropped = c.find("dropped")->items.size();
    // The count is used in the comparison below, and without a dropped Note there would be no
    // "dropped_note" to read.
    ASSERT_GT(dropped, 0u);
    const std::string note = cut.data().find("dropped_note")->text;
    // The note opens with the real number of dropped Notes. The number of Steps needed is left
    // open, because it depends on the timing found in the take.
    EXPECT_EQ(note.rfind(std::to_string(dropped) + " Notes do not fit (", 0), 0u) << note;
    EXPECT_NE(note.find(" Steps needed, the Pattern holds 16; a phrase grows it to at most 64, at 120 BPM): use "
                        "--start, a faster tempo, or place the rest in another Pattern (--pattern)"),
              std::string::npos)
        << note;
    // With --top 0 the list of sounds is gone, so the warning stands third, before the long
    // preview and changes.
    EXPECT_EQ(keys(cut.data())[2], "dropped_note");

    const Outcome skipped = tarvel({"phrase", take("ambiguous"), file, "--skip-uncertain", "--dry-run", "--top", "0"});
    ASSERT_EQ(skipped.exitCode, 0) << json::write(skipped.envelope);
    // The list holds indices of the analysis: the second Note, which the flags test finds
    // uncertain, is the one left out.
    EXPECT_EQ(json::write(*skipped.data().find("placement")->find("skipped_uncertain")), "[1]");
}

TEST_F(PhraseCommand, PreviewsPlayTheNotesAtTheTakesLevel) {
    const std::string file = song();
    // Neither of the two folder levels exists yet, so the command has to create both.
    const std::string folder = path("previews/deep");
    // --dry-run protects the project, not the preview folder: the sound files are written all the
    // same.
    const Outcome run = tarvel({"phrase", take("hum"), file, "--previews", folder, "--top", "2", "--dry-run"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    EXPECT_EQ(keys(run.data()),
              (std::vector<std::string>{"analysis", "presets", "presets_note", "previews", "placement", "preview",
                                        "count", "changes", "pattern_preview", "dry_run"}));
    const json::Json& previews = *run.data().find("previews");
    // The take and the two Presets make three; the preview of the placed Pattern is reported under
    // a member of its own.
    ASSERT_EQ(previews.items.size(), 3u);
    EXPECT_EQ(previews.items[0].text, folder + "/phrase.wav");
    const json::Json& presets = *run.data().find("presets");
    // File names carry the rank, which counts from 1, so entry i belongs to rank i + 1 and follows
    // the take at position 0.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(previews.items[i + 1].text,
                  folder + "/" + previewFileName(i + 1, presets.items[i].find("name")->text));
    EXPECT_EQ(run.data().find("pattern_preview")->text, folder + "/pattern.wav");

    // The take is written as it was read; the Preset previews at its loudness.
    const std::vector<float> takeSamples = samplesOf(take("hum"));
    // Exact equality of the samples: the copy of the take is neither scaled nor filtered, so it
    // can serve as the reference for the level.
    EXPECT_EQ(samplesOf(folder + "/phrase.wav"), takeSamples);
    const float level = phrase::loudnessDb(takeSamples);
    for (std::size_t i = 1; i < 3; ++i) {
        const std::vector<float> preview = samplesOf(previews.items[i].text);
        ASSERT_FALSE(preview.empty());
        // The levels are compared by loudness with 1.5 dB to spare, since a synthesized voice does
        // not match a recording exactly.
        EXPECT_NEAR(phrase::loudnessDb(preview), level, 1.5) << previews.items[i].text;
        // Raising a quiet render must not push a sample beyond full scale. The loop ends at the
        // first one that does.
        for (const float x : preview) ASSERT_LE(std::fabs(x), 1.0f);
    }
    for (const std::string name : {"phrase.wav", "pattern.wav"}) {
        // soxi -c prints the number of channels, so "1" means a mono file.
        const test::ProcessResult soxi = test::runProcess({"/usr/bin/soxi", "-c", folder + "/" + name});
        EXPECT_EQ(soxi.out, "1\n") << name;
    }
    // At 120 BPM a Step lasts 0.125 s, so 16 Steps take 2 s or 96000 samples, and the tail has to
    // make the file longer than that.
    EXPECT_GT(samplesOf(folder + "/pattern.wav").size(), std::size_t(2 * 48000));  // one pass of 16 Steps + tail
}

TEST_F(PhraseCommand, ATopOfZeroWithTheBestSoundPreviewsOnlyTheTake) {
    const std::string file = song();
    const std::string folder = path("pv");
    const Outcome run =
        tarvel({"phrase", take("whistle"), file, "--previews", folder, "--top", "0", "--sound", "BEST", "--dry-run"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    // The chosen sound is listed so that its name is known, but --top 0 still asks for no Preset
    // previews.
    EXPECT_EQ(run.data().find("presets")->items.size(), 1u);
    EXPECT_EQ(json::write(*run.data().find("previews")),
              json::write(json::Json::array().append(folder + "/phrase.wav")));
    EXPECT_EQ(run.data().find("placement")->find("sound")->text,
              run.data().find("presets")->items[0].find("name")->text);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename().string());
    // A directory iterator gives the entries in no fixed order, so the names are sorted before
    // they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"pattern.wav", "phrase.wav"}));
}

TEST_F(PhraseCommand, AnUnwritablePreviewFolderIsAWriteFailure) {
    { std::ofstream(path("plain")) << "x"; }
    // A plain file stands where a folder is needed, so creating "pv" below it fails whatever
    // rights the user has.
    const Outcome run = tarvel({"phrase", take("flute"), "--previews", path("plain/pv"), "--top", "0"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.code(), "write_failed");
    // What follows the colon is the reason for the failure and may differ between systems, so only
    // the start is compared.
    EXPECT_EQ(run.message().rfind("Cannot write " + path("plain/pv") + "/phrase.wav: ", 0), 0u) << run.message();
}

TEST_F(PhraseCommand, WritesIntoTheRunningAppAsOneUndoStep) {
    // The fake application starts at revision 7, the number that the change has to quote further
    // down.
    test::FakeApp app(*makeProject(), 7);
    // The child finds the application through this variable. It needs app.path(), so the fake must
    // be set up first.
    const test::ScopedEnv socket("TARVEL_AGENT_SOCKET", app.path());
    const Outcome dry = tarvel({"phrase", take("flute"), "@app", "--dry-run", "--top", "0"});
    ASSERT_EQ(dry.exitCode, 0) << json::write(dry.envelope);
    // A dry run reads the open project but sends no change to it.
    EXPECT_EQ(app.applies(), 0);
    // Naming @app as the output is refused like a file that exists; writing into the open project
    // is asked for with --in-place.
    EXPECT_EQ(tarvel({"phrase", take("flute"), "@app", "--out", "@app", "--top", "0"}).code(), "exists");

    const Outcome run = tarvel(
        {"phrase", take("flute"), "@app", "--track", "new", "--sound", "INIT ANALOG", "--in-place", "--top", "0"});
    ASSERT_EQ(run.exitCode, 0) << json::write(run.envelope);
    EXPECT_EQ(run.data().find("applied_to")->text, "the project open in Tarvel");
    EXPECT_EQ(run.data().find("undo")->text, "tarvel app undo (or Ctrl+Z in Tarvel)");
    // The new Track, its sound and the Notes arrive in one apply, which is why a single undo takes
    // all of it back.
    EXPECT_EQ(app.applies(), 1);
    const json::Json apply = app.lastApply();
    const std::string name = run.data().find("placement")->find("track_name")->text;
    EXPECT_EQ(apply.find("label")->text, "PHRASE ON " + name);
    // The change names the revision it was worked out from, so the application can refuse it when
    // the project has moved on since.
    EXPECT_EQ(apply.find("if_revision")->number, 7);
    EXPECT_EQ(app.project()->trackCount, 5);

    // From here on the project changes after each read, so the revision sent is always out of date
    // when the change arrives.
    app.editAfterEachRead();
    const Outcome conflict = tarvel({"phrase", take("flute"), "@app", "--in-place", "--top", "0"});
    EXPECT_EQ(conflict.exitCode, 5);
    EXPECT_EQ(conflict.code(), "conflict");
    // The refused change is not applied: the count stays at 1 and the project keeps its five
    // Tracks.
    EXPECT_EQ(app.applies(), 1);
    EXPECT_EQ(app.project()->trackCount, 5);
}

TEST(PhraseAnalysisReport, FlagsInTheirOrderAndRoundingHalvesAwayFromZero) {
    // The report is built directly from a hand-made analysis, because no recording would yield
    // values that lie exactly on a rounding limit.
    phrase::Analysis analysis;
    analysis.ok = true;
    analysis.seconds = 1.2345;
    analysis.tuningCents = -0.4f;  // rounds to 0, written without a sign
    // Halves round away from zero: -6.5 becomes -7, where rounding up would give -6. In the same
    // way 0.0625 becomes 0.063 and the Note's -2.5 cents become -3.
    analysis.peakDb = -6.5f;
    analysis.unclearSeconds = 0.0625;
    analysis.warnings = {"Only the first 60 s are used"};
    // This Note sets every flag at once to fix their order in the report. Two appear under other
    // words: `reattack` is written as "repeated" and `glide` as "scoop". The Note counts as
    // "joined" because its number is above 0.
    phrase::PhraseNote every{.start = 0.0625,
                             .end = 0.5,
                             .pitch = 61,
                             .cents = -2.5f,
                             .velocity = 99,
                             .confidence = 0.125f,
                             .uncertain = true,
                             .vibrato = true,
                             .vibratoRate = 5.25f,
                             .vibratoDepth = 30.5f,
                             .reattack = true,
                             .glide = true,
                             .joined = 2};
    // No flag is set here, so "flags" is an empty list and "vibrato" is left out. The velocity of
    // 100 in the report is the default of the type.
    phrase::PhraseNote plain{.start = 1, .end = 1.5, .pitch = 60, .confidence = 0.9f};
    analysis.notes = {every, plain};
    const json::Json report = analysisJson(analysis);
    // "uncertain" and "transitions_joined" stay 0 although the first Note is flagged for both:
    // these totals come from the analysis itself and are not counted from the Notes. "notes_found"
    // is the length of the list.
    EXPECT_EQ(json::write(report),
              "{\"seconds\":1.235,\"notes_found\":2,\"uncertain\":0,\"transitions_joined\":0,\"tuning_cents\":0,"
              "\"peak_dbfs\":-7,\"unclear_s\":0.063,\"notes\":["
              "{\"index\":0,\"start_s\":0.063,\"end_s\":0.5,\"pitch\":61,\"note\":\"C#4\",\"cents\":-3,"
              "\"confidence\":0.13,\"velocity\":99,\"flags\":[\"uncertain\",\"vibrato\",\"repeated\",\"scoop\","
              "\"joined\"],\"vibrato\":{\"hz\":5.3,\"cents\":31}},"
              "{\"index\":1,\"start_s\":1,\"end_s\":1.5,\"pitch\":60,\"note\":\"C4\",\"cents\":0,"
              "\"confidence\":0.9,\"velocity\":100,\"flags\":[]}],"
              "\"warnings\":[\"Only the first 60 s are used\"]}");
}

TEST(PhrasePreviewGain, MatchesTheTakeWithAtMost24DbOfBoost) {
    // As a factor on the samples 24 dB is 10^(24/20), about 15.85.
    const float most = std::pow(10.0f, 24 / 20.0f);
    // The gain is 10^((take - render) / 20): a take 20 dB louder gives 10, one 20 dB quieter gives
    // 0.1. A difference of exactly 24 dB reaches the limit, and larger ones stay there. When
    // either level is NAN there is nothing to compare, and the gain is 1.
    const struct {
        float takeDb, renderDb, gain;
    } cases[] = {
        {-20, -20, 1},    {-10, -30, 10},    {-30, -10, 0.1f},
        {-10, -34, most}, {-10, -110, most}, {-10, -120, most},  // near silence: never +100 dB of noise
        {-10, NAN, 1},    {NAN, -10, 1},
    };
    // The tolerance grows with the expected gain, so 0.1 is checked as strictly as 15.85.
    for (const auto& c : cases)
        EXPECT_NEAR(previewGain(c.takeDb, c.renderDb), c.gain, 1e-4f * c.gain) << c.takeDb << " " << c.renderDb;
}

TEST(PhrasePreviewNames, SpacesBecomeHyphensAndLettersLowerCase) {
    // The rank is padded to two digits, so files sort by rank up to 99; a third digit is kept
    // whole.
    EXPECT_EQ(previewFileName(1, "BASIC FLUTE"), "01-basic-flute.wav");
    EXPECT_EQ(previewFileName(12, "BASIC SHORT BASS"), "12-basic-short-bass.wav");
    // Each slash becomes a hyphen, so the name stays one path component even though its dots
    // remain.
    EXPECT_EQ(previewFileName(123, "../A/B"), "123-..-a-b.wav");  // never outside the folder
    // "03-" takes 3 characters and ".wav" 4, so a name of 200 letters is cut to 88: 3 + 88 + 4 =
    // 95.
    EXPECT_EQ(previewFileName(3, std::string(200, 'X')).size(), 95u);
}

}  // namespace phrase_command_test
}  // namespace kelvo::cli
