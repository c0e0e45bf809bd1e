// Starter Tracks, the new song, origin Tracks and the inferred Track count.
#include "sound/new_song.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "model/arena.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/validate.h"
#include "sound/factory_presets.h"
#include "sound/pins.h"

namespace kelvo {
namespace new_song_test {

// Compares the records byte by byte, padding included, so an expected Track has to start from
// defaultTrack or starterTrack and not be filled in by hand. It is stricter than comparing values:
// 0.0f and -0.0f differ here.
bool sameTrack(const Track& a, const Track& b) { return std::memcmp(&a, &b, sizeof(Track)) == 0; }

struct StarterRow {
    int slot;
    const char* name;
    const char* preset;  // "" for none
    SynthKind engine;
    float level, pan, send1, send2;
};

// One row for each slot, in slot order. These are the test's own copies of the expected values, so
// a retuned starter needs its row changed too.
const StarterRow kRows[] = {
    {0, "DRUMS", "", SynthKind::ANALOG, 0.82f, 0, 0.04f, 0.05f},
    {1, "BASS", "BEDROCK", SynthKind::ANALOG, 0.3f, 0, 0, 0.03f},
    {2, "SYNTH A", "PAPER KEYS", SynthKind::ANALOG, 0.2f, -0.2f, 0.12f, 0.2f},
    {3, "SYNTH B", "GLASS", SynthKind::ANALOG, 0.29f, 0.22f, 0.28f, 0.3f},
    {4, "SYNTH C", "AFTERGLOW", SynthKind::ANALOG, 0.36f, -0.3f, 0.12f, 0.38f},
    {5, "SYNTH D", "NEON", SynthKind::ANALOG, 0.36f, 0.3f, 0.32f, 0.16f},
    {6, "SYNTH E", "ORBIT", SynthKind::ANALOG, 0.34f, -0.15f, 0.38f, 0.32f},
    {7, "SYNTH F", "DRIFT", SynthKind::ANALOG, 0.25f, 0.15f, 0.12f, 0.5f},
    {8, "SYNTH G", "TINE EP", SynthKind::TINE, 0.3f, -0.25f, 0.14f, 0.24f},
    {9, "SYNTH H", "STRING MACHINE", SynthKind::ANALOG, 0.3f, 0.25f, 0.1f, 0.36f},
    {10, "SYNTH I", "FM BELL", SynthKind::FM, 0.3f, -0.35f, 0.26f, 0.3f},
    {11, "SYNTH J", "SUPERSAW", SynthKind::ANALOG, 0.3f, 0.1f, 0.22f, 0.2f},
    {12, "SYNTH K", "MARIMBA", SynthKind::TINE, 0.3f, 0.35f, 0.18f, 0.22f},
    {13, "SYNTH L", "VOWEL LEAD", SynthKind::VOICE, 0.3f, -0.1f, 0.28f, 0.2f},
    {14, "SYNTH M", "WARM SUB", SynthKind::ANALOG, 0.3f, 0, 0, 0.02f},
    {15, "SYNTH N", "SHIMMER PAD", SynthKind::ANALOG, 0.3f, 0.2f, 0.1f, 0.42f},
};
// The starter test only visits slots that have a row, so raising kMaxTracks without adding rows
// stops the build instead of leaving slots unchecked.
static_assert(std::size(kRows) == kMaxTracks);

// Checks each slot twice. The single fields come first and give readable failures; the byte
// comparison at the end catches a change in any field that has no check of its own.
TEST(StarterTrack, EverySlotAgainstItsRow) {
    for (const StarterRow& row : kRows) {
        SCOPED_TRACE(row.name);
        const Track t = starterTrack(row.slot);
        EXPECT_EQ(nameText(t.name), row.name);
        EXPECT_EQ(t.origin, row.slot);
        EXPECT_FLOAT_EQ(t.level, row.level);
        EXPECT_FLOAT_EQ(t.pan, row.pan);
        EXPECT_FLOAT_EQ(t.send1, row.send1);
        EXPECT_FLOAT_EQ(t.send2, row.send2);
        // Only slot 1 departs from the default duck amount. Slot 0 is a kit but is held to the
        // MELODIC default as well, so the defaults of both kinds have to agree on this field.
        EXPECT_FLOAT_EQ(t.duckAmount, row.slot == 1 ? 0.12f : defaultTrack(TrackKind::MELODIC).duckAmount);
        EXPECT_EQ(nameText(t.presetName), row.preset);
        // Slot 0 has no preset to look up, so its expected Track is the plain DRUMS default with
        // the row's mix, name and origin. The continue keeps it away from the preset checks below.
        if (row.slot == 0) {
            Track drums = defaultTrack(TrackKind::DRUMS);
            drums.level = row.level;
            drums.pan = row.pan;
            drums.send1 = row.send1;
            drums.send2 = row.send2;
            setName(drums.name, "DRUMS");
            drums.origin = 0;
            EXPECT_TRUE(sameTrack(t, drums));
            continue;
        }
        EXPECT_EQ(t.kind, static_cast<std::uint8_t>(TrackKind::MELODIC));
        EXPECT_EQ(t.engine, static_cast<std::uint8_t>(row.engine));
        // The factory sound with the row's mix on top, and nothing else.
        const preset::Preset* p = preset::findFactory(row.preset);
        // ASSERT leaves the whole test, not just this row, because the pointer is dereferenced
        // below.
        ASSERT_NE(p, nullptr);
        Track expected = defaultTrack(TrackKind::MELODIC);
        // The preset goes on first. Mix, duck amount, name and origin are written after it, so
        // they hold whatever applyTo sets.
        preset::applyTo(expected, *p);
        expected.level = row.level;
        expected.pan = row.pan;
        expected.send1 = row.send1;
        expected.send2 = row.send2;
        if (row.slot == 1) expected.duckAmount = 0.12f;
        setName(expected.name, row.name);
        expected.origin = static_cast<std::uint8_t>(row.slot);
        EXPECT_TRUE(sameTrack(t, expected));
        EXPECT_EQ(pins::keys(t), p->pins);
    }
}

// A slot out of range is clamped for name and origin only: -400 gives the name and origin of slot
// 0, and 1000 those of slot 15. The sound stays the MELODIC default, even next to slot 0, whose
// real starter is a kit.
TEST(StarterTrack, SlotsOutsideTheRangeArePlainTracksOfTheNearestSlot) {
    const struct {
        int slot;
        int nearest;
    } cases[] = {{-1, 0}, {-400, 0}, {16, 15}, {1000, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        Track expected = defaultTrack(TrackKind::MELODIC);
        setName(expected.name, starterTrackName(c.nearest));
        expected.origin = static_cast<std::uint8_t>(c.nearest);
        EXPECT_TRUE(sameTrack(starterTrack(c.slot), expected));
    }
}

TEST(MakeProject, FourActiveLoopsOverSixteenStarters) {
    const auto p = makeProject();
    std::string message;
    EXPECT_TRUE(validateProject(*p, message)) << message;
    EXPECT_EQ(p->trackCount, 4);
    EXPECT_EQ(p->patternCount, 4);
    EXPECT_EQ(p->clipCount, 4);
    EXPECT_EQ(p->noteCount, 0);
    EXPECT_EQ(projectNameText(*p), "UNTITLED");
    EXPECT_FLOAT_EQ(p->bpm, 120);
    // Each of the four Tracks owns one loop and one clip. Pattern ids count per Track, which is
    // why all four have id 0, and each clip refers to its pattern by that id.
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(p->patterns[t].track, t);
        EXPECT_EQ(p->patterns[t].id, 0);
        EXPECT_EQ(p->patterns[t].length, 16);
        EXPECT_EQ(p->clips[t].track, t);
        EXPECT_EQ(p->clips[t].pattern, 0);
        EXPECT_EQ(p->clips[t].start, 0u);
        EXPECT_EQ(p->clips[t].length, 16u);
        EXPECT_EQ(firstPattern(*p, t), 0);
    }
    // Goes past trackCount: the twelve Tracks that are not active yet must already hold their
    // starters, since inferTrackCount takes a difference from them as a sign of use.
    for (int t = 0; t < kMaxTracks; ++t) EXPECT_TRUE(sameTrack(p->tracks[t], starterTrack(t))) << t;

    // Track 1 carries its starter sound with the starter levels.
    const Track& bass = p->tracks[1];
    EXPECT_EQ(nameText(bass.name), "BASS");
    EXPECT_EQ(nameText(bass.presetName), "BEDROCK");
    EXPECT_FLOAT_EQ(bass.level, 0.3f);
    EXPECT_FLOAT_EQ(bass.pan, 0);
    EXPECT_FLOAT_EQ(bass.send1, 0);
    EXPECT_FLOAT_EQ(bass.send2, 0.03f);
    EXPECT_FLOAT_EQ(bass.duckAmount, 0.12f);
    EXPECT_EQ(bass.origin, 1);
}

// Dirties a song value, the pattern and clip storage and a Track beyond the active four, then
// rebuilds over it.
TEST(MakeProject, RebuildsAUsedProjectInPlace) {
    auto p = makeProject();
    p->bpm = 90;
    addLoop(*p, 7, 32, 64, 32);
    p->tracks[9].level = 0.9f;
    makeProject(*p);
    const auto fresh = makeProject();
    // Covers the whole Project, so entries left behind the reset counts would fail here too.
    EXPECT_EQ(std::memcmp(p.get(), fresh.get(), sizeof(Project)), 0);
}

// An origin from 0 to 15 picks that slot's starter and the Track's own kind is ignored: the
// MELODIC Track with origin 0 gets the drum starter. With any other origin, here 255 and the first
// value past the end, 16, the kind decides.
TEST(OriginTrack, StarterForASlotElseTheKindsDefault) {
    Track t = defaultTrack(TrackKind::MELODIC);
    t.origin = 13;
    EXPECT_TRUE(sameTrack(originTrack(t), starterTrack(13)));
    t.origin = 0;
    EXPECT_TRUE(sameTrack(originTrack(t), starterTrack(0)));
    t.origin = 255;
    EXPECT_TRUE(sameTrack(originTrack(t), defaultTrack(TrackKind::MELODIC)));
    Track kit = defaultTrack(TrackKind::DRUMS);
    kit.origin = 16;
    EXPECT_TRUE(sameTrack(originTrack(kit), defaultTrack(TrackKind::DRUMS)));
}

// The count is the index of the last used Track plus one, and at least 4. The steps build on one
// Project and climb, because a change below the current last Track would not show in the result.
TEST(InferTrackCount, LastChangedOrFilledTrackFromFourUp) {
    auto p = makeProject();
    EXPECT_EQ(inferTrackCount(*p), 4);

    // Tracks 0..3 are never looked at; an empty loop is no content.
    p->tracks[2].level = 1;
    addLoop(*p, 9, 16, 0, 16);
    EXPECT_EQ(inferTrackCount(*p), 4);

    // A note makes a Track count.
    Note note{};
    note.velocity = 100;
    // The loop added to Track 9 above now has content, so the count becomes 9 + 1 = 10.
    ASSERT_TRUE(setNote(*p, 9, 0, 0, 0, note));
    EXPECT_EQ(inferTrackCount(*p), 10);

    // One changed byte of a later Track's record counts as well.
    p->tracks[14].pan = 0.01f;
    EXPECT_EQ(inferTrackCount(*p), 15);
    p->tracks[15].mute = true;
    EXPECT_EQ(inferTrackCount(*p), 16);

    // Needs a new Project, as p already gives the maximum. A different origin alone marks Track 4
    // as used, so the result is 5.
    auto q = makeProject();
    q->tracks[4].origin = 255;
    EXPECT_EQ(inferTrackCount(*q), 5);
}

}  // namespace new_song_test
}  // namespace kelvo
