// The example songs as a listener hears them: every Track that has Clips plays notes and is
// audible in its stem, and the busiest part of each song sits at a finished song's loudness and
// true peak.
// Rendered in-process by the engine; loudness is BS.1770 integrated loudness.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audio/library.h"
#include "cli/listening/listening_sources.h"
#include "model/names.h"
#include "sound/example_songs.h"
#include "support/loudness.h"
#include "support/unique_folder.h"

namespace kelvo::cli {
namespace {

bool patternHasNotes(const Project& p, int track, int pattern) {
    for (int n = 0; n < p.noteCount; ++n) {
        const PatternNote& note = p.notes[std::size_t(n)];
        if (note.track == track && note.pattern == pattern && note.note.velocity > 0) return true;
    }
    return false;
}

// How many Tracks start a note inside Song steps [from, to).
int tracksPlayingIn(const Project& p, int from, int to) {
    int count = 0;
    for (int t = 0; t < activeTrackCount(p); ++t) {
        bool plays = false;
        for (int c = 0; c < p.clipCount && !plays; ++c) {
            const Clip& clip = p.clips[std::size_t(c)];
            const int start = int(clip.start), end = int(clip.start + clip.length);
            plays = clip.track == t && start < to && end > from && patternHasNotes(p, t, clip.pattern);
        }
        count += plays ? 1 : 0;
    }
    return count;
}

constexpr int kStemSteps = 32;  // two bars of each Track's first Clip
constexpr int kMixSteps = 64;   // four bars where the most Tracks play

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

TEST_P(ExampleMix, BusiestPartIsAtFinishedLoudness) {
    const int index = GetParam();
    const std::unique_ptr<Project> song = makeExample(index);
    const std::string name = exampleInfo(index)->name;
    const test::TempFolder none("tarvel-mix-");
    const Library library(none.file("library"));
    int busiest = 0, most = -1;
    const int end = [&] {
        int e = 0;
        for (int c = 0; c < song->clipCount; ++c)
            e = std::max(e, int(song->clips[std::size_t(c)].start + song->clips[std::size_t(c)].length));
        return e;
    }();
    for (int from = 0; from + kMixSteps <= end; from += 16) {
        const int count = tracksPlayingIn(*song, from, from + kMixSteps);
        if (count > most) {
            most = count;
            busiest = from;
        }
    }
    const analysis::Audio mix = renderOffline(*song, SongSpan{busiest, busiest + kMixSteps}, 1, library, 0);
    const double lufs = test::integratedLufs(mix.left, mix.right);
    const double peak = test::truePeakDb(mix.left, mix.right);
    std::printf("%s steps %d..%d: %.1f LUFS, true peak %.2f dBTP\n", name.c_str(), busiest, busiest + kMixSteps, lufs,
                peak);
    EXPECT_GE(lufs, -16) << name;
    EXPECT_LE(lufs, -9) << name;
    // A finished master leaves a decibel for the encoders and converters; the limiter's ceiling
    // is a guard above that, not the level the mix is made to.
    EXPECT_LE(peak, -1.0) << name;
}

INSTANTIATE_TEST_SUITE_P(Songs, ExampleMix, ::testing::Range(0, 6),
                         [](const auto& info) { return "Example" + std::to_string(info.param); });

}  // namespace
}  // namespace kelvo::cli
