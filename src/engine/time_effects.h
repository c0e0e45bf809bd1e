// The master's time effects REPEAT, TAPE_STOP and SPIN_BACK over a four-second history.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/dsp.h"

namespace kelvo {

class MasterTimeEffects {
public:
    // Empty until prepared; frame() needs the history.
    MasterTimeEffects() = default;
    // Allocates the two history rings of floor(4 × rate) samples, once.
    explicit MasterTimeEffects(double sampleRate);
    // Construction time only: allocates the history for the rate and clears every effect.
    void prepare(double sampleRate);

    // One master frame. Values are the performance values (NaN or below the thresholds: off):
    // repeat 0..1 picks a loop length from 8 to 1/2 Step, tapeStop 0..1 slows to a stop,
    // spinBack 0..1 plays backwards. bpm is used clamped to 40..240. Render thread only.
    void frame(float& left, float& right, float repeat, float tapeStop, float spinBack, float bpm);
    // frame over n frames in place, frame k taking repeat[k], tapeStop[k] and spinBack[k]. A
    // frame that starts no effect while none plays or fades only enters the history.
    void run(float* left, float* right, const float* repeat, const float* tapeStop, const float* spinBack, float bpm,
             int n);

    // Whether an effect plays or its release still fades (the master stage may skip the call otherwise).
    bool busy() const { return repeatActive_ || tapeActive_ || spinActive_ || releaseGain_ > 0; }
    std::int32_t historyFrames() const { return length_; }
    // Bytes of the two history rings.
    std::size_t heapBytes() const { return 2 * static_cast<std::size_t>(length_) * sizeof(float); }
    std::int32_t repeatLength() const { return repeatActive_ ? repeatLength_ : 0; }

private:
    // run while idle: where no frame of the run starts an effect, the run only enters the history
    // (true); else nothing moves (false).
    bool idleRun(float* left, float* right, const float* repeat, const float* tapeStop, const float* spinBack, int n);
    float readAt(double position, int channel) const;
    double behind(double position) const;  // samples from position back to the write index

    float rate_ = 48000;
    std::int32_t length_ = 0;
    dsp::OwnedStorage historyStorage_;
    float* history_[2] = {};
    std::int32_t write_ = 0;
    bool repeatActive_ = false;
    std::int32_t repeatStart_ = 0, repeatLength_ = 0, repeatPosition_ = 0;
    bool tapeActive_ = false, spinActive_ = false;
    double readPosition_ = 0;
    dsp::Svf tapeLowPass_[2]{};
    float releaseGain_ = 0, releaseStep_ = 0;
    float entryGain_ = 1;                       // cross-fade from the live signal into an effect that starts
    bool releaseUnder_ = false;                 // a release goes on beneath an entry
    float releaseLeft_ = 0, releaseRight_ = 0;  // the output the release fades from
    float lastLeft_ = 0, lastRight_ = 0;
};

}  // namespace kelvo
