// The listening notes (listen.md) built from hand-made results, and where a stem plays.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cli/listening/listen_command.h"
#include "files/json.h"

namespace kelvo::cli {
namespace listen_notes_test {

// The leading line break ends the picture list with a blank line, because this text is glued
// straight onto the last list item. The page ends with it.
const char* const kQuestions =
    "\n## Questions to answer in the brief\n\n- Is bar 1 right (kick or the first chord on the bar line in the "
    "pictures)?\n- Which parts play (one per voice you can follow), when does each enter and leave, and which "
    "\"parts\" are only harmonics, octave copies or noise?\n- For each part: pitch range, held or plucked, glides, "
    "brightness and how it moves, width. Measure with `tarvel character`, `tarvel partials`, `tarvel pitch` on its "
    "stem and span.\n- What changes from section to section (the bar table's jumps)?\n";

// Starts at the heading with no blank line of its own. After a stems note or "No stems." the
// heading therefore follows on the very next line, while after real stems the blank lines come
// from the stem block.
const char* const kPicturesHead =
    "## Pictures to read\n\nOpen each with your image reader: rows are pitch (C lines labelled), columns bars "
    "(numbers on top). Horizontal lines are held notes, slanted lines glides, stacked fainter copies harmonics, "
    "vertical smears noise and drums.\n\n";

// Ends with the table's separator row and its line break, so the bar rows, or the harmony heading
// when there are no bars, can be appended directly.
const char* const kBarsHead =
    "\n## Bars: level and brightness\n\nLevel and bands in dB, centroid in Hz; a jump marks a section change, an "
    "entry or a drop.\n\n| Bar | Start s | Level | <250 Hz | 250 Hz-4 kHz | >4 kHz | Centroid | Onsets | Change "
    "|\n|---|---|---|---|---|---|---|---|---|\n";

const char* const kHarmonyHead =
    "\n## Harmony: chord per bar (a guess to check)\n\n| Bar | Chord | Or | Bass | Pitch classes |\n"
    "|---|---|---|---|---|\n";

// Each bar gets the same three step strings, so rows differ in their number alone and a test can
// tell whether numbering and padding are right. An empty list still gives a "bars" array, which
// prints as an empty code block.
json::Json stepGrid(std::vector<int> bars) {
    json::Json rows = json::Json::array();
    for (int bar : bars) {
        json::Json row = json::Json::object();
        row.set("bar", bar);
        row.set("low", "X... .... X... ....");
        row.set("mid", ".... X... .... X...");
        row.set("high", "x.x. x.x. x.x. x.x.");
        rows.append(std::move(row));
    }
    json::Json out = json::Json::object();
    out.set("legend", "one character per sixteenth Step");
    out.set("bars", std::move(rows));
    return out;
}

// A quiet page: a grid, no bars, separation skipped.
ListenNotes emptyNotes() {
    ListenNotes notes;
    notes.inputPath = "refs/My Song.mp3";
    notes.grid.bpm = 122.5;
    notes.grid.downbeat = 0.0704;
    // 0.3 sits exactly on the limit: it prints without a warning, while the 0.25 used further down
    // prints "LOW, check it".
    notes.grid.bar1Confidence = 0.3;
    notes.key = "A minor";
    notes.keyStrength = 0.555;
    notes.chords = json::Json::object();
    notes.chords.set("rows", json::Json::array());
    notes.mixSteps = stepGrid({});
    notes.stems = json::Json::array();
    // Printed in place of the stem sections. When it is cleared and there are no stems, the page
    // says "No stems." instead.
    notes.stemsNote = "Separation skipped (--no-separate).";
    notes.pictures = {"spectrogram-all.png", "spectrogram-low.png"};
    notes.folder = "out/listen";
    return notes;
}

// Compares the whole page, so wording, blank lines and section order are all pinned. It also fixes
// the rounding: 0.0704 s prints as 0.07, strength 0.555 as 0.56, and the title keeps just the file
// name of the input path.
TEST(ListenNotes, APageWithoutBarsOrStemsIsTheFixedTextAroundTheGrid) {
    const std::string expected =
        std::string(
            "# Listening notes: My Song.mp3\n\nMeasured by `tarvel listen`. Facts, not interpretation: confirm or "
            "correct them in the brief.\n\n## Grid and key\n\n- 122.5 BPM, bar 1 at 0.07 s (confidence 0.3), 0 "
            "bars.\n- Key estimate: A minor (strength 0.56).\n") +
        kBarsHead + kHarmonyHead +
        "\n## Onsets per Step (mix): X strong, x soft\n\n```\n```\n\n## Stems\n\n"
        "Separation skipped (--no-separate).\n" +
        kPicturesHead + "- `out/listen/spectrogram-all.png`\n- `out/listen/spectrogram-low.png`\n" + kQuestions;
    EXPECT_EQ(listenNotesText(emptyNotes()), expected);

    ListenNotes none = emptyNotes();
    none.stemsNote.clear();
    EXPECT_NE(listenNotesText(none).find("\n## Stems\n\nNo stems.\n## Pictures to read\n"), std::string::npos);
}

TEST(ListenNotes, TheGridLineNamesLowConfidenceFeelLoopsAndOtherTempi) {
    struct Case {
        double confidence;
        bool triplet;
        int loopBars;
        std::vector<std::pair<double, double>> alternatives;
        std::string line;
    };
    // Each fragment runs from the confidence into the following line, so an extra or missing
    // clause in between breaks the match. loopBars 0 adds no clause. The last fragment reaches to
    // "## Bars" because the tempi come after the key line: 60.25 prints as 60.3, and the second
    // number of each pair is not shown.
    const std::vector<Case> cases = {
        {0.25, false, 0, {}, "(confidence 0.25: LOW, check it), 0 bars.\n- Key"},
        {0.3, false, 0, {}, "(confidence 0.3), 0 bars.\n- Key"},
        {1, true, 0, {}, "(confidence 1), 0 bars, triplet or swing feel.\n- Key"},
        {1, true, 4, {}, "(confidence 1), 0 bars, triplet or swing feel, repeats every 4 bar(s).\n- Key"},
        {0.9,
         false,
         1,
         {{60.25, 0.4}, {180, 0.1}},
         "(confidence 0.9), 0 bars, repeats every 1 bar(s).\n- Key estimate: A minor (strength 0.56).\n"
         "- Other tempi that fit: 60.3, 180 BPM.\n\n## Bars"},
    };
    for (const Case& c : cases) {
        ListenNotes notes = emptyNotes();
        notes.grid.bar1Confidence = c.confidence;
        notes.grid.tripletFeel = c.triplet;
        notes.grid.loopBars = c.loopBars;
        notes.grid.alternatives = c.alternatives;
        EXPECT_NE(listenNotesText(notes).find(c.line), std::string::npos) << c.line;
    }
    ListenNotes plain = emptyNotes();
    EXPECT_EQ(listenNotesText(plain).find("Other tempi"), std::string::npos);
}

TEST(ListenNotes, BarJumpsNameTheBandsThatMovedAndTheBrightness) {
    // The reference for all the cases below: each change is the case's band minus this one, and
    // the brightness compares the two centroids.
    const ListenBar before{.start = 0, .level = -12, .low = -14.1, .mid = -18.3, .high = -30, .centroid = 1000};
    struct Case {
        ListenBar now;
        std::string text;
    };
    // Low going from -14.1 to -8.5 is 5.6 dB and prints as +6, and 1500 Hz over 1000 Hz counts as
    // brighter. Moves of 3.9 dB with a ratio of 1.35 print nothing, while 4 dB does. A ratio of
    // 0.7 is darker. A centroid of 0 gives no brightness word, and -4.5 dB rounds away from zero
    // to -5.
    const std::vector<Case> cases = {
        {{.low = -8.5, .mid = -18.3, .high = -30, .centroid = 1500}, "low +6 dB, brighter"},
        {{.low = -14.1, .mid = -22.3, .high = -30, .centroid = 1000}, "mid -4 dB"},
        {{.low = -14.1, .mid = -14.4, .high = -26.1, .centroid = 1350}, ""},
        {{.low = -18.1, .mid = -14.3, .high = -20, .centroid = 700}, "low -4 dB, mid +4 dB, high +10 dB, darker"},
        {{.low = -14.1, .mid = -18.3, .high = -30, .centroid = 0}, ""},
        {{.low = -14.1, .mid = -18.3, .high = -34.5, .centroid = 1000}, "high -5 dB"},
    };
    for (const Case& c : cases) EXPECT_EQ(barChangeText(c.now, before), c.text);
    // With 0 Hz in the earlier bar there is nothing to compare against, so 900 Hz must not read as
    // brighter.
    const ListenBar silent{.centroid = 0};
    EXPECT_EQ(barChangeText({.low = 0, .mid = 0, .high = 0, .centroid = 900}, silent), "");
}

TEST(ListenNotes, BarRowsHarmonyRowsAndStepRowsAreTablesAndBlocks) {
    ListenNotes notes = emptyNotes();
    // Chosen for their rounding: -0.04 has to print as 0 and not as -0, and 1234.5 as 1235. The
    // first bar has no predecessor, so its Change cell stays empty. The second rises 5.6 dB in the
    // low band and about 1.5 times in centroid.
    notes.bars = {
        {.start = 0.0704, .level = -12.04, .low = -14.1, .mid = -18.3, .high = -30, .centroid = 1234.5, .onsets = 7},
        {.start = 2.0296, .level = -0.04, .low = -8.5, .mid = -18.3, .high = -30, .centroid = 1900, .onsets = 0},
    };
    // start_s and fit are set but have no column, so they must not show up in the row. The absent
    // "bass" becomes an empty cell.
    json::Json row = json::Json::object();
    row.set("bar", "1");
    row.set("start_s", 0.07);
    row.set("chord", "Am");
    row.set("fit", 0.8);
    row.set("or", "C");
    row.set("pitch_classes", "A 40%, C 30%, E 20%");
    json::Json second = json::Json::object();
    second.set("bar", "2");
    second.set("chord", "-");
    // The rows are appended in place through the pointer that find returns, which relies on
    // emptyNotes having set a "rows" array.
    notes.chords.find("rows")->append(row);
    notes.chords.find("rows")->append(second);
    // One number with one digit and one with two show that the bar number is padded to two places,
    // which keeps the step columns aligned.
    notes.mixSteps = stepGrid({7, 12});
    const std::string text = listenNotesText(notes);
    EXPECT_NE(text.find("), 2 bars.\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("|---|---|---|---|---|---|---|---|---|\n"
                                    "| 1 | 0.07 | -12 | -14.1 | -18.3 | -30 | 1235 | 7 |  |\n"
                                    "| 2 | 2.03 | 0 | -8.5 | -18.3 | -30 | 1900 | 0 | low +6 dB, brighter |\n") +
                        kHarmonyHead + "| 1 | Am | C |  | A 40%, C 30%, E 20% |\n| 2 | - |  |  |  |\n\n## Onsets"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find(
            "soft\n\n```\n"
            "bar  7  low  X... .... X... ....\n        mid  .... X... .... X...\n        high x.x. x.x. x.x. x.x.\n"
            "bar 12  low  X... .... X... ....\n        mid  .... X... .... X...\n        high x.x. x.x. x.x. x.x.\n"
            "```\n\n## Stems"),
        std::string::npos)
        << text;
}

TEST(ListenNotes, EachStemShowsItsLoudnessStretchCharacterBassLineAndDrumSteps) {
    ListenNotes notes = emptyNotes();
    notes.stemsNote.clear();
    json::Json bass = json::Json::object();
    bass.set("name", "bass");
    bass.set("wav", "out/listen/stems/htdemucs_6s/My Song/bass.wav");
    // Halves round away from zero here, so the heading shows -18.3.
    bass.set("lufs", -18.25);
    json::Json plays = json::Json::array();
    plays.append(10.0);
    plays.append(20.04);
    bass.set("plays_s", std::move(plays));
    // The pitch is stored before the words, yet the page lists the words first: the order comes
    // from the page, not from the JSON.
    json::Json character = json::Json::object();
    json::Json pitch = json::Json::object();
    pitch.set("median_note", "A1");
    pitch.set("range", "E1 - C2");
    character.set("pitch", std::move(pitch));
    json::Json words = json::Json::array();
    words.append("dark");
    words.append("plucked");
    character.set("words", std::move(words));
    bass.set("character", std::move(character));
    // This "pitch" belongs to the stem itself and holds the contour printed as the bass line. The
    // "pitch" inside "character" feeds the median note line instead.
    json::Json contour = json::Json::object();
    json::Json segments = json::Json::array();
    segments.append("0.00-0.50 A1");
    segments.append("0.50-1.00 C2");
    contour.set("segments", std::move(segments));
    bass.set("pitch", std::move(contour));

    json::Json drums = json::Json::object();
    drums.set("name", "drums");
    drums.set("wav", "d.wav");
    drums.set("lufs", true);  // a boolean reads as 1
    // With strong_notes and no median note, the page prints a "strong notes" line. Without plays_s
    // the line about where the stem plays is left out.
    json::Json drumCharacter = json::Json::object();
    json::Json poly = json::Json::object();
    poly.set("strong_notes", "C2, G2");
    drumCharacter.set("pitch", std::move(poly));
    drums.set("character", std::move(drumCharacter));
    drums.set("steps", stepGrid({1}));

    json::Json other = json::Json::object();  // measuring failed: only what Demucs gave
    other.set("name", "other");
    other.set("wav", "o.wav");
    other.set("lufs", -30);

    notes.stems = json::Json::array();
    notes.stems.append(bass);
    notes.stems.append(drums);
    notes.stems.append(other);
    const std::string expected =
        "\n## Stems\n\nDemucs stems (htdemucs_6s, 44.1 kHz, bleed between them; labels can swap between lead and "
        "chords). Silent stems are left out.\n\n"
        "### bass (-18.3 LUFS)\n\n`out/listen/stems/htdemucs_6s/My Song/bass.wav`\n\n"
        "- plays 10-20 s (measured there)\n- dark\n- plucked\n- median note A1, range E1 - C2\n"
        "\nBass line (first segments):\n\n```\n0.00-0.50 A1\n0.50-1.00 C2\n```\n\n"
        "### drums (1 LUFS)\n\n`d.wav`\n\n- strong notes C2, G2\n"
        "\nDrum onsets per Step:\n\n```\nbar  1  low  X... .... X... ....\n        mid  .... X... .... X...\n"
        "        high x.x. x.x. x.x. x.x.\n```\n\n"
        "### other (-30 LUFS)\n\n`o.wav`\n\n\n## Pictures to read\n\n";
    const std::string text = listenNotesText(notes);
    EXPECT_NE(text.find(expected), std::string::npos) << text;

    // The copy differs from a stem that printed fine in its lufs alone, so the exception can be
    // put down to that member.
    json::Json bad = other;
    bad.set("lufs", "loud");
    notes.stems = json::Json::array();
    notes.stems.append(bad);
    try {
        // Reaching the next line means nothing was thrown, which has to be reported by hand. An
        // exception of another type is not caught here and fails the test too.
        listenNotesText(notes);
        ADD_FAILURE() << "a text lufs was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Expected number");
    }
}

TEST(ListenNotes, StringMemberReadsTheFirstTextMemberOnly) {
    json::Json object = json::Json::object();
    // Pushed straight into the member list so that the object really holds the same name twice.
    object.members.emplace_back("name", "first");
    object.members.emplace_back("name", "second");
    object.set("count", 3);
    EXPECT_EQ(stringMember(object, "name"), "first");
    // A number, a name in different case and a value that is not an object all give an empty
    // string instead of an error.
    EXPECT_EQ(stringMember(object, "count"), "");
    EXPECT_EQ(stringMember(object, "Name"), "");
    EXPECT_EQ(stringMember(json::Json::array(), "name"), "");
}

// Frame levels of `seconds` of silence (-120 dB) with -10 dB frames in [from, to).
std::vector<float> levels(double seconds, double from, double to) {
    // There are 100 frames per second. Adding 0.5 before the cast rounds to the nearest frame, so
    // 10.3 s gives 1030 frames even if the product lands slightly below.
    std::vector<float> frames(std::size_t(seconds * 100 + 0.5), -120.0f);
    // `to` must not exceed `seconds`, since the writes are not bounds checked. With from equal to
    // to, the loop does nothing and all frames stay silent.
    for (std::size_t i = std::size_t(from * 100 + 0.5); i < std::size_t(to * 100 + 0.5); ++i) frames[i] = -10.0f;
    return frames;
}

TEST(ListenNotes, AStemPlaysOverTheSecondsNearItsLoudest) {
    // The sound stops at 19.5 s but the stretch ends at 20, so the end is coarser than the frames.
    EXPECT_EQ(playingStretch(levels(30, 10.0, 19.5), 30), std::make_pair(10.0, 20.0));
    // Only its last 0.3 s sound: too short a stretch, so the whole stem counts.
    EXPECT_EQ(playingStretch(levels(10.3, 10.0, 10.3), 10.3), std::make_pair(0.0, 10.3));
    // The stretch ends at the stem's length, not at the end of its last window.
    EXPECT_EQ(playingStretch(levels(12.4, 3.0, 12.4), 12.4), std::make_pair(3.0, 12.4));
    // Quieter sound within 15 dB of the loudest still counts.
    std::vector<float> fade = levels(8, 1, 6);
    // Frames 500 to 599 are second 5 to 6, now 14 dB under the -10 dB peak. If they did not count,
    // the stretch would end at 5.
    for (std::size_t i = 500; i < 600; ++i) fade[i] = -24.0f;
    EXPECT_EQ(playingStretch(fade, 8), std::make_pair(1.0, 6.0));
    // Silence throughout gives no quieter part to cut away, so the whole stem is returned.
    EXPECT_EQ(playingStretch(levels(5, 0, 0), 5), std::make_pair(0.0, 5.0));
}

}  // namespace listen_notes_test
}  // namespace kelvo::cli
