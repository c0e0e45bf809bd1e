// Beat grid fitting: precise onsets, tempo candidates, bar phase and loop length.
#include "analysis/grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <string>

#include "analysis/measure.h"
#include "analysis/number_text.h"
#include "analysis/spectral.h"

namespace kelvo::analysis {
namespace {

using Onsets = std::vector<std::pair<double, double>>;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The mel range of the 64 analysis bands: 30 Hz to 16 kHz.
constexpr double kMelLow = 47.29340817558667;
// The span runs from 30 Hz to 16 kHz on the mel scale 2595 log10(1 + f / 700), which melCentreHz
// inverts.
constexpr double kMelSpan = 3527.6264206153955;

// Sum of the onsets as vectors, each as long as its weight and turned by its phase in a period.
// Onsets that share a phase add up; evenly spread ones cancel.
struct Phasor {
    double cosSum = 0;
    double sinSum = 0;
};

// With a period of 0.12 s, onsets at 0.12 and 0.24 s point the same way, while one at 0.06 s
// points against them. The period must not be 0.
Phasor phasor(const Onsets& onsets, double period) {
    Phasor p;
    for (const auto& [t, w] : onsets) {
        const double angle = kTwoPi * t / period;
        p.cosSum += w * std::cos(angle);
        p.sinSum += w * std::sin(angle);
    }
    return p;
}

// Time of the first grid line in 0..period.
double phaseOffset(const Onsets& onsets, double period) {
    const Phasor p = phasor(onsets, period);
    // atan2 gives -pi..pi, so the offset first lies within half a period of 0. Onsets at 0.09 and
    // 0.21 s with a period of 0.12 s give -0.03, which the next line moves to 0.09.
    const double offset = period * std::atan2(p.sinSum, p.cosSum) / kTwoPi;
    return offset < 0 ? offset + period : offset;
}

// Result of one seed's scan. `coherence` picks the tempo within the scan; `fit` then compares the
// scans with one another.
struct Candidate {
    double bpm = 0;
    double coherence = 0;  // R
    double fit = 0;
};

// Tries tempos in steps of 0.005 BPM around the seed and keeps the one whose sixteenth-note grid
// (15 / bpm seconds) lines the onsets up best, then measures how much onset weight falls near that
// grid's lines.
Candidate scanSeed(const Onsets& onsets, double totalWeight, double seed, double halfWidth) {
    Candidate best{.bpm = (1 - halfWidth) * seed, .coherence = -1, .fit = 0};
    const double last = (1 + halfWidth) * seed;
    for (double b = (1 - halfWidth) * seed; b <= last; b += 0.005) {
        const Phasor p = phasor(onsets, 15.0 / b);
        const double r = totalWeight > 0 ? std::hypot(p.cosSum, p.sinSum) / totalWeight : 0.0;
        // The strict comparison keeps the lowest tempo on a tie. Starting from -1 lets the first
        // tempo in even when its coherence is 0.
        if (r > best.coherence) {
            best.bpm = b;
            best.coherence = r;
        }
        if (b + 0.005 == b) break;  // a tempo so large that the step no longer moves it
    }
    best.coherence = std::max(best.coherence, 0.0);

    const double period = 15.0 / best.bpm;
    const double offset = phaseOffset(onsets, period);
    // At 120 BPM the period is 0.125 s and a quarter of it 31 ms, so the 25 ms cap applies. The
    // quarter keeps `chance` at 0.5 or less, so the division by 1 - chance below cannot reach 0.
    const double tolerance = std::min(0.25 * period, 0.025);
    double hitWeight = 0;
    for (const auto& [t, w] : onsets) {
        // Distance to the nearest line on either side: 0.12 s into a period of 0.125 s counts as
        // 0.005 s.
        double d = std::fmod(std::fabs(t - offset), period);
        d = std::min(d, period - d);
        if (d <= tolerance) hitWeight += w;
    }
    // Share of hits that evenly spread onsets would get. At 120 BPM it is 0.05 / 0.125 = 0.4, so a
    // hit share of 0.7 gives a fit of (0.7 - 0.4) / 0.6 = 0.5. A fit below 0 is worse than chance.
    const double chance = 2 * tolerance / period;
    best.fit = totalWeight > 0 ? (hitWeight / totalWeight - chance) / (1 - chance) : 0.0;
    return best;
}

// The order matters: fitGrid favours the first seed, which is the detected tempo itself when that
// lies in 60..200. For 100 BPM the seeds are 100, 200, 150, 66.7, 133.3 and 75; for 50 the first
// is 100. A tempo of 0 leaves none, hence the 120.
std::vector<double> seedsFor(double tempoBpm) {
    std::vector<double> seeds;
    for (double s :
         {tempoBpm, 2 * tempoBpm, tempoBpm / 2, 3 * tempoBpm / 2, 2 * tempoBpm / 3, 4 * tempoBpm / 3, 3 * tempoBpm / 4})
        if (s >= 60 && s <= 200) seeds.push_back(s);
    if (seeds.empty()) seeds.push_back(120);
    return seeds;
}

// The largest value within 20 ms of u; 0 outside the curve.
double peakNear(const std::vector<float>& curve, double u) {
    // The curves have 100 frames a second. The index is signed because fitGrid also asks for times
    // before the start.
    const auto centre = static_cast<long long>(std::round(100 * u));
    double best = 0;
    for (long long k = centre - 2; k <= centre + 2; ++k)
        if (k >= 0 && k < static_cast<long long>(curve.size())) best = std::max(best, static_cast<double>(curve[k]));
    return best;
}

// Time of the first frame within 30 dB of the loudest one. If no frame qualifies, the first onset
// above half the strongest weight; -1 if there is none either.
double musicStart(const Features& f, const Onsets& onsets) {
    if (!f.frameLevelDb.empty()) {
        double highest = -200;
        for (float v : f.frameLevelDb) highest = std::max(highest, static_cast<double>(v));
        for (std::size_t k = 0; k < f.frameLevelDb.size(); ++k)
            if (f.frameLevelDb[k] > highest - 30) return static_cast<double>(k) / 100.0;
    }
    double strongest = 0;
    for (const auto& onset : onsets) strongest = std::max(strongest, onset.second);
    for (const auto& [t, w] : onsets)
        if (w > strongest / 2) return t;
    return -1;
}

// Describes each whole bar by its band levels at the 16 steps and looks for the shortest distance
// in bars at which these rows repeat. Reads grid.downbeat, so that must be set before the call.
void detectLoop(const Features& f, double stepSeconds, Grid& grid) {
    const double bar = 16 * stepSeconds;
    const std::size_t frames = f.frameBandsDb.size();
    const double whole = std::trunc((f.seconds - grid.downbeat) / bar);
    // Written as a negation so that a NaN bar count returns as well.
    if (frames == 0 || !(whole >= 2)) return;
    const auto n = static_cast<std::size_t>(std::min(whole, 1e9));

    std::vector<std::vector<double>> bars(n);
    for (std::size_t j = 0; j < n; ++j) {
        bars[j].reserve(48);
        for (int k = 0; k < 16; ++k) {
            const double time = grid.downbeat + static_cast<double>(j) * bar + k * stepSeconds;
            // Steps before the first frame or past the last one read that end frame.
            const double index = std::min(std::trunc(std::max(100 * time, 0.0)), static_cast<double>(frames - 1));
            // Levels under -90 dB count as -90, so differences between near-silent passages do not
            // sway the correlation.
            for (float level : f.frameBandsDb[static_cast<std::size_t>(index)])
                bars[j].push_back(std::max(static_cast<double>(level), -90.0));
        }
    }
    // Shortest first, because a one-bar loop also matches at 2, 4 and 8 bars. A length needs at
    // least two full passes: with 8 bars, 1, 2 and 4 are tried.
    for (std::size_t loop : {1, 2, 4, 8}) {
        if (n < 2 * loop) break;
        double sum = 0;
        for (std::size_t k = 0; k + loop < n; ++k) sum += pearson(bars[k], bars[k + loop]);
        const double similarity = sum / static_cast<double>(n - loop);
        if (similarity > 0.8) {
            grid.loopBars = static_cast<std::int32_t>(loop);
            grid.loopSimilarity = similarity;
            return;
        }
        // Keeps the best similarity seen for the report even when no length passes 0.8; loopBars
        // then stays as it was.
        if (similarity > 0) grid.loopSimilarity = std::max(grid.loopSimilarity, similarity);
    }
}

}  // namespace

// Moves each onset to the steepest rise of the 1 ms envelope near it and pairs it with its onset
// strength as weight. The onset curve must not be empty, or the clamp of the frame index would
// have an upper bound of -1.
Onsets preciseOnsets(const Features& f) {
    Onsets out;
    out.reserve(f.onsetTimes.size());
    const auto envelopeLength = static_cast<long long>(f.envelope.size());
    const auto lastFrame = static_cast<double>(f.onsetCurve.size()) - 1;
    for (double t : f.onsetTimes) {
        const auto m = static_cast<long long>(std::clamp(t * 1000, -1e15, 1e15));
        long long chosen = m;
        double bestRise = -1;
        // Searches from 25 ms before to 12 ms after. It starts at 2 or later because the rise
        // reads two samples back.
        for (long long j = std::max(m - 25, 2LL); j <= m + 12 && j < envelopeLength; ++j) {
            const double rise = f.envelope[j] - f.envelope[j - 2];
            if (rise > bestRise) {
                bestRise = rise;
                chosen = j;
            }
        }
        const double frame = std::clamp(std::round(t * 100), 0.0, lastFrame);
        // The rise spans j - 2 to j, so its middle is j - 1: an onset at 0.5 s with its steepest
        // rise at j = 493 becomes 0.492 s. The weight still comes from the frame of the unrefined
        // time.
        out.emplace_back(static_cast<double>(chosen - 1) / 1000.0, f.onsetCurve[static_cast<std::size_t>(frame)]);
    }
    return out;
}

// The 64 centres split the mel range into 65 equal steps, so neither end is a centre. Band 0 lies
// at about 66 Hz.
double melCentreHz(int band) {
    const double mel = kMelLow + (band + 1) * kMelSpan / 65.0;
    return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

// Returns the curve index for low (0), middle (1) or high (2) bands, and -1 for bands that feed no
// curve, such as those from 130 up to 150 Hz.
int onsetBandOf(int melBand) {
    const double fc = melCentreHz(melBand);
    return fc < 130 ? 0 : (fc >= 150 && fc < 700) ? 1 : fc > 6000 ? 2 : -1;
}

std::array<std::vector<float>, 3> bandOnsetCurves(const Features& f) {
    std::array<int, kMelBands> curveOf{};
    for (int k = 0; k < kMelBands; ++k) curveOf[k] = onsetBandOf(k);
    double largest = -200;
    for (const auto& frame : f.frameMelDb)
        for (float v : frame) largest = std::max(largest, static_cast<double>(v));
    // With a peak of -10 dB the floor is -90, so a jump from -120 to -85 counts as 5 dB and not
    // 35.
    const double floorDb = largest - 80;

    const std::size_t frames = f.frameMelDb.size();
    std::array<std::vector<float>, 3> curves;
    for (auto& curve : curves) curve.assign(frames, 0.0f);
    // Frame 0 has no predecessor and stays 0.
    for (std::size_t j = 1; j < frames; ++j) {
        std::array<double, 3> rise{};
        for (int k = 0; k < kMelBands; ++k) {
            if (curveOf[k] < 0) continue;
            const double now = std::max(static_cast<double>(f.frameMelDb[j][k]), floorDb);
            const double before = std::max(static_cast<double>(f.frameMelDb[j - 1][k]), floorDb);
            // Falls count as 0, so a band that decays cannot hide another band's attack.
            rise[curveOf[k]] += std::max(now - before, 0.0);
        }
        for (int c = 0; c < 3; ++c) curves[c][j] = static_cast<float>(rise[c]);
    }
    return curves;
}

// Scales by the 95th percentile, not the maximum, so that a few spikes do not flatten the rest;
// what lies above is cut to 1. If that percentile is 0, the curve comes back unscaled.
std::vector<float> normalizeToPercentile(std::vector<float> curve) {
    if (curve.empty()) return curve;
    std::vector<float> sorted = curve;
    std::sort(sorted.begin(), sorted.end());
    const float x = sorted[static_cast<std::size_t>(static_cast<double>(sorted.size() - 1) * 0.95)];
    if (!(x > 0)) return curve;
    for (float& v : curve) v = std::min(v / x, 1.0f);
    return curve;
}

// Picks the tempo first, then the phase of the sixteenth grid, then which of the 16 steps starts
// the bar, and last the loop length; each stage builds on the one before. Throws when there is too
// little audio or too few onsets.
Grid fitGrid(const Features& f, double bpmHint, double downbeatHint) {
    if (f.onsetCurve.size() < 200) throw std::runtime_error("Audio too short to fit a grid (under 2 s)");
    const Onsets onsets = preciseOnsets(f);
    if (onsets.size() < 4) throw std::runtime_error("Too few onsets to fit a grid");
    double totalWeight = 0;
    for (const auto& onset : onsets) totalWeight += onset.second;

    // A hint that is not a finite number cannot fix anything; it counts as no hint.
    const bool tempoGiven = bpmHint > 0 && std::isfinite(bpmHint);
    // Unlike the tempo hint, 0 is a valid downbeat; a negative value means no hint.
    const bool barGiven = downbeatHint >= 0 && std::isfinite(downbeatHint);
    const std::vector<double> seeds = tempoGiven ? std::vector<double>{bpmHint} : seedsFor(f.tempoBpm);
    const double halfWidth = tempoGiven ? 0.01 : 0.015;

    std::vector<Candidate> candidates;
    for (double seed : seeds) candidates.push_back(scanSeed(onsets, totalWeight, seed, halfWidth));

    double bestFit = candidates.front().fit;
    for (const Candidate& c : candidates) bestFit = std::max(bestFit, c.fit);
    const double firstFit = candidates.front().fit;
    const bool debug = std::getenv("KELVO_DEBUG_GRID") != nullptr;
    std::vector<std::pair<double, double>> scored;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        // Fit relative to the best one, less half a point per octave away from 125 BPM: 62.5 BPM
        // loses 0.5.
        double score = c.fit / std::max(bestFit, 1e-9) - 0.5 * std::fabs(std::log2(c.bpm / 125.0));
        if (i == 0) {
            // Ten points outweigh whatever another candidate can reach, so the first seed keeps
            // the tempo while its fit is at least a quarter of the best.
            if (firstFit >= 0.25 * bestFit) score += 10;
            else if (firstFit >= 0.9 * bestFit) score += 5;
        } else if (c.fit >= 0.9 * bestFit && firstFit < 0.25 * bestFit) {
            // Once the first seed has failed that test, the candidates within 10 % of the best fit
            // move ahead, and nearness to 125 BPM mostly decides between them.
            score += 5;
        }
        if (debug) {
            const std::string line = "candidate " + fixedText(c.bpm, 2) + " R " + fixedText(c.coherence, 3) + " fit " +
                                     fixedText(c.fit, 3) + "\n";
            std::fputs(line.c_str(), stderr);
        }
        scored.emplace_back(c.bpm, score);
    }

    Grid grid;
    if (firstFit >= 0.25 * bestFit)
        for (const Candidate& c : candidates) {
            // Sixteenths at 1.5 or 0.75 times the tempo are 6 or 3 lines per beat of the first
            // candidate. A much better fit there sets only the flag; the first candidate still
            // wins the tempo.
            const double ratio = c.bpm / candidates.front().bpm;
            if ((std::fabs(ratio - 1.5) <= 0.02 || std::fabs(ratio - 0.75) <= 0.02) && c.fit > 1.5 * firstFit)
                grid.tripletFeel = true;
        }

    // Stable, so equal scores keep the seed order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const double bestScore = scored.front().second;
    auto relative = [&](double score) { return bestScore != 0 ? score / bestScore : 0.0; };
    // A hint under 0.005 BPM would round to 0 and make the bar endless.
    grid.bpm = std::max(roundedTo(scored.front().first, 2), 0.01);
    for (std::size_t i = 1; i < scored.size() && i < 4; ++i)
        grid.alternatives.emplace_back(roundedTo(scored[i].first, 2), std::max(relative(scored[i].second), 0.0));
    grid.tempoConfidence = scored.size() == 1 ? 1.0 : std::clamp(1 - relative(scored[1].second), 0.0, 1.0);

    // Taken from the rounded tempo, so that phase and bar length agree with the BPM that is
    // returned.
    const double step = 15.0 / grid.bpm;
    const double offset = phaseOffset(onsets, step);
    const double bar = 16 * step;

    const auto bandCurves = bandOnsetCurves(f);
    const std::vector<float> low = normalizeToPercentile(bandCurves[0]);
    const std::vector<float> mid = normalizeToPercentile(bandCurves[1]);
    const std::vector<float> all = normalizeToPercentile(f.onsetCurve);
    std::array<double, 16> phaseScores{};
    for (int i = 0; i < 16; ++i) {
        for (long long j = 0;; ++j) {
            // Starts four bars early; the check below drops all but the last bar before 0, whose
            // later steps may already fall inside the audio.
            const double u = offset + i * step - 4 * bar + static_cast<double>(j) * bar;
            if (u >= f.seconds) break;
            if (u < -bar) continue;
            // Rewards low onsets on beat 1 and, by half, beat 3, and middle ones on beats 2 and 4.
            // Low onsets on beats 2 and 4 cost points, which tells a bar from one shifted by a
            // beat.
            phaseScores[i] += peakNear(low, u) + 0.5 * peakNear(low, u + 8 * step) +
                              0.7 * (peakNear(mid, u + 4 * step) + peakNear(mid, u + 12 * step)) -
                              0.3 * (peakNear(low, u + 4 * step) + peakNear(low, u + 12 * step)) +
                              0.3 * (peakNear(all, u) + peakNear(all, u + 4 * step) + peakNear(all, u + 8 * step) +
                                     peakNear(all, u + 12 * step));
        }
    }

    const double start = musicStart(f, onsets);
    auto position = [&](int i) {
        const double p = std::fmod(offset + i * step, bar);
        return p < 0 ? p + bar : p;
    };
    // Measured around the bar, so a phase just before the bar's end is near a start just after 0.
    auto distance = [&](int i) {
        const double d = std::fmod(std::fabs(start - position(i)), bar);
        return std::min(d, bar - d);
    };
    int chosen = 0;
    // On a tie the earlier step stays.
    for (int i = 1; i < 16; ++i)
        if (phaseScores[i] > phaseScores[chosen]) chosen = i;
    for (int i = 0; i < 16; ++i) {
        if (i == chosen) continue;
        // A phase almost as good wins when it lies clearly nearer the first loud sound.
        if (phaseScores[i] >= 0.92 * phaseScores[chosen] && distance(i) + 0.5 * step < distance(chosen)) chosen = i;
    }

    std::array<double, 16> sorted = phaseScores;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    const double top = sorted[0], second = sorted[1];
    // Margin between the two best scores: 10 and 8 give 0.2. A given downbeat counts as certain.
    grid.bar1Confidence = barGiven ? 1.0 : top > 0 ? std::clamp((top - second) / std::max(top, 1e-9), 0.0, 1.0) : 0.0;

    double downbeat = 0;
    if (barGiven) {
        // Brings the hint back to the first bar: 9.3 s with bars of 2 s becomes 1.3 s.
        downbeat = std::fmod(downbeatHint, bar);
    } else {
        downbeat = position(chosen);
        // A downbeat within 20 ms of the bar's end is taken as one just before 0: 1.99 s in a 2 s
        // bar becomes -0.01, which the clamp below turns into 0. Otherwise bar 1 would start
        // almost a whole bar late.
        if (bar - downbeat < 0.02) downbeat -= bar;
    }
    // Adding 0 turns a rounded -0 into 0, so bar 1 never reads "-0".
    grid.downbeat = std::max(roundedTo(downbeat, 3), 0.0) + 0.0;

    detectLoop(f, step, grid);
    return grid;
}

json::Json gridJson(const Grid& grid) {
    json::Json alternatives = json::Json::array();
    for (const auto& [bpm, ratio] : grid.alternatives) {
        json::Json row = json::Json::object();
        row.set("bpm", bpm);
        row.set("relative_score", roundedTo(ratio, 2));
        alternatives.append(std::move(row));
    }
    json::Json out = json::Json::object();
    out.set("bpm", grid.bpm);
    out.set("tempo_confidence", roundedTo(grid.tempoConfidence, 2));
    out.set("downbeat_s", grid.downbeat);
    out.set("bar1_confidence", roundedTo(grid.bar1Confidence, 2));
    // Four beats of 60 / bpm seconds: 2 s at 120 BPM, with steps of 0.125 s. Dividing needs a
    // tempo above 0, which fitGrid ensures with its minimum of 0.01.
    out.set("bar_s", roundedTo(240.0 / grid.bpm, 4));
    out.set("step_s", roundedTo(15.0 / grid.bpm, 5));
    out.set("triplet_feel", grid.tripletFeel);
    out.set("loop_bars", grid.loopBars);
    out.set("loop_similarity", roundedTo(grid.loopSimilarity, 2));
    out.set("alternatives", std::move(alternatives));
    return out;
}

}  // namespace kelvo::analysis
