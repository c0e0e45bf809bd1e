// The microphone recorder's threshold as typed and stepped, and the record view folded from the
// growing take: folded a tick at a time it matches the take folded at once, a new take or a
// longer ruler starts the columns again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/record_view.h"

namespace kelvo::app {
namespace record_view_test {

// A take of `seconds` at 48 kHz: a slow ramp so every column holds its own low and high.
std::vector<float> ramp(double seconds) {
    std::vector<float> take(std::size_t(seconds * 48000));
    for (std::size_t i = 0; i < take.size(); ++i)
        take[i] = float(std::sin(double(i) * 0.001) * (double(i) / take.size()));
    return take;
}

TakeReading reading(const std::vector<float>& take, std::uint32_t frames) {
    TakeReading r;
    r.state = 2;
    r.frames = frames;
    r.capacity = 20 * 48000;
    r.rate = 48000;
    r.samples = take.data();
    r.level = -12;
    r.threshold = -40;
    return r;
}

}  // namespace record_view_test

using namespace record_view_test;

TEST(RecordThreshold, TypedLevelsAreReadOrRefused) {
    struct Case {
        const char* text;
        bool ok;
        float dB;
    };
    const Case cases[] = {
        {"-12 dB", true, -12},      {"-12dB", true, -12},    {"-12 db", true, -12}, {"  -12  ", true, -12},
        {"\u221212 dB", true, -12}, {"\u221212", true, -12}, {"off", true, -90},    {"OFF", true, -90},
        {" Off ", true, -90},       {"-75", true, -60},      {"-90", true, -90},    {"0", true, 0},
        {"-95", false, 0},          {"3", false, 0},         {"loud", false, 0},    {"", false, 0},
        {"dB", false, 0},
    };
    for (const Case& c : cases) {
        float dB = 1;
        EXPECT_EQ(parseThreshold(c.text, dB), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(dB, c.dB) << c.text;
        }
    }
}

TEST(RecordThreshold, StepsCrossOffAtTheBottomOfTheRange) {
    struct Case {
        float base;
        double steps;
        bool large;
        float dB;
    };
    const Case cases[] = {
        {-60, -1, false, -90}, {-90, 1, false, -60}, {-90, 1, true, -51},   {-40, 1, false, -39},
        {-40, -1, true, -50},  {-5, 1, true, 0},     {-90, -3, false, -90}, {-55, -1, true, -90},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(steppedThreshold(c.base, c.steps, c.large), c.dB) << c.base << " " << c.steps;
    EXPECT_FLOAT_EQ(clampThreshold(-70), -60);
    EXPECT_FLOAT_EQ(clampThreshold(-90), -90);
    EXPECT_FLOAT_EQ(clampThreshold(-200), -90);
    EXPECT_FLOAT_EQ(clampThreshold(6), 0);
}

TEST(RecordView, FoldedTickByTickItMatchesTheTakeFoldedAtOnce) {
    const std::vector<float> take = ramp(12);
    display::RecordView once = resetRecordView(), ticks = resetRecordView();
    std::uint32_t foldedOnce = 0, foldedTicks = 0;
    foldRecordView(once, reading(take, std::uint32_t(take.size())), foldedOnce);
    // 1/30 s of input a tick, at an uneven stride so ticks end inside columns.
    for (std::uint32_t f = 0; f < take.size(); f += 1601)
        foldRecordView(ticks, reading(take, std::min<std::uint32_t>(f, std::uint32_t(take.size()))), foldedTicks);
    foldRecordView(ticks, reading(take, std::uint32_t(take.size())), foldedTicks);
    EXPECT_EQ(ticks.low, once.low);
    EXPECT_EQ(ticks.high, once.high);
    EXPECT_EQ(once.span, 20u);
    EXPECT_EQ(foldedTicks, take.size());
    // 12 s of a 20 s ruler: the columns past 60 % stay empty.
    EXPECT_NE(once.high[200], 0);
    EXPECT_EQ(once.high[300], 0);
    EXPECT_EQ(once.low[300], 0);
    EXPECT_TRUE(once.active);
    EXPECT_TRUE(once.recording);
    EXPECT_FALSE(once.armed);
    EXPECT_EQ(once.frames, take.size());
    EXPECT_FLOAT_EQ(once.secondsLeft, 8);
}

TEST(RecordView, ANewTakeOrALongerRulerStartsTheColumnsAgain) {
    const std::vector<float> take = ramp(25);
    display::RecordView view = resetRecordView();
    std::uint32_t folded = 0;
    foldRecordView(view, reading(take, 19 * 48000), folded);
    EXPECT_EQ(view.span, 20u);
    EXPECT_NE(view.high[430], 0);
    // Past 20 s the ruler covers a minute: the take fills a third of it.
    foldRecordView(view, reading(take, 21 * 48000), folded);
    EXPECT_EQ(view.span, 60u);
    EXPECT_NE(view.high[150], 0);
    EXPECT_EQ(view.high[440], 0);
    // A new, shorter take: nothing of the old one stays.
    const std::vector<float> quiet(48000, 0.0f);
    foldRecordView(view, reading(quiet, 24000), folded);
    EXPECT_EQ(view.span, 20u);
    for (int i = 0; i < display::kOutlineColumns; ++i) ASSERT_EQ(view.high[std::size_t(i)], 0) << i;
    // A full buffer has no time left; an armed input reads armed.
    TakeReading full = reading(take, 20 * 48000);
    full.state = 1;
    foldRecordView(view, full, folded);
    EXPECT_FLOAT_EQ(view.secondsLeft, 0);
    EXPECT_TRUE(view.armed);
    EXPECT_FALSE(view.recording);
}

TEST(RecordView, TheResetViewWaitsAtMinusFortyWithFiveMinutesLeft) {
    const display::RecordView v = resetRecordView();
    EXPECT_FALSE(v.active);
    EXPECT_FLOAT_EQ(v.level, -90);
    EXPECT_FLOAT_EQ(v.threshold, -40);
    EXPECT_FLOAT_EQ(v.secondsLeft, 300);
    EXPECT_EQ(v.span, 0u);
    EXPECT_EQ(v.frames, 0u);
}

}  // namespace kelvo::app
