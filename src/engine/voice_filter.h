// The melodic voices' Track filter and output stage over a run, up to sixteen voices side by side.
#pragma once

#include <array>
#include <cstdint>

#include "engine/voices.h"

namespace kelvo {

inline constexpr int kFilterRunFrames = 32;  // a run's frames at most
inline constexpr int kFilterLanes = 16;      // the runs filtered side by side at most

// The filter's coefficients as the voice's control update made them.
struct FilterCoefs {
    float G, K, norm, out;
    std::array<float, 4> W;
    float A1, A2, A3, svfK;
};

// In line: a run takes a set at its start and at each control update, and a call returning the
// set through memory cost it more than the copy.
inline FilterCoefs filterCoefsOf(const Voice& v) {
    return {.G = v.ladderG,
            .K = v.ladderK,
            .norm = v.ladderNorm,
            .out = v.ladderOut,
            .W = {v.ladderW[0], v.ladderW[1], v.ladderW[2], v.ladderW[3]},
            .A1 = v.filterA1,
            .A2 = v.filterA2,
            .A3 = v.filterA3,
            .svfK = v.filterK};
}

// What a melodic frame hands from its voice's own chains to the filter and the output stage.
struct FrameFeed {
    float mid, side;   // the oscillators' sums, before the filter
    float amp, scale;  // the envelope's gain, the VELOCITY AMP scale
    float click;       // the click's sum, when `clicks`
    float gain, pan;   // the LFO's smoothed gain and the pan
    float fade;        // the cross-fade's weight of the residuals, when above 0
    bool clicks;
};

// A voice's frames waiting for their filter: each frame's feed by field, frame by frame, and the
// coefficient sets the frames filter with. Frames first .. fed - 1 have feeds.
struct FilterRun {
    Voice* voice = nullptr;
    float* mid = nullptr;  // frame k's outputs go to mid[k] and side[k]
    float* side = nullptr;
    int first = 0, fed = 0;
    bool ladder = false;
    std::uint8_t filter = 0;  // the stored FilterType
    float drive = 0;
    bool velocityAmp = false;  // the Track's VELOCITY AMP is not 1: the scale applies
    // A control update every 16 frames: a run's frames take the starting set and at most two more.
    std::array<FilterCoefs, kFilterRunFrames / 16 + 2> coefs;
    alignas(16) std::array<float, kFilterRunFrames> feedMid, feedSide, amp, scale, click, gain, pan, fade;
    alignas(16) std::array<std::int32_t, kFilterRunFrames> clicks;  // -1 where the click sounds
    std::array<std::uint8_t, kFilterRunFrames> set;                 // frame k's coefficient set
    std::uint32_t setChanges = 0;  // bit k: frame k takes another set than frame k - 1 (past `first`)

    void put(int k, const FrameFeed& f, int coefSet) {
        feedMid[k] = f.mid;
        feedSide[k] = f.side;
        amp[k] = f.amp;
        scale[k] = f.scale;
        click[k] = f.click;
        gain[k] = f.gain;
        pan[k] = f.pan;
        fade[k] = f.fade;
        clicks[k] = f.clicks ? -1 : 0;
        if (k == 0 || set[k - 1] != coefSet) setChanges |= std::uint32_t(1) << k;
        set[k] = std::uint8_t(coefSet);
    }
    FrameFeed feedAt(int k) const {
        return {.mid = feedMid[k],
                .side = feedSide[k],
                .amp = amp[k],
                .scale = scale[k],
                .click = click[k],
                .gain = gain[k],
                .pan = pan[k],
                .fade = fade[k],
                .clicks = clicks[k] != 0};
    }
};

// One frame's filter and output stage on the voice's own filter memory: `mid` and `side` out, and
// the voice's last outputs.
void filterFrame(Voice& v, const FilterCoefs& k, FilterType filter, float drive, bool velocityAmp, const FrameFeed& in,
                 float& mid, float& side);

// Runs the filters and output stages of up to kFilterLanes voices' frames, all ladders or all not,
// and leaves each voice's filter memory and last outputs as its frames one by one would. One run's
// filter goes frame by frame, a group's side by side; the output stages go four frames at a time.
// Past twelve runs only the wide ladders stay one group; the others go as twelve and the rest.
void filterRuns(FilterRun* const* runs, int count);
// filterRuns with the ladders eight lanes wide or four, and the output stages eight frames at a time
// or four; `wide` needs wideFilterLanes(). Both give the same bits; filterRuns takes the wide form
// where the processor has it.
void filterRuns(FilterRun* const* runs, int count, bool wide);
bool wideFilterLanes();

// The runs a pass over the voices leaves for its filters, filtered side by side at its end.
struct ParkedFilters {
    std::array<FilterRun, kVoiceCount> runs;
    int count = 0;

    FilterRun& take() { return runs[std::size_t(count++)]; }
    // Filters every parked run, the ladders kFilterLanes at a time, then the others.
    void filterAll();
};

}  // namespace kelvo
