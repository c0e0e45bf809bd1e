// Help texts rendered from the registry, and the guides table.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/core/help_text.h"
#include "cli/core/shared_routines.h"
#include "cli/reference/guides.h"
#include "registered.h"

namespace kelvo::cli {
namespace help_text_test {

// Renders help texts in process from the command registry and compares them with literal text, so
// wording, order and column widths are all pinned. help() registers the commands, looks one up by
// name and renders it; a null command gives the overview of the whole program. The last test pins
// the table of guides: its order, the place of the titles and the lookup by topic. A deliberate
// change of wording has to be repeated here.
std::string help(const std::string& name) {
    test::ensureRegistered();
    return helpText(findCommand(name));
}

// A text without a line feed is returned whole, as find then gives npos.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(HelpText, UsageLines) {
    EXPECT_EQ(firstLine(help("agents install")),
              "tarvel agents install [--cli] [--skills] [--mcp claude|codex...] [--bin DIR] [--home DIR] [--force] "
              "[--dry-run]");
    // 69 is the length of the expected text, so the options after --pattern may change freely.
    // When this text changes, the number has to follow.
    EXPECT_EQ(firstLine(help("phrase")).substr(0, 69),
              "tarvel phrase INPUT [PROJECT] [--track INDEX|NAME|NEW] [--pattern ID]");
    // Words compared as typed are shown as typed; placeholders and words taken in any case in capitals.
    const struct {
        const char* command;
        const char* token;
    } tokens[] = {
        {"phrase", "[--timing 1/16|1/8|expressive]"}, {"phrase", "[--track INDEX|NAME|NEW]"},
        {"params", "[--scope project|track|pad]"},    {"params", "[--applies drums|melodic]"},
        {"separate", "[--device cpu|mps|cuda]"},      {"session record", "--stage analysis|draft|parts|details"},
    };
    // Looks only in the usage line, so the same words further down in the help do not count.
    for (const auto& t : tokens) EXPECT_NE(firstLine(help(t.command)).find(t.token), std::string::npos) << t.token;
    EXPECT_NE(
        help("macro map").find("KEY AMOUNT [--down NUMBER|×N] [--window A..B] [--pad INT] --track INDEX|NAME [--out"),
        std::string::npos);
    EXPECT_NE(help("macro map").find("[--down NUMBER|×N]"), std::string::npos);
    test::ensureRegistered();
    for (const Command& command : commandRegistry()) {
        const std::string line = firstLine(helpText(&command));
        // A blank at the end would mean that an empty argument had left its separator behind.
        EXPECT_NE(line.back(), ' ') << command.name;
        EXPECT_EQ(line.rfind("tarvel " + command.name, 0), 0u);
    }
}

// The stages appear twice, as choices in the usage line and in an example.
TEST(HelpText, SessionRecordNamesTheSessionsOwnStages) {
    const std::string text = help("session record");
    EXPECT_NE(text.find("--stage analysis|draft|parts|details [--note TEXT]"), std::string::npos);
    EXPECT_NE(text.find("--stage draft --note"), std::string::npos);
}

// Compares the whole text, which shows that nothing stands between the summary and the output when
// a command takes no arguments.
TEST(HelpText, ACommandWithoutArguments) {
    EXPECT_EQ(help("version"),
              "tarvel version\n\nVersions of the CLI, the project format and the model, with the model's limits "
              "(tracks, Pattern length, Patterns, Clips, Notes, Markers, Song steps).\n\nOutput: {cli, "
              "format_version, params, tracks, max_pattern_length, patterns, clips, notes, markers, max_song_steps, "
              "engines}\n\nExamples:\n  tarvel version\n");
}

// ASSIGNMENTS has 11 characters and is padded with three blanks. Labels that fill the column, from
// the 14 characters of --keep-silence up, get a single blank instead of running into their
// description.
TEST(HelpText, LongLabelsGetOneBlank) {
    EXPECT_NE(help("project build").find("\n  --if-revision @app: refuse"), std::string::npos);
    EXPECT_NE(help("phrase").find("\n  --skip-uncertain leave out"), std::string::npos);
    EXPECT_NE(help("sample import").find("\n  --keep-silence do not trim"), std::string::npos);
    EXPECT_NE(help("project set").find("\n  ASSIGNMENTS   values in"), std::string::npos);
}

TEST(HelpText, OverviewListsEveryCommand) {
    test::ensureRegistered();
    const std::string text = helpText(nullptr);
    EXPECT_EQ(text.back(), '\n');
    // Descriptions begin 18 characters after the start of the name: help is followed by 14 blanks,
    // mcp serve by 9 and preset families by 3.
    EXPECT_NE(text.find("\n\nCommands:\n  help              Show"), std::string::npos);
    EXPECT_NE(text.find("\n  mcp serve         Serve"), std::string::npos);
    EXPECT_NE(text.find("\n  preset families   The Preset"), std::string::npos);
    const std::string closing =
        "\n\ntarvel help COMMAND shows a command's arguments and examples; tarvel commands lists them as JSON. "
        "Start with `tarvel guide start`.\n";
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
    // The number of line feeds is exact, so a line added to or dropped from the overview fails
    // here until the sum is adjusted.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 65 + 8);
}

TEST(Guides, Table) {
    const std::vector<std::string> expected{"start",    "rules",      "skill",      "recreate", "edit",
                                            "critique", "techniques", "vocabulary", "spec"};
    // Stops the test on a wrong size, because the loop uses one index for both lists.
    ASSERT_EQ(guides().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Guide& guide = guides()[i];
        SCOPED_TRACE(guide.topic);
        EXPECT_EQ(guide.topic, expected[i]);
        EXPECT_LT(std::string(guide.topic).size(), 12u);
        const std::string text = guide.text;
        EXPECT_EQ(text.back(), '\n');
        EXPECT_NE(text.substr(text.size() - 2), "\n\n");
        // The skill guide opens with its front matter, the title right after it.
        const std::size_t title = guide.topic == std::string("skill") ? text.find("\n---\n\n# ") + 6 : 0;
        // rfind looks backwards from title and answers title only when the heading begins right
        // there.
        EXPECT_EQ(text.rfind("# ", title), title);
        // No second top heading may follow. Fenced blocks are not skipped here, so a comment line
        // that begins with "# " inside one fails as well.
        EXPECT_EQ(text.find("\n# ", title), std::string::npos);
        // Compares two truth values: each guide but rules has its path under skills/tarvel/, and
        // rules must not.
        EXPECT_EQ(std::string(guide.skillPath).rfind("skills/tarvel/", 0) == 0, guide.topic != std::string("rules"));
    }
    // Topics are matched with their case, so a capital letter finds nothing.
    EXPECT_EQ(findGuide("Start"), nullptr);
    EXPECT_EQ(rulesGuide(), findGuide("rules")->text);
    EXPECT_EQ(rulesGuide().rfind("# Tarvel projects: rules for coding agents\n", 0), 0u);
    EXPECT_EQ(std::string(findGuide("start")->text).rfind("# Tarvel: start here\n", 0), 0u);
    EXPECT_EQ(std::string(findGuide("skill")->text).rfind("---\nname: tarvel\n", 0), 0u);
}

}  // namespace help_text_test
}  // namespace kelvo::cli
