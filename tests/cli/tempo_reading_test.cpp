// The tempo and beat grid of the program's own music: short excerpts of the example songs and
// the factory demo phrases at several tempos, rendered by the engine in-process, must read at
// their true tempo; a song compared with itself must pass on rhythm. `aubio tempo`, when
// installed, reads the same files and both figures are reported.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/compare.h"
#include "analysis/features.h"
#include "analysis/grid.h"
#include "audio/library.h"
#include "cli/listening/listening_sources.h"
#include "cli/project/preset_commands.h"
#include "drafts/preset_demo.h"
#include "model/arena.h"
#include "sound/example_songs.h"
#include "sound/new_song.h"
#include "sound/preset_apply.h"
#include "support/fixture_cache.h"
#include "support/unique_folder.h"

namespace kelvo::cli {
namespace tempo_reading_test {

struct Excerpt {
    std::string name;
    analysis::Audio audio;
    double bpm = 0;
};

void writeFloats(const std::filesystem::path& path, const std::vector<float>& samples) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
}

std::vector<float> readFloats(const std::filesystem::path& path) {
    std::vector<float> samples(std::filesystem::file_size(path) / sizeof(float));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
    return samples;
}

// A song's Steps [from, to) once through, no tail. Each excerpt is read by two cases, each a
// process of its own: the render is kept for the build, sample for sample.
Excerpt exampleExcerpt(int index, int from, int to) {
    std::unique_ptr<Project> project = makeExample(index);
    Excerpt e;
    e.name = std::string(exampleInfo(index)->name);
    e.bpm = project->bpm;
    const std::string key = "tempo excerpt: example " + std::to_string(index) + " steps " + std::to_string(from) +
                            ".." + std::to_string(to);
    const std::filesystem::path kept = test::cachedFixture(key, [&](const std::filesystem::path& folder) {
        const test::TempFolder none("tarvel-tempo-");
        const Library library(none.file("library"));
        const analysis::Audio audio = renderOffline(*project, SongSpan{from, to}, 1, library, 0);
        writeFloats(folder / "left.f32", audio.left);
        writeFloats(folder / "right.f32", audio.right);
    });
    e.audio.left = readFloats(kept / "left.f32");
    e.audio.right = readFloats(kept / "right.f32");
    return e;
}

// A factory Preset's demo phrase on a dry track of a new project, as `preset demo --render`
// builds it, looped to at least four bars.
Excerpt demoExcerpt(const std::string& presetName, float bpm) {
    const preset::Preset& p = findPreset(presetName);
    std::unique_ptr<Project> project = makeProject();
    const bool kit = p.kind == TrackKind::DRUMS;
    const preset::Demo record = preset::demo(p, 0, compose::Scale::MINOR, bpm);
    const int track = kit ? 0 : 1;
    Track& dry = project->tracks[std::size_t(track)];
    dry.send1 = 0;
    dry.send2 = 0;
    if (!kit) dry.level = 0.64f;
    EXPECT_TRUE(preset::placeDemo(*project, track, p, record, bpm));
    const int length = std::clamp(int(record.steps), 1, 1024);
    const test::TempFolder none("tarvel-tempo-");
    const Library library(none.file("library"));
    Excerpt e;
    e.name = presetName + " at " + std::to_string(int(bpm));
    e.bpm = bpm;
    e.audio = renderOffline(*project, SongSpan{0, length}, std::max(1, 64 / length), library, 0);
    return e;
}

void writeWav16(const std::string& path, const analysis::Audio& audio) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto frames = static_cast<std::uint32_t>(audio.left.size());
    out << "RIFF";
    u32(36 + frames * 4);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    out << "data";
    u32(frames * 4);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (float x : {audio.left[i], audio.right[i]})
            u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767))));
}

bool hasAubio() {
    for (const char* folder : {"/usr/bin/aubio", "/usr/local/bin/aubio"})
        if (::access(folder, X_OK) == 0) return true;
    return false;
}

// `aubio tempo` on the excerpt; 0 when it gives no figure.
double aubioTempo(const analysis::Audio& audio) {
    const test::TempFolder folder("tarvel-tempo-");
    const std::string wav = folder.file("excerpt.wav");
    writeWav16(wav, audio);
    FILE* pipe = ::popen(("aubio tempo -i '" + wav + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return 0;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    ::pclose(pipe);
    double bpm = 0;
    std::size_t line = text.rfind("bpm");
    if (line == std::string::npos) return 0;
    const std::size_t start = text.rfind('\n', line);
    std::sscanf(text.c_str() + (start == std::string::npos ? 0 : start + 1), "%lf", &bpm);
    return bpm;
}

bool near(double reading, double truth) { return std::fabs(reading / truth - 1) <= 0.005; }

// The true tempo first, or exactly half or double of it with the true tempo among the alternatives.
void expectTempo(const Excerpt& e, bool octaveMayDiffer) {
    const analysis::Features features = analysis::analyze(e.audio, 0, analysis::Score{});
    const analysis::Grid grid = analysis::fitGrid(features, 0, -1);
    std::string alternatives;
    bool listed = false;
    for (const auto& [bpm, ratio] : grid.alternatives) {
        alternatives.append(" ").append(std::to_string(bpm));
        listed = listed || near(bpm, e.bpm);
    }
    std::string report = e.name + ": true " + std::to_string(e.bpm) + ", grid " + std::to_string(grid.bpm) +
                         ", estimate " + std::to_string(features.tempoBpm) + ", alternatives" + alternatives;
    if (hasAubio()) {
        const double outside = aubioTempo(e.audio);
        report += ", aubio " + std::to_string(outside);
        EXPECT_GT(outside, 0) << report;
    }
    std::printf("%s\n", report.c_str());
    if (near(grid.bpm, e.bpm)) return;
    const bool octave = near(grid.bpm, e.bpm / 2) || near(grid.bpm, 2 * e.bpm);
    EXPECT_TRUE(octaveMayDiffer && octave && listed) << report;
}

struct SongCase {
    int index;
    int from, to;  // Song steps: four bars with drums
    bool halfTimeToo = false;
};

void PrintTo(const SongCase& c, std::ostream* out) {
    *out << "example " << c.index << " steps " << c.from << ".." << c.to;
}

class ExampleTempo : public ::testing::TestWithParam<SongCase> {};

TEST_P(ExampleTempo, GridReadsTheSongsTempo) {
    const SongCase c = GetParam();
    expectTempo(exampleExcerpt(c.index, c.from, c.to), c.halfTimeToo);
}

// A song compared with itself at its own tempo: rhythm passes and no sentence asks to change bpm.
TEST_P(ExampleTempo, SongAgainstItselfHasNoTempoIssue) {
    const SongCase c = GetParam();
    const Excerpt e = exampleExcerpt(c.index, c.from, c.to);
    analysis::CompareOptions options;
    options.bpm = e.bpm;
    const analysis::Comparison result = analysis::compare(e.audio, e.audio, options);
    const json::Json* scores = result.json.find("scores");
    ASSERT_NE(scores, nullptr);
    const json::Json* rhythm = scores->find("rhythm");
    ASSERT_NE(rhythm, nullptr);
    EXPECT_GE(rhythm->number, 95) << e.name;
    const json::Json* issues = result.json.find("top_issues");
    ASSERT_NE(issues, nullptr);
    for (const json::Json& issue : issues->items)
        EXPECT_EQ(issue.text.find("Tempo differs"), std::string::npos) << e.name << ": " << issue.text;
}

INSTANTIATE_TEST_SUITE_P(Songs, ExampleTempo,
                         ::testing::Values(SongCase{0, 384, 448}, SongCase{1, 0, 64}, SongCase{2, 0, 64},
                                           SongCase{3, 32, 96}, SongCase{4, 48, 112}, SongCase{5, 16, 80}));

struct DemoCase {
    const char* preset;
    float bpm;
};

void PrintTo(const DemoCase& c, std::ostream* out) { *out << c.preset << " at " << c.bpm << " BPM"; }

class DemoTempo : public ::testing::TestWithParam<DemoCase> {};

// A kit's backbeat, or a phrase's steady run of sixteenths, makes the tempo plain: each reads its
// own tempo first, 174 BPM included (where the estimate's lean towards 120 BPM prefers 87).
TEST_P(DemoTempo, GridReadsThePhrasesTempo) {
    const DemoCase c = GetParam();
    expectTempo(demoExcerpt(c.preset, c.bpm), false);
}

std::vector<DemoCase> demoCases() {
    std::vector<DemoCase> cases;
    for (const char* name : {"HOUSE KIT", "DNB KIT", "TRAP 808 KIT", "ACID LINE", "OCTAVE ARP"})
        for (float bpm : {90.0f, 120.0f, 128.0f, 140.0f, 160.0f, 174.0f}) cases.push_back({name, bpm});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Phrases, DemoTempo, ::testing::ValuesIn(demoCases()));

}  // namespace tempo_reading_test
}  // namespace kelvo::cli
