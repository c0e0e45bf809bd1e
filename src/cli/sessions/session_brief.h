// The session's brief (brief.md, the analysis to fill in) and its log of attempts (progress.md).
#pragma once

#include <string>
#include <vector>

#include "analysis/grid.h"
#include "files/json.h"

namespace kelvo::cli {

// What the brief shows of the measurements.
struct BriefFacts {
    std::string referenceName;  // the reference's file name with its extension
    std::string dir;            // the session folder as the texts name it
    std::string listen;         // dir joined with "listen"
    analysis::Grid grid;
    long bars = 0;         // the listening battery's bar count
    json::Json chordRows;  // the chord reading's rows: {bar, chord, bass, ...} each
};

// The text of brief.md without its final line feed (the writer adds it).
std::string briefText(const BriefFacts& facts);

// The header of progress.md without its final line feed: the title, paths and the empty table.
std::string progressHeader(const std::string& referenceName, const std::string& project, const std::string& listen,
                           const std::string& brief);

// The log rows, each ending with a line feed; `number` counts the history entries after the attempt.
std::string analysisRow(std::size_t number);
std::string measuredRow(std::size_t number, const std::string& stage, const std::string& note, double overall,
                        double mean, const std::string& status);

// A value rounded half away from zero to `decimals` places and written as JSON number text.
std::string roundedText(double value, int decimals);

// The first eight lines that hold "TODO", each as its number, ": " and its first 100 bytes, and the
// count of every such line.
struct TodoLines {
    std::vector<std::string> kept;
    std::size_t total = 0;
};
TodoLines todoLines(const std::string& text);

// "brief.md still has TODO on N[+] lines:" and the kept lines, each on its own indented line.
std::string todoMessage(const TodoLines& todo);

}  // namespace kelvo::cli
