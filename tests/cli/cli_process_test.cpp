// The real `tarvel` executable over a table of command lines: texts, envelopes and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/reference/guides.h"
#include "files/json.h"
#include "support/run_process.h"

namespace kelvo {
namespace cli_process_test {

using test::runTarvel;

// One command line and the exact error expected for it. The command field is the name the envelope
// echoes, which for an unknown command is the words as typed.
struct ErrorCase {
    std::vector<std::string> args;
    int exitCode;
    std::string command;
    std::string code;
    std::string message;
    std::optional<std::string> hint;  // none: the error has no hint member
};

// GoogleTest finds this by argument type and uses it to show a failing row as the command line it
// stands for, instead of as raw bytes. It has to stay in the namespace of ErrorCase to be found.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << "tarvel";
    for (const std::string& a : c.args) *os << ' ' << a;
}

// Holds no state of its own; it only ties the rows of the table to the test body below.
class CliErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CliErrors, PrintsOneErrorEnvelope) {
    const ErrorCase& c = GetParam();
    // Each row starts the executable anew, so no row can lean on what another left in memory.
    const test::ProcessResult r = runTarvel(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // Errors are reported on standard output, in the same place as results, so a caller has one
    // stream to parse. Standard error stays empty.
    EXPECT_EQ(r.err, "");
    // This has to stop the test, because calling back() on an empty string is undefined.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    const json::Json envelope = json::parse(r.out);
    // Exactly three members, asserted before they are indexed. Their order is checked too, by
    // position and not by look-up.
    ASSERT_EQ(envelope.members.size(), 3u) << r.out;
    EXPECT_EQ(envelope.members[0].first, "ok");
    EXPECT_EQ(envelope.members[1].first, "command");
    EXPECT_EQ(envelope.members[2].first, "error");
    EXPECT_EQ(envelope.members[0].second, json::Json(false));
    EXPECT_EQ(envelope.find("command")->text, c.command);
    const json::Json& error = *envelope.find("error");
    EXPECT_EQ(error.find("code")->text, c.code);
    EXPECT_EQ(error.find("message")->text, c.message);
    // A row without a hint demands that the member is absent, not that it is empty. The error then
    // has two members, code and message; with a hint it has three.
    if (c.hint) {
        ASSERT_NE(error.find("hint"), nullptr) << r.out;
        EXPECT_EQ(error.find("hint")->text, *c.hint);
        EXPECT_EQ(error.members.size(), 3u);
    } else {
        EXPECT_EQ(error.find("hint"), nullptr) << r.out;
        EXPECT_EQ(error.members.size(), 2u);
    }
}

// Each row becomes a test of its own, with texts compared to the letter. The hints for an unknown
// command fall into three kinds: a close name gets suggestions (versoin gives version), a known
// group with no close name lists its commands (project nosuch), and anything else points to the
// help (zzzzzzzz). Usage errors exit with 2 and missing files with 4. The rows that expect a
// missing file need a.tarvel and hum.wav to be absent where the executable looks for them.
INSTANTIATE_TEST_SUITE_P(
    Table, CliErrors,
    ::testing::Values(
        ErrorCase{{"project"},
                  2,
                  "project",
                  "usage",
                  "Unknown command project",
                  "project commands: new history restore inspect export build set diff validate grid"},
        ErrorCase{{"app"}, 2, "app", "usage", "Unknown command app", "app commands: status undo play stop save"},
        ErrorCase{{"project", "nosuch"},
                  2,
                  "project nosuch",
                  "usage",
                  "Unknown command project nosuch",
                  "project commands: new history restore inspect export build set diff validate grid"},
        ErrorCase{{"project", "inspekt", "a.tarvel"},
                  2,
                  "project inspekt",
                  "usage",
                  "Unknown command project inspekt",
                  "Did you mean: project inspect, project set, project new?"},
        ErrorCase{{"versoin"}, 2, "versoin", "usage", "Unknown command versoin", "Did you mean: version?"},
        ErrorCase{{"zzzzzzzz"}, 2, "zzzzzzzz", "usage", "Unknown command zzzzzzzz", "tarvel help lists the commands"},
        ErrorCase{{"project", "new", "a.tarvel", "--bogus"},
                  2,
                  "project new",
                  "usage",
                  "Unknown option --bogus for project new",
                  "tarvel help project new"},
        ErrorCase{{"project", "new", "a.tarvel", "--nmae", "x"},
                  2,
                  "project new",
                  "usage",
                  "Unknown option --nmae for project new",
                  "Did you mean: --name?"},
        ErrorCase{{"project", "new", "a.tarvel", "--name"},
                  2,
                  "project new",
                  "usage",
                  "--name needs a value (string)",
                  std::nullopt},
        ErrorCase{{"project", "new", "a.tarvel", "--force=yes"},
                  2,
                  "project new",
                  "usage",
                  "--force takes no value",
                  std::nullopt},
        ErrorCase{{"project", "new", "a.tarvel", "--name", "A", "--name", "A"},
                  2,
                  "project new",
                  "usage",
                  "--name given twice",
                  std::nullopt},
        ErrorCase{{"project", "new"},
                  2,
                  "project new",
                  "usage",
                  "Wrong number of arguments for project new",
                  "Usage: tarvel project new OUT [--example INT] [--name STRING] [--force]"},
        ErrorCase{{"project", "set", "song.tarvel"},
                  2,
                  "project set",
                  "usage",
                  "Wrong number of arguments for project set",
                  "Usage: tarvel project set INPUT ASSIGNMENTS... [--track INDEX|NAME] [--pad INT] "
                  "[--out PATH.TARVEL] [--in-place] [--force] [--dry-run]"},
        // An unknown option is reported before a wrong number of positionals.
        ErrorCase{{"project", "set", "--Track", "1"},
                  2,
                  "project set",
                  "usage",
                  "Unknown option --Track for project set",
                  "Did you mean: --track?"},
        ErrorCase{{"version", "extra"},
                  2,
                  "version",
                  "usage",
                  "Wrong number of arguments for version",
                  "Usage: tarvel version"},
        ErrorCase{{"help", "nosuchthing"}, 2, "help", "usage", "No command nosuchthing", std::nullopt},
        ErrorCase{{"help", "project", "nwe"},
                  2,
                  "help",
                  "usage",
                  "No command project nwe",
                  "Did you mean: project new, project set?"},
        ErrorCase{{"guide", "--start"}, 2, "guide", "usage", "No guide --start", "Did you mean: start?"},
        ErrorCase{{"guide", "Start"}, 2, "guide", "usage", "No guide Start", "Did you mean: start?"},
        ErrorCase{{"guide", "qqqqqqqqqqqq"}, 2, "guide", "usage", "No guide qqqqqqqqqqqq", "tarvel guide lists them"},
        // The Macro commands read their input before anything else.
        ErrorCase{{"macro", "list", "a.tarvel"}, 4, "macro list", "not_found", "No such file: a.tarvel", std::nullopt},
        ErrorCase{{"macro", "set", "a.tarvel", "WARMTH", "0.5", "--track", "1", "--dry-run"},
                  4,
                  "macro set",
                  "not_found",
                  "No such file: a.tarvel",
                  std::nullopt},
        // Project commands refuse before they write.
        ErrorCase{{"project", "new", "a.tarvel", "--example", "9"},
                  2,
                  "project new",
                  "usage",
                  "--example must be an integer 0..5, got 9",
                  std::nullopt},
        ErrorCase{{"project", "set", "a.tarvel", "bpm=120", "cutoff=900", "--track", "1", "--dry-run"},
                  4,
                  "project set",
                  "not_found",
                  "No such file: a.tarvel",
                  std::nullopt},
        ErrorCase{{"listen", "a.wav"}, 2, "listen", "usage", "--out is required: the listening folder", std::nullopt},
        ErrorCase{{"phrase", "hum.wav"}, 4, "phrase", "not_found", "No such file: hum.wav", std::nullopt},
        ErrorCase{{"preset", "list", "--role", "boss", "--tag", "MUDDY"},
                  2,
                  "preset list",
                  "usage",
                  "Unknown role boss",
                  "Roles: BASS, LEAD, PAD, KEYS, PLUCK, PERC, TEXTURE, FX"}));

// The result of the look-up is dereferenced directly, so the topic must be one that exists.
std::string guideText(const char* topic) { return cli::findGuide(topic)->text; }

TEST(Cli, BareCommandPrintsTheStartGuideAndALineFeed) {
    // No words at all, and --compact alone: that word is removed before the command is looked at,
    // so both lines come out bare.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--compact"}}) {
        const test::ProcessResult r = runTarvel(args);
        EXPECT_EQ(r.exitCode, 0);
        // The guide is printed as plain text without an envelope, and one line feed is added to
        // the stored text.
        EXPECT_EQ(r.out, guideText("start") + "\n");
    }
}

TEST(Cli, HelpOfProjectNewIsTheWorkedExample) {
    const test::ProcessResult r = runTarvel({"help", "project", "new"});
    EXPECT_EQ(r.exitCode, 0);
    // The whole text is pinned, spacing included. Its first line is the same usage that the
    // wrong-number error gives as its hint, so a change to the command's argument table shows up
    // in both places.
    EXPECT_EQ(r.out,
              "tarvel project new OUT [--example INT] [--name STRING] [--force]\n"
              "\n"
              "Write a new project: blank (four tracks) or a built-in example.\n"
              "\n"
              "  OUT           where to write\n"
              "  --example     example index (tarvel examples)\n"
              "  --name        project name\n"
              "  --force       replace an existing file\n"
              "\n"
              "Output: {wrote, project}\n"
              "\n"
              "Examples:\n"
              "  tarvel project new song.tarvel\n"
              "  tarvel project new demo.tarvel --example 2\n");
    // --help anywhere on a command's line gives the same text.
    EXPECT_EQ(runTarvel({"project", "new", "x.tarvel", "--bogus", "--help"}).out, r.out);
}

TEST(Cli, OverviewHelp) {
    const test::ProcessResult h = runTarvel({"--help"});
    EXPECT_EQ(h.exitCode, 0);
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the output begins with this text. The same idiom is used further down.
    EXPECT_EQ(h.out.rfind("tarvel 0.1.0: Tarvel projects, specs and audio from the command line.\n\n", 0), 0u);
    // The leading line feed ties the match to the start of a line, and the spaces check the column
    // where summaries begin.
    EXPECT_NE(h.out.find("\n  help              Show the commands, or one command's arguments and examples (text).\n"),
              std::string::npos);
    EXPECT_NE(h.out.find("\n  preset delete     Delete one of your Presets"), std::string::npos);
    // Four ways lead to the same overview: --help, -h with any word after it, help alone, and help
    // asked about itself.
    EXPECT_EQ(runTarvel({"-h", "whatever"}).out, h.out);
    EXPECT_EQ(runTarvel({"help"}).out, h.out);
    EXPECT_EQ(runTarvel({"help", "help"}).out, h.out);
}

// The registry entry of this command has no handler, so the runner answers with its help text and
// exit code 0 instead of starting anything.
TEST(Cli, McpServeThroughTheRunnerPrintsItsHelp) {
    // The --compact in front must neither hide the command's name nor alter the text, which is not
    // JSON.
    const test::ProcessResult a = runTarvel({"--compact", "mcp", "serve"});
    const test::ProcessResult b = runTarvel({"mcp", "serve", "--help"});
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_EQ(b.exitCode, 0);
    EXPECT_EQ(a.out.rfind("tarvel mcp serve\n\nServe the tarvel commands", 0), 0u) << a.out;
    EXPECT_EQ(a.out, b.out);
}

TEST(Cli, Guides) {
    const test::ProcessResult list = runTarvel({"guide"});
    EXPECT_EQ(list.exitCode, 0);
    // Only the heading and the first two topics are matched word for word, so the order at the top
    // is fixed while later summaries may change.
    EXPECT_EQ(list.out.rfind("Guides for agents (tarvel guide TOPIC):\n"
                             "  start       Start here: what each tool is for, and how good recreations were made\n"
                             "  rules       The rules every agent follows (AGENTS.md)\n",
                             0),
              0u);
    // Counting line feeds pins the length of the list, so a guide added or removed has to be
    // reflected here.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 10);
    EXPECT_EQ(runTarvel({"guide", "skill"}).out, guideText("skill"));
    // Words after the topic are ignored, not refused as they are for version.
    EXPECT_EQ(runTarvel({"guide", "rules", "ignored"}).out, guideText("rules"));
    // Asking for help wins over the topic: the usage of the command is printed, not the start
    // guide.
    EXPECT_EQ(runTarvel({"guide", "start", "--help"}).out.rfind("tarvel guide [TOPIC]\n", 0), 0u);
}

TEST(Cli, Version) {
    const test::ProcessResult r = runTarvel({"version"});
    EXPECT_EQ(r.exitCode, 0);
    const json::Json envelope = json::parse(r.out);
    // A successful envelope has three members like a failed one, with data standing where error
    // would be.
    ASSERT_EQ(envelope.members.size(), 3u);
    EXPECT_EQ(envelope.members[2].first, "data");
    const json::Json& data = *envelope.find("data");
    std::vector<std::string> keys;
    // The parsed object keeps its members in the order they were written, so comparing this vector
    // checks the order of the keys as well as their names.
    for (const auto& [key, value] : data.members) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"cli", "format_version", "params", "tracks", "max_pattern_length",
                                              "patterns", "clips", "notes", "markers", "max_song_steps", "engines"}));
    EXPECT_EQ(data.find("cli")->text, "0.1.0");
    EXPECT_EQ(data.find("format_version")->number, 30);
    EXPECT_EQ(data.find("params")->number, 264);
    EXPECT_EQ(data.find("max_song_steps")->number, 1048576);
    EXPECT_EQ(data.find("engines")->items.size(), 11u);
    // Index 10 is the last of the eleven engines, so this also fixes which one ends the list.
    EXPECT_EQ(data.find("engines")->items[10].text, "SAMPLER");
    // The engines array stays on the line of its member.
    EXPECT_NE(r.out.find("    \"engines\": [\"ANALOG\", \"FM\","), std::string::npos);

    // As the first word, --version ignores whatever follows, even a word that looks like an
    // unknown option, whereas the version command refuses extra words.
    EXPECT_EQ(runTarvel({"--version", "a", "--b"}).out, r.out);
    const test::ProcessResult compact = runTarvel({"--version", "x", "--compact"});
    EXPECT_EQ(compact.exitCode, 0);
    // The first line feed is also the last byte, which proves that compact output is one line with
    // a closing line feed.
    EXPECT_EQ(compact.out.find('\n'), compact.out.size() - 1);
    EXPECT_EQ(compact.out.rfind("{\"ok\":true,\"command\":\"version\",\"data\":{\"cli\":\"0.1.0\",", 0), 0u);
    // Comparing the parsed values shows that --compact changes the layout only, not the content.
    EXPECT_EQ(json::parse(compact.out), envelope);
}

TEST(Cli, CommandsListsEveryEntry) {
    const test::ProcessResult r = runTarvel({"commands", "--compact"});
    EXPECT_EQ(r.exitCode, 0);
    // A copy is needed: the parsed document is a temporary that is gone at the end of this
    // statement, and a reference into it would dangle. The references below point into this copy.
    const json::Json data = *json::parse(r.out).find("data");
    const json::Json& commands = *data.find("commands");
    // Asserted because entries up to index 64 are read below.
    ASSERT_EQ(commands.items.size(), 65u);

    const json::Json& help = commands.items[0];
    EXPECT_EQ(help.find("name")->text, "help");
    EXPECT_EQ(help.find("writes")->boolean, false);
    EXPECT_EQ(help.find("output")->text, "text");
    std::string arg;
    // Writing the part back to text checks member names, their order and the escaped quotes in one
    // comparison.
    json::write(arg, *help.find("args"));
    EXPECT_EQ(arg, R"([{"name":"command","kind":"positional","type":"string","required":false,)"
                   R"("help":"command name, e.g. \"project export\""}])");
    std::string examples;
    json::write(examples, *help.find("examples"));
    EXPECT_EQ(examples, R"(["tarvel help","tarvel help project set"])");
    // A command without arguments still carries an args member, as an empty array, so readers need
    // not test for its absence.
    EXPECT_EQ(commands.items[2].find("args")->items.size(), 0u);
    EXPECT_EQ(commands.items[64].find("name")->text, "preset delete");

    int repeatable = 0, writes = 0;
    for (const json::Json& command : commands.items) {
        // Adding the boolean counts 1 for each command that writes.
        writes += command.find("writes")->boolean;
        if (command.find("name")->text == "session record") {
            EXPECT_TRUE(command.find("writes")->boolean);
        }
        for (const json::Json& a : command.find("args")->items) {
            // The member appears only on arguments that are repeatable; where it is absent the
            // argument may be given once. A written false would fail here.
            if (const json::Json* rep = a.find("repeatable")) {
                EXPECT_TRUE(rep->boolean);
                ++repeatable;
            }
            // The listing keeps the rule of the tables: a flag has an empty type, not a missing
            // one.
            if (a.find("kind")->text == "flag") {
                EXPECT_EQ(a.find("type")->text, "");
            }
        }
    }
    // The same 31 that the registry test counts in the tables, so the listing loses no mark on the
    // way out.
    EXPECT_EQ(writes, 31);
    EXPECT_GT(repeatable, 0);

    std::string exitCodes;
    json::write(exitCodes, *data.find("exit_codes"));
    // The codes are member names and therefore strings, in rising order. The error table above
    // relies on 2 for usage and 4 for files.
    EXPECT_EQ(exitCodes, R"({"0":"ok","1":"internal error","2":"usage","3":"invalid input","4":"file problem"})");
}

TEST(Cli, CompactRemovedWherever) {
    // "--compact" where an option's value would stand is removed too, so the option lacks its value.
    const test::ProcessResult r = runTarvel({"project", "new", "a.tarvel", "--name", "--compact"});
    EXPECT_EQ(r.exitCode, 2);
    // The raw string needs its own delimiter x, because the message contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early. The envelope is on one line,
    // so the removed word still took effect on the layout.
    EXPECT_EQ(
        r.out,
        R"x({"ok":false,"command":"project new","error":{"code":"usage","message":"--name needs a value (string)"}})x"
        "\n");
}

}  // namespace cli_process_test
}  // namespace kelvo
