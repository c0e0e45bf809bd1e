// The search matcher: exact, abbreviation, typing errors, whole searches and what is shown.
#include <gtest/gtest.h>

#include <string>

#include "sound/search.h"

namespace kelvo::search {

// Must stay in the namespace of Match, because GoogleTest finds it by argument-dependent lookup.
// The kind is printed as its number.
void PrintTo(Match m, std::ostream* os) { *os << "{" << int(m.kind) << ", " << m.score << "}"; }

namespace search_test {

// Words come out in lower case and split at any run of blanks, tabs or newlines. Blank text gives
// an empty list.
TEST(Search, Words) {
    EXPECT_EQ(words("  Filter\t ENV\n"), (std::vector<std::string>{"filter", "env"}));
    EXPECT_TRUE(words(" \t ").empty());
}

// The scores follow from the place of the hit: 5 at the start of the text, 3 at the start of a
// later word, 1 inside a word, and 1 more when a hit at a word start also ends the word. "env" in
// "filter env" is 3 + 1 = 4, and an underscore separates words too. The best place wins: "lo" in
// "slow low" scores 3 for "low", not 1 for "slow".
TEST(Search, Exact) {
    struct Row {
        const char *word, *text;
        Match want;
    };
    const Row rows[] = {
        {"cut", "cutoff", {Kind::Start, 5}},     {"cutoff", "cutoff", {Kind::Start, 6}},
        {"off", "cutoff", {Kind::Inside, 1}},    {"env", "filter env", {Kind::Start, 4}},
        {"x", "cutoff", {Kind::None, 0}},        {"lo", "slow low", {Kind::Start, 3}},
        {"", "anything", {Kind::Start, 0}},      {"aa", "aaa", {Kind::Start, 5}},
        {"env", "filter_env", {Kind::Start, 4}},
    };
    for (const Row& r : rows) EXPECT_EQ(exact(r.word, r.text), r.want) << r.word << " in " << r.text;
}

// The numbers fit 3 for a letter that starts a word or directly follows the last one found, and 1
// for a letter after a gap: "flt" in "filter" is 3 + 1 + 3 = 7. A single letter or a word with a
// space gives 0.
TEST(Search, Abbreviation) {
    struct Row {
        const char *word, *text;
        int want;
    };
    const Row rows[] = {
        {"fe", "filter env", 6}, {"flt", "filter", 7},     {"fz", "fx time", 0}, {"f", "filter", 0},
        {"fil", "filter", 9},    {"f e", "filter env", 0}, {"fle", "filter", 5},
    };
    for (const Row& r : rows) EXPECT_EQ(abbreviation(r.word, r.text), r.want) << r.word << " in " << r.text;
    EXPECT_EQ(abbreviation("ab", std::string(200, 'x') + " ab"), 0) << "only the first 128 bytes are looked at";
}

// Swapped neighbours count as one edit. A distance above the limit is reported as limit + 1, and
// so is a word of 33 letters, whatever its real distance.
TEST(Search, DistanceAndTypo) {
    EXPECT_EQ(distance("ab", "ba", 1), 1);
    EXPECT_EQ(distance("kitten", "sitting", 2), 2 + 1);
    EXPECT_EQ(distance("kitten", "sitting", 3), 3);
    EXPECT_EQ(distance(std::string(33, 'a'), "a", 40), 41);
    EXPECT_EQ(distance("abcd", "abcdefg", 2), 3) << "lengths differ by more than the limit";
    EXPECT_EQ(typoLimit(3), 0);
    EXPECT_EQ(typoLimit(7), 1);
    EXPECT_EQ(typoLimit(8), 2);
    // The typo scores fit three points per typed letter less two per edit: 6 * 3 - 2 = 16. "cut"
    // is too short to be allowed an edit, so "cat" gives 0.
    EXPECT_EQ(typo("cutoof", "cutoff"), 16);
    EXPECT_EQ(typo("cut", "cat"), 0);
    EXPECT_EQ(typo("resonanse", "filter resonance"), 25);
    EXPECT_EQ(typo("cuto", "cutoff"), 12) << "a prefix likeness at distance 0";
}

// Word scores add up and the weakest kind decides: "off cut" is 1 + 5 = 6 but only Inside. The
// order of the words does not matter.
TEST(Search, WholeSearches) {
    EXPECT_EQ(match("filter cut", "CUTOFF filter"), (Match{Kind::Start, 9}));
    EXPECT_EQ(match("cut xyz", "cutoff"), Match{});
    EXPECT_EQ(match("", "x"), (Match{Kind::Start, 0}));
    EXPECT_EQ(match("   ", ""), (Match{Kind::Start, 0}));
    EXPECT_EQ(match("cutoof", "Cutoff"), (Match{Kind::Close, 16}));
    EXPECT_EQ(match("off cut", "cutoff"), (Match{Kind::Inside, 6}));
}

// A close match is dropped once a better kind exists, even with a higher score: 9 loses to two
// matches of 1. Equal scores keep their index order.
TEST(Search, Shown) {
    bool closeOnly = true;
    EXPECT_EQ(shown({{Kind::Inside, 1}, {Kind::Close, 9}, {Kind::Inside, 1}}, closeOnly, 12),
              (std::vector<std::size_t>{0, 2}));
    EXPECT_FALSE(closeOnly);
    // The limit of 2 cuts after ranking, so the 5 at index 0 drops out and not the last entry.
    EXPECT_EQ(shown({{Kind::Close, 5}, {Kind::Close, 9}, {Kind::Close, 9}}, closeOnly, 2),
              (std::vector<std::size_t>{1, 2}));
    EXPECT_TRUE(closeOnly);
    EXPECT_TRUE(shown({{}, {}}, closeOnly, 12).empty());
    EXPECT_FALSE(closeOnly);
    // Set again because the call before cleared it; the empty list must clear it by itself.
    closeOnly = true;
    EXPECT_TRUE(shown({}, closeOnly, 12).empty());
    EXPECT_FALSE(closeOnly);
}

}  // namespace search_test
}  // namespace kelvo::search
