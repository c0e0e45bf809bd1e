// Helpers for the engine tests: heap Projects with a Song, rendering in chunks, reading Telemetry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "model/arena.h"
#include "model/project.h"

namespace kelvo::test {

// A Project whose track 0 plays one Pattern of `patternLength` Steps in a Clip of `songSteps` Steps.
inline std::unique_ptr<Project> songOf(int songSteps, int patternLength = 16) {
    auto p = std::make_unique<Project>();
    const int id = addPattern(*p, 0, patternLength);
    Clip clip{};
    clip.track = 0;
    clip.repeats = 1;
    clip.pattern = std::uint16_t(id);
    clip.start = 0;
    clip.length = std::uint32_t(songSteps);
    addClip(*p, clip);
    return p;
}

inline Note noteOf(int pitch, int velocity, std::int8_t nudge = 0, std::uint8_t flags = 0, std::uint16_t length = 192) {
    Note n{};
    n.pitch = std::uint8_t(pitch);
    n.velocity = std::uint8_t(velocity);
    n.nudge = nudge;
    n.flags = flags;
    n.length = length;
    return n;
}

// Renders `frames` frames in calls of at most `chunk` frames into buffers made beforehand.
class Renderer {
public:
    explicit Renderer(Engine& engine, std::uint32_t chunk = 512) : engine_(engine), left_(chunk), right_(chunk) {}

    void frames(std::uint64_t count) {
        while (count > 0) {
            const auto n = std::uint32_t(std::min<std::uint64_t>(count, left_.size()));
            engine_.render(left_.data(), right_.data(), n);
            count -= n;
        }
    }
    // One call of zero frames: takes the commands and publishes.
    void drain() { engine_.render(left_.data(), right_.data(), 0); }

    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }

private:
    Engine& engine_;
    std::vector<float> left_, right_;
};

// The record published since the last read; every render publishes one.
inline Telemetry latest(Engine& engine) {
    Telemetry t{};
    if (!engine.readTelemetry(t)) ADD_FAILURE() << "no Telemetry published since the last read";
    return t;
}

}  // namespace kelvo::test
