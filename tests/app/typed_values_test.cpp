// Typed values: numbers with units, note names, speed ratios, registry values and the Feel texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <optional>
#include <string>

#include "app/typed_values.h"
#include "model/registry.h"

namespace kelvo::app {
namespace typed_values_test {

// Tables of texts and expected results are run through the parsers and formatters, with a refusal
// treated as a result like any other. Two small helpers fold the success flag and the
// out-parameter of a parser into one optional, so a case can expect either a number or nullopt in
// a single comparison. Registry checks don't name a parameter: they search for a row whose unit
// and range suit the texts, then parse against that row. The Feel checks cover both directions,
// from value to text and from typed text to value.
std::optional<double> number(const char* text, bool units) {
    // A value no case expects, so a parser that reports success without writing v fails the
    // comparison.
    double v = -999;
    if (!parseFieldNumber(text, v, units)) return std::nullopt;
    return v;
}

// The units flag decides whether a suffix is allowed, and the number is never converted: "250 ms"
// stays 250 and "50%" stays 50, while a registry row in seconds turns "250 ms" into 0.25.
TEST(TypedValues, FieldNumbersTakeTheUnitWordsExactlyAsWritten) {
    const struct {
        const char* text;
        bool units;
        std::optional<double> value;
    } cases[] = {
        {"12 st", true, 12},
        {"12 ST", true, std::nullopt},
        {"12 dB", true, std::nullopt},
        {"12 st", false, std::nullopt},
        {"12", false, 12},
        {"  -1.5e1 ", false, -15},
        {"+3", false, 3},
        {".5", false, 0.5},
        {"250 ms", true, 250},
        {"2 Hz", true, 2},
        {"1 beat", true, 1},
        {"50%", true, 50},
        {"1,5", true, std::nullopt},
        {"inf", true, std::nullopt},
        {"nan", true, std::nullopt},
        {"--2", true, std::nullopt},
        {"", true, std::nullopt},
        {"st", true, std::nullopt},
        {"1e999", true, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(number(c.text, c.units), c.value) << '"' << c.text << '"';
}

TEST(TypedValues, FieldNumbersIgnoreTheProcessLocale) {
    // A decimal comma locale must not make "2.5" read as 2 or "2,5" as 2.5.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns null for a locale that isn't installed and changes nothing, so the second
    // name is tried only when the first is missing.
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(number("2.5", false), 2.5);
    EXPECT_EQ(number("2,5", false), std::nullopt);
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above are EXPECT, not ASSERT, so a failure still reaches this line.
    std::setlocale(LC_NUMERIC, before.c_str());
    if (!switched) GTEST_LOG_(INFO) << "no decimal-comma locale here; read in the C locale only";
}

// C-1 is 0 and each octave adds 12, so F#3 is 4 * 12 + 6 = 54. G9 is 127, the top, which leaves
// G#9 at -1 like any unreadable name. In "bb3" the first b is the note and the second the flat.
TEST(TypedValues, NoteNamesReadAsPitches) {
    const std::pair<const char*, int> cases[] = {
        {"C4", 60}, {"F#3", 54},  {"bb3", 58},      {"Bb3", 58},      {"G9", 127},
        {"C-1", 0}, {" c4 ", 60}, {"F\u266F3", 54}, {"B\u266D3", 58}, {"H3", -1},
        {"C", -1},  {"C#", -1},   {"G#9", -1},      {"C4x", -1},      {"", -1},
    };
    for (const auto& [text, pitch] : cases) EXPECT_EQ(pitchOfName(text), pitch) << '"' << text << '"';
}

// The first registry row that fits.
template <typename Fits>
const param::Info* rowWhere(Fits fits) {
    for (int i = 0; i < param::count(); ++i)
        if (fits(param::info(i))) return &param::info(i);
    // Callers must handle null: they either assert on the row or skip its checks.
    return nullptr;
}

std::optional<double> registry(const param::Info* row, const char* text) {
    double v = -999;
    if (!parseRegistry(row, text, nullptr, 0, v)) return std::nullopt;
    return v;
}

TEST(TypedValues, RegistryValuesReadTheirUnits) {
    // The limits keep 0.25 and 2 inside the range, and a maximum below 250 makes a bare "250" too
    // large for seconds.
    const param::Info* seconds = rowWhere([](const param::Info& r) {
        return std::string_view(r.unit) == "s" && r.min <= 0.01f && r.max >= 2 && r.max < 250;
    });
    ASSERT_NE(seconds, nullptr);
    EXPECT_NEAR(*registry(seconds, "250 ms"), 0.25, 1e-9);
    EXPECT_NEAR(*registry(seconds, "250"), 0.25, 1e-9) << "a bare number above the range is milliseconds";
    EXPECT_NEAR(*registry(seconds, "2"), 2, 1e-9);
    EXPECT_NEAR(*registry(seconds, "2 s"), 2, 1e-9);
    EXPECT_NEAR(*registry(seconds, "2 S"), 2, 1e-9) << "unit words of registry values take any case";

    const param::Info* hertz = rowWhere(
        [](const param::Info& r) { return std::string_view(r.unit) == "Hz" && r.max >= 4000 && r.min <= 440; });
    ASSERT_NE(hertz, nullptr);
    EXPECT_NEAR(*registry(hertz, "2 kHz"), 2000, 1e-9);
    EXPECT_NEAR(*registry(hertz, "2khz"), 2000, 1e-9);
    EXPECT_NEAR(*registry(hertz, "440 Hz"), 440, 1e-9);

    const param::Info* unit = rowWhere([](const param::Info& r) {
        return std::string_view(r.unit).empty() && r.curve == param::Curve::LINEAR && r.min == -1 && r.max == 1;
    });
    ASSERT_NE(unit, nullptr);
    EXPECT_NEAR(*registry(unit, "50%"), 0.5, 1e-9);
    EXPECT_NEAR(*registry(unit, "-25 %"), -0.25, 1e-9);
    EXPECT_NEAR(*registry(unit, "7"), 1, 1e-9) << "clamped to the range";
    EXPECT_EQ(registry(unit, "loud"), std::nullopt);
    EXPECT_EQ(registry(unit, ""), std::nullopt);
    EXPECT_EQ(registry(nullptr, "1"), std::nullopt);

    const param::Info* percent =
        rowWhere([](const param::Info& r) { return std::string_view(r.unit) == "%" && r.min <= 0 && r.max >= 0.5; });
    ASSERT_NE(percent, nullptr);
    EXPECT_NEAR(*registry(percent, "50"), 0.5, 1e-9);
}

TEST(TypedValues, RegistryOptionsNotesAndSpeeds) {
    // At least two options are needed because options[1] is read below; its value is the row's
    // minimum plus its index.
    const param::Info* options =
        rowWhere([](const param::Info& r) { return r.curve == param::Curve::OPTIONS && r.optionCount >= 2; });
    ASSERT_NE(options, nullptr);
    const std::string second = lowerAscii(options->options[1]);
    EXPECT_EQ(registry(options, second.c_str()), options->min + 1);
    EXPECT_EQ(registry(options, upperAscii(second).c_str()), options->min + 1);

    // Without such a row the check is skipped. The expected 60 is clamped because the row's range
    // may not reach it.
    if (const param::Info* note = rowWhere([](const param::Info& r) { return std::string_view(r.unit) == "note"; })) {
        EXPECT_EQ(registry(note, "c4"), std::clamp(60.0, double(note->min), double(note->max)));
    }
    if (const param::Info* speed = rowWhere([](const param::Info& r) { return param::isSpeed(r); })) {
        EXPECT_EQ(registry(speed, "3:2"), 1.5);
        EXPECT_EQ(registry(speed, "2/0"), std::nullopt);
    }
}

TEST(TypedValues, FeelTexts) {
    // Index 0 is signed in 128ths (32 is +25 %), index 1 counts sixteenths (2 is 12.5 %) and index
    // 2 is a multiplier. Indices outside 0 to 2 go to the nearest end: -5 reads as 0 and 9 as 2.
    const struct {
        int index, value;
        const char* text;
    } cases[] = {
        {0, 0, "0 %"},    {0, 32, "+25 %"},  {0, -32, "-25 %"}, {1, 8, "50 %"},    {1, 2, "12.5 %"},
        {1, 16, "100 %"}, {2, 3, "\u00D73"}, {-5, 64, "+50 %"}, {9, 2, "\u00D72"},
    };
    for (const auto& c : cases) EXPECT_EQ(feelText(c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST(TypedValues, FeelReadingsOfRanges) {
    using Range = edit::Editor::FeelRange;
    EXPECT_EQ(feelReading(0, Range{-32, 32, 2}), "-25\u2026+25 %");
    EXPECT_EQ(feelReading(1, Range{8, 16, 3}), "50\u2013100 %");
    EXPECT_EQ(feelReading(2, Range{1, 3, 2}), "\u00D71\u20133");
    EXPECT_EQ(feelReading(1, Range{2, 2, 1}), "12.5 %");
    EXPECT_EQ(feelReading(0, Range{}), "");
}

// Out-of-range input is refused, not clamped: at index 0, 51 % would be about 65, above the high
// end of 63, while -50 % lands exactly on -64.
TEST(TypedValues, TypedFeelValues) {
    const struct {
        int index;
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {0, "25", 32},          {0, "-50 %", -64},        {0, "51", std::nullopt},
        {1, "50", 8},           {1, "150", std::nullopt}, {1, "0", std::nullopt},
        {1, "12.5%", 2},        {2, "\u00D72", 2},        {2, "2.5", 2},
        {2, "5", std::nullopt}, {2, "", std::nullopt},    {2, "two", std::nullopt},
    };
    for (const auto& c : cases) {
        int v = -999;
        const bool ok = parseFeel(c.index, c.text, v);
        EXPECT_EQ(ok ? std::optional<int>(v) : std::nullopt, c.value) << c.index << " \"" << c.text << '"';
    }
    EXPECT_EQ(feelLow(-1), -64);
    EXPECT_EQ(feelHigh(0), 63);
    EXPECT_EQ(feelLow(1), 1);
    EXPECT_EQ(feelHigh(1), 16);
    EXPECT_EQ(feelHigh(7), 4);
}

}  // namespace typed_values_test
}  // namespace kelvo::app
