// kelvo::Engine: the real-time audio engine and the hand-overs through which the program drives it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio_renderer.h"
#include "engine/hand_overs.h"
#include "engine/sample_slots.h"
#include "engine/telemetry.h"
#include "model/project.h"

namespace kelvo {

struct EngineState;

// One thread renders; every other operation is called from one other thread (the main thread in the
// application; sampleData and publishSample also from the loader) and never blocks the renderer.
class Engine : public AudioRenderer, public SampleSlots {
public:
    using Loop = EngineLoop;
    using Audition = EngineAudition;
    using AuditionNote = EngineAuditionNote;

    // Rate in Hz, limited to 22,050..192,000; NaN or infinite reads as 48,000.
    explicit Engine(double sampleRate);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    double sampleRate() const;

    // False for an invalid Project, four busy slots or a full ring; nothing changes then.
    bool submitProject(const Project& project) override;

    void setPlaying(bool playing);
    void stopPlayback();
    void setRecording(bool on);
    void setMetronome(bool on);
    void setCountIn(bool on);
    void jumpTo(int marker);
    void holdMarker(int marker, bool held);
    void setLoop(const Loop& loop);
    void setTick(bool on);
    void countIn(int steps, bool click);
    void stopAt(int step);
    void playFrom(int step);
    void restorePausedTransport(double step);
    void noteOn(int track, int pitch, int velocity);
    void noteOff(int track, int pitch);
    void retireSample(int slot) override;
    void stopAudition();
    // Owner 0..15 (track) with target 0..45 or 176..191 and a value in 0..1, or owner 16..18 (buses,
    // master) with target 64..161; false otherwise or when the ring is full.
    bool setTouch(int owner, int target, float value, bool on);
    bool setAutomationPlayback(bool on);
    bool audition(const Audition& audition);
    // Silences every note at the next render without using the ring.
    void panic();

    // Render thread only: `frames` stereo frames into the two buffers; nothing for a null buffer.
    void render(float* left, float* right, std::uint32_t frames) override;

    bool readTelemetry(Telemetry& out);
    bool pollRecorded(RecordedNote& out);

    // Sample slots 0..16.
    bool sampleSlotFree(int slot) const override;
    float* sampleData(int slot, std::uint32_t frames) override;
    bool publishSample(int slot, const sample::Hash& hash, std::uint32_t frames) override;
    int sampleSlot(const sample::Hash& hash) const override;
    const sample::Hash& sampleSlotHash(int slot) const override;

    // Bytes the engine holds: the state block plus every heap buffer at its capacity.
    std::uint64_t memoryBytes() const;

    // The state block, for the engine's own tests.
    EngineState& state() { return *state_; }

private:
    struct StateDeleter {
        void operator()(EngineState* s) const;
    };

    // Posts a command; false when the ring is full (the drop is counted).
    bool post(CommandType type, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, double value = 0);

    std::unique_ptr<EngineState, StateDeleter> state_;
};

}  // namespace kelvo
