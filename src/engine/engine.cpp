// kelvo::Engine: the posting side of the hand-overs and the render frame loop.
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/engine_state.h"
#include "model/targets.h"
#include "model/validate.h"
#include "platform/large_blocks.h"
#include "sound/macro_plan.h"

namespace kelvo {

namespace {

// Turns calls from the driving thread into small commands on a ring, and passes larger data
// through slots whose atomic state says who may touch them. A project or an audition goes the same
// way: claim a free slot, fill it, mark it, then post a command carrying its number, and free the
// slot again if the ring refuses. Samples are written straight into a free slot's buffer and
// announced by that slot's state alone. Where a lost command could leave notes sounding or the
// transport running, an atomic flag outside the ring takes its place.
constexpr std::uint32_t kMaxSampleFrames = 14'400'000;  // five minutes at 48 kHz
constexpr std::int32_t kMaxStep = 1048575;

bool validSampleSlot(int slot) { return slot >= 0 && slot < kSampleSlots; }

}  // namespace

// The block is placement-constructed in memory from allocateLarge, so it needs an explicit
// destructor call and std::free rather than delete. releaseState works on the live object and so
// has to come first.
void Engine::StateDeleter::operator()(EngineState* s) const {
    releaseState(*s);
    s->~EngineState();
    std::free(s);
}

Engine::Engine(double sampleRate) {
    // The block (some 8 MB) on huge pages of its own: every frame reads and writes all over it,
    // and on fresh small pages its construction faulted page by page, some 2000 times.
    static_assert(sizeof(EngineState) >= platform::kLargeBlockBytes && alignof(EngineState) <= platform::kHugePageBytes);
    void* memory = platform::allocateLarge(sizeof(EngineState));
    if (memory == nullptr) throw std::bad_alloc();
    EngineState* block = nullptr;
    try {
        // If this throws, no object exists yet and only the memory is given back; the later
        // handler must also run the destructor.
        block = ::new (memory) EngineState;
    } catch (...) {
        std::free(memory);
        throw;
    }
    // A throwing construction frees its own buffers first.
    try {
        constructState(*block, sampleRate);
    } catch (...) {
        block->~EngineState();
        std::free(memory);
        throw;
    }
    // Ownership passes only here, so a construction that fails never reaches StateDeleter and its
    // releaseState.
    state_.reset(block);
}

Engine::~Engine() = default;

double Engine::sampleRate() const { return state_->rate; }

bool Engine::post(CommandType type, std::int32_t a, std::int32_t b, std::int32_t c, double value) {
    if (state_->commands.push(Command{.type = std::uint8_t(type), .a = a, .b = b, .c = c, .value = value})) return true;
    state_->droppedCommands.fetch_add(1);
    return false;
}

bool Engine::submitProject(const Project& project) {
    EngineState& s = *state_;
    std::string message;
    if (!validateProject(project, message)) return false;
    int slot = -1;
    for (int i = 0; i < kProjectSlots; ++i) {
        ProjectSlotState expected = ProjectSlotState::FREE;
        // A failed exchange overwrites expected with the state it found, which is why expected is
        // set to FREE anew on each pass.
        if (s.slotState[i].compare_exchange_strong(expected, ProjectSlotState::BEING_WRITTEN)) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return false;
    s.projects.write(slot, project);
    // The index, macro plans and EQ design are derived from the slot's stored project on the
    // calling thread, and all are complete before the slot turns READY.
    buildSongIndex(s.projects[slot], s.songIndex[slot]);
    for (int t = 0; t < kMaxTracks; ++t) macros::buildPlan(s.projects[slot], t, s.plans[slot][t]);
    s.eqDesigns[slot] = dsp::designMasterEq(s.projects[slot].eq.data(), s.rate);
    s.slotState[slot].store(ProjectSlotState::READY);
    if (!post(CommandType::SUBMIT_PROJECT, slot)) {
        // No command carries this slot's number, so it is given back here for a later submission
        // to claim.
        s.slotState[slot].store(ProjectSlotState::FREE);
        return false;
    }
    return true;
}

void Engine::setPlaying(bool playing) {
    // A lost start raises only the notes-off flag and playback is not requested again; a lost stop
    // raises the stop flag as well.
    if (!post(CommandType::SET_PLAYING, playing ? 1 : 0))
        state_->flags.fetch_or(playing ? kFlagAllNotesOff : kFlagAllNotesOff | kFlagStop);
}

void Engine::stopPlayback() {
    if (!post(CommandType::STOP_PLAYBACK)) state_->flags.fetch_or(kFlagAllNotesOff | kFlagStop);
}

void Engine::setRecording(bool on) { post(CommandType::SET_RECORDING, on ? 1 : 0); }
void Engine::setMetronome(bool on) { post(CommandType::SET_METRONOME, on ? 1 : 0); }
void Engine::setCountIn(bool on) { post(CommandType::SET_COUNT_IN, on ? 1 : 0); }
void Engine::jumpTo(int marker) { post(CommandType::JUMP_TO, marker); }
void Engine::holdMarker(int marker, bool held) { post(CommandType::HOLD_MARKER, marker, held ? 1 : 0); }

void Engine::setLoop(const Loop& loop) {
    const std::int32_t begin = std::clamp(loop.begin, 0, kMaxStep);
    // The end may lie one past the last step, so a loop can cover it: begin -5 and end 2000000 are
    // posted as 0 and 1048576.
    const std::int32_t end = std::clamp(loop.end, 0, kMaxStep + 1);
    post(CommandType::SET_LOOP, loop.enabled ? 1 : 0, begin, end);
}

void Engine::setTick(bool on) { post(CommandType::SET_TICK, on ? 1 : 0); }
// The click travels inverted, 1 meaning silent: countIn(100, true) posts 64 and 0.
void Engine::countIn(int steps, bool click) { post(CommandType::COUNT_IN, std::clamp(steps, 0, 64), click ? 0 : 1); }
void Engine::stopAt(int step) { post(CommandType::STOP_AT, step); }
void Engine::playFrom(int step) { post(CommandType::PLAY_FROM, std::clamp(step, 0, kMaxStep)); }

void Engine::restorePausedTransport(double step) {
    // Unlike playFrom, a position out of range is dropped rather than clamped. The step travels as
    // a double, so a fraction such as 1048575.5 is kept.
    if (!std::isfinite(step) || step < 0 || step >= 1048576.0) return;
    post(CommandType::RESTORE_PAUSED_TRANSPORT, 0, 0, 0, step);
}

void Engine::noteOn(int track, int pitch, int velocity) {
    if (track < 0 || track >= kMaxTracks || pitch < 0 || pitch > 127) return;
    // Zero or negative velocity takes the noteOff path, and with it the fallback for a full ring.
    if (velocity <= 0) {
        noteOff(track, pitch);
        return;
    }
    post(CommandType::NOTE_ON, track, pitch, std::min(velocity, 127));
}

void Engine::noteOff(int track, int pitch) {
    if (track < 0 || track >= kMaxTracks || pitch < 0 || pitch > 127) return;
    // A lost note-off could leave its note sounding, so every note is silenced instead.
    if (!post(CommandType::NOTE_OFF, track, pitch, 0)) state_->flags.fetch_or(kFlagAllNotesOff);
}

void Engine::retireSample(int slot) {
    if (validSampleSlot(slot)) post(CommandType::RETIRE_SAMPLE, slot);
}

void Engine::stopAudition() { post(CommandType::STOP_AUDITION); }

bool Engine::setTouch(int owner, int target, float value, bool on) {
    if (owner >= 0 && owner < kMaxTracks) {
        // Tracks and buses accept different targets: target 100 is refused for owner 3 but
        // accepted for owner 17.
        const bool trackTarget = (target >= 0 && target < automation::kTrackTargetCount) ||
                                 (target >= automation::kFirstMacroTarget && target <= automation::kLastMacroTarget);
        // The comparisons are false for NaN, so NaN is refused; -0 passes as 0.
        if (!trackTarget || !(value >= 0.0f && value <= 1.0f)) return false;
    } else if (owner >= kBusLaneOwnerI && owner <= kMasterLaneOwner) {
        if (target < automation::kFirstMasterTarget || target > automation::kLastBusTarget) return false;
    } else {
        return false;
    }
    return post(CommandType::SET_TOUCH, owner, target, on ? 1 : 0, value);
}

bool Engine::setAutomationPlayback(bool on) { return post(CommandType::SET_AUTOMATION_PLAYBACK, on ? 1 : 0); }

bool Engine::audition(const Audition& audition) {
    if (audition.track < 0 || audition.track >= kMaxTracks || audition.count < 1) return false;
    EngineState& s = *state_;
    int slot = -1;
    for (int i = 0; i < kAuditionSlots; ++i) {
        AuditionSlotState expected = AuditionSlotState::FREE;
        if (s.auditions[i].state.compare_exchange_strong(expected, AuditionSlotState::BEING_WRITTEN)) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return false;
    EngineAudition& copy = s.auditions[slot].audition;
    copy = audition;
    // The count is limited before the loop below uses it as its bound over the notes.
    copy.count = std::min(audition.count, EngineAudition::kMaxNotes);
    for (int i = 0; i < copy.count; ++i) copy.notes[i].pitch = std::min<std::uint8_t>(copy.notes[i].pitch, 127);
    s.auditions[slot].state.store(AuditionSlotState::POSTED);
    if (!post(CommandType::AUDITION, slot)) {
        s.auditions[slot].state.store(AuditionSlotState::FREE);
        return false;
    }
    return true;
}

void Engine::panic() { state_->flags.fetch_or(kFlagAllNotesOff); }

bool Engine::readTelemetry(Telemetry& out) { return state_->telemetry.read(out); }

bool Engine::pollRecorded(RecordedNote& out) { return state_->recorded.pop(out); }

bool Engine::sampleSlotFree(int slot) const {
    return validSampleSlot(slot) && state_->samples[slot].live.load(std::memory_order_acquire) == SampleSlotState::FREE;
}

float* Engine::sampleData(int slot, std::uint32_t frames) {
    if (!validSampleSlot(slot) || frames < 1 || frames > kMaxSampleFrames) return nullptr;
    SampleSlot& ss = state_->samples[slot];
    if (ss.live.load(std::memory_order_acquire) != SampleSlotState::FREE) return nullptr;
    // A buffer is reused while the request fits and fills at least half of it: with capacity 1000,
    // 500 to 1000 frames keep it, while 499 or 1001 replace it.
    if (ss.capacity < frames || frames < ss.capacity / 2) {
        delete[] ss.data;
        // The fields are cleared before allocating, so if new throws the slot is left empty
        // instead of pointing at freed memory.
        ss.data = nullptr;
        ss.capacity = 0;
        ss.frames = 0;
        ss.data = new float[frames];
        ss.capacity = frames;
    }
    return ss.data;
}

bool Engine::publishSample(int slot, const sample::Hash& hash, std::uint32_t frames) {
    if (!validSampleSlot(slot) || sample::isZero(hash)) return false;
    SampleSlot& ss = state_->samples[slot];
    if (ss.live.load(std::memory_order_acquire) != SampleSlotState::FREE || frames < 1 || frames > ss.capacity)
        return false;
    ss.hash = hash;
    ss.frames = frames;
    // The state is stored last: a thread that reads PUBLISHED with acquire order also sees the
    // hash and frame count written above.
    ss.live.store(SampleSlotState::PUBLISHED);
    return true;
}

int Engine::sampleSlot(const sample::Hash& hash) const {
    if (sample::isZero(hash)) return -1;
    for (int i = 0; i < kSampleSlots; ++i) {
        const SampleSlot& ss = state_->samples[i];
        // The state is tested first, because the hash may be being written by publishSample on
        // another thread until PUBLISHED is seen.
        if (ss.live.load(std::memory_order_acquire) == SampleSlotState::PUBLISHED && ss.hash == hash) return i;
    }
    return -1;
}

const sample::Hash& Engine::sampleSlotHash(int slot) const {
    // Clamping means there is always a hash to refer to: slot -1 reads slot 0. The slot's state is
    // not checked.
    return state_->samples[std::clamp(slot, 0, kSampleSlots - 1)].hash;
}

std::uint64_t Engine::memoryBytes() const { return sizeof(Engine) + sizeof(EngineState) + stateHeapBytes(*state_); }

}  // namespace kelvo
