// The beat grid: tempo, bar 1, confidences, triplet feel and loop length fitted to the onsets.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/features.h"
#include "files/json.h"

namespace kelvo::analysis {

// A Step lasts 15 / bpm s, a bar (16 Steps) 240 / bpm s; bar n starts at downbeat + (n - 1) bars.
struct Grid {
    double bpm = 0;              // rounded to 0.01
    double downbeat = 0;         // bar 1, s, rounded to 0.001, at least 0
    double bar1Confidence = 0;   // 0..1; 1 when bar 1 was given
    double tempoConfidence = 0;  // 0..1; 1 with a single candidate
    bool tripletFeel = false;
    std::int32_t loopBars = 0;                            // 1, 2, 4 or 8; 0 when no loop was found
    double loopSimilarity = 0;                            // mean correlation of bars one loop apart
    std::vector<std::pair<double, double>> alternatives;  // (bpm, score relative to the winner), at most 3
};

// Onset times refined to 1 ms on the envelope, with the onset strength; needs a non-empty onset curve.
std::vector<std::pair<double, double>> preciseOnsets(const Features& features);

// Which onset band a mel band feeds: 0 low (< 130 Hz), 1 mid (150..700 Hz), 2 high (> 6 kHz), -1 none.
int onsetBandOf(int melBand);

// Centre of a mel band in Hz.
double melCentreHz(int band);

// Rectified level rises of the low, mid and high mel bands, one value per frame.
std::array<std::vector<float>, 3> bandOnsetCurves(const Features& features);

// Divided by the 95th percentile and capped at 1; unchanged when that percentile is not above 0.
std::vector<float> normalizeToPercentile(std::vector<float> curve);

// A bpmHint above 0 fixes the tempo within 1 %; a downbeatHint of 0 or more fixes bar 1. Throws
// "Audio too short to fit a grid (under 2 s)" or "Too few onsets to fit a grid". With
// KELVO_DEBUG_GRID set, prints each tempo candidate to standard error.
Grid fitGrid(const Features& features, double bpmHint, double downbeatHint);

json::Json gridJson(const Grid& grid);

}  // namespace kelvo::analysis
