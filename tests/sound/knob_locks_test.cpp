// Note Locks from knobs: which knobs lock, what they show over a selection, turning and clearing.
#include "sound/knob_locks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "edit/workspace.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/registry.h"
#include "sound/knobs.h"

namespace kelvo {
namespace knob_locks_test {

// These double as Track numbers and as indices into Fixture::pattern, so they must stay 0 and 1
// while that array holds two entries.
constexpr int kMelodic = 0;
constexpr int kDrums = 1;
// A target number, not a knob code: code 11 and the registry code of "cutoff" both lead to target
// 4 in WhichKnobsLock.
constexpr int kCutoffTarget = 4;

int code(const char* key) { return knobs::codeOf(*param::find(key)); }

// A Project with Drums on Track 1 and melodic Tracks elsewhere, one 16-step Pattern on each of the
// first two Tracks, and a selection that note() fills as it places notes.
struct Fixture {
    std::unique_ptr<Project> p = std::make_unique<Project>();
    int pattern[2] = {-1, -1};
    knobs::NoteSelection selection;

    Fixture() {
        for (auto& t : p->tracks) t = defaultTrack(TrackKind::MELODIC);
        p->tracks[kDrums] = defaultTrack(TrackKind::DRUMS);
        // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        for (int t : {kMelodic, kDrums}) {
            pattern[t] = addPattern(*p, t, 16);
            EXPECT_GE(pattern[t], 0);
        }
    }
    // Places a note and selects it. The selection is a flat set of step and slot positions with no
    // Track in it, so both Tracks share it. When setNote refuses, ASSERT leaves only this helper:
    // the calling test goes on, without the position selected.
    void note(int track, int step, int slot, int pitch = 60) {
        Note n;
        n.pitch = static_cast<std::uint8_t>(pitch);
        n.velocity = 100;
        ASSERT_TRUE(setNote(*p, track, pattern[track], step, slot, n));
        selection.set(step * kSlotsPerStep + slot);
    }
    // Reads the stored 0..1 Lock of one note; -1 means the note has none for that target.
    float lock(int track, int step, int slot, int target) const {
        return workspace::lockValue(*p, track, pattern[track], step, slot, target);
    }
};

// setLocks takes knob values in the cutoff's own range, while Locks are stored as 0..1. This turns
// a wanted Lock into the knob value that gives it.
float cutoffAt(float lockValue) { return param::fromNormalized(*param::find("cutoff"), lockValue); }

TEST(KnobLocks, WhichKnobsLock) {
    Fixture f;
    // A knob that cannot lock must answer both NONE and target -1. Tracks 16 and -1 lie just
    // outside 0..15 and are refused, not clamped to the nearest Track as setTrackValue does.
    struct Case {
        int code, track;
        knobs::LockKind kind;
        int target;
    } cases[] = {
        {11, kMelodic, knobs::LockKind::TARGET, 4},
        {code("cutoff"), kMelodic, knobs::LockKind::TARGET, 4},
        {18, kMelodic, knobs::LockKind::NONE, -1},
        {code("lfo2_rate"), kMelodic, knobs::LockKind::NONE, -1},
        {15, kMelodic, knobs::LockKind::NONE, -1},
        {60, kMelodic, knobs::LockKind::TARGET, 0},
        {60, kDrums, knobs::LockKind::NONE, -1},
        {11, kDrums, knobs::LockKind::NONE, -1},
        {0, kDrums, knobs::LockKind::PAD_PITCH, 11},
        {code("pad_pitch"), kDrums, knobs::LockKind::PAD_PITCH, 11},
        {1, kDrums, knobs::LockKind::PAD_DECAY, 17},
        {code("pad_decay"), kDrums, knobs::LockKind::PAD_DECAY, 17},
        {40, kDrums, knobs::LockKind::NONE, -1},
        {0, kMelodic, knobs::LockKind::NONE, -1},
        {11, 16, knobs::LockKind::NONE, -1},
        {11, -1, knobs::LockKind::NONE, -1},
        {code("room_mix"), kMelodic, knobs::LockKind::TARGET, 45},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(knobs::lockKind(*f.p, c.code, c.track), c.kind) << c.code << " on " << c.track;
        EXPECT_EQ(knobs::lockTarget(*f.p, c.code, c.track), c.target) << c.code << " on " << c.track;
    }
    // PAD_PITCH spans -24 to 24 semitones: (12 + 24) / 48 = 0.75. Pitches round to whole semitones
    // first, so 12.5 becomes 13 and gives 37 / 48. Values that are too large stop at 1, and NaN
    // becomes 0.
    EXPECT_FLOAT_EQ(knobs::lockNormalized(knobs::LockKind::PAD_PITCH, 11, 12), 0.75f);
    EXPECT_FLOAT_EQ(knobs::lockNormalized(knobs::LockKind::PAD_PITCH, 11, 12.5f), 37.0f / 48);
    EXPECT_FLOAT_EQ(knobs::lockNormalized(knobs::LockKind::PAD_PITCH, 11, 1e30f), 1);
    EXPECT_FLOAT_EQ(knobs::lockNormalized(knobs::LockKind::PAD_DECAY, 17, 1.5f), 1);
    EXPECT_EQ(knobs::lockNormalized(knobs::LockKind::PAD_PITCH, 11, std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(KnobLocks, TurnMovesSelectedNotesTogether) {
    Fixture f;
    f.note(kMelodic, 0, 0);
    f.note(kMelodic, 4, 0);
    ASSERT_TRUE(workspace::setLock(*f.p, kMelodic, f.pattern[0], 0, 0, kCutoffTarget, 0.2f).ok);
    ASSERT_TRUE(workspace::setLock(*f.p, kMelodic, f.pattern[0], 4, 0, kCutoffTarget, 0.5f).ok);
    const auto before = std::make_unique<Project>(*f.p);

    // The knob stands for the first selected note: 0.3 against its 0.2 in the snapshot is a move
    // of +0.1, which the second note adds to its own 0.5 for 0.6.
    edit::Result r = knobs::setLocks(*f.p, *before, kMelodic, f.pattern[0], f.selection, 11, cutoffAt(0.3f));
    ASSERT_TRUE(r.ok && r.changed) << r.message;
    EXPECT_NEAR(f.lock(kMelodic, 0, 0, kCutoffTarget), 0.3f, 1e-4);
    EXPECT_NEAR(f.lock(kMelodic, 4, 0, kCutoffTarget), 0.6f, 1e-4);

    // Later calls of one drag start again from the gesture's beginning.
    r = knobs::setLocks(*f.p, *before, kMelodic, f.pattern[0], f.selection, 11, cutoffAt(0.9f));
    // Measured from the snapshot the move is 0.9 - 0.2 = 0.7, and 0.5 + 0.7 = 1.2 leaves the
    // range, so the second Lock stops at 1.
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(f.lock(kMelodic, 0, 0, kCutoffTarget), 0.9f, 1e-4);
    EXPECT_NEAR(f.lock(kMelodic, 4, 0, kCutoffTarget), 1.0f, 1e-4) << "clamped";

    // The view converts back to the cutoff's range: value is the first note's, low and high are
    // the extremes of the selection. The tolerance of 1 is therefore in cutoff units, not in Lock
    // units.
    const knobs::LockView view = knobs::lockView(*f.p, kMelodic, f.pattern[0], f.selection, 11);
    EXPECT_EQ(view.count, 2);
    EXPECT_TRUE(view.firstLocked && view.someLocked && view.mixed);
    EXPECT_NEAR(view.value, cutoffAt(0.9f), 1);
    EXPECT_NEAR(view.lowValue, cutoffAt(0.9f), 1);
    EXPECT_NEAR(view.highValue, param::find("cutoff")->max, 1);
}

TEST(KnobLocks, TurnToTheTracksOwnValueRemovesTheLock) {
    Fixture f;
    f.note(kMelodic, 2, 1);
    const float own = f.p->tracks[kMelodic].cutoff;
    // The Track's cutoff on the same 0..1 scale as a Lock. The test needs it to be at most 0.9, or
    // adding 0.1 would run into the clamp.
    const float ownLock = knobs::toLane(kCutoffTarget, own);
    edit::Result r = knobs::setLocks(*f.p, *f.p, kMelodic, f.pattern[0], f.selection, 11, cutoffAt(ownLock + 0.1f));
    ASSERT_TRUE(r.ok && r.changed);
    EXPECT_NEAR(f.lock(kMelodic, 2, 1, kCutoffTarget), ownLock + 0.1f, 1e-4);
    const auto snapshot = std::make_unique<Project>(*f.p);
    // The note now holds ownLock + 0.1. Turning to 0.002 above the Track's value falls inside the
    // 0.0025 margin, so the Lock goes away and the note follows the Track again.
    r = knobs::setLocks(*f.p, *snapshot, kMelodic, f.pattern[0], f.selection, 11, cutoffAt(ownLock + 0.002f));
    ASSERT_TRUE(r.ok && r.changed);
    EXPECT_EQ(f.lock(kMelodic, 2, 1, kCutoffTarget), -1) << "a Lock within 0.0025 of the Track's own is dropped";
}

TEST(KnobLocks, Refusals) {
    Fixture f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Has to come before the first note() call, because this message needs an empty selection.
    EXPECT_STREQ(knobs::setLocks(*f.p, *f.p, kMelodic, f.pattern[0], f.selection, 11, 500).message,
                 "Select notes to lock");
    f.note(kMelodic, 0, 0);
    f.note(kDrums, 0, 2, 2);
    EXPECT_STREQ(knobs::setLocks(*f.p, *f.p, kMelodic, f.pattern[0], f.selection, 18, 2).message,
                 "This knob cannot lock notes");
    EXPECT_STREQ(knobs::setLocks(*f.p, *f.p, kDrums, f.pattern[1], f.selection, 60, 0.5f).message,
                 "This knob cannot lock notes");
    EXPECT_STREQ(knobs::setLocks(*f.p, *f.p, 16, 0, f.selection, 11, 500).message, "This knob cannot lock notes");
    EXPECT_STREQ(knobs::setLocks(*f.p, *f.p, kMelodic, f.pattern[0], f.selection, 11, nan).message,
                 "Invalid lock value");
    EXPECT_STREQ(knobs::clearLocks(*f.p, kMelodic, f.pattern[0], f.selection, 18).message,
                 "This knob cannot lock notes");
    EXPECT_STREQ(knobs::setNoteLock(*f.p, kMelodic, f.pattern[0], 0, 0, 18, knobs::LockKind::NONE, 2).message,
                 "This knob has no lock");
}

TEST(KnobLocks, RefusalPartWayLeavesTheProjectUnchanged) {
    Fixture f;
    f.note(kMelodic, 0, 0);
    f.note(kMelodic, 1, 0);
    // The second note already holds eight Locks, none of them the cutoff.
    for (int target : {0, 1, 2, 3, 5, 6, 7, 8})
        ASSERT_TRUE(workspace::setLock(*f.p, kMelodic, f.pattern[0], 1, 0, target, 0.9f).ok);
    // Taken after the eight Locks are set, so it serves both as the gesture's start and as the
    // state to compare with.
    const auto before = std::make_unique<Project>(*f.p);
    // The first note has room for a cutoff Lock and the second does not, so the refusal comes from
    // a later note of the selection. A turn is all or nothing.
    const edit::Result r = knobs::setLocks(*f.p, *before, kMelodic, f.pattern[0], f.selection, 11, cutoffAt(0.1f));
    EXPECT_FALSE(r.ok);
    EXPECT_STREQ(r.message, "This Note holds eight Locks: clear one first");
    EXPECT_EQ(std::memcmp(f.p.get(), before.get(), sizeof(Project)), 0) << "the first note was not written either";
}

TEST(KnobLocks, DrumsPitchAndDecay) {
    Fixture f;
    f.note(kDrums, 3, 2, 2);
    knobs::NoteSelection& sel = f.selection;
    ASSERT_TRUE(knobs::setLocks(*f.p, *f.p, kDrums, f.pattern[1], sel, 0, 12).ok);
    EXPECT_NEAR(f.lock(kDrums, 3, 2, 11), 0.75f, 1e-4);
    bool locked = false;
    // Reads back in semitones: 0.75 * 48 - 24 = 12. The last argument is an output that tells
    // whether the value came from a Lock.
    EXPECT_EQ(knobs::noteValue(*f.p, kDrums, f.pattern[1], 3, 2, 0, knobs::LockKind::PAD_PITCH, locked), 12);
    EXPECT_TRUE(locked);
    const auto snap = std::make_unique<Project>(*f.p);
    ASSERT_TRUE(knobs::setLocks(*f.p, *snap, kDrums, f.pattern[1], sel, 0, 12.5f).ok);
    EXPECT_NEAR(f.lock(kDrums, 3, 2, 11), 37.0f / 48, 1e-4) << "12.5 semitones count as 13";

    f.p->tracks[kDrums].drumDecay[2] = 0.5f;
    // locked is still true from the pitch check, so the false below shows that noteValue writes it
    // when there is no Lock too.
    EXPECT_EQ(knobs::noteValue(*f.p, kDrums, f.pattern[1], 3, 2, 1, knobs::LockKind::PAD_DECAY, locked), 0.5f);
    EXPECT_FALSE(locked) << "the Pad's own decay";
    ASSERT_TRUE(knobs::setLocks(*f.p, *f.p, kDrums, f.pattern[1], sel, 1, 0.8f).ok);
    EXPECT_NEAR(f.lock(kDrums, 3, 2, 17), 0.8f, 1e-4);
}

TEST(KnobLocks, ViewsAndClearing) {
    Fixture f;
    const int pat = f.pattern[0];
    EXPECT_EQ(knobs::lockView(*f.p, kMelodic, pat, f.selection, 11).count, 0);
    f.note(kMelodic, 0, 0);
    knobs::LockView one = knobs::lockView(*f.p, kMelodic, pat, f.selection, 11);
    EXPECT_EQ(one.count, 1);
    EXPECT_FALSE(one.mixed || one.someLocked);
    EXPECT_EQ(one.value, f.p->tracks[kMelodic].cutoff);
    EXPECT_EQ(knobs::lockView(*f.p, kMelodic, pat, f.selection, 18).count, 0) << "a knob that cannot lock";

    f.note(kMelodic, 1, 0);
    ASSERT_TRUE(workspace::setLock(*f.p, kMelodic, pat, 0, 0, kCutoffTarget, 0.5f).ok);
    // 1/65535 is about 0.000015; even that difference between two Locks makes the view mixed.
    ASSERT_TRUE(workspace::setLock(*f.p, kMelodic, pat, 1, 0, kCutoffTarget, 0.5f + 1 / 65535.0f).ok);
    EXPECT_TRUE(knobs::lockView(*f.p, kMelodic, pat, f.selection, 11).mixed);

    // A note past the Pattern's length is not selected.
    Note late;
    late.velocity = 90;
    // setNote accepts step 20 although the Pattern has 16 steps, so a selected position can hold a
    // note beyond the end. The count has to stay at the two notes inside.
    ASSERT_TRUE(setNote(*f.p, kMelodic, pat, 20, 0, late));
    f.selection.set(20 * kSlotsPerStep);
    EXPECT_EQ(knobs::lockView(*f.p, kMelodic, pat, f.selection, 11).count, 2);

    EXPECT_TRUE(knobs::patternLocked(*f.p, kMelodic, pat, 11));
    EXPECT_FALSE(knobs::patternLocked(*f.p, kMelodic, pat, 12));
    EXPECT_FALSE(knobs::patternLocked(*f.p, kMelodic, pat, 18));
    // A Lock on another target of the second note, so that clearing the cutoff can be seen to
    // leave other Locks alone.
    ASSERT_TRUE(workspace::setLock(*f.p, kMelodic, pat, 1, 0, 5, 0.7f).ok);  // resonance

    edit::Result r = knobs::clearLocks(*f.p, kMelodic, pat, f.selection, 11);
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_FALSE(knobs::patternLocked(*f.p, kMelodic, pat, 11));
    EXPECT_TRUE(knobs::anyLocked(*f.p, kMelodic, pat, f.selection)) << "the resonance Lock, asked from any knob";
    r = knobs::clearAllLocks(*f.p, kMelodic, pat, f.selection);
    EXPECT_TRUE(r.ok && r.changed);
    EXPECT_FALSE(knobs::anyLocked(*f.p, kMelodic, pat, f.selection));
    EXPECT_FALSE(knobs::clearAllLocks(*f.p, kMelodic, pat, f.selection).changed);

    knobs::NoteSelection none;
    // Clearing with nothing selected succeeds without a change, whereas setLocks refuses an empty
    // selection.
    r = knobs::clearLocks(*f.p, kMelodic, pat, none, 11);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
}

}  // namespace knob_locks_test
}  // namespace kelvo
