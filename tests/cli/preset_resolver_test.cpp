// The run's Preset library and the command line's Preset resolver that spec builds go through.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "cli/core/failure.h"
#include "cli/core/run_state.h"
#include "cli/core/shared_routines.h"
#include "files/json.h"
#include "files/spec_build.h"
#include "files/spec_error.h"
#include "model/names.h"
#include "sound/new_song.h"
#include "sound/preset.h"
#include "sound/preset_library.h"

namespace kelvo::cli {
namespace preset_resolver_test {

// Saves one user Preset named MY PAD (an FM sound) into the folder.
void saveUserPreset(const std::string& folder) {
    // Track 1 is switched to FM before the capture, so the engine stored in the Preset can be
    // checked later on whichever track a spec gives it to.
    std::unique_ptr<Project> song = makeProject();
    song->tracks[1].engine = static_cast<std::uint8_t>(SynthKind::FM);
    preset::Preset mine = preset::capture(*song, 1);
    mine.name = "MY PAD";
    mine.family = "SAW";
    preset::PresetLibrary library(folder);
    preset::Entry saved;
    std::string error;
    // A fatal assertion in a helper leaves the helper alone: the calling test is marked failed but
    // carries on.
    ASSERT_TRUE(library.save(mine, false, saved, error)) << error;
}

// The resolver and the run state outlive a single test, so the fixture resets the state on both
// sides of each test and puts the earlier resolver back.
class RunPresets : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = spec::presetResolver();
        resetRunState();
    }
    void TearDown() override {
        spec::presetResolver() = saved_;
        resetRunState();
    }
    spec::PresetResolver saved_;
};

TEST_F(RunPresets, LibraryIsReadOncePerRun) {
    const TempDir dir = makeTempDir();
    presetFolderOverride = dir.path();
    preset::PresetLibrary& first = presetLibrary();
    EXPECT_EQ(first.directory, dir.path());
    EXPECT_TRUE(first.entries.empty());
    saveUserPreset(dir.path());
    // The same run keeps the library it read; the next run reads the folder afresh.
    EXPECT_EQ(&presetLibrary(), &first);
    // The save came after the library was read, so the cached copy does not know the new Preset
    // even though its file is in the folder.
    EXPECT_EQ(presetLibrary().find("MY PAD"), nullptr);
    resetRunState();
    EXPECT_EQ(presetLibraryCache, nullptr);
    // The folder is set again after the reset, so the fresh read goes to the same place whatever
    // the reset did to the override.
    presetFolderOverride = dir.path();
    EXPECT_NE(presetLibrary().find("MY PAD"), nullptr);
}

TEST_F(RunPresets, MissingFolderIsEmptyUnreadableFolderFails) {
    const TempDir dir = makeTempDir();
    // The folder does not exist, which counts as a library without user Presets and not as an
    // error.
    presetFolderOverride = dir.path() + "/none";
    EXPECT_TRUE(presetLibrary().entries.empty());

    resetRunState();
    const std::string file = dir.path() + "/file";
    std::ofstream(file) << "not a folder";
    presetFolderOverride = file;
    // Two attempts show that a failed read leaves no half-made library behind: the second call has
    // to fail in the same way instead of returning a cached object.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            presetLibrary();
            FAIL() << "a file read as a Preset folder";
        } catch (const Failure& f) {
            EXPECT_EQ(f.code, "read_failed");
            EXPECT_EQ(f.exitCode, kExitFile);
            EXPECT_EQ(std::string(f.what()).rfind("Cannot read the Preset library: ", 0), 0u) << f.what();
            EXPECT_EQ(f.hint, "");
        }
    }
    EXPECT_EQ(presetLibraryCache, nullptr);
}

TEST_F(RunPresets, SpecBuildFindsUserPresetsThroughTheResolver) {
    const TempDir dir = makeTempDir();
    saveUserPreset(dir.path());
    // The spec writes the name in lower case while the saved Preset is MY PAD, so the lookup has
    // to ignore case. Indexes count from 0: index 2 is tracks[2].
    const json::Json spec =
        json::parse(R"({"tracks": [{"index": 2, "preset": "my pad"}, {"index": 3, "preset": "GLASS"}]})");

    // The default resolver knows factory Presets only.
    EXPECT_THROW(spec::build(spec), spec::Error);

    spec::presetResolver() = resolveRunPreset;
    presetFolderOverride = dir.path();
    std::unique_ptr<Project> p = spec::build(spec);
    EXPECT_EQ(nameText(p->tracks[2].presetName), "MY PAD");
    EXPECT_EQ(p->tracks[2].engine, static_cast<int>(SynthKind::FM));
    EXPECT_EQ(nameText(p->tracks[3].presetName), "GLASS");

    // An unreadable library makes the build fail with the library's own failure.
    resetRunState();
    const std::string file = dir.path() + "/file";
    std::ofstream(file) << "x";
    presetFolderOverride = file;
    // The expected type is Failure and not spec::Error, so an exception thrown in the resolver has
    // to pass through the build unchanged.
    EXPECT_THROW(spec::build(spec), Failure);
}

}  // namespace preset_resolver_test
}  // namespace kelvo::cli
