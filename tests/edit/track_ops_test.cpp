// Switching Track kinds and renaming Tracks: refusals leave the bytes as they were, applied
// edits leave a valid Project.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "edit/track_ops.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/validate.h"

namespace kelvo {
namespace {

using namespace workspace;

// Three tracks: 0 "SYNTH A" and 1 "BASS" melodic, 2 "DRUMS" Drums; each plays Pattern 0 with a
// note on Step 1 and has an automation lane.
std::unique_ptr<Project> song() {
    auto p = std::make_unique<Project>();
    p->trackCount = 3;
    p->tracks[2] = defaultTrack(TrackKind::DRUMS);
    const char* names[] = {"SYNTH A", "BASS", "DRUMS"};
    for (int t = 0; t < 3; ++t) {
        setName(p->tracks[t].name, names[t]);
        // Pattern ids count from 0 on each track, so the first loop gets id 0 on all three.
        EXPECT_EQ(addLoop(*p, t, 16, 0, 16), 0);
        Note n;
        n.velocity = 100;
        n.pitch = t == 2 ? 3 : 60;
        EXPECT_TRUE(setNote(*p, t, 0, 1, 0, n));
        const LanePoint points[] = {{.time = 0, .value = 100}, {.time = 64, .value = 60000}};
        // A track owns eight lanes in a row, so t * 8 is its first. The points go in separately
        // from the lane's switch and target, which are set by hand below.
        EXPECT_TRUE(setLanePoints(*p, t * 8, points, 2));
        p->lanes[t * 8].enabled = true;
        p->lanes[t * 8].target = 6;
    }
    return p;
}

void expectValid(const Project& p) {
    std::string message;
    EXPECT_TRUE(validateProject(p, message)) << message;
}

// The notes of all tracks share one array, in which noteCount entries are in use, so a track's
// notes are counted by their track field.
int notesOf(const Project& p, int track) {
    int count = 0;
    for (int i = 0; i < p.noteCount; ++i) count += p.notes[i].track == track;
    return count;
}

TEST(TrackOps, SwitchingToDrumsErasesNotesAndLanesButKeepsClips) {
    auto p = song();
    // Mute and level are both set by hand because the switch treats them differently: mute is
    // kept, while level goes back to the default of the new kind.
    p->tracks[0].mute = true;
    p->tracks[0].level = 0.3f;
    expectValid(*p);
    switchTrackKind(*p, 0, TrackKind::DRUMS);
    const Track& t = p->tracks[0];
    EXPECT_EQ(t.kind, 1);
    EXPECT_TRUE(t.mute);
    EXPECT_EQ(t.level, defaultTrack(TrackKind::DRUMS).level);
    // Asked after the switch, when track 0 already bears the new name. The answer is the same
    // because track 0 is passed as the one being named and its own name does not count as taken.
    EXPECT_EQ(nameText(t.name), freeTrackName(*p, "DRUMS", 0));
    EXPECT_NE(nameText(t.name), "DRUMS");  // track 2 holds that name
    EXPECT_EQ(notesOf(*p, 0), 0);
    EXPECT_EQ(notesOf(*p, 1), 1);
    // The pair is a range of clip indexes, first to one past the last, so the difference is the
    // number of Clips.
    EXPECT_EQ(trackClips(*p, 0).second - trackClips(*p, 0).first, 1);
    EXPECT_EQ(patternIndex(*p, 0, 0) >= 0, true);
    EXPECT_EQ(lanePoints(*p, 0).second, lanePoints(*p, 0).first);
    EXPECT_FALSE(p->lanes[0].enabled);
    // Lane 8 is the first lane of track 1. Emptying the lanes of track 0 must not take points from
    // its neighbour.
    EXPECT_EQ(p->lanes[8].count, 2);
    expectValid(*p);
}

TEST(TrackOps, OnlyKindNamesFollowTheKind) {
    auto p = song();
    // "BASS" is not a name made from the kind, so it survives the switch; "DRUMS" on track 2 is
    // one and gets replaced.
    switchTrackKind(*p, 1, TrackKind::DRUMS);
    EXPECT_EQ(nameText(p->tracks[1].name), "BASS");
    switchTrackKind(*p, 2, TrackKind::MELODIC);
    // rfind from position 0 tests for a prefix. The rest of the name is left open, since track 0
    // already holds "SYNTH A".
    EXPECT_EQ(nameText(p->tracks[2].name).rfind("SYNTH", 0), 0u);
    expectValid(*p);
}

TEST(TrackOps, SwitchingToMelodicMovesPadDucksToTheWholeTrack) {
    auto p = song();
    // A duck source is track * 9 plus a pad, with 0 for the whole track: 2 * 9 + 3 = 21 is a pad
    // of track 2. A melodic track has no pads, so 21 must fall back to 18, while the amount stays.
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
    // Tracks run from 0 to 15, so 16 and -1 are the nearest indexes outside. The last call asks
    // for the kind the track already has, which must not erase its notes.
    switchTrackKind(*p, 16, TrackKind::DRUMS);
    switchTrackKind(*p, -1, TrackKind::DRUMS);
    switchTrackKind(*p, 0, static_cast<TrackKind>(2));
    switchTrackKind(*p, 0, TrackKind::MELODIC);
    EXPECT_EQ(std::memcmp(p.get(), before.get(), sizeof(Project)), 0);
}

TEST(TrackOps, SetTrackKindSwitchesTheActiveTracksOfTheSet) {
    auto p = song();
    // Bit t stands for track t. Bits 1 and 2 are set and bit 0 is clear; bits 4 to 15 lie past the
    // three active tracks and do not make the call fail.
    edit::Result r = setTrackKind(*p, 0b1111'1111'1111'0110, TrackKind::DRUMS);
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_STREQ(r.message, "");
    EXPECT_EQ(p->tracks[0].kind, 0);
    EXPECT_EQ(p->tracks[1].kind, 1);
    EXPECT_EQ(p->tracks[3].kind, 0);  // inactive
    EXPECT_EQ(notesOf(*p, 2), 1);     // already Drums: untouched
    expectValid(*p);

    // Both tracks are Drums by now. Having nothing to do is a success without a change, not a
    // refusal.
    r = setTrackKind(*p, 0b110, TrackKind::DRUMS);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
}

TEST(TrackOps, RenameStoresTheName) {
    auto p = song();
    // The name is trimmed, put in capitals and cut to 12 characters, the last of which is the N of
    // "LIN".
    edit::Result r = renameTrack(*p, 1, "  sub bass line two ");
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_EQ(nameText(p->tracks[1].name), "SUB BASS LIN");
    // The comparison comes after that clean-up, so the same name in small letters counts as no
    // change.
    r = renameTrack(*p, 1, "sub bass lin");
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
    expectValid(*p);
}

TEST(TrackOps, RefusalsLeaveTheProjectByteForByte) {
    // Cases of op 0 use set and kind, those of op 1 use track and name; the fields not used hold
    // fillers.
    struct Case {
        const char* what;
        int op;  // 0 setTrackKind, 1 renameTrack
        int track;
        TrackSet set;
        int kind;
        const char* name;
        const char* message;
    };
    // The kind 2 case is cast to TrackKind unchecked, so setTrackKind has to test the range
    // itself. Tabs and line breaks are dropped from a name, which leaves it as empty as the plain
    // "" case.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh song for each case keeps one case from hiding or causing a failure in the next.
        auto p = song();
        auto before = std::make_unique<Project>(*p);
        edit::Result r = c.op == 0 ? setTrackKind(*p, c.set, static_cast<TrackKind>(c.kind))
                                   : renameTrack(*p, c.track, c.name);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.changed);
        EXPECT_STREQ(r.message, c.message);
        EXPECT_EQ(std::memcmp(p.get(), before.get(), sizeof(Project)), 0);
    }
}

}  // namespace
}  // namespace kelvo
