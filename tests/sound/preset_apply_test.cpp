// Putting a Preset on a song track: kind changes, the mix staying, Macro Lanes following.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "edit/workspace.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/validate.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"
#include "sound/preset_apply.h"

namespace kelvo {
namespace preset_apply_test {

// The name is streamed into the failure, so a built-in that has been renamed or dropped is
// reported by the name the test asked for.
const preset::Preset& factoryPreset(const char* name) {
    const preset::Preset* p = preset::findFactory(name);
    EXPECT_NE(p, nullptr) << name;
    return *p;
}

// Exactly one note goes in: step 0 of the first Pattern that belongs to track 1, after which the
// loop breaks. The same-kind test relies on this when it expects notesOf to give 1.
std::unique_ptr<Project> songWithANote() {
    auto project = makeProject();
    Step step;
    step.notes[0].velocity = 100;
    step.notes[0].pitch = 48;
    // Track 1's first Pattern; its note must survive a same-kind apply.
    for (int i = 0; i < project->patternCount; ++i)
        if (project->patterns[i].track == 1) {
            EXPECT_TRUE(setStep(*project, 1, project->patterns[i].id, 0, step));
            break;
        }
    return project;
}

// Adds each comparison as 0 or 1 and stops at noteCount, so slots past the used part of the note
// array are not read.
int notesOf(const Project& p, int track) {
    int n = 0;
    for (int i = 0; i < p.noteCount; ++i) n += p.notes[i].track == track;
    return n;
}

TEST(PresetApply, RefusesTracksOutsideTheSong) {
    auto project = songWithANote();
    // A full copy on the heap. The memcmp below covers the whole struct, so a refused apply that
    // wrote even one field would fail.
    auto before = std::make_unique<Project>(*project);
    const preset::Preset& pluck = factoryPreset("PLUCKED WIRE");
    EXPECT_FALSE(preset::apply(*project, -1, pluck));
    // Track indexes run from 0 to 15, which makes 16 the first one past the end.
    EXPECT_FALSE(preset::apply(*project, 16, pluck));
    EXPECT_EQ(std::memcmp(project.get(), before.get(), sizeof(Project)), 0);
}

TEST(PresetApply, SameKindKeepsTheMixNameAndNotes) {
    auto project = songWithANote();
    Track& bass = project->tracks[1];
    bass.level = 0.33f;
    bass.pan = -0.4f;
    bass.send1 = 0.5f;
    bass.mute = true;
    bass.duckAmount = 0.7f;
    // A copy and not a reference: bass refers to the very track that apply writes, so comparing
    // against it would prove nothing.
    const Track before = bass;
    const preset::Preset& pluck = factoryPreset("PLUCKED WIRE");
    ASSERT_TRUE(preset::apply(*project, 1, pluck));
    const Track& after = project->tracks[1];
    EXPECT_EQ(after.level, before.level);
    EXPECT_EQ(after.pan, before.pan);
    EXPECT_EQ(after.send1, before.send1);
    EXPECT_EQ(after.mute, before.mute);
    EXPECT_EQ(after.duckAmount, before.duckAmount);
    EXPECT_EQ(after.duckSource, before.duckSource);
    EXPECT_EQ(nameText(after.name), nameText(before.name));
    EXPECT_EQ(nameText(after.presetName), "PLUCKED WIRE");
    EXPECT_EQ(notesOf(*project, 1), 1);
    std::string message;
    EXPECT_TRUE(validateProject(*project, message)) << message;
}

TEST(PresetApply, AKitOnAMelodicTrackErasesNotesAndLanesButKeepsClips) {
    auto project = songWithANote();
    int lane = -1;
    // Puts a point in a lane first, so that the zero counts after the kit is applied show an
    // erasure and not lanes that were empty all along.
    ASSERT_TRUE(workspace::addPoint(*project, 1, 4, 0, lane, 0.5f).ok);
    // Counted after addPoint, so that anything it adds to the song is not blamed on apply.
    const int clipsBefore = project->clipCount;
    const int patternsBefore = project->patternCount;
    const float level = project->tracks[1].level;
    ASSERT_TRUE(preset::apply(*project, 1, factoryPreset("HOUSE KIT")));
    EXPECT_EQ(project->tracks[1].kind, static_cast<std::uint8_t>(TrackKind::DRUMS));
    EXPECT_EQ(notesOf(*project, 1), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(project->lanes[laneIndex(1, i)].count, 0) << i;
    EXPECT_EQ(project->clipCount, clipsBefore);
    EXPECT_EQ(project->patternCount, patternsBefore);
    EXPECT_EQ(project->tracks[1].level, level);
    std::string message;
    EXPECT_TRUE(validateProject(*project, message)) << message;
}

}  // namespace preset_apply_test
}  // namespace kelvo
