// The measures, scores and top issues of a comparison, shared by its steps.
#pragma once

#include <cmath>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "analysis/features.h"

namespace kelvo::analysis {

// Every difference is render minus reference, taken at equal loudness.
struct ComparisonMeasures {
    double thirdOctaveRmsDb = 0;
    bool lossy = false;               // the reference looks band-limited above ~16 kHz
    std::array<double, 7> bandsDb{};  // per Bands row; "air" up to 12.5 kHz when lossy
    double centroidPct = 0;
    double flatnessDb = 0;
    double mfccDistance = 0;
    std::array<double, 3> envelopeCorrelation{};  // low, mid, high
    double attackMs = 0;
    double crestDb = 0;
    double onsetF1 = 0;
    long long onsetsMissing = 0;
    long long onsetsExtra = 0;
    std::vector<double> missingOnsets;  // reference onset times without a render onset, s
    double tempoPct = 0;
    double tempoRatio = 1;
    double renderTempoBpm = 0;     // T
    double referenceTempoBpm = 0;  // B x ratio
    double chromaSimilarity = 0;
    bool sameKey = false;
    bool keyConflict = false;
    std::array<std::pair<double, int>, 12> pitchClassDiffs{};  // (difference, pitch class), ascending
    double loudnessLu = 0;
    double lraLu = 0;
    double sideMidDb = 0;
    double correlation = 0;
};

struct ComparisonScores {
    double overall = 0;
    double spectralBalance = 0;
    double timbre = 0;
    double envelope = 0;
    double rhythm = 0;
    double pitch = 0;
    double levelStereo = 0;
};

struct Issue {
    double severity = 0;
    std::string text;
};

// R is the reference's analysis, M the matched render's; lu the loudness difference before
// matching; bpm the options' tempo (none when not above 0 or not finite).
ComparisonMeasures compareMeasures(const Features& R, const Features& M, double lu, double bpm);
ComparisonScores compareScores(const ComparisonMeasures& d);

// Every issue that passes its threshold, in the order of the measures.
std::vector<Issue> compareIssues(const Features& R, const Features& M, const ComparisonMeasures& d, double bpm);
// The texts of the five most severe issues, most severe first; equal severities keep their order.
std::vector<std::string> topIssues(std::vector<Issue> issues);

// A spectral flatness in dB; -200 for none.
inline double flatnessDb(double flatness) { return flatness > 1e-20 ? 10.0 * std::log10(flatness) : -200.0; }

}  // namespace kelvo::analysis
