// The listen command: the whole listening battery on a reference, written into one folder with
// its notes (listen.md).
#include "cli/listening/listen_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "analysis/character.h"
#include "analysis/chords.h"
#include "analysis/features.h"
#include "analysis/features_json.h"
#include "analysis/grid.h"
#include "analysis/hits.h"
#include "analysis/measure.h"
#include "analysis/number_text.h"
#include "analysis/pitch_contour.h"
#include "analysis/spectrogram.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/json_output.h"
#include "cli/core/output_folder.h"
#include "cli/core/shared_routines.h"
#include "cli/listening/listening_options.h"
#include "cli/listening/listening_sources.h"
#include "cli/listening/outside_tools.h"
#include "cli/listening/render_command.h"
#include "cli/project/export_build.h"

namespace kelvo::cli {

namespace fs = std::filesystem;

namespace {

// Turns a recording or a project into a listening folder: JSON measurements, spectrograms,
// separated stems and Markdown notes. runListen checks the options and obtains the audio;
// writeListenFolder measures its features once, fits the beat grid to them, and takes the bar
// rows, chords, pictures and Step grids from those two. The results meet in a ListenNotes, which
// listenNotesText turns into the text of listen.md, written last. A failed separation only leaves
// a note in its place, while other failures leave the function before out.keep(), and the folder
// is taken back.
constexpr const char* kFence = "```";

std::string joined(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

// Rounded to `decimals`, whole values without a decimal point; a negative zero reads as 0.
std::string number(double value, int decimals) {
    // At one decimal -0.04 rounds to -0.0; adding positive zero turns that into a plain 0.
    return json::numberText(false, analysis::roundedTo(value, decimals) + 0.0);
}

std::string integerText(long long value) {
    // The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminator,
    // so the string is built from the end pointer it returns.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// A member read as a number: a boolean counts as 0 or 1, anything else fails with "Expected number".
double numberMember(const json::Json& object, const char* name) {
    const json::Json* member = object.find(name);
    if (member == nullptr) throw std::runtime_error("Expected number");
    return member->asNumber();
}

// A whole number of a JSON value, kept within what an integer holds.
long long wholeOf(double value) {
    // NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
    if (!std::isfinite(value)) return 0;
    return static_cast<long long>(std::round(std::clamp(value, -1e15, 1e15)));
}

// Averages powers rather than decibels: frames at 0 and -10 dB sum to 1.1, and 10 log10(0.55) is
// -2.6 dB, not -5. The 1e-20 keeps the logarithm finite for zero power, with a floor of -200 dB.
// `n` must not be 0.
double meanDb(double powerSum, int n) { return 10.0 * std::log10(powerSum / n + 1e-20); }

// Makes one row per bar from the downbeat on, out of frames spaced 100 to the second. At 120 BPM a
// bar lasts 240 / 120 = 2 s; with the downbeat at 0.5 s the first row averages frames 50 to 249.
// In 10 s of audio the rows start at 0.5, 2.5, 4.5, 6.5 and 8.5 s, the last one cut where the
// frames end.
std::vector<ListenBar> barRows(const analysis::Features& features, const analysis::Grid& grid) {
    std::vector<ListenBar> rows;
    const double bar = 240.0 / grid.bpm;
    // Written as !(bar > 0) so that NaN is caught as well. With a bar of 0 the loop below would
    // never advance.
    if (!(bar > 0) || !std::isfinite(bar) || !std::isfinite(grid.downbeat)) return rows;
    // The shorter of the two lists bounds the frame index, since the loop reads both at the same
    // position.
    const long long frames =
        static_cast<long long>(std::min(features.frameLevelDb.size(), features.frameBandsDb.size()));
    const long long centroids = static_cast<long long>(features.frameCentroidHz.size());
    // A bar that would start within the last quarter second gets no row.
    for (double t = grid.downbeat; t < features.seconds - 0.25; t += bar) {
        // A downbeat before the recording starts reads from frame 0, while the row keeps its
        // negative start time.
        const long long i0 = static_cast<long long>(std::floor(std::max(t, 0.0) * 100));
        const long long i1 = std::min(frames, static_cast<long long>(std::floor((t + bar) * 100)));
        ListenBar row;
        row.start = t;
        const int n = int(std::max(i1 - i0, 0LL));
        if (n == 0) {
            // A bar without frames gets -120 dB throughout, which also keeps meanDb from dividing
            // by zero.
            row.level = row.low = row.mid = row.high = -120;
        } else {
            double level = 0;
            double bands[3] = {0, 0, 0};
            for (long long i = i0; i < i1; ++i) {
                level += std::pow(10.0, features.frameLevelDb[i] / 10.0);
                for (int b = 0; b < 3; ++b) bands[b] += std::pow(10.0, features.frameBandsDb[i][b] / 10.0);
            }
            row.level = analysis::roundedTo(meanDb(level, n), 1);
            row.low = analysis::roundedTo(meanDb(bands[0], n), 1);
            row.mid = analysis::roundedTo(meanDb(bands[1], n), 1);
            row.high = analysis::roundedTo(meanDb(bands[2], n), 1);
        }
        std::vector<double> bright;
        // Frames with a centroid of 0 stay out of the median, so pauses do not make a bar look
        // darker. The centroid list has its own length and therefore its own bound.
        for (long long i = i0; i < std::min(i1, centroids); ++i)
            if (features.frameCentroidHz[i] > 0) bright.push_back(features.frameCentroidHz[i]);
        row.centroid = analysis::medianOf(std::move(bright));
        // The onset times ascend: count those in [t, t + bar) by bisection.
        const auto& onsets = features.onsetTimes;
        // The half-open range gives an onset exactly on a bar line to the bar it starts, and to
        // that bar alone.
        row.onsets = int(std::lower_bound(onsets.begin(), onsets.end(), t + bar) -
                         std::lower_bound(onsets.begin(), onsets.end(), t));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// Bands moving 4 dB or more, the centroid moving by over 35 %.
std::string barChangeText(const ListenBar& current, const ListenBar& previous) {
    std::string text;
    const auto add = [&](const std::string& piece) {
        if (!text.empty()) text += ", ";
        text += piece;
    };
    const double now[3] = {current.low, current.mid, current.high};
    const double before[3] = {previous.low, previous.mid, previous.high};
    static constexpr const char* kWords[3] = {"low", "mid", "high"};
    for (int b = 0; b < 3; ++b) {
        // Both are tenths: the difference rounded to a tenth is the one the table shows.
        const double change = analysis::roundedTo(now[b] - before[b], 1);
        // Tested on the tenths but printed whole: low going from -24.5 to -20 dB is a change of
        // 4.5 and reads "low +5 dB". Only the plus is added by hand, as a negative number brings
        // its own sign.
        if (std::fabs(change) >= 4)
            add(std::string(kWords[b]) + " " + (change > 0 ? "+" : "") + json::numberText(false, std::round(change)) +
                " dB");
    }
    // Compared as a ratio, so both directions need the same step: 1000 to 1400 Hz is 1.4 and reads
    // brighter, 1400 to 1000 Hz reads darker. A bar whose centroid is 0 yields neither word,
    // because each test guards its divisor and a zero on top gives 0.
    if (previous.centroid > 0 && current.centroid / previous.centroid > 1.35) add("brighter");
    if (current.centroid > 0 && previous.centroid / current.centroid > 1.35) add("darker");
    return text;
}

namespace {

std::string stepRowsText(const json::Json& stepGrid) {
    std::string text;
    const json::Json* bars = stepGrid.find("bars");
    if (bars == nullptr) return text;
    for (const json::Json& item : bars->items) {
        std::string bar = integerText(wholeOf(numberMember(item, "bar")));
        // Padding to two characters makes "bar  9  " eight characters wide, the same as the indent
        // before mid and high, so the three rows line up in the fenced block.
        if (bar.size() < 2) bar.insert(0, 2 - bar.size(), ' ');
        text += "bar " + bar + "  low  " + stringMember(item, "low") + "\n        mid  " + stringMember(item, "mid") +
                "\n        high " + stringMember(item, "high") + "\n";
    }
    return text;
}

// The name, wav and loudness head each stem, and a missing "lufs" throws. The later members are
// optional: measureStem adds them one by one and may have stopped early, so each is looked up
// before it is printed.
std::string stemText(const json::Json& stem) {
    std::string text = "### " + stringMember(stem, "name") + " (" + number(numberMember(stem, "lufs"), 1) +
                       " LUFS)\n\n`" + stringMember(stem, "wav") + "`\n\n";
    if (const json::Json* plays = stem.find("plays_s")) {
        // Checked before indexing, so a malformed pair ends in an exception and not in a read past
        // the list.
        if (plays->items.size() < 2) throw std::runtime_error("Expected number");
        text += "- plays " + number(plays->items[0].asNumber(), 1) + "-" + number(plays->items[1].asNumber(), 1) +
                " s (measured there)\n";
    }
    if (const json::Json* character = stem.find("character")) {
        if (const json::Json* words = character->find("words"))
            for (const json::Json& word : words->items) text += "- " + (word.isString() ? word.text : "") + "\n";
        if (const json::Json* pitch = character->find("pitch")) {
            // This is the pitch summary inside "character"; the stem's own "pitch" member, printed
            // below, holds the segments of the bass line.
            if (pitch->find("median_note"))
                text += "- median note " + stringMember(*pitch, "median_note") + ", range " +
                        stringMember(*pitch, "range") + "\n";
            if (pitch->find("strong_notes")) text += "- strong notes " + stringMember(*pitch, "strong_notes") + "\n";
        }
    }
    if (const json::Json* pitch = stem.find("pitch")) {
        text += "\nBass line (first segments):\n\n" + std::string(kFence) + "\n";
        if (const json::Json* segments = pitch->find("segments"))
            for (const json::Json& segment : segments->items) text += (segment.isString() ? segment.text : "") + "\n";
        text += std::string(kFence) + "\n";
    }
    if (const json::Json* steps = stem.find("steps"))
        text += "\nDrum onsets per Step:\n\n" + std::string(kFence) + "\n" + stepRowsText(*steps) + kFence + "\n";
    return text + "\n";
}

}  // namespace

// Builds the text from `in` alone: it reads no file and measures nothing, so equal notes give
// equal text. Sections whose data is missing keep their headings, and the reader sees that nothing
// was found there.
std::string listenNotesText(const ListenNotes& in) {
    const analysis::Grid& grid = in.grid;
    const std::vector<ListenBar>& bars = in.bars;
    std::string text = "# Listening notes: " + fs::path(in.inputPath).filename().string();
    text += "\n\nMeasured by `tarvel listen`. Facts, not interpretation: confirm or correct them in the brief.\n\n";

    text += "## Grid and key\n\n- " + number(grid.bpm, 2) + " BPM, bar 1 at " + number(grid.downbeat, 3) +
            " s (confidence " + number(grid.bar1Confidence, 2);
    // A confidence under 0.3 is flagged in capitals because the bar table, the chords and the Step
    // grids all count from this downbeat.
    if (grid.bar1Confidence < 0.3) text += ": LOW, check it";
    text += "), " + integerText(static_cast<long long>(bars.size())) + " bars";
    if (grid.tripletFeel) text += ", triplet or swing feel";
    if (grid.loopBars >= 1) text += ", repeats every " + integerText(grid.loopBars) + " bar(s)";
    text += ".\n- Key estimate: " + in.key + " (strength " + number(in.keyStrength, 2) + ").\n";
    if (!grid.alternatives.empty()) {
        text += "- Other tempi that fit: ";
        for (std::size_t i = 0; i < grid.alternatives.size(); ++i)
            text += (i > 0 ? ", " : "") + number(grid.alternatives[i].first, 1);
        text += " BPM.\n";
    }

    text +=
        "\n## Bars: level and brightness\n\nLevel and bands in dB, centroid in Hz; a jump marks a section "
        "change, an entry or a drop.\n\n| Bar | Start s | Level | <250 Hz | 250 Hz-4 kHz | >4 kHz | Centroid | "
        "Onsets | Change |\n|---|---|---|---|---|---|---|---|---|\n";
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const ListenBar& row = bars[i];
        // Bars are numbered from 1, so row `i` is bar i + 1. The first has no predecessor and
        // leaves its Change cell empty.
        text += "| " + integerText(static_cast<long long>(i + 1)) + " | " + number(row.start, 2) + " | " +
                number(row.level, 1) + " | " + number(row.low, 1) + " | " + number(row.mid, 1) + " | " +
                number(row.high, 1) + " | " + number(row.centroid, 0) + " | " + integerText(row.onsets) + " | " +
                (i == 0 ? std::string() : barChangeText(row, bars[i - 1])) + " |\n";
    }

    text +=
        "\n## Harmony: chord per bar (a guess to check)\n\n| Bar | Chord | Or | Bass | Pitch classes |\n"
        "|---|---|---|---|---|\n";
    if (const json::Json* rows = in.chords.find("rows"))
        for (const json::Json& row : rows->items)
            text += "| " + stringMember(row, "bar") + " | " + stringMember(row, "chord") + " | " +
                    stringMember(row, "or") + " | " + stringMember(row, "bass") + " | " +
                    stringMember(row, "pitch_classes") + " |\n";

    text += "\n## Onsets per Step (mix): X strong, x soft\n\n" + std::string(kFence) + "\n" +
            stepRowsText(in.mixSteps) + kFence + "\n\n## Stems\n\n";
    // The note tells why there are no stems, skipped or failed. It is empty when separation ran
    // but left nothing to list, and then "No stems." stands in.
    if (in.stems.items.empty()) {
        text += (in.stemsNote.empty() ? std::string("No stems.") : in.stemsNote) + "\n";
    } else {
        text +=
            "Demucs stems (htdemucs_6s, 44.1 kHz, bleed between them; labels can swap between lead and chords). "
            "Silent stems are left out.\n\n";
        for (const json::Json& stem : in.stems.items) text += stemText(stem);
    }

    text +=
        "## Pictures to read\n\nOpen each with your image reader: rows are pitch (C lines labelled), columns "
        "bars (numbers on top). Horizontal lines are held notes, slanted lines glides, stacked fainter copies "
        "harmonics, vertical smears noise and drums.\n\n";
    // The pictures arrive as bare names and are joined to the folder here, so the listed paths
    // work from where the command was run.
    for (const std::string& picture : in.pictures) text += "- `" + joined(in.folder, picture) + "`\n";

    text +=
        "\n## Questions to answer in the brief\n\n- Is bar 1 right (kick or the first chord on the bar line in "
        "the pictures)?\n- Which parts play (one per voice you can follow), when does each enter and leave, and "
        "which \"parts\" are only harmonics, octave copies or noise?\n";
    text +=
        "- For each part: pitch range, held or plucked, glides, brightness and how it moves, width. Measure with "
        "`tarvel character`, `tarvel partials`, `tarvel pitch` on its stem and span.\n- What changes from "
        "section to section (the bar table's jumps)?\n";
    return text;
}

// Finds the stretch, in seconds, where a stem really plays, from levels at 100 per second: the
// first to the last second within 15 dB of the loudest one. Seconds at -60, -20, -22, -50, -25 and
// -60 dB give a threshold of -35 and the stretch 1 to 5; the quiet second between them stays
// inside.
std::pair<double, double> playingStretch(const std::vector<float>& levels, double length) {
    std::vector<double> windows;
    for (std::size_t from = 0; from < levels.size(); from += 100) {
        // The last window may hold fewer than 100 frames and is averaged over its own count, so a
        // short ending does not look quieter than it is.
        const std::size_t to = std::min(levels.size(), from + 100);
        double power = 0;
        for (std::size_t i = from; i < to; ++i) power += std::pow(10.0, levels[i] / 10.0);
        windows.push_back(10.0 * std::log10(power / double(to - from) + 1e-20));
    }
    // Starts below any level a window can have, so the first window always replaces it.
    double loudest = -1e300;
    for (double w : windows) loudest = std::max(loudest, w);
    const double threshold = loudest - 15;
    // Starting at the window count makes an empty list give start and end 0, which the length
    // check below turns into the whole length.
    std::size_t start = windows.size();
    for (std::size_t k = 0; k < windows.size(); ++k)
        if (windows[k] >= threshold) {
            start = k;
            break;
        }
    std::size_t end = start;
    // Searches from the back, and `end` is exclusive: when the window with index 4 is the last
    // loud one, the stretch ends at second 5.
    for (std::size_t k = windows.size(); k > start; --k)
        if (windows[k - 1] >= threshold) {
            end = k;
            break;
        }
    double from = double(start);
    // Whole seconds can run past the audio: with 7.4 s and a loud last window, `end` is 8 and is
    // cut to 7.4.
    double to = std::min(double(end), length);
    // Under half a second is too little to measure, so the whole length is used. A lone loud
    // window at the end of 7.4 s spans 0.4 s and falls back this way.
    if (to - from < 0.5) {
        from = 0;
        to = length;
    }
    return {from, to};
}

namespace {

// Adds what can be measured of a kept stem; a stem that cannot be read or measured keeps what it has.
void measureStem(json::Json& stem, const analysis::Grid& grid, int barCount) {
    try {
        const analysis::Audio audio = analysis::readAudio(stringMember(stem, "wav"));
        const analysis::Features features = analysis::analyze(audio, 0, analysis::Score{});
        const double length = double(audio.left.size()) / analysis::kAnalysisRate;
        const auto [start, end] = playingStretch(features.frameLevelDb, length);
        json::Json plays = json::Json::array();
        // Only the listed times are rounded; the measurements below use the unrounded stretch.
        plays.append(analysis::roundedTo(start, 1));
        plays.append(analysis::roundedTo(end, 1));
        stem.set("plays_s", std::move(plays));
        stem.set("character", analysis::character(audio, start, end));
        // The name decides the extra measurements: a bass gets its pitch contour, drums their
        // Steps. The Steps are laid on the grid of the full mix, so their bar numbers match the
        // other tables, and they stop after 8 bars.
        const std::string name = stringMember(stem, "name");
        if (name == "bass") stem.set("pitch", analysis::pitchContour(audio, start, end, 30, 500, 40));
        // The tempo enters no measurement, so the features above serve for the drum Steps too.
        if (name == "drums")
            stem.set("steps", analysis::stepGridJson(analysis::stepHits(features, grid), 1, std::min(barCount, 8)));
    } catch (const std::exception&) {
        // Kept with the members it has so far.
    }
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closed before the test, because buffered bytes may only fail to reach the disk when they are
    // flushed.
    out.close();
    if (!out) throw fileError("write_failed", "Cannot write " + path, "");
}

void drawPicture(const std::string& path, const analysis::Audio& audio, const std::string& label,
                 const analysis::SpectrogramOptions& options) {
    try {
        analysis::spectrogramImage(path, {audio}, {label}, options);
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        // Tells a failed write from unusable audio by the start of the message alone. If the
        // wording in the picture writer changes, this prefix has to change with it, or a full disk
        // would be reported as invalid audio.
        if (message.rfind("Cannot write", 0) == 0) throw fileError("write_failed", message, "");
        throw invalidAudio(error);
    }
}

}  // namespace

std::string stringMember(const json::Json& object, const std::string& name) {
    for (const auto& [key, value] : object.members) {
        // The first match decides even when it is not a text, so a later member with the same name
        // is never consulted.
        if (key == name) return value.isString() ? value.text : std::string();
    }
    return {};
}

void writeListenFolder(json::Json& result, const analysis::Audio& audio, const std::string& inputPath,
                       const std::string& folder, const Args& args, bool separate, std::string& listenText,
                       double tempo) {
    // Taken back when anything below fails (audio the analysis refuses, a full disk).
    OutputFolder out(folder);

    const analysis::Features features = measuredFeatures(audio, tempo);
    const analysis::Grid grid = fitBeatGrid(features, args, tempo);
    const double bar = 240.0 / grid.bpm;
    const std::vector<ListenBar> bars = barRows(features, grid);
    const int barCount = int(bars.size());

    // Collects the paths in the order they are written and becomes the "files" list of the result.
    // The separated stems are not added to it; stems.json covers them.
    json::Json files = json::Json::array();
    const auto writeJson = [&](const std::string& name, const json::Json& value) {
        std::string text;
        writePrettyJson(text, value, 0);
        const std::string path = out.entry(name);
        writeTextFile(path, text);
        files.append(path);
    };

    json::Json analysisJson = analysis::featuresJson(features, grid.bpm, true);
    analysisJson.set("grid", analysis::gridJson(grid));
    writeJson("analysis.json", analysisJson);

    json::Json chords;
    try {
        // The last bar is at least 1, so the range stays valid when the grid gave no bars.
        chords = analysis::chords(audio, features, grid, 1, std::max(barCount, 1), 1);
    } catch (const Failure&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw invalidAudio(error);
    }
    writeJson("chords.json", chords);

    const std::string label = fs::path(inputPath).filename().string();
    std::vector<std::string> pictures;
    const auto picture = [&](const std::string& name, double from, double to, double fmin, double fmax) {
        analysis::SpectrogramOptions options;
        options.from = from;
        options.to = to;
        options.fmin = fmin;
        options.fmax = fmax;
        options.width = 0;
        options.rowsPerSemitone = 0;
        options.dbRange = 80;
        options.bpm = grid.bpm;
        options.downbeat = grid.downbeat;
        const std::string path = out.entry(name);
        drawPicture(path, audio, label, options);
        files.append(path);
        // `files` takes the full path but `pictures` the bare name, because listenNotesText adds
        // the folder itself.
        pictures.push_back(name);
    };
    picture("spectrogram-all.png", 0, 0, 30, 8000);
    picture("spectrogram-low.png", 0, 0, 25, 500);
    // One picture per four bars over at most the first 32, so eight at the most and none without
    // bars. With 10 bars the names end in 01-04, 05-08 and 09-10; the last one still spans four
    // bars of time. Two-digit numbers keep the files in order when sorted by name.
    for (int i = 0; i < std::min(barCount, 32); i += 4) {
        char name[64];
        std::snprintf(name, sizeof name, "spectrogram-bars-%02d-%02d.png", i + 1, std::min(i + 4, barCount));
        picture(name, grid.downbeat + bar * i, grid.downbeat + bar * (i + 4), 40, 6000);
    }

    std::string stemsNote;
    json::Json found = json::Json::array();
    if (!separate) {
        stemsNote = "Separation skipped (--no-separate).";
    } else {
        try {
            // Declared outside the branch so that the temporary render still exists while the
            // separator reads it; inside, the folder would be gone before runDemucs starts.
            std::optional<TempDir> renderFolder;
            // An absolute path names the same file whatever folder the separator works in.
            std::string separated = fs::absolute(inputPath).string();
            if (isProjectSource(inputPath)) {
                // The separator cannot read a project: it gets the render, named after the project.
                renderFolder.emplace(makeTempDir());
                separated = joined(renderFolder->path(), stemOf(inputPath) + ".wav");
                writeBytes(separated, spanWavBytes(audio));
            }
            found = runDemucs(separated, out.entry("stems"), "htdemucs_6s", 5, "cpu", nullptr);
        } catch (const Failure& failure) {
            // The listening goes on without stems: the message, with its hint in brackets, appears
            // in listen.md and as "stems_note". Only a Failure is absorbed this way; other
            // exceptions leave the function.
            stemsNote = failure.what();
            if (!failure.hint.empty()) stemsNote += " (" + failure.hint + ")";
            found = json::Json::array();
        }
    }
    json::Json stems = json::Json::array();
    for (json::Json& stem : found.items) {
        // The presence of the "silent" member is what counts, whatever its value. Such a stem is
        // neither measured nor listed.
        if (stem.find("silent") != nullptr) continue;
        measureStem(stem, grid, barCount);
        stems.append(std::move(stem));
    }
    // Without stems no stems.json is written, and the file list does not name one.
    if (!stems.items.empty()) writeJson("stems.json", stems);

    // `chords` can be moved here because chords.json has already been written from it. The mix
    // shows up to 16 bars of Steps, twice what a drum stem gets.
    ListenNotes notes{.inputPath = inputPath,
                      .grid = grid,
                      .key = features.key,
                      .keyStrength = features.keyStrength,
                      .bars = bars,
                      .chords = std::move(chords),
                      .mixSteps = analysis::stepGridJson(analysis::stepHits(features, grid), 1, std::min(barCount, 16)),
                      .stems = stems,
                      .stemsNote = stemsNote,
                      .pictures = pictures,
                      .folder = folder};
    listenText = listenNotesText(notes);
    const std::string notesPath = out.entry("listen.md");
    writeTextFile(notesPath, listenText);
    files.append(notesPath);

    // An object handed in by the caller keeps its other members; anything else is replaced by an
    // empty one.
    if (!result.isObject()) result = json::Json::object();
    result.set("dir", folder);
    result.set("files", std::move(files));
    result.set("grid", analysis::gridJson(grid));
    result.set("bars", barCount);
    result.set("key", features.key);
    result.set("stems", static_cast<int>(stems.items.size()));
    // The key is always set, with null when there is nothing to tell, so readers need not test
    // whether it exists.
    result.set("stems_note", stemsNote.empty() ? json::Json(nullptr) : json::Json(stemsNote));
    // Has to stay the last step: until it runs, an exception causes the folder to be taken back.
    out.keep();
}

json::Json runListen(const Args& args) {
    const auto outOption = args.options.find("out");
    if (outOption == args.options.end()) throw usageError("--out is required: the listening folder", "");
    const std::string out = outOption->second;
    std::error_code ec;
    const bool force = args.flags.count("force") > 0;
    // Only listen.md marks a finished listening, so a folder holding other files is accepted
    // without --force. The test comes before the audio is read, which makes the refusal quick.
    if (!force && fs::exists(fs::symlink_status(joined(out, "listen.md"), ec)))
        throw fileError("exists", out + " already holds a listening", "--force to write it again");
    // The default 0 lies outside the accepted 30 to 300 and means an automatic tempo.
    double tempo = numberOption(args, "bpm", 0, 30, 300);

    // Kept in a named variable so that the folder lasts until the function returns, past the
    // reading and all measurements.
    const TempDir temp = makeTempDir();
    const analysis::Audio audio = listeningInput(args, tempo, temp.path());
    json::Json result = json::Json::object();
    std::string listenText;
    const std::string input = args.positionals.empty() ? std::string() : args.positionals[0];
    writeListenFolder(result, audio, input, out, args, args.flags.count("no-separate") == 0, listenText, tempo);
    // Added after the folder is complete and only for this command, so other callers of
    // writeListenFolder do not get the advice.
    result.set("next", "Read " + joined(out, "listen.md") +
                           " and every picture it lists, then write the brief (tarvel guide recreate).");
    return result;
}

}  // namespace kelvo::cli
