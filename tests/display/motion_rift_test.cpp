// The RIFT film: mark spacing by pitch, cuts on sharp notes and every piece length, piece
// length by SHARDS, stretch and flip by the engine's speed, and the rebase of long runs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/core/display.h"
#include "display/motion/rift_path.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace motion_rift_test {

// Runs the RIFT picture on track 1 from an override track, without a Project. The State points at
// the track inside this object, so a Film must stay where it was built.
struct Film {
    std::unique_ptr<Telemetry> tm = std::make_unique<Telemetry>();
    std::unique_ptr<Display> display = std::make_unique<Display>();
    Track track;
    State state;
    explicit Film(float attack, float shards = 0.5f) {
        track.engine = 8;
        track.attack = attack;
        // The third parameter is SHARDS; the others stay the same in all tests.
        track.engineParams = {0.4f, 0.5f, shards, 0.5f};
        state.overrideTrack = &track;
        state.telemetry = tm.get();
        state.track = 1;
        state.clock = 1;
        display->updateMotion(state);  // the restart
    }
    const VisualMotion& v() const { return display->motion().visual; }
    // Gives tests write access to the live motion. The Display itself is not const, so casting the
    // const away is allowed.
    VisualMotion& edit() { return const_cast<VisualMotion&>(display->motion().visual); }
    // Puts a sounding voice into the telemetry. A different voice number stands for a new note;
    // energy left in another pitch class by an earlier call is not cleared.
    void hold(std::uint32_t voice, int pitch) {
        tm->envelopeStages[1] = 2;
        tm->envelopeVoices[1] = voice;
        tm->envelopes[1] = 0.9f;
        tm->peaks[1] = 0.8f;
        tm->voicePitches[1] = pitch;
        tm->voiceVelocities[1] = 1;
        tm->voiceSeconds[1] = 0;
        tm->noteCount[1] = 1;
        tm->notePitches[1][0] = static_cast<std::uint8_t>(pitch);
        tm->noteLevels[1][0] = 0.9f;
        tm->pitchEnergies[1][pitch % 12] = 0.9f;
    }
    void frame() {
        // Clock and voice age advance together, and the note's age follows the voice, so a held
        // note never looks struck again.
        state.clock += 1.0 / 60;
        tm->voiceSeconds[1] += 1.0f / 60;
        tm->noteSeconds[1][0] = tm->voiceSeconds[1];
        display->updateMotion(state);
    }
    int live() const {
        int n = 0;
        for (const auto& p : v().pieces) n += p.live;
        return n;
    }
};

TEST(RiftMotion, TheRestartMarksTheWholeStripAtTheStillSpacing) {
    Film f(0.005f);
    const VisualMotion& v = f.v();
    const auto& path = visuals::line::riftPath();
    EXPECT_EQ(v.wave, 24);
    EXPECT_EQ(v.fed, 0);
    EXPECT_FLOAT_EQ(v.end, path.gateArc - path.bladeArc - 8);
    // Enough marks to cover the strip from gate to blade plus 60 px at the spacing of 24, rounded
    // up.
    const int expected = static_cast<int>(std::ceil((path.bladeArc - path.gateArc + 60) / 24));
    EXPECT_EQ(v.markCount, expected);
    // The last mark sits at the feed position 0 and the others lie behind it, 24 apart, oldest
    // first.
    for (int i = 0; i < v.markCount; ++i) EXPECT_FLOAT_EQ(v.marks[i], -(expected - 1 - i) * 24.0f) << i;
    EXPECT_EQ(f.live(), 0);
    // 9 is the age of a cut long past, so the restart shows none.
    EXPECT_EQ(v.cut, 9);
}

TEST(RiftMotion, AHeldNoteAtSeventyTwoPrintsAMarkEveryFourteenPointEightEight) {
    Film f(0.005f);
    f.hold(1, 72);
    // Four seconds let the spacing ease from 24 to the one for pitch 72 and put at least ten marks
    // at that spacing.
    for (int i = 0; i < 240; ++i) f.frame();
    const VisualMotion& v = f.v();
    EXPECT_NEAR(v.wave, 14.88f, 1e-3f);
    EXPECT_GT(v.fed, 100);
    int checked = 0;
    for (int k = 0; k < 10; ++k) {
        // The marks form a ring of 40 and markNext is the slot written next, so the newest is at
        // markNext + 39. With markNext at 0 and k at 0 the pair is slots 38 and 39.
        const int a = (v.markNext + 38 - k) % 40, b = (v.markNext + 39 - k) % 40;
        EXPECT_NEAR(v.marks[b] - v.marks[a], 14.88f, 2e-3f) << k;
        EXPECT_NEAR(v.markWaves[b], 14.88f, 1e-3f);
        ++checked;
    }
    EXPECT_EQ(checked, 10);
    // The last printed mark is never more than one spacing behind the feed.
    EXPECT_GE(v.printed, v.fed - v.wave);
}

TEST(RiftMotion, ASharpNoteCutsAtOnceAndASlowPadOnlyByLength) {
    Film sharp(0.005f);
    sharp.hold(1, 60);
    sharp.frame();
    EXPECT_EQ(sharp.v().pieceSerial, 1u) << "more than 1.5 px lie past the blade after the restart";
    // An age of zero means that the cut fell in this very frame.
    EXPECT_EQ(sharp.v().cut, 0);
    EXPECT_EQ(sharp.v().sharp, 1);
    EXPECT_EQ(sharp.v().strike, 1);
    EXPECT_EQ(sharp.live(), 1);

    Film pad(0.5f);
    // The piece length in px: 9 with SHARDS at 1, 42 at 0 and 25.5 here.
    const float V = 9 + 33 * (1 - 0.5f);
    pad.hold(1, 60);
    pad.frame();
    EXPECT_EQ(pad.v().pieceSerial, 0u) << "a slow attack does not cut on its note";
    std::uint32_t seen = 0;
    for (int i = 0; i < 600; ++i) {
        pad.frame();
        // A new serial is the sign of a cut; frames without one have no piece of age 0 to look
        // for.
        if (pad.v().pieceSerial == seen) continue;
        seen = pad.v().pieceSerial;
        const VisualMotion::Piece* newest = nullptr;
        for (const auto& p : pad.v().pieces)
            if (p.live && p.age == 0) newest = &p;
        ASSERT_NE(newest, nullptr);
        EXPECT_GE(newest->length, V - 0.01f);
        // The film moves on in whole frames and can pass the length before the cut is made, which
        // the 2 px allow for.
        EXPECT_LE(newest->length, V + 2);
    }
    EXPECT_GT(seen, 3u) << "the running film is cut into pieces of about V";
}

TEST(RiftMotion, ShardsSetThePieceLength) {
    struct Case {
        float shards, V;
    } cases[] = {{1, 9}, {0, 42}};
    for (const Case& c : cases) {
        Film f(0.5f, c.shards);
        f.hold(1, 60);
        // Stops at the third piece; the limit of 15 s keeps a film that does not cut from looping
        // forever.
        for (int i = 0; i < 900 && f.v().pieceSerial < 3; ++i) f.frame();
        ASSERT_GE(f.v().pieceSerial, 3u) << c.shards;
        for (const auto& p : f.v().pieces) {
            if (!p.live) continue;
            EXPECT_GE(p.length, c.V - 0.01f) << c.shards;
            EXPECT_LE(p.length, c.V + 2) << c.shards;
            EXPECT_GT(p.life, p.age);
            EXPECT_EQ(p.life, 0.5f);
        }
    }
}

TEST(RiftMotion, TheEngineSpeedStretchesAndFlipsThePieces) {
    struct Case {
        // Stretch is speed to the power of -0.45, so 0.25 gives about 1.87 and 2 gives 0.73.
        // Negative speeds use their size and turn the piece by half a turn, as 0.25 does too. A
        // speed close to zero or NaN counts as normal speed, which avoids an endless stretch.
        float speed, stretch, flip;
    } cases[] = {{0.25f, std::pow(4.0f, 0.45f), 3.14159265f},
                 {-1, 1, 3.14159265f},
                 {1, 1, 0},
                 {2, 0.73204285f, 0},
                 {0.005f, 1, 0},
                 {std::nanf(""), 1, 0}};
    for (const Case& c : cases) {
        Film f(0.005f);
        // The speed has to be reported before the note, because the piece takes it on at the cut
        // in the first frame.
        f.tm->riftCuts[1].speed = c.speed;
        f.hold(1, 60);
        f.frame();
        ASSERT_EQ(f.live(), 1) << c.speed;
        for (const auto& p : f.v().pieces) {
            if (!p.live) continue;
            EXPECT_NEAR(p.stretch, c.stretch, 1e-4f) << c.speed;
            EXPECT_NEAR(p.flip, c.flip, 1e-5f) << c.speed;
        }
    }
}

TEST(RiftMotion, EngineCutsNeedTheSameVoiceAndTheGap) {
    Film f(0.2f);  // attack factor under 0.3: notes do not cut
    f.hold(1, 60);
    // A third of a second brings the film past the least gap between cuts.
    for (int i = 0; i < 20; ++i) f.frame();
    const std::uint32_t before = f.v().pieceSerial;
    // The count leaps from 0 to 5, yet only one cut follows: a change matters, not its size.
    f.tm->riftCuts[1].count = 5;
    f.frame();
    EXPECT_EQ(f.v().pieceSerial, before + 1) << "a reported cut past the gap of the attack";
    EXPECT_EQ(f.v().cuts, 5u);
    f.tm->riftCuts[1].count = 6;
    f.frame();
    EXPECT_EQ(f.v().pieceSerial, before + 1) << "too soon after the last cut";
    // A new voice brings its own count. The film takes over the voice number so that later reports
    // are compared within that voice.
    f.hold(2, 62);
    f.tm->riftCuts[1].count = 7;
    f.frame();
    EXPECT_EQ(f.v().cutVoice, 2u);
}

// Shown for another engine, the picture finds cuts as re-attacks in the track's level.
TEST(RiftMotion, AStandInPictureCutsOnReattacksOfTheLevel) {
    Film f(0.2f);
    f.track.engine = 0;
    f.track.scene = 15;  // FILM REEL
    // The kind changes with the scene, and the update restarts the picture before any note sounds.
    f.state.clock += 1;
    f.display->updateMotion(f.state);  // restart for the new kind
    ASSERT_EQ(f.v().kind, 8);
    f.hold(1, 60);
    f.tm->riftCuts[1].count = 3;  // another engine's reports are not looked at
    for (int i = 0; i < 10; ++i) f.frame();
    const std::uint32_t before = f.v().pieceSerial;
    EXPECT_FALSE(f.v().gateArmed);
    // The peak so far is 0.8, so the gate arms below 0.48. Arming alone does not cut.
    f.tm->peaks[1] = 0.3f;  // below 60 % of the peak: armed
    f.frame();
    EXPECT_TRUE(f.v().gateArmed);
    EXPECT_EQ(f.v().pieceSerial, before);
    // The trough is 0.3 and a cut needs 1.6 times that, 0.48, so 0.45 falls just short and 0.7
    // passes.
    f.tm->peaks[1] = 0.45f;  // not yet 1.6 times the trough
    f.frame();
    EXPECT_EQ(f.v().pieceSerial, before);
    f.tm->peaks[1] = 0.7f;
    f.frame();
    EXPECT_EQ(f.v().pieceSerial, before + 1) << "a re-attack cuts";
    EXPECT_FALSE(f.v().gateArmed) << "and restarts the gate";
    // The new peak counts from the level of the cut, not from the earlier 0.8.
    EXPECT_EQ(f.v().gateHigh, 0.7f);
    // The end of the voice clears the gate, so the next note does not inherit its peak.
    f.tm->envelopeStages[1] = 0;
    f.tm->peaks[1] = 0;
    f.frame();
    EXPECT_EQ(f.v().gateHigh, 0);
    EXPECT_FALSE(f.v().gateArmed);
}

TEST(RiftMotion, LongRunsAreRebasedByWholeFrames) {
    Film f(0.005f);
    f.hold(1, 60);
    for (int i = 0; i < 30; ++i) f.frame();
    VisualMotion& v = f.edit();
    // Moves the feed close to the point of rebasing instead of running for that long. Every
    // position gets the same shift, seeds included, or the distances on screen would change.
    const float shift = 199990 - v.fed;
    v.fed += shift;
    v.end += shift;
    v.printed += shift;
    for (float& m : v.marks) m += shift;
    for (auto& p : v.pieces) p.seed += shift;
    bool rebased = false;
    for (int i = 0; i < 120 && !rebased; ++i) {
        // v is live, so the values before the frame are copied to compare with those after it.
        const float fed = v.fed, end = v.end, printed = v.printed;
        f.frame();
        // The feed only grows in normal running; a smaller value shows that the rebase took place.
        if (v.fed > fed) continue;
        rebased = true;
        const float fedNow = v.filmSpeed.value / 60;  // this frame's feed
        const float dropped = fed + fedNow - v.fed;
        // The distance dropped must be a multiple of 440. Near 200000, taking off 431 x 440 =
        // 189640 leaves about 10360, inside the range below. std::remainder measures to the
        // nearest multiple, so a rounding error on either side stays small.
        EXPECT_NEAR(std::remainder(dropped, 440.0f), 0, 0.2f) << dropped;
        EXPECT_GT(v.fed, 10000);
        EXPECT_LT(v.fed, 10440);
        // Everything shown is measured from the feed, so nothing on screen moves.
        if (v.cut > 0) {
            // Skipped when a cut falls in this same frame, since that sets a new end.
            EXPECT_NEAR(v.fed - v.end, fed - end + fedNow, 0.2f);
        }
        EXPECT_LT(v.fed - v.printed, v.wave + 0.2f);
        EXPECT_GE(fed - printed, -0.2f);
    }
    EXPECT_TRUE(rebased);
    // A mark left out of the rebase would lie nearly 190000 away from the feed.
    for (int i = 0; i < v.markCount; ++i) EXPECT_LT(std::fabs(v.fed - v.marks[i]), 2000) << i;
}

}  // namespace motion_rift_test
}  // namespace kelvo::display
