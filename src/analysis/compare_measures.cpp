// The differences a listener would hear between a render and its reference, and the scores.
#include <algorithm>
#include <cmath>

#include "analysis/compare_measures.h"
#include "analysis/measure.h"
#include "analysis/spectral.h"

namespace kelvo::analysis {
namespace {

// Reduces two analyses to one set of differences and then to scores from 0 to 100. compareMeasures
// fills a ComparisonMeasures with the help of the functions above it, and compareScores reads
// nothing but that struct. Frames and onsets are paired by position in time, so the render must
// already be aligned with the reference. Most scores use the curve here, which ignores the sign:
// no difference gives 100, a difference of s gives 50 and one of 2s gives 20.
double score(double x, double s) { return 100.0 / (1.0 + (x / s) * (x / s)); }

// The centre is compared exactly, so it must be a value listed in ThirdOctaves; otherwise the
// result is the -200 dB floor.
double thirdOctaveAt(const Features& f, double centreHz) {
    for (std::size_t i = 0; i < ThirdOctaves.size() && i < f.thirdOctaveDb.size(); ++i)
        if (ThirdOctaves[i] == centreHz) return f.thirdOctaveDb[i];
    return -200;
}

// The 8-20 kHz band measured from the 8, 10 and 12.5 kHz third octaves only.
double airUpTo12k(const Features& f) {
    // Adds powers, not levels: three third octaves at -30 dB each make about -25.2 dB. The -200
    // floor keeps the sum above zero for the logarithm.
    const double p = std::pow(10.0, thirdOctaveAt(f, 8000) / 10) + std::pow(10.0, thirdOctaveAt(f, 10000) / 10) +
                     std::pow(10.0, thirdOctaveAt(f, 12500) / 10);
    return 10.0 * std::log10(p);
}

double envelopeCorrelation(const Features& R, const Features& M, int band) {
    const std::size_t n = std::min(R.frameBandsDb.size(), M.frameBandsDb.size());
    std::vector<double> x, y;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = R.frameBandsDb[i][band], b = M.frameBandsDb[i][band];
        // Frames silent in both would agree trivially and raise the correlation, so they are left
        // out. Where only one is silent, it is raised to -100 dB so that its depth does not
        // dominate.
        if (!(a > -100 || b > -100)) continue;
        x.push_back(std::max(a, -100.0));
        y.push_back(std::max(b, -100.0));
    }
    return x.size() < 3 ? 0.0 : pearson(x, y);
}

// Greedy and one to one: each reference onset in turn takes the nearest unused render onset within
// 50 ms. With references at 1.00 and 1.04 s and one render onset at 1.03 s, the first takes it and
// the second is missing, so F1 is 2 * 1 / 3 = 0.67.
void matchOnsets(const Features& R, const Features& M, ComparisonMeasures& d) {
    std::vector<char> matched(M.onsetTimes.size(), 0);
    long long matches = 0;
    for (double t : R.onsetTimes) {
        // The size serves as "none found", since no index can reach it.
        std::size_t found = matched.size();
        double nearest = 0;
        for (std::size_t j = 0; j < M.onsetTimes.size(); ++j) {
            if (matched[j]) continue;
            const double distance = std::fabs(M.onsetTimes[j] - t);
            // On equal distance the later render onset wins.
            if (distance <= 0.05 && (found == matched.size() || distance <= nearest)) {
                found = j;
                nearest = distance;
            }
        }
        if (found < matched.size()) {
            matched[found] = 1;
            ++matches;
        } else {
            d.missingOnsets.push_back(t);
        }
    }
    const auto references = static_cast<long long>(R.onsetTimes.size());
    const auto renders = static_cast<long long>(M.onsetTimes.size());
    d.onsetsMissing = references - matches;
    d.onsetsExtra = renders - matches;
    // Without reference onsets a render without any is a full match and any other is none; this
    // also avoids dividing 0 by 0.
    if (references == 0) d.onsetF1 = renders == 0 ? 1.0 : 0.0;
    else d.onsetF1 = 2.0 * static_cast<double>(matches) / static_cast<double>(references + renders);
}

void compareTempo(const Features& R, const Features& M, double bpm, ComparisonMeasures& d) {
    // The given tempo wins over the one estimated from the render.
    const double T = bpm > 0 && std::isfinite(bpm) ? bpm : M.tempoBpm;
    const double B = R.tempoBpm;
    d.renderTempoBpm = T;
    d.tempoPct = 0;
    d.tempoRatio = 1;
    if (B > 0 && T > 0) {
        bool first = true;
        // Tempo estimates often land on a multiple of the beat, so the closest of these ratios is
        // used. A render at 140 against an estimate of 70 is 100% off at ratio 1 but 0% at ratio
        // 2, which makes the reference tempo 140. On a tie the earlier ratio stays.
        for (double q : {1.0, 2.0, 0.5, 1.5, 2.0 / 3.0}) {
            const double p = (T - q * B) * 100 / (q * B);
            if (first || std::fabs(p) < std::fabs(d.tempoPct)) {
                d.tempoPct = p;
                d.tempoRatio = q;
                first = false;
            }
        }
    }
    d.referenceTempoBpm = B * d.tempoRatio;
}

double chromaSimilarity(const Features& R, const Features& M) {
    const std::size_t n = std::min(R.frameChroma.size(), M.frameChroma.size());
    double weighted = 0, totalWeight = 0;
    // Compares blocks of 50 frames, so small timing differences within a block do not matter; a
    // last block shorter than that is ignored.
    for (std::size_t start = 0; start + 50 <= n; start += 50) {
        std::array<double, 12> a{}, b{};
        double w = 0;
        for (std::size_t f = start; f < start + 50; ++f) {
            for (int pc = 0; pc < 12; ++pc) {
                a[pc] += R.frameChroma[f][pc];
                b[pc] += M.frameChroma[f][pc];
            }
            // Weighting by the reference's power lets its loud passages decide and its near-silent
            // ones hardly count.
            if (f < R.frameLevelDb.size()) w += std::pow(10.0, R.frameLevelDb[f] / 10.0);
        }
        double ab = 0, aa = 0, bb = 0;
        for (int pc = 0; pc < 12; ++pc) {
            ab += a[pc] * b[pc];
            aa += a[pc] * a[pc];
            bb += b[pc] * b[pc];
        }
        // A block without chroma on either side has no direction to compare and would divide by
        // zero.
        if (!(aa > 0 && bb > 0)) continue;
        weighted += w * ab / std::sqrt(aa * bb);
        totalWeight += w;
    }
    return totalWeight > 0 ? weighted / totalWeight : 0.0;
}

}  // namespace

ComparisonMeasures compareMeasures(const Features& R, const Features& M, double lu, double bpm) {
    ComparisonMeasures d;
    double sum = 0;
    int used = 0;
    for (std::size_t i = 0; i < ThirdOctaves.size(); ++i) {
        if (ThirdOctaves[i] < 40 || ThirdOctaves[i] > 16000) continue;
        const double r = i < R.thirdOctaveDb.size() ? R.thirdOctaveDb[i] : -200;
        const double m = i < M.thirdOctaveDb.size() ? M.thirdOctaveDb[i] : -200;
        sum += std::min((m - r) * (m - r), 400.0);  // a band counts at most 20 dB
        ++used;
    }
    d.thirdOctaveRmsDb = std::sqrt(sum / used);

    const double top = thirdOctaveAt(R, 20000);
    // Both drops are required. With -40 dB at 12.5 kHz, -45 at 16 kHz and -60 at 20 kHz, the top
    // lies below both -53 and -51, so the reference counts as lossy.
    d.lossy = top < thirdOctaveAt(R, 16000) - 8 && top < thirdOctaveAt(R, 12500) - 11;
    for (std::size_t b = 0; b < Bands.size(); ++b) d.bandsDb[b] = M.bandsDb[b] - R.bandsDb[b];
    // Must follow the loop above, whose plain difference for the air band it replaces.
    if (d.lossy) d.bandsDb[6] = airUpTo12k(M) - airUpTo12k(R);

    d.centroidPct = R.centroidHz > 0 ? (M.centroidHz - R.centroidHz) * 100 / R.centroidHz : 0.0;
    d.flatnessDb = flatnessDb(M.flatness) - flatnessDb(R.flatness);
    double squares = 0;
    // Starts at 1 because coefficient 0 mostly follows the overall level, not the timbre.
    for (std::size_t k = 1; k <= 12; ++k) squares += (M.mfcc[k] - R.mfcc[k]) * (M.mfcc[k] - R.mfcc[k]);
    d.mfccDistance = std::sqrt(squares);
    for (int j = 0; j < 3; ++j) d.envelopeCorrelation[j] = envelopeCorrelation(R, M, j);
    d.attackMs = M.attackMs - R.attackMs;
    d.crestDb = M.crestDb - R.crestDb;
    matchOnsets(R, M, d);
    compareTempo(R, M, bpm, d);
    d.chromaSimilarity = chromaSimilarity(R, M);
    d.sameKey = R.key == M.key;
    // Two differing key names conflict only when both estimates are strong; a weak one may simply
    // be a poor guess.
    d.keyConflict = !d.sameKey && R.keyStrength > 0.5 && M.keyStrength > 0.5;
    for (int pc = 0; pc < 12; ++pc) d.pitchClassDiffs[pc] = {M.chroma[pc] - R.chroma[pc], pc};
    // compareIssues reads the largest lacks from the front and the largest excesses from the back,
    // so it depends on this order.
    std::sort(d.pitchClassDiffs.begin(), d.pitchClassDiffs.end());
    d.loudnessLu = lu;
    d.lraLu = M.lraLu - R.lraLu;
    d.sideMidDb = M.sideMidDb - R.sideMidDb;
    d.correlation = M.correlation - R.correlation;
    return d;
}

ComparisonScores compareScores(const ComparisonMeasures& d) {
    ComparisonScores s;
    s.spectralBalance = score(d.thirdOctaveRmsDb, 4);
    s.timbre = (score(d.centroidPct, 20) + score(d.mfccDistance, 25) + score(d.flatnessDb, 6)) / 3;
    const double meanCorrelation = (d.envelopeCorrelation[0] + d.envelopeCorrelation[1] + d.envelopeCorrelation[2]) / 3;
    // Envelopes that move oppositely count as 0 rather than pulling the score below it.
    s.envelope = (std::max(meanCorrelation, 0.0) * 100 + score(d.attackMs, 15) + score(d.crestDb, 3)) / 3;
    // Onsets give up to 80 points and tempo up to 20: an F1 of 0.5 with a tempo 2% off gives 40 +
    // 10 = 50.
    s.rhythm = 80 * d.onsetF1 + 0.2 * score(d.tempoPct, 2);
    // A similarity of 0.6 or less scores 0, 0.8 scores 50 and 1 scores 100.
    s.pitch = 100 * std::clamp((d.chromaSimilarity - 0.6) / 0.4, 0.0, 1.0);
    s.levelStereo =
        (score(d.loudnessLu, 2) + score(d.lraLu, 3) + score(d.sideMidDb, 3) + score(d.correlation, 0.2)) / 4;
    // The weights add up to 1, which keeps the total within 0 to 100; changing one means adjusting
    // another.
    s.overall = 0.25 * s.spectralBalance + 0.15 * s.timbre + 0.15 * s.envelope + 0.2 * s.rhythm + 0.15 * s.pitch +
                0.1 * s.levelStereo;
    return s;
}

}  // namespace kelvo::analysis
