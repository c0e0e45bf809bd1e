// Step hits and drum hits.
#include "analysis/hits.h"

#include <algorithm>
#include <cmath>

#include "analysis/spectral.h"

namespace kelvo::analysis {

namespace {

using Row = std::array<double, kMelBands>;

// Counts a bar that has only begun: adding 0.999 before truncating rounds up unless the last bar
// holds less than a thousandth of its length. At 120 bpm a bar is 2 s, so 9 s after the downbeat
// gives 4.5 + 0.999, 5 bars, while exactly 8 s gives 4.
std::int32_t barsCovered(const Features& f, const Grid& g) {
    if (!(g.bpm > 0)) return 0;
    const double bars = (f.seconds - g.downbeat) / (240.0 / g.bpm) + 0.999;
    if (!(bars > 0)) return 0;
    // Capped before the cast, since converting a double beyond the int range is undefined; a
    // million bars times 16 Steps still fits.
    return bars > 1e6 ? 1000000 : static_cast<std::int32_t>(bars);
}

// The frames of Step i's window: a third of a Step either side of its centre, inclusive.
std::pair<long long, long long> stepWindow(const Grid& g, int i) {
    // Frames come 100 to the second. At 120 bpm a Step is 12.5 frames, so with the downbeat at 0,
    // Step 4 is centred on frame 50 and its window is 45..54. Near the start the first frame can
    // be negative, so callers clamp it.
    const double centre = (g.downbeat + i * 15.0 / g.bpm) * 100.0;
    const double half = (15.0 / g.bpm) * 100.0 / 3.0;
    return {static_cast<long long>(centre - half), static_cast<long long>(centre + half)};
}

char stepChar(float v) { return v > 0.6f ? 'X' : v > 0.3f ? 'x' : '.'; }

void unitLength(Row& r) {
    double sum = 0;
    for (double v : r) sum += v * v;
    // The small addend leaves an all-zero row at zero instead of dividing 0 by 0.
    const double length = std::sqrt(sum) + 1e-12;
    for (double& v : r) v /= length;
}

// A bell curve over log frequency, where width is the variance in octaves squared: with 0.8, a
// band one octave from the centre weighs exp(-0.625), about 0.54.
Row prior(double centreHz, double width) {
    Row r{};
    for (int k = 0; k < kMelBands; ++k) {
        const double octaves = std::log2(melCentreHz(k) / centreHz);
        r[k] = std::exp(-0.5 * octaves * octaves / width);
    }
    return r;
}

// Takes out of a template the part that looks like the hat above 6 kHz.
void removeHatLeakage(Row& t, const Row& hat) {
    // Least-squares scale of the hat that best matches the template, fitted above 6 kHz only but
    // then subtracted in every band. Clamping at 0 keeps the template non-negative, which the
    // multiplicative updates rely on.
    double dot = 0, norm = 0;
    for (int k = 0; k < kMelBands; ++k) {
        if (melCentreHz(k) <= 6000) continue;
        dot += t[k] * hat[k];
        norm += hat[k] * hat[k];
    }
    const double c = norm > 0 ? std::max(dot / norm, 0.0) : 0.0;
    for (int k = 0; k < kMelBands; ++k) t[k] = std::max(t[k] - c * hat[k], 0.0);
}

}  // namespace

StepHits stepHits(const Features& f, const Grid& g) {
    StepHits hits;
    std::array<std::vector<float>, 3> curves = bandOnsetCurves(f);
    // Each band is scaled by its own percentile, so a quiet band can still reach the strong mark.
    for (auto& curve : curves) curve = normalizeToPercentile(std::move(curve));
    hits.bars = barsCovered(f, g);
    if (hits.bars <= 0) return hits;
    hits.steps.assign(std::size_t(hits.bars) * 16, {0, 0, 0});
    for (int i = 0; i < hits.bars * 16; ++i) {
        const auto [from, to] = stepWindow(g, i);
        for (int c = 0; c < 3; ++c) {
            const auto& curve = curves[c];
            float best = 0;
            for (long long j = std::max(from, 0LL); j <= to && j < static_cast<long long>(curve.size()); ++j)
                best = std::max(best, curve[j]);
            hits.steps[i][c] = best;
        }
    }
    return hits;
}

json::Json stepGridJson(const StepHits& hits, int fromBar, int bars) {
    json::Json rows = json::Json::array();
    // Summed in 64 bits so a huge bar count cannot overflow; bars past the last one get no row.
    const long long last = std::min<long long>(static_cast<long long>(fromBar) + bars - 1, hits.bars);
    static constexpr const char* kNames[3] = {"low", "mid", "high"};
    for (long long n = fromBar; n <= last; ++n) {
        json::Json row = json::Json::object();
        row.set("bar", static_cast<double>(n));
        for (int c = 0; c < 3; ++c) {
            std::string text;
            for (int k = 0; k < 16; ++k) {
                if (k == 4 || k == 8 || k == 12) text += ' ';
                const long long i = (n - 1) * 16 + k;
                // A fromBar below 1 makes the index negative, and those Steps print as dots.
                text += stepChar(i >= 0 && i < static_cast<long long>(hits.steps.size()) ? hits.steps[i][c] : 0.0f);
            }
            row.set(kNames[c], text);
        }
        rows.append(std::move(row));
    }
    json::Json out = json::Json::object();
    out.set("legend",
            "one character per sixteenth Step from bar 1 of the grid: X strong onset, x soft, . none; low < 130 Hz "
            "(kick, bass), mid 150-700 Hz (snare body, keys), high > 6 kHz (hats, cymbals)");
    out.set("bars", std::move(rows));
    return out;
}

StepHits drumActivations(const Features& f, const Grid& g) {
    StepHits out;
    double largest = -200;
    for (const auto& frame : f.frameMelDb)
        for (float v : frame) largest = std::max(largest, static_cast<double>(v));
    // Levels are clamped to 80 dB under the loudest one, so movement below that is no rise: with a
    // peak of -10 dB, going from -120 to -85 counts as 5 dB, not 35.
    const double floorDb = largest - 80;
    out.bars = barsCovered(f, g);
    if (out.bars <= 0) return out;
    const int steps = out.bars * 16;
    const auto frames = static_cast<long long>(f.frameMelDb.size());
    auto level = [&](long long j, int k) { return std::max(static_cast<double>(f.frameMelDb[j][k]), floorDb); };

    // Rises of every band within each Step's window, against the lowest of the six frames before;
    // before the recording starts it is silent, so a hit on its very first frame still rises.
    std::vector<Row> rises(steps, Row{});
    for (int i = 0; i < steps; ++i) {
        const auto [from, to] = stepWindow(g, i);
        for (long long j = std::max(from, 0LL); j <= to && j < frames; ++j) {
            for (int k = 0; k < kMelBands; ++k) {
                double base = j >= 6 ? level(j - 1, k) : floorDb;
                for (long long back = 1; back <= std::min(j, 6LL); ++back) base = std::min(base, level(j - back, k));
                // Each band keeps its own largest rise, so bands of one hit may peak in different
                // frames of the window.
                rises[i][k] = std::max(rises[i][k], std::max(level(j, k) - base, 0.0));
            }
        }
    }

    // Band sums per Step, each class divided by its largest value.
    std::array<int, kMelBands> bandOf{};
    for (int k = 0; k < kMelBands; ++k) bandOf[k] = onsetBandOf(k);
    std::vector<std::array<double, 3>> sums(steps, {0, 0, 0});
    std::array<double, 3> top{0, 0, 0};
    for (int i = 0; i < steps; ++i) {
        for (int k = 0; k < kMelBands; ++k)
            if (bandOf[k] >= 0) sums[i][bandOf[k]] += rises[i][k];
        for (int c = 0; c < 3; ++c) top[c] = std::max(top[c], sums[i][c]);
    }
    for (auto& s : sums)
        for (int c = 0; c < 3; ++c) s[c] = top[c] > 0 ? s[c] / top[c] : 0;

    // Sums the rises of the qualifying Steps without averaging, as the scale disappears in
    // unitLength afterwards.
    auto learn = [&](auto qualifies, double centre, double width) {
        Row t{};
        bool any = false;
        for (int i = 0; i < steps; ++i) {
            if (!qualifies(sums[i][0], sums[i][1], sums[i][2])) continue;
            any = true;
            for (int k = 0; k < kMelBands; ++k) t[k] += rises[i][k];
        }
        return any ? t : prior(centre, width);
    };
    // The hat must be learnt first because its shape is then taken out of the other two. Kick and
    // snare cannot claim the same Step: one needs low at 0.8 of mid or more, the other low under
    // 0.35 of mid.
    Row hat =
        learn([](double low, double mid, double high) { return high > 0.4 && low < 0.15 && mid < 0.35; }, 9000, 1.2);
    unitLength(hat);
    Row kick = learn([](double low, double mid, double) { return low > 0.5 && low >= 0.8 * mid; }, 70, 0.8);
    removeHatLeakage(kick, hat);
    unitLength(kick);
    Row snare = learn([](double low, double mid, double) { return mid > 0.45 && low < 0.35 * mid; }, 250, 0.8);
    removeHatLeakage(snare, hat);
    unitLength(snare);

    // Multiplicative updates of each Step's three activations against the fixed templates.
    const std::array<const Row*, 3> templates{&kick, &snare, &hat};
    // Starts at 1 because an activation of 0 could never grow again under multiplication.
    std::vector<std::array<double, 3>> h(steps, {1, 1, 1});
    std::vector<std::array<double, 3>> explained(steps);
    for (int i = 0; i < steps; ++i)
        for (int t = 0; t < 3; ++t) {
            double sum = 0;
            for (int k = 0; k < kMelBands; ++k) sum += (*templates[t])[k] * rises[i][k];
            explained[i][t] = sum;  // fixed over the passes
        }
    for (int pass = 0; pass < 300; ++pass) {
        for (int i = 0; i < steps; ++i) {
            Row r{};
            for (int k = 0; k < kMelBands; ++k) r[k] = kick[k] * h[i][0] + snare[k] * h[i][1] + hat[k] * h[i][2];
            // All three new values are worked out from the same reconstruction r before any is
            // stored.
            std::array<double, 3> next{};
            for (int t = 0; t < 3; ++t) {
                double denominator = 1e-12;
                for (int k = 0; k < kMelBands; ++k) denominator += (*templates[t])[k] * r[k];
                next[t] = h[i][t] * explained[i][t] / denominator;
            }
            h[i] = next;
        }
    }

    out.steps.assign(steps, {0, 0, 0});
    for (int t = 0; t < 3; ++t) {
        std::vector<double> sorted(steps);
        for (int i = 0; i < steps; ++i) sorted[i] = h[i][t];
        std::sort(sorted.begin(), sorted.end());
        // With 16 Steps the index is trunc(14.25) = 14, the second largest. Values above it are
        // capped at 1, and a class whose percentile is 0 is silenced entirely.
        const double p = sorted[static_cast<std::size_t>((steps - 1) * 0.95)];
        for (int i = 0; i < steps; ++i) out.steps[i][t] = p > 0 ? static_cast<float>(std::min(h[i][t] / p, 1.0)) : 0.0f;
    }
    return out;
}

std::vector<StepNote> drumHits(const StepHits& a, int fromBar, int bars, int kickPad, int snarePad, int hatPad,
                               double threshold) {
    std::vector<StepNote> notes;
    const long long count = static_cast<long long>(a.steps.size());
    const long long first = (static_cast<long long>(fromBar) - 1) * 16;
    const long long end = std::min((static_cast<long long>(fromBar) + bars - 1) * 16, count);
    const int pads[3] = {kickPad, snarePad, hatPad};
    for (long long i = std::max(first, 0LL); i < end; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double v = a.steps[i][c];
            // Neighbours are read from the whole recording, so a peak at the edge of the span is
            // judged the same as one inside it.
            const double prev = i > 0 ? a.steps[i - 1][c] : 0.0;
            // The 2 % allowance lets near-equal neighbours both sound: 0.79 before 0.80 passes, as
            // 0.79 > 0.784, but before 0.82 it fails against 0.8036. The strict comparison also
            // rejects a 0 followed by a 0, even at threshold 0.
            const double next = i + 1 < count ? 0.98 * a.steps[i + 1][c] : 0.0;
            if (!(v >= threshold && v >= prev && v > next)) continue;
            // An activation of 0.5 gives 83.5, cut to 83, and 1 gives 127. The length of 192 is
            // three quarters of a Step.
            const int velocity = static_cast<int>(std::clamp(40 + 87 * v, 1.0, 127.0));
            notes.push_back({static_cast<std::int32_t>(i - first), pads[c], velocity, 192});
        }
    }
    return notes;
}

}  // namespace kelvo::analysis
