// The phrase fixtures: the synthesizer's samples, and the command through the real `tarvel` with
// its files read back by soxi.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "audio/sample_file.h"
#include "cli/core/shared_routines.h"
#include "cli/sessions/phrase_fixtures.h"
#include "files/json.h"
#include "support/run_process.h"

namespace kelvo::cli {
namespace phrase_fixtures_test {

// Every conversion from seconds to a sample index in these tests goes through this rate, and soxi
// must report the same figure for the files the command writes.
constexpr int kRate = 48000;

// The same twelve names as in kOrder, in another order. They serve for lookups by name in
// truth.json, where position plays no part.
const char* const kNames[] = {"flute", "rests",   "flat",     "noisy",   "ambiguous", "long",
                              "hum",   "whistle", "repeated", "vibrato", "noise",     "silence"};
// Here position matters: entry i of the command's "files" list and member i of truth.json must
// both carry name i.
const char* const kOrder[] = {"flute", "hum",   "whistle",   "repeated", "vibrato", "rests",
                              "flat",  "noisy", "ambiguous", "long",     "noise",   "silence"};

// A file that cannot be opened reads as an empty string, with no error, so an empty result has to
// be ruled out separately where it matters.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A failing tool is recorded without ending the test. Trailing newlines and spaces are dropped, so
// the output "48000\n" compares equal to "48000".
std::string tool(const std::vector<std::string>& argv) {
    const test::ProcessResult r = test::runProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The fundamental of samples [from, to): the lag within 20 % of the expected period where the
// autocorrelation peaks, refined by a parabola through its neighbours.
double fundamentalHz(const std::vector<float>& samples, double from, double to, double expectedHz) {
    const std::size_t a = std::size_t(from * kRate), n = std::size_t((to - from) * kRate);
    // Both factors stay inside the window of n samples, so nothing past a + n is read, and a
    // longer lag sums slightly fewer products.
    const auto correlation = [&](int lag) {
        double sum = 0;
        for (std::size_t i = a; i + std::size_t(lag) < a + n; ++i)
            sum += double(samples[i]) * samples[i + std::size_t(lag)];
        return sum;
    };
    // For 440 Hz the period is 109.09 samples and the search covers lags 87 to 136. That leaves
    // out half and twice the period, where an octave error would sit.
    const double period = kRate / expectedHz;
    int best = int(period * 0.8);
    for (int lag = best; lag <= int(period * 1.25); ++lag)
        if (correlation(lag) > correlation(best)) best = lag;
    // The peak rarely falls on a whole lag. Near 440 Hz one lag step is about 0.9 % of the
    // frequency, coarse beside the 0.5 % the pitch test allows. With left 8, mid 10 and right 9,
    // the shift is 0.5 * -1 / -3 = 0.17, towards the larger neighbour.
    const double left = correlation(best - 1), mid = correlation(best), right = correlation(best + 1);
    const double shift = 0.5 * (left - right) / (left - 2 * mid + right);
    return kRate / (best + shift);
}

// The largest magnitude in [from, to). The caller keeps `to` within the samples, since the index
// is not checked; an empty range gives 0.
double peakIn(const std::vector<float>& samples, double from, double to) {
    double peak = 0;
    for (std::size_t i = std::size_t(from * kRate); i < std::size_t(to * kRate); ++i)
        peak = std::max(peak, double(std::fabs(samples[i])));
    return peak;
}

// Equal temperament with 69 at 440 Hz: 57 gives 220 Hz, and fractions work too, 71.65 giving about
// 512.8 Hz.
double midiHz(double pitch) { return 440 * std::pow(2.0, (pitch - 69) / 12); }

// The tone fills 0.1 to 0.9 s of a one-second phrase, so a window from 0.3 to 0.8 s stays clear of
// its attack and release.
FixturePhrase oneTone(double pitch, int voice) {
    return {
        .tones = {{.start = 0.1, .end = 0.1 + 0.8, .pitch = pitch, .amplitude = 0.3f}}, .voice = voice, .seconds = 1.0};
}

TEST(PhraseSynthesis, LengthIsTheFlooredFrameCountAndTheSamplesRepeat) {
    const FixturePhrase rests = restsPhrase();
    const std::vector<float> a = synthesizePhrase(rests, kRate);
    EXPECT_EQ(a.size(), 153600u);
    // Equality is exact, sample by sample: no state may carry over from one call to the next.
    EXPECT_EQ(a, synthesizePhrase(rests, kRate));
    FixturePhrase odd = rests;
    odd.seconds = 0.00003;  // 1.44 frames
    EXPECT_EQ(synthesizePhrase(odd, kRate).size(), 1u);
}

TEST(PhraseSynthesis, EachVoiceSoundsAtItsPitch) {
    for (const int voice : {0, 1, 2}) {
        for (const double pitch : {57.0, 69.0, 71.65}) {
            const std::vector<float> s = synthesizePhrase(oneTone(pitch, voice), kRate);
            // 0.5 % is under 9 cents, so a voice that rounded 71.65 to 72, 35 cents away, would
            // fail.
            EXPECT_NEAR(fundamentalHz(s, 0.3, 0.8, midiHz(pitch)), midiHz(pitch), midiHz(pitch) * 0.005)
                << voice << " " << pitch;
        }
    }
}

TEST(PhraseSynthesis, RestsAreExactSilenceUnlessANoiseFloorFillsThem) {
    const std::vector<float> s = synthesizePhrase(restsPhrase(), kRate);
    // The first tone ends at 0.45 and releases for 50 ms; the next starts at 0.9.
    for (std::size_t i = std::size_t(0.51 * kRate); i < std::size_t(0.9 * kRate); ++i) ASSERT_EQ(s[i], 0.0f) << i;
    for (std::size_t i = 0; i < std::size_t(0.1 * kRate); ++i) ASSERT_EQ(s[i], 0.0f) << i;
    // Without this check an entirely silent result would pass the loops above.
    EXPECT_GT(peakIn(s, 0.95, 1.2), 0.1);
    // A noise floor fills the rests.
    FixturePhrase noisy = restsPhrase();
    noisy.noiseDb = -40;
    const std::vector<float> n = synthesizePhrase(noisy, kRate);
    // -40 dB is a gain of 0.01, and the polar-method test below shows a further factor of 0.5, so
    // the noise deviates by about 0.005. The two bounds thus catch both a missing floor and one
    // ten times too loud.
    EXPECT_GT(peakIn(n, 0.6, 0.85), 0.001);
    EXPECT_LT(peakIn(n, 0.6, 0.85), 0.05);
}

TEST(PhraseSynthesis, TiedTonesHaveNoAttackAndArticulationDips) {
    FixturePhrase tied{.tones = {{.start = 0.1, .end = 0.5, .pitch = 64, .amplitude = 0.3f, .legato = true},
                                 {.start = 0.5, .end = 0.9, .pitch = 64, .amplitude = 0.3f}},
                       .voice = 1,
                       .seconds = 1.0};
    const std::vector<float> s = synthesizePhrase(tied, kRate);
    // The steady level of the first tone is the yardstick for the checks below, so they don't
    // depend on a voice's absolute loudness.
    const double held = peakIn(s, 0.3, 0.45);
    EXPECT_GT(peakIn(s, 0.5, 0.515), held * 0.8);  // no new attack at the tie
    tied.articulate = 0;
    const std::vector<float> dipped = synthesizePhrase(tied, kRate);
    // If the rise is straight, the level at 0.503 s is 0.1 + 0.9 * 3 / 30 = 0.19 of full, under
    // the bound of 0.25. By 0.54 s the 30 ms are over and the level is back.
    EXPECT_LT(peakIn(dipped, 0.5, 0.503), held * 0.25);  // 0.1 of the level rising over 30 ms
    EXPECT_GT(peakIn(dipped, 0.54, 0.56), held * 0.8);
    // A legato tone has no release of its own: silent from its end, even without a tone after it.
    const FixturePhrase gap{.tones = {{.start = 0.1, .end = 0.5, .pitch = 64, .amplitude = 0.3f, .legato = true},
                                      {.start = 0.7, .end = 0.9, .pitch = 64, .amplitude = 0.3f}},
                            .voice = 0,
                            .seconds = 1.0};
    const std::vector<float> g = synthesizePhrase(gap, kRate);
    EXPECT_GT(peakIn(g, 0.45, 0.5), 0.1);
    // The window opens a few samples after 0.5 s, so rounding at the tone's last frame cannot
    // decide the result.
    EXPECT_EQ(peakIn(g, 0.5001, 0.7), 0.0);
    EXPECT_GT(peakIn(g, 0.9, 0.92), 0.01);  // a plain tone releases over 50 ms
    EXPECT_EQ(peakIn(g, 0.951, 1.0), 0.0);
}

TEST(PhraseSynthesis, NoiseComesFromTheSeededPolarMethodUFirst) {
    // The first noise-floor deviate of a phrase without tones: a seeded MT19937, u before v.
    std::mt19937 engine(5);
    float u = 0, v = 0, s = 0;
    do {
        // A 32-bit draw is scaled to [0, 1) in double and narrowed to float before it is stretched
        // to the range -1 to 1. Separate statements fix the order of the draws, so u takes the
        // earlier one.
        u = 2.0f * float(double(engine()) * 0x1p-32) - 1.0f;
        v = 2.0f * float(double(engine()) * 0x1p-32) - 1.0f;
        // Pairs outside the unit circle are drawn again, and so is s = 0, for which the logarithm
        // and the division below have no finite value.
        s = u * u + v * v;
    } while (s > 1.0f || s == 0.0f);
    // One factor turns the pair into two normal deviates; for s = 0.5 it is sqrt(-2 * ln 0.5 /
    // 0.5), about 1.665.
    const float m = std::sqrt(-2.0f * std::log(s) / s);
    const float gain = float(std::pow(10.0, -20.0 / 20));
    const FixturePhrase floorOnly{.tones = {}, .seconds = 0.001, .noiseDb = -20, .seed = 5};
    const std::vector<float> out = synthesizePhrase(floorOnly, kRate);
    ASSERT_EQ(out.size(), 48u);
    // The floats are compared exactly, so the precision and order of the multiplications count as
    // well as the formula. The u deviate must come out first and the v deviate second.
    EXPECT_EQ(out[0], u * m * gain * 0.5f);
    EXPECT_EQ(out[1], v * m * gain * 0.5f);
}

class PhraseFixturesCommand : public ::testing::Test {
protected:
    test::ProcessResult fixtures(const std::vector<std::string>& extra) {
        std::vector<std::string> all = {"phrase", "fixtures"};
        all.insert(all.end(), extra.begin(), extra.end());
        return test::runTarvel(all);
    }
    // GoogleTest builds a new fixture object for each test, so each test makes its own directory.
    TempDir dir = makeTempDir();
};

TEST_F(PhraseFixturesCommand, WritesTwelveFloatWavsAndTheTruth) {
    // Neither "new" nor "fixtures" exists yet, so the command has to create both levels.
    const std::string folder = dir.path() + "/new/fixtures";
    const test::ProcessResult r = fixtures({folder, "--compact"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // A copy, because the parsed document is a temporary that ends with this statement; `files`
    // below then refers into the copy.
    const json::Json data = *json::parse(r.out).find("data");
    EXPECT_EQ(data.members.at(0).first, "dir");
    EXPECT_EQ(data.find("dir")->text, folder);
    const json::Json& files = *data.find("files");
    ASSERT_EQ(files.items.size(), 12u);
    // For each name, the frame count as the text soxi prints and the number of notes. At 48000 Hz,
    // "124800" is 2.6 s.
    const std::map<std::string, std::pair<std::string, int>> expected = {
        {"flute", {"124800", 4}},     {"hum", {"120000", 5}},   {"whistle", {"105600", 4}}, {"repeated", {"86400", 4}},
        {"vibrato", {"96000", 1}},    {"rests", {"153600", 3}}, {"flat", {"124800", 4}},    {"noisy", {"124800", 4}},
        {"ambiguous", {"153600", 3}}, {"long", {"600000", 24}}, {"noise", {"96000", 0}},    {"silence", {"96000", 0}}};
    for (std::size_t i = 0; i < 12; ++i) {
        const std::string path = folder + "/" + kOrder[i] + ".wav";
        EXPECT_EQ(files.items[i].find("file")->text, path);
        EXPECT_EQ(files.items[i].find("notes")->number, expected.at(kOrder[i]).second) << kOrder[i];
        EXPECT_EQ(tool({"/usr/bin/soxi", "-c", path}), "1");
        EXPECT_EQ(tool({"/usr/bin/soxi", "-r", path}), "48000");
        EXPECT_EQ(tool({"/usr/bin/soxi", "-b", path}), "32");
        EXPECT_EQ(tool({"/usr/bin/soxi", "-e", path}), "Floating Point PCM");
        EXPECT_EQ(tool({"/usr/bin/soxi", "-s", path}), expected.at(kOrder[i]).first) << kOrder[i];
    }
    // Twelve WAV files and truth.json make 13; a leftover temporary file in the folder would raise
    // the count.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 13u);

    // Noise is Gaussian with a deviation of 0.1; silence is all zero.
    std::vector<float> samples;
    double rate = 0;
    std::string error;
    ASSERT_TRUE(sample::readWav(folder + "/noise.wav", samples, rate, error)) << error;
    double sum = 0, squares = 0;
    for (const float x : samples) sum += x, squares += double(x) * x;
    // Over 96000 samples the mean has a standard error of about 0.0003 and the deviation one of
    // about 0.0002, so 0.002 leaves ample room for both.
    EXPECT_NEAR(sum / double(samples.size()), 0, 0.002);
    EXPECT_NEAR(std::sqrt(squares / double(samples.size())), 0.1, 0.002);
    ASSERT_TRUE(sample::readWav(folder + "/silence.wav", samples, rate, error)) << error;
    for (const float x : samples) ASSERT_EQ(x, 0.0f);
}

TEST_F(PhraseFixturesCommand, TruthHoldsTheExactTimesAndNearestNames) {
    const std::string folder = dir.path() + "/f/";  // a trailing separator is not doubled
    const test::ProcessResult r = fixtures({folder});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(json::parse(r.out).find("data")->find("files")->items[0].find("file")->text, folder + "flute.wav");
    const std::string text = bytesOf(folder + "truth.json");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // rfind from position 0 serves as a starts-with test. It pins spacing, key order and number
    // format: 0.6000000000000001 is what 0.2 + 0.4 gives in doubles, and rounding for display
    // would lose it.
    EXPECT_EQ(text.rfind("{\n  \"flute\": [\n    {\"start_s\": 0.2, \"end_s\": 0.6000000000000001, \"midi\": 72, "
                         "\"note\": \"C5\"},\n",
                         0),
              0u)
        << text.substr(0, 200);
    const json::Json truth = json::parse(text);
    ASSERT_EQ(truth.members.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(truth.members[i].first, kOrder[i]);
    for (const char* name : kNames) EXPECT_NE(truth.find(name), nullptr) << name;
    EXPECT_TRUE(truth.find("noise")->items.empty());
    EXPECT_TRUE(truth.find("silence")->items.empty());
    EXPECT_EQ(truth.find("long")->items.size(), 24u);
    EXPECT_NE(text.find("\"end_s\": 0.9500000000000001"), std::string::npos);   // hum
    EXPECT_NE(text.find("\"end_s\": 0.44999999999999996"), std::string::npos);  // repeated, rests
    EXPECT_NE(text.find("\"end_s\": 2.5500000000000003"), std::string::npos);   // rests

    const json::Json& flat = *truth.find("flat");
    const char* const flatNames[] = {"C5", "D5", "E5", "G5"};
    const double flatPitches[] = {71.65, 73.65, 75.65, 78.65};
    for (std::size_t i = 0; i < 4; ++i) {
        // The pitch keeps its fraction while the name goes to the nearest semitone: 71.65 is
        // nearest 72, hence C5. Exact equality holds if the printed digits read back to the same
        // double.
        EXPECT_EQ(flat.items[i].find("midi")->number, flatPitches[i]);
        EXPECT_EQ(flat.items[i].find("note")->text, flatNames[i]);
    }
    const json::Json& ambiguous = truth.find("ambiguous")->items.at(1);
    EXPECT_EQ(ambiguous.find("midi")->number, 64.5);
    // 64.5 lies midway between E4 and F4, and the tie goes upwards.
    EXPECT_EQ(ambiguous.find("note")->text, "F4");
    const json::Json& vibrato = truth.find("vibrato")->items.at(0);
    EXPECT_EQ(vibrato.find("start_s")->number, 0.2);
    EXPECT_EQ(vibrato.find("end_s")->number, 0.2 + 1.5);
    const json::Json& lastLong = truth.find("long")->items.at(23);
    // Notes start half a second apart from 0.1 s, so the last, index 23, starts at 11.6 s. Its
    // pitch is 60 + 115 % 12 = 67.
    EXPECT_EQ(lastLong.find("start_s")->number, 23 / 2.0 + 0.1);
    EXPECT_EQ(lastLong.find("midi")->number, 60 + (5 * 23) % 12);
}

TEST_F(PhraseFixturesCommand, ASecondRunNeedsForceAndRewritesTheSameBytes) {
    const std::string folder = dir.path() + "/f";
    ASSERT_EQ(fixtures({folder}).exitCode, 0);
    std::map<std::string, std::string> first;
    for (const char* name : kOrder) first[name] = bytesOf(folder + "/" + name + ".wav");
    const std::string truth = bytesOf(folder + "/truth.json");

    // With one WAV gone, the refusal below shows that an incomplete set still counts as present,
    // and the missing file would reveal any writing by the refused run.
    std::filesystem::remove(folder + "/flute.wav");
    const test::ProcessResult refused = fixtures({folder, "--compact"});
    EXPECT_EQ(refused.exitCode, 4);
    const json::Json error = *json::parse(refused.out).find("error");
    EXPECT_EQ(error.find("code")->text, "exists");
    EXPECT_EQ(error.find("message")->text, folder + " already holds the fixtures");
    EXPECT_EQ(error.find("hint")->text, "--force to write them again");
    EXPECT_FALSE(std::filesystem::exists(folder + "/flute.wav"));  // a refused run writes nothing

    ASSERT_EQ(fixtures({folder, "--force"}).exitCode, 0);
    for (const char* name : kOrder) EXPECT_EQ(bytesOf(folder + "/" + name + ".wav"), first[name]) << name;
    EXPECT_EQ(bytesOf(folder + "/truth.json"), truth);
}

TEST_F(PhraseFixturesCommand, AnExistingFolderWithoutTruthIsWrittenInto) {
    const std::string folder = dir.path() + "/mine";
    std::filesystem::create_directories(folder);
    { std::ofstream(folder + "/notes.txt") << "keep me"; }
    { std::ofstream(folder + "/hum.wav") << "old"; }
    // No --force is given although hum.wav is there: without truth.json the folder does not count
    // as holding the fixtures. The stale hum.wav is replaced and the unrelated note stays.
    ASSERT_EQ(fixtures({folder}).exitCode, 0);
    EXPECT_EQ(bytesOf(folder + "/notes.txt"), "keep me");
    EXPECT_EQ(tool({"/usr/bin/soxi", "-s", folder + "/hum.wav"}), "120000");
    EXPECT_TRUE(std::filesystem::exists(folder + "/truth.json"));
}

TEST_F(PhraseFixturesCommand, AFailedWavTakesBackTheEarlierOnesAndWritesNoTruth) {
    const std::string folder = dir.path() + "/f";
    // In kOrder hum comes after flute and before whistle, so a failure here leaves an earlier file
    // to take back and later ones not to be written.
    std::filesystem::create_directories(folder + "/hum.wav/inside");  // a folder cannot be replaced by a file
    const test::ProcessResult r = fixtures({folder, "--compact"});
    EXPECT_EQ(r.exitCode, 4);
    const json::Json error = *json::parse(r.out).find("error");
    EXPECT_EQ(error.find("code")->text, "write_failed");
    const std::string message = error.find("message")->text;
    // The reason after the colon is not pinned to a wording; the next check just requires that
    // there is one.
    EXPECT_EQ(message.rfind("Cannot write " + folder + "/hum.wav: ", 0), 0u) << message;
    EXPECT_GT(message.size(), ("Cannot write " + folder + "/hum.wav: ").size());
    // The folder was there: the files this run added are removed, what was in it stays.
    EXPECT_FALSE(std::filesystem::exists(folder + "/flute.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/whistle.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/truth.json"));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/hum.wav/inside"));
}

TEST_F(PhraseFixturesCommand, AFolderThatCannotBeMadeIsAWriteFailure) {
    const std::string file = dir.path() + "/plain";
    { std::ofstream(file) << "x"; }
    // The parent is a regular file, so creating the folder fails whatever the user's permissions.
    const std::string folder = file + "/sub";
    const test::ProcessResult r = fixtures({folder, "--compact"});
    EXPECT_EQ(r.exitCode, 4);
    const json::Json error = *json::parse(r.out).find("error");
    EXPECT_EQ(error.find("code")->text, "write_failed");
    EXPECT_EQ(error.find("message")->text, "Cannot create " + folder);

    // An option alone does not stand in for the folder: this is a usage error with exit code 2,
    // distinct from the 4 of a failed write.
    const test::ProcessResult missing = fixtures({"--compact"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(json::parse(missing.out).find("error")->find("code")->text, "usage");
}

}  // namespace phrase_fixtures_test
}  // namespace kelvo::cli
