// The project loader fuzzer's seeds: payloads of varied songs, framed as the fuzzer frames them.
// With TARVEL_FUZZ_SEEDS naming a folder, the payloads are also written there (scripts/fuzz does).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/crc32.h"
#include "files/project_file.h"
#include "model/arena.h"
#include "model/validate.h"
#include "platform/atomic_file.h"
#include "sound/new_song.h"

namespace kelvo {
namespace project_fuzz_seeds_test {

std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> file = {'K', 'E', 'L', 'V', 'O', 'P', 'R', 'J'};
    appendU32(file, projectFormatVersion());
    appendU32(file, std::uint32_t(payload.size()));
    appendU32(file, crc32(payload.data(), payload.size()));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// The starter song, an empty Project, and one with notes, Locks, a Lane, Markers and a loop.
std::vector<std::unique_ptr<Project>> seedSongs() {
    std::vector<std::unique_ptr<Project>> songs;
    songs.push_back(makeProject());
    songs.push_back(std::make_unique<Project>());
    auto rich = makeProject();
    const int id = addPattern(*rich, 1, 32);
    Note note{};
    note.pitch = 64;
    note.velocity = 100;
    note.flags = 0x13;
    note.locks[0] = Lock{.target = 5, .value = 40000};
    EXPECT_TRUE(setNote(*rich, 1, id, 3, 0, note));
    note.pitch = 67;
    note.nudge = -12;
    EXPECT_TRUE(setNote(*rich, 1, id, 3, 1, note));
    Clip clip{};
    clip.track = 1;
    clip.repeats = 2;
    clip.pattern = std::uint16_t(id);
    clip.start = 16;
    clip.length = 64;
    EXPECT_TRUE(addClip(*rich, clip));
    const LanePoint points[] = {{.time = 0, .value = 100}, {.time = 256, .value = 60000}, {.time = 512, .flags = 1}};
    rich->lanes[laneIndex(1, 0)].enabled = true;
    rich->lanes[laneIndex(1, 0)].target = 3;
    EXPECT_TRUE(setLanePoints(*rich, laneIndex(1, 0), points, 3));
    EXPECT_TRUE(addMarker(*rich, 0, "INTRO"));
    EXPECT_TRUE(addMarker(*rich, 32, "DROP"));
    rich->loopFrom = 16;
    rich->loopTo = 48;
    rich->bpm = 97.5f;
    songs.push_back(std::move(rich));
    return songs;
}

TEST(ProjectFuzzSeeds, FramedPayloadsLoadAndRoundTrip) {
    const char* folder = std::getenv("TARVEL_FUZZ_SEEDS");
    int n = 0;
    for (const auto& song : seedSongs()) {
        std::string message;
        ASSERT_TRUE(validateProject(*song, message)) << n << ": " << message;
        const std::vector<std::uint8_t> payload = projectBytes(*song);
        const std::vector<std::uint8_t> file = framed(payload);
        auto loaded = std::make_unique<Project>();
        std::string error;
        ASSERT_TRUE(loadProjectBytes(file.data(), file.size(), *loaded, error)) << n << ": " << error;
        EXPECT_EQ(projectBytes(*loaded), payload) << n;
        if (folder != nullptr) {
            std::ofstream out(std::filesystem::path(folder) / ("song-" + std::to_string(n)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(payload.data()), std::streamsize(payload.size()));
            ASSERT_TRUE(out.good());
        }
        ++n;
    }
}

TEST(ProjectFuzzSeeds, BytesLoaderRefusesLikeTheFileLoader) {
    auto song = makeProject();
    std::vector<std::uint8_t> file = framed(projectBytes(*song));
    auto out = std::make_unique<Project>();
    std::string error;
    struct Case {
        std::size_t at;  // byte flipped, or the size cut to
        bool cut;
        const char* message;
    } cases[] = {
        {0, false, "Invalid project signature"},
        {8, false, "Unsupported project version (made by another build)"},
        {12, false, "Project payload length mismatch"},
        {30, false, "Project checksum mismatch"},
        {5, true, "Truncated project"},
        {16, true, "Truncated project"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bad = file;
        if (c.cut) bad.resize(c.at);
        else bad[c.at] ^= 0x40;
        EXPECT_FALSE(loadProjectBytes(bad.data(), bad.size(), *out, error)) << c.at;
        EXPECT_EQ(error, c.message) << c.at;
    }
    EXPECT_TRUE(loadProjectBytes(file.data(), file.size(), *out, error)) << error;
    EXPECT_EQ(error, "");
}

}  // namespace project_fuzz_seeds_test
}  // namespace kelvo
