// A bare engine state for driving the track strips and send buses frame by frame in tests.
#pragma once

#include <cmath>
#include <memory>

#include "engine/engine_state.h"
#include "engine/send_buses.h"
#include "engine/track_strip.h"

namespace kelvo::test {

struct StateDeleter {
    void operator()(EngineState* s) const {
        releaseState(*s);
        delete s;
    }
};

class StripRig {
public:
    // Plays a Project of default Tracks and default send buses.
    explicit StripRig(double rate = 48000) : s_(new EngineState) {
        constructState(*s_, rate);
        for (Track& t : project().tracks) t = Track{};
        project().sends = {SendEffect{}, SendEffect{.type = 2}};
        project().fxChain = 0;
        project().bpm = 120;
    }

    EngineState& state() { return *s_; }
    Project& project() { return s_->projects[s_->activeSlot]; }
    Track& track(int t) { return project().tracks[t]; }

    // The per-call values of the render loop for the current Project, then the strips' and buses'.
    void prepare() {
        EngineState& s = *s_;
        for (int t = 0; t < kMaxTracks; ++t) {
            const Track& tr = s.project().tracks[t];
            s.call.blockGain[t] = tr.mute ? 0.0f : tr.level * std::pow(10.0f, tr.trim / 20.0f);
            const double angle = (tr.pan + 1.0) * M_PI / 4.0;
            s.call.panLeft[t] = float(std::cos(angle));
            s.call.panRight[t] = float(std::sin(angle));
        }
        s.call.secondsPerStep = 60.0 / s.project().bpm / 4.0;
        prepareTrackStrips(s);
        prepareSendBuses(s);
    }

    // One frame of all sixteen strips with track `t` fed (mid, side); the others silent.
    void stripFrame(int t, float mid, float side = 0) {
        EngineState& s = *s_;
        s.sums = FrameSums{};
        s.sums.mid[t] = mid;
        s.sums.side[t] = side;
        for (int k = 0; k < kMaxTracks; ++k) trackStripFrame(s, k);
    }
    float dryLeft() const { return s_->sums.dryLeft; }
    float dryRight() const { return s_->sums.dryRight; }

    // One frame of both buses on the given send inputs; returns the wet pair.
    void busFrame(float iLeft, float iRight, float iiLeft, float iiRight, float& left, float& right) {
        EngineState& s = *s_;
        s.sums = FrameSums{};
        s.sums.sendILeft = iLeft;
        s.sums.sendIRight = iRight;
        s.sums.sendIILeft = iiLeft;
        s.sums.sendIIRight = iiRight;
        left = right = 0;
        sendBusesFrame(s, left, right);
    }

private:
    std::unique_ptr<EngineState, StateDeleter> s_;
};

inline float sineAt(double hz, long frame, double rate = 48000) {
    return float(std::sin(2.0 * M_PI * hz * double(frame) / rate));
}

}  // namespace kelvo::test
