// The example songs as a listener hears them: every Track that has Clips plays notes and is
// audible in its stem, and every part of each song sits at a finished song's loudness and true
// peak.
// Rendered in-process by the engine; loudness is BS.1770 integrated loudness.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audio/library.h"
#include "cli/listening/listening_sources.h"
#include "model/arena.h"
#include "model/names.h"
#include "sound/example_songs.h"
#include "support/loudness.h"
#include "support/unique_folder.h"

namespace kelvo::cli {
namespace example_mix_test {

bool patternHasNotes(const Project& p, int track, int pattern) {
    for (int n = 0; n < p.noteCount; ++n) {
        const PatternNote& note = p.notes[std::size_t(n)];
        if (note.track == track && note.pattern == pattern && note.note.velocity > 0) return true;
    }
    return false;
}

constexpr int kStemSteps = 32;  // two bars of each Track's first Clip

class ExampleMix : public ::testing::TestWithParam<int> {};

TEST_P(ExampleMix, EveryTrackWithClipsPlaysNotes) {
    const std::unique_ptr<Project> p = makeExample(GetParam());
    for (int c = 0; c < p->clipCount; ++c) {
        const Clip& clip = p->clips[std::size_t(c)];
        EXPECT_TRUE(patternHasNotes(*p, clip.track, clip.pattern))
            << exampleInfo(GetParam())->name << ": Track " << int(clip.track) << " Clip at " << clip.start
            << " plays Pattern " << clip.pattern << " without notes";
    }
}

struct StemCase {
    int song, track;
};

void PrintTo(const StemCase& c, std::ostream* out) { *out << "example " << c.song << " track " << c.track; }

class ExampleStem : public ::testing::TestWithParam<StemCase> {};

// One case per Track slot in use: a stem render of all of them at once is too slow for one case.
TEST_P(ExampleStem, IsAudible) {
    const StemCase c = GetParam();
    const std::unique_ptr<Project> song = makeExample(c.song);
    if (c.track >= activeTrackCount(*song)) GTEST_SKIP() << "the song has fewer Tracks";
    const std::string name = exampleInfo(c.song)->name;
    const test::TempFolder none("tarvel-mix-");
    const Library library(none.file("library"));
    const Clip* first = nullptr;
    for (int k = 0; k < song->clipCount && first == nullptr; ++k) {
        const Clip& clip = song->clips[std::size_t(k)];
        if (clip.track == c.track && patternHasNotes(*song, c.track, clip.pattern)) first = &clip;
    }
    if (first == nullptr) GTEST_SKIP() << "the Track has no Clips";
    auto solo = std::make_unique<Project>(*song);
    for (int k = 0; k < kMaxTracks; ++k) {
        solo->tracks[std::size_t(k)].mute = k != c.track;
        solo->tracks[std::size_t(k)].solo = false;
    }
    const int from = int(first->start);
    const int to = from + std::min<int>(kStemSteps, int(first->length));
    const analysis::Audio stem = renderOffline(*solo, SongSpan{from, to}, 1, library, 0);
    const double lufs = test::integratedLufs(stem.left, stem.right);
    std::printf("%s track %d (%s) steps %d..%d: %.1f LUFS\n", name.c_str(), c.track,
                nameText(song->tracks[std::size_t(c.track)].name).c_str(), from, to, lufs);
    EXPECT_GT(lufs, -45) << name << " track " << c.track << " is not audible in its stem";
}

std::vector<StemCase> stemCases() {
    std::vector<StemCase> cases;
    for (int s = 0; s < 6; ++s)
        for (int t = 0; t < 8; ++t) cases.push_back({s, t});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Songs, ExampleStem, ::testing::ValuesIn(stemCases()), [](const auto& info) {
    return "Example" + std::to_string(info.param.song) + "Track" + std::to_string(info.param.track);
});

// A whole song renders too slowly under the sanitizers for one case (up to two minutes), so each
// song is measured in consecutive parts of whole bars, each at most this long: every Step of the
// song is in one part, and a song whose every part sits at a finished song's loudness and true
// peak sits there as a whole.
constexpr double kPartSeconds = 28;
constexpr int kMaxParts = 4;
// Bars played ahead of a part and left out of its figures: started cold, the compressor's
// envelope lets the part's first hits through at full make-up gain, which the song never does.
constexpr int kWarmSteps = 32;

struct PartCase {
    int song, part;
};

void PrintTo(const PartCase& c, std::ostream* out) { *out << "example " << c.song << " part " << c.part; }

class ExampleLoudness : public ::testing::TestWithParam<PartCase> {};

TEST_P(ExampleLoudness, PartOfTheSongIsAtFinishedLoudness) {
    const PartCase c = GetParam();
    const std::unique_ptr<Project> song = makeExample(c.song);
    const std::string name = exampleInfo(c.song)->name;
    const int end = int(songEnd(*song));
    const double seconds = end * 15.0 / double(song->bpm);
    const int parts = int(std::ceil(seconds / kPartSeconds));
    ASSERT_LE(parts, kMaxParts) << name << " needs more parts than the case table holds";
    if (c.part >= parts) GTEST_SKIP() << "the song has fewer parts";
    const int bars = end / 16;
    const int from = 16 * (bars * c.part / parts);
    const int to = c.part + 1 == parts ? end : 16 * (bars * (c.part + 1) / parts);
    const test::TempFolder none("tarvel-mix-");
    const Library library(none.file("library"));
    const int warm = std::min(from, kWarmSteps);
    analysis::Audio mix = renderOffline(*song, SongSpan{from - warm, to}, 1, library, 0);
    const auto warmFrames = static_cast<std::ptrdiff_t>(std::floor(warm * 15.0 / double(song->bpm) * 48000));
    ASSERT_LT(warmFrames, std::ptrdiff_t(mix.left.size()));
    mix.left.erase(mix.left.begin(), mix.left.begin() + warmFrames);
    mix.right.erase(mix.right.begin(), mix.right.begin() + warmFrames);
    const double lufs = test::integratedLufs(mix.left, mix.right);
    const double peak = test::truePeakDb(mix.left, mix.right);
    std::printf("%s steps %d..%d of %d: %.1f LUFS, true peak %.2f dBTP\n", name.c_str(), from, to, end, lufs, peak);
    EXPECT_GE(lufs, -16) << name;
    EXPECT_LE(lufs, -9) << name;
    // A finished master leaves a decibel for the encoders and converters; the limiter's ceiling
    // is a guard above that, not the level the mix is made to.
    EXPECT_LE(peak, -1.0) << name;
}

std::vector<PartCase> partCases() {
    std::vector<PartCase> cases;
    for (int s = 0; s < 6; ++s)
        for (int part = 0; part < kMaxParts; ++part) cases.push_back({s, part});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Songs, ExampleLoudness, ::testing::ValuesIn(partCases()), [](const auto& info) {
    return "Example" + std::to_string(info.param.song) + "Part" + std::to_string(info.param.part);
});

INSTANTIATE_TEST_SUITE_P(Songs, ExampleMix, ::testing::Range(0, 6),
                         [](const auto& info) { return "Example" + std::to_string(info.param); });

}  // namespace example_mix_test
}  // namespace kelvo::cli
