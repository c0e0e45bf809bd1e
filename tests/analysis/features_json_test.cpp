// The analysis features JSON: member order, rounding, optional members and the timeline.
#include "analysis/features_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace kelvo::analysis {
namespace features_json_test {

using json::Json;

// Features of `seconds` of audio with every frame at the given levels and centroid.
Features framesOf(double seconds, float levelDb, float centroidHz) {
    Features f;
    f.seconds = seconds;
    // Frames are 10 ms apart and the first lies at time 0, hence the extra one: 1.5 s gives 151.
    const auto frames = static_cast<std::size_t>(seconds * 100) + 1;
    f.frameLevelDb.assign(frames, levelDb);
    f.frameBandsDb.assign(frames, {levelDb, levelDb, levelDb});
    f.frameCentroidHz.assign(frames, centroidHz);
    // One entry for each of the 30 bands from 25 Hz to 20 kHz, at the -200 dB that stands for
    // silence.
    f.thirdOctaveDb.assign(30, -200.0);
    return f;
}

std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.members) out.push_back(key);
    return out;
}

// The result points into the object passed in, so a value taken from a temporary must be copied
// into a Json, as the tests below do; a reference would dangle after the statement. A missing key
// is recorded as a failure and yields a static empty value, so nested lookups can carry on.
const Json& at(const Json& object, std::string_view key) {
    const Json* found = object.find(key);
    EXPECT_NE(found, nullptr) << key;
    static const Json none;
    return found ? *found : none;
}

TEST(FeaturesJson, MembersInOrderWithTheirRounding) {
    Features f = framesOf(1.5, -20.0f, 1000.0f);
    f.lufs = -14.26;
    // Rounds to negative zero at one decimal, and the writer keeps the sign: "-0".
    f.peakDbfs = -0.04;
    f.centroidHz = 1234.5;
    f.centroidIqrHz = {999.4, 1500.5};
    // Written in decibels as a power ratio: 10 * log10(0.01) = -20.
    f.flatness = 0.01;
    f.roughness = 0.12345;
    f.correlation = 0.987;
    // -7.25 is a tie at one decimal and goes away from zero, to -7.3.
    f.sideMidDbByBand = {-60, -12.34, -7.25};
    // The onset count is the length of this list, whereas onsets_per_s has its own field, left
    // unset here, and therefore stays 0.
    f.onsetTimes = {0.25, 0.75};
    f.tempoBpm = 119.96;
    f.measuredHits = 2;
    // Chroma counts semitones from C, so index 9 is A.
    f.chroma[9] = 0.755;
    f.key = "A minor";
    // JSON has no NaN, so the writer must turn this into null to keep the output valid.
    f.keyStrength = std::numeric_limits<double>::quiet_NaN();

    const Json j = featuresJson(f, 0, false);
    EXPECT_EQ(keys(j), (std::vector<std::string>{"seconds", "loudness", "bands_db", "timbre", "motion", "stereo",
                                                 "space", "rhythm", "envelope", "pitch", "timeline"}));
    EXPECT_EQ(keys(at(j, "bands_db")),
              (std::vector<std::string>{"sub", "bass", "low_mid", "mid", "high_mid", "presence", "air"}));
    EXPECT_EQ(keys(at(j, "timbre")),
              (std::vector<std::string>{"centroid_hz", "centroid_iqr_hz", "rolloff_hz", "flatness_db", "spread_hz",
                                        "roughness", "inharmonicity", "harmonic_to_noise_db"}));
    EXPECT_EQ(keys(at(at(j, "pitch"), "chroma")),
              (std::vector<std::string>{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}));

    EXPECT_EQ(json::write(at(j, "loudness")), R"({"lufs":-14.3,"lra_lu":0,"peak_dbfs":-0,"crest_db":0})");
    const Json& timbre = at(j, "timbre");
    EXPECT_EQ(at(timbre, "centroid_hz").number, 1235.0);  // halves away from zero
    EXPECT_EQ(json::write(at(timbre, "centroid_iqr_hz")), "[999,1501]");
    EXPECT_EQ(at(timbre, "flatness_db").number, -20.0);
    EXPECT_EQ(at(timbre, "roughness").number, 0.123);
    EXPECT_EQ(
        json::write(at(j, "stereo")),
        R"({"side_mid_db":0,"correlation":0.99,"mono_loss_db":0,"side_mid_db_by_band":{"low":-60,"mid":-12.3,"high":-7.3}})");
    EXPECT_EQ(json::write(at(j, "rhythm")), R"({"onsets":2,"onsets_per_s":0,"tempo_bpm":120,"tempo_confidence":0})");
    EXPECT_EQ(json::write(at(j, "space")), R"({"late_energy_db":-120})");
    const Json& pitch = at(j, "pitch");
    EXPECT_EQ(at(pitch, "key").text, "A minor");
    EXPECT_EQ(json::write(at(pitch, "key_strength")), "null");  // not a number
    EXPECT_EQ(at(at(pitch, "chroma"), "A").number, 0.76);
}

TEST(FeaturesJson, EnvelopeNamesTailsOnlyWhenMeasured) {
    Features f = framesOf(1, -20, 500);
    EXPECT_EQ(keys(at(featuresJson(f, 0, false), "envelope")),
              (std::vector<std::string>{"attack_ms", "decay_ms", "measured_hits", "onset_share_db", "decay_40_ms",
                                        "decay_60_ms", "measured_decays"}));
    // The number of measured tails decides whether the tail members appear at all: at zero there
    // are seven members, otherwise three more follow at indexes 7 to 9.
    f.measuredTails = 3;
    f.tail40Ms = 12.5;
    const Json envelope = at(featuresJson(f, 0, false), "envelope");
    EXPECT_EQ(envelope.members.size(), 10u);
    EXPECT_EQ(envelope.members[7].first, "tail_40_ms");
    EXPECT_EQ(envelope.members[7].second.number, 13.0);
    EXPECT_EQ(envelope.members[9].first, "measured_tails");
    EXPECT_EQ(envelope.members[9].second.number, 3.0);
}

TEST(FeaturesJson, DetailAddsThirdOctavesAndOnsetTimes) {
    Features f = framesOf(1, -20, 500);
    f.onsetTimes = {0.1234, 0.5};
    f.thirdOctaveDb[1] = -3.25;
    const Json plain = featuresJson(f, 0, false);
    EXPECT_EQ(plain.find("third_octave_db"), nullptr);
    EXPECT_EQ(plain.find("onset_times_s"), nullptr);
    const Json j = featuresJson(f, 0, true);
    // The 11 members of the plain object plus the two that detail adds.
    ASSERT_EQ(j.members.size(), 13u);
    const Json& thirds = at(j, "third_octave_db");
    ASSERT_EQ(thirds.members.size(), 30u);
    EXPECT_EQ(thirds.members[0].first, "25");
    EXPECT_EQ(thirds.members[1].first, "31.5");
    EXPECT_EQ(thirds.members[1].second.number, -3.3);
    EXPECT_EQ(thirds.members[29].first, "20000");
    EXPECT_EQ(json::write(at(j, "onset_times_s")), "[0.123,0.5]");
}

// The first two fields are the input; the other three are the window, row count and start of the
// last row expected from it.
struct WindowCase {
    double bpm;
    double seconds;
    double windowS;
    std::size_t rows;
    double lastStart;
};

TEST(FeaturesJson, TimelineWindows) {
    // The window is one 4/4 bar, 240 / bpm seconds, or 2 s when the tempo gives no usable length,
    // as with 0, infinity or NaN. Rows step by whole frames while window_s is rounded separately:
    // at 130 BPM a bar is 1.846 s, shown as 1.85, but rows advance 184 frames, so the sixth starts
    // at 5 * 1.84 = 9.2 s.
    const WindowCase cases[] = {
        {120, 60, 2, 31, 60},     // 6001 frames: the last row holds one frame
        {120, 100, 4, 26, 100},   // 100 / 2 > 32, so 4 s windows
        {0, 1.5, 2, 1, 0},        // no tempo: one row over all 151 frames
        {130, 10, 1.85, 6, 9.2},  // W = 184 frames
        {std::numeric_limits<double>::infinity(), 10, 2, 6, 10},
        {std::nan(""), 10, 2, 6, 10},
        {1e-300, 10, 2.4e302, 1, 0},  // a huge window still makes one row
    };
    for (const WindowCase& c : cases) {
        const Json t = at(featuresJson(framesOf(c.seconds, -20, 500), c.bpm, false), "timeline");
        EXPECT_EQ(keys(t), (std::vector<std::string>{"columns", "window_s", "rows"}));
        // The tolerance scales with the expected value because the windows range from about 2 to
        // 2.4e302.
        EXPECT_NEAR(at(t, "window_s").number, c.windowS, c.windowS * 1e-9) << c.bpm;
        const Json& rows = at(t, "rows");
        // Must stop the test on a mismatch, since back() below needs at least one row.
        ASSERT_EQ(rows.items.size(), c.rows) << c.bpm << " " << c.seconds;
        EXPECT_DOUBLE_EQ(rows.items.back().items[0].number, c.lastStart) << c.bpm;
    }
    EXPECT_EQ(at(at(featuresJson(framesOf(1, -20, 500), 0, false), "timeline"), "columns").text,
              "start_s, level_db, centroid_hz, low_db (<250 Hz), mid_db, high_db (>4 kHz), onsets");
    // Default features hold no frames at all, the one case here that yields no rows.
    Features none;
    EXPECT_TRUE(at(at(featuresJson(none, 120, false), "timeline"), "rows").items.empty());
}

TEST(FeaturesJson, TimelineRowsAverageLevelsAndCountOnsets) {
    Features f = framesOf(3.99, -200, 0);  // 400 frames, two rows of 2 s
    // Levels are averaged as power: (0.1 + 0) / 2 = 0.05, or -13 dB, where averaging the decibels
    // would give -105. The centroid is a median over the sounding frames only; counting the 100
    // silent frames, whose centroid is 0, would give 100 instead of 900.
    for (std::size_t i = 0; i < 100; ++i) {
        f.frameLevelDb[i] = -10;  // half of row 0 at -10 dB, half silent: -13 dB
        f.frameBandsDb[i] = {-20, -30, -200};
        f.frameCentroidHz[i] = static_cast<float>(i < 50 ? 100 : 900);  // the upper middle of 100 values
    }
    // A row includes its start but not its end, so the onset at 2.0 belongs to row 1. The one at
    // 3.995 lies past the last frame's time and still counts in the last row.
    f.onsetTimes = {0.0, 1.99, 2.0, 3.995};
    const Json rows = at(at(featuresJson(f, 0, false), "timeline"), "rows");
    ASSERT_EQ(rows.items.size(), 2u);
    EXPECT_EQ(json::write(rows.items[0]), "[0,-13,900,-23,-33,-200,2]");
    EXPECT_EQ(json::write(rows.items[1]), "[2,-200,0,-200,-200,-200,2]");
}

TEST(FeaturesJson, SilenceReadsMinus200) {
    Audio a;
    a.left.assign(48000, 0.0f);
    a.right = a.left;
    const Json j = featuresJson(analyze(a, 0, {}), 0, false);
    // The logarithm of zero is held at -200 instead of becoming minus infinity.
    EXPECT_EQ(at(at(j, "timbre"), "flatness_db").number, -200.0);
    EXPECT_EQ(json::write(at(at(j, "timeline"), "rows").items[0]), "[0,-200,0,-200,-200,-200,0]");
    // A key is named even without any pitch content, so its presence does not show that the audio
    // is tonal.
    EXPECT_EQ(at(at(j, "pitch"), "key").text, "C major");
    // The whole object survives a round trip through the writer and reader.
    EXPECT_EQ(json::parse(json::write(j)), j);
}

}  // namespace features_json_test
}  // namespace kelvo::analysis
