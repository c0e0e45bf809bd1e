// The engine's one state block: tables, Project slots, hand-overs and all playback state.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "engine/hand_overs.h"
#include "engine/master_eq.h"
#include "engine/master_stage.h"
#include "engine/meters.h"
#include "engine/playback_modulation.h"
#include "engine/playback_values.h"
#include "engine/send_buses.h"
#include "engine/sequencer.h"
#include "engine/telemetry.h"
#include "engine/track_strip.h"
#include "engine/transport.h"
#include "engine/voice_filter.h"
#include "engine/voices.h"
#include "model/project.h"
#include "sound/macro_plan.h"

namespace kelvo {

inline constexpr int kProjectSlots = 4;
inline constexpr int kAuditionSlots = 3;
inline constexpr int kSampleSlots = 17;
inline constexpr int kWavetables = 4;
inline constexpr int kWavetableFrames = 4;
inline constexpr int kWavetableLevels = 6;
inline constexpr int kWavetableLength = 257;  // one cycle of 256 and a copy of sample 0

// Slot states of the Project, audition and sample hand-overs (int32 atomics in the state block).
enum class ProjectSlotState : std::int32_t { FREE = 0, BEING_WRITTEN = 1, READY = 2 };
enum class AuditionSlotState : std::int32_t { FREE = 0, POSTED = 1, BEING_WRITTEN = 2 };
// A free sample slot may be written by the loader; a published one only read by the audio thread.
enum class SampleSlotState : std::int32_t { FREE = 0, PUBLISHED = 1 };
static_assert(std::atomic<ProjectSlotState>::is_always_lock_free &&
              std::atomic<AuditionSlotState>::is_always_lock_free && std::atomic<SampleSlotState>::is_always_lock_free);

// The Project slots, each made only when a Project is first written to it: a default Project is
// a megabyte, and an engine that plays one song never touches three of the four, whose pages
// then stay unmapped. A slot is read only after it was written.
class ProjectSlots {
public:
    static_assert(std::is_trivially_copyable_v<Project> && std::is_trivially_destructible_v<Project>,
                  "a slot's Project is replaced without ending the old one");
    Project& operator[](int slot) { return *std::launder(reinterpret_cast<Project*>(bytes_[slot].data)); }
    const Project& operator[](int slot) const {
        return *std::launder(reinterpret_cast<const Project*>(bytes_[slot].data));
    }
    // Copies `project` into the slot; the slot's old Project, if any, simply ends.
    Project& write(int slot, const Project& project) {
        return *std::construct_at(reinterpret_cast<Project*>(bytes_[slot].data), project);
    }
    // A default Project in the slot.
    Project& make(int slot) { return *::new (static_cast<void*>(bytes_[slot].data)) Project; }

private:
    // No initialiser: the block's construction must leave the bytes alone.
    struct alignas(Project) Bytes {
        unsigned char data[sizeof(Project)];
    };
    std::array<Bytes, kProjectSlots> bytes_;
};

// Bits of the flags word, set by callers when the ring is full.
inline constexpr std::int32_t kFlagAllNotesOff = 1;
inline constexpr std::int32_t kFlagStop = 2;

// The Song of one Project slot laid out for binary searches on the render thread.
struct SongIndex {
    std::int32_t songEnd = 0;                                // Song length in Steps
    std::array<std::uint16_t, kMaxTracks + 1> clipStart{};   // Clips of t: [clipStart[t], clipStart[t+1])
    std::array<std::uint16_t, kMaxClips> clipPattern{};      // Pattern arena index per Clip (0 when missing)
    std::array<std::uint16_t, kMaxPatterns> patternFirst{};  // first stored note per Pattern
    std::array<std::uint16_t, kMaxPatterns> patternEnd{};    // one past the last
};

// Builds the index of a Project. Main thread (or state construction).
void buildSongIndex(const Project& p, SongIndex& index);

struct SampleSlot {
    float* data = nullptr;       // mono 48 kHz samples, owned by the Engine
    std::uint32_t capacity = 0;  // frames the buffer holds
    std::uint32_t frames = 0;    // frames published
    std::array<std::uint8_t, 32> hash{};
    std::atomic<SampleSlotState> live{SampleSlotState::FREE};
};

struct AuditionSlot {
    EngineAudition audition{};
    std::atomic<AuditionSlotState> state{AuditionSlotState::FREE};
};

// Values computed once per render call, from the active Project after the drain.
struct CallValues {
    std::array<float, kMaxTracks> blockGain{};
    std::array<float, kMaxTracks> panLeft{};
    std::array<float, kMaxTracks> panRight{};
    std::array<float, kMaxTracks> timbreAttackStep{};
    std::array<float, kMaxTracks> timbreDecayFactor{};
    std::array<float, kMaxTracks> timbreReleaseFactor{};
    double secondsPerStep = 0.125;
    double evenStepFrames = 6000;
    double oddStepFrames = 6000;
    float tickDecay = 0;

    // Each track's last Track values of the conversions through pow, cos, sin and exp, and what
    // they gave: a value that holds between calls costs none of them. Bit k of `madeTracks`:
    // track k's are made.
    struct Made {
        float trim = 0, pan = 0, decay = 0, release = 0;
        float trimGain = 1, left = 0, right = 0, decayFactor = 0, releaseFactor = 0;
    };
    std::array<Made, kMaxTracks> made{};
    std::uint32_t madeTracks = 0;
    double tickRate = 0;  // the rate tickDecay was made for, 0 before
};

// Per-frame sums, cleared at the start of every frame.
struct FrameSums {
    std::array<float, kMaxTracks> mid{};
    std::array<float, kMaxTracks> side{};
    std::array<std::array<float, kPadCount>, kMaxTracks> pad{};
    std::uint32_t padTracks = 0;  // bit t: a Pad voice of track t added to `pad` (the other rows are 0)
    float dryLeft = 0, dryRight = 0;
    float sendILeft = 0, sendIRight = 0, sendIILeft = 0, sendIIRight = 0;

    // The start of a frame: every sum 0, touching only the Pad rows that were written.
    void clear() {
        mid.fill(0);
        side.fill(0);
        for (std::uint32_t t = padTracks; t != 0; t &= t - 1) pad[std::countr_zero(t)].fill(0);
        padTracks = 0;
        dryLeft = dryRight = 0;
        sendILeft = sendIRight = sendIILeft = sendIIRight = 0;
    }
};

// Frames of a run: the render loop takes frames up to the next event, control frame or
// telemetry record together, each stage over the whole run.
inline constexpr int kRunFrames = 32;
static_assert(kFilterRunFrames == kRunFrames, "a filter run holds a whole run");
// Playback values that move from frame to frame: per track the engine controls and the Lanes it
// plays (at most 8), then the performance effects and the bus Lanes.
inline constexpr int kMovingValues = kMaxTracks * 16 + kPerformanceEffects + kBusTargets;

// What each frame of a run saw and summed, so that every stage can run over the whole run and
// still read what it would have read frame by frame. Render thread only.
struct RunScratch {
    // The transport's counters at each frame.
    std::array<std::uint64_t, kRunFrames> frames{};
    std::array<double, kRunFrames> stepPhase{};
    // The moving playback values, by address, and their value at each frame.
    std::array<float*, kMovingValues> value{};
    std::array<std::int16_t, kMaxTracks + 2> firstValue{};  // track t: [first[t], first[t+1]); buses: the last range
    std::int16_t performanceEnd = 0;  // the buses' range opens with the performance effects, up to here
    // The frame whose performance values the strips' frames were last shown, -1 for none yet: only
    // those frames move them while the strips run.
    std::int32_t performanceSeen = -1;
    std::array<std::array<float, kMovingValues>, kRunFrames> values{};
    bool lfoDrift = false;  // some LFO rate moves: its phase offsets move each frame
    std::array<std::array<std::array<double, 2>, kMaxTracks>, kRunFrames> lfoOffset{};
    // The sums of each frame.
    std::array<std::array<float, kRunFrames>, kMaxTracks> mid{}, side{};
    std::uint32_t summedTracks = 0;  // bit t: a voice added to track t's mid and side rows since they were cleared
    std::array<std::array<std::array<float, kRunFrames>, kPadCount>, kMaxTracks> pad{};
    std::array<std::uint32_t, kRunFrames> padTracks{};
    std::array<float, kRunFrames> dryLeft{}, dryRight{}, sendILeft{}, sendIRight{}, sendIILeft{}, sendIIRight{};
    std::array<std::array<float, kRunFrames>, kMaxTracks> stripGain{};  // as the meters read it
    ParkedFilters filters;  // the voices' runs waiting for their filters

    // A run's dry and send sums at 0, before the strips add to them.
    void clearBusSums() {
        dryLeft.fill(0);
        dryRight.fill(0);
        sendILeft.fill(0);
        sendIRight.fill(0);
        sendIILeft.fill(0);
        sendIIRight.fill(0);
    }
    // Frame k's dry and send sums into a frame's sums, and back.
    void busSumsTo(FrameSums& sums, int k) const {
        sums.dryLeft = dryLeft[k];
        sums.dryRight = dryRight[k];
        sums.sendILeft = sendILeft[k];
        sums.sendIRight = sendIRight[k];
        sums.sendIILeft = sendIILeft[k];
        sums.sendIIRight = sendIIRight[k];
    }
    void busSumsFrom(const FrameSums& sums, int k) {
        dryLeft[k] = sums.dryLeft;
        dryRight[k] = sums.dryRight;
        sendILeft[k] = sums.sendILeft;
        sendIRight[k] = sums.sendIRight;
        sendIILeft[k] = sums.sendIILeft;
        sendIIRight[k] = sums.sendIIRight;
    }
};

// Touches of the knobs, as command 9 leaves them for the playback modulation.
struct Touches {
    std::array<std::array<float, kTrackTargets>, kMaxTracks> track{};  // target's unit (0..3 normalized), NaN when off
    std::array<std::uint64_t, kMaxTracks> trackMask{};                 // bit t: target t touched
    std::array<std::array<float, kMaxMacros>, kMaxTracks> macro{};     // Macro value, NaN when off
    std::array<float, kBusTargets> bus{};                              // target's unit, NaN when off
};

// A control update's filter tangent, tan(pi f / rate), by the cutoff's bits. Zeros are a valid
// entry: the tangent of a cutoff of +0.
struct CutoffTangent {
    std::uint32_t cutoff = 0;
    float tangent = 0;
};

struct alignas(64) EngineState {
    // Tables.
    std::array<float, 2049> sine{};
    std::array<float, kWavetables * kWavetableFrames * kWavetableLevels * kWavetableLength> wavetables{};
    float paramSmoothing = 0;  // 10 ms one-pole per frame
    float fastSmoothing = 0;   // 1 ms one-pole per frame
    float stealFade = 0;       // per-frame factor, about -60 dB in 30 ms

    // Hand-over areas.
    double rate = 48000;
    std::array<SongIndex, kProjectSlots> songIndex{};
    std::array<std::atomic<ProjectSlotState>, kProjectSlots> slotState{};
    std::int32_t activeSlot = 0;
    std::array<std::int32_t, kLaneCount> laneCursors{};  // -1: searched from the lane's start
    std::array<LaneSegment, kLaneCount> laneSegments{};  // cleared with the cursors
    CommandRing commands;
    RecordedNoteRing recorded;
    TripleBuffer<Telemetry> telemetry;
    std::atomic<std::int32_t> flags{0};
    std::atomic<std::uint32_t> droppedCommands{0};
    std::uint32_t droppedRecorded = 0;  // render thread's

    // Playback state.
    std::array<Voice, kVoiceCount> voices{};
    VoicingState voicing{};
    std::array<std::array<RecordSlot, 128>, kMaxTracks> recordSlots{};
    bool automationPlayback = true;
    Touches touches{};
    std::array<std::array<macros::Plan, kMaxTracks>, kProjectSlots> plans{};
    std::array<SampleSlot, kSampleSlots> samples{};
    PendingNotes pending{};
    Transport transport{};
    std::array<std::array<double, 2>, kMaxTracks> lfoOffset{};  // cycles, LFO 1 and 2
    std::array<AuditionSlot, kAuditionSlots> auditions{};
    std::array<dsp::MasterEqDesign, kProjectSlots> eqDesigns{};
    dsp::RunningMasterEq masterEq{};
    MasterState master;  // the master chain after the send buses
    MeterState meters;   // meters between Telemetry records
    CallValues call{};
    FrameSums sums{};
    RunScratch run;      // the current run of frames
    // Voices of one Track that start alike walk the same cutoffs: their tangents, made once.
    std::array<CutoffTangent, 1024> cutoffTangents{};
    StripState strips;   // the sixteen track strips
    SendBusState buses;  // send buses I and II

    // Playback values per track, and the Macro-moved copy of a Track when it has one this call.
    std::array<TrackPlayback, kMaxTracks> playback{};
    std::array<Track, kMaxTracks> effectiveTrack{};
    std::array<bool, kMaxTracks> hasEffectiveTrack{};
    BusPlayback busPlayback{};
    ModulationState modulation{};
    std::uint64_t nextPublishFrame = 0;
    // Tests only: the render loop takes frames one at a time, and the strips and the HALL take
    // their straightforward forms, which the fast ones must match sample for sample.
    bool referencePaths = false;

    // Last: the block is on huge pages, and the slots an engine has not written yet (two of the
    // four in a render) then lie in a page of their own that is never touched, nor cleared.
    ProjectSlots projects;

    const Project& project() const { return projects[activeSlot]; }
    const SongIndex& song() const { return songIndex[activeSlot]; }
    // The Track values a track plays with: its Macro-moved copy when it has one, else the Project's.
    const Track& playingTrack(int track) const {
        return hasEffectiveTrack[track] ? effectiveTrack[track] : project().tracks[track];
    }
};

// Fills a freshly allocated block for the given rate and allocates every buffer rendering needs.
// Throws only on allocation failure, after freeing what it allocated.
void constructState(EngineState& s, double rate);
// Frees every heap buffer the state holds (not the block itself).
void releaseState(EngineState& s);
// Bytes of every heap buffer the state holds, at capacity.
std::uint64_t stateHeapBytes(const EngineState& s);

// Frames of one step of the given parity; a count-in takes its parity from 16 - countSteps.
double stepFrames(const EngineState& s);

}  // namespace kelvo
