// Bands per bar: band membership, bar count, null and clamped values, the largest list and
// unusable bar lengths.
#include "analysis/bands_per_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelvo::analysis {
namespace bands_per_bar_test {

using json::Json;

Features melFrames(double seconds, float levelDb) {
    Features f;
    f.frameMelDb.assign(static_cast<std::size_t>(std::llround(seconds * 100)), {});
    for (auto& frame : f.frameMelDb) frame.fill(levelDb);
    return f;
}

// Sets mel bands first..last to the level in frames from..to (seconds).
void setBands(Features& f, int first, int last, double from, double to, float levelDb) {
    for (auto k = static_cast<std::size_t>(from * 100);
         k < static_cast<std::size_t>(to * 100) && k < f.frameMelDb.size(); ++k)
        for (int b = first; b <= last; ++b) f.frameMelDb[k][b] = levelDb;
}

const Json& rows(const Json& table) { return *table.find("rows"); }

TEST(BandsPerBar, RowsHoldEveryBandAndSubIsNull) {
    const Features ref = melFrames(8, -20), ren = melFrames(8, -20);
    const Json table = bandsPerBar(ref, ren, 0, 2);
    std::vector<std::string> keys;
    for (const auto& member : table.members) keys.push_back(member.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"about", "rows", "largest"}));
    ASSERT_EQ(rows(table).items.size(), 4u);
    for (const Json& row : rows(table).items) {
        ASSERT_EQ(row.members.size(), 8u);
        EXPECT_EQ(row.members[0].first, "bar");
        EXPECT_TRUE(row.find("sub")->isNull());
        EXPECT_EQ(row.find("mid")->number, 0);
    }
    EXPECT_EQ(rows(table).items[3].find("bar")->number, 4);
    EXPECT_TRUE(table.find("largest")->items.empty());
}

TEST(BandsPerBar, BarsStopTwoHundredMillisecondsBeforeTheEnd) {
    const Features ref = melFrames(2.1, -20), ren = melFrames(2.1, -20);
    EXPECT_EQ(rows(bandsPerBar(ref, ren, 0, 2)).items.size(), 1u);
    EXPECT_EQ(rows(bandsPerBar(ref, ren, 1.95, 2)).items.size(), 0u);
    // The shorter of the two sets the length.
    EXPECT_EQ(rows(bandsPerBar(melFrames(8, -20), melFrames(2.1, -20), 0, 2)).items.size(), 1u);
}

TEST(BandsPerBar, MissingBandReadsMinus40AndItsTextShowsTheFullDifference) {
    const Features ref = melFrames(4.5, -20);
    Features ren = melFrames(4.5, -20);
    setBands(ren, 0, 4, 2, 4, -400);  // bass silent in bar 2 (the power of -400 dB is below 1e-30)
    const Json table = bandsPerBar(ref, ren, 0, 2);
    EXPECT_EQ(rows(table).items[0].find("bass")->number, 0);
    EXPECT_EQ(rows(table).items[1].find("bass")->number, -40);
    const double bassDb = 10 * std::log10(5 * 200 * std::pow(10.0, -2.0));
    const std::vector<Json>& largest = table.find("largest")->items;
    ASSERT_EQ(largest.size(), 1u);
    char expected[64];
    std::snprintf(expected, sizeof expected, "bar 2 bass %+.1f dB", -300 - bassDb);
    EXPECT_EQ(largest[0].text, expected);
}

TEST(BandsPerBar, ListsDifferencesFromFourDecibels) {
    const Features ref = melFrames(4.5, -20);
    Features ren = melFrames(4.5, -20);
    setBands(ren, 10, 26, 0, 2, -15.99f);  // mid +4.01 in bar 1
    setBands(ren, 10, 26, 2, 4, -16.01f);  // mid +3.99 in bar 2
    const Json table = bandsPerBar(ref, ren, 0, 2);
    EXPECT_EQ(rows(table).items[0].find("mid")->number, 4);
    EXPECT_EQ(rows(table).items[1].find("mid")->number, 4);
    const std::vector<Json>& largest = table.find("largest")->items;
    ASSERT_EQ(largest.size(), 1u);
    EXPECT_EQ(largest[0].text, "bar 1 mid +4.0 dB");
    // A bass band 4 dB louder but more than 40 dB under the reference's peak is not listed.
    Features quietRef = melFrames(4.5, -20), quietRen = melFrames(4.5, -20);
    setBands(quietRef, 0, 4, 0, 5, -75);
    setBands(quietRen, 0, 4, 0, 5, -70);
    const Json quiet = bandsPerBar(quietRef, quietRen, 0, 2);
    EXPECT_EQ(rows(quiet).items[0].find("bass")->number, 5);
    EXPECT_TRUE(quiet.find("largest")->items.empty());
}

TEST(BandsPerBar, QuietBandsAreNullAndLoudDifferencesClampAt40) {
    Features ref = melFrames(4.5, -20), ren = melFrames(4.5, -20);
    setBands(ref, 51, 63, 0, 5, -100);  // air 80 dB under the peak on both sides
    setBands(ren, 51, 63, 0, 5, -100);
    setBands(ref, 27, 37, 0, 5, -70);  // high_mid: the render 60 dB louder
    setBands(ren, 27, 37, 0, 5, -10);
    const Json table = bandsPerBar(ref, ren, 0, 2);
    EXPECT_TRUE(rows(table).items[0].find("air")->isNull());
    EXPECT_EQ(rows(table).items[0].find("high_mid")->number, 40);
    EXPECT_EQ(table.find("largest")->items[0].text, "bar 1 high_mid +60.0 dB");
}

TEST(BandsPerBar, KeepsOnlyTheFirstTwelveTexts) {
    const Features ref = melFrames(20.5, -20);
    Features ren = melFrames(20.5, -20);
    setBands(ren, 0, 63, 0, 21, -10);  // six bands 10 dB louder in each of ten bars
    const Json table = bandsPerBar(ref, ren, 0, 2);
    const std::vector<Json>& largest = table.find("largest")->items;
    ASSERT_EQ(largest.size(), 12u);
    EXPECT_EQ(largest[0].text, "bar 1 bass +10.0 dB");
    EXPECT_EQ(largest[6].text, "bar 2 bass +10.0 dB");
    EXPECT_EQ(largest[11].text, "bar 2 air +10.0 dB");
}

TEST(BandsPerBar, UnusableBarLengthsGiveNoRows) {
    const Features ref = melFrames(4.5, -20), ren = melFrames(4.5, -20);
    // 240 / bpm for a tempo of 0, below 0, or not a number; each must end, without rows.
    for (double bar : {0.0, -2.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 240.0 / 0.0, 1e-300}) {
        const Json table = bandsPerBar(ref, ren, 0, bar);
        EXPECT_TRUE(rows(table).items.empty()) << bar;
    }
    EXPECT_TRUE(rows(bandsPerBar(ref, ren, std::nan(""), 2)).items.empty());
    EXPECT_TRUE(rows(bandsPerBar(ref, ren, -1e300, 2)).items.empty());
    // A downbeat before 0 counts the bars before it, empty of frames.
    EXPECT_EQ(rows(bandsPerBar(ref, ren, -3, 2)).items.size(), 4u);
}

}  // namespace bands_per_bar_test
}  // namespace kelvo::analysis
