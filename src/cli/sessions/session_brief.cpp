// The session's brief (brief.md, the analysis to fill in) and its log of attempts (progress.md).
#include "cli/sessions/session_brief.h"

#include <cmath>

namespace kelvo::cli {

namespace {

// Lines listed of a brief with open questions; the count of more shows as "8+".
constexpr std::size_t kTodoListed = 8;
constexpr std::size_t kTodoLineBytes = 100;

// A row that is no object, a missing key and a value that is not a string all give empty text, so
// one odd chord row leaves a blank cell instead of stopping the whole brief.
std::string textMember(const json::Json& row, const char* key) {
    const json::Json* value = row.isObject() ? row.find(key) : nullptr;
    return value && value->isString() ? value->text : std::string();
}

}  // namespace

// Shifts the wanted digits in front of the point, rounds there and shifts back: 0.0625 to 3
// decimals becomes 62.5, then 63, then 0.063.
std::string roundedText(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return json::numberText(false, std::round(value * scale) / scale);
}

std::string briefText(const BriefFacts& facts) {
    std::string t;
    const auto line = [&t](const std::string& text) { t += text + "\n"; };
    line("# Brief: " + facts.referenceName);
    line("");
    line("Fill every TODO before writing notes; `tarvel session record " + facts.dir +
         " --stage analysis` refuses while one is left. Give evidence for each answer: the command and what it "
         "showed. Facts measured so far: `" +
         facts.listen + "/listen.md`.");
    line("");
    line("## Grid");
    line("");
    // Two decimals for the tempo, but three for bar 1, which keeps its position to the
    // millisecond.
    line("- Tempo " + roundedText(facts.grid.bpm, 2) + " BPM, bar 1 at " + roundedText(facts.grid.downbeat, 3) +
         " s (confidence " + roundedText(facts.grid.bar1Confidence, 2) + "), " + std::to_string(facts.bars) + " bars" +
         (facts.grid.tripletFeel ? ", triplet or swing feel" : "") + ".");
    line(
        "- TODO: confirm bar 1 (a kick or the first chord change on a bar line in the pictures); correct with "
        "--downbeat everywhere if wrong.");
    line("- TODO: phrase length and how the clip is built (loops, sections, what repeats).");
    line("");
    line("## Harmony");
    line("");
    line(
        "One row per bar: chord, bass, the voicing (notes from low to high) and the top voice or motif. The chord "
        "and bass columns are `tarvel chords` guesses: check them.");
    line("");
    line("| Bar | Chord | Bass | Voicing and top voice | Evidence |");
    line("|---|---|---|---|---|");
    for (const json::Json& row : facts.chordRows.items)
        line("| " + textMember(row, "bar") + " | " + textMember(row, "chord") + " | " + textMember(row, "bass") +
             " | TODO | |");
    line("");
    line("## Parts");
    line("");
    line(
        "One row per part you can follow (drums count as one part per sound: kick, snare, hats, ...). Before "
        "adding a part, make sure it is not a harmonic of another, an octave copy, bleed or noise (tarvel guide "
        "techniques, Analysis).");
    line("");
    line("| Part | Role | Range | Plays in bars | Character (words and numbers) | Engine and technique | Evidence |");
    line("|---|---|---|---|---|---|---|");
    line("| TODO | | | | | | |");
    line("");
    line("## Arrangement");
    line("");
    line("| Bars | Section | What enters, leaves or changes |");
    line("|---|---|---|");
    line("| TODO | | |");
    line("");
    line("## Sound plan");
    line("");
    line(
        "For each part: Engine, the key parameters with starting values, and what moves over time (Lanes, Locks, "
        "glides). Take the techniques from `tarvel guide techniques`.");
    line("");
    line("- TODO");
    line("");
    line("## Open questions and engine limits");
    line("");
    line("What you could not settle, and what Tarvel cannot express (write \"none\" if nothing).");
    line("");
    // Appended without the helper, because writeSessionText adds the closing line feed.
    t += "- TODO";
    return t;
}

std::string progressHeader(const std::string& referenceName, const std::string& project, const std::string& listen,
                           const std::string& brief) {
    // The text must end on the table's separator row: writeSessionText closes that row with its
    // line feed, and appendSessionLine then puts each attempt directly below, inside the table.
    // The five columns here must match the cells of analysisRow and measuredRow.
    return "# Recreating " + referenceName + "\n\nProject: " + project + "\nListening: " + listen +
           "/listen.md\nBrief: " + brief +
           "\n\nRounds: analysis (the brief) -> draft (every part, whole clip) -> parts (each part's sound) -> "
           "details (space, width, small things). About an hour in all; record every attempt.\n\n## Attempts\n\n"
           "| # | stage | change | scores | status |\n|---|---|---|---|---|";
}

// The brief is checked but not scored, hence the hyphen in the scores column.
std::string analysisRow(std::size_t number) {
    return "| " + std::to_string(number) + " | analysis | brief written | - | done |\n";
}

// `mean` is the stage's own average and is labelled with the stage name. Attempt 3 at draft with
// overall 71.6 and mean 83.5 shows "overall 72, draft: 84".
std::string measuredRow(std::size_t number, const std::string& stage, const std::string& note, double overall,
                        double mean, const std::string& status) {
    // Whole points, as the envelope gives compare's scores: a stage's mean of three reads 72, not 71.666….
    return "| " + std::to_string(number) + " | " + stage + " | " + note + " | overall " + roundedText(overall, 0) +
           ", " + stage + ": " + roundedText(mean, 0) + " | " + status + " |\n";
}

TodoLines todoLines(const std::string& text) {
    TodoLines todo;
    std::size_t start = 0;
    std::size_t number = 1;
    // The comparison includes the size itself, so empty text and the empty piece after a final
    // line feed each get one harmless pass.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // A view into `text`, valid only during this call; what is kept is copied into a string
        // first.
        const std::string_view line(text.data() + start, end - start);
        if (line.find("TODO") != std::string_view::npos) {
            // Counted before the limit is tested, so the total goes on growing once the list is
            // full.
            ++todo.total;
            if (todo.kept.size() < kTodoListed)
                todo.kept.push_back(std::to_string(number) + ": " + std::string(line.substr(0, kTodoLineBytes)));
        }
        if (end == text.size()) break;
        start = end + 1;
        ++number;
    }
    return todo;
}

std::string todoMessage(const TodoLines& todo) {
    std::string message = "brief.md still has TODO on " + std::to_string(todo.kept.size()) +
                          (todo.kept.size() == kTodoListed ? "+" : "") + " lines:";
    for (const std::string& entry : todo.kept) message += "\n  " + entry;
    return message;
}

}  // namespace kelvo::cli
