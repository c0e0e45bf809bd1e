// A renderer standing in for the engine: counts what it is asked for and plays a constant level.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_host.h"

namespace kelvo::test {

// Provides a renderer and its factory that write what they are asked into a log owned by the test,
// which stays readable after the renderer is gone.
struct RendererLog {
    std::atomic<int> made{0};
    std::atomic<int> submitted{0};
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> zeroFrameCalls{0};
    double rate = 0;
    bool refuse = false;
    float level = 0.25f;
    uint32_t chunks[16] = {};  // frame counts of the first calls
};

class FakeRenderer final : public AudioRenderer {
public:
    explicit FakeRenderer(RendererLog& log) : log_(log) {}
    bool submitProject(const Project&) override {
        ++log_.submitted;
        return !log_.refuse;
    }
    void render(float* left, float* right, uint32_t frames) override {
        // The old count is this call's index: call 0 fills chunks[0], and calls from 16 on are
        // counted without storing their size.
        const uint64_t call = log_.calls++;
        if (call < 16) log_.chunks[call] = frames;
        if (frames == 0) ++log_.zeroFrameCalls;
        log_.frames += frames;
        std::fill(left, left + frames, log_.level);
        std::fill(right, right + frames, -log_.level * 0.5f);
    }

private:
    RendererLog& log_;
};

inline RendererFactory fakeFactory(RendererLog& log) {
    // The log is captured by reference and must outlive the factory and its renderers. A later
    // renderer overwrites rate, while made keeps counting.
    return [&log](double rate) -> std::unique_ptr<AudioRenderer> {
        ++log.made;
        log.rate = rate;
        return std::make_unique<FakeRenderer>(log);
    };
}

}  // namespace kelvo::test
