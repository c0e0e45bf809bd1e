// The shared listening options in process: --time spans, frequencies, seconds lists and splitting.
#include "cli/listening/listening_options.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cli/core/failure.h"

namespace kelvo::cli {
namespace listening_options_test {

Args withOption(const std::string& name, const std::string& value) {
    Args args;
    args.options[name] = value;
    return args;
}

// The usage message a reader throws, or "" when it accepted the value.
template <typename Read>
std::string refusal(Read read) {
    try {
        // Only Failure is caught, so another exception type fails the test. If read() returns, the
        // caller compares "" with a real message and fails.
        read();
    } catch (const Failure& failure) {
        // These three hold for each refusal tested through this helper, so callers compare the
        // message alone.
        EXPECT_EQ(failure.code, "usage");
        EXPECT_EQ(failure.exitCode, 2);
        EXPECT_EQ(failure.hint, "");
        return failure.what();
    }
    return "";
}

analysis::Audio silence(double seconds) {
    analysis::Audio audio;
    // One second is 48000 frames: silence(20) holds 960000 per channel.
    audio.left.assign(std::size_t(seconds * 48000), 0.0f);
    audio.right = audio.left;
    return audio;
}

TEST(ListeningOptions, TimeSpans) {
    const analysis::Audio audio = silence(20);
    struct Case {
        const char* text;
        double start, end;
    };
    // A lone start runs to the end of the audio, and text after it is ignored, so 3x gives 3 to
    // 20. Bounds outside the audio are clamped: -5..2 becomes 0..2, and 19..30 stops at 20.
    for (const Case& c : {Case{"12.5..16", 12.5, 16}, Case{"12.5", 12.5, 20}, Case{"3x", 3, 20}, Case{"-5..2", 0, 2},
                          Case{"19..30", 19, 20}}) {
        const AnalysisSpan span = analysisSpan(withOption("time", c.text), audio, false, 0);
        EXPECT_DOUBLE_EQ(span.start, c.start) << c.text;
        EXPECT_DOUBLE_EQ(span.end, c.end) << c.text;
        EXPECT_FALSE(span.hasGrid);
    }
    // Trailing text is refused once there is a B: 12.5..16s fails where 3x above passes.
    for (const char* bad : {"..5", "12.5..16s", "x"})
        EXPECT_EQ(refusal([&] { analysisSpan(withOption("time", bad), audio, false, 0); }),
                  std::string("--time is A..B, got ") + bad);
    for (const char* bad : {"16..12", "12..12"})
        EXPECT_EQ(refusal([&] { analysisSpan(withOption("time", bad), audio, false, 0); }),
                  "--time: B must be greater than A");
    const analysis::Audio ten = silence(10);
    // 9.99 lies before the 10 s end, yet the 0.01 s left after clamping is refused like a start at
    // 20.
    for (const char* empty : {"20..30", "9.99..30"})
        EXPECT_EQ(refusal([&] { analysisSpan(withOption("time", empty), ten, false, 0); }),
                  "The span is empty: it starts after the end of the audio (10 s)");
    // A NaN start must not slip through the clamps.
    const AnalysisSpan nan = analysisSpan(withOption("time", "nan"), ten, false, 0);
    EXPECT_DOUBLE_EQ(nan.start, 0);
    EXPECT_DOUBLE_EQ(nan.end, 10);
    // Ordered comparisons with NaN are false, so 5 does not count as greater and the refusal is
    // that of 16..12.
    EXPECT_EQ(refusal([&] { analysisSpan(withOption("time", "nan..5"), ten, false, 0); }),
              "--time: B must be greater than A");
    // Without --time, --from or --bars: the whole audio.
    const AnalysisSpan whole = analysisSpan(Args{}, ten, false, 0);
    EXPECT_DOUBLE_EQ(whole.end, 10);
}

TEST(ListeningOptions, BarsNeedAGrid) {
    // Silence has no onsets: --from passes the grid's refusal on, a wanted grid is simply missing.
    const analysis::Audio audio = silence(6);
    try {
        analysisSpan(withOption("from", "2"), audio, false, 0);
        // Without this line, a call that returned normally would let the test pass.
        ADD_FAILURE() << "no grid on silence";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code, "invalid_audio");
        EXPECT_EQ(failure.exitCode, 3);
    }
    const AnalysisSpan span = analysisSpan(withOption("time", "1..2"), audio, true, 0);
    EXPECT_FALSE(span.hasGrid);
    EXPECT_DOUBLE_EQ(span.start, 1);
}

TEST(ListeningOptions, Frequencies) {
    struct Case {
        const char* text;
        double hz;
    };
    // Note names ignore case: in bb2 the first b is the note, the second the flat. The octave goes
    // with the letter, so Cb4 is a semitone below C4, 246.942 and not 493.883. Both ends of the
    // range, 10 and 20000, are accepted.
    for (const Case& c : {Case{"440", 440}, Case{"1e3", 1000}, Case{"a4", 440}, Case{"A4", 440}, Case{"Bb2", 116.541},
                          Case{"bb2", 116.541}, Case{"Cb4", 246.942}, Case{"C#3", 138.591}, Case{"C4", 261.626},
                          Case{"10", 10}, Case{"20000", 20000}})
        EXPECT_NEAR(frequencyOption(withOption("fmin", c.text), "fmin", 30), c.hz, 0.001) << c.text;
    EXPECT_EQ(frequencyOption(Args{}, "fmin", 30), 30);
    struct Bad {
        const char* text;
        const char* message;
    };
    // The message depends on how the text begins: 440Hz starts as a number and gets the range, C#x
    // starts as a note but lacks an octave, H3 and .5 count as neither. An octave too large for an
    // integer is reported as missing.
    for (const Bad& b :
         {Bad{"5", "--fmin is Hz (10-20000) or a note like C#3, got 5"},
          Bad{"25000", "--fmin is Hz (10-20000) or a note like C#3, got 25000"},
          Bad{"440Hz", "--fmin is Hz (10-20000) or a note like C#3, got 440Hz"},
          Bad{"C", "--fmin needs an octave, e.g. C#3, got C"}, Bad{"C#x", "--fmin needs an octave, e.g. C#3, got C#x"},
          Bad{"C99999999999999999999", "--fmin needs an octave, e.g. C#3, got C99999999999999999999"},
          Bad{"H3", "--fmin is Hz or a note like C#3, got H3"}, Bad{".5", "--fmin is Hz or a note like C#3, got .5"},
          Bad{"", "--fmin is Hz or a note like C#3, got "}})
        EXPECT_EQ(refusal([&] { frequencyOption(withOption("fmin", b.text), "fmin", 30); }), b.message) << b.text;
}

TEST(ListeningOptions, SecondsListsAndSplitting) {
    // The list comes back sorted, with duplicates kept.
    EXPECT_EQ(secondsListOption(withOption("note-on", "2,0.5,2"), "note-on"), (std::vector<double>{0.5, 2, 2}));
    EXPECT_TRUE(secondsListOption(Args{}, "note-on").empty());
    // An empty value is refused, although an absent option gives an empty list.
    for (const char* bad : {"1,,2", "-1", "1s", "", "nan", "inf"})
        EXPECT_EQ(refusal([&] { secondsListOption(withOption("note-off", bad), "note-off"); }),
                  "--note-off takes seconds separated by commas, e.g. 0,2.5")
            << bad;
    EXPECT_EQ(splitList("", ','), (std::vector<std::string>{""}));
    // Empty pieces are kept, so there is one piece more than separators: two commas give three.
    EXPECT_EQ(splitList(",a,", ','), (std::vector<std::string>{"", "a", ""}));
    EXPECT_EQ(splitList("a+b", '+'), (std::vector<std::string>{"a", "b"}));
}

}  // namespace listening_options_test
}  // namespace kelvo::cli
