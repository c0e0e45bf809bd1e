// Coded errors and "Did you mean" suggestions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/spec_error.h"

namespace kelvo {
namespace spec_error_test {

TEST(DidYouMean, Suggestions) {
    const std::vector<std::string> keys = {"name", "kind", "engine", "cutoff", "resonance", "level"};
    struct Case {
        const char* word;
        const char* hint;
    };
    const Case cases[] = {
        {"cutof", "Did you mean: cutoff?"},
        {"Cutoff", "Did you mean: cutoff?"},
        {"CUTOFF", "Did you mean: cutoff?"},
        {"cut", "Did you mean: cutoff?"},  // containment, though the edit distance is 3
        {"lv", ""},                        // two bytes never use containment
        {"xyzzy", ""},
        {"levelx", "Did you mean: level?"},
    };
    for (const Case& c : cases) EXPECT_EQ(didYouMean(c.word, keys), c.hint) << c.word;
    EXPECT_EQ(didYouMean("DRUM", {"MELODIC", "DRUMS"}), "Did you mean: DRUMS?");
    EXPECT_EQ(didYouMean("x", std::vector<std::string>{}), "");
}

TEST(DidYouMean, ThresholdGrowsWithTheWord) {
    // 12 bytes allow distance 4, 9 bytes 3, up to 8 bytes 2.
    EXPECT_EQ(didYouMean("abcdefghijkl", {"abcdefghWXYZ"}), "Did you mean: abcdefghWXYZ?");
    EXPECT_EQ(didYouMean("abcdefghijkl", {"abcdefgVWXYZ"}), "");
    EXPECT_EQ(didYouMean("abcdefghi", {"abcdefXYZ"}), "Did you mean: abcdefXYZ?");
    EXPECT_EQ(didYouMean("abcdefghi", {"abcdeWXYZ"}), "");
    EXPECT_EQ(didYouMean("abcdefgh", {"abcdefXY"}), "Did you mean: abcdefXY?");
    EXPECT_EQ(didYouMean("abcdefgh", {"abcdeXYZ"}), "");
}

TEST(DidYouMean, ThreeNearestTiesInListOrder) {
    const std::vector<std::string_view> list = {"tonc", "tone", "tons", "ton", "tonal"};
    // tone is 0 away; tonc, tons and ton (contained) 1; tonal 2 is kept but not named.
    EXPECT_EQ(didYouMean("tone", list), "Did you mean: tone, tonc, tons?");
    EXPECT_EQ(didYouMean("abcd", {"abxx", "abcx", "axxx", "abcd"}), "Did you mean: abcd, abcx, abxx?");
}

TEST(EditDistance, Levenshtein) {
    EXPECT_EQ(editDistance("", "abc"), 3);
    EXPECT_EQ(editDistance("abc", ""), 3);
    EXPECT_EQ(editDistance("kitten", "sitting"), 3);
    EXPECT_EQ(editDistance("flaw", "lawn"), 2);
    EXPECT_EQ(editDistance("same", "same"), 0);
    EXPECT_EQ(editDistance("CUT", "CUTOFF"), 3);
}

TEST(CodedErrors, CarryCodeMessageAndHintAndStayDistinct) {
    try {
        throw spec::Error("unknown_key", "Unknown key cutof in a track", "Did you mean: cutoff?");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown key cutof in a track");
        const auto* s = dynamic_cast<const spec::Error*>(&e);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->code, "unknown_key");
        EXPECT_EQ(s->hint, "Did you mean: cutoff?");
        EXPECT_EQ(dynamic_cast<const live::Error*>(&e), nullptr);
    }
    bool caughtLive = false;
    try {
        throw live::Error("timeout", "The app did not answer", "");
    } catch (const spec::Error&) {
        ADD_FAILURE();
    } catch (const live::Error& e) {
        caughtLive = true;
        EXPECT_EQ(e.code, "timeout");
        EXPECT_TRUE(e.hint.empty());
    }
    EXPECT_TRUE(caughtLive);
}

TEST(DidYouMean, LongWordsCompareTheirFirst128Bytes) {
    const std::vector<std::string> keys = {"name", "kind", "engine", "cutoff", "resonance", "level"};
    // Each of these would cost seconds if compared whole against every candidate.
    for (const std::size_t size : {std::size_t(1) << 20, std::size_t(16) << 20}) {
        EXPECT_EQ(didYouMean(std::string(size, 'q'), keys), "") << size;
        EXPECT_EQ(didYouMean("cutoff" + std::string(size, 'q'), keys), "Did you mean: cutoff?") << size;
        // Past the compared bytes nothing is seen, not even a contained candidate.
        EXPECT_EQ(didYouMean(std::string(128, 'q') + "cutoff", keys), "") << size;
    }
    // Words of a candidate's length are still measured in full.
    EXPECT_EQ(didYouMean("resonanse", keys), "Did you mean: resonance?");
    const std::string longName(120, 'a');
    EXPECT_EQ(didYouMean(longName.substr(0, 100) + std::string(20, 'b'), {longName}),
              "Did you mean: " + longName + "?");
}

}  // namespace spec_error_test
}  // namespace kelvo
