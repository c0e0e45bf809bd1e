// The argument parser against the real argument tables, and the registry look-ups.
#include <gtest/gtest.h>

#include "cli/core/arg_parser.h"
#include "cli/core/command_table.h"
#include "cli/core/failure.h"
#include "registered.h"

namespace kelvo::cli {
namespace arg_parser_test {

// Registering comes first so that the look-up goes to the finished registry. A name that is not
// there throws with the name in the text instead of dereferencing null, and the reference returned
// is to the found command itself, not a copy.
const Command& entry(const std::string& name) {
    test::ensureRegistered();
    const Command* command = findCommand(name);
    if (!command) throw std::logic_error("no command " + name);
    return *command;
}

// Returns the failure by value, so callers can compare its code, hint and text after the parse has
// unwound. If the words parse after all, the test is marked failed but goes on with a blank
// failure whose exit code is 0. An unknown command name throws std::logic_error from entry, which
// this catch does not take.
Failure parseFailure(const std::string& name, const std::vector<std::string>& words) {
    try {
        parseArgs(entry(name), words);
    } catch (const Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "parsed";
    return Failure("", "", "", 0);
}

TEST(ArgParser, ValuesInOneWordOrTwo) {
    // The value contains equals signs of its own: in the one-word form only the first one
    // separates name from value, so --name=X=Y=Z must give X=Y=Z, the same as two words.
    const Args two = parseArgs(entry("project new"), {"a.tarvel", "--name", "X=Y=Z"});
    const Args one = parseArgs(entry("project new"), {"a.tarvel", "--name=X=Y=Z"});
    EXPECT_EQ(two.options, one.options);
    EXPECT_EQ(two.lists, one.lists);
    EXPECT_EQ(one.options.at("name"), "X=Y=Z");
    // Nothing after the equals sign is an empty value that is stored, not a missing one; at()
    // would throw if the option had been left out.
    EXPECT_EQ(parseArgs(entry("project new"), {"a.tarvel", "--name="}).options.at("name"), "");
    EXPECT_EQ(optionValue(one, "name", "fallback"), "X=Y=Z");
    // The option was not given on this line, so the fallback comes back.
    EXPECT_EQ(optionValue(one, "example", "fallback"), "fallback");
}

TEST(ArgParser, AnOptionTakesTheNextWordWhateverItIs) {
    // --out consumes --force as its value, so the word never reaches the flags. A path that looks
    // like an option is therefore taken as a path.
    const Args args = parseArgs(entry("project set"), {"a.tarvel", "bpm=1", "--out", "--force"});
    EXPECT_EQ(args.options.at("out"), "--force");
    EXPECT_TRUE(args.flags.empty());
}

TEST(ArgParser, RepeatableOptionsKeepEveryValue) {
    // Both spellings are mixed on purpose. The options map ends with the last value, LONG, while
    // the list holds all three in the order typed.
    const Args args = parseArgs(entry("preset list"), {"--tag", "DARK", "--tag", "SOFT", "--tag=LONG"});
    EXPECT_EQ(args.options.at("tag"), "LONG");
    EXPECT_EQ(args.lists.at("tag"), (std::vector<std::string>{"DARK", "SOFT", "LONG"}));
    // A flag given twice is accepted.
    const Args flags = parseArgs(entry("project new"), {"a.tarvel", "--force", "--force"});
    // Flags are keyed by name, so the second --force leaves one entry and raises no error, unlike
    // an option with a value that is not repeatable.
    EXPECT_EQ(flags.flags.size(), 1u);
    EXPECT_TRUE(flags.flags.at("force"));
}

TEST(ArgParser, DashWordsThatArePositionals) {
    // A double dash does not end the options here; it is kept as a positional like -h and -3. The
    // command takes any number of assignments after its input, so five words pass the count.
    const Args args = parseArgs(entry("project set"), {"a.tarvel", "--", "-h", "-3", "x"});
    EXPECT_EQ(args.positionals, (std::vector<std::string>{"a.tarvel", "--", "-h", "-3", "x"}));
}

TEST(ArgParser, PositionalCounts) {
    // Required options are for help and listings only; the handler decides.
    EXPECT_NO_THROW(parseArgs(entry("spectrogram"), {"a.wav"}));
    EXPECT_NO_THROW(parseArgs(entry("phrase"), {"hum.wav"}));
    // The second positional is optional: one or two words pass, and the three words further down
    // are refused.
    EXPECT_NO_THROW(parseArgs(entry("phrase"), {"hum.wav", "song.tarvel"}));
    EXPECT_NO_THROW(parseArgs(entry("project set"), {"a.tarvel", "a=1", "b=2", "c=3", "d=4"}));
    EXPECT_EQ(parseFailure("phrase", {"a", "b", "c"}).what(), std::string("Wrong number of arguments for phrase"));
    // Three positionals are needed and two are given. The hint is the whole usage line, where
    // --track stands without brackets because it is required.
    EXPECT_EQ(parseFailure("macro rename", {"a.tarvel", "OLD"}).hint,
              "Usage: tarvel macro rename INPUT NAME NEW --track INDEX|NAME [--out PATH.TARVEL] [--in-place] "
              "[--force] [--dry-run]");
    // A positional's name typed as an option is unknown.
    EXPECT_EQ(parseFailure("project new", {"--out", "a.tarvel"}).what(),
              std::string("Unknown option --out for project new"));
}

TEST(ArgParser, FailuresAreUsageErrors) {
    // Option names are matched with case, so --Force is unknown, yet it is close enough to bring
    // up --force as the suggestion.
    const Failure f = parseFailure("project new", {"a.tarvel", "--Force"});
    EXPECT_EQ(f.code, "usage");
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_EQ(f.hint, "Did you mean: --force?");
    // The second --role is refused even though it repeats the same value; only options marked
    // repeatable may come twice.
    EXPECT_EQ(parseFailure("preset list", {"--role", "BASS", "--role", "BASS"}).what(),
              std::string("--role given twice"));
    // Here --out is the last word, so there is no next word to take. The message names the
    // expected type from the argument table.
    EXPECT_EQ(parseFailure("project set", {"a.tarvel", "x=1", "--out"}).what(),
              std::string("--out needs a value (path.tarvel)"));
}

// Compares two entries by content, since they may be different objects. Texts are compared as C
// strings, not as pointers, and handlers only by whether one is set. The size assertions leave
// this helper before a loop could index past the shorter list; the calling test carries on.
void expectSameCommand(const Command& a, const Command& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_STREQ(a.summary, b.summary);
    EXPECT_STREQ(a.output, b.output);
    EXPECT_EQ(a.writes, b.writes);
    EXPECT_EQ(static_cast<bool>(a.handler), static_cast<bool>(b.handler));
    ASSERT_EQ(a.examples.size(), b.examples.size());
    for (std::size_t i = 0; i < a.examples.size(); ++i) EXPECT_STREQ(a.examples[i], b.examples[i]);
    ASSERT_EQ(a.args.size(), b.args.size());
    for (std::size_t i = 0; i < a.args.size(); ++i) {
        SCOPED_TRACE(a.args[i].name);
        EXPECT_EQ(a.args[i].kind, b.args[i].kind);
        EXPECT_STREQ(a.args[i].name, b.args[i].name);
        EXPECT_STREQ(a.args[i].type, b.args[i].type);
        EXPECT_EQ(a.args[i].required, b.args[i].required);
        EXPECT_STREQ(a.args[i].help, b.args[i].help);
        EXPECT_EQ(a.args[i].repeatable, b.args[i].repeatable);
        EXPECT_EQ(a.args[i].exactWords, b.args[i].exactWords);
    }
}

// A run finds its command before the registry is made (CTest starts each case in a process of
// its own): made alone, it is the registry's entry, argument rows composed the same, and it stays.
TEST(Registry, ACommandFoundBeforeTheRegistryIsMadeIsItsEntry) {
    // Plain rows, a Macro edit and an audio window composition, commands the runner serves.
    const char* const names[] = {"version", "project inspect", "macro add", "macro set",
                                 "analyze", "spectrogram",     "mcp serve", "help"};
    // These pointers are kept across the registration below and read afterwards, so an entry found
    // early has to stay alive and unchanged.
    std::vector<const Command*> early;
    for (const char* name : names) {
        early.push_back(findCommand(name));
        ASSERT_NE(early.back(), nullptr) << name;
        // A repeated look-up must give the same object, not a second one made for the occasion.
        EXPECT_EQ(findCommand(name), early.back()) << name;
    }
    // A group's first word alone is not a command, before registration as well as after it.
    EXPECT_EQ(findCommand("project"), nullptr);
    EXPECT_EQ(findCommand("zz probe"), nullptr);
    // Every early look-up has to stand above this call; below it they would only test the finished
    // registry.
    test::ensureRegistered();
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        const Command* listed = findCommand(names[i]);
        ASSERT_NE(listed, nullptr);
        expectSameCommand(*early[i], *listed);
    }
    EXPECT_EQ(commandRegistry().size(), 65u);
}

// Names match exactly: the group alone, an empty name, a capital letter and a doubled space all
// find nothing.
TEST(Registry, LookUps) {
    test::ensureRegistered();
    EXPECT_NE(findCommand("project set"), nullptr);
    EXPECT_EQ(findCommand("project"), nullptr);
    EXPECT_EQ(findCommand(""), nullptr);
    EXPECT_EQ(findCommand("Project set"), nullptr);
    EXPECT_EQ(findCommand("project  set"), nullptr);
    const std::vector<std::string> names = commandNames();
    // Asserted, not expected, because the last index read below is 64.
    ASSERT_EQ(names.size(), 65u);
    EXPECT_EQ(names[0], "help");
    EXPECT_EQ(names[8], "project new");
    EXPECT_EQ(names[21], "mcp serve");
    EXPECT_EQ(names[64], "preset delete");
}

// Copies the names into strings so that whole tables can be compared by content and order.
std::vector<std::string> argNames(const std::string& name) {
    std::vector<std::string> out;
    for (const ArgSpec& arg : entry(name).args) out.push_back(arg.name);
    return out;
}

TEST(Registry, EveryDefinitionIsRegisteredOnce) {
    // The three families add up to the registry's size: 19 + 27 + 19 = 65.
    EXPECT_EQ(coreEntries().size(), 19u);
    EXPECT_EQ(projectEntries().size(), 27u);
    EXPECT_EQ(listeningEntries().size(), 19u);
    test::ensureRegistered();
    for (auto family : {coreEntries(), projectEntries(), listeningEntries()})
        for (const EntryDef& def : family) {
            const auto names = commandNames();
            // A count of exactly 1 catches a definition left out as well as one registered twice.
            EXPECT_EQ(std::count(names.begin(), names.end(), def.name), 1) << def.name;
        }
}

TEST(Registry, ComposedTables) {
    // Order counts as well as content, since the vectors are compared element by element.
    EXPECT_EQ(argNames("macro add"), (std::vector<std::string>{"input", "name", "bipolar", "value", "track", "out",
                                                               "in-place", "force", "dry-run"}));
    EXPECT_EQ(argNames("spectrogram"),
              (std::vector<std::string>{"input", "time", "from", "bars", "bpm", "downbeat", "range", "section", "track",
                                        "pad", "library", "out", "vs", "fmin", "fmax", "width", "db-range", "no-grid",
                                        "force"}));
    EXPECT_EQ(argNames("character").size(), 11u);
}

TEST(Registry, EveryTableKeepsTheRules) {
    test::ensureRegistered();
    int handlers = 0, writes = 0;
    for (const Command& command : commandRegistry()) {
        SCOPED_TRACE(command.name);
        handlers += static_cast<bool>(command.handler);
        writes += command.writes;
        EXPECT_GE(command.examples.size(), 1u);
        EXPECT_LE(command.examples.size(), 5u);
        // Both marks start afresh for each command. They enforce the row order: positionals before
        // options, and required positionals before optional ones, so that words can be assigned
        // from left to right.
        bool optionSeen = false, optionalPositionalSeen = false;
        std::vector<std::string> seen;
        for (const ArgSpec& arg : command.args) {
            // The names seen so far are strings, so this compares text, not the addresses of the
            // table's literals.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), arg.name), 0) << arg.name;
            seen.push_back(arg.name);
            if (arg.kind == ArgSpec::Positional) {
                EXPECT_FALSE(optionSeen) << arg.name;
                if (arg.required) EXPECT_FALSE(optionalPositionalSeen) << arg.name;
                else optionalPositionalSeen = true;
            } else {
                optionSeen = true;
            }
            // A flag carries no value, so it has no type and can be neither required nor
            // repeatable; every other row must name a type.
            if (arg.kind == ArgSpec::Flag) {
                EXPECT_STREQ(arg.type, "");
                EXPECT_FALSE(arg.required);
                EXPECT_FALSE(arg.repeatable);
            } else {
                EXPECT_STRNE(arg.type, "") << arg.name;
            }
        }
    }
    // 65 commands less the three without a handler, which are named below.
    EXPECT_EQ(handlers, 62);
    EXPECT_EQ(writes, 31);
    EXPECT_TRUE(entry("session record").writes);  // plan.json and progress.md
    EXPECT_FALSE(entry("help").handler);
    EXPECT_FALSE(entry("guide").handler);
    EXPECT_FALSE(entry("mcp serve").handler);
}

}  // namespace arg_parser_test
}  // namespace kelvo::cli
