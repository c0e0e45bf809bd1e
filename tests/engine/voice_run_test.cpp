// A voice over a run of frames gives, frame for frame, what the frame-by-frame voice gives.
#include "engine/voices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/drum_voice.h"
#include "engine/dsp.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/oscillators_organ.h"
#include "engine/voice_params.h"
#include "engine/voice_render.h"
#include "engine_harness.h"
#include "model/targets.h"

namespace kelvo {
namespace voice_run_test {

// Two engines given the same Project and the same key; one renders frame by frame, the other in runs.
struct Pair {
    std::unique_ptr<Engine> frames = std::make_unique<Engine>(48000);
    std::unique_ptr<Engine> runs = std::make_unique<Engine>(48000);

    void submit(const Project& song) {
        for (Engine* e : {frames.get(), runs.get()}) {
            ASSERT_TRUE(e->submitProject(song));
            test::Renderer(*e, 64).drain();
            EngineState& s = e->state();
            for (int k = 0; k < 4; ++k) s.playback[0].engine[k] = s.project().tracks[0].engineParams[k];
        }
    }
    static Track& track(Engine& e) { return e.state().projects[e.state().activeSlot].tracks[0]; }
    static Voice* newest(Engine& e) {
        Voice* best = nullptr;
        for (Voice& v : e.state().voices)
            if (v.active && v.track == 0 && (best == nullptr || v.serial > best->serial)) best = &v;
        return best;
    }
};

struct Case {
    std::string name;
    std::function<void(Track&)> set;
    bool movingEngine = false;            // the engine values move each frame, as a Lane's would
    bool drift = false;                   // the LFO offsets move each frame
    std::function<void(Track&)> playing;  // values no Project holds, set on the playing Track
    int legatoRun = -1;                   // before this run a legato key of another velocity comes
    // Moving engine values that hold the voice's own for this many frames, their smoothing at
    // rest, a NaN and a -0 among them, before they move.
    int restFrames = 0;
    // With the moving engine values, automation on CUTOFF and LEVEL moving too, listed as the
    // render loop lists an engine-driven track: each engine lane's automation, then its value.
    bool automation = false;
    std::function<void(Voice&)> voice;  // set on both voices after the key
    // Before this run the transport plays and the voice becomes a sequenced note whose end comes
    // at song position `noteEnd`: the run's frame 16 (its step phases go 0.01 a frame) unless set.
    int noteEndRun = -1;
    double noteEnd = 0.155;
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs of these lengths, over and over: control updates fall at every place in a run.
constexpr int kLengths[] = {32, 7, 1, 19, 32, 3, 16, 32, 11};

// Track 0 engine-driven with automation on CUTOFF and LEVEL, its moving values listed in `runs`
// as the render loop lists them: each engine lane's automation, then its value, then the two
// lanes. Returns the same values' addresses in `reference`, which sets them all at every frame.
std::vector<float*> listAutomation(EngineState& runs, EngineState& reference) {
    std::vector<float*> at;
    const auto move = [&](auto member, int index) {
        runs.run.value[at.size()] = &(runs.playback[0].*member)[std::size_t(index)];
        at.push_back(&(reference.playback[0].*member)[std::size_t(index)]);
    };
    for (int j = 0; j < 4; ++j) {
        move(&TrackPlayback::automation, j);
        move(&TrackPlayback::engine, j);
    }
    move(&TrackPlayback::automation, int(automation::TrackTarget::CUTOFF));
    move(&TrackPlayback::automation, int(automation::TrackTarget::LEVEL));
    runs.run.firstValue.fill(0);
    for (int t = 1; t <= kMaxTracks + 1; ++t) runs.run.firstValue[t] = std::int16_t(at.size());
    return at;
}

// Frame k of run r in listAutomation's list, the engine values given.
void automationAt(RunScratch& run, int k, int r, const std::array<float, 4>& engine) {
    for (int j = 0; j < 4; ++j) {
        run.values[k][2 * j] = 0.2f + 0.03f * float((r * 5 + k + j) % 11);
        run.values[k][2 * j + 1] = engine[std::size_t(j)];
    }
    run.values[k][8] = 0.15f + 0.04f * float((r * 3 + k) % 17);  // CUTOFF
    run.values[k][9] = 0.5f + 0.02f * float((r + k) % 9);          // LEVEL
}

void expectSameFrames(const Case& c) {
    SCOPED_TRACE(c.name);
    auto song = test::songOf(64);
    c.set(song->tracks[0]);
    Pair pair;
    pair.submit(*song);
    if (c.playing) {
        c.playing(Pair::track(*pair.frames));
        c.playing(Pair::track(*pair.runs));
    }
    keyDown(pair.frames->state(), 0, 57, 100);
    keyDown(pair.runs->state(), 0, 57, 100);
    Voice* a = Pair::newest(*pair.frames);
    Voice* b = Pair::newest(*pair.runs);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    if (c.voice) {
        c.voice(*a);
        c.voice(*b);
    }

    EngineState& sa = pair.frames->state();
    EngineState& sb = pair.runs->state();
    RunScratch& run = sb.run;
    run.firstValue.fill(0);
    // The moving values in each engine: the reference sets them all at every frame.
    std::vector<float*> movingA;
    if (c.automation) {
        movingA = listAutomation(sb, sa);
    } else if (c.movingEngine) {
        for (int j = 0; j < 4; ++j) {
            run.value[j] = &sb.playback[0].engine[j];
            movingA.push_back(&sa.playback[0].engine[j]);
        }
        for (int t = 1; t <= kMaxTracks + 1; ++t) run.firstValue[t] = 4;
    }
    run.lfoDrift = c.drift;

    std::uint64_t frame = 1000;
    int rendered = 0;
    for (int r = 0; r < 40 && a->active; ++r) {
        const int n = kLengths[r % std::size(kLengths)];
        if (r == 20) {
            // The key lifts between two runs; the release ends the voice inside a later one.
            keyUp(sa, 0, 57);
            keyUp(sb, 0, 57);
        }
        if (r == c.noteEndRun) {
            for (EngineState* e : {&sa, &sb}) {
                e->transport.playing = true;
                e->transport.stepCount = 0;
            }
            for (Voice* v : {a, b}) {
                v->keyHeld = false;
                v->endTime = c.noteEnd;
            }
        }
        if (r == c.legatoRun) {
            // The velocity glides to the new key's from the run's first frame.
            keyDown(sa, 0, 60, 30);
            keyDown(sb, 0, 60, 30);
        }
        if (r == 8) {
            // A kind change cross-fades from the first frame of a run.
            Pair::track(*pair.frames).engine = (Pair::track(*pair.frames).engine + 1) % kSynthKindCount;
            Pair::track(*pair.runs).engine = Pair::track(*pair.frames).engine;
        }
        std::array<float, kRunFrames> midA{}, sideA{}, midB{}, sideB{};
        int endA = 0;
        for (int k = 0; k < n; ++k) {
            run.frames[k] = frame + std::uint64_t(k);
            run.stepPhase[k] = 0.01 * k;
            const float value = 0.38f + 0.02f * float((r * 7 + k) % 13);
            std::array<float, 4> engine;
            for (int j = 0; j < 4; ++j) engine[std::size_t(j)] = value + 0.05f * float(j);
            if (frame + std::uint64_t(k) < 1000 + std::uint64_t(c.restFrames)) {
                // The Track's values as the voice took them, the NaN aiming where 0.5 does and the
                // -0 where 0 does.
                for (int j = 0; j < 4; ++j) engine[std::size_t(j)] = song->tracks[0].engineParams[j];
                engine[0] = std::numeric_limits<float>::quiet_NaN();
                engine[3] = -0.0f;
            }
            if (c.automation) {
                automationAt(run, k, r, engine);
            } else {
                for (int j = 0; j < 4; ++j) run.values[k][j] = engine[std::size_t(j)];
            }
            run.lfoOffset[k][0] = {0.001 * (r * 32 + k), -0.002 * (r * 32 + k)};
        }
        for (int k = 0; k < n && a->active; ++k) {
            sa.transport.frames = run.frames[k];
            sa.transport.stepPhase = run.stepPhase[k];
            for (std::size_t j = 0; j < movingA.size(); ++j) *movingA[j] = run.values[k][j];
            if (c.drift) sa.lfoOffset[0] = run.lfoOffset[k][0];
            renderVoice(sa, *a, midA[k], sideA[k]);
            endA = k + 1;
        }
        const int endB = renderVoiceRun(sb, *b, n, midB.data(), sideB.data());
        ASSERT_EQ(endB, endA) << "run " << r;
        for (int k = 0; k < endA; ++k) {
            ASSERT_TRUE(sameBits(midA[k], midB[k]) && sameBits(sideA[k], sideB[k]))
                << "run " << r << " frame " << k << ": " << midA[k] << " " << midB[k];
        }
        ASSERT_EQ(a->active, b->active);
        rendered += endA;
        frame += std::uint64_t(n);
    }
    EXPECT_GT(rendered, 0);
    EXPECT_EQ(std::memcmp(static_cast<const VoiceCore*>(a), static_cast<const VoiceCore*>(b), sizeof(VoiceCore)), 0)
        << "the voices end in the same state";
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const auto add = [&all](std::string name, std::function<void(Track&)> set, bool moving = false, bool drift = false,
                            std::function<void(Track&)> playing = nullptr, int legatoRun = -1) {
        Case c;
        c.name = std::move(name);
        c.set = std::move(set);
        c.movingEngine = moving;
        c.drift = drift;
        c.playing = std::move(playing);
        c.legatoRun = legatoRun;
        all.push_back(std::move(c));
    };
    const char* filters[] = {"ladder", "lowpass", "highpass", "bandpass", "notch"};
    for (int kind = 0; kind < kSynthKindCount; ++kind) {
        for (int filter : {0, 1, 3}) {
            add("kind " + std::to_string(kind) + " " + filters[filter], [kind, filter](Track& t) {
                t.engine = std::uint8_t(kind);
                t.filterType = std::uint8_t(filter);
                t.release = 0.02f;
                t.lfoDepth = 0.4f;
                t.lfoTarget = std::uint8_t(LfoTarget::CUTOFF);
            });
        }
    }
    add(
        "drive velocity amp and brightness with moving engine values",
        [](Track& t) {
            t.engine = std::uint8_t(SynthKind::ANALOG);
            t.filterDrive = 0.6f;
            t.velocityAmp = 0.4f;
            t.velocityBrightness = 0.5f;
            t.keyTrack = 0.7f;
            t.transpose = 3;
            t.subLevel = 0.3f;
            t.noiseMix = 0.2f;
            t.oscLevel = 0.8f;
            t.release = 0.02f;
        },
        true);
    // An ANALOG frame without a control update sets only the engine values and the counters:
    // the automation and the LFO offsets it leaves stale must reach every control update.
    add(
        "automation moving with the engine values and drifting LFOs",
        [](Track& t) {
            t.engine = std::uint8_t(SynthKind::ANALOG);
            t.lfoDepth = 0.4f;
            t.lfoRate = 0.6f;
            t.lfoTarget = std::uint8_t(LfoTarget::CUTOFF);
            t.lfo2Depth = 0.3f;
            t.lfo2Target = std::uint8_t(LfoTarget::ENGINE1);
            t.velocityAmp = 0.5f;
            t.velocityBrightness = 0.4f;
            t.release = 0.02f;
        },
        true, true);
    all.back().automation = true;
    // So do the frames of the other kinds whose oscillators read no moving value (ORGAN's read the
    // counters at every frame), in runs plain (no VELOCITY AMP) and not.
    for (int kind = 1; kind <= int(SynthKind::RIFT); ++kind) {
        for (const bool plain : {true, false}) {
            add(
                "automation moving with the engine values and drifting LFOs, kind " + std::to_string(kind) +
                    (plain ? " plain" : ""),
                [kind, plain](Track& t) {
                    t.engine = std::uint8_t(kind);
                    t.lfoDepth = 0.4f;
                    t.lfoRate = 0.6f;
                    t.lfoTarget = std::uint8_t(LfoTarget::CUTOFF);
                    t.lfo2Depth = 0.3f;
                    t.lfo2Target = std::uint8_t(LfoTarget::ENGINE1);
                    if (!plain) t.velocityAmp = 0.5f;
                    t.release = 0.02f;
                },
                true, true);
            all.back().automation = true;
        }
    }
    // The pitch factor comes to rest at a run's first control update, before any frame of the run
    // made the frequency's inputs.
    for (int kind : {int(SynthKind::ANALOG), int(SynthKind::FM)}) {
        add("pitch factor resting from the first update, kind " + std::to_string(kind), [kind](Track& t) {
            t.engine = std::uint8_t(kind);
            t.transpose = 2;
            t.fine = 7;
            t.release = 0.02f;
        });
        all.back().voice = [](Voice& v) { v.pitchFactorTarget = 1.5f; };
    }
    add(
        "mono track with drifting LFOs on pitch and pan",
        [](Track& t) {
            t.engine = std::uint8_t(SynthKind::FM);
            t.voiceMode = std::uint8_t(VoiceMode::LEGATO);
            t.lfoDepth = 0.5f;
            t.lfoTarget = std::uint8_t(LfoTarget::PITCH);
            t.lfo2Depth = 0.7f;
            t.lfo2Target = std::uint8_t(LfoTarget::PAN);
            t.release = 0.02f;
        },
        true, true);
    // The smoothings a run skips while they rest: moved by a control update, by a pitch envelope
    // that dies away, by a legato key's velocity, and back at rest.
    add("amp LFO and pitch envelope", [](Track& t) {
        t.engine = std::uint8_t(SynthKind::ANALOG);
        t.lfoDepth = 0.3f;
        t.lfoTarget = std::uint8_t(LfoTarget::AMP);
        t.pitchEnvAmount = 5;
        t.pitchEnvTime = 0.002f;
        t.release = 0.02f;
    });
    // What a run makes once from its Track: the three envelopes' sustains and ANALOG's settings.
    add("filter and timbre envelopes with sustains, synced second oscillator", [](Track& t) {
        t.engine = std::uint8_t(SynthKind::ANALOG);
        t.analogMode = 1;
        t.oscBLevel = 0.6f;
        t.oscBShape = 0.3f;
        t.sustain = 0.4f;
        t.decay = 0.01f;
        t.filterAdsr = 1;
        t.filterAttack = 0.002f;
        t.filterSustain = 0.35f;
        t.filterEnv = 0.5f;
        t.timbreAmount = 0.4f;
        t.timbreTarget = 1;
        t.timbreSustain = 0.25f;
        t.release = 0.02f;
    });
    // Engine values whose smoothing rests until they move inside a run, an LFO moving an offset at
    // each control update, and (resting longer) a timbre lane whose envelope decays to its sustain.
    for (const int rest : {45, 230}) {
        add(
            "engine values resting " + std::to_string(rest) + " frames", [rest](Track& t) {
                t.engine = std::uint8_t(SynthKind::ANALOG);
                t.engineParams = {0.5f, 0.3f, 0.7f, 0.0f};
                t.lfoDepth = 0.3f;
                t.lfoRate = 0.5f;
                t.lfoTarget = std::uint8_t(LfoTarget::ENGINE2);
                if (rest > 100) {
                    t.timbreAmount = 0.3f;
                    t.timbreTarget = 3;
                    t.timbreAttack = 0.001f;
                    t.timbreSustain = 1;  // held from the attack's end
                }
                t.release = 0.02f;
            },
            true);
        all.back().restFrames = rest;
    }
    // A timbre lift of +0 that a run keeps while the envelope stays finite and not negative: TIMBRE
    // AMOUNT +0, -0 or not 0, over an idle envelope set negative or infinite (a lift of -0 or NaN)
    // or left to run its course.
    for (const float amount : {0.0f, -0.0f, 0.5f}) {
        for (const float env : {-1.0f, 0.2f, -0.1f, std::numeric_limits<float>::infinity()}) {
            add("timbre amount " + std::to_string(amount) + ", envelope " +
                    (env == -1.0f ? std::string("running") : "idle at " + std::to_string(env)),
                [amount](Track& t) {
                    t.engine = std::uint8_t(SynthKind::ANALOG);
                    t.engineParams = {0.5f, 0.3f, 0.7f, 0.2f};
                    t.timbreAmount = amount;
                    t.timbreTarget = 1;
                    t.timbreSustain = 0.5f;
                    t.release = 0.02f;
                });
            if (env != -1.0f)
                all.back().voice = [env](Voice& v) {
                    v.timbreEnv = env;
                    v.timbreStage = EnvStage::IDLE;
                };
        }
    }
    // ANALOG frames made ahead while the input holds, with the velocity brightness's sines made
    // beside them; then the engine values move, and the frames made ahead must give way.
    add(
        "frames made ahead with their sines, then moving engine values", [](Track& t) {
            t.engine = std::uint8_t(SynthKind::ANALOG);
            t.engineParams = {0.5f, 0.6f, 0.3f, 0.0f};  // the NaN played where E1 stands
            t.velocityBrightness = 0.6f;
            t.release = 0.02f;
        },
        true);
    all.back().restFrames = 90;
    // A note's end due inside a run of frames that take no smoothing, glide, click nor
    // cross-fade: the release starts there, past the attack, and goes on over such frames.
    // (A click would still sound at the note's end.)
    for (int kind = 0; kind <= int(SynthKind::RIFT); ++kind) {
        add("note end due inside a run, kind " + std::to_string(kind), [kind](Track& t) {
            t.engine = std::uint8_t(kind);
            t.filterAdsr = 1;
            t.filterSustain = 0.4f;
            t.timbreAmount = 0.3f;
            t.timbreTarget = 2;
            t.attack = 0.001f;
            t.sustain = 0.01f;
            t.decay = 0.01f;
            t.release = 0.01f;
        });
        all.back().noteEndRun = 7;
    }
    // ANALOG's frames between control updates take their release test from the run's step phases:
    // the note's end at frames of a run of 32 on either side of its updates, over steady frames
    // and frames whose velocity still glides.
    for (const double end : {0.005, 0.035, 0.085, 0.145, 0.165, 0.225, 0.305}) {
        for (const bool steady : {true, false}) {
            add("ANALOG note end at " + std::to_string(end) + (steady ? ", steady" : ", gliding velocity"),
                [steady](Track& t) {
                    t.engine = std::uint8_t(SynthKind::ANALOG);
                    t.attack = 0.001f;
                    t.sustain = 0.3f;
                    t.decay = steady ? 0.01f : 0.3f;
                    t.release = 0.01f;
                });
            all.back().noteEndRun = 7;
            all.back().noteEnd = end;
            if (!steady) all.back().voice = [](Voice& v) { v.targetVelocity = 0.2f; };
        }
    }
    // A vibrato's pitch factor moving over frames that otherwise take no smoothing.
    for (int kind : {int(SynthKind::ANALOG), int(SynthKind::FM)}) {
        add("vibrato with the gain and pan at rest, kind " + std::to_string(kind), [kind](Track& t) {
            t.engine = std::uint8_t(kind);
            t.attack = 0.001f;
            t.lfoDepth = 0.3f;
            t.lfoRate = 6;
            t.lfoTarget = std::uint8_t(LfoTarget::PITCH);
            t.release = 0.02f;
        });
    }
    // Noise over frames that take no smoothing: a run holds whether it sounds from one control
    // update to the next, the first of them moving it from what the voice held.
    for (int kind : {int(SynthKind::ANALOG), int(SynthKind::FM), int(SynthKind::TINE), int(SynthKind::SWARM)}) {
        add("noise over frames at rest, kind " + std::to_string(kind), [kind](Track& t) {
            t.engine = std::uint8_t(kind);
            t.attack = 0.001f;
            t.noiseMix = 0.3f;
            t.velocityBrightness = 0.4f;
            t.release = 0.02f;
        });
        all.back().voice = [](Voice& v) { v.noiseMix = 0; };
    }
    // An ANALOG run draws its noise ahead up to the next control update: a click draws from the
    // same state while it sounds (here it fades out within the ANALOG runs), and the runs end
    // between the draws, by their lengths and by the release.
    add("noise drawn ahead with a click fading out", [](Track& t) {
        t.engine = std::uint8_t(SynthKind::ANALOG);
        t.noiseMix = 0.3f;
        t.click = 0.5f;
        t.release = 0.02f;
    });
    all.back().voice = [](Voice& v) { v.clickLevel = 2e-4f; };
    add("noise drawn ahead with a click all through", [](Track& t) {
        t.engine = std::uint8_t(SynthKind::ANALOG);
        t.noiseMix = 0.3f;
        t.click = 0.5f;
        t.release = 0.02f;
    });
    all.back().noteEndRun = 5;
    // Drifting LFOs on a track with no moving value: its frames see more than the counters.
    add(
        "drifting LFOs without moving values",
        [](Track& t) {
            t.engine = std::uint8_t(SynthKind::TINE);
            t.lfoDepth = 0.4f;
            t.lfoRate = 0.6f;
            t.lfoTarget = std::uint8_t(LfoTarget::CUTOFF);
            t.release = 0.02f;
        },
        false, true);
    add(
        "legato key of another velocity",
        [](Track& t) {
            t.engine = std::uint8_t(SynthKind::TINE);
            t.voiceMode = std::uint8_t(VoiceMode::LEGATO);
            t.glideSeconds = 0.001f;
            t.release = 0.02f;
        },
        false, false, nullptr, 12);
    // Each kind's runs that are not plain ones, by what a plain run has not: OSC LEVEL and SUB,
    // VELOCITY AMP, a mono velocity gliding to a legato key's.
    for (int kind = 0; kind < kSynthKindCount; ++kind) {
        const std::string name = " kind " + std::to_string(kind);
        add("osc level and sub" + name, [kind](Track& t) {
            t.engine = std::uint8_t(kind);
            t.oscLevel = 0.7f;
            t.subLevel = 0.3f;
            t.release = 0.02f;
        });
        add("velocity amp" + name, [kind](Track& t) {
            t.engine = std::uint8_t(kind);
            t.velocityAmp = 0.5f;
            t.release = 0.02f;
        });
        add(
            "legato velocity" + name,
            [kind](Track& t) {
                t.engine = std::uint8_t(kind);
                t.voiceMode = std::uint8_t(VoiceMode::LEGATO);
                t.release = 0.02f;
            },
            false, false, nullptr, 5);
        // A click that falls silent inside a run: the runs up to it take its steps, those after it
        // are clean ones, plain (bare, and with OSC LEVEL) and not (VELOCITY AMP); the kind change
        // at run 8 cross-fades into the next runs.
        for (int plain = 0; plain < 3; ++plain) {
            add(std::string(plain == 0 ? "click falling silent" : plain == 1 ? "osc level click falling silent"
                                                                              : "velocity amp click falling silent") +
                    name,
                [kind, plain](Track& t) {
                    t.engine = std::uint8_t(kind);
                    t.click = 0.5f;
                    if (plain == 1) t.oscLevel = 0.7f;
                    if (plain == 2) t.velocityAmp = 0.5f;
                    t.release = 0.02f;
                });
            all.back().voice = [](Voice& v) { v.clickLevel = 2e-3f; };
        }
    }
    add(
        "a stored kind above SAMPLER", [](Track& t) { t.release = 0.02f; }, false, false,
        [](Track& t) { t.engine = std::uint8_t(kSynthKindCount + 2); });
    return all;
}

struct VoiceRun : ::testing::TestWithParam<int> {};

TEST_P(VoiceRun, MatchesTheFrameByFrameVoice) { expectSameFrames(cases()[std::size_t(GetParam())]); }

INSTANTIATE_TEST_SUITE_P(Cases, VoiceRun, ::testing::Range(0, int(cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = cases()[std::size_t(info.param)].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A followed voice's run keeps its trace, the voice as it stands after each frame, over frames
// past the attack that take no control update nor release (steady ones) and the frames that end
// them: a control update, a Note's end due (at frames 4, 9 and 17 of a run of 19), a key lift,
// the voice's own end in its release, the run's end. The reference renders frame by frame.
struct TraceWriteCase {
    std::string name;
    SynthKind kind;
    double noteEnd;  // the Note's end from run 3 on a playing transport; below 0 a key lift before run 6
};

void expectTraceWritten(const TraceWriteCase& c) {
    SCOPED_TRACE(c.name);
    auto song = test::songOf(64);
    Track& t = song->tracks[0];
    t.engine = std::uint8_t(c.kind);
    t.attack = 0.001f;
    t.decay = 0.01f;
    t.sustain = 0.3f;
    t.release = 0.01f;
    t.filterAdsr = 1;
    t.filterSustain = 0.4f;
    Pair pair;
    pair.submit(*song);
    keyDown(pair.frames->state(), 0, 57, 100);
    keyDown(pair.runs->state(), 0, 57, 100);
    Voice* a = Pair::newest(*pair.frames);
    Voice* b = Pair::newest(*pair.runs);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EngineState& sa = pair.frames->state();
    EngineState& sb = pair.runs->state();
    RunScratch& run = sb.run;
    run.firstValue.fill(0);
    run.lfoDrift = false;
    const auto standing = [](const Voice& v) {
        return FollowedFrame{.frequency = v.frequency,
                             .active = v.active,
                             .keyHeld = v.keyHeld,
                             .released = v.released,
                             .oneShotReleased = v.oneShotReleased};
    };
    std::uint64_t frame = 1000;
    int rendered = 0;
    for (int r = 0; r < 60 && a->active; ++r) {
        const int n = kLengths[r % std::size(kLengths)];
        if (c.noteEnd >= 0 && r == 3) {
            for (EngineState* e : {&sa, &sb}) {
                e->transport.playing = true;
                e->transport.stepCount = 0;
            }
            for (Voice* v : {a, b}) {
                v->keyHeld = false;
                v->endTime = c.noteEnd;
            }
        }
        if (c.noteEnd < 0 && r == 6) {
            keyUp(sa, 0, 57);
            keyUp(sb, 0, 57);
        }
        for (int k = 0; k < n; ++k) {
            run.frames[k] = frame + std::uint64_t(k);
            run.stepPhase[k] = 0.01 * k;
        }
        std::array<float, kRunFrames> midA{}, sideA{}, midB{}, sideB{};
        FollowTrace expected;
        expected[0] = standing(*a);
        int endA = 0;
        for (int k = 0; k < n && a->active; ++k) {
            sa.transport.frames = run.frames[k];
            sa.transport.stepPhase = run.stepPhase[k];
            renderVoice(sa, *a, midA[k], sideA[k]);
            expected[std::size_t(k + 1)] = standing(*a);
            endA = k + 1;
        }
        FollowTrace trace;
        const int endB = renderVoiceRun(sb, *b, n, midB.data(), sideB.data(), &trace);
        ASSERT_EQ(endB, endA) << "run " << r;
        for (int k = 0; k < endA; ++k) {
            ASSERT_TRUE(sameBits(midA[k], midB[k]) && sameBits(sideA[k], sideB[k]))
                << "run " << r << " frame " << k << ": " << midA[k] << " " << midB[k];
        }
        for (int k = 0; k <= endA; ++k)
            ASSERT_EQ(std::memcmp(&trace[std::size_t(k)], &expected[std::size_t(k)], sizeof(FollowedFrame)), 0)
                << "run " << r << " trace after frame " << k - 1;
        rendered += endA;
        frame += std::uint64_t(n);
    }
    EXPECT_GT(rendered, 100);
    EXPECT_FALSE(a->active) << "the voice ends within the render";
    EXPECT_EQ(std::memcmp(static_cast<const VoiceCore*>(a), static_cast<const VoiceCore*>(b), sizeof(VoiceCore)), 0)
        << "the voices end in the same state";
}

const std::vector<TraceWriteCase>& traceWriteCases() {
    static const std::vector<TraceWriteCase> all = [] {
        std::vector<TraceWriteCase> made;
        const std::pair<const char*, double> ends[] = {
            {"key_lift", -1}, {"end_at_frame_4", 0.035}, {"end_at_frame_9", 0.085}, {"end_at_frame_17", 0.165}};
        for (const SynthKind kind : {SynthKind::ANALOG, SynthKind::FM, SynthKind::ORGAN, SynthKind::TINE})
            for (const auto& [name, end] : ends)
                made.push_back({std::string(name) + "_kind_" + std::to_string(int(kind)), kind, end});
        return made;
    }();
    return all;
}

struct TraceWrite : ::testing::TestWithParam<int> {};

TEST_P(TraceWrite, IsTheVoiceAfterEachFrame) { expectTraceWritten(traceWriteCases()[std::size_t(GetParam())]); }

INSTANTIATE_TEST_SUITE_P(Cases, TraceWrite, ::testing::Range(0, int(traceWriteCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return traceWriteCases()[std::size_t(info.param)].name;
                         });

// A Pad over runs gives the frame-by-frame voice's bits, starting on a cross-fade from the voice
// it took. An infinite level on the playing Track (no Project holds one) for every third run
// blows that run's frames, the cross-fade's last ones and the plain ones after them in one run
// too: each blown frame is silent, in runs as frame by frame.
TEST(PadRun, BlownFramesGoSilentAsFrameByFrame) {
    auto song = test::songOf(64);
    song->tracks[0].kind = std::uint8_t(TrackKind::DRUMS);
    song->tracks[0].drumModel[0] = std::uint8_t(DrumModel::OPEN_HAT);
    song->tracks[0].drumDecay[0] = 0.6f;
    Pair pair;
    pair.submit(*song);
    std::array<Voice*, 2> voices{};
    for (int e = 0; e < 2; ++e) {
        Engine& engine = e == 0 ? *pair.frames : *pair.runs;
        playNote(engine.state(), 0, test::noteOf(0, 100), false, 0);
        Voice* v = Pair::newest(engine);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(v->padVoice);
        // Four frames of the fade reach run 1 (the runs go 32, 7, ...), which blows.
        v->crossFade = 36;
        v->midResidual = 0.25f;
        v->sideResidual = -0.125f;
        voices[std::size_t(e)] = v;
    }
    Voice& a = *voices[0];
    Voice& b = *voices[1];
    EngineState& sa = pair.frames->state();
    EngineState& sb = pair.runs->state();
    std::uint64_t frame = sb.transport.frames;
    int silent = 0, sounding = 0;
    for (int r = 0; r < 400 && a.active; ++r) {
        const int n = kLengths[std::size_t(r) % std::size(kLengths)];
        const float level = r % 3 == 1 ? std::numeric_limits<float>::infinity() : 0.9f;
        Pair::track(*pair.frames).drumLevel[0] = Pair::track(*pair.runs).drumLevel[0] = level;
        RunScratch& run = sb.run;
        for (int k = 0; k < n; ++k) {
            run.frames[k] = frame + std::uint64_t(k);
            run.stepPhase[k] = 0;
        }
        std::array<float, kRunFrames> midA{}, sideA{}, midB{}, sideB{};
        int endA = 0;
        for (int k = 0; k < n && a.active; ++k) {
            sa.transport.frames = run.frames[k];
            renderVoice(sa, a, midA[k], sideA[k]);
            endA = k + 1;
        }
        const int endB = renderVoiceRun(sb, b, n, midB.data(), sideB.data());
        ASSERT_EQ(endB, endA) << "run " << r;
        for (int k = 0; k < endA; ++k) {
            ASSERT_TRUE(sameBits(midA[k], midB[k]) && sameBits(sideA[k], sideB[k]))
                << "run " << r << " frame " << k << ": " << midA[k] << " " << midB[k];
            if (std::isinf(level)) silent += midA[k] == 0 && sideA[k] == 0 ? 1 : 0;
            else sounding += midA[k] != 0 ? 1 : 0;
        }
        ASSERT_EQ(a.active, b.active);
        frame += std::uint64_t(n);
    }
    EXPECT_GT(silent, 100) << "the blown runs' frames";
    EXPECT_GT(sounding, 100) << "the others'";
}

// An ORGAN voice held long enough for its click to fade, so its frames are made ahead in batches
// and handed out, with its engine values at rest and then moved inside a run and a batch (or the
// Track's held), and a legato key whose velocity glides, moving Q frame by frame, later on:
// its runs, whose frames on held inputs take the batch's frames on its count alone, give the
// frame-by-frame voice's bits, and many frames are handed out.
TEST(OrganRun, HandsOutItsFramesAsFrameByFrame) {
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving engine values" : "the Track's engine values");
        auto song = test::songOf(64);
        Track& t = song->tracks[0];
        t.engine = std::uint8_t(SynthKind::ORGAN);
        t.voiceMode = std::uint8_t(VoiceMode::LEGATO);
        t.velocityBrightness = 0.5f;
        t.release = 0.02f;
        Pair pair;
        pair.submit(*song);
        EngineState& sa = pair.frames->state();
        EngineState& sb = pair.runs->state();
        keyDown(sa, 0, 57, 100);
        keyDown(sb, 0, 57, 100);
        Voice* a = Pair::newest(*pair.frames);
        Voice* b = Pair::newest(*pair.runs);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        RunScratch& run = sb.run;
        run.firstValue.fill(0);
        if (moving) {
            for (int j = 0; j < 4; ++j) run.value[j] = &sb.playback[0].engine[j];
            for (int k = 1; k <= kMaxTracks + 1; ++k) run.firstValue[k] = 4;
        }
        std::uint64_t frame = 1000;
        int handedOut = 0;
        for (int r = 0; r < 560 && a->active; ++r) {
            const int n = kLengths[r % std::size(kLengths)];
            if (r == 400) {
                keyDown(sa, 0, 60, 30);
                keyDown(sb, 0, 60, 30);
            }
            if (r == 540) {
                keyUp(sa, 0, 60);
                keyUp(sb, 0, 60);
            }
            for (int k = 0; k < n; ++k) {
                run.frames[k] = frame + std::uint64_t(k);
                run.stepPhase[k] = 0.01 * k;
                // The Track's values as the voice took them, at rest, then a step inside a run and
                // a batch, and a step at every frame from a little later.
                const std::uint64_t at = frame + std::uint64_t(k) - 1000;
                for (int j = 0; j < 4; ++j) {
                    const float value = song->tracks[0].engineParams[std::size_t(j)];
                    run.values[k][j] = at < 5003 ? value : at < 5500 ? value * 0.75f : value * 0.75f + 1e-4f * float(at % 7);
                }
            }
            std::array<float, kRunFrames> midA{}, sideA{}, midB{}, sideB{};
            int endA = 0;
            for (int k = 0; k < n && a->active; ++k) {
                sa.transport.frames = run.frames[k];
                sa.transport.stepPhase = run.stepPhase[k];
                if (moving)
                    for (int j = 0; j < 4; ++j) sa.playback[0].engine[j] = run.values[k][j];
                renderVoice(sa, *a, midA[k], sideA[k]);
                endA = k + 1;
            }
            const std::int32_t nextBefore = scratchOf<OrganState>(b->engine).next;
            const int endB = renderVoiceRun(sb, *b, n, midB.data(), sideB.data());
            const std::int32_t nextAfter = scratchOf<OrganState>(b->engine).next;
            if (nextAfter > nextBefore) handedOut += nextAfter - nextBefore;
            ASSERT_EQ(endB, endA) << "run " << r;
            for (int k = 0; k < endA; ++k) {
                ASSERT_TRUE(sameBits(midA[k], midB[k]) && sameBits(sideA[k], sideB[k]))
                    << "run " << r << " frame " << k << ": " << midA[k] << " " << midB[k];
            }
            ASSERT_EQ(a->active, b->active);
            frame += std::uint64_t(n);
        }
        EXPECT_GT(handedOut, 1000);
        EXPECT_EQ(std::memcmp(static_cast<const VoiceCore*>(a), static_cast<const VoiceCore*>(b), sizeof(VoiceCore)), 0)
            << "the voices end in the same state";
    }
}

// A unison member over runs, following a parent whose frames move what the member reads: the
// parent releases, takes its key back, glides and ends by itself on frames inside runs. The runs
// follow the trace; the reference sets the parent to each frame's values and renders frame by frame.
struct TraceCase {
    std::string name;
    SynthKind kind;
    int release, retake, glide, end;  // frames of the events, -1 for none
    int velocityRun = -1;             // before this run the parent takes another target velocity
    bool automation = false;          // listAutomation's values move, the LFO offsets drift
    // From this frame the parent holds no key, unreleased: a sequenced note. From the run
    // `noteEndRun` the transport plays and the note's end comes at each run's frame 16 (its step
    // phases go 0.01 a frame): the member's own frames release it, the trace takes it back.
    int keyLift = -1, noteEndRun = -1;
    // The member glides from the run that starts at the parent's end, which its following never
    // takes: it sees the parent gone.
    bool memberGlides = false;
    // Before this run the parent's voice is another note's: the member follows it no more and
    // releases, the trace moving on as it did.
    int replacedRun = -1;
};

// `after`: the member runs are told that the trace shows the parent after its own frame, as the
// render loop tells them where the parent comes first in the pool (their plain runs need it).
void expectMemberFollows(const TraceCase& c, bool after = false) {
    SCOPED_TRACE(c.name);
    auto song = test::songOf(64);
    song->tracks[0].engine = std::uint8_t(c.kind);
    song->tracks[0].unison = 3;
    song->tracks[0].release = 0.01f;
    Pair pair;
    pair.submit(*song);
    keyDown(pair.frames->state(), 0, 57, 100);
    keyDown(pair.runs->state(), 0, 57, 100);
    EngineState& sa = pair.frames->state();
    EngineState& sb = pair.runs->state();
    const auto memberOf = [](EngineState& s) -> Voice* {
        for (Voice& v : s.voices)
            if (v.active && v.parent >= 0) return &v;
        return nullptr;
    };
    Voice* a = memberOf(sa);
    Voice* b = memberOf(sb);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    ASSERT_EQ(a->parent, b->parent);
    Voice& parentA = sa.voices[std::size_t(a->parent)];
    Voice& parentB = sb.voices[std::size_t(b->parent)];

    // The parent as it stands at every frame of the whole render.
    std::vector<FollowedFrame> trace(4000);
    FollowedFrame f{.frequency = parentA.frequency,
                    .active = true,
                    .keyHeld = parentA.keyHeld,
                    .released = false,
                    .oneShotReleased = false};
    for (int k = 0; k < int(trace.size()); ++k) {
        if (k == c.keyLift) f.keyHeld = false;
        if (k == c.release) f.keyHeld = false, f.released = true;
        if (k == c.retake) f.keyHeld = true, f.released = false;
        if (c.glide >= 0 && k >= c.glide && k < c.glide + 40) f.frequency *= 1.003f;
        if (k == c.end) f.active = false;
        trace[std::size_t(k)] = f;
    }

    RunScratch& run = sb.run;
    run.firstValue.fill(0);
    run.lfoDrift = c.automation;
    std::vector<float*> movingA;
    if (c.automation) movingA = listAutomation(sb, sa);
    int at = 0, rendered = 0;
    for (int r = 0; r < 60 && a->active; ++r) {
        const int n = kLengths[r % std::size(kLengths)];
        if (r == c.noteEndRun) {
            for (EngineState* e : {&sa, &sb}) {
                e->transport.playing = true;
                e->transport.stepCount = 0;
            }
            parentA.endTime = parentB.endTime = 0.155;
        }
        if (c.memberGlides && at == c.end) {
            for (Voice* v : {a, b}) {
                v->glideFrequency = v->frequency;
                v->glideRatio = 1.001;
                v->glideSamples = 90;
                v->targetFrequency = v->frequency * 1.2f;
            }
        }
        if (r == c.replacedRun) {
            parentA.serial += 1000;
            parentB.serial += 1000;
        }
        if (r == c.velocityRun) {
            // As a legato note path leaves it: the member takes it at its next frame.
            parentA.targetVelocity = 0.25f;
            sb.voices[std::size_t(b->parent)].targetVelocity = 0.25f;
        }
        std::array<float, kRunFrames> midA{}, sideA{}, midB{}, sideB{};
        for (int k = 0; k < n; ++k) {
            run.frames[k] = 1000 + std::uint64_t(at + k);
            run.stepPhase[k] = 0.01 * k;
            if (c.automation) {
                const float value = 0.4f + 0.03f * float((r * 7 + k) % 11);
                automationAt(run, k, r, {value, 0.6f - value, 0.5f, value * 0.5f});
                run.lfoOffset[k][0] = {0.001 * (at + k), -0.003 * (at + k)};
            }
        }
        int endA = 0;
        for (int k = 0; k < n && a->active; ++k) {
            const FollowedFrame& seen = trace[std::size_t(at + k)];
            parentA.frequency = seen.frequency;
            parentA.active = seen.active;
            parentA.keyHeld = seen.keyHeld;
            parentA.released = seen.released;
            parentA.oneShotReleased = seen.oneShotReleased;
            sa.transport.frames = run.frames[k];
            sa.transport.stepPhase = run.stepPhase[k];
            for (std::size_t j = 0; j < movingA.size(); ++j) *movingA[j] = run.values[k][j];
            if (c.automation) sa.lfoOffset[0] = run.lfoOffset[k][0];
            renderVoice(sa, *a, midA[k], sideA[k]);
            endA = k + 1;
        }
        const int endB =
            renderMemberRun(sb, *b, n, parentB, trace.data() + at, midB.data(), sideB.data(), nullptr, after);
        ASSERT_EQ(endB, endA) << "run " << r;
        for (int k = 0; k < endA; ++k) {
            ASSERT_TRUE(sameBits(midA[k], midB[k]) && sameBits(sideA[k], sideB[k]))
                << "run " << r << " frame " << at + k << ": " << midA[k] << " " << midB[k];
        }
        at += n;
        rendered += endA;
    }
    EXPECT_GT(rendered, 100);
    EXPECT_FALSE(a->active) << "the member ends within the render";
    EXPECT_EQ(std::memcmp(static_cast<const VoiceCore*>(a), static_cast<const VoiceCore*>(b), sizeof(VoiceCore)), 0)
        << "the members end in the same state";
}

const std::vector<TraceCase>& traceCases() {
    static const std::vector<TraceCase> all = {
        // Frames 40, 75, 150: inside runs of 32, 7 and 19 frames.
        {"release_retake_and_end", SynthKind::ANALOG, 40, 75, 100, 150},
        // The parent ends by itself with its key held: the member releases then, not before.
        {"ends_unreleased", SynthKind::ANALOG, -1, -1, 20, 150},
        {"ends_unreleased_fm", SynthKind::FM, -1, -1, -1, 45},
        {"releases_for_good", SynthKind::TINE, 40, -1, 60, -1},
        {"takes_a_new_velocity", SynthKind::ANALOG, 120, -1, -1, 200, 3},
        {"moving_automation", SynthKind::ANALOG, 40, 75, 100, 150, -1, true},
        // The other kinds whose members' frames see only what they read, as ANALOG's.
        {"moving_automation_fm", SynthKind::FM, 40, 75, 100, 150, -1, true},
        {"moving_automation_organ", SynthKind::ORGAN, 40, 75, 100, 150, -1, true},
        {"moving_automation_swarm", SynthKind::SWARM, 40, 75, 100, 150, -1, true},
        {"own_end_taken_back_automation_rift", SynthKind::RIFT, -1, -1, 300, 400, -1, true, 20, 2},
        // The member's note ends on its own frames, again and again: each following after one
        // takes the release back, the frames between follow a trace that does not move.
        {"own_end_taken_back", SynthKind::ANALOG, -1, -1, -1, 400, -1, false, 20, 2},
        {"own_end_taken_back_automation", SynthKind::ANALOG, -1, -1, 300, 400, -1, true, 20, 2},
        // Frame 110 starts a run.
        {"member_glides_parent_gone", SynthKind::ANALOG, -1, -1, -1, 110, -1, false, -1, -1, true},
        // Run 5 starts at frame 91, run 9 at frame 153.
        {"parent_replaced", SynthKind::ANALOG, -1, -1, -1, -1, -1, false, -1, -1, false, 5},
        {"parent_replaced_after_release", SynthKind::ANALOG, 40, -1, -1, -1, -1, true, -1, -1, false, 9},
    };
    return all;
}

struct MemberRun : ::testing::TestWithParam<int> {};

TEST_P(MemberRun, FollowsTheTraceAsFrameByFrame) { expectMemberFollows(traceCases()[std::size_t(GetParam())]); }

INSTANTIATE_TEST_SUITE_P(Cases, MemberRun, ::testing::Range(0, int(traceCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return traceCases()[std::size_t(info.param)].name;
                         });

// The trace cases whose member's own frames bring no release due, with the member runs told that
// the trace shows the parent after its frame: a parent that ends or whose slot plays another note
// leaves the member's following nothing to move over the frames after, plain runs among them.
std::vector<int> afterTraceCases() {
    std::vector<int> cases;
    for (int i = 0; i < int(traceCases().size()); ++i)
        if (traceCases()[std::size_t(i)].noteEndRun < 0) cases.push_back(i);
    return cases;
}

struct MemberRunAfter : ::testing::TestWithParam<int> {};

TEST_P(MemberRunAfter, FollowsTheTraceAsFrameByFrame) {
    expectMemberFollows(traceCases()[std::size_t(GetParam())], true);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemberRunAfter, ::testing::ValuesIn(afterTraceCases()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return traceCases()[std::size_t(info.param)].name;
                         });

// A unison member takes what its parent's control update made at the same frame (LFOs, the
// cutoff's factor and tangent, or the whole update where it reads what the parent read) where it
// would make the same; once the parent has gone, what its first sibling made. The runs render the
// parent with its trace and the members after it, as the render loop does; the reference renders
// frame by frame with the parent's and the earlier members' records hidden from each member, so
// every member makes its own. `moved`, when set, acts before run 10 on both engines: Locks for
// the parent, values of the first member's own that its update reads, or the parent's slot taken
// by another note. `siblingTakes`: the second member ends taking from the first.
struct ShareCase {
    std::string name;
    std::function<void(Track&)> set;
    std::function<void(EngineState&, Voice& parent, Voice& member)> moved = nullptr;
    bool siblingTakes = false;
};

// `after`: the member runs are told that the trace shows the parent after its own frame, as the
// render loop tells them where the parent comes first in the pool.
void expectMembersTake(const ShareCase& c, bool after = false) {
    SCOPED_TRACE(c.name);
    auto song = test::songOf(64);
    song->tracks[0].unison = 3;
    song->tracks[0].release = 0.01f;
    c.set(song->tracks[0]);
    Pair pair;
    pair.submit(*song);
    keyDown(pair.frames->state(), 0, 57, 100);
    keyDown(pair.runs->state(), 0, 57, 100);
    EngineState& sa = pair.frames->state();
    EngineState& sb = pair.runs->state();
    const auto membersOf = [](EngineState& s) {
        std::vector<Voice*> all;
        for (Voice& v : s.voices)
            if (v.active && v.parent >= 0) all.push_back(&v);
        return all;
    };
    const std::vector<Voice*> a = membersOf(sa), b = membersOf(sb);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    Voice& parentA = sa.voices[std::size_t(a[0]->parent)];
    Voice& parentB = sb.voices[std::size_t(b[0]->parent)];

    RunScratch& run = sb.run;
    run.firstValue.fill(0);
    run.lfoDrift = false;
    std::uint64_t frame = 1000;
    int rendered = 0;
    for (int r = 0; r < 40 && parentA.active; ++r) {
        const int n = kLengths[r % std::size(kLengths)];
        if (r == 20) {
            keyUp(sa, 0, 57);
            keyUp(sb, 0, 57);
        }
        if (r == 10 && c.moved) {
            c.moved(sa, parentA, *a[0]);
            c.moved(sb, parentB, *b[0]);
        }
        for (int k = 0; k < n; ++k) {
            run.frames[k] = frame + std::uint64_t(k);
            run.stepPhase[k] = 0.01 * k;
        }
        std::array<std::array<float, kRunFrames>, 3> midA{}, sideA{}, midB{}, sideB{};
        for (int k = 0; k < n; ++k) {
            sa.transport.frames = run.frames[k];
            sa.transport.stepPhase = run.stepPhase[k];
            renderVoice(sa, parentA, midA[0][k], sideA[0][k]);
            for (std::size_t m = 0; m < a.size(); ++m) {
                std::vector<Voice*> hidden = {&parentA};
                hidden.insert(hidden.end(), a.begin(), a.begin() + std::ptrdiff_t(m));
                std::vector<std::array<VoiceCore::ControlMade, 2>> made;
                for (Voice* h : hidden) {
                    made.push_back(h->controlMade);
                    for (auto& record : h->controlMade) record = {};
                }
                renderVoice(sa, *a[m], midA[m + 1][k], sideA[m + 1][k]);
                for (std::size_t i = 0; i < hidden.size(); ++i) hidden[i]->controlMade = made[i];
            }
        }
        FollowTrace trace;
        renderVoiceRun(sb, parentB, n, midB[0].data(), sideB[0].data(), &trace);
        for (std::size_t m = 0; m < b.size(); ++m)
            renderMemberRun(sb, *b[m], n, parentB, trace.data() + 1, midB[m + 1].data(), sideB[m + 1].data(),
                            nullptr, after);
        for (std::size_t m = 0; m < 3; ++m) {
            for (int k = 0; k < n; ++k) {
                ASSERT_TRUE(sameBits(midA[m][k], midB[m][k]) && sameBits(sideA[m][k], sideB[m][k]))
                    << "voice " << m << " run " << r << " frame " << k << ": " << midA[m][k] << " " << midB[m][k];
            }
        }
        rendered += n;
        frame += std::uint64_t(n);
    }
    EXPECT_GT(rendered, 200);
    // The members update at their parent's frames: the runs had its records to take from.
    EXPECT_EQ(b[0]->controlMade[b[0]->controlSlot].frame, parentB.controlMade[parentB.controlSlot].frame);
    if (c.siblingTakes) {
        EXPECT_EQ(b[1]->lead, int(b[0] - sb.voices.data())) << "the second member's first sibling";
        const auto& first = b[0]->controlMade[b[0]->controlSlot];
        const auto& second = b[1]->controlMade[b[1]->controlSlot];
        EXPECT_EQ(first.read.kept, 1u) << "the first sibling keeps its update";
        EXPECT_EQ(second.frame, first.frame);
        EXPECT_EQ(std::memcmp(&first.params, &second.params, sizeof first.params), 0) << "the second took it";
    }
    for (std::size_t m = 0; m < a.size(); ++m) {
        EXPECT_EQ(std::memcmp(static_cast<const VoiceCore*>(a[m]), static_cast<const VoiceCore*>(b[m]), sizeof(VoiceCore)),
                  0)
            << "member " << m << " ends in the same state";
    }
}

void cutoffLfo(Track& t) {
    t.engine = std::uint8_t(SynthKind::ANALOG);
    t.lfoDepth = 0.6f;
    t.lfoTarget = std::uint8_t(LfoTarget::CUTOFF);
}

void filterEnvelopeAndKey(Track& t) {
    t.engine = std::uint8_t(SynthKind::ANALOG);
    t.filterAdsr = 1;
    t.filterAttack = 0.002f;
    t.filterEnv = 0.7f;
    t.velocityBrightness = 0.5f;
    t.keyTrack = 0.6f;
}

// The parent's slot taken by another Note (its frames go on as they were).
void parentGone(EngineState& s, Voice& parent, Voice&) { parent.serial = ++s.voicing.serial; }

// The voice's Note of `pitch` with Locks of the given targets (in the target's Lock units).
void lockNote(EngineState& s, Voice& v, int pitch, std::initializer_list<std::pair<int, std::uint16_t>> locks) {
    Note note;
    note.pitch = std::uint8_t(pitch);
    note.velocity = 100;
    std::size_t i = 0;
    for (const auto& [target, value] : locks) note.locks[i++] = {.target = std::uint8_t(target + 1), .value = value};
    applyLocks(s, v, 0, note);
}

const std::vector<ShareCase>& shareCases() {
    static const std::vector<ShareCase> all = {
        {"analog_cutoff_lfo", cutoffLfo},
        // A retriggered second LFO with a fade, on pitch; the first on the engine values.
        {"fm_retriggered_pitch_lfo",
         [](Track& t) {
             t.engine = std::uint8_t(SynthKind::FM);
             t.lfoDepth = 0.4f;
             t.lfoTarget = std::uint8_t(LfoTarget::ENGINE2);
             t.lfo2Depth = 0.5f;
             t.lfo2Target = std::uint8_t(LfoTarget::PITCH);
             t.lfo2Retrigger = 1;
             t.lfo2Fade = 0.01f;
         }},
        // The cutoff moved by the filter envelope, the velocity and the key, no LFO.
        {"analog_filter_envelope_and_key", filterEnvelopeAndKey},
        // A legato Note's Locks on the cutoff and the decay: the members copy them and read the
        // Locked values as the parent does.
        {"locked_cutoff_and_decay", cutoffLfo,
         [](EngineState& s, Voice& parent, Voice&) {
             Note note;
             note.pitch = 57;
             note.velocity = 100;
             note.locks[0] = {.target = std::uint8_t(voiceTarget::kCutoff + 1), .value = 20000};
             note.locks[1] = {.target = std::uint8_t(voiceTarget::kDecay + 1), .value = 9000};
             applyLocks(s, parent, 0, note);
         }},
        // Each below moves a value of the member's own that its update reads: from there it makes
        // its own where the bits differ from what its parent read.
        {"member_cutoff_moved", cutoffLfo, [](EngineState&, Voice&, Voice& m) { m.cutoff *= 0.5f; }},
        {"member_transient_moved", cutoffLfo, [](EngineState&, Voice&, Voice& m) { m.transient *= 0.5f; }},
        {"member_filter_envelope_moved", filterEnvelopeAndKey,
         [](EngineState&, Voice&, Voice& m) { m.filterEnv *= 0.5f; }},
        {"member_velocity_moved", filterEnvelopeAndKey, [](EngineState&, Voice&, Voice& m) { m.velocity = 0.3f; }},
        {"member_pitch_envelope", cutoffLfo,
         [](EngineState&, Voice&, Voice& m) {
             m.pitchEnvAmount = 5.0f;
             m.pitchEnvTime = 0.01f;
         }},
        // A slow release, so the steal's fade is the faster.
        {"member_stolen",
         [](Track& t) {
             cutoffLfo(t);
             t.release = 0.5f;
         },
         [](EngineState&, Voice&, Voice& m) { m.stolen = true; }},
        // The parent's slot plays another note: the members release, and the second takes its
        // updates from the first; where the first's own values moved, the second makes its own.
        {"parent_gone", cutoffLfo, parentGone, true},
        {"parent_gone_with_filter_envelope_and_key", filterEnvelopeAndKey, parentGone, true},
        {"parent_gone_first_member_moved", cutoffLfo,
         [](EngineState& s, Voice& p, Voice& m) {
             parentGone(s, p, m);
             m.cutoff *= 0.5f;
         }},
        // The parent glides with KEY TRACK on: the member sees each frame's pitch after the
        // parent's frame, the parent's update read the one before it.
        {"parent_glides_with_key_track", filterEnvelopeAndKey,
         [](EngineState&, Voice& p, Voice&) {
             p.glideFrequency = p.frequency;
             p.glideRatio = 1.001;
             p.glideSamples = 300;
         }},
    };
    return all;
}

struct MemberTakes : ::testing::TestWithParam<int> {};

TEST_P(MemberTakes, WhatItsParentMadeAsItWouldMakeIt) { expectMembersTake(shareCases()[std::size_t(GetParam())]); }

// The Note's end comes due within run 10 on a playing transport: the parent's frame releases it,
// and a member that follows it as it stands after that frame is released by its following.
void noteEnds(EngineState& s, Voice& parent, Voice&) {
    s.transport.playing = true;
    parent.keyHeld = false;
    parent.endTime = songPosition(s.transport, 0.035);
}

// The share cases and these, each with the member runs told that the trace shows the parent after
// its frame: they follow it frame for frame as before.
const std::vector<ShareCase>& afterCases() {
    static const std::vector<ShareCase> all = [] {
        std::vector<ShareCase> cases = shareCases();
        cases.push_back({"analog_note_ends", cutoffLfo, noteEnds});
        cases.push_back({"fm_note_ends",
                         [](Track& t) {
                             t.engine = std::uint8_t(SynthKind::FM);
                             t.lfoDepth = 0.4f;
                             t.lfoTarget = std::uint8_t(LfoTarget::ENGINE2);
                         },
                         noteEnds});
        cases.push_back({"filter_envelope_note_ends", filterEnvelopeAndKey, noteEnds});
        // A stolen member keeps its steal's fade through the parent's release.
        cases.push_back({"stolen_member_note_ends",
                         [](Track& t) {
                             cutoffLfo(t);
                             t.release = 0.5f;
                         },
                         [](EngineState& s, Voice& p, Voice& m) {
                             noteEnds(s, p, m);
                             m.stolen = true;
                         }});
        // The end is due but the parent's slot plays another note: the members release on their own.
        cases.push_back({"parent_gone_note_ends", cutoffLfo,
                         [](EngineState& s, Voice& p, Voice& m) {
                             noteEnds(s, p, m);
                             parentGone(s, p, m);
                         },
                         true});
        // ANALOG members whose runs are not plain ones, each by one of what makes a run plain: OSC
        // LEVEL, SUB, VELOCITY AMP, a velocity that glides to a new target (the parent's, which the
        // members follow), a Lock on an engine value; the runs before run 10 are plain.
        const auto levelled = [](Track& t) {
            cutoffLfo(t);
            t.oscLevel = 0.7f;
        };
        const auto sub = [](Track& t) {
            cutoffLfo(t);
            t.subLevel = 0.4f;
        };
        const auto velocityAmp = [](Track& t) {
            cutoffLfo(t);
            t.velocityAmp = 0.5f;
        };
        cases.push_back({"analog_osc_level", levelled});
        cases.push_back({"analog_sub", sub});
        cases.push_back({"analog_velocity_amp", velocityAmp});
        cases.push_back({"analog_velocity_to_a_new_target", cutoffLfo,
                         [](EngineState&, Voice& p, Voice&) { p.targetVelocity = 0.35f; }});
        cases.push_back({"analog_velocity_amp_to_a_new_target", velocityAmp,
                         [](EngineState&, Voice& p, Voice&) { p.targetVelocity = 0.35f; }});
        // A click that falls silent inside a run of the parent's and the first member's; the second
        // member's sounds all through.
        cases.push_back({"analog_click_falls_silent",
                         [](Track& t) {
                             cutoffLfo(t);
                             t.click = 0.5f;
                         },
                         [](EngineState&, Voice& p, Voice& m) { p.clickLevel = m.clickLevel = 2e-3f; }});
        cases.push_back({"analog_engine_value_locked", cutoffLfo, [](EngineState& s, Voice& parent, Voice&) {
                             Note note;
                             note.pitch = 57;
                             note.velocity = 100;
                             note.locks[0] = {.target = std::uint8_t(int(automation::TrackTarget::ENGINE2) + 1),
                                              .value = 60000};
                             applyLocks(s, parent, 0, note);
                         }});
        return cases;
    }();
    return all;
}

struct MemberTakesAfter : ::testing::TestWithParam<int> {};

TEST_P(MemberTakesAfter, WhatItsParentMadeAsItWouldMakeIt) {
    expectMembersTake(afterCases()[std::size_t(GetParam())], true);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemberTakesAfter, ::testing::Range(0, int(afterCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return afterCases()[std::size_t(info.param)].name;
                         });

INSTANTIATE_TEST_SUITE_P(Cases, MemberTakes, ::testing::Range(0, int(shareCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return shareCases()[std::size_t(info.param)].name;
                         });

// A chord's notes start at one frame on one Track, so they update at the same frames from the
// same LFOs: each voice without a parent that sounds takes what the first of them made at the
// frame (the whole update where it reads the same, else its LFOs and the Track values it reads
// as that one does), and once a parent has gone its members take from their first sibling. The
// runs render the parents with their traces, then the members, as the render loop does; the
// reference renders frame by frame with every other voice's records hidden. `moved` acts before
// run 10 on both engines, given the two parents. `whole`: the second parent ends taking the
// first's update whole. On a Track without unison (`unison` 1) the notes have no members, and
// the second keeps no records of what it takes: no voice takes from it.
struct ChordCase {
    std::string name;
    std::function<void(Track&)> set;
    std::function<void(EngineState&, Voice& first, Voice& second)> moved = nullptr;
    bool whole = false;
};

// The parents, or the members, in pool order.
std::vector<Voice*> activeVoices(EngineState& s, bool members) {
    std::vector<Voice*> all;
    for (Voice& v : s.voices)
        if (v.active && (v.parent >= 0) == members) all.push_back(&v);
    return all;
}

void expectChordTakes(const ChordCase& c, int unison = 3) {
    SCOPED_TRACE(c.name);
    auto song = test::songOf(64);
    song->tracks[0].unison = std::uint8_t(unison);
    song->tracks[0].release = 0.01f;
    c.set(song->tracks[0]);
    Pair pair;
    pair.submit(*song);
    EngineState& sa = pair.frames->state();
    EngineState& sb = pair.runs->state();
    for (EngineState* s : {&sa, &sb}) {
        keyDown(*s, 0, 57, 100);
        keyDown(*s, 0, 64, 100);
    }
    const std::vector<Voice*> parentsA = activeVoices(sa, false), parentsB = activeVoices(sb, false);
    const std::vector<Voice*> membersA = activeVoices(sa, true), membersB = activeVoices(sb, true);
    ASSERT_EQ(parentsA.size(), 2u);
    ASSERT_EQ(parentsB.size(), 2u);
    ASSERT_EQ(membersA.size(), std::size_t(2 * (unison - 1)));
    ASSERT_EQ(membersB.size(), std::size_t(2 * (unison - 1)));
    std::vector<Voice*> allA = parentsA, allB = parentsB;
    allA.insert(allA.end(), membersA.begin(), membersA.end());
    allB.insert(allB.end(), membersB.begin(), membersB.end());

    RunScratch& run = sb.run;
    run.firstValue.fill(0);
    run.lfoDrift = false;
    std::uint64_t frame = 1000;
    int rendered = 0;
    for (int r = 0; r < 40; ++r) {
        const int n = kLengths[r % std::size(kLengths)];
        if (r == 20) {
            for (EngineState* s : {&sa, &sb}) {
                keyUp(*s, 0, 57);
                keyUp(*s, 0, 64);
            }
        }
        if (r == 10 && c.moved) {
            c.moved(sa, *parentsA[0], *parentsA[1]);
            c.moved(sb, *parentsB[0], *parentsB[1]);
        }
        for (int k = 0; k < n; ++k) {
            run.frames[k] = frame + std::uint64_t(k);
            run.stepPhase[k] = 0.01 * k;
        }
        std::array<std::array<float, kRunFrames>, 6> midA{}, sideA{}, midB{}, sideB{};
        for (int k = 0; k < n; ++k) {
            sa.transport.frames = run.frames[k];
            sa.transport.stepPhase = run.stepPhase[k];
            for (std::size_t i = 0; i < allA.size(); ++i) {
                std::vector<std::array<VoiceCore::ControlMade, 2>> made;
                for (Voice* o : allA) made.push_back(o->controlMade);
                for (Voice* o : allA)
                    if (o != allA[i])
                        for (auto& record : o->controlMade) record = {};
                renderVoice(sa, *allA[i], midA[i][k], sideA[i][k]);
                for (std::size_t j = 0; j < allA.size(); ++j)
                    if (j != i) allA[j]->controlMade = made[j];
            }
        }
        std::array<FollowTrace, 2> traces;
        for (std::size_t i = 0; i < 2; ++i)
            renderVoiceRun(sb, *parentsB[i], n, midB[i].data(), sideB[i].data(), &traces[i]);
        for (std::size_t m = 0; m < membersB.size(); ++m) {
            Voice& v = *membersB[m];
            const std::size_t p = &sb.voices[std::size_t(v.parent)] == parentsB[0] ? 0 : 1;
            renderMemberRun(sb, v, n, *parentsB[p], traces[p].data() + 1, midB[m + 2].data(), sideB[m + 2].data());
        }
        for (std::size_t i = 0; i < allA.size(); ++i) {
            for (int k = 0; k < n; ++k) {
                ASSERT_TRUE(sameBits(midA[i][k], midB[i][k]) && sameBits(sideA[i][k], sideB[i][k]))
                    << "voice " << i << " run " << r << " frame " << k << ": " << midA[i][k] << " " << midB[i][k];
            }
        }
        rendered += n;
        frame += std::uint64_t(n);
    }
    EXPECT_GT(rendered, 200);
    const int first = int(parentsB[0] - sb.voices.data());
    EXPECT_EQ(parentsB[1]->lead, first) << "the second note's first mate";
    if (c.whole) {
        const auto& mine = parentsB[1]->controlMade[parentsB[1]->controlSlot];
        const auto& from = parentsB[0]->controlMade[parentsB[0]->controlSlot];
        EXPECT_EQ(mine.frame, from.frame);
        if (unison > 1) {
            EXPECT_EQ(std::memcmp(&mine.read, &from.read, sizeof mine.read), 0) << "taken whole, and kept";
            EXPECT_EQ(std::memcmp(&mine.left, &from.left, sizeof mine.left), 0);
        } else {
            EXPECT_EQ(mine.params, from.params) << "taken whole";
            EXPECT_EQ(mine.read.kept, 0u) << "and not kept";
        }
    }
    for (std::size_t i = 0; i < allA.size(); ++i) {
        EXPECT_EQ(std::memcmp(static_cast<const VoiceCore*>(allA[i]), static_cast<const VoiceCore*>(allB[i]),
                              sizeof(VoiceCore)),
                  0)
            << "voice " << i << " ends in the same state";
    }
}

const std::vector<ChordCase>& chordCases() {
    static const std::vector<ChordCase> all = {
        // No KEY TRACK nor VELOCITY BRIGHTNESS: the notes read the same.
        {"cutoff_lfo", cutoffLfo, nullptr, true},
        // The notes' keys move their cutoffs apart: each makes its own, from the first's LFOs and
        // Track values.
        {"filter_envelope_and_key",
         [](Track& t) {
             filterEnvelopeAndKey(t);
             t.lfoDepth = 0.5f;
             t.lfoTarget = std::uint8_t(LfoTarget::CUTOFF);
             t.lfo2Depth = 0.3f;
             t.lfo2Target = std::uint8_t(LfoTarget::PAN);
         }},
        // The second note Locks its cutoff and decay: it reads those itself, the rest as the first.
        {"second_note_locked", cutoffLfo,
         [](EngineState& s, Voice&, Voice& second) {
             Note note;
             note.pitch = 64;
             note.velocity = 100;
             note.locks[0] = {.target = std::uint8_t(voiceTarget::kCutoff + 1), .value = 20000};
             note.locks[1] = {.target = std::uint8_t(voiceTarget::kDecay + 1), .value = 9000};
             applyLocks(s, second, 0, note);
         }},
        // The first note Locks them: the second takes the rest from it and reads those as the Track's.
        {"first_note_locked", cutoffLfo,
         [](EngineState& s, Voice& first, Voice&) {
             Note note;
             note.pitch = 57;
             note.velocity = 100;
             note.locks[0] = {.target = std::uint8_t(voiceTarget::kCutoff + 1), .value = 20000};
             note.locks[1] = {.target = std::uint8_t(voiceTarget::kDecay + 1), .value = 9000};
             applyLocks(s, first, 0, note);
         }},
        // The second note Locks its cutoff alone, which only the cutoff's chain reads: it takes the
        // rest from the first and makes that chain itself.
        {"second_note_locks_cutoff", cutoffLfo,
         [](EngineState& s, Voice&, Voice& second) { lockNote(s, second, 64, {{voiceTarget::kCutoff, 20000}}); }},
        // The keys apart and the second note's Locks of the rest of that chain: its envelope's
        // amount and the resonance, with the LFOs on the cutoff and the resonance.
        {"second_note_locks_envelope_and_resonance",
         [](Track& t) {
             filterEnvelopeAndKey(t);
             t.lfoDepth = 0.5f;
             t.lfoTarget = std::uint8_t(LfoTarget::CUTOFF);
             t.lfo2Depth = 0.4f;
             t.lfo2Target = std::uint8_t(LfoTarget::RESONANCE);
         },
         [](EngineState& s, Voice&, Voice& second) {
             lockNote(s, second, 64, {{voiceTarget::kFilterEnv, 52000}, {voiceTarget::kResonance, 30000}});
         }},
        // Each note Locks its own cutoff, its members with it, and then both parents' slots play
        // other notes: the second family's first member, on its own key and Lock, takes the rest
        // from a voice of the first.
        {"parents_gone_with_key_and_cutoff_locks",
         [](Track& t) {
             filterEnvelopeAndKey(t);
             cutoffLfo(t);
         },
         [](EngineState& s, Voice& first, Voice& second) {
             const auto lockFamily = [&](Voice& parent, int pitch, std::uint16_t cutoff) {
                 const int index = int(&parent - s.voices.data());
                 lockNote(s, parent, pitch, {{voiceTarget::kCutoff, cutoff}});
                 for (Voice& v : s.voices)
                     if (v.active && v.parent == index) lockNote(s, v, pitch, {{voiceTarget::kCutoff, cutoff}});
                 parentGone(s, parent, parent);
             };
             lockFamily(first, 57, 20000);
             lockFamily(second, 64, 36000);
         }},
        // Both parents' slots play other notes: each family's second member takes from its first,
        // and the second family's first from the first family's.
        {"parents_gone", cutoffLfo,
         [](EngineState& s, Voice& first, Voice& second) {
             parentGone(s, first, first);
             parentGone(s, second, second);
         }},
        {"parents_gone_with_key", filterEnvelopeAndKey,
         [](EngineState& s, Voice& first, Voice& second) {
             parentGone(s, first, first);
             parentGone(s, second, second);
         }},
    };
    return all;
}

struct ChordTakes : ::testing::TestWithParam<int> {};

TEST_P(ChordTakes, WhatTheFirstNoteMadeAsItWouldMakeIt) { expectChordTakes(chordCases()[std::size_t(GetParam())]); }

INSTANTIATE_TEST_SUITE_P(Cases, ChordTakes, ::testing::Range(0, int(chordCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return chordCases()[std::size_t(info.param)].name;
                         });

// The cases that need no members: on a Track without unison the notes of a
// chord take from the first as they do with unison.
const std::vector<ChordCase>& chordCasesWithoutUnison() {
    static const std::vector<ChordCase> all = [] {
        std::vector<ChordCase> some;
        for (const ChordCase& c : chordCases())
            if (c.name.find("gone") == std::string::npos) some.push_back(c);
        return some;
    }();
    return all;
}

struct ChordTakesWithoutUnison : ::testing::TestWithParam<int> {};

TEST_P(ChordTakesWithoutUnison, WhatTheFirstNoteMadeAsItWouldMakeIt) {
    expectChordTakes(chordCasesWithoutUnison()[std::size_t(GetParam())], 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChordTakesWithoutUnison, ::testing::Range(0, int(chordCasesWithoutUnison().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return chordCasesWithoutUnison()[std::size_t(info.param)].name;
                         });

// Members of two tracks listed in turn, as the render loop lists a pool's members: the runs that
// share their track's facts make what frame by frame makes, the Locks arriving for one track's
// members alone halfway.
using SixRuns = std::array<std::array<float, kRunFrames>, 6>;

// A run of n frames from `frame` on: the runs' scratch holds its frames, and each of `voices`
// renders them frame by frame in `reference`, voice i into row i.
void framesOneByOne(EngineState& reference, RunScratch& run, std::uint64_t frame, int n,
                    const std::vector<Voice*>& voices, SixRuns& mid, SixRuns& side) {
    for (int k = 0; k < n; ++k) {
        run.frames[k] = frame + std::uint64_t(k);
        run.stepPhase[k] = 0.01 * k;
    }
    for (int k = 0; k < n; ++k) {
        reference.transport.frames = run.frames[k];
        reference.transport.stepPhase = run.stepPhase[k];
        for (std::size_t i = 0; i < voices.size(); ++i) renderVoice(reference, *voices[i], mid[i][k], side[i][k]);
    }
}

::testing::AssertionResult sameRuns(const SixRuns& midA, const SixRuns& sideA, const SixRuns& midB,
                                    const SixRuns& sideB, int n, int r) {
    for (std::size_t m = 0; m < 6; ++m) {
        for (int k = 0; k < n; ++k) {
            if (!(sameBits(midA[m][k], midB[m][k]) && sameBits(sideA[m][k], sideB[m][k])))
                return ::testing::AssertionFailure()
                       << "voice " << m << " run " << r << " frame " << k << ": " << midA[m][k] << " " << midB[m][k];
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(MemberRuns, ShareTheirTracksFactsAsFrameByFrame) {
    auto song = test::songOf(64);
    for (int t = 0; t < 2; ++t) {
        song->tracks[std::size_t(t)].unison = 3;
        song->tracks[std::size_t(t)].release = 0.01f;
    }
    cutoffLfo(song->tracks[0]);
    filterEnvelopeAndKey(song->tracks[1]);
    song->tracks[1].sustain = 0.4f;
    song->tracks[1].filterType = std::uint8_t(FilterType::LOWPASS);
    Pair pair;
    pair.submit(*song);
    EngineState& sa = pair.frames->state();
    EngineState& sb = pair.runs->state();
    for (EngineState* s : {&sa, &sb}) {
        for (int k = 0; k < 4; ++k) s->playback[1].engine[k] = s->project().tracks[1].engineParams[k];
        keyDown(*s, 0, 57, 100);
        keyDown(*s, 1, 45, 90);
    }
    // The parents, or the members, in pool order: track 0's voices, then track 1's.
    const std::vector<Voice*> parentsA = activeVoices(sa, false), parentsB = activeVoices(sb, false);
    const std::vector<Voice*> a = activeVoices(sa, true), b = activeVoices(sb, true);
    std::vector<Voice*> voicesA = parentsA;
    voicesA.insert(voicesA.end(), a.begin(), a.end());
    ASSERT_EQ(parentsA.size(), 2u);
    ASSERT_EQ(parentsB.size(), 2u);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    const auto parentSlot = [](const std::vector<Voice*>& parents, const Voice& m) {
        return parents[0]->track == m.track ? 0 : 1;
    };

    RunScratch& run = sb.run;
    run.firstValue.fill(0);
    run.lfoDrift = false;
    std::uint64_t frame = 1000;
    int rendered = 0;
    for (int r = 0; r < 40 && parentsA[0]->active; ++r) {
        const int n = kLengths[r % std::size(kLengths)];
        if (r == 20) {
            for (EngineState* s : {&sa, &sb}) {
                keyUp(*s, 0, 57);
                keyUp(*s, 1, 45);
            }
        }
        if (r == 10) {
            Note note;
            note.pitch = 45;
            note.velocity = 90;
            note.locks[0] = {.target = std::uint8_t(voiceTarget::kCutoff + 1), .value = 20000};
            applyLocks(sa, *parentsA[std::size_t(parentSlot(parentsA, *a[2]))], 1, note);
            applyLocks(sb, *parentsB[std::size_t(parentSlot(parentsB, *b[2]))], 1, note);
        }
        SixRuns midA{}, sideA{}, midB{}, sideB{};
        framesOneByOne(sa, run, frame, n, voicesA, midA, sideA);
        std::array<FollowTrace, 2> traces;
        for (std::size_t p = 0; p < 2; ++p)
            renderVoiceRun(sb, *parentsB[p], n, midB[p].data(), sideB[p].data(), &traces[p]);
        std::array<kelvo::MemberRun, 4> list;
        std::array<int, 4> ends{};
        int count = 0;
        // The tracks in turn: each track's share is made at its first member and taken after.
        for (const std::size_t m : {0u, 2u, 1u, 3u}) {
            if (!b[m]->active) continue;
            const int p = parentSlot(parentsB, *b[m]);
            list[std::size_t(count++)] = kelvo::MemberRun{b[m],
                                                          parentsB[std::size_t(p)],
                                                          traces[std::size_t(p)].data() + 1,
                                                          midB[m + 2].data(),
                                                          sideB[m + 2].data(),
                                                          &ends[m]};
        }
        renderMemberRuns(sb, n, list.data(), count);
        ASSERT_TRUE(sameRuns(midA, sideA, midB, sideB, n, r));
        rendered += n;
        frame += std::uint64_t(n);
    }
    EXPECT_GT(rendered, 200);
    for (std::size_t m = 0; m < a.size(); ++m) {
        EXPECT_EQ(
            std::memcmp(static_cast<const VoiceCore*>(a[m]), static_cast<const VoiceCore*>(b[m]), sizeof(VoiceCore)), 0)
            << "member " << m << " ends in the same state";
    }
}

// One pass's runs in pool order with one PassShares, as the render loop takes them: a chord on
// track 0 whose notes read the Track's part alike and their own Locks apart (the second note
// Locks an engine value, the third its cutoff), a unison note on track 1 whose members take the
// track's share after its parent made it. Between passes the Track changes (OSC LEVEL, VELOCITY
// AMP, the voice mode's smoothing), which the next pass's shares must take. Frame for frame as
// renderVoice makes them.
TEST(PassShares, ChordNotesAndMembersShareTheirTracksFactsAsFrameByFrame) {
    auto song = test::songOf(64);
    cutoffLfo(song->tracks[0]);
    song->tracks[0].release = 0.02f;
    cutoffLfo(song->tracks[1]);
    song->tracks[1].unison = 3;
    song->tracks[1].release = 0.01f;
    Pair pair;
    pair.submit(*song);
    EngineState& sa = pair.frames->state();
    EngineState& sb = pair.runs->state();
    for (EngineState* s : {&sa, &sb}) {
        for (int k = 0; k < 4; ++k) s->playback[1].engine[k] = s->project().tracks[1].engineParams[k];
        for (const int pitch : {48, 55, 64}) keyDown(*s, 0, pitch, 100);
        keyDown(*s, 1, 45, 90);
        // The chord's second and third notes, in pool order: their own Locks.
        std::vector<Voice*> notes;
        for (Voice* v : activeVoices(*s, false))
            if (v->track == 0) notes.push_back(v);
        ASSERT_EQ(notes.size(), 3u);
        Note engine;
        engine.pitch = 55;
        engine.velocity = 100;
        engine.locks[0] = {.target = std::uint8_t(int(automation::TrackTarget::ENGINE2) + 1), .value = 50000};
        applyLocks(*s, *notes[1], 0, engine);
        Note cutoff;
        cutoff.pitch = 64;
        cutoff.velocity = 100;
        cutoff.locks[0] = {.target = std::uint8_t(voiceTarget::kCutoff + 1), .value = 20000};
        applyLocks(*s, *notes[2], 0, cutoff);
    }
    const std::vector<Voice*> parentsA = activeVoices(sa, false), parentsB = activeVoices(sb, false);
    const std::vector<Voice*> a = activeVoices(sa, true), b = activeVoices(sb, true);
    std::vector<Voice*> voicesA = parentsA;
    voicesA.insert(voicesA.end(), a.begin(), a.end());
    ASSERT_EQ(parentsB.size(), 4u);
    ASSERT_EQ(b.size(), 2u);
    Voice* unisonB = nullptr;
    int engineLocked = 0;
    for (Voice* v : parentsB) {
        if (v->track == 1) unisonB = v;
        engineLocked += (v->lockMask & 15) != 0 ? 1 : 0;
    }
    ASSERT_NE(unisonB, nullptr);
    ASSERT_EQ(engineLocked, 1) << "one chord note Locks an engine value";

    RunScratch& run = sb.run;
    run.firstValue.fill(0);
    run.lfoDrift = false;
    std::uint64_t frame = 1000;
    int rendered = 0;
    for (int r = 0; r < 40 && parentsA[0]->active; ++r) {
        const int n = kLengths[r % std::size(kLengths)];
        if (r == 8 || r == 16) {
            for (EngineState* s : {&sa, &sb}) {
                for (const int t : {0, 1}) {
                    Track& track = s->projects[s->activeSlot].tracks[std::size_t(t)];
                    track.oscLevel = r == 8 ? 0.5f : 1.0f;
                    track.velocityAmp = r == 8 ? 1.0f : 0.6f;
                    track.subLevel = r == 8 ? 0.3f : 0.0f;
                }
            }
        }
        if (r == 24) {
            for (EngineState* s : {&sa, &sb}) {
                for (const int pitch : {48, 55, 64}) keyUp(*s, 0, pitch);
                keyUp(*s, 1, 45);
            }
        }
        SixRuns midA{}, sideA{}, midB{}, sideB{};
        framesOneByOne(sa, run, frame, n, voicesA, midA, sideA);
        PassShares shares;
        FollowTrace trace;
        for (std::size_t p = 0; p < 4; ++p) {
            FollowTrace* mine = parentsB[p] == unisonB ? &trace : nullptr;
            renderVoiceRun(sb, *parentsB[p], n, midB[p].data(), sideB[p].data(), mine, nullptr, nullptr, shares);
        }
        std::array<kelvo::MemberRun, 2> list;
        std::array<int, 2> ends{};
        int count = 0;
        for (std::size_t m = 0; m < b.size(); ++m) {
            if (!b[m]->active) continue;
            list[std::size_t(count++)] =
                kelvo::MemberRun{b[m], unisonB, trace.data() + 1, midB[m + 4].data(), sideB[m + 4].data(), &ends[m]};
        }
        renderMemberRuns(sb, n, list.data(), count, nullptr, &shares);
        ASSERT_TRUE(sameRuns(midA, sideA, midB, sideB, n, r));
        rendered += n;
        frame += std::uint64_t(n);
    }
    EXPECT_GT(rendered, 300);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::memcmp(static_cast<const VoiceCore*>(parentsA[i]), static_cast<const VoiceCore*>(parentsB[i]),
                              sizeof(VoiceCore)),
                  0)
            << "note " << i << " ends in the same state";
    }
}

// Member m ends in the state frame by frame leaves it, byte for byte, but its update records.
void expectEndsAlikeButRecords(const VoiceCore& a, const VoiceCore& b, std::size_t m) {
    constexpr std::size_t kRecords = offsetof(VoiceCore, controlMade), kAfter = offsetof(VoiceCore, controlSlot);
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    EXPECT_EQ(std::memcmp(x, y, kRecords), 0) << "member " << m << " ends in the same state";
    EXPECT_EQ(std::memcmp(x + kAfter, y + kAfter, sizeof(VoiceCore) - kAfter), 0)
        << "member " << m << " ends in the same state";
}

// A pass with more parents than a few: the chords of two tracks, eight notes and four, each note
// with two members after it in the pool, all frame for frame as renderVoice makes them.
TEST(MemberRuns, ManyParentsMembersAsFrameByFrame) {
    auto song = test::songOf(64);
    for (int t = 0; t < 2; ++t) {
        Track& track = song->tracks[std::size_t(t)];
        cutoffLfo(track);
        track.polyphony = 8;
        track.unison = 3;
        track.release = 0.01f;
        track.unisonDetune = 0.3f;
        track.unisonSpread = 0.8f;
    }
    constexpr std::array<int, 8> kChord0 = {40, 43, 47, 50, 53, 57, 60, 64};
    constexpr std::array<int, 4> kChord1 = {45, 52, 59, 66};
    Pair pair;
    pair.submit(*song);
    EngineState& sa = pair.frames->state();
    EngineState& sb = pair.runs->state();
    for (EngineState* s : {&sa, &sb}) {
        for (const int pitch : kChord0) keyDown(*s, 0, pitch, 100);
        for (const int pitch : kChord1) keyDown(*s, 1, pitch, 90);
    }
    const std::vector<Voice*> parentsA = activeVoices(sa, false), parentsB = activeVoices(sb, false);
    const std::vector<Voice*> a = activeVoices(sa, true), b = activeVoices(sb, true);
    ASSERT_EQ(parentsB.size(), 12u);
    ASSERT_EQ(b.size(), 24u);
    ASSERT_EQ(a.size(), b.size());
    // Each member lies after its parent in the pool: the reference renders the parents first.
    std::vector<Voice*> voicesA = parentsA;
    voicesA.insert(voicesA.end(), a.begin(), a.end());
    std::vector<std::size_t> parentOf(b.size());
    for (std::size_t m = 0; m < b.size(); ++m) {
        ASSERT_LT(std::ptrdiff_t(b[m]->parent), b[m] - sb.voices.data());
        for (std::size_t p = 0; p < parentsB.size(); ++p)
            if (parentsB[p] == &sb.voices[std::size_t(b[m]->parent)]) parentOf[m] = p;
    }

    RunScratch& run = sb.run;
    run.firstValue.fill(0);
    run.lfoDrift = false;
    std::uint64_t frame = 1000;
    int rendered = 0;
    const std::size_t voices = voicesA.size();
    std::vector<std::array<float, kRunFrames>> midA(voices), sideA(voices), midB(voices), sideB(voices);
    for (int r = 0; r < 64 && parentsA[0]->active; ++r) {
        const int n = kLengths[r % std::size(kLengths)];
        if (r == 20) {
            for (EngineState* s : {&sa, &sb}) {
                for (const int pitch : kChord0) keyUp(*s, 0, pitch);
                for (const int pitch : kChord1) keyUp(*s, 1, pitch);
            }
        }
        for (int k = 0; k < n; ++k) {
            run.frames[k] = frame + std::uint64_t(k);
            run.stepPhase[k] = 0.01 * k;
        }
        for (int k = 0; k < n; ++k) {
            sa.transport.frames = run.frames[k];
            sa.transport.stepPhase = run.stepPhase[k];
            for (std::size_t i = 0; i < voices; ++i) renderVoice(sa, *voicesA[i], midA[i][k], sideA[i][k]);
        }
        PassShares shares;
        std::vector<FollowTrace> traces(parentsB.size());
        for (std::size_t p = 0; p < parentsB.size(); ++p)
            renderVoiceRun(sb, *parentsB[p], n, midB[p].data(), sideB[p].data(), &traces[p], nullptr, nullptr, shares);
        std::vector<kelvo::MemberRun> list;
        std::vector<int> ends(b.size());
        for (std::size_t m = 0; m < b.size(); ++m) {
            if (!b[m]->active) continue;
            const std::size_t p = parentOf[m];
            list.push_back(kelvo::MemberRun{b[m], parentsB[p], traces[p].data() + 1, midB[parentsB.size() + m].data(),
                                            sideB[parentsB.size() + m].data(), &ends[m], true});
        }
        renderMemberRuns(sb, n, list.data(), int(list.size()), nullptr, &shares);
        for (std::size_t i = 0; i < voices; ++i) {
            for (int k = 0; k < n; ++k) {
                ASSERT_TRUE(sameBits(midA[i][k], midB[i][k]) && sameBits(sideA[i][k], sideB[i][k]))
                    << "voice " << i << " run " << r << " frame " << k << ": " << midA[i][k] << " " << midB[i][k];
            }
        }
        rendered += n;
        frame += std::uint64_t(n);
    }
    EXPECT_GT(rendered, 300);
    // As each member ends but its records (see SiblingsTake).
    for (std::size_t m = 0; m < a.size(); ++m) expectEndsAlikeButRecords(*a[m], *b[m], m);
}

// The siblings of one parent follow one trace and are copies but for their own parts (their
// detune and place, phases, noise and filter memory). The runs render the parent with its trace,
// then the members in pool order as the render loop lists them (renderMemberRuns); the reference
// renders every voice frame by frame. `moved` acts before run 10 on both engines, on the parent
// and the members; `apart`: it sets a later member apart from the first.
// `seenBefore`: member m sees the parent before its frames (it lies before the parent in the pool:
// the reference renders it first), by bit m.
struct SiblingCase {
    std::string name;
    std::function<void(Track&)> set;
    std::function<void(EngineState&, Voice& parent, const std::vector<Voice*>& members)> moved = nullptr;
    int unison = 3;
    bool apart = false;
    bool movingEngine = false;  // the engine values move each frame, as a Lane's would
    unsigned seenBefore = 0;
};

void analogBase(Track& t) {
    t.engine = std::uint8_t(SynthKind::ANALOG);
    t.unisonDetune = 0.3f;
    t.unisonSpread = 0.8f;
}

// Each member's records hold what its updates made from their inputs at their frames, as frame by
// frame they do (a member's own update, or its parent's or sibling's taken whole).
void expectRecordsAlike(const std::vector<Voice*>& a, const std::vector<Voice*>& b) {
    for (std::size_t m = 0; m < a.size(); ++m) {
        for (std::size_t slot = 0; slot < 2; ++slot) {
            const VoiceCore::ControlMade& u = a[m]->controlMade[slot];
            const VoiceCore::ControlMade& w = b[m]->controlMade[slot];
            EXPECT_TRUE(u.frame == w.frame && u.lfoRan == w.lfoRan && sameBits(u.octaves, w.octaves) &&
                        sameBits(u.octaveFactor, w.octaveFactor) && sameBits(u.cutoff, w.cutoff) &&
                        sameBits(u.tangent, w.tangent) && std::memcmp(&u.params, &w.params, sizeof u.params) == 0)
                << "member " << m << " record " << slot;
            for (std::size_t which = 0; which < 2; ++which) {
                if (u.lfoRan[which] == 0) continue;
                EXPECT_TRUE(sameBits(u.lfoValue[which], w.lfoValue[which]) &&
                            std::memcmp(&u.lfoPhase[which], &w.lfoPhase[which], sizeof(double)) == 0)
                    << "member " << m << " record " << slot << " LFO " << which;
            }
        }
    }
}

// `fromParent`: the parent's run and the members' share one pass (PassShares), as the render
// loop's do.
void expectSiblingsAsFrameByFrame(const SiblingCase& c, bool fromParent = false) {
    SCOPED_TRACE(c.name);
    auto song = test::songOf(64);
    song->tracks[0].unison = std::uint8_t(c.unison);
    song->tracks[0].release = 0.01f;
    analogBase(song->tracks[0]);
    c.set(song->tracks[0]);
    Pair pair;
    pair.submit(*song);
    EngineState& sa = pair.frames->state();
    EngineState& sb = pair.runs->state();
    keyDown(sa, 0, 57, 100);
    keyDown(sb, 0, 57, 100);
    const std::vector<Voice*> a = activeVoices(sa, true), b = activeVoices(sb, true);
    EXPECT_EQ(a.size(), std::size_t(c.unison - 1));
    EXPECT_EQ(b.size(), a.size());
    if (a.size() != std::size_t(c.unison - 1) || b.size() != a.size()) return;
    Voice& parentA = sa.voices[std::size_t(a[0]->parent)];
    Voice& parentB = sb.voices[std::size_t(b[0]->parent)];

    RunScratch& run = sb.run;
    run.firstValue.fill(0);
    run.lfoDrift = false;
    if (c.movingEngine) {
        for (int j = 0; j < 4; ++j) run.value[j] = &sb.playback[0].engine[j];
        for (int t = 1; t <= kMaxTracks + 1; ++t) run.firstValue[t] = 4;
    }
    const auto seesBefore = [&](std::size_t m) { return ((c.seenBefore >> m) & 1) != 0; };
    std::uint64_t frame = 1000;
    int rendered = 0;
    const auto sounding = [](const std::vector<Voice*>& all) {
        for (const Voice* v : all)
            if (v->active) return true;
        return false;
    };
    for (int r = 0; r < 96 && (parentA.active || sounding(a)); ++r) {
        const int n = kLengths[r % std::size(kLengths)];
        if (r == 20) {
            keyUp(sa, 0, 57);
            keyUp(sb, 0, 57);
        }
        if (r == 10 && c.moved) {
            c.moved(sa, parentA, a);
            c.moved(sb, parentB, b);
        }
        for (int k = 0; k < n; ++k) {
            run.frames[k] = frame + std::uint64_t(k);
            run.stepPhase[k] = 0.01 * k;
            for (int j = 0; j < 4; ++j) run.values[k][j] = 0.38f + 0.02f * float((r * 7 + k + 3 * j) % 13);
        }
        std::array<std::array<float, kRunFrames>, 4> midA{}, sideA{}, midB{}, sideB{};
        for (int k = 0; k < n; ++k) {
            sa.transport.frames = run.frames[k];
            sa.transport.stepPhase = run.stepPhase[k];
            if (c.movingEngine)
                for (int j = 0; j < 4; ++j) sa.playback[0].engine[j] = run.values[k][j];
            for (std::size_t m = 0; m < a.size(); ++m)
                if (seesBefore(m)) renderVoice(sa, *a[m], midA[m + 1][k], sideA[m + 1][k]);
            renderVoice(sa, parentA, midA[0][k], sideA[0][k]);
            for (std::size_t m = 0; m < a.size(); ++m)
                if (!seesBefore(m)) renderVoice(sa, *a[m], midA[m + 1][k], sideA[m + 1][k]);
        }
        FollowTrace trace;
        PassShares shares;
        renderVoiceRun(sb, parentB, n, midB[0].data(), sideB[0].data(), &trace, nullptr, nullptr, shares);
        std::array<kelvo::MemberRun, 3> list;
        std::array<int, 3> ends{};
        int count = 0;
        for (std::size_t m = 0; m < b.size(); ++m) {
            if (!b[m]->active) continue;
            const bool after = !seesBefore(m);
            list[std::size_t(count++)] = kelvo::MemberRun{
                b[m],     &parentB, trace.data() + (after ? 1 : 0), midB[m + 1].data(), sideB[m + 1].data(),
                &ends[m], after};
        }
        renderMemberRuns(sb, n, list.data(), count, nullptr, fromParent ? &shares : nullptr);
        for (std::size_t m = 0; m <= b.size(); ++m) {
            for (int k = 0; k < n; ++k) {
                EXPECT_TRUE(sameBits(midA[m][k], midB[m][k]) && sameBits(sideA[m][k], sideB[m][k]))
                    << "voice " << m << " run " << r << " frame " << k << ": " << midA[m][k] << " " << midB[m][k];
                if (!(sameBits(midA[m][k], midB[m][k]) && sameBits(sideA[m][k], sideB[m][k]))) return;
            }
        }
        rendered += n;
        frame += std::uint64_t(n);
    }
    EXPECT_GT(rendered, 300);
    EXPECT_FALSE(sounding(a)) << "the members end within the runs";
    // Each member ends in the state frame by frame leaves, but its records, which hold what any
    // update made at those frames from those inputs.
    for (std::size_t m = 0; m < a.size(); ++m) expectEndsAlikeButRecords(*a[m], *b[m], m);
    expectRecordsAlike(a, b);
}

// A Note of the same pitch and velocity whose Lock moves the cutoff, on the parent: its Locks reach
// the members at the frame they arrive, inside a run.
void cutoffLocked(EngineState& s, Voice& parent, const std::vector<Voice*>&) {
    Note note;
    note.pitch = 57;
    note.velocity = 100;
    note.locks[0] = {.target = std::uint8_t(voiceTarget::kCutoff + 1), .value = 20000};
    applyLocks(s, parent, 0, note);
}

const std::vector<SiblingCase>& siblingCases() {
    static const std::vector<SiblingCase> all = {
        {"cutoff_lfo", cutoffLfo},
        {"filter_envelope_key_and_brightness", filterEnvelopeAndKey},
        {"velocity_amp",
         [](Track& t) {
             cutoffLfo(t);
             t.velocityAmp = 0.5f;
         }},
        {"osc_level_and_sub",
         [](Track& t) {
             cutoffLfo(t);
             t.oscLevel = 0.7f;
             t.subLevel = 0.4f;
         }},
        // Each member draws its own noise.
        {"noise",
         [](Track& t) {
             cutoffLfo(t);
             t.noiseMix = 0.3f;
         }},
        // The pitch moves at every update and smooths between them: each member's frequency is its own.
        {"pitch_lfo",
         [](Track& t) {
             t.lfoDepth = 0.5f;
             t.lfoTarget = std::uint8_t(LfoTarget::PITCH);
             t.lfoRate = 7.0f;
         }},
        // The gain and the pan smooth at every frame; each member's place is its own.
        {"amp_and_pan_lfos",
         [](Track& t) {
             t.lfoDepth = 0.5f;
             t.lfoTarget = std::uint8_t(LfoTarget::AMP);
             t.lfo2Depth = 0.6f;
             t.lfo2Target = std::uint8_t(LfoTarget::PAN);
             t.lfo2Rate = 5.0f;
         }},
        {"engine_lfo_and_timbre_lift",
         [](Track& t) {
             t.lfoDepth = 0.6f;
             t.lfoTarget = std::uint8_t(LfoTarget::ENGINE2);
             t.timbreAmount = 0.5f;
             t.timbreTarget = 0;
         }},
        {"moving_engine_values", cutoffLfo, nullptr, 3, false, true},
        {"svf_with_drive",
         [](Track& t) {
             cutoffLfo(t);
             t.filterType = std::uint8_t(FilterType::LOWPASS);
             t.filterDrive = 0.6f;
         }},
        {"sync_mode",
         [](Track& t) {
             cutoffLfo(t);
             t.analogMode = std::uint8_t(AnalogMode::SYNC);
         }},
        // Two later members take the first's frames.
        {"unison_four", filterEnvelopeAndKey, nullptr, 4},
        // A pitch envelope on every member moves the pitch at each update.
        {"pitch_envelope", cutoffLfo,
         [](EngineState&, Voice&, const std::vector<Voice*>& m) {
             for (Voice* v : m) {
                 v->pitchEnvAmount = 5.0f;
                 v->pitchEnvTime = 0.01f;
             }
         }},
        // The parent's slot plays another note: the members release on their own, the later ones
        // taking the first's updates; where the release ends them all inside a run, they end at one frame.
        {"parent_gone", cutoffLfo, [](EngineState& s, Voice& p, const std::vector<Voice*>&) { parentGone(s, p, p); }},
        // As above, the members before the parent in the pool: their frames test their own release.
        {"parent_gone_members_before_the_parent", cutoffLfo,
         [](EngineState& s, Voice& p, const std::vector<Voice*>&) { parentGone(s, p, p); }, 4, false, false, 7},
        {"note_ends", cutoffLfo, [](EngineState& s, Voice& p, const std::vector<Voice*>& m) { noteEnds(s, p, *m[0]); }},
        {"velocity_to_a_new_target", cutoffLfo,
         [](EngineState&, Voice& p, const std::vector<Voice*>&) { p.targetVelocity = 0.35f; }},
        {"parent_glides_with_key_track", filterEnvelopeAndKey,
         [](EngineState&, Voice& p, const std::vector<Voice*>&) {
             p.glideFrequency = p.frequency;
             p.glideRatio = 1.001;
             p.glideSamples = 300;
         }},
        {"locks_arrive_inside_a_run", cutoffLfo, cutoffLocked},
        {"engine_value_locked", cutoffLfo,
         [](EngineState& s, Voice& parent, const std::vector<Voice*>&) {
             Note note;
             note.pitch = 57;
             note.velocity = 100;
             note.locks[0] = {.target = std::uint8_t(int(automation::TrackTarget::ENGINE2) + 1), .value = 60000};
             applyLocks(s, parent, 0, note);
         }},
        // All the members before the parent in the pool take from the first as those after it do;
        // one on each side of it follows another view of the trace, and takes nothing of the other.
        {"members_before_the_parent", cutoffLfo, nullptr, 4, false, false, 7},
        {"members_on_both_sides", cutoffLfo, nullptr, 3, false, false, 1},
        // Each below sets the second member apart from the first: it makes its own run.
        {"second_cutoff_moved", cutoffLfo,
         [](EngineState&, Voice&, const std::vector<Voice*>& m) { m[1]->cutoff *= 0.5f; }, 3, true},
        {"first_level_moved", cutoffLfo,
         [](EngineState&, Voice&, const std::vector<Voice*>& m) { m[0]->level *= 0.5f; }, 3, true},
        {"second_engine_values_moved",
         [](Track& t) {
             t.lfoDepth = 0.6f;
             t.lfoTarget = std::uint8_t(LfoTarget::ENGINE1);
         },
         [](EngineState&, Voice&, const std::vector<Voice*>& m) { m[1]->engineValues[2] = 0.9f; }, 3, true},
        {"second_stolen", cutoffLfo, [](EngineState&, Voice&, const std::vector<Voice*>& m) { m[1]->stolen = true; }, 3,
         true},
        // Of four, the third is set apart: the second takes on, the third makes its own.
        {"third_of_four_released", cutoffLfo,
         [](EngineState& s, Voice&, const std::vector<Voice*>& m) { voiceRelease(s, *m[2]); }, 4},
    };
    return all;
}

struct SiblingsTake : ::testing::TestWithParam<int> {};

TEST_P(SiblingsTake, TheirFirstsFramesAsFrameByFrame) {
    expectSiblingsAsFrameByFrame(siblingCases()[std::size_t(GetParam())]);
}

// The same cases with the parent's run and the members' in one pass.
TEST_P(SiblingsTake, TheirParentsFramesAsFrameByFrame) {
    expectSiblingsAsFrameByFrame(siblingCases()[std::size_t(GetParam())], true);
}

INSTANTIATE_TEST_SUITE_P(Cases, SiblingsTake, ::testing::Range(0, int(siblingCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return siblingCases()[std::size_t(info.param)].name;
                         });

}  // namespace voice_run_test
}  // namespace kelvo
