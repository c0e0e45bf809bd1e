// The argument parser and the option accessor handlers share.
#include "cli/core/arg_parser.h"

#include <cstring>

#include "cli/core/failure.h"
#include "cli/core/help_text.h"
#include "files/spec_error.h"
#include "model/shown_input.h"

namespace kelvo::cli {

namespace {

// Sorts a command's words into positionals, flags and option values by its argument table,
// throwing a usage error at the first word that does not fit. Options are checked as they are met,
// but positionals only after the last word, because options may stand between them. An option's
// value goes into two maps: options keeps the last one, lists keeps them all in order. The helpers
// here supply the usage line for errors and the test for empty folder names.
std::string usageLine(const Command& command) {
    const std::string help = helpText(&command);
    return help.substr(0, help.find('\n'));
}

// An empty folder name would quietly stand for the current folder.
bool emptyFolder(const ArgSpec& arg, const std::string& value) {
    return value.empty() && std::strcmp(arg.type, "dir") == 0;
}

}  // namespace

Args parseArgs(const Command& command, const std::vector<std::string>& words) {
    // Used only to suggest a near match for a mistyped option.
    std::vector<std::string> known;
    for (const ArgSpec& arg : command.args)
        if (arg.kind != ArgSpec::Positional) known.push_back(std::string("--") + arg.name);

    Args args;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // "--" and single-dash words (negative numbers, "-h") are positionals; there is no end-of-options marker.
        if (word.size() < 2 || word.compare(0, 2, "--") != 0 || word == "--") {
            args.positionals.push_back(word);
            continue;
        }
        const std::string body = word.substr(2);
        // Only the first "=" splits, so --name=a=b gives the name "name" and the value "a=b".
        const std::size_t equals = body.find('=');
        const bool carriesValue = equals != std::string::npos;
        const std::string name = carriesValue ? body.substr(0, equals) : body;

        const ArgSpec* spec = nullptr;
        // Positionals are skipped, so their placeholder names cannot be used as options.
        for (const ArgSpec& arg : command.args)
            if (arg.kind != ArgSpec::Positional && name == arg.name) {
                spec = &arg;
                break;
            }
        if (!spec) {
            std::string hint = didYouMean("--" + name, known);
            if (hint.empty()) hint = "tarvel help " + command.name;
            throw usageError("Unknown option --" + shownInput(name) + " for " + command.name, hint);
        }
        if (spec->kind == ArgSpec::Flag) {
            if (carriesValue) throw usageError("--" + shownInput(name) + " takes no value", "");
            // Giving a flag twice is harmless: the entry is just set again.
            args.flags[name] = true;
            continue;
        }
        std::string value;
        if (carriesValue) {
            value = body.substr(equals + 1);
        } else {
            if (i + 1 >= words.size())
                throw usageError("--" + shownInput(name) + " needs a value (" + spec->type + ")", "");
            // The next word is taken whatever it looks like, so values may begin with dashes; the
            // index moves on so that it is not parsed again.
            value = words[++i];
        }
        // An earlier value in options is what reveals the repeat, so this must come before the new
        // one is stored.
        if (!spec->repeatable && args.options.count(name))
            throw usageError("--" + shownInput(name) + " given twice", "");
        if (emptyFolder(*spec, value))
            throw usageError("--" + shownInput(name) + " needs a folder, got an empty value", "");
        args.options[name] = value;
        args.lists[name].push_back(value);
    }

    std::size_t positionalCount = 0, requiredCount = 0;
    bool anyRepeatable = false;
    for (const ArgSpec& arg : command.args) {
        if (arg.kind != ArgSpec::Positional) continue;
        // The nth positional in the table is matched with the nth word given; entries beyond the
        // words given have nothing to check.
        if (positionalCount < args.positionals.size() && emptyFolder(arg, args.positionals[positionalCount]))
            throw usageError(std::string(arg.name) + " needs a folder, got an empty value", "");
        ++positionalCount;
        if (arg.required) ++requiredCount;
        if (arg.repeatable) anyRepeatable = true;
    }
    const std::size_t n = args.positionals.size();
    // With one required and one optional positional, 1 or 2 words pass while 0 or 3 fail; a
    // repeatable positional lifts the upper limit.
    if (n < requiredCount || (n > positionalCount && !anyRepeatable))
        throw usageError("Wrong number of arguments for " + command.name, "Usage: " + usageLine(command));
    return args;
}

std::string optionValue(const Args& args, const std::string& name, const std::string& fallback) {
    const auto it = args.options.find(name);
    return it == args.options.end() ? fallback : it->second;
}

}  // namespace kelvo::cli
