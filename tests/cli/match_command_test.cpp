// The match command through the real `tarvel`: the result's members, the project set line, the
// refusals, and --apply.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/core/shared_routines.h"
#include "files/json.h"
#include "files/project_file.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/project.h"
#include "support/run_process.h"
#include "support/scoped_env.h"

namespace kelvo::cli {
namespace match_command_test {

// Track 0 DRUMS (a Drums Track), Track 1 BASS (melodic); a Note each in 16-Step Clips.
std::unique_ptr<Project> matchSong() {
    // The song holds two Tracks because the tests need both kinds: pad options apply to the Drums
    // Track, and the melodic one shows their refusal.
    auto p = std::make_unique<Project>();
    p->tracks[0].kind = std::uint8_t(TrackKind::DRUMS);
    for (const int t : {0, 1}) {
        const int id = addPattern(*p, t, 16);
        Clip clip{};
        // The Clip stores the id that addPattern just returned, so the Pattern has to exist before
        // the Clip and the Notes that refer to it.
        clip.track = std::uint8_t(t);
        clip.repeats = 1;
        clip.pattern = std::uint16_t(id);
        clip.length = 16;
        EXPECT_TRUE(addClip(*p, clip));
        for (int step : {0, 4, 8, 12}) {
            Note note{};
            // Pitch 0 on the Drums Track is the pad that the tests search with --pad 0; on the
            // melodic Track 40 is an ordinary pitch.
            note.pitch = t == 0 ? 0 : 40;
            note.velocity = 100;
            note.length = 400;
            EXPECT_TRUE(setNote(*p, t, id, step, 0, note));
        }
    }
    // The tests address Tracks by these names, while the command answers with the index: --track
    // DRUMS comes back as --track 0.
    setName(p->tracks[0].name, "DRUMS");
    setName(p->tracks[1].name, "BASS");
    return p;
}

// Members keep their order, so comparing with a vector fails when a member is added, lost or
// moved.
std::vector<std::string> keys(const json::Json& object) {
    std::vector<std::string> out;
    for (const auto& member : object.members) out.push_back(member.first);
    return out;
}

class MatchCommand : public ::testing::Test {
protected:
    // The target is a render of the very song that is searched, so the search starts at or near a
    // match. A fatal failure here keeps the test body from running without a target file.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(saveProject(*matchSong(), song, error)) << error;
        const test::ProcessResult r =
            test::runTarvel({"render", song, target, "--tail", "0", "--library", path("library")});
        ASSERT_EQ(r.exitCode, 0) << r.out;
    }
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }
    // Returns the whole envelope for successes and refusals alike, because both are printed as
    // JSON on standard output. The caller judges the exit code; the command name is checked here
    // for every run.
    json::Json match(const std::vector<std::string>& extra, int& exitCode) {
        std::vector<std::string> all = {"match", target, song};
        all.insert(all.end(), extra.begin(), extra.end());
        const test::ProcessResult r = test::runTarvel(all);
        exitCode = r.exitCode;
        json::Json envelope = json::parse(r.out);
        EXPECT_EQ(envelope.find("command")->text, "match");
        return envelope;
    }

    // Declared first because the three members below build their values from dir.path(), and
    // members are initialised in the order of their declaration.
    TempDir dir = makeTempDir();
    test::ScopedEnv data{"XDG_DATA_HOME", dir.path() + "/data"};
    std::string song = path("song.tarvel");
    std::string target = path("target.wav");
};

TEST_F(MatchCommand, ResultMembersAndTheSetLine) {
    int code = -1;
    const json::Json e = match({"--track", "DRUMS", "--pad", "0", "--params", "pad_tone,pad_decay", "--budget", "20",
                                "--seconds", "1", "--offset", "0"},
                               code);
    ASSERT_EQ(code, 0);
    const json::Json& d = *e.find("data");
    EXPECT_EQ(keys(d), (std::vector<std::string>{"params", "before", "after", "offset_s", "renders", "alternatives",
                                                 "skipped", "command", "note"}));
    // Three generations of 6 make 18, and the 2 others bring the total to 20, which is exactly the
    // --budget given.
    EXPECT_EQ(d.find("renders")->number, 2 + 3 * 6);  // two Params: 6 a generation
    EXPECT_EQ(keys(*d.find("before")), (std::vector<std::string>{"loss", "third_octave_rms_db", "envelope_correlation",
                                                                 "attack_ms", "centroid_pct"}));
    const json::Json& params = *d.find("params");
    ASSERT_EQ(params.items.size(), 2u);
    EXPECT_EQ(keys(params.items[0]), (std::vector<std::string>{"key", "from", "to", "shown"}));
    EXPECT_EQ(params.items[0].find("key")->text, "pad_tone");
    EXPECT_NE(params.items[0].find("shown")->text.find(" -> "), std::string::npos);
    const std::string line = d.find("command")->text;
    // rfind with position 0 can only match at the start, so this checks a prefix: the line must
    // open with the full command and the first parameter.
    EXPECT_EQ(line.rfind("tarvel project set " + song + " --track 0 --pad 0 pad_tone=", 0), 0u) << line;
    EXPECT_NE(line.find(" pad_decay="), std::string::npos);
    // " --in-place" is 11 characters long with its leading space, so the option must end the line.
    EXPECT_EQ(line.substr(line.size() - 11), " --in-place");
    EXPECT_EQ(d.find("offset_s")->number, 0);
}

TEST_F(MatchCommand, Refusals) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string error;
        std::string message;
    };
    // An empty message means that the text is not compared. The numbers lie just past a limit: 19
    // is refused while the test above runs with a budget of 20. Bad options end with exit code 2.
    // Parameters that cannot be searched end with 3, whether the key is unknown or, like bpm,
    // known but leaving nothing to search.
    const std::vector<Case> cases = {
        {{"--track", "BASS", "--pad", "0"}, 2, "usage", "--pad needs a Drums track"},
        {{"--track", "DRUMS", "--pad", "8"}, 2, "usage", ""},
        {{"--track", "BASS", "--budget", "19"}, 2, "usage", ""},
        {{"--track", "BASS", "--seconds", "31"}, 2, "usage", ""},
        {{"--track", "BASS", "--params", "cutoff,nonsense", "--offset", "0"},
         3,
         "match_failed",
         "Unknown parameter nonsense"},
        {{"--track", "BASS", "--params", "bpm", "--offset", "0"}, 3, "match_failed", "No parameter left to search"},
    };
    for (const Case& c : cases) {
        int code = -1;
        const json::Json e = match(c.args, code);
        EXPECT_EQ(code, c.code) << c.args[1];
        const json::Json* error = e.find("error");
        // The checks below dereference this pointer, so a null has to end the test here.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->find("code")->text, c.error);
        if (!c.message.empty()) {
            EXPECT_EQ(error->find("message")->text, c.message);
        }
        if (c.error == "match_failed") {
            EXPECT_EQ(error->find("hint")->text, "tarvel params lists the keys; --params chooses them");
        }
    }
}

TEST_F(MatchCommand, ApplyWritesOnlyABetterSound) {
    int code = -1;
    const auto before = std::filesystem::last_write_time(song);
    const json::Json e =
        match({"--track", "BASS", "--params", "cutoff", "--budget", "20", "--seconds", "1", "--offset", "0", "--apply"},
              code);
    ASSERT_EQ(code, 0);
    const json::Json& d = *e.find("data");
    // The search may or may not find something better, so the test accepts both outcomes and ties
    // the write to the loss. An equal loss counts as not better.
    const bool better = d.find("after")->find("loss")->number < d.find("before")->find("loss")->number;
    EXPECT_EQ(d.find("wrote") != nullptr, better);
    if (!better) {
        EXPECT_EQ(d.find("note")->text.rfind("No candidate beat", 0), 0u);
        // An unchanged time stamp shows that the file was not rewritten, not even with the same
        // content.
        EXPECT_EQ(std::filesystem::last_write_time(song), before);
        EXPECT_EQ(d.find("params")->items[0].find("from")->number, d.find("params")->items[0].find("to")->number);
    } else {
        EXPECT_EQ(d.find("note")->text.rfind("Listen before keeping it", 0), 0u);
        EXPECT_NE(d.find("previous"), nullptr);
    }
}

}  // namespace match_command_test
}  // namespace kelvo::cli
