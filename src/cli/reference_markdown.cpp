// The references, generated from the registry; the tables the commands list are read live.
#include "cli/reference_markdown.h"

#include <sstream>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/engine_reference.h"
#include "cli/help_text.h"
#include "cli/param_reference.h"
#include "cli/target_reference.h"
#include "model/registry.h"

namespace kelvo::cli {

// Renders four Markdown references as strings: commands, parameters, targets, and engines with
// their presets and pad models. Commands and parameters are walked straight from their registries,
// while targets and engines are first built as JSON by the functions behind the matching commands
// and then laid out as tables and lists. The small helpers between them turn JSON members into
// cell text and write the rows. Nothing is kept between calls, so the functions can run in any
// order.
std::string commandsMarkdown() {
    std::string out = "# tarvel commands\n\nEvery command prints one JSON envelope: {ok, command, data} or "
                      "{ok: false, command, error: {code, message, hint}}.\n";
    for (const Command& command : commandRegistry()) {
        const std::string help = helpText(&command);
        // Only the first line of the help goes into the code block. If the help has no newline,
        // find returns npos and substr takes the whole text.
        out += "\n## " + command.name + "\n\n" + command.summary + "\n\n```\n" + help.substr(0, help.find('\n')) +
               "\n```\n\nOutput: " + command.output + "\n";
    }
    return out;
}

namespace {

std::string inlineCode(const std::string& text) {
    std::string out(1, '`');
    out += text;
    out += '`';
    return out;
}


// Cells {"a", "b"} become "| a | b |". Text is written as it stands, so a cell that may hold "|"
// has to go through escapedBars first. An empty cell still keeps its place.
void tableRow(std::ostringstream& out, const std::vector<std::string>& cells) {
    out << "| ";
    for (std::size_t i = 0; i < cells.size(); ++i) out << (i ? " | " : "") << cells[i];
    out << " |\n";
}

void tableHeader(std::ostringstream& out, const std::vector<std::string>& columns) {
    tableRow(out, columns);
    // Markdown needs this delimiter row to see a table, with one mark per column: two columns give
    // "|---|---|". Rows that follow should pass as many cells as there are columns.
    for (std::size_t i = 0; i < columns.size(); ++i) out << "|---";
    out << "|\n";
}

// A string member's text, a number's JSON text, or empty when the member is missing.
std::string memberText(const json::Json& object, std::string_view key) {
    const json::Json* member = object.find(key);
    if (!member) return "";
    if (member->isString()) return member->text;
    if (member->isNumber()) return json::numberText(member->fromFloat, member->number);
    // Arrays, objects and other kinds also give empty text; lists go through joined instead.
    return "";
}

// Takes a pointer so that the result of find can be passed directly: a missing list gives empty
// text. The items "I" and "MASTER" with ", " give "I, MASTER".
std::string joined(const json::Json* list, const char* separator) {
    std::string out;
    if (!list) return out;
    for (std::size_t i = 0; i < list->items.size(); ++i) out += (i ? separator : "") + list->items[i].text;
    return out;
}

// Keeps a table's columns when a cell holds "|".
std::string escapedBars(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

// Option labels win over the numeric range, because an enum's values are written by label.
std::string rangeOrOptions(const param::Info& row) {
    if (row.optionCount > 0 && row.options) {
        std::string all;
        for (int i = 0; i < row.optionCount; ++i) all += (i ? ", " : "") + std::string(row.options[i]);
        // Keeps the column narrow. Ten labels of 4 characters take 40 + 9 * 2 = 58 and are listed
        // in full; twenty take 80 + 19 * 2 = 118 and shrink to the first label, "...", the last
        // label and "(20)".
        if (all.size() <= 80) return all;
        return std::string(row.options[0]) + " ... " + row.options[row.optionCount - 1] + " (" +
               std::to_string(row.optionCount) + ")";
    }
    std::string out = json::numberText(true, row.min) + " .. " + json::numberText(true, row.max);
    if (row.curve == param::Curve::LOG) out += " (log)";
    if (row.curve == param::Curve::INTEGER) out += " (integer)";
    return out;
}

}  // namespace

std::string paramsMarkdown() {
    std::ostringstream out;
    out << "# Parameters\n\nEvery registry parameter, by scope and group. Values are in the unit shown; enums take the "
           "option labels. `target` is the Lock/Lane target that moves the parameter (empty: not automatable). "
           "`applies`: which track kind it affects. `preset`: yes when a Preset holds it (the Track's sound), no for "
           "mix values (mute, solo, level, pan, sends, duck), which stay when a Preset loads. Set them with `tarvel "
           "project set FILE [--track T] [--pad P] key=value` or in a spec (`tarvel schema`).\n";
    struct Section { param::Scope scope; const char* title; };
    for (const Section& section :
         {Section{param::Scope::PROJECT, "Project"},
          Section{param::Scope::TRACK, "Track (\"tracks\": [{\"index\": n, \"params\": {...}}])"},
          Section{param::Scope::PAD, "Pad (\"pads\": [{\"track\": t, \"index\": p, \"params\": {...}}])"}}) {
        out << "\n## " << section.title << "\n";
        // Reset for each section, so its first row always opens a heading and a table, even if the
        // previous section ended on a group of the same name.
        const char* group = nullptr;
        for (int i = 0; i < param::count(); ++i) {
            const param::Info& row = param::info(i);
            // Skipped before the group check, so rows of another scope in between don't split a
            // group.
            if (row.scope != section.scope) continue;
            // Compares the text, not the pointers. A heading opens whenever the group changes from
            // the last row shown, so a group's rows must follow each other within their scope:
            // groups A, A, B, A would give A two headings.
            if (!group || std::string_view(group) != row.group) {
                group = row.group;
                out << "\n### " << group << "\n\n";
                tableHeader(out, {"key", "label", "unit", "range or options", "default", "target", "applies", "preset"});
            }
            // Supplies the default and the target; a row without a target member gets the empty
            // cell that the introduction explains.
            const json::Json description = paramJson(row);
            const char* applies = row.applies == param::Applies::PADS      ? "drums"
                                  : row.applies == param::Applies::MELODIC ? "melodic"
                                                                           : "any";
            // Project rows show "no" whatever their mix flag says, since a Preset holds a Track's
            // sound.
            const bool preset = row.scope != param::Scope::PROJECT && !row.mix;
            // The eight cells follow the header's order. Options and defaults can be label text,
            // so bars in them are escaped to keep them from splitting the cell.
            tableRow(out, {std::string("`") + row.key + "`", row.label, row.unit, escapedBars(rangeOrOptions(row)),
                           escapedBars(memberText(description, "default")), memberText(description, "target"),
                           applies, preset ? "yes" : "no"});
        }
    }
    return out.str();
}

std::string targetsMarkdown() {
    // Held in a local because the loops below iterate over lists inside it, through pointers from
    // find. They rely on targetsJson setting all three target lists, even when one is empty.
    const json::Json targets = targetsJson();
    std::ostringstream out;
    out << "# Lock and Lane targets\n\n" << memberText(targets, "about") << "\n\n## Track targets\n\n";
    tableHeader(out, {"name", "parameter", "unit", "range", "note"});
    for (const json::Json& t : targets.find("track_targets")->items) {
        const std::string param = memberText(t, "param");
        const std::string min = memberText(t, "min");
        // Pitch bend has no parameter, so its cell stays blank instead of showing an empty pair of
        // backticks. It is also the target that fills the note column.
        tableRow(out, {memberText(t, "name"), param.empty() ? "" : "`" + param + "`", memberText(t, "unit"),
                       min.empty() ? "" : min + " .. " + memberText(t, "max"), memberText(t, "note")});
    }
    out << "\n## Bus row targets (Lanes of Send effect I, II and the Master)\n\n";
    tableHeader(out, {"name", "parameter", "unit", "range", "rows"});
    for (const json::Json& t : targets.find("bus_targets")->items)
        tableRow(out, {memberText(t, "name"), inlineCode(memberText(t, "param")), memberText(t, "unit"),
                       memberText(t, "min") + " .. " + memberText(t, "max"), joined(t.find("buses"), ", ")});
    out << "\n## Master lane targets (Performance effects)\n\n";
    // Master targets carry nothing but a name, so a bullet list replaces the table.
    for (const json::Json& name : targets.find("master_targets")->items) out << "- " << name.text << "\n";
    return out.str();
}

std::string enginesMarkdown() {
    const json::Json doc = enginesJson();
    std::ostringstream out;
    out << "# Engines, presets and pad models\n\n" << memberText(doc, "about") << "\n";
    for (const json::Json& engine : doc.find("engines")->items) {
        out << "\n## " << memberText(engine, "name") << " (" << memberText(engine, "concept") << ")\n\n"
            << memberText(engine, "description") << "\n\nEngine parameters: ";
        if (const json::Json* params = engine.find("engine_params")) {
            // Members are pairs: the parameter key is set as code and its text follows, with
            // commas between pairs.
            for (std::size_t i = 0; i < params->members.size(); ++i)
                out << (i ? ", " : "") << "`" << params->members[i].first << "` " << params->members[i].second.text;
        }
        out << "\n";
    }
    out << "\n## Factory Presets (`tarvel preset apply`, a spec track's `\"preset\"`)\n\n"
           "The SAMPLER ones are settings without a Sample: loading one keeps the track's Sample (and its ROOT and "
           "TUNE); a spec track names its `\"sample\"` beside the `\"preset\"`.\n\n";
    tableHeader(out, {"name", "role", "family", "tags", "style", "engine"});
    // Tags and styles are separated by spaces, while the pad models below use commas.
    for (const json::Json& p : doc.find("factory_presets")->items)
        tableRow(out, {memberText(p, "name"), memberText(p, "role"), memberText(p, "family"), joined(p.find("tags"), " "),
                       joined(p.find("style"), " "), memberText(p, "engine")});
    out << "\n## Pad models (`pad_model`)\n\n" << joined(doc.find("pad_models"), ", ") << "\n";
    return out.str();
}

}  // namespace kelvo::cli
