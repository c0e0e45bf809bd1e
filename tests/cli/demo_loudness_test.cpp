// The factory Presets' demos at one level per Role: browsing a Role, no sound jumps out or hides.
// Each demo is rendered as `preset demo --render` renders it (a dry track of a new project, C
// minor, 120 BPM, a two-second tail) and its BS.1770 loudness must lie within 3 LU of its Role's
// median. Excepted: the Presets whose sound is written out in full elsewhere, those whose name
// says they are quiet, and the SAMPLER Presets without a Sample (they sound only with one).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/library.h"
#include "cli/listening/listening_sources.h"
#include "drafts/preset_demo.h"
#include "model/arena.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"
#include "sound/preset_apply.h"
#include "sound/preset_vocab.h"
#include "support/fixture_cache.h"
#include "support/loudness.h"
#include "support/unique_folder.h"

namespace kelvo::cli {
namespace demo_loudness_test {

// The median demo loudness of each Role over the Presets this table checks, in LUFS.
constexpr double kRoleMedian[preset::kRoleCount] = {
    -24.9,  // BASS
    -23.8,  // LEAD
    -21.4,  // PAD
    -23.5,  // KEYS
    -28.5,  // PLUCK
    -22.5,  // PERC
    -27.4,  // TEXTURE
    -28.6,  // FX
};
constexpr double kWindow = 3;

bool excepted(const preset::Preset& p) {
    static const std::set<std::string> fixed = {"PLUCKED WIRE", "FOUNDATION", "VOWEL LEAD", "HOUSE KIT", "LOOP BASS"};
    // SOFT SYNC names a kind of sync, not a level.
    static const std::set<std::string> quiet = {"MICRO CLICK", "SOFT FM"};
    const bool silentSampler = p.kind == TrackKind::MELODIC && p.engine == SynthKind::SAMPLER &&
                               std::all_of(p.sampleHash.begin(), p.sampleHash.end(), [](auto b) { return b == 0; });
    return fixed.count(p.name) > 0 || quiet.count(p.name) > 0 || silentSampler;
}

analysis::Audio renderDemo(const preset::Preset& p) {
    std::unique_ptr<Project> project = makeProject();
    const bool kit = p.kind == TrackKind::DRUMS;
    const preset::Demo record = preset::demo(p, 0, compose::Scale::MINOR, 120);
    const int track = kit ? 0 : 1;
    Track& dry = project->tracks[std::size_t(track)];
    dry.send1 = 0;
    dry.send2 = 0;
    if (!kit) dry.level = 0.64f;
    EXPECT_TRUE(preset::placeDemo(*project, track, p, record, 120));
    const int length = std::clamp(int(record.steps), 1, 1024);
    const test::TempFolder none("tarvel-demo-");
    const Library library(none.file("library"));
    return renderOffline(*project, SongSpan{0, length}, 1, library, 2);
}

std::vector<std::string> checkedPresets() {
    std::vector<std::string> names;
    for (const preset::Preset& p : preset::factory())
        if (!excepted(p)) names.push_back(p.name);
    return names;
}

// The cases' names, kept for the build: the list is registered in every process of this program,
// and reading it from the texts parses every factory Preset at each start.
std::vector<std::string> registeredPresets() {
    const std::filesystem::path kept = test::cachedFixture("demo loudness: checked presets", [](const auto& folder) {
        std::ofstream out(folder / "names");
        for (const std::string& name : checkedPresets()) out << name << '\n';
    });
    std::vector<std::string> names;
    std::ifstream in(kept / "names");
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
}

class DemoLoudness : public ::testing::TestWithParam<std::string> {};

TEST_P(DemoLoudness, DemoIsNearItsRolesMedian) {
    const preset::Preset* p = preset::findFactory(GetParam());
    ASSERT_NE(p, nullptr);
    const analysis::Audio audio = renderDemo(*p);
    const double lufs = test::integratedLufs(audio.left, audio.right);
    const int role = std::min(int(p->role), preset::kRoleCount - 1);
    const double truePeak = test::truePeakDb(audio.left, audio.right);
    std::printf("%s (%s): %.1f LUFS, true peak %.1f dBTP\n", p->name.c_str(), preset::roleName(p->role), lufs,
                truePeak);
    EXPECT_NEAR(lufs, kRoleMedian[role], kWindow) << p->name << " (" << preset::roleName(p->role) << ")";
    EXPECT_LE(truePeak, -1.0) << p->name;
}

INSTANTIATE_TEST_SUITE_P(Factory, DemoLoudness, ::testing::ValuesIn(registeredPresets()), [](const auto& info) {
    std::string name;
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// The exceptions stay few and named: a new quiet or silent Preset is a choice, not an accident.
TEST(DemoLoudnessTable, ChecksAllButTheExceptions) {
    EXPECT_EQ(checkedPresets().size(), preset::factory().size() - 12);
    EXPECT_EQ(registeredPresets(), checkedPresets()) << "the cases are the Presets checked";
}

}  // namespace demo_loudness_test
}  // namespace kelvo::cli
