// The comparison end to end on a synthetic loop: itself, a louder, brighter and shifted copy,
// the refusals, the options' members, the picture and the per-bar table.
#include "analysis/compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "drum_loop.h"
#include "test_files.h"

namespace kelvo::analysis {
namespace compare_test {

using json::Json;

// The loop is built on the first call and shared by const reference, so a test that alters samples
// must copy it first. At 124 BPM four bars last 16 * 60 / 124 = 7.742 s; with the 0.3 s lead-in
// and 0.5 s tail that makes 8.54 s, or 410012 samples per channel.
const Audio& loop() {
    static const Audio a = test::drumLoop({.bpm = 124, .downbeat = 0.3, .bars = 4, .tail = 0.5, .chord = true});
    return a;
}

std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& member : object.members) out.push_back(member.first);
    return out;
}

// A missing key is recorded as a failure without ending the test. The NaN returned then fails the
// caller's comparison too, since NaN equals nothing and lies in no range, and no null pointer is
// dereferenced.
double number(const Json& object, std::string_view key) {
    const Json* found = object.find(key);
    EXPECT_NE(found, nullptr) << key;
    return found ? found->number : std::nan("");
}

// Needs top_issues to be present, even when it is empty: the result of find is dereferenced
// unchecked.
std::vector<std::string> issues(const Comparison& c) {
    std::vector<std::string> out;
    for (const Json& item : c.json.find("top_issues")->items) out.push_back(item.text);
    return out;
}

std::string allIssues(const Comparison& c) {
    std::string out;
    for (const std::string& text : issues(c)) out += text + "\n";
    return out;
}

TEST(Compare, ItselfScoresFullMarksWithNoDifference) {
    const Comparison c = compare(loop(), loop(), {});
    EXPECT_EQ(keys(c.json), (std::vector<std::string>{"alignment", "scores", "differences", "top_issues", "about"}));
    const Json& alignment = *c.json.find("alignment");
    EXPECT_EQ(keys(alignment), (std::vector<std::string>{"offset_s", "automatic", "confidence", "seconds_compared"}));
    EXPECT_EQ(number(alignment, "offset_s"), 0);
    EXPECT_TRUE(alignment.find("automatic")->boolean);
    EXPECT_GT(number(alignment, "confidence"), 0);
    EXPECT_LE(number(alignment, "confidence"), 1);
    // 480 samples are 10 ms at 48 kHz, so this rounds the length to hundredths of a second: 410012
    // / 480 = 854.19, which gives 8.54.
    EXPECT_EQ(number(alignment, "seconds_compared"), std::round(loop().left.size() / 480.0) / 100);

    const Json& scores = *c.json.find("scores");
    EXPECT_EQ(keys(scores), (std::vector<std::string>{"overall", "spectral_balance", "timbre", "envelope", "rhythm",
                                                      "pitch", "level_stereo"}));
    // The JSON scores must be exactly 100, while the overall field below may carry floating-point
    // error.
    for (const auto& [key, value] : scores.members) EXPECT_EQ(value.number, 100) << key;
    EXPECT_NEAR(c.overall, 100, 1e-9);

    const Json& d = *c.json.find("differences");
    EXPECT_EQ(keys(d), (std::vector<std::string>{"bands_db", "third_octave_rms_db", "centroid_pct", "mfcc_distance",
                                                 "flatness_db", "envelope_correlation", "attack_ms", "crest_db",
                                                 "onset_f1", "onsets_missing", "onsets_extra", "tempo_pct",
                                                 "reference_tempo_bpm", "chroma_similarity", "key", "loudness_lu",
                                                 "lra_lu", "side_mid_db", "correlation"}));
    for (const auto& [band, value] : d.find("bands_db")->members) EXPECT_EQ(value.number, 0) << band;
    for (const char* key :
         {"third_octave_rms_db", "centroid_pct", "mfcc_distance", "flatness_db", "attack_ms", "crest_db",
          "onsets_missing", "onsets_extra", "tempo_pct", "loudness_lu", "lra_lu", "side_mid_db", "correlation"})
        EXPECT_EQ(number(d, key), 0) << key;
    for (const auto& [band, value] : d.find("envelope_correlation")->members) EXPECT_EQ(value.number, 1) << band;
    EXPECT_EQ(number(d, "onset_f1"), 1);
    EXPECT_EQ(number(d, "chroma_similarity"), 1);
    // The key is one text naming both sides, joined by " vs " even when they agree.
    EXPECT_NE(d.find("key")->text.find(" vs "), std::string::npos);
    EXPECT_TRUE(issues(c).empty());
}

TEST(Compare, LouderCopyIsMatchedAndNamedLouder) {
    Audio louder = loop();
    // Doubling each sample adds 20 * log10(2) = 6.02 dB, which the issue text shows as 6.0 LU.
    for (float& s : louder.left) s *= 2;
    for (float& s : louder.right) s *= 2;
    const Comparison c = compare(loop(), louder, {});
    const Json& d = *c.json.find("differences");
    EXPECT_NEAR(number(d, "loudness_lu"), 6.0, 0.05);
    EXPECT_NEAR(number(d, "third_octave_rms_db"), 0, 0.05);  // measured at equal loudness
    ASSERT_FALSE(issues(c).empty());
    EXPECT_EQ(issues(c)[0], "Render is 6.0 LU louder than the reference before matching: lower master or track levels");
}

TEST(Compare, BrighterCopyIsNamedBrighter) {
    Audio brighter = loop();
    // Adds the first difference: a rising tilt that lifts everything above a few kHz.
    for (std::vector<float>* channel : {&brighter.left, &brighter.right}) {
        std::vector<float>& x = *channel;
        // Running from the end backwards keeps x[i - 1] unmodified when it is read; running
        // forwards would feed each result into the next sample. Each output is 3 * x[i] - 2 * x[i
        // - 1], so a constant signal passes unchanged while the highest frequency grows fivefold,
        // about 14 dB. The loop stops before index 0, which has no predecessor.
        for (std::size_t i = x.size() - 1; i > 0; --i) x[i] += 2.0f * (x[i] - x[i - 1]);
    }
    const Comparison c = compare(loop(), brighter, {});
    const std::vector<std::string> top = issues(c);
    ASSERT_FALSE(top.empty());
    EXPECT_GT(number(*c.json.find("differences"), "centroid_pct"), 8);
    bool named = false;
    for (const std::string& text : top)
        named = named || text.find("% brighter (spectral centroid ") != std::string::npos;
    EXPECT_TRUE(named) << allIssues(c);
    // The tilt shows up both as a higher centroid and as stronger upper bands, so either kind of
    // issue may rank first; the check above only wants the centroid issue somewhere in the list.
    EXPECT_TRUE(top[0].find("brighter") != std::string::npos || top[0].find("dB more ") != std::string::npos)
        << allIssues(c);
}

TEST(Compare, ShiftedCopyIsAlignedOrNamedAsTiming) {
    const Audio late = shifted(loop(), 0.137, loop().left.size());
    const Comparison found = compare(loop(), late, {});
    // The offset is the delay applied to the render, so a copy that is 137 ms late needs a
    // negative one.
    EXPECT_DOUBLE_EQ(number(*found.json.find("alignment"), "offset_s"), -0.137);
    EXPECT_GT(number(*found.json.find("scores"), "rhythm"), 95);

    CompareOptions fixed;
    // With automatic alignment off and no offset set, the render stays where it is: the offset
    // reads 0, the confidence is a plain 1, and the 137 ms error has to surface as an onset issue.
    fixed.automatic = false;
    // The tempo lets issues name positions in bars and beats, counted from time 0 rather than from
    // the loop's downbeat: 0.29 * 124 / 60 = 0.6 beats, and since beats count from 1 this reads as
    // beat 1.6.
    fixed.bpm = 124;
    const Comparison unaligned = compare(loop(), late, fixed);
    const Json& alignment = *unaligned.json.find("alignment");
    EXPECT_EQ(number(alignment, "offset_s"), 0);
    EXPECT_FALSE(alignment.find("automatic")->boolean);
    EXPECT_EQ(number(alignment, "confidence"), 1);
    ASSERT_FALSE(issues(unaligned).empty());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(issues(unaligned)[0].rfind("Onsets match ", 0), 0u) << allIssues(unaligned);
    // The first kick, detected at 0.29 s, lies 0.6 beats into bar 1 at 124 BPM.
    EXPECT_NE(issues(unaligned)[0].find(" (first: 0.29 s (bar 1 beat 1.6), "), std::string::npos)
        << issues(unaligned)[0];
}

TEST(Compare, GivenOffsetDelaysTheRender) {
    // Moving everything 0.5 s earlier pushes the first kick, at 0.3 s, off the start. The delay
    // given below cannot bring it back, so the onset score is only required to exceed 0.9.
    const Audio early = shifted(loop(), -0.5, loop().left.size());
    CompareOptions options;
    options.automatic = false;
    options.offset = 0.5;
    const Comparison c = compare(loop(), early, options);
    EXPECT_EQ(number(*c.json.find("alignment"), "offset_s"), 0.5);
    EXPECT_GT(number(*c.json.find("differences"), "onset_f1"), 0.9);
}

TEST(Compare, ShortReferenceIsRefusedAndShortRenderPadded) {
    Audio reference = loop();
    // One sample short of 0.5 s at 48 kHz. The same reference with 24000 samples is accepted
    // further down, which pins the limit as inclusive.
    reference.left.resize(23999);
    reference.right.resize(23999);
    try {
        compare(reference, loop(), {});
        // Reached only when nothing was thrown; an exception of another type escapes the handler
        // and fails the test as well.
        ADD_FAILURE() << "compared a reference under 0.5 s";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The reference is shorter than 0.5 s");
    }
    reference.left.resize(24000);
    reference.right.resize(24000);
    const Comparison c = compare(reference, loop(), {});
    // The reference sets the length compared: the render lasts 8.54 s, yet only 0.5 s counts.
    EXPECT_EQ(number(*c.json.find("alignment"), "seconds_compared"), 0.5);

    Audio shortRender = loop();
    shortRender.left.resize(48000 * 3);
    shortRender.right.resize(48000 * 3);
    // The render now ends after 3 s, but the full 8.54 s of the reference is still compared, so
    // missing material counts against the render instead of shortening the comparison.
    const Comparison padded = compare(loop(), shortRender, {});
    EXPECT_EQ(number(*padded.json.find("alignment"), "seconds_compared"), std::round(loop().left.size() / 480.0) / 100);
}

TEST(Compare, SilentRenderIsNotLoudnessMatched) {
    Audio silent = loop();
    std::fill(silent.left.begin(), silent.left.end(), 0.0f);
    std::fill(silent.right.begin(), silent.right.end(), 0.0f);
    const Comparison c = compare(loop(), silent, {});
    // Silence gives no usable loudness difference, so it is reported as 0 and not as a huge or
    // infinite value.
    EXPECT_EQ(number(*c.json.find("differences"), "loudness_lu"), 0);
    // No lag correlates: the coarse lag is 0 and the fine search keeps its first lag, -12 ms.
    EXPECT_EQ(number(*c.json.find("alignment"), "offset_s"), 0.012);
    // Zero confidence marks the 12 ms offset above as meaningless.
    EXPECT_EQ(number(*c.json.find("alignment"), "confidence"), 0);
    EXPECT_LT(c.overall, 50);
}

TEST(Compare, DetailPictureAndPerBarMembers) {
    test::TempDir dir;
    CompareOptions options;
    options.detail = true;
    options.png = dir.file("compare.png");
    options.perBar = true;
    const Comparison c = compare(loop(), loop(), options);
    // The optional members follow the five fixed ones: detail adds both feature sets and the
    // third-octave differences, then come the picture's path and the per-bar table.
    EXPECT_EQ(keys(c.json),
              (std::vector<std::string>{"alignment", "scores", "differences", "top_issues", "about", "reference",
                                        "render", "third_octave_diff_db", "png", "per_bar"}));
    const Json& thirds = *c.json.find("third_octave_diff_db");
    ASSERT_EQ(thirds.members.size(), 30u);
    EXPECT_EQ(thirds.members[0].first, "25");
    EXPECT_EQ(thirds.members[1].first, "31.5");
    EXPECT_EQ(thirds.members[2].first, "40");
    EXPECT_EQ(thirds.members[29].first, "20000");
    EXPECT_EQ(c.json.find("png")->text, options.png);

    std::ifstream in(options.png, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    // A PNG opens with an 8-byte signature and a 25-byte IHDR chunk, so 33 bytes are enough for
    // reading the width at byte 16 and the height at byte 20.
    ASSERT_GE(file.size(), 33u);
    auto u32 = [&](std::size_t at) {
        // PNG integers are big-endian. Widening each byte before its shift keeps a high top byte
        // from overflowing a signed int.
        return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | std::uint32_t{file[at + 2]} << 8 |
               file[at + 3];
    };
    const std::uint32_t width = u32(16);
    EXPECT_EQ(width, loop().left.size() / 480 + 1);  // one column per frame below 1600
    EXPECT_EQ(u32(20), 396u);
    // Each of the 396 rows holds one filter byte and three bytes per pixel: at 855 columns, 396 *
    // 2566 = 1016136 bytes.
    const std::size_t raw = 396 * (3 * width + 1);
    // The image data is stored uncompressed, which makes the size predictable. 57 is the signature
    // (8), IHDR (25), and the framing of a single IDAT (12) and of IEND (12); zlib adds a 2-byte
    // header and a 4-byte checksum. Each stored block holds up to 65535 bytes behind a 5-byte
    // header, so 1016136 bytes take 16 blocks and the file has 1016279 bytes.
    EXPECT_EQ(file.size(), 57 + 2 + raw + 5 * ((raw + 65534) / 65535) + 4);
    // Needs the pngcheck tool installed; it also verifies the checksums, which the size cannot
    // show.
    EXPECT_EQ(test::runProgram({"pngcheck", "-q", options.png}), 0);

    const Json& perBar = *c.json.find("per_bar");
    EXPECT_EQ(keys(perBar), (std::vector<std::string>{"about", "rows", "largest", "bpm", "downbeat_s"}));
    // No tempo was given in the options, so tempo and downbeat are fitted to the audio and need a
    // tolerance.
    EXPECT_NEAR(number(perBar, "bpm"), 124, 0.05);
    EXPECT_NEAR(number(perBar, "downbeat_s"), 0.3, 0.01);
    // Four bars from 0.3 s and a 0.5 s tail: bar 5 starts 0.5 s before the end.
    EXPECT_EQ(perBar.find("rows")->items.size(), 5u);
}

TEST(Compare, PerBarOnAReferenceUnderTwoSecondsFails) {
    Audio reference = loop();
    // 1.5 s passes the 0.5 s minimum of the comparison itself, so the error can only come from the
    // grid that the per-bar table needs.
    reference.left.resize(72000);
    reference.right.resize(72000);
    CompareOptions options;
    options.perBar = true;
    try {
        compare(reference, reference, options);
        ADD_FAILURE() << "fitted a grid on 1.5 s";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Audio too short to fit a grid (under 2 s)");
    }
}

TEST(Compare, UnwritablePictureFails) {
    test::TempDir dir;
    CompareOptions options;
    // The parent directory does not exist and is not created. The failed write must throw, with
    // the path in the message, instead of returning a result without its picture.
    options.png = dir.file("missing/compare.png");
    try {
        compare(loop(), loop(), options);
        ADD_FAILURE() << "no error for an unwritable picture";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + options.png);
    }
}

}  // namespace compare_test
}  // namespace kelvo::analysis
