// The ten-band master EQ: its compensated design, the running filter and its ramped hand-over.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::dsp {

inline constexpr int kMasterEqBands = 10;

// Band centres 31.25 Hz .. 16 kHz: 1000 × 2^(k - 5).
inline constexpr std::array<double, kMasterEqBands> kMasterEqCentres = {31.25, 62.5, 125,  250,  500,
                                                                        1000,  2000, 4000, 8000, 16000};

struct MasterEqDesign {
    struct Section {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // normalised to a0 = 1
    };
    std::array<Section, kMasterEqBands> sections{};
    std::array<double, kMasterEqBands> gains{};  // dB the sections were designed with
    bool flat = true;
};

// Pure; any thread. Gains in dB, non-finite read as 0, limited to ±24. The overlapping bands are
// pre-compensated so the cascade's response at each band centre is the asked gain.
MasterEqDesign designMasterEq(const float gains[kMasterEqBands], double rate);

// The cascade's magnitude in dB at `hz` (for tests and the graph).
double masterEqResponseDb(const MasterEqDesign& design, double hz, double rate);

struct RunningMasterEq {
    static constexpr int kRampFrames = 1024;
    MasterEqDesign target{};
    std::array<double, 5 * kMasterEqBands> current{};
    std::array<double, 5 * kMasterEqBands> increment{};
    std::array<double, 4 * kMasterEqBands> state{};  // z1, z2 per section for left, then right
    std::int32_t rampCount = 0;
    bool active = false;
};

// Render thread (or before the first frame); never allocates.
void loadMasterEq(RunningMasterEq& eq, const MasterEqDesign& design, bool atOnce);
void masterEqFrame(RunningMasterEq& eq, float& left, float& right);

// The filter state of a run of frames in locals, both channels side by side (lane 0 left, lane 1
// right): masterEqRunFrame is masterEqFrame on it. take and give move it from and back to the EQ.
struct MasterEqRunState {
    using Two = double __attribute__((vector_size(16)));
    Two z1[kMasterEqBands], z2[kMasterEqBands];
};
void takeEqState(const RunningMasterEq& eq, MasterEqRunState& run);
void giveEqState(const MasterEqRunState& run, RunningMasterEq& eq);
void masterEqRunFrame(RunningMasterEq& eq, MasterEqRunState& run, float& left, float& right);
// masterEqRunFrame over n frames in place.
void masterEqRun(RunningMasterEq& eq, MasterEqRunState& run, float* left, float* right, int n);
// masterEqRun with two sections to a register (`wide`, where wideMasterEq) or one: the same
// samples either way.
void masterEqRun(RunningMasterEq& eq, MasterEqRunState& run, float* left, float* right, int n, bool wide);
bool wideMasterEq();

}  // namespace kelvo::dsp
