// Switching Track kinds and renaming Tracks: refusals leave the bytes as they were, applied
// edits leave a valid Project.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "model/arena.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/validate.h"
#include "sound/new_song.h"
#include "sound/track_ops.h"

namespace kelvo {
namespace track_ops_test {

using namespace workspace;

// Tracks 0 "SYNTH A", 1 "BASS", 3 "LEAD" and up melodic, 2 "DRUMS" Drums; track t has level
// (t + 1) / 20, plays Pattern 0 with a note on Step 1 (pitch 60 + t, Pad 3 on Drums) and has an
// automation lane whose first point has value 100 + t.
std::unique_ptr<Project> song(int tracks = 3) {
    auto p = std::make_unique<Project>();
    p->trackCount = static_cast<std::uint8_t>(tracks);
    // Comes before the loop, because assigning a whole Track would wipe the name and level set
    // there.
    p->tracks[2] = defaultTrack(TrackKind::DRUMS);
    for (int t = 0; t < tracks; ++t) {
        const char* names[] = {"SYNTH A", "BASS", "DRUMS"};
        setName(p->tracks[t].name, t < 3 ? names[t] : "LEAD " + std::to_string(t));
        // A different level marks each record: track 2 gets 0.15, and recordOf turns that back
        // into 0.15 * 20 - 1 = 2. It rounds, as the float is not exact.
        p->tracks[t].level = (t + 1) / 20.0f;
        // The first Pattern of a track gets index 0, which setNote below and contentOf rely on.
        EXPECT_EQ(addLoop(*p, t, 16, 0, 16), 0);
        Note n;
        n.velocity = 100;
        // Track 2 is Drums, where the pitch is a Pad number, so it gets 3. The others get 60 + t,
        // which contentOf can trace back to the track.
        n.pitch = static_cast<std::uint8_t>(t == 2 ? 3 : 60 + t);
        EXPECT_TRUE(setNote(*p, t, 0, 1, 0, n));
        const LanePoint points[] = {{.time = 0, .value = static_cast<std::uint16_t>(100 + t)},
                                    {.time = 64, .value = 60000}};
        // Lanes are numbered through the whole Project with eight per track, so t * 8 is the first
        // lane of track t.
        EXPECT_TRUE(setLanePoints(*p, t * 8, points, 2));
        p->lanes[t * 8].enabled = true;
        p->lanes[t * 8].target = 6;
    }
    return p;
}

// Which old track's record a slot holds, by its level.
int recordOf(const Project& p, int slot) { return static_cast<int>(std::lround(p.tracks[slot].level * 20)) - 1; }

// Which old track's content a slot holds, by its note and lane; -1 when they disagree or are gone.
int contentOf(const Project& p, int slot) {
    const Note n = stepAt(p, slot, 0, 1).notes[0];
    Range points = lanePoints(p, slot * 8);
    // A velocity of 0 means that there is no note. This also guards the read of the first lane
    // point below, which an empty range would not have.
    if (n.velocity == 0 || points.first == points.second) return -1;
    // Note and lane are decoded separately, so content that was moved only in part shows up: a
    // lane value of 102 means track 2, and the note must then be on Pad 3.
    int byLane = p.lanePoints[points.first].value - 100;
    int byNote = n.pitch == 3 ? 2 : n.pitch - 60;
    return byLane == byNote ? byLane : -1;
}

// The list is as long as the number of active tracks, so comparing it checks the count as well as
// the order.
std::vector<int> records(const Project& p) {
    std::vector<int> out;
    for (int i = 0; i < activeTrackCount(p); ++i) out.push_back(recordOf(p, i));
    return out;
}

// Used beside records, because track records and their notes and lanes are stored apart and could
// end up in different orders.
std::vector<int> contents(const Project& p) {
    std::vector<int> out;
    for (int i = 0; i < activeTrackCount(p); ++i) out.push_back(contentOf(p, i));
    return out;
}

// Entry i is the new slot of old track i, and entries not listed are -1. mapOf({-1, 0, -1, 1})
// says that tracks 0 and 2 are gone and that 1 and 3 moved to slots 0 and 1.
TrackMap mapOf(std::initializer_list<int> entries) {
    TrackMap map;
    map.fill(-1);
    std::copy(entries.begin(), entries.end(), map.begin());
    return map;
}

// Compares the raw bytes, so fields that no test names are covered too.
bool sameTrack(const Track& a, const Track& b) { return std::memcmp(&a, &b, sizeof(Track)) == 0; }

// Prints the reason the validator gives, which tells more than a bare false.
void expectValid(const Project& p) {
    std::string message;
    EXPECT_TRUE(validateProject(p, message)) << message;
}

// The notes of all tracks share one array, so they are counted by their track field. Each match
// adds 1.
int notesOf(const Project& p, int track) {
    int count = 0;
    for (int i = 0; i < p.noteCount; ++i) count += p.notes[i].track == track;
    return count;
}

TEST(TrackOps, SwitchingToDrumsErasesNotesAndLanesButKeepsClips) {
    auto p = song();
    p->tracks[0].mute = true;
    // Neither the melodic nor the Drums default is assumed to be 0.3; the switch must replace it
    // with the Drums default while mute is kept.
    p->tracks[0].level = 0.3f;
    // Checks the starting point as well, so that a failure at the end can be put down to the
    // switch.
    expectValid(*p);
    switchTrackKind(*p, 0, TrackKind::DRUMS);
    const Track& t = p->tracks[0];
    EXPECT_EQ(t.kind, 1);
    EXPECT_TRUE(t.mute);
    EXPECT_EQ(t.level, defaultTrack(TrackKind::DRUMS).level);
    // freeTrackName leaves out slot 0 itself, so the name the track already has does not count as
    // taken.
    EXPECT_EQ(nameText(t.name), freeTrackName(*p, "DRUMS", 0));
    EXPECT_NE(nameText(t.name), "DRUMS");  // track 2 holds that name
    EXPECT_EQ(notesOf(*p, 0), 0);
    // Notes of the neighbour stay, which shows that the right range was erased from the shared
    // array.
    EXPECT_EQ(notesOf(*p, 1), 1);
    // The Clip and its Pattern survive the switch; they are just empty now, so the arrangement
    // keeps its shape.
    EXPECT_EQ(trackClips(*p, 0).second - trackClips(*p, 0).first, 1);
    EXPECT_EQ(patternIndex(*p, 0, 0) >= 0, true);
    EXPECT_EQ(lanePoints(*p, 0).second, lanePoints(*p, 0).first);
    EXPECT_FALSE(p->lanes[0].enabled);
    // Lane 8 is the first lane of track 1. Its two points must survive the removal of those in
    // front of them.
    EXPECT_EQ(p->lanes[8].count, 2);
    expectValid(*p);
}

// "BASS" was chosen by the user and stays, while "DRUMS" names the kind and gives way to a SYNTH
// name. rfind from position 0 tests how the name begins.
TEST(TrackOps, OnlyKindNamesFollowTheKind) {
    auto p = song();
    switchTrackKind(*p, 1, TrackKind::DRUMS);
    EXPECT_EQ(nameText(p->tracks[1].name), "BASS");
    switchTrackKind(*p, 2, TrackKind::MELODIC);
    EXPECT_EQ(nameText(p->tracks[2].name).rfind("SYNTH", 0), 0u);
    expectValid(*p);
}

TEST(TrackOps, SwitchingToMelodicMovesPadDucksToTheWholeTrack) {
    auto p = song();
    // A duck source is track * 9 plus a Pad, and plus 0 means the whole track. After the switch
    // track 2 has no Pads, so 21 has to become 18 while the amount stays.
    p->tracks[0].duckSource = 2 * 9 + 3;
    p->tracks[0].duckAmount = 0.5f;
    p->tracks[1].duckSource = 2 * 9;
    switchTrackKind(*p, 2, TrackKind::MELODIC);
    EXPECT_EQ(p->tracks[0].duckSource, 2 * 9);
    EXPECT_EQ(p->tracks[0].duckAmount, 0.5f);
    EXPECT_EQ(p->tracks[1].duckSource, 2 * 9);
    expectValid(*p);
}

TEST(TrackOps, SwitchDoesNothingOutsideItsRange) {
    auto p = song();
    auto before = std::make_unique<Project>(*p);
    switchTrackKind(*p, 16, TrackKind::DRUMS);
    switchTrackKind(*p, -1, TrackKind::DRUMS);
    switchTrackKind(*p, 0, static_cast<TrackKind>(2));
    // Track 0 is melodic already. Switching to the same kind must not erase its notes.
    switchTrackKind(*p, 0, TrackKind::MELODIC);
    EXPECT_EQ(std::memcmp(p.get(), before.get(), sizeof(Project)), 0);
}

TEST(TrackOps, SetTrackKindSwitchesTheActiveTracksOfTheSet) {
    auto p = song();
    // Bit t stands for track t. Bits 1, 2 and 4 to 15 are set, but with three active tracks just 1
    // and 2 count, and 2 is Drums already.
    edit::Result r = setTrackKind(*p, 0b1111'1111'1111'0110, TrackKind::DRUMS);
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_STREQ(r.message, "");
    EXPECT_EQ(p->tracks[0].kind, 0);
    EXPECT_EQ(p->tracks[1].kind, 1);
    EXPECT_EQ(p->tracks[3].kind, 0);  // inactive
    EXPECT_EQ(notesOf(*p, 2), 1);     // already Drums: untouched
    expectValid(*p);

    // Both tracks are Drums by now, so the call succeeds without a change. Callers can tell this
    // from a refusal by ok.
    r = setTrackKind(*p, 0b110, TrackKind::DRUMS);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
}

// The name is trimmed, put in capitals and cut to 12 characters. The second call gives the same
// stored text, so it counts as no change even though the typed text differs.
TEST(TrackOps, RenameStoresTheName) {
    auto p = song();
    edit::Result r = renameTrack(*p, 1, "  sub bass line two ");
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_EQ(nameText(p->tracks[1].name), "SUB BASS LIN");
    r = renameTrack(*p, 1, "sub bass lin");
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
    expectValid(*p);
}

TEST(TrackOps, AddInsertsAnEmptyTrackAfterTheOne) {
    auto p = song(3);
    int index = -1;
    edit::Result r = addTrack(*p, 0, &index);
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_STREQ(r.message, "");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(p->trackCount, 4);
    // The new track has no note and no lane point, which contentOf reports as -1. The old tracks 1
    // and 2 moved up by one with their content.
    EXPECT_EQ(contents(*p), (std::vector<int>{0, -1, 1, 2}));
    EXPECT_EQ(recordOf(*p, 2), 1);
    EXPECT_EQ(recordOf(*p, 3), 2);
    // "SYNTH A" is taken by track 0, so the next letter is used.
    EXPECT_EQ(nameText(p->tracks[1].name), "SYNTH B");
    EXPECT_EQ(p->tracks[1].kind, 0);
    Range clips = trackClips(*p, 1);
    // One Clip is expected, and the ASSERT guards the reads of clips.first below.
    ASSERT_EQ(clips.second - clips.first, 1);
    EXPECT_EQ(p->clips[clips.first].start, 0u);
    EXPECT_EQ(p->clips[clips.first].length, 16u);
    EXPECT_EQ(patternLength(*p, 1, p->clips[clips.first].pattern), 16);
    EXPECT_EQ(patternNotes(*p, 1, 0).second, patternNotes(*p, 1, 0).first);
    EXPECT_EQ(lanePoints(*p, 8).second, lanePoints(*p, 8).first);
    // Slot 4 lies past the four active tracks and must still hold its starter record.
    EXPECT_TRUE(sameTrack(p->tracks[4], starterTrack(4)));
    expectValid(*p);
}

// With five tracks, 15 and 5 lie past the last one and -1 before the first. All three put the new
// track at the end, in slot 5.
TEST(TrackOps, AddAfterNoActiveTrackAppends) {
    for (int after : {15, 5, -1}) {
        SCOPED_TRACE(after);
        auto p = song(5);
        int index = -1;
        EXPECT_TRUE(addTrack(*p, after, &index).changed);
        EXPECT_EQ(index, 5);
        EXPECT_EQ(contents(*p), (std::vector<int>{0, 1, 2, 3, 4, -1}));
        expectValid(*p);
    }
}

TEST(TrackOps, RemoveKeepsTheRestInOrder) {
    auto p = song(4);
    p->tracks[3].duckSource = 2 * 9 + 3;  // ducks from the removed Drums track's Pad 3
    p->tracks[3].duckAmount = 0.5f;
    // Track 1 ducks from track 3, which stays but moves to slot 1. The source has to follow it
    // from 3 * 9 to 1 * 9.
    p->tracks[1].duckSource = 3 * 9;
    p->tracks[1].duckAmount = 0.4f;
    TrackMap map{};
    // Bits 0 and 2 are set, so the first track and the Drums go, and 1 and 3 close up to slots 0
    // and 1.
    edit::Result r = removeTracks(*p, 0b0101, &map);
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_EQ(map, mapOf({-1, 0, -1, 1}));
    EXPECT_EQ(p->trackCount, 2);
    EXPECT_EQ(contents(*p), (std::vector<int>{1, 3}));
    EXPECT_EQ(records(*p), (std::vector<int>{1, 3}));
    // The source of this duck was removed. Amount and source are both cleared, as the old number
    // would now point at some other track.
    EXPECT_EQ(p->tracks[1].duckAmount, 0);
    EXPECT_EQ(p->tracks[1].duckSource, 0);
    EXPECT_EQ(p->tracks[0].duckSource, 1 * 9);
    EXPECT_EQ(p->tracks[0].duckAmount, 0.4f);
    // Freed slots go back to their starter records, so nothing of the removed tracks is left
    // behind in them.
    for (int slot = 2; slot < kMaxTracks; ++slot) EXPECT_TRUE(sameTrack(p->tracks[slot], starterTrack(slot)));
    EXPECT_EQ(trackClips(*p, 2).second, trackClips(*p, 2).first);
    expectValid(*p);
}

// A copy goes directly after its source. Duplicating 1 and 2 gives 0, 1, 1, 2, 2: old track 2
// moves to slot 3, and the copies are in slots 2 and 4, which is 0b10100. The map follows the
// sources and not the copies.
TEST(TrackOps, DuplicateCopiesSoundAndContent) {
    auto p = song(3);
    TrackMap map{};
    TrackSet copies = 0;
    edit::Result r = duplicateTracks(*p, 0b110, &map, &copies);
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_EQ(p->trackCount, 5);
    EXPECT_EQ(copies, 0b10100);
    EXPECT_EQ(map, mapOf({0, 1, 3}));
    EXPECT_EQ(records(*p), (std::vector<int>{0, 1, 1, 2, 2}));
    EXPECT_EQ(contents(*p), (std::vector<int>{0, 1, 1, 2, 2}));
    EXPECT_EQ(nameText(p->tracks[1].name), "BASS");
    EXPECT_EQ(nameText(p->tracks[3].name), "DRUMS");
    // The source keeps its name and the copy gets a free one, worked out here without counting the
    // copy's own slot.
    EXPECT_EQ(nameText(p->tracks[2].name), freeTrackName(*p, "BASS", 2));
    EXPECT_NE(nameText(p->tracks[2].name), "BASS");
    EXPECT_NE(nameText(p->tracks[4].name), "DRUMS");
    EXPECT_NE(nameText(p->tracks[4].name), nameText(p->tracks[2].name));
    expectValid(*p);
}

TEST(TrackOps, DuplicateFitsSixteen) {
    auto p = song(9);
    // Nine tracks and seven copies make exactly 16, the most that fit. Both outputs may be null.
    EXPECT_TRUE(duplicateTracks(*p, 0b0111'1111, nullptr, nullptr).changed);
    EXPECT_EQ(p->trackCount, 16);
    expectValid(*p);
}

// The position is a gap in the old order, not a slot in the new one. Moving track 0 to 2 puts it
// in front of old track 2, giving 1, 0, 2, 3. Positions past either end are limited, so 99 means
// last and -5 first. Selected tracks keep their order and end up side by side.
TEST(TrackOps, MoveReordersTracksAndContent) {
    struct Case {
        TrackSet set;
        int position;
        std::vector<int> order;
        bool changed;
    };
    const std::vector<Case> cases = {
        {0b1000, 0, {3, 0, 1, 2}, true},   {0b0001, 2, {1, 0, 2, 3}, true},  {0b0001, 99, {1, 2, 3, 0}, true},
        {0b0011, -5, {0, 1, 2, 3}, false}, {0b0011, 1, {0, 1, 2, 3}, false}, {0b1010, 1, {0, 1, 3, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        auto p = song(4);
        auto before = std::make_unique<Project>(*p);
        TrackMap map{};
        edit::Result r = moveTracks(*p, c.set, c.position, &map);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.changed, c.changed);
        EXPECT_EQ(records(*p), c.order);
        EXPECT_EQ(contents(*p), c.order);
        // The order lists the old track in each slot and the map is its inverse: for 3, 0, 1, 2
        // the map has 0 at entry 3. It is filled even when nothing moves.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(map[c.order[i]], i);
        for (int i = 4; i < kMaxTracks; ++i) EXPECT_EQ(map[i], -1);
        // A move to the same place must not rewrite the Project, not even with equal content in
        // another layout.
        if (!c.changed) {
            EXPECT_EQ(std::memcmp(p.get(), before.get(), sizeof(Project)), 0);
        }
        expectValid(*p);
    }
}

TEST(TrackOps, RebuildRefusesWhenThePatternArenaIsFull) {
    auto p = song(2);
    // Fills the arena with Patterns until addLoop refuses. It starts at 16 because the first 16
    // Steps already hold the Clip from song().
    for (std::uint32_t start = 16; addLoop(*p, 0, 16, start, 16) >= 0; start += 16) {
    }
    // Makes sure that the Patterns ran out and not some other limit, otherwise the refusal below
    // would test something else.
    ASSERT_EQ(p->patternCount, kMaxPatterns);
    auto before = std::make_unique<Project>(*p);
    // The new track needs a Pattern for its Clip, and there is none left. The refusal must come
    // before anything is moved.
    edit::Result r = addTrack(*p, 0, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_STREQ(r.message, "Project full");
    EXPECT_EQ(std::memcmp(p.get(), before.get(), sizeof(Project)), 0);
}

TEST(TrackOps, RefusalsLeaveTheProjectByteForByte) {
    struct Case {
        const char* what;
        int op;  // 0 setTrackKind, 1 renameTrack, 2 addTrack, 3 removeTracks, 4 duplicateTracks, 5 moveTracks
        int track;
        TrackSet set;
        int kind;
        const char* name;
        const char* message;
    };
    // Sets with bits of inactive tracks alone count as empty. 0xFFFF on three tracks counts as all
    // of them, and 9 tracks with 9 copies would make 18.
    const std::vector<Case> cases = {
        {"kind of no track", 0, 0, 0, 1, "", "Select a track"},
        {"kind of inactive tracks only", 0, 0, 0b1000, 1, "", "Select a track"},
        {"kind 2", 0, 0, 0b1, 2, "", "No such track kind"},
        {"rename below 0", 1, -1, 0, 0, "X", "No such track"},
        {"rename an inactive track", 1, 3, 0, 0, "X", "No such track"},
        {"rename past 15", 1, 16, 0, 0, "X", "No such track"},
        {"rename to nothing", 1, 0, 0, 0, "", "A track needs a name"},
        {"rename to spaces", 1, 0, 0, 0, "    ", "A track needs a name"},
        {"rename to unprintables", 1, 0, 0, 0, "\t\n", "A track needs a name"},
        {"add a seventeenth", 2, 16, 0, 0, "", "All sixteen tracks are in use"},
        {"remove nothing", 3, 3, 0, 0, "", "Select a track to remove"},
        {"remove inactive tracks only", 3, 3, 0b1111'1000, 0, "", "Select a track to remove"},
        {"remove every track", 3, 3, 0xFFFF, 0, "", "A project keeps at least one track"},
        {"duplicate nothing", 4, 3, 0b1000, 0, "", "Select a track to duplicate"},
        {"duplicate past sixteen", 4, 9, 0b1'1111'1111, 0, "", "Only sixteen tracks fit"},
        {"move nothing", 5, 3, 0, 0, "", "Select a track to move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Operations on the whole set take the track count from the track field.
        auto p = song(c.op >= 2 ? c.track : 3);
        auto before = std::make_unique<Project>(*p);
        // The 7s are marks: a refused call must leave its outputs as they were, which the three
        // checks after the switch compare.
        TrackMap map = mapOf({7});
        TrackSet copies = 7;
        int index = 7;
        edit::Result r;
        switch (c.op) {
            case 0: r = setTrackKind(*p, c.set, static_cast<TrackKind>(c.kind)); break;
            case 1: r = renameTrack(*p, c.track, c.name); break;
            case 2: r = addTrack(*p, 0, &index); break;
            case 3: r = removeTracks(*p, c.set, &map); break;
            case 4: r = duplicateTracks(*p, c.set, &map, &copies); break;
            default: r = moveTracks(*p, c.set, 0, &map); break;
        }
        EXPECT_EQ(map, mapOf({7}));
        EXPECT_EQ(copies, 7);
        EXPECT_EQ(index, 7);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.changed);
        EXPECT_STREQ(r.message, c.message);
        // Compares the whole Project, so a refusal that came after a partial edit would be caught.
        EXPECT_EQ(std::memcmp(p.get(), before.get(), sizeof(Project)), 0);
    }
}

}  // namespace track_ops_test
}  // namespace kelvo
