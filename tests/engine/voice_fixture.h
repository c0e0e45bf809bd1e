// A fixture for the voice tests: an Engine playing a heap Project, direct access to its voices.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/voices.h"
#include "engine_harness.h"

namespace kelvo::test {

struct VoiceFixture : ::testing::Test {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(48000);
    Renderer render{*engine, 64};
    std::unique_ptr<Project> song = songOf(64);

    EngineState& s() { return engine->state(); }
    // The playing Project's Track, which the voice code reads; tests may set values no file holds.
    Track& track(int t) { return s().projects[s().activeSlot].tracks[t]; }

    void submit() {
        ASSERT_TRUE(engine->submitProject(*song));
        render.drain();
        // The modulation stage hands the voices the Track's engine controls.
        for (int t = 0; t < kMaxTracks; ++t)
            for (int k = 0; k < 4; ++k) s().playback[t].engine[k] = s().project().tracks[t].engineParams[k];
    }

    Voice* newest(int t) {
        Voice* best = nullptr;
        for (Voice& v : s().voices)
            if (v.active && v.parent < 0 && v.track == t && (!best || v.serial > best->serial)) best = &v;
        return best;
    }
    int activeOn(int t) {
        int n = 0;
        for (const Voice& v : s().voices) n += v.active && v.track == t ? 1 : 0;
        return n;
    }
    int activeVoices() {
        int n = 0;
        for (const Voice& v : s().voices) n += v.active ? 1 : 0;
        return n;
    }
    // One frame of one voice, as the frame loop runs it, with the clock moving on.
    float frame(Voice& v) {
        float mid = 0, side = 0;
        renderVoice(s(), v, mid, side);
        ++s().transport.frames;
        return mid;
    }
    // Plays a note on a track as the keyboard does and returns its voice.
    Voice& key(int t, int pitch, int velocity = 127) {
        keyDown(s(), t, pitch, velocity);
        Voice* v = newest(t);
        EXPECT_NE(v, nullptr);
        return *v;
    }
};

}  // namespace kelvo::test
