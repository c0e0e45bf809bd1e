// The engine's sound, pinned: a hash of every sample's bits for the example songs and the two
// benchmark songs, window by window, and for every factory Preset's demo. A change of any sample changes a hash, so a
// rework of the render that should sound the same proves it here; a deliberate change of sound
// changes the table in the same commit, with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_songs.h"
#include "drafts/preset_demo.h"
#include "engine/engine.h"
#include "files/offline_render.h"
#include "model/arena.h"
#include "model/project.h"
#include "sound/example_songs.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"

namespace kelvo::pinned_renders_test {
namespace {

// 64-bit FNV-1a over the samples' bits, each block's left samples and then its right ones.
class HashSink final : public AudioSink {
public:
    void open(std::uint32_t, std::uint64_t) override {}
    void write(const float* left, const float* right, std::uint32_t frames) override {
        add(left, frames);
        add(right, frames);
        frames_ += frames;
    }
    void finish() override {}
    std::uint64_t hash() const { return hash_; }
    std::uint64_t frames() const { return frames_; }

private:
    void add(const float* samples, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &samples[i], sizeof bits);
            for (int b = 0; b < 4; ++b) {
                hash_ ^= (bits >> (8 * b)) & 0xffu;
                hash_ *= 0x100000001b3ull;
            }
        }
    }
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
    std::uint64_t frames_ = 0;
};

struct Pinned {
    // "example0".."example5", "stress" or "dense" and " @" a window's first Step; or "demo " and a
    // factory Preset's name
    const char* name;
    std::uint64_t hash;
};

// A song plays in windows of this many Steps, each from its first Step with the engine fresh, so
// every case stays short under the sanitizers; the last one plays to the Song's end and then
// this much of its tail.
constexpr int kWindowSteps = 32;
constexpr double kWindowTailSeconds = 4;

// Taken on the tree before the render was reworked; every build type gives the same bits.
constexpr Pinned kPinned[] = {
#include "pinned_renders_table.inc"
};

// The Project `tarvel preset demo NAME --render` plays: the new song with the demo on track 1 (a
// kit on track 0), that track dry and, when melodic, at the level the command sets.
std::unique_ptr<Project> demoSong(const preset::Preset& p) {
    auto project = makeProject();
    std::int32_t root = 0;
    compose::Scale scale = compose::Scale::MINOR;
    preset::demoKey(*project, root, scale);
    const bool kit = p.kind == TrackKind::DRUMS;
    if (kit) {
        root = 0;
        scale = compose::Scale::MINOR;
    }
    constexpr float kBpm = 120;
    const preset::Demo record = preset::demo(p, root, scale, kBpm);
    const int track = kit ? 0 : 1;
    Track& dry = project->tracks[std::size_t(track)];
    dry.send1 = 0;
    dry.send2 = 0;
    if (!kit) dry.level = 0.64f;
    EXPECT_TRUE(preset::placeDemo(*project, track, p, record, kBpm));
    return project;
}

const char* const kSongs[] = {"example0", "example1", "example2", "example3",
                              "example4", "example5", "stress",   "dense"};

std::unique_ptr<Project> songNamed(const std::string& name) {
    if (name.rfind("example", 0) == 0) return makeExample(std::stoi(name.substr(7)));
    if (name == "stress") return test::stressSong();
    if (name == "dense") return test::denseSong();
    return nullptr;
}

// One window of a song as the engine gives it, in the offline render's 256-frame calls.
std::uint64_t windowHash(const Project& project, int firstStep) {
    auto engine = std::make_unique<Engine>(double(kRenderRate));
    EXPECT_TRUE(engine->submitProject(project));
    engine->playFrom(firstStep);
    const int end = int(songEnd(project));
    const int steps = std::min(kWindowSteps, end - firstStep);
    HashSink sink;
    std::vector<float> left(kRenderBlockFrames), right(kRenderBlockFrames);
    const auto run = [&](std::uint64_t frames) {
        while (frames > 0) {
            const auto n = std::uint32_t(std::min<std::uint64_t>(frames, kRenderBlockFrames));
            engine->render(left.data(), right.data(), n);
            sink.write(left.data(), right.data(), n);
            frames -= n;
        }
    };
    const bool last = firstStep + steps >= end;
    run(renderLength(std::uint32_t(steps), project.bpm, 1, last ? kWindowTailSeconds : 0).songFrames);
    if (last) {
        engine->setPlaying(false);
        run(renderLength(1, project.bpm, 1, kWindowTailSeconds).tailFrames);
    }
    return sink.hash();
}

// The hash of the render a row names: a song's window, or a demo as the command renders it
// (with its two seconds of tail, no Library).
bool renderOf(const std::string& name, std::uint64_t& hash) {
    const std::size_t at = name.find(" @");
    if (at != std::string::npos) {
        const auto project = songNamed(name.substr(0, at));
        if (project == nullptr) return false;
        hash = windowHash(*project, std::stoi(name.substr(at + 2)));
        return true;
    }
    if (name.rfind("demo ", 0) != 0) return false;
    const preset::Preset* p = preset::findFactory(name.substr(5));
    if (p == nullptr) return false;
    const auto project = demoSong(*p);
    HashSink sink;
    std::string error;
    EXPECT_TRUE(renderSong(*project, 1, sink, error, 2)) << error;
    EXPECT_GT(sink.frames(), 0u);
    hash = sink.hash();
    return true;
}

std::string caseName(const testing::TestParamInfo<int>& info) {
    std::string name = kPinned[info.param].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name + "_" + std::to_string(info.param);
}

class PinnedRenders : public testing::TestWithParam<int> {};

TEST_P(PinnedRenders, SoundAsPinned) {
    const Pinned& row = kPinned[GetParam()];
    std::uint64_t hash = 0;
    ASSERT_TRUE(renderOf(row.name, hash)) << row.name << " names no song window or factory Preset";
    char got[32];
    std::snprintf(got, sizeof got, "0x%016" PRIx64, hash);
    EXPECT_EQ(hash, row.hash) << "{\"" << row.name << "\", " << got << "},";
}

INSTANTIATE_TEST_SUITE_P(Table, PinnedRenders, testing::Range(0, int(std::size(kPinned))), caseName);

// A song window without a row would change its sound unnoticed.
TEST(PinnedRenders, EverySongWindowHasARow) {
    std::set<std::string> rows;
    for (const Pinned& row : kPinned) rows.insert(row.name);
    for (const char* song : kSongs) {
        const auto project = songNamed(song);
        for (int step = 0; step < int(songEnd(*project)); step += kWindowSteps) {
            const std::string name = std::string(song) + " @" + std::to_string(step);
            EXPECT_EQ(rows.count(name), 1u) << "{\"" << name << "\", 0x0},";
        }
    }
}

// A factory Preset without a row would change its sound unnoticed.
TEST(PinnedRenders, EveryFactoryPresetHasARow) {
    std::set<std::string> rows;
    for (const Pinned& row : kPinned) rows.insert(row.name);
    for (const preset::Preset& p : preset::factory())
        EXPECT_EQ(rows.count("demo " + p.name), 1u) << p.name << " has no pinned demo";
}

}  // namespace
}  // namespace kelvo::pinned_renders_test
