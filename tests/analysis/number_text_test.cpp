// Locale-free number texts and rounding.
#include <cmath>

#include <gtest/gtest.h>

#include "analysis/number_text.h"

namespace kelvo::analysis {
namespace number_text_test {

TEST(RoundedTo, RoundsHalfAwayFromZeroAndNeverGivesNegativeZero) {
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    // -0.0005 is a half and moves away from zero to -0.001, while -0.0004 rounds to zero and must
    // lose its sign.
    for (const Case& c : {Case{0.0005, 3, 0.001}, Case{-0.0005, 3, -0.001}, Case{1.23456, 2, 1.23},
                          Case{-0.0004, 3, 0.0}, Case{-0.0, 3, 0.0}, Case{-1e-12, 1, 0.0}}) {
        const double got = roundedTo(c.value, c.decimals);
        EXPECT_DOUBLE_EQ(got, c.expected) << c.value;
        // EXPECT_DOUBLE_EQ takes -0.0 and 0.0 as equal, so the sign bit needs its own check.
        if (c.expected == 0) {
            EXPECT_FALSE(std::signbit(got)) << c.value;
        }
    }
}

TEST(FixedText, IgnoresLocaleAndSigns) {
    EXPECT_EQ(fixedText(1.5, 2), "1.50");
    // The third argument asks for a plus sign on positive values.
    EXPECT_EQ(fixedText(1.5, 1, true), "+1.5");
    EXPECT_EQ(generalText(0.0001), "0.0001");
}

}  // namespace number_text_test
}  // namespace kelvo::analysis
