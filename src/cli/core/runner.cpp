// The runner: finds the command, serves help and guides, calls handlers and wraps the result.
#include "cli/core/runner.h"

#include <algorithm>
#include <exception>

#include "cli/core/arg_parser.h"
#include "cli/core/command.h"
#include "cli/core/failure.h"
#include "cli/core/help_text.h"
#include "cli/core/json_output.h"
#include "cli/core/run_state.h"
#include "cli/reference/guides.h"
#include "files/spec_error.h"
#include "model/shown_input.h"

namespace kelvo::cli {

namespace {

// Takes one command line from raw words to printed text and an exit code. run() strips its own
// flags, settles on a one-word or two-word command name, then either answers with plain help or
// guide text, or parses the remaining words, calls the handler and puts its result under `data` in
// a JSON envelope. The helpers report trouble by throwing, and run() turns the throw into an error
// envelope. The words below open two-word commands; a family left out gets the plain close-word
// hint from unknownCommand instead of the list of its commands.
constexpr const char* kGroupWords[] = {"project", "app", "agents", "sample", "preset"};

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += words[i];
    }
    return out;
}

std::string guideListing() {
    std::string out = "Guides for agents (tarvel guide TOPIC):\n";
    for (const Guide& guide : guides()) {
        const std::string topic = guide.topic;
        // Pads the topic to twelve columns so that the summaries line up: `rules` gets 7 spaces.
        // The count is unsigned, so a topic must not be longer than twelve bytes.
        out += "  " + topic + std::string(12 - topic.size(), ' ') + guide.summary + "\n";
    }
    return out;
}

std::string serveGuide(const std::vector<std::string>& rest) {
    if (rest.empty()) return guideListing();
    const std::string& topic = rest.front();
    if (const Guide* guide = findGuide(topic)) return guide->text;
    std::vector<std::string> topics;
    for (const Guide& guide : guides()) topics.emplace_back(guide.topic);
    std::string hint = didYouMean(topic, topics);
    if (hint.empty()) hint = "tarvel guide lists them";
    throw usageError("No guide " + shownInput(topic), hint);
}

// Only `help` itself reads `rest`: joined with spaces, it lets `help project build` find a
// two-word name. Any other command is described as a whole, whatever words follow it.
std::string serveHelp(const std::string& name, const Command& entry, const std::vector<std::string>& rest) {
    if (name != "help") return helpText(&entry);
    if (rest.empty()) return helpText(nullptr);
    const std::string words = joined(rest);
    // `help help` gives the overview, as `help` alone does.
    if (words == "help") return helpText(nullptr);
    if (const Command* command = findCommand(words)) return helpText(command);
    throw usageError("No command " + shownInput(words), didYouMean(words, commandNames()));
}

// `name` arrives as the first word alone, because run() found no two-word command. For `project
// biuld` it grows to both words here, and run()'s envelope is updated before the throw so that the
// error names what was typed.
[[noreturn]] void unknownCommand(std::string name, const std::vector<std::string>& args, json::Json& envelope) {
    std::string hint;
    const bool group = std::find(std::begin(kGroupWords), std::end(kGroupWords), name) != std::end(kGroupWords);
    if (group) {
        const std::string word = name;
        if (args.size() >= 2) {
            name = args[0] + " " + args[1];
            envelope.set("command", shownInput(name));
            hint = didYouMean(name, commandNames());
        }
        // Reached with the group word alone, or when no command name is close to the two words:
        // the hint then lists the second words of the family.
        if (hint.empty()) {
            hint = word + " commands:";
            const std::string prefix = word + " ";
            for (const Command& command : commandRegistry())
                if (command.name.compare(0, prefix.size(), prefix) == 0) {
                    hint += ' ';
                    hint.append(command.name, prefix.size());
                }
        }
    } else {
        hint = didYouMean(name, commandNames());
    }
    throw usageError("Unknown command " + shownInput(name), hint.empty() ? "tarvel help lists the commands" : hint);
}

}  // namespace

RunResult run(std::vector<std::string> args) {
    resetRunState();

    // The flag counts anywhere on the line and however often it appears; it is gone before the
    // name and the arguments are read.
    const auto compactEnd = std::remove(args.begin(), args.end(), std::string("--compact"));
    // Compared before the erase, which invalidates `compactEnd`.
    const bool compact = compactEnd != args.end();
    args.erase(compactEnd, args.end());

    if (args.empty()) {
        const Guide* start = findGuide("start");
        return {std::string(start ? start->text : "") + "\n", kExitOk};
    }
    if (args[0] == "--help" || args[0] == "-h") return {helpText(nullptr), kExitOk};
    if (args[0] == "--version") args = {"version"};

    std::string name = args[0];
    std::size_t commandWords = 1;
    // A two-word name wins over a one-word command that has the same first word.
    if (args.size() >= 2 && findCommand(args[0] + " " + args[1])) {
        name = args[0] + " " + args[1];
        commandWords = 2;
    }
    const bool helpAsked = std::find(args.begin(), args.end(), std::string("--help")) != args.end();
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(commandWords), args.end());

    json::Json envelope = json::Json::object();
    envelope.set("ok", true);
    envelope.set("command", shownInput(name));
    int exitCode = kExitOk;
    try {
        const Command* entry = findCommand(name);
        if (!entry) unknownCommand(name, args, envelope);
        // Topic words skip parseArgs; an unknown topic throws out of serveGuide and still ends in
        // the error envelope below.
        if (name == "guide" && !helpAsked) return {serveGuide(rest), kExitOk};
        // A command served elsewhere (mcp serve) still refuses words it does not take.
        if (!helpAsked && name != "help" && !entry->handler) parseArgs(*entry, rest);
        if (helpAsked || name == "help" || !entry->handler) return {serveHelp(name, *entry, rest), kExitOk};
        const Args parsed = parseArgs(*entry, rest);
        json::Json data = entry->handler(parsed);
        envelope.set("data", std::move(data));
    } catch (const Failure& failure) {
        envelope.set("ok", false);
        json::Json error = json::Json::object();
        error.set("code", failure.code);
        error.set("message", failure.what());
        if (!failure.hint.empty()) error.set("hint", failure.hint);
        envelope.set("error", std::move(error));
        exitCode = failure.exitCode;
    } catch (const std::exception& e) {
        envelope.set("ok", false);
        json::Json error = json::Json::object();
        // Any other standard exception has no code or hint of its own, so it is reported as
        // `internal` with its message.
        error.set("code", "internal");
        error.set("message", e.what());
        envelope.set("error", std::move(error));
        exitCode = kExitInternal;
    }
    return {formatJson(envelope, !compact) + "\n", exitCode};
}

}  // namespace kelvo::cli
