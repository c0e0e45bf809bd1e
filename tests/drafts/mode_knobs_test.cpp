// Typed Draft field text to raw values and refusals, raw values to readings, and knob positions.
#include "drafts/mode_knobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace kelvo::drafts {
namespace mode_knobs_test {

// The `units` column is passed on as the third argument, and an empty `value` means the text must
// be refused. "72 %" is accepted with units on and refused with them off, while "72 bpm" is
// refused even with units on. "inf", "nan" and "1e400", which is too large for a double, are
// refused as well, so no non-finite number gets through.
TEST(DraftFieldNumber, ReadsANumberWithOptionalUnitWords) {
    struct Case {
        const char* text;
        bool units;
        std::optional<double> value;
    } cases[] = {
        {"72", false, 72},     {" -3.5 ", false, -3.5}, {"+4", false, 4},     {"72 %", true, 72},  {"72%", true, 72},
        {"120 Hz", true, 120}, {"120 hz", true, 120},   {"3 st", true, 3},    {"10 ms", true, 10}, {"2 beat", true, 2},
        {"1.5s", true, 1.5},   {"72 %", false, {}},     {"72 bpm", true, {}}, {"abc", true, {}},   {"", true, {}},
        {"inf", true, {}},     {"nan", true, {}},       {"1e400", true, {}},  {"+-1", true, {}},   {"%", true, {}},
    };
    for (const Case& c : cases) {
        // -999 is not an expected value in the table, so a parser that returned true without
        // writing its result would fail the comparison below.
        double v = -999;
        const bool ok = parseFieldNumber(c.text, v, c.units);
        EXPECT_EQ(ok, c.value.has_value()) << c.text;
        if (c.value && ok) {
            EXPECT_DOUBLE_EQ(v, *c.value) << c.text;
        }
    }
}

// The one reading of a typed speed, for the Draft's SPEED and the registry's speed rows alike: the
// range is asked of the value typed, before it is rounded to hundredths.
TEST(DraftFieldNumber, SpeedRatiosInTheirForms) {
    // An empty `ratio` means refusal. The edges of the range allow a tiny excess: 4.0000000001
    // gives 4 and 0.2499999995 gives 0.25. 4.004 and 0.246 are refused although they would round
    // to 4.00 and 0.25. "-1/-2" is refused too, although its quotient 0.5 lies in the range.
    struct Case {
        const char* text;
        std::optional<double> ratio;
    } cases[] = {
        {"1", 1},          {"2x", 2},           {"x2", 2},           {"1.5 \u00d7", 1.5},    {"0,5", 0.5},
        {"1,5", 1.5},      {"\u00bd", 0.5},     {"1/2", 0.5},        {"3:2", 1.5},           {"3/4", 0.75},
        {"1:3", 0.33},     {" 1 . 234 ", 1.23}, {"0.333", 0.33},     {"2\u00D7", 2},         {"1.50\u00d7", 1.5},
        {"2xx", 2},        {"0.25", 0.25},      {"4", 4},            {"4.0000000001", 4},    {"0.2499999995", 0.25},
        {"4.004", {}},     {"0.246", {}},       {"4.2", {}},         {"0.2", {}},            {"1\u00bd", {}},
        {"1/0", {}},       {"2/0", {}},         {"-1/-2", {}},       {"1/2/3", {}},          {"/2", {}},
        {"-1", {}},        {"", {}},            {"x", {}},           {"fast", {}},           {"inf", {}},
    };
    for (const Case& c : cases) {
        double v = -999;
        const bool ok = parseSpeedFactor(c.text, v);
        EXPECT_EQ(ok, c.ratio.has_value()) << '"' << c.text << '"';
        if (c.ratio && ok) {
            // The narrow tolerance proves the rounding to hundredths: "1:3" must give 0.33, and an
            // unrounded 0.3333 would fail.
            EXPECT_NEAR(v, *c.ratio, 1e-12) << c.text;
        }
    }
}

// PITCH takes whole semitones, so 1.5 oct is 18 but 0.3 oct, which is 3.6, is refused instead of
// rounded. START and END do round, to steps of 0.05: 13.72 becomes 13.7 and -0.07 becomes -0.05.
// Their range is checked first, since 4.01 is refused although it would round to 4. The IDEA knobs
// read percent, so 72 is stored as 0.72, and 12.345 goes to the whole percent 0.12.
TEST(DraftModeKnobs, TypedTextGivesRawOrIsRefused) {
    struct Case {
        int mode;
        int index;
        const char* text;
        std::optional<double> raw;
    } cases[] = {
        {kModeVoice, kKnobPitch, "1 oct", 12},     {kModeVoice, kKnobPitch, "1.5 oct", 18},
        {kModeVoice, kKnobPitch, "0.3 oct", {}},   {kModeVoice, kKnobPitch, "-25", {}},
        {kModeVoice, kKnobPitch, "-24", -24},      {kModeVoice, kKnobPitch, "2.5", {}},
        {kModeVoice, kKnobPitch, " 7 ST ", 7},     {kModeVoice, kKnobStart, "13.72", 13.7},
        {kModeVoice, kKnobStart, "16", {}},        {kModeVoice, kKnobStart, "-4", -4},
        {kModeVoice, kKnobEnd, "-0.07", -0.05},    {kModeVoice, kKnobEnd, "4.01", {}},
        {kModeVoice, kKnobSpeed, "1/2", 0.5},      {kModeVoice, kKnobSpeed, "5", {}},
        {kModeIdea, kKnobChange, "72", 0.72},      {kModeIdea, kKnobChange, "72 %", 0.72},
        {kModeIdea, kKnobChange, "150", {}},       {kModeIdea, kKnobChange, "-1", {}},
        {kModeIdea, kKnobFeel, "-30", -0.3},       {kModeIdea, kKnobDensity, "100", 1},
        {kModeIdea, kKnobDensity, "12.345", 0.12}, {kModeIdea, kKnobFeel, "x", {}},
    };
    for (const Case& c : cases) {
        double raw = -999;
        const bool ok = modeFieldValue(c.mode, c.index, c.text, raw);
        EXPECT_EQ(ok, c.raw.has_value()) << c.mode << " " << c.index << " '" << c.text << "'";
        // The value is compared only after an accepted parse, so a wrong verdict reports one
        // failure instead of two.
        if (c.raw && ok) {
            EXPECT_NEAR(raw, *c.raw, 1e-9) << c.text;
        }
    }
}

// Rounding comes before the sign is chosen: -0.001 reads "+0 %" and a START of 0.004 reads plain
// "0". Halves go away from zero, so -2.5 semitones read "-3". CHANGE carries no plus sign, while
// DENSITY and FEEL do. A SPEED of 4.2 is held to 4.00, NAN reads as 1×, and index 3, past the
// three IDEA knobs, reads as empty text.
TEST(DraftModeKnobs, RawValuesRead) {
    struct Case {
        int mode;
        int index;
        double raw;
        const char* text;
    } cases[] = {
        {kModeIdea, kKnobChange, 0.72, "72 %"},
        {kModeIdea, kKnobChange, 0.005, "1 %"},
        {kModeIdea, kKnobDensity, 0.2, "+20 %"},
        {kModeIdea, kKnobFeel, -0.35, "-35 %"},
        {kModeIdea, kKnobFeel, -0.001, "+0 %"},
        {kModeIdea, 3, 0.5, ""},
        {kModeVoice, kKnobPitch, 0, "0"},
        {kModeVoice, kKnobPitch, 3, "+3"},
        {kModeVoice, kKnobPitch, -2.5, "-3"},
        {kModeVoice, kKnobSpeed, 1, "1\u00d7"},
        {kModeVoice, kKnobSpeed, 0.5, "0.50\u00d7"},
        {kModeVoice, kKnobSpeed, 4.2, "4.00\u00d7"},
        {kModeVoice, kKnobSpeed, NAN, "1\u00d7"},
        {kModeVoice, kKnobSpeed, 1.5, "1.50\u00d7"},
        {kModeVoice, kKnobStart, 0.004, "0"},
        {kModeVoice, kKnobStart, 1.25, "+1.25"},
        {kModeVoice, kKnobEnd, -0.5, "-0.50"},
        {kModeVoice, kKnobEnd, 0.125, "+0.13"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modeReading(c.mode, c.index, c.raw), c.text) << c.mode << " " << c.index << " " << c.raw;
}

// SPEED runs from 0.25 to 4 evenly in octaves, so the middle position is 1 and not 2.125. START is
// linear: -4 plus half of its span of 19 gives 5.5.
TEST(DraftModeKnobs, PositionsMapLinearlyOrLogarithmicallyOnTheQuantum) {
    EXPECT_DOUBLE_EQ(knobRawAt(voiceKnob(kKnobSpeed), 0.5), 1.0);  // 2^(log2 .25 + .5 * 4)
    EXPECT_DOUBLE_EQ(knobRawAt(voiceKnob(kKnobSpeed), 0), 0.25);
    EXPECT_DOUBLE_EQ(knobRawAt(voiceKnob(kKnobSpeed), 1), 4);
    EXPECT_NEAR(knobRawAt(voiceKnob(kKnobStart), 0.5), 5.5, 1e-12);
    EXPECT_DOUBLE_EQ(knobRawAt(voiceKnob(kKnobPitch), 0.51), 0);  // -24 + 24.48 rounds to 0
    // A position above 1 is held to the end of the range.
    EXPECT_DOUBLE_EQ(knobRawAt(voiceKnob(kKnobPitch), 2), 24);
    // The inverse mapping: log2 of 2 is 1, which lies 3 of the 4 octaves above 0.25, hence 0.75.
    EXPECT_NEAR(normalizeKnobValue(voiceKnob(kKnobSpeed), 2), 0.75, 1e-12);
    EXPECT_EQ(modeKnobCount(kModeVoice), 4);
    EXPECT_EQ(modeKnobCount(kModeIdea), 3);
    // Index 7 lies outside the three IDEA knobs and still yields a usable knob.
    EXPECT_EQ(ideaKnob(7).name, "FEEL");
}

}  // namespace mode_knobs_test
}  // namespace kelvo::drafts
