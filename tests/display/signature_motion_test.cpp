// The picture signature against the moving SOUND pictures of every kind: whenever a frame's
// pixels change its signature does, it settles once the motion rests, and a motion value that
// leaves the signature alone leaves the pixels alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "display/core/display.h"
#include "display/core/signature.h"
#include "display/core/surface.h"
#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace signature_motion_test {

struct Kind {
    const char* name;
    std::uint8_t engine;     // kDrums: the new song's Drums track
    std::uint8_t scene = 0;  // an ANALOG scene fixes its family
};

// Not an engine number: Scene checks for it and then shows the Drums track instead of setting up
// track 1.
constexpr std::uint8_t kDrums = 255;

// GoogleTest finds this by the argument's type and prints the name in its messages; otherwise a
// failed case would be shown as raw bytes.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

// Each entry runs through all three tests below. From PRISM on, the entries share engine 0 with
// ANALOG and differ in the scene. A new entry needs a unique name made of letters, digits and
// underscores, because it becomes part of the test's name.
constexpr Kind kKinds[] = {{"ANALOG", 0},         {"FM", 1},
                           {"TINE", 2},           {"ORGAN", 3},
                           {"WAVETABLE", 4},      {"SWARM", 5},
                           {"VOICE", 6},          {"MACHINE", 7},
                           {"RIFT", 8},           {"PERC", 9},
                           {"DRUMS", kDrums},     {"PRISM", 0, 1},
                           {"PILE_DRIVER", 0, 2}, {"PUMP_JACK", 0, 3},
                           {"PINBALL", 0, 4},     {"ROCKET", 0, 5},
                           {"TESLA_COIL", 0, 6},  {"LEAD_ORGAN", 0, 7},
                           {"ARCADE", 0, 17}};

// Track 1 playing one note of the given engine; the others as the new song has them.
struct Scene {
    // The state below points into these objects, so they must live as long as it does. Telemetry
    // is rewritten in place and never replaced, which keeps its pointer valid.
    std::unique_ptr<Project> project = test::newSong();
    std::unique_ptr<Telemetry> tm = std::make_unique<Telemetry>();
    std::unique_ptr<Display> display = std::make_unique<Display>();
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenBytes);
    State state;

    bool drums = false;

    explicit Scene(const Kind& kind) : drums(kind.engine == kDrums) {
        state.project = project.get();
        state.telemetry = tm.get();
        state.page = kPageSound;
        state.pictureOnly = true;
        // The new song already has a Drums track at index 0, so choosing it and a Pad is enough.
        // The setup of track 1 below must not run for it.
        if (drums) {
            state.track = 0;
            state.pad = 2;
            return;
        }
        Track& t = project->tracks[1];
        t.engine = kind.engine;
        t.scene = kind.scene;
        t.engineParams = {0.7f, 0.6f, 0.5f, 0.4f};
        // The same two pitches that the tests later pass to hold(), so the song and the reported
        // voices agree.
        test::putNote(*project, 1, 0, 48);
        test::putNote(*project, 1, 4, 67);
        state.track = 1;
    }
    // Writes into the telemetry what the sound engine would report for a struck note. Call it with
    // a new, non-zero voice number for each strike: frame() takes 0 on a Pad as not struck, and a
    // changed number tells the second strike from the first.
    void hold(int pitch, std::uint32_t voice) {
        if (drums) {
            // Two Pads hit: the shown one and another.
            for (int pad : {2, pitch % 8}) {
                tm->drumVoices[0][pad] = voice;
                tm->drumEnvelopes[0][pad] = 0.8f;
                tm->drumPeaks[0][pad] = 0.7f;
                tm->drumVelocities[0][pad] = 0.9f;
                tm->drumSeconds[0][pad] = 0;
            }
            for (int i = 0; i < 120; ++i) tm->trackTraces[0][i] = 0.5f * std::sin(i * 0.3f);
            return;
        }
        tm->envelopeStages[1] = 2;
        tm->envelopeVoices[1] = voice;
        tm->envelopes[1] = 0.8f;
        tm->peaks[1] = 0.6f;
        tm->voicePitches[1] = pitch;
        tm->voiceVelocities[1] = 0.9f;
        // Equal temperament around 440 Hz at pitch 69: pitch 48 lies 21 semitones below it and
        // gives 130.8 Hz.
        tm->voiceFrequencies[1] = 440 * std::exp2((pitch - 69) / 12.0f);
        tm->noteCount[1] = 1;
        tm->notePitches[1][0] = static_cast<std::uint8_t>(pitch);
        tm->noteLevels[1][0] = 0.8f;
        tm->noteVelocities[1][0] = 0.9f;
        tm->pitchEnergies[1][pitch % 12] = 0.8f;
        // The wave's step depends on the pitch, 0.68 for 48 and 0.87 for 67, so pictures that draw
        // the trace see a different wave after the second strike.
        for (int i = 0; i < 120; ++i) tm->trackTraces[1][i] = 0.5f * std::sin(i * (0.2f + 0.01f * pitch));
    }
    // Clears everything at once, so stages, voices and levels all read as silence. The voice's
    // time is carried over: it stops where it was, since frame() advances it only while the stage
    // is not 0, and the picture sees no jump back to 0.
    void release() {
        const float s = tm->voiceSeconds[1];
        *tm = Telemetry{};
        tm->voiceSeconds[1] = s;
    }
    // One frame: the motion steps, then the signature and the drawing of the prepared State.
    std::uint64_t frame(double clock, bool draw) {
        // The caller owns the clock and must move it on by 1/60 s for each frame, matching the
        // fixed steps that the telemetry times get below.
        state.clock = clock;
        for (int pad = 0; pad < 8; ++pad)
            if (tm->drumVoices[0][pad] != 0) tm->drumSeconds[0][pad] += 1.0f / 60;
        if (tm->envelopeStages[1] != 0) {
            tm->voiceSeconds[1] += 1.0f / 60;
            tm->noteSeconds[1][0] = tm->voiceSeconds[1];
        }
        // The motion must step before the signature is taken and the picture drawn, so that both
        // describe the same moment.
        display->updateMotion(state);
        // A copy, so the test's own state stays without motion. The copy points at the display's
        // live motion, which the next update changes; it is good for this frame only.
        State prepared = state;
        prepared.motion = &display->motion();
        if (draw) paint(prepared, pixels);
        return pictureSignature(prepared);
    }
    // Draws the given state without stepping any motion. The buffer is cleared first, so the
    // result depends on the state alone and two drawings can be compared byte by byte. It must
    // already hold kScreenBytes.
    void paint(const State& s, std::vector<std::uint8_t>& out) const {
        std::fill(out.begin(), out.end(), 0);
        Surface surface = screenSurface(out.data(), 1);
        display->draw(surface, s);
    }
};

class SignatureMotion : public ::testing::TestWithParam<Kind> {};

// Two notes, then silence until the signature has held for a second; every frame whose pixels
// differ from the last frame's must have a different signature.
TEST_P(SignatureMotion, EveryVisibleChangeMovesTheSignatureAndItSettlesAtRest) {
    Scene s(GetParam());
    std::vector<std::uint8_t> last(kScreenBytes);
    std::uint64_t lastSignature = 0;
    int frame = 0, steady = 0, changes = 0;
    double clock = 1;
    const auto step = [&](bool first) {
        const std::uint64_t signature = s.frame(clock, true);
        clock += 1.0 / 60;
        // The first frame has no predecessor, so it only fills the values that the next one is
        // compared with.
        if (!first) {
            const bool drawnDiffers = std::memcmp(last.data(), s.pixels.data(), kScreenBytes) != 0;
            if (drawnDiffers) {
                // Checked in one direction only. A signature that moves while the pixels stay
                // costs a needless redraw, but one that stays while the pixels move would leave an
                // old picture on the screen.
                EXPECT_NE(signature, lastSignature) << GetParam().name << " frame " << frame;
            }
            changes += signature != lastSignature;
            // Counts the unbroken run of equal signatures; a single change starts it again at 0.
            steady = signature == lastSignature ? steady + 1 : 0;
        }
        last = s.pixels;
        lastSignature = signature;
        ++frame;
    };
    s.hold(48, 1);
    step(true);
    for (int i = 0; i < 40; ++i) step(false);
    s.hold(67, 2);
    for (int i = 0; i < 40; ++i) step(false);
    // More than 40 of the 80 frames compared so far must have moved. Without this, a picture
    // standing still would pass the pixel check with nothing to test.
    EXPECT_GT(changes, 40) << GetParam().name << ": a sounding picture moves";
    s.release();
    int silent = 0;
    // Ends after 60 steady frames, one second, or gives up after 1500, which is 25 seconds. It
    // also stops at the first failure, so that one fault doesn't repeat its message for every
    // frame.
    while (steady < 60 && silent < 1500 && !HasFailure()) {
        step(false);
        ++silent;
    }
    EXPECT_GE(steady, 60) << GetParam().name << " still changing " << silent << " frames after the note";
}

// Through the renderer: after every render, skipped or not, the screen holds exactly what a fresh
// drawing of that frame's State shows.
TEST_P(SignatureMotion, TheScreenAlwaysShowsAFreshDrawOfItsState) {
    Scene s(GetParam());
    std::vector<std::uint8_t> fresh(kScreenBytes);
    double clock = 1;
    int skipped = 0;
    const auto frames = [&](int n) {
        for (int i = 0; i < n && !HasFailure(); ++i) {
            // The clock moves on first and the new value is then stored, so no two frames share a
            // time.
            s.state.clock = clock += 1.0 / 60;
            // render() is called directly here and not through frame(), so the voice's time has to
            // be advanced by hand.
            if (s.tm->envelopeStages[1] != 0) s.tm->voiceSeconds[1] += 1.0f / 60;
            // render() returns false when it skips the drawing and leaves the old pixels standing.
            // That is the case this test is mainly after.
            skipped += !s.display->render(s.state);
            State prepared = s.state;
            // Taken after render(), so the fresh drawing uses the very motion that render() has
            // just decided on.
            prepared.motion = &s.display->motion();
            s.paint(prepared, fresh);
            EXPECT_EQ(std::memcmp(fresh.data(), s.display->pixels(), kScreenBytes), 0)
                << GetParam().name << " frame " << i;
        }
    };
    s.hold(48, 1);
    frames(30);
    s.hold(67, 2);
    frames(30);
    s.release();
    frames(300);
    // Guards against a renderer that redraws every time: it would match the fresh drawing in each
    // frame and still save no work. The 300 silent frames leave ample room for more than 30 skips.
    EXPECT_GT(skipped, 30) << "a resting screen is not redrawn";
}

// A snapshot in the middle of a strike, perturbed one motion value at a time: an unchanged
// signature must mean unchanged pixels.
TEST_P(SignatureMotion, EqualSignaturesDrawIdenticalPixels) {
    Scene s(GetParam());
    s.hold(48, 1);
    double clock = 1;
    // Nothing is painted while the motion warms up, since only the snapshot taken afterwards
    // matters.
    for (int i = 0; i < 30; ++i) s.frame(clock += 1.0 / 60, false);
    s.hold(67, 2);
    // Six frames are 0.1 s after the second strike, when short-lived effects are still in progress
    // and a changed value has something to act on.
    for (int i = 0; i < 6; ++i) s.frame(clock += 1.0 / 60, false);
    // A frozen copy of the live motion. Every change below starts from it, and it is never written
    // to.
    auto base = std::make_unique<MotionSnapshot>(s.display->motion());
    State state = s.state;
    state.motion = base.get();
    // The reference pair: the signature and the pixels of the unchanged snapshot, which every
    // perturbed state is measured against.
    const std::uint64_t signature = pictureSignature(state);
    std::vector<std::uint8_t> expected(kScreenBytes), drawn(kScreenBytes);
    s.paint(state, expected);

    // The working copy that the changes write to. The state points at it from here on, and v
    // refers into it, so it may be overwritten with base but must not be replaced by a new object,
    // or both would dangle.
    auto m = std::make_unique<MotionSnapshot>(*base);
    state.motion = m.get();
    VisualMotion& v = m->visual;
    // The name serves the failure message alone. The change takes no arguments because it writes
    // through the captured references.
    struct Value {
        std::string name;
        std::function<void()> change;
    };
    // One entry for each motion value, covering all kinds of picture. For any one kind many
    // entries touch values it doesn't show; those pass as long as signature and pixels both stay
    // put. The marks form a ring of 40, and (markNext + 39) % 40 is the slot before the next one
    // to be written, the latest mark: with markNext 0 it is 39. A new motion value needs an entry
    // here to be covered.
    std::vector<Value> values = {
        {"envelopeLevel", [&] { m->envelopeLevel = 0.2f; }},
        {"energy", [&] { m->energy *= 0.3f; }},
        {"visibility", [&] { m->visibility *= 0.4f; }},
        {"phase", [&] { m->phase += 0.37f; }},
        {"pitch", [&] { m->pitch += 7; }},
        {"cutoff", [&] { m->cutoff = 900; }},
        {"peaks", [&] { m->peaks[1] = 0.1f; }},
        {"pitchLevels", [&] { m->pitchLevels[3] = 0.9f; }},
        {"air", [&] { v.air += 0.41f; }},
        {"rotorA", [&] { v.rotorA = 0.77f; }},
        {"beat", [&] { v.beat = 0.61f; }},
        {"carrier", [&] { v.carrier = 0.33f; }},
        {"change", [&] { v.change = 0.05f; }},
        {"puffAge", [&] { v.puffAge[0] = 0.3f; }},
        {"hammer", [&] { v.hammer.value += 11; }},
        {"trolley", [&] { v.trolley.value += 13; }},
        {"blow", [&] { v.forge.blow = 0.05f; }},
        {"blowVelocity", [&] { v.forge.blowVelocity = 0.3f; }},
        {"blows", [&] { v.forge.blows = static_cast<std::uint8_t>(v.forge.blows + 1); }},
        {"grind", [&] { v.forge.grind = 0.43f; }},
        {"screech", [&] { v.forge.screech = 0.8f; }},
        {"press", [&] { v.forge.press.value = 0.9f; }},
        {"burstAge", [&] { v.forge.burstAge[3] = 0.02f; }},
        {"burstLevel", [&] { v.forge.burstLevel[3] = 200; }},
        {"bellRail", [&] { v.bellRail.value += 9; }},
        {"bellX", [&] { v.bells[0].x.value += 12; }},
        {"bellSize", [&] { v.bells[0].size.value *= 0.7f; }},
        {"bellAge", [&] { v.bells[0].age = 0.04f; }},
        {"bellVelocity", [&] { v.bells[0].velocity = 0.2f; }},
        {"bellRing", [&] { v.bells[0].ring = 0.9f; }},
        {"macroMod", [&] { v.macroMod[2].value = 0.3f; }},
        {"haze", [&] { v.haze = 0.52f; }},
        {"swarmPitch", [&] { v.swarmPitch[0].value += 5; }},
        {"swarmWeight", [&] { v.swarmWeight[1].value = 0.6f; }},
        {"swarmStir", [&] { v.swarmStir.value = 0.7f; }},
        {"swarmLobes", [&] { v.swarmLobes.value = 3; }},
        {"swarmX", [&] { v.swarmX[0].value += 20; }},
        {"swarmFlow", [&] { v.swarmFlow += 30; }},
        {"swarmBreath", [&] { v.swarmBreath += 1.3f; }},
        {"swarmSinceStrike", [&] { v.swarmSinceStrike = 0.1f; }},
        {"macros", [&] { v.macros[1].value = 0.05f; }},
        {"rotorB", [&] { v.rotorB = 0.29f; }},
        {"master", [&] { v.master = 0.83f; }},
        {"horn", [&] { v.horn = 0.13f; }},
        {"rotor", [&] { v.rotor.value = 3.1f; }},
        {"mode", [&] { v.mode.value = 0.9f; }},
        {"oscB", [&] { v.oscB.value = 0.1f; }},
        {"bars", [&] { v.bars[2].value = 0.95f; }},
        {"resonance", [&] { v.resonance.value = 0.85f; }},
        {"noise", [&] { v.noise.value = 0.75f; }},
        {"reach", [&] { v.reach.value = 7; }},
        {"changeVelocity", [&] { v.changeVelocity = 0.1f; }},
        {"puffVelocity", [&] { v.puffVelocity[1] = 0.95f; }},
        {"puffPitch", [&] { v.puffPitch[1] = 7; }},
        {"families", [&] { v.families[3].value = 0.5f; }},
        {"bellBox", [&] { v.bellBox[0].value += 15; }},
        {"swarmMacros", [&] { v.swarmMacros[2].value = 0.9f; }},
        {"swarmY", [&] { v.swarmY[1].value += 15; }},
        {"swarmZ", [&] { v.swarmZ[0].value += 0.5f; }},
        {"swarmRate", [&] { v.swarmRate += 1.1f; }},
        {"swarmFold", [&] { v.swarmFold += 0.4f; }},
        {"swarmBeat", [&] { v.swarmBeat += 0.3f; }},
        {"swarmCalm", [&] { v.swarmCalm = 0.8f; }},
        {"mouthJaw", [&] { v.mouths[0].jaw.value += 0.3f; }},
        {"mouthLips", [&] { v.mouths[0].lips.value += 0.3f; }},
        {"mouthCorner", [&] { v.mouths[0].corner.value += 0.5f; }},
        {"mouthPresence", [&] { v.mouths[2].presence.value = 0.8f; }},
        {"mouthPlace", [&] { v.mouths[0].place.value += 25; }},
        {"mouthAge", [&] { v.mouths[0].age = 0.05f; }},
        {"mouthVelocity", [&] { v.mouths[0].velocity = 0.2f; }},
        {"mouthPitch", [&] { v.mouths[0].pitch = static_cast<std::int8_t>(v.mouths[0].pitch + 5); }},
        {"mouthSounding", [&] { v.mouths[0].sounding = !v.mouths[0].sounding; }},
        {"vowelMod", [&] { v.vowelMod.value = 0.3f; }},
        {"quiver", [&] { v.quiver = 0.8f; }},
        {"bend", [&] { v.bend += 3; }},
        {"particleX", [&] { v.particles[0] = {200, 9, 80, 0, 0.1f, 0.3f, 20, 1, 4}; }},
        {"particleTravel", [&] { v.particles[0].vx = -v.particles[0].vx - 40; }},
        {"particleLife", [&] { v.particles[0].life *= 3; }},
        {"particleSize", [&] { v.particles[0].size = 3; }},
        {"particleStrength", [&] { v.particles[0].strength *= 0.3f; }},
        {"particleKind", [&] { v.particles[0].kind = v.particles[0].kind == 1 ? 4 : 1; }},
        {"reel", [&] { v.reel += 0.4f; }},
        {"fed", [&] { v.fed += 3.3f; }},
        {"end", [&] { v.end -= 6; }},
        {"wave", [&] { v.wave = 9; }},
        {"marks", [&] { v.marks[(v.markNext + 39) % 40] -= 5; }},
        {"markWaves", [&] { v.markWaves[(v.markNext + 39) % 40] = 40; }},
        {"markCount", [&] { v.markCount = static_cast<std::uint8_t>(v.markCount > 2 ? v.markCount - 2 : 0); }},
        {"cut", [&] { v.cut = 0.03f; }},
        {"strike", [&] { v.strike = 0.2f; }},
        {"sharp", [&] { v.sharp = 0.1f; }},
        {"pieceX", [&] { v.pieces[0] = {410, 90, 0, 0, 0.4f, 0, 30, 1, 0, 0.1f, 0.5f, 4, 12, 20, 0.5f, true}; }},
        {"pieceLength", [&] { v.pieces[0].length = 12; }},
        {"pieceStretch", [&] { v.pieces[0].stretch = 2; }},
        {"pieceFlip", [&] { v.pieces[0].flip = 3.14159265f; }},
        {"pieceLife", [&] { v.pieces[0].life = 0.11f; }},
        {"pieceFirst", [&] { v.pieces[0].first += 3; }},
        {"pieceWave", [&] { v.pieces[0].wave += 7; }},
        {"pieceSeed", [&] { v.pieces[0].seed += 13; }},
        {"pieceLive", [&] { v.pieces[0].live = !v.pieces[0].live; }},
        {"pinClock", [&] { v.pin.clock += 0.05; }},
        {"pinMorph", [&] { v.pin.morphAt = v.pin.clock - 0.2; }},
        {"pinRing", [&] { v.pin.bumpers[0].ring = 0.7f; }},
        {"pinAge", [&] { v.pin.bumpers[1].age = 0.03f, v.pin.bumpers[1].velocity = 0.9f; }},
        {"pinKick", [&] { v.pin.bumpers[0].kick = 0.05f; }},
        {"pinSquash", [&] { v.pin.balls[0].squashAge = 0.01f, v.pin.balls[0].squashVelocity = 1; }},
        {"pinFade", [&] { v.pin.balls[0].fadeAt = v.pin.clock - 0.1; }},
        {"pinLeg",
         [&] {
             // Moves every leg by the same 9, so the entry works whichever leg is in use.
             for (auto& leg : v.pin.legs) leg.x += 9;
         }},
        {"padAge", [&] { m->drums.age[2] = 0.02f; }},
        {"padVelocity", [&] { m->drums.velocity[2] = 0.2f; }},
        {"padRing", [&] { m->drums.ring[2] = 0.1f; }},
        {"padPeak", [&] { m->drums.peak[5] = 0.95f; }},
    };
    // Track values the pictures read beside the motion, restored after each change.
    Track& track = s.project->tracks[s.drums ? 0 : 1];
    // A full copy to restore from. The track lives in the project that the state points to, so a
    // change left behind would reach every later entry.
    const Track kept = track;
    // Wraps a change of the track as a change without arguments. The function is captured by value
    // because the parameter is gone by the time the entry runs; the references are to locals that
    // outlive the list.
    const auto onTrack = [&](std::function<void(Track&)> change) {
        return [&track, &kept, change, &m, &base] {
            *m = *base;
            track = kept;
            change(track);
        };
    };
    values.push_back({"transpose", onTrack([](Track& t) { t.transpose += 5; })});
    values.push_back({"fine", onTrack([](Track& t) { t.fine += 40; })});
    values.push_back({"attack", onTrack([](Track& t) { t.attack = 0.3f; })});
    values.push_back({"decay", onTrack([](Track& t) { t.decay = 2.5f; })});
    values.push_back({"cutoff", onTrack([](Track& t) { t.cutoff = 500; })});
    values.push_back({"drumPitch", onTrack([](Track& t) { t.drumPitch[4] += 6; })});
    // Counts the changes that left the signature alone, for the last check.
    int same = 0;
    for (const Value& value : values) {
        *m = *base;
        track = kept;
        value.change();
        // A moved signature makes the renderer redraw, so such a change can't leave old pixels
        // behind and needs no drawing here. Only the others are painted and compared.
        if (pictureSignature(state) != signature) continue;
        ++same;
        s.paint(state, drawn);
        EXPECT_EQ(std::memcmp(drawn.data(), expected.data(), kScreenBytes), 0)
            << GetParam().name << ": " << value.name << " changes the pixels but not the signature";
    }
    track = kept;
    // At least one change must have moved the signature. If none did, the state would not be
    // reading the working copy and all the comparisons above would prove nothing.
    EXPECT_LT(same, static_cast<int>(values.size())) << "the perturbations reach the picture";
}

// Runs the three tests for each of the 19 kinds, 57 in all, and names each case after its kind, so
// one picture can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(EveryKind, SignatureMotion, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace signature_motion_test
}  // namespace kelvo::display
