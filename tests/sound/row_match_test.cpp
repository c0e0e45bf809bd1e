// Row matching: weighted rules over caption, key, section and Macros, sound words and ranking.
#include "sound/row_match.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/defaults.h"
#include "sound/paramlist.h"

namespace kelvo::search {
// Defined with the search tests in this test program.
void PrintTo(Match m, std::ostream* os);
}  // namespace kelvo::search

namespace kelvo {
namespace row_match_test {

using search::Kind;
using search::Match;

// Builds a row from its texts alone. The code is 1000 for all rows made here, so two rows can
// differ in their result only through label, key, section and macros.
paramlist::Row row(const char* label, const char* key, const char* section, const char* macros = "") {
    return paramlist::Row{.code = 1000, .label = label, .section = section, .key = key, .macros = macros};
}

// Kind and score are both compared, so the table pins the weights. A section hit such as "amp"
// gives 3 and a sound word or a word from the Macros gives 2, while a hit on the caption scores
// higher.
TEST(RowMatch, RulesAndSoundWords) {
    const paramlist::Row cutoff = row("CUTOFF", "cutoff", "FILTER");
    const paramlist::Row envAmt = row("ENV AMT", "filter_env", "FILTER");
    const paramlist::Row decay = row("DECAY", "decay", "AMP ENV");
    const paramlist::Row hallSend = row("HALL SEND", "send_2", "MIX");
    // WOBBLE stands in the Macros and in no other text of this row. "wobble" finds the row with 2
    // but "wobbel" gives None, so the Macros are not searched for typing errors.
    const paramlist::Row moved = row("PAN", "pan", "MIX", "WOBBLE DARK");
    // None of these texts holds "wobble", so "wobbel" can reach this row only through a sound
    // word. Sound words do accept a typing error.
    const paramlist::Row rate = row("RATE", "lfo_rate", "LFO 1");
    // Scores of several words are added: "dark filter" on CUTOFF is 2 + 3 = 5. One word without a
    // hit fails the whole search, as in "dark space". "cutoof" earns 16 for the typing error and 2
    // for the caption, which makes 18.
    struct Case {
        const paramlist::Row* row;
        const char* search;
        Match want;
    } cases[] = {
        {&cutoff, "cut", {Kind::Start, 8}},         {&cutoff, "dark", {Kind::Start, 2}},
        {&cutoff, "darker", {Kind::Start, 2}},      {&cutoff, "bri", {Kind::Start, 2}},
        {&cutoff, "filter", {Kind::Start, 3}},      {&cutoff, "off", {Kind::Inside, 3}},
        {&cutoff, "cutoof", {Kind::Close, 18}},     {&cutoff, "dark space", {Kind::None, 0}},
        {&cutoff, "dark filter", {Kind::Start, 5}}, {&cutoff, "", {Kind::Start, 0}},
        {&cutoff, "   ", {Kind::Start, 0}},         {&envAmt, "env", {Kind::Start, 8}},
        {&envAmt, "amt", {Kind::Start, 6}},         {&envAmt, "dark", {Kind::Start, 2}},
        {&decay, "tail", {Kind::Start, 2}},         {&decay, "adsr", {Kind::Start, 2}},
        {&decay, "amp", {Kind::Start, 3}},          {&hallSend, "space", {Kind::Start, 2}},
        {&moved, "wobble", {Kind::Start, 2}},       {&moved, "wide", {Kind::Start, 2}},
        {&rate, "wobbel", {Kind::Close, 15}},       {&moved, "wobbel", {Kind::None, 0}},
        {&moved, "dark", {Kind::Start, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paramlist::match(*c.row, c.search), c.want) << c.row->label << " / \"" << c.search << "\"";
    // "br" is too short to be a sound-word prefix and is found by abbreviation or not at all.
    EXPECT_NE(paramlist::match(cutoff, "br"), (Match{Kind::Start, 2}));
}

// The expected numbers are indices into rows, best match first. For "env" row 2 leads because the
// word is in its caption, while rows 3 and 4 have it in the section.
TEST(RowMatch, QueriesAndTheirRankedMatches) {
    const std::vector<paramlist::Row> rows = {
        row("CUTOFF", "cutoff", "FILTER"),      row("RESONANCE", "resonance", "FILTER"),
        row("ENV AMT", "filter_env", "FILTER"), row("ATTACK", "attack", "AMP ENV"),
        row("DECAY", "decay", "AMP ENV"),
    };
    struct Case {
        const char* search;
        std::vector<std::size_t> shown;
        bool closeOnly;
        Match first;  // the Match of the first row shown
    } cases[] = {
        {"res", {1}, false, {Kind::Start, 8}},
        {"dark", {0, 2}, false, {Kind::Start, 2}},
        {"env", {2, 3, 4}, false, {Kind::Start, 8}},
        {"filter", {0, 1, 2}, false, {Kind::Start, 3}},
        {"resonanse", {1}, true, {Kind::Close, 27}},
        {"atack", {3}, true, {Kind::Close, 15}},  // typo 13 = abbreviation 13, + 2 on the caption
        {"punch", {3}, false, {Kind::Start, 2}},
        {"adsr", {3, 4}, false, {Kind::Start, 2}},
        {"tail", {4}, false, {Kind::Start, 2}},
        {"", {0, 1, 2, 3, 4}, false, {Kind::Start, 0}},
        {"zzzz", {}, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<Match> matches;
        // Matches are pushed in row order, so an index returned by shown is also an index into
        // rows.
        for (const paramlist::Row& r : rows) matches.push_back(paramlist::match(r, c.search));
        // Starts as the opposite of the expected value, so a call that left the flag unwritten
        // would fail.
        bool closeOnly = !c.closeOnly;
        // The limit of 12 is above the five rows, so nothing is cut off here.
        EXPECT_EQ(search::shown(matches, closeOnly, 12), c.shown) << c.search;
        EXPECT_EQ(closeOnly, c.closeOnly) << c.search;
        // "zzzz" shows no row, and reading shown[0] of an empty list would be undefined.
        if (!c.shown.empty()) {
            EXPECT_EQ(matches[c.shown[0]], c.first) << c.search;
        }
    }
}

TEST(RowMatch, RanksATrackListWithTyposAndSynonyms) {
    auto p = std::make_unique<Project>();
    for (auto& t : p->tracks) t = defaultTrack(TrackKind::MELODIC);
    const std::vector<paramlist::Row> rows = paramlist::rows(*p, 0);
    // Runs one search over the real row list and returns the keys in ranked order, at most 12. The
    // flag is passed by reference, so the caller can check it after the call.
    auto top = [&](const char* text, bool& closeOnly) {
        std::vector<Match> matches;
        for (const paramlist::Row& r : rows) matches.push_back(paramlist::match(r, text));
        std::vector<std::string> keys;
        for (std::size_t i : search::shown(matches, closeOnly, 12)) keys.push_back(rows[i].key);
        return keys;
    };
    auto contains = [](const std::vector<std::string>& keys, const char* key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    bool closeOnly = false;

    // No row matches "resonanse" exactly, so the close matches are shown and the flag turns true.
    std::vector<std::string> found = top("resonanse", closeOnly);
    EXPECT_TRUE(closeOnly);
    // Stops the test on an empty list, since front() needs at least one element.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), "resonance");

    found = top("darker", closeOnly);
    EXPECT_FALSE(closeOnly);
    // Checks presence and not position, so weights may shift as long as these keys stay among the
    // first 12.
    for (const char* key : {"cutoff", "eq_high", "lowpass", "filter_env"}) EXPECT_TRUE(contains(found, key)) << key;

    found = top("wobble", closeOnly);
    for (const char* key : {"lfo_depth", "lfo_rate", "lfo2_depth", "lfo2_rate", "mod_depth"})
        EXPECT_TRUE(contains(found, key)) << key;

    found = top("fe", closeOnly);  // abbreviation of a caption such as F ENV / key words filter env
    EXPECT_FALSE(found.empty());

    found = top("qqqq", closeOnly);
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(closeOnly);
}

}  // namespace row_match_test
}  // namespace kelvo
