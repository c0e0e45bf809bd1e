// The example songs' expansion, their sizes and sounds, and the generated fixture songs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/arena.h"
#include "model/canonical.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/validate.h"
#include "sound/example_songs.h"
#include "sound/factory_presets.h"

namespace kelvo {
namespace example_songs_test {

// Checks the built-in songs against sizes written out by hand, and the expansion that turns an
// ExampleInfo's flat lists into a Project. makeExample and makeFixture give finished songs by
// index, while buildExample fills a Project the caller owns, which lets tests feed it hand-made
// lists that are too long or point nowhere. Two rules recur: the Lanes share one point arena
// through running offsets, and a built Project is the same byte for byte however it was reached.
// Each size row is matched to its song by position.
struct Sizes {
    int params, patterns, notes, locks, clips, lanes, points;
    std::uint32_t end;
    int tracks;
    float bpm;
};

// Row i belongs to example i, with values in field order: the first song has 267 params, 41
// patterns, 721 notes, 98 locks, 54 clips, 13 lanes and 399 points, ends at Step 624 and uses 8
// tracks at 160 BPM. An edit to a song's lists needs the same edit here.
constexpr Sizes kSizes[6] = {
    {267, 41, 721, 98, 54, 13, 399, 624, 8, 160},   {271, 27, 340, 36, 33, 14, 225, 320, 8, 150},
    {223, 15, 403, 23, 17, 17, 1181, 832, 5, 130},  {227, 28, 522, 47, 30, 13, 290, 704, 7, 130.06f},
    {201, 15, 381, 9, 23, 7, 1026, 608, 6, 119.9f}, {186, 18, 807, 107, 25, 8, 630, 560, 5, 141},
};

// A Lock slot with target 0 is free, so only slots with another target count. Notes at or beyond
// noteCount are not looked at.
int lockCount(const Project& p) {
    int n = 0;
    for (int i = 0; i < p.noteCount; ++i)
        for (const Lock& l : p.notes[i].note.locks) n += l.target != 0;
    return n;
}

// Each Lane's first must equal the total count of the Lanes before it, empty Lanes included. With
// 2 points on Lane 3 and 1 on Lane 10, first is 0 up to Lane 3, 2 for Lanes 4 to 10, and 3 from
// Lane 11 on.
void expectRunningSums(const Project& p) {
    int sum = 0;
    for (int l = 0; l < kLaneCount; ++l) {
        EXPECT_EQ(p.lanes[l].first, sum) << "lane " << l;
        sum += p.lanes[l].count;
    }
}

TEST(ExampleSongs, IndexesAreClamped) {
    EXPECT_EQ(exampleCount(), 6);
    // These compare pointers: an index out of range answers the very record of the nearest end,
    // not a copy.
    EXPECT_EQ(exampleInfo(6), exampleInfo(5));
    EXPECT_EQ(exampleInfo(-3), exampleInfo(0));
    EXPECT_STREQ(exampleInfo(0)->name, "SPLINTER");
    EXPECT_EQ(projectNameText(*makeExample(-1)), "SPLINTER");
    EXPECT_EQ(projectNameText(*makeExample(9)), "GATED SUB");
    EXPECT_EQ(projectNameText(*makeFixture(-5)), "NIGHT TRANSIT");
}

TEST(ExampleSongs, EverySongHasItsTableSizesAndIsValidAndCanonical) {
    for (int i = 0; i < exampleCount(); ++i) {
        SCOPED_TRACE(i);
        const ExampleInfo& info = *exampleInfo(i);
        const Sizes& s = kSizes[i];
        EXPECT_EQ(info.paramCount, s.params);
        EXPECT_EQ(info.lockCount, s.locks);
        EXPECT_EQ(info.laneCount, s.lanes);
        auto p = makeExample(i);
        std::string message;
        EXPECT_TRUE(validateProject(*p, message)) << message;
        EXPECT_EQ(projectNameText(*p), info.name);
        EXPECT_EQ(p->patternCount, s.patterns);
        EXPECT_EQ(p->noteCount, s.notes);
        EXPECT_EQ(lockCount(*p), s.locks);
        EXPECT_EQ(p->clipCount, s.clips);
        EXPECT_EQ(p->pointCount, s.points);
        EXPECT_EQ(songEnd(*p), s.end);
        EXPECT_EQ(p->trackCount, s.tracks);
        EXPECT_FLOAT_EQ(p->bpm, s.bpm);
        EXPECT_FLOAT_EQ(info.bpm, s.bpm);
        EXPECT_EQ(p->tracks[0].kind, static_cast<std::uint8_t>(TrackKind::DRUMS));
        EXPECT_EQ(p->markerCount, info.markerCount);
        for (int m = 0; m < info.markerCount; ++m) {
            EXPECT_EQ(p->markers[m].at, info.markers[m].at);
            EXPECT_EQ(nameText(p->markers[m].name), info.markers[m].name);
        }
        int lanesInUse = 0;
        for (const AutomationLane& lane : p->lanes) lanesInUse += lane.count > 0;
        EXPECT_EQ(lanesInUse, s.lanes);
        // Lanes in the record are a packed list that names its Lane by number, while the Project
        // holds them at that number, so the lookup goes through info.lanes[l].lane.
        for (int l = 0; l < info.laneCount; ++l) EXPECT_EQ(p->lanes[info.lanes[l].lane].target, info.lanes[l].target);
        expectRunningSums(*p);
        // Canonical order changes nothing more.
        auto again = std::make_unique<Project>(*p);
        canonical(*again);
        // Compares whole Projects as bytes, so entries beyond the counts matter as well: stale
        // data in an unused slot would fail here.
        EXPECT_EQ(std::memcmp(again.get(), p.get(), sizeof(Project)), 0);
    }
}

TEST(ExampleSongs, TracksCarryTheirNamesPresetsAndPins) {
    for (int i = 0; i < exampleCount(); ++i) {
        const ExampleInfo& info = *exampleInfo(i);
        auto p = makeExample(i);
        // Goes over every track slot and not just trackCount, since unused tracks have a name, an
        // origin and a Preset name to check too.
        for (int t = 0; t < kMaxTracks; ++t) {
            SCOPED_TRACE(std::to_string(i) + "/" + std::to_string(t));
            const Track& track = p->tracks[t];
            // A null track name in the record stands for an empty name in the Project.
            EXPECT_EQ(nameText(track.name), info.trackNames[t] ? info.trackNames[t] : "");
            EXPECT_EQ(track.origin, info.origins[t]);
            EXPECT_EQ(nameText(track.presetName), info.presets[t]);
            if (info.presets[t][0] == '\0') {
                EXPECT_EQ(track.pinCount, 0);
                continue;
            }
            const preset::Preset* factory = preset::findFactory(info.presets[t]);
            ASSERT_NE(factory, nullptr);
            // The Pins are cleared on a copy and filled again from the Preset name, so the
            // comparison below is with a fresh result and not with the song's own Pins.
            Track fresh = track;
            fresh.pinCount = 0;
            fresh.pins.fill(0);
            // The engine each example sets fits its Preset, so the Pins really come from it.
            ASSERT_TRUE(preset::pinsFromName(fresh));
            EXPECT_GT(track.pinCount, 0);
            EXPECT_EQ(track.pinCount, fresh.pinCount);
            EXPECT_EQ(track.pins, fresh.pins);
        }
        EXPECT_EQ(nameText(p->tracks[15].name), "SYNTH N");
    }
    auto splinter = makeExample(0);
    EXPECT_EQ(splinter->tracks[1].engine, static_cast<std::uint8_t>(SynthKind::FM));
    EXPECT_EQ(splinter->tracks[7].engine, static_cast<std::uint8_t>(SynthKind::RIFT));
    EXPECT_EQ(splinter->tracks[2].engine, static_cast<std::uint8_t>(SynthKind::ANALOG));
    EXPECT_EQ(nameText(splinter->tracks[8].name), "SYNTH G");
}

// The master performance Lanes rest and move only into a Marker: anywhere else a song would play
// filtered, gated, looped or stopped. The time effects (REPEAT, TAPE_STOP, SPIN_BACK) rest off,
// or the song would stand still from its first Step on.
TEST(ExampleSongs, MasterPerformanceLanesRestAwayFromTheMarkers) {
    constexpr int kLongestMove = 32;  // Steps a move may take before its Marker
    for (int i = 0; i < exampleCount(); ++i) {
        const std::unique_ptr<Project> p = makeExample(i);
        const double end = double(songEnd(*p));
        for (int e = 0; e < 12; ++e) {
            const int lane = kPerformanceLaneFirst + e;
            if (p->lanes[lane].count == 0) continue;
            // A Lane's target is the effect number plus one, so target 3 is effect 2.
            const int effect = p->lanes[lane].target - 1;
            // The value at Step 0 is taken as the resting value that all later samples are
            // measured against.
            const float rest = laneValueAt(*p, lane, 0);
            if (effect >= 2 && effect <= 4) {
                EXPECT_LE(rest, 0.001f) << exampleInfo(i)->name << " effect " << effect;
            }
            int moved = 0;
            // Sixteen samples a Step. 1/16 is exact in binary, so the sum does not drift over a
            // song of hundreds of Steps.
            for (double at = 0; at < end; at += 1.0 / 16) {
                const float v = laneValueAt(*p, lane, at);
                if (std::isnan(v) || std::fabs(v - rest) <= 0.002f) continue;
                ++moved;
                // A move is allowed from 32 Steps before a Marker up to, but not at, the Marker:
                // for one at Step 128, Step 96 passes and Step 128 must be back at rest. The
                // subtraction is done in double, so a Marker at Step 16 gives a window starting at
                // -16.
                bool leadsIn = false;
                for (int m = 0; m < p->markerCount; ++m)
                    leadsIn = leadsIn || (at < p->markers[m].at && at >= double(p->markers[m].at) - kLongestMove);
                EXPECT_TRUE(leadsIn) << exampleInfo(i)->name << " effect " << effect << " moves at Step " << at;
                // One stray sample is enough; going on would report the same Lane sixteen times a
                // Step.
                if (!leadsIn) break;
            }
            EXPECT_GT(moved, 0) << exampleInfo(i)->name << " effect " << effect << " never moves";
        }
    }
}

// A hand-made record: lists longer than the arenas, stray Lanes and Locks.
struct Handmade {
    std::vector<ExamplePattern> patterns;
    std::vector<ExampleNote> notes;
    std::vector<ExampleLock> locks;
    std::vector<ExampleClip> clips;
    std::vector<ExampleLane> lanes;
    std::vector<ExamplePoint> points;
    std::vector<ExampleMarker> markers;
    ExampleInfo info;
    // Stores raw pointers into the vectors, so it must come after the last change to them: a later
    // push_back may move the elements and leave info pointing at freed memory. A copied Handmade
    // would still point into the one it was copied from.
    void bind() {
        info.name = "HANDMADE";
        info.patterns = patterns.data();
        info.patternCount = static_cast<int>(patterns.size());
        info.notes = notes.data();
        info.noteCount = static_cast<int>(notes.size());
        info.locks = locks.data();
        info.lockCount = static_cast<int>(locks.size());
        info.clips = clips.data();
        info.clipCount = static_cast<int>(clips.size());
        info.lanes = lanes.data();
        info.laneCount = static_cast<int>(lanes.size());
        info.points = points.data();
        info.pointCount = static_cast<int>(points.size());
        info.markers = markers.data();
        info.markerCount = static_cast<int>(markers.size());
        for (int t = 0; t < kMaxTracks; ++t) {
            info.presets[t] = "";
            info.origins[t] = 255;
        }
    }
};

TEST(ExampleSongs, ListsAreCutAtTheArenaLimits) {
    auto h = std::make_unique<Handmade>();
    // Each i gives its own pair of track and pattern: 17 becomes track 1, pattern 1, and 299
    // becomes track 11, pattern 18. With no duplicates, only the arena limit can shorten the list.
    for (int i = 0; i < 300; ++i)
        h->patterns.push_back({static_cast<std::uint8_t>(i % 16), static_cast<std::uint16_t>(i / 16), 64});
    for (int i = 0; i < 17000; ++i)
        h->notes.push_back({static_cast<std::uint8_t>(i % 16), static_cast<std::uint16_t>((i / 16) % 16),
                            static_cast<std::uint16_t>(i / 256), 0, 60, 100, 192, 0, 0});
    // Clips on one track start 64 Steps apart and last 64, so they touch without overlapping.
    // Number 1099 lands on track 11 at Step 4352.
    for (int i = 0; i < 1100; ++i)
        h->clips.push_back({static_cast<std::uint8_t>(i % 16), static_cast<std::uint16_t>((i / 16) % 16),
                            static_cast<std::uint32_t>(i / 16) * 64, 64, 0});
    for (int i = 0; i < 33000; ++i) h->points.push_back({static_cast<std::uint32_t>(i), 1000, 0});
    h->lanes = {{0, 1, 1, 32768}, {200, 1, 1, 5}};
    for (int i = 0; i < 70; ++i) h->markers.push_back({static_cast<std::uint32_t>(i) * 16, "M"});
    h->bind();
    auto p = std::make_unique<Project>();
    buildExample(h->info, *p);
    EXPECT_EQ(p->patternCount, kMaxPatterns);
    EXPECT_EQ(p->noteCount, kMaxNotes);
    EXPECT_EQ(p->clipCount, kMaxClips);
    EXPECT_EQ(p->pointCount, kMaxLanePoints);
    EXPECT_EQ(p->markerCount, kMaxMarkers);
    EXPECT_EQ(p->lanes[0].count, kMaxLanePoints);
    expectRunningSums(*p);
}

// Built over a used Project, in place, every example is the Project makeExample gives.
TEST(ExampleSongs, BuiltOverAUsedProjectIsTheMadeExample) {
    auto used = makeExample(exampleCount() - 1);
    used->bpm = 77;
    // No example uses as many as twelve tracks, so this change survives unless the build resets
    // unused tracks too.
    used->tracks[11].level = 0.1f;
    for (int i = 0; i < exampleCount(); ++i) {
        SCOPED_TRACE(i);
        // Each song is built over the one before it, so anything a build fails to overwrite shows
        // up in the next comparison.
        buildExample(*exampleInfo(i), *used);
        EXPECT_EQ(std::memcmp(used.get(), makeExample(i).get(), sizeof(Project)), 0);
    }
}

TEST(ExampleSongs, LocksFillFreeSlotsAndStrayEntriesAreIgnored) {
    auto h = std::make_unique<Handmade>();
    h->patterns = {{1, 0, 16}};
    h->clips = {{1, 0, 0, 16, 0}};
    h->notes = {{1, 0, 0, 0, 60, 100, 192, 0, 0}, {1, 0, 4, 0, 62, 100, 192, 0, 0}};
    // Nine Locks for the eight slots of the first note, with targets 1 to 9 and values 100 to 900.
    for (int k = 1; k <= 9; ++k)
        h->locks.push_back({0, static_cast<std::uint8_t>(k), static_cast<std::uint16_t>(k * 100)});
    h->locks.push_back({2, 5, 7});  // no such note
    // Lane 200 does not exist and Lane 5 is empty, so neither may take points: Lane 3 gets the
    // first two and Lane 10 the third.
    h->lanes = {{3, 1, 5, 2}, {200, 1, 5, 9}, {5, 0, 0, 0}, {10, 1, 7, 1}};
    h->points = {{0, 10, 0}, {16, 20, 0}, {32, 30, 0}};
    h->bind();
    auto p = std::make_unique<Project>();
    buildExample(h->info, *p);
    ASSERT_EQ(p->noteCount, 2);
    const Note& first = p->notes[0].note;
    for (int k = 0; k < 7; ++k) EXPECT_EQ(first.locks[k].target, k + 1);
    // Slots 0..6 taken: the eighth and ninth both land in slot 7, the last one staying.
    EXPECT_EQ(first.locks[7].target, 9);
    EXPECT_EQ(first.locks[7].value, 900);
    for (const Lock& l : p->notes[1].note.locks) EXPECT_EQ(l.target, 0);
    EXPECT_EQ(p->lanes[3].count, 2);
    EXPECT_EQ(p->lanes[10].count, 1);
    EXPECT_EQ(p->lanes[10].first, 2);
    EXPECT_EQ(p->lanes[11].first, 3);
    EXPECT_EQ(p->lanes[4].first, 2);
    expectRunningSums(*p);
}

TEST(FixtureSongs, NightTransitIsTheFourTrackLoop) {
    auto p = makeFixture(0);
    EXPECT_EQ(projectNameText(*p), "NIGHT TRANSIT");
    EXPECT_FLOAT_EQ(p->bpm, 118);
    EXPECT_FLOAT_EQ(p->swing, 0.53f);
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        // trackClips answers a half-open range of indices into the clip arena, so first equal to
        // second means a track without clips, as tested for tracks 4 and up below.
        Range clips = trackClips(*p, t);
        ASSERT_EQ(clips.second - clips.first, 1);
        const Clip& c = p->clips[clips.first];
        EXPECT_EQ(c.start, 0u);
        EXPECT_EQ(c.length, 32u);
        EXPECT_EQ(patternLength(*p, t, c.pattern), 32);
    }
    EXPECT_EQ(p->patternCount, 4);
    for (int t = 4; t < kMaxTracks; ++t) EXPECT_EQ(trackClips(*p, t).first, trackClips(*p, t).second);
    const int drums = p->clips[trackClips(*p, 0).first].pattern;
    for (int s = 0; s < 32; s += 4) {
        const Note kick = stepAt(*p, 0, drums, s).notes[0];
        EXPECT_EQ(kick.pitch, 0);
        // Kicks fall on every fourth Step and alternate in strength: 112 at 0, 8, 16 and 24, and
        // 104 at 4, 12, 20 and 28.
        EXPECT_EQ(kick.velocity, s % 8 == 0 ? 112 : 104) << s;
    }
    const int lead = p->clips[trackClips(*p, 3).first].pattern;
    int locked = 0;
    for (int s = 0; s < 32; ++s) {
        const Note n = stepAt(*p, 3, lead, s).notes[0];
        // Velocity 0 marks a Step without a note, so its Lock slots say nothing.
        if (n.velocity == 0) continue;
        bool lock = n.locks[0].target == 5;
        EXPECT_EQ(lock, s == 13 || s == 29) << s;
        locked += lock;
        if (lock) {
            const param::Info* row = param::find("cutoff");
            // A Lock holds its value as a position in the parameter's range scaled to 16 bits: a
            // position of 0.5 would be stored as 32768. The expected number is worked out from the
            // parameter table, so it follows a change of the cutoff range.
            EXPECT_EQ(n.locks[0].value, std::lround(65535.0 * param::toNormalized(*row, 4200)));
        }
    }
    EXPECT_EQ(locked, 2);
}

TEST(FixtureSongs, EveryFixtureIsAValidSong) {
    std::vector<std::string> names;
    for (int i = 0; i <= 18; ++i) {
        SCOPED_TRACE(i);
        auto p = makeFixture(i);
        std::string message;
        EXPECT_TRUE(validateProject(*p, message)) << message;
        EXPECT_GT(p->noteCount, 0);
        EXPECT_GE(p->trackCount, 4);
        names.push_back(projectNameText(*p));
        const std::uint32_t length = i <= 2 ? 32 : 64;
        EXPECT_EQ(songEnd(*p), length);
    }
    EXPECT_EQ(names[1], "PAPER WINDOWS");
    EXPECT_EQ(names[3], "VELVET PLATFORM");
    EXPECT_EQ(names[18], "ACID POSTCARD");
    // An index past the end gives the last fixture, the one also reached by 18.
    EXPECT_EQ(projectNameText(*makeFixture(40)), "ACID POSTCARD");
}

}  // namespace example_songs_test
}  // namespace kelvo
