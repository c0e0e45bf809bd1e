// The overview help and each command's help, rendered from the registry.
#include "cli/core/help_text.h"

#include <cctype>

namespace kelvo::cli {

namespace {

std::string upper(const char* text) {
    std::string out = text;
    // std::toupper is undefined for negative values other than EOF, so a plain char holding a byte
    // above 127 goes through unsigned char first.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Pads `label` with blanks to `width`; a label that fills the column gets one blank.
void column(std::string& out, const std::string& label, std::size_t width) {
    out += label;
    out.append(label.size() < width ? width - label.size() : 1, ' ');
}

// Builds one argument's part of the usage line. A required option `out` of type `file` gives
// `--out FILE`; an optional, repeatable positional `input` gives `[INPUT...]`. With exactWords the
// type keeps its own case.
std::string usageToken(const ArgSpec& arg) {
    std::string token;
    if (arg.kind == ArgSpec::Positional) token = upper(arg.name);
    else if (arg.kind == ArgSpec::Option)
        token = std::string("--") + arg.name + " " + (arg.exactWords ? std::string(arg.type) : upper(arg.type));
    else token = std::string("--") + arg.name;
    // The dots go on before the brackets, so they end up inside them.
    if (arg.repeatable) token += "...";
    return arg.required ? token : "[" + token + "]";
}

}  // namespace

std::string helpText(const Command* command) {
    std::string out;
    if (!command) {
        out += std::string("tarvel ") + kCliVersion + ": Tarvel projects, specs and audio from the command line.\n\n";
        out +=
            "Every command prints one JSON envelope ({ok, command, data | error}); --compact prints it on one "
            "line.\n";
        out +=
            "Projects are .tarvel files; specs are JSON (tarvel schema). Writes never replace a file without "
            "--force.\n\n";
        out += "Commands:\n";
        for (const Command& entry : commandRegistry()) {
            out += "  ";
            // The name column is 18 wide; a longer name runs straight into its summary.
            out += entry.name;
            // The test also keeps the unsigned subtraction from wrapping. A 12-character name gets
            // 6 blanks.
            if (entry.name.size() < 18) out.append(18 - entry.name.size(), ' ');
            out += entry.summary;
            out += '\n';
        }
        out +=
            "\ntarvel help COMMAND shows a command's arguments and examples; tarvel commands lists them as JSON. "
            "Start with `tarvel guide start`.\n";
        return out;
    }

    out += "tarvel ";
    out += command->name;
    for (const ArgSpec& arg : command->args) {
        out += ' ';
        out += usageToken(arg);
    }
    out += "\n\n";
    out += command->summary;
    out += '\n';
    // A command without arguments skips the blank line along with the list.
    if (!command->args.empty()) {
        out += '\n';
        for (const ArgSpec& arg : command->args) {
            out += "  ";
            // Positionals are in capitals here as in the usage line, so the two can be matched.
            // `--out` takes 5 of the 14 columns and gets 9 blanks.
            column(out, arg.kind == ArgSpec::Positional ? upper(arg.name) : std::string("--") + arg.name, 14);
            out += arg.help;
            out += '\n';
        }
    }
    // The text so far ends with a line feed, so the leading one here makes a blank line.
    out += std::string("\nOutput: ") + command->output + "\n";
    if (!command->examples.empty()) {
        out += "\nExamples:\n";
        for (const char* example : command->examples) out += std::string("  ") + example + "\n";
    }
    return out;
}

}  // namespace kelvo::cli
