// The knob cells' value texts and the names of pages and effects.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "display/pages/page_header.h"
#include "model/project.h"

namespace kelvo::display {
namespace page_header_test {

using Writer = void (*)(float, char*);

// Runs a writer on a buffer of the full size it may fill and returns a std::string, so the tests
// compare characters, not pointers.
std::string text(Writer w, float v) {
    char buffer[kValueTextSize];
    w(v, buffer);
    return buffer;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Values are clamped before the unit is chosen: 99 s becomes 30.00S. NaN ends at the lower limit,
// hence 20HZ, -100% and L 100. The text 3.2ST for 3.25 is a tie rounded to the even digit.
TEST(PageValueTexts, EachKindClampsThenFormats) {
    struct Case {
        Writer writer;
        float value;
        const char* expected;
    } cases[] = {
        {frequencyText, 2500, "2.5K"},
        {frequencyText, 440, "440HZ"},
        {frequencyText, 5, "20HZ"},
        {frequencyText, kNaN, "20HZ"},
        {frequencyText, 1e9f, "20.0K"},
        {timeText, 0.25f, "250MS"},
        {timeText, 1.5f, "1.50S"},
        {timeText, 99, "30.00S"},
        {timeText, kNaN, "0MS"},
        {percentText, 0.5f, "50%"},
        {percentText, kNaN, "0%"},
        {percentText, 7, "100%"},
        {bipolarPercentText, kNaN, "-100%"},
        {bipolarPercentText, 0.25f, "25%"},
        {bipolarPercentText, -kInf, "-100%"},
        {semitoneText, 3.25f, "3.2ST"},
        {semitoneText, kNaN, "-24.0ST"},
        {lfoRateText, 0, "0.01HZ"},
        {lfoRateText, 2.5f, "2.50HZ"},
        {panText, 0.004f, "CENTER"},
        {panText, -0.5f, "L 50"},
        {panText, 1, "R 100"},
        {panText, kNaN, "L 100"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.writer, c.value), c.expected) << c.value;
}

TEST(PageValueTexts, AHugeNumberIsCutToTheBuffer) {
    char buffer[kValueTextSize];
    // 1e300 needs 301 digits before the point, so the text is cut to leave room for the
    // terminating zero, and the suffix is lost.
    fixedText(1e300, 2, "B", buffer);
    EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(kValueTextSize - 1));
    EXPECT_EQ(buffer[0], '1');
    fixedText(std::nan(""), 2, "B", buffer);
    EXPECT_STREQ(buffer, "0.00B");
}

TEST(PageValueTexts, ReadTheSameUnderACommaLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it returned. The
    // locale is process-wide, so it has to be put back for the tests that follow; a failed switch
    // changes nothing, so the skip needs no restore.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale here";
    EXPECT_EQ(text(timeText, 1.5f), "1.50S");
    EXPECT_EQ(text(frequencyText, 2500), "2.5K");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PageValueTexts, OptionRowsShowTheirLabelAndAnUnknownKeyNothing) {
    auto p = std::make_unique<Project>();
    char buffer[kValueTextSize];
    optionText("filter_type", 2, p.get(), 0, buffer);
    EXPECT_STREQ(buffer, "HIGHPASS");
    // The buffer still holds HIGHPASS, so an empty result shows that an unknown key clears the
    // text and doesn't just leave it alone.
    optionText("no_such_key", 2, p.get(), 0, buffer);
    EXPECT_STREQ(buffer, "");
}

TEST(PageNames, PagesAndEffectsByNumber) {
    EXPECT_STREQ(pageName(0), "SOUND");
    EXPECT_STREQ(pageName(4), "FX");
    // Numbers past the last page read as MIX, and effect numbers past the list, such as 200, read
    // as OFF.
    EXPECT_STREQ(pageName(7), "MIX");
    EXPECT_STREQ(fxKindName(1), "TAPE ECHO");
    EXPECT_STREQ(fxKindName(6), "OFF");
    EXPECT_STREQ(fxKindName(200), "OFF");
}

}  // namespace page_header_test
}  // namespace kelvo::display
