// The lock-free hand-overs between the engine's callers and its render thread: rings and the triple buffer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "edit/take.h"  // RecordedNote: what the ring carries to the note take
#include "model/project.h"

namespace kelvo {

// Command types, named after the Engine call that posts them.
enum class CommandType : std::uint8_t {
    SUBMIT_PROJECT = 0,
    SET_PLAYING,
    STOP_PLAYBACK,
    SET_RECORDING,
    SET_METRONOME,
    SET_COUNT_IN,
    JUMP_TO,
    NOTE_ON,
    NOTE_OFF,
    SET_TOUCH,
    SET_AUTOMATION_PLAYBACK,
    RESTORE_PAUSED_TRANSPORT,
    HOLD_MARKER,
    SET_LOOP,
    PLAY_FROM,
    RETIRE_SAMPLE,
    COUNT_IN,
    SET_TICK,
    STOP_AT,
    AUDITION,
    STOP_AUDITION,
};
inline constexpr int kCommandTypeCount = 21;
static_assert(int(CommandType::STOP_AUDITION) + 1 == kCommandTypeCount);

// One entry of the command ring; fields a command does not use stay zero.
struct Command {
    std::uint8_t type = 0;  // CommandType; an unknown type does nothing
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    double value = 0;
};
static_assert(sizeof(Command) == 24);

// A note played on the keys while recording, handed from the render thread to the controller.

// Single-producer single-consumer ring of N plain records (N a power of two). Entries are plain
// stores made visible by the release store of the write counter; each counter has its own cache
// line so producer and consumer do not share one.
template <typename T, std::uint32_t N>
class SpscRing {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "ring size must be a power of two");

public:
    static constexpr std::uint32_t kCapacity = N;

    // Producer thread only. False when the ring is full; nothing is written then.
    bool push(const T& entry) {
        const std::uint32_t w = write_.value.load(std::memory_order_relaxed);
        const std::uint32_t r = read_.value.load(std::memory_order_acquire);
        if (w - r == N) return false;
        entries_[w & (N - 1)] = entry;
        write_.value.store(w + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread only. False when the ring is empty; `out` is left untouched then.
    bool pop(T& out) {
        const std::uint32_t r = read_.value.load(std::memory_order_relaxed);
        if (r == write_.value.load(std::memory_order_acquire)) return false;
        out = entries_[r & (N - 1)];
        read_.value.store(r + 1, std::memory_order_release);
        return true;
    }

    // Entries waiting; exact on either side only while the other side is idle.
    std::uint32_t size() const {
        return write_.value.load(std::memory_order_acquire) - read_.value.load(std::memory_order_acquire);
    }

    // Before either thread runs.
    void clear(const T& empty) {
        entries_.fill(empty);
        write_.value.store(0, std::memory_order_relaxed);
        read_.value.store(0, std::memory_order_relaxed);
    }

private:
    struct alignas(64) Counter {
        std::atomic<std::uint32_t> value{0};
    };

    std::array<T, N> entries_{};
    Counter write_;
    Counter read_;
};

// The transport loop the callers set (kelvo::Engine::Loop).
struct EngineLoop {
    bool enabled = false;
    std::int32_t begin = 0;  // Song step
    std::int32_t end = 0;    // Song step, exclusive
};

// One note of an Audition (kelvo::Engine::AuditionNote).
struct EngineAuditionNote {
    std::uint16_t step = 0;      // Steps from the Audition's start
    std::uint16_t length = 256;  // 1/256 Step
    std::uint8_t pitch = 60;
    std::uint8_t velocity = 100;
};

// A short phrase previewed on one track while the transport stands (kelvo::Engine::Audition).
struct EngineAudition {
    static constexpr int kMaxNotes = 64;
    std::int32_t track = -1;
    std::int32_t count = 0;
    std::array<EngineAuditionNote, kMaxNotes> notes{};
};

using CommandRing = SpscRing<Command, 256>;
using RecordedNoteRing = SpscRing<RecordedNote, 512>;

// Three records handed from one writer to one reader without either waiting. The state word holds
// the slot published last, with bit 2 set until the reader takes it; the writer's and the reader's
// indexes name the other two slots, so the three are always a permutation of 0, 1, 2.
template <typename T>
class TripleBuffer {
public:
    static constexpr std::int32_t kFresh = 4;

    // Before either thread runs: every slot set to `initial`, slot 1 counted as published and read.
    void reset(const T& initial) {
        for (T& slot : slots_) slot = initial;
        state_.store(1);
        writer_ = 2;
        reader_ = 0;
    }

    // Writer thread only: the record to fill before `publish`.
    T& writeSlot() { return slots_[writer_]; }

    // Writer thread only: makes the filled record the newest and takes the spare slot.
    void publish() { writer_ = state_.exchange(writer_ | kFresh) & 3; }

    // Reader thread only: copies the newest record into `out` when one arrived since the last read.
    bool read(T& out) {
        if ((state_.load(std::memory_order_acquire) & kFresh) == 0) return false;
        reader_ = state_.exchange(reader_) & 3;
        out = slots_[reader_];
        return true;
    }

private:
    std::array<T, 3> slots_{};
    std::atomic<std::int32_t> state_{1};
    std::int32_t writer_ = 2;  // writer thread's
    std::int32_t reader_ = 0;  // reader thread's
};

}  // namespace kelvo
