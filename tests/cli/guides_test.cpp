// The built-in guides: printed by the real `tarvel`, embedded from docs/guides, and naming only real
// commands, options, parameter keys and factory Presets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/core/command.h"
#include "cli/reference/guides.h"
#include "cli/sessions/session_status.h"
#include "model/registry.h"
#include "registered.h"
#include "sound/factory_presets.h"
#include "support/run_process.h"
#include "support/unique_folder.h"

namespace kelvo {
namespace guides_test {

namespace fs = std::filesystem;
using test::runTarvel;

// Checks the guides in three ways: against the Markdown files they come from, against the output
// of the real program, and against the registries of commands, parameters and factory Presets.
// quoted() splits a guide into inline spans and fenced blocks, commandLines() picks the command
// lines out of both, and checkCommandLine() answers with a problem as text or with an empty
// string. The lookups read registries, so tests that use them call ensureRegistered() first. Tests
// that scan the texts also count what they found, since a scan that finds nothing would otherwise
// pass.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line feed at the end adds no empty last line, but an empty line in the middle is kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// What a guide quotes: inline code spans outside fenced blocks, and the lines of fenced blocks.
struct Quoted {
    // Spans are kept without their backticks and only from lines outside fenced blocks.
    std::vector<std::string> spans;
    std::vector<std::string> blockLines;
    std::vector<std::string> blocks;  // each fenced block whole, after its info word
    // Goes in step with blocks: the info word is added when a fence opens and the block when it
    // closes, so index i means the same block in both.
    std::vector<std::string> blockInfos;
};

Quoted quoted(const std::string& text) {
    Quoted q;
    bool inBlock = false;
    std::string block;
    for (const std::string& line : lines(text)) {
        // A fence counts only at the very start of a line, and the same test opens and closes it.
        if (line.rfind("```", 0) == 0) {
            if (inBlock) {
                q.blocks.push_back(block);
            } else {
                // Takes what follows the three backticks: "sh" from an sh block, an empty string
                // from a bare fence.
                q.blockInfos.push_back(line.substr(3));
                block.clear();
            }
            inBlock = !inBlock;
            continue;
        }
        if (inBlock) {
            q.blockLines.push_back(line);
            block += line + "\n";
            continue;
        }
        // Pairs backticks from left to right within one line, so "use `a` or `b`" gives a and b. A
        // backtick without a partner ends the line's scan, and a span never runs on into the next
        // line.
        for (std::size_t open = line.find('`'); open != std::string::npos;) {
            const std::size_t close = line.find('`', open + 1);
            if (close == std::string::npos) break;
            q.spans.push_back(line.substr(open + 1, close - open - 1));
            open = line.find('`', close + 1);
        }
    }
    // Checked here so that each test that goes through quoted() reports an open fence, whose text
    // would be missing from blocks.
    EXPECT_FALSE(inBlock) << "a fenced block is never closed";
    return q;
}

// Every command line a guide quotes: spans that begin with "tarvel ", and in fenced blocks each
// "tarvel " to the end of its line or comment.
std::vector<std::string> commandLines(const std::string& text) {
    const Quoted q = quoted(text);
    std::vector<std::string> out;
    // The blank after the word keeps out longer words that merely begin with it; the bare name is
    // let through on its own.
    for (const std::string& span : q.spans)
        if (span == "tarvel" || span.rfind("tarvel ", 0) == 0) out.push_back(span);
    for (const std::string& line : q.blockLines) {
        for (std::size_t at = line.find("tarvel "); at != std::string::npos; at = line.find("tarvel ", at + 1)) {
            // Skips a file name such as "song.tarvel " in the middle of a line: the word has to
            // stand at the start or after a blank.
            if (at > 0 && line[at - 1] != ' ') continue;
            std::string command = line.substr(at);
            // Cuts a shell comment off: "tarvel render a.tarvel b.wav # listen" ends after b.wav.
            // A # without a blank before it stays part of the command.
            if (const std::size_t comment = command.find(" #"); comment != std::string::npos) command.resize(comment);
            out.push_back(command);
            // One command is taken from a line, and later file names that end in the same word are
            // not looked at.
            break;
        }
    }
    return out;
}

bool isCommand(const std::string& name) { return cli::findCommand(name) != nullptr; }

// The added blank makes the match end at a whole word: "project" is a group because of "project
// set", while "proj" is not.
bool isGroup(const std::string& word) {
    for (const std::string& name : cli::commandNames())
        if (name.rfind(word + " ", 0) == 0) return true;
    return false;
}

// The problems of one quoted command line, empty when it names a real command and real options.
std::string checkCommandLine(const std::string& line) {
    // Brackets only mark optional parts in a usage line, so "[--track" is checked as "--track",
    // and a word made of brackets alone is dropped.
    std::vector<std::string> tokens;
    for (std::string word : words(line)) {
        std::erase_if(word, [](char c) { return c == '[' || c == ']' || c == '(' || c == ')'; });
        if (!word.empty()) tokens.push_back(word);
    }
    if (tokens.size() < 2) return "";  // the bare command
    std::vector<const cli::Command*> commands;
    // Index of the first token after the command's name: 2 for a name of one word, 3 for a name of
    // two.
    std::size_t rest = 2;
    // In "tarvel app status | play" the bar is token 3. Without this test "app status" would match
    // as a whole name and "play" would go unchecked.
    const bool alternatives = tokens.size() > 3 && tokens[3] == "|";
    // Names of two words are tried first, so that the second word is not taken for an argument of
    // a command with a one-word name.
    if (!alternatives && tokens.size() > 2 && isCommand(tokens[1] + " " + tokens[2])) {
        commands.push_back(cli::findCommand(tokens[1] + " " + tokens[2]));
        rest = 3;
    } else if (isCommand(tokens[1])) {
        commands.push_back(cli::findCommand(tokens[1]));
    } else if (isGroup(tokens[1])) {
        // "tarvel app status | play | stop": every alternative is a command of the group.
        for (rest = 2; rest < tokens.size(); ++rest) {
            if (tokens[rest] == "|") continue;
            // The first option ends the list of alternatives and leaves rest pointing at it for
            // the option check below.
            if (tokens[rest].rfind("--", 0) == 0) break;
            const std::string name = tokens[1] + " " + tokens[rest];
            if (!isCommand(name)) return "no command " + name;
            commands.push_back(cli::findCommand(name));
        }
    } else {
        return "no command " + tokens[1];
    }
    // TOPIC is the placeholder of the usage line and passes; any other word after guide has to be
    // a real topic.
    if (commands.front()->name == "guide" && rest < tokens.size() && cli::findGuide(tokens[rest]) == nullptr &&
        tokens[rest] != "TOPIC")
        return "no guide " + tokens[rest];
    // Only tokens that begin with -- are checked. Option values and positional arguments pass
    // unseen.
    for (std::size_t i = rest; i < tokens.size(); ++i) {
        std::string option = tokens[i];
        if (option.rfind("--", 0) != 0 || option == "--") continue;
        option = option.substr(2);
        // Drops what clings to the name: "--per-bar." becomes per-bar, and "--cli|--skills" is
        // checked as cli alone.
        if (const std::size_t end = option.find_first_of("=,.;:`|"); end != std::string::npos) option.resize(end);
        // compact is accepted after any command without a look at its arguments.
        if (option.empty() || option == "compact") continue;
        // With alternatives every command has to know the option, not just one of them.
        for (const cli::Command* command : commands) {
            bool known = false;
            for (const cli::ArgSpec& arg : command->args)
                if (arg.kind != cli::ArgSpec::Positional && option == arg.name) known = true;
            if (!known) return command->name + " has no option --" + option;
        }
    }
    return "";
}

// Names in backticks that look like parameter keys but are something else: spec fields, JSON
// members of command results, measures and session files.
const std::set<std::string> kNotParameters = {
    // spec fields
    "name",
    "project",
    "tracks",
    "pads",
    "patterns",
    "clips",
    "lanes",
    "master_lanes",
    "markers",
    "buses",
    "index",
    "kind",
    "engine_defaults",
    "preset",
    "preset_name",
    "params",
    "macros",
    "pins",
    "id",
    "length",
    "notes",
    "locks",
    "track",
    "at",
    "pattern",
    "offset",
    "repeats",
    "step",
    "pitch",
    "pad",
    "velocity",
    "nudge",
    "slide",
    "accent",
    "ratchet",
    "chance",
    "target",
    "value",
    "value01",
    "lane",
    "points",
    "bus",
    "polarity",
    "targets",
    "key",
    "amount",
    "amount_down",
    "window",
    "enabled",
    "scenes",
    "song",
    "fx1_preset",
    "fx2_preset",
    "flags",
    // result members and measures
    "changes",
    "revision",
    "conflict",
    "read_first",
    "next",
    "song_steps",
    "to",
    "bus_targets",
    "loop_bars",
    "bar1_confidence",
    "low",
    "mid",
    "sub",
    "bass",
    "low_mid",
    "high_mid",
    "presence",
    "air",
    "centroid_hz",
    "crest_db",
    "lra_lu",
    "peak_dbfs",
    "flatness_db",
    "side_mid_db",
    "side_mid_db_by_band",
    "level_db",
    "loudness_lu",
    "lossy_reference",
    "best_effort",
    "tool_missing",
    "rhythm",
    "onset_f1",
    "onsets_missing",
    "onsets_per_s",
    "spectral_balance",
    "envelope",
    "centroid_pct",
    "bands_db",
    "null",
    "tarvel",
};

// Compares the output of a real process with the text linked into this test, byte for byte. The
// floor of 2500 bytes and the search for the placeholder sentence catch a guide that exists only
// as a stub.
TEST(Guides, EveryGuidePrintsItsWrittenText) {
    for (const cli::Guide& guide : cli::guides()) {
        SCOPED_TRACE(guide.topic);
        const test::ProcessResult r = runTarvel({"guide", guide.topic});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, guide.text);
        EXPECT_EQ(r.out.find("not written yet"), std::string::npos);
        EXPECT_GT(r.out.size(), 2500u);
    }
}

// The set comparison fails in both directions, for a file without a guide and for a guide without
// a file. The comparison of the texts catches an embedded copy that no longer matches its file.
TEST(Guides, TheTextsAreTheMarkdownFilesOfTheTree) {
    const fs::path folder = fs::path(TARVEL_SOURCE_DIR) / "docs" / "guides";
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".md") files.insert(entry.path().stem().string());
    std::set<std::string> topics;
    for (const cli::Guide& guide : cli::guides()) {
        topics.insert(guide.topic);
        EXPECT_EQ(readFile(folder / (std::string(guide.topic) + ".md")), guide.text) << guide.topic;
    }
    EXPECT_EQ(files, topics);
}

// The expected titles are listed here by topic, so a new title has to be entered here as well.
TEST(Guides, EachTextHasItsTitleAsTheOnlyTopHeadingAndEndsWithOneLineFeed) {
    const std::vector<std::pair<std::string, std::string>> titles = {
        {"start", "Tarvel: start here"},
        {"rules", "Tarvel projects: rules for coding agents"},
        {"skill", "Tarvel"},
        {"recreate", "Recreating a reference track"},
        {"edit", "Editing a project on request"},
        {"critique", "Critiquing a mix"},
        {"techniques", "Techniques that made recreations work"},
        {"vocabulary", "Sound words → measures → parameters"},
        {"spec", "Editing specs"},
    };
    for (const auto& [topic, title] : titles) {
        SCOPED_TRACE(topic);
        const cli::Guide* guide = cli::findGuide(topic);
        ASSERT_NE(guide, nullptr);
        const std::string text = guide->text;
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.back(), '\n');
        // Together with the line above: the last character is a line feed and the one before it is
        // not.
        EXPECT_NE(text[text.size() - 2], '\n');
        std::vector<std::string> top;
        bool inBlock = false;
        // The skill guide is the one text that opens with front matter, which may not be read as
        // body text.
        bool inFront = topic == "skill";
        std::vector<std::string> all = lines(text);
        if (inFront) {
            EXPECT_EQ(all.front(), "---");
        }
        for (std::size_t i = inFront ? 1 : 0; i < all.size(); ++i) {
            if (inFront) {
                if (all[i] == "---") inFront = false;
                continue;
            }
            // Inside a fenced block a line that begins with "# " is a shell comment, not a
            // heading.
            if (all[i].rfind("```", 0) == 0) inBlock = !inBlock;
            if (!inBlock && all[i].rfind("# ", 0) == 0) top.push_back(all[i].substr(2));
        }
        // Comparing whole lists covers three cases at once: no heading, a second heading and a
        // wrong title.
        EXPECT_EQ(top, std::vector<std::string>{title});
    }
    const std::string skill = cli::findGuide("skill")->text;
    EXPECT_EQ(skill.rfind("---\nname: tarvel\ndescription: ", 0), 0u);
}

// A fence without an info word fails too, as it gives an empty string.
TEST(Guides, FencedBlocksAreMarkedShOrJson) {
    for (const cli::Guide& guide : cli::guides())
        for (const std::string& info : quoted(guide.text).blockInfos)
            EXPECT_TRUE(info == "sh" || info == "json") << guide.topic << ": ```" << info;
}

TEST(Guides, EveryTechniqueSaysWhenHowAndWhatToCheck) {
    const std::string text = cli::findGuide("techniques")->text;
    std::vector<std::string> sections;
    // Walks from one level-three heading to the next. The line feed in the search text ties the
    // match to the start of a line.
    for (std::size_t at = text.find("\n### "); at != std::string::npos;) {
        const std::size_t next = text.find("\n### ", at + 1);
        // A section ends at the next heading of level three or two, whichever comes first. npos is
        // the largest value, so min ignores a heading that is not found.
        const std::size_t end = std::min(next, text.find("\n## ", at + 1));
        sections.push_back(text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        // Goes on at the next level-three heading rather than at the end, so an introduction under
        // a level-two heading belongs to no section.
        at = next;
    }
    EXPECT_GE(sections.size(), 40u);
    for (const std::string& section : sections) {
        // Skips the four characters "### " and stops before the line feed.
        const std::string name = section.substr(4, section.find('\n') - 4);
        const std::size_t use = section.find("\n**Use when:**");
        const std::size_t how = section.find("\n**In Tarvel:**");
        const std::size_t check = section.find("\n**Check:**");
        EXPECT_NE(use, std::string::npos) << name;
        // The order check also catches a missing middle part: how is then npos, which is not less
        // than check. A missing last part passes the comparison, so it is tested on its own.
        EXPECT_LT(use, how) << name;
        EXPECT_LT(how, check) << name;
        EXPECT_NE(check, std::string::npos) << name;
    }
}

TEST(Guides, QuotedCommandLinesNameRealCommandsAndOptions) {
    test::ensureRegistered();
    int checked = 0;
    for (const cli::Guide& guide : cli::guides()) {
        for (const std::string& line : commandLines(guide.text)) {
            ++checked;
            EXPECT_EQ(checkCommandLine(line), "") << guide.topic << ": " << line;
        }
    }
    // Fails if the extraction goes quiet, for instance after a change to how guides write
    // commands.
    EXPECT_GT(checked, 200);
}

// Shows that the checker can fail, without which the empty answers of the test above would mean
// little. "project sett" is read as a group with an unknown member, and "compare REF PROJECT" as a
// one-word command with placeholders.
TEST(Guides, TheCommandLineCheckCatchesWrongNames) {
    test::ensureRegistered();
    EXPECT_EQ(checkCommandLine("tarvel project sett a.tarvel"), "no command project sett");
    EXPECT_EQ(checkCommandLine("tarvel analyse a.wav"), "no command analyse");
    EXPECT_EQ(checkCommandLine("tarvel render a.tarvel b.wav --stem x"), "render has no option --stem");
    EXPECT_EQ(checkCommandLine("tarvel app status | play | jump"), "no command app jump");
    EXPECT_EQ(checkCommandLine("tarvel guide recipes"), "no guide recipes");
    EXPECT_EQ(checkCommandLine("tarvel compare REF PROJECT --per-bar"), "");
}

// With no separator installed there are no stems: the parts stage still says how to measure a part
// from the mix, with options its commands take.
TEST(Guides, PartsWorkSaysHowToGoOnWithoutStems) {
    test::ensureRegistered();
    const std::string work = cli::stageWorkText("parts");
    EXPECT_NE(work.find("Without stems (separate answers tool_missing)"), std::string::npos) << work;
    // These lines are literals of this test, checked for command and option names only.
    for (const char* line : {"tarvel character REFERENCE --from 9 --bars 4", "tarvel partials REFERENCE --time 1..2",
                             "tarvel character PROJECT --track 1",
                             "tarvel compare REFERENCE PROJECT --range 0:64 --per-bar"})
        EXPECT_EQ(checkCommandLine(line), "") << line;
}

TEST(Guides, ParameterKeysInBackticksAreInTheRegistry) {
    test::ensureRegistered();
    int keys = 0;
    for (const cli::Guide& guide : cli::guides()) {
        for (const std::string& span : quoted(guide.text).spans) {
            // An assignment is checked by its key: "cutoff=500" gives cutoff, and a span without =
            // stays whole.
            std::string key = span.substr(0, span.find('='));
            // The cast matters because islower is undefined for a negative char, which a byte of a
            // UTF-8 character can be.
            if (key.empty() || !std::islower(static_cast<unsigned char>(key[0]))) continue;
            // Only lower-case letters, digits and underscores make a key. Paths, options and
            // phrases with blanks fall out here.
            if (!std::all_of(key.begin(), key.end(), [](char c) {
                    return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
                           c == '_';
                }))
                continue;
            if (kNotParameters.count(key) || isCommand(key)) continue;  // `compare` is a command
            ++keys;
            EXPECT_NE(param::find(key.c_str()), nullptr) << guide.topic << ": `" << span << "`";
        }
    }
    EXPECT_GT(keys, 300);
}

TEST(Guides, FactoryPresetsNamedExist) {
    int named = 0;
    // The spelling counts: one blank after the colon, as the guides' JSON has it. Another spacing
    // would not be found.
    const std::string member = "\"preset\": \"";
    for (const cli::Guide& guide : cli::guides()) {
        const std::string text = guide.text;
        for (std::size_t at = text.find(member); at != std::string::npos; at = text.find(member, at + 1)) {
            const std::size_t begin = at + member.size();
            const std::string name = text.substr(begin, text.find('"', begin) - begin);
            ++named;
            EXPECT_NE(preset::findFactory(name), nullptr) << guide.topic << ": " << name;
        }
    }
    // The spec guide names its two examples in prose as ("GLASS", "TIDE PAD").
    for (const char* name : {"GLASS", "TIDE PAD"}) {
        EXPECT_NE(std::string(cli::findGuide("spec")->text).find(std::string("\"") + name + "\""), std::string::npos);
        EXPECT_NE(preset::findFactory(name), nullptr) << name;
    }
    EXPECT_GE(named, 1);
}

TEST(Guides, TheSpecGuidesShapeBlockBuilds) {
    const std::string text = cli::findGuide("spec")->text;
    const Quoted q = quoted(text);
    ASSERT_FALSE(q.blocks.empty());
    std::string shape;
    // Takes the first json block of the guide. The markers check below stops the test when some
    // other block has moved to the front.
    for (std::size_t i = 0; i < q.blocks.size(); ++i)
        if (q.blockInfos[i] == "json") {
            shape = q.blocks[i];
            break;
        }
    ASSERT_NE(shape.find("\"markers\""), std::string::npos);
    const fs::path dir = test::uniqueFolder("tarvel-guides-");
    fs::create_directories(dir);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the next process reads it.
    std::ofstream(dir / "shape.json", std::ios::binary) << shape;
    const test::ProcessResult r =
        runTarvel({"project", "build", (dir / "shape.json").string(), (dir / "shape.tarvel").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(dir / "shape.tarvel"));
    const test::ProcessResult inspect = runTarvel({"project", "inspect", (dir / "shape.tarvel").string()});
    EXPECT_EQ(inspect.exitCode, 0) << inspect.out;
    // The built file has to be readable again, with BREAK still in what inspect prints.
    EXPECT_NE(inspect.out.find("BREAK"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace guides_test
}  // namespace kelvo
