// The comparison entry: alignment, loudness matching, the result JSON, the picture and the per-bar table.
#include "analysis/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "analysis/bands_per_bar.h"
#include "analysis/compare_measures.h"
#include "analysis/features.h"
#include "analysis/features_json.h"
#include "analysis/grid.h"
#include "analysis/number_text.h"
#include "analysis/png.h"
#include "analysis/spectral.h"

namespace kelvo::analysis {
namespace {

using json::Json;

// Aligns a render with a reference in time and loudness, then measures how they differ. The render
// is analysed twice: first as delivered, to find the offset, then again after shifting and gain,
// and that second result feeds the measures, picture and tables. The loudness gap removed by the
// gain is kept aside and handed to the measures, because the matched features no longer show it.
// The order matters: loudness is taken from the shifted audio, so both sides cover the same
// stretch.
struct Alignment {
    // Shift applied to the render; negative when its events come later than the reference's.
    double offsetSeconds = 0;
    double confidencePct = 100;
};

// Cross-correlation of a and b at lag L: sum of a[i] b[i + L] where both exist.
template <typename A, typename B>
double correlationAt(const std::vector<A>& a, const std::vector<B>& b, long long lag) {
    const auto lengthA = static_cast<long long>(a.size());
    const auto lengthB = static_cast<long long>(b.size());
    double sum = 0;
    // Starting at -lag for negative lags keeps the index into b from going below zero; without
    // overlap the sum is 0.
    for (long long i = std::max(0LL, -lag); i < lengthA && i + lag < lengthB; ++i)
        sum += static_cast<double>(a[i]) * static_cast<double>(b[i + lag]);
    return sum;
}

// Coarse lag on the 10 ms onset curves, refined on the 1 ms envelopes.
Alignment findOffset(const Features& reference, const Features& render) {
    // Lags of -100 to 100 steps of 10 ms, one second either way, stored at index lag + 100.
    std::array<double, 201> c{};
    long long best = 0;
    double bestWeighted = 0;
    for (long long lag = -100; lag <= 100; ++lag) {
        c[lag + 100] = correlationAt(reference.onsetCurve, render.onsetCurve, lag);
        // Favours small shifts: a lag of 1 s keeps 70 % of its correlation.
        const double weighted = c[lag + 100] * (1 - 0.003 * static_cast<double>(std::llabs(lag)));
        // Starting from 0 with a strict comparison leaves the lag at 0 when nothing correlates, as
        // with curves that hold no onsets.
        if (weighted > bestWeighted) {
            bestWeighted = weighted;
            best = lag;
        }
    }
    double mean = 0, side = 0;
    for (long long lag = -100; lag <= 100; ++lag) {
        mean += c[lag + 100];
        // The strongest rival at least 60 ms from the chosen lag; nearer lags belong to the same
        // peak and would hide a clear match.
        if (std::llabs(lag - best) >= 6) side = std::max(side, c[lag + 100]);
    }
    mean /= 201;
    const double peak = c[best + 100];

    Alignment out;
    // Measures how far the peak stands above its rival, relative to its height over the mean: peak
    // 10, rival 6 and mean 2 give 50. A flat correlation gives 0 instead of dividing by zero.
    out.confidencePct = peak > mean ? (peak - side) / (peak - mean) * 100 : 0.0;
    const long long lagMs = best * 10;
    long long chosen = lagMs;
    double bestSum = -1;
    // Reaches just past one coarse step on each side. A coarse lag of 3 searches 18 to 42 ms, and
    // a best match at 34 ms returns an offset of -0.034 s.
    for (long long k = lagMs - 12; k <= lagMs + 12; ++k) {
        const double s = correlationAt(reference.envelope, render.envelope, k);
        if (s > bestSum) {
            bestSum = s;
            chosen = k;
        }
    }
    out.offsetSeconds = -static_cast<double>(chosen) / 1000.0;
    return out;
}

Json bandsObject(const std::array<double, 7>& values) {
    Json out = Json::object();
    for (std::size_t b = 0; b < Bands.size(); ++b) out.set(std::string(Bands[b].name), roundedTo(values[b], 1));
    return out;
}

Json differencesJson(const Features& R, const Features& M, const ComparisonMeasures& d) {
    Json correlation = Json::object();
    correlation.set("low", roundedTo(d.envelopeCorrelation[0], 2));
    correlation.set("mid", roundedTo(d.envelopeCorrelation[1], 2));
    correlation.set("high", roundedTo(d.envelopeCorrelation[2], 2));
    Json out = Json::object();
    out.set("bands_db", bandsObject(d.bandsDb));
    out.set("third_octave_rms_db", roundedTo(d.thirdOctaveRmsDb, 1));
    out.set("centroid_pct", roundedTo(d.centroidPct, 1));
    out.set("mfcc_distance", roundedTo(d.mfccDistance, 1));
    out.set("flatness_db", roundedTo(d.flatnessDb, 1));
    out.set("envelope_correlation", std::move(correlation));
    out.set("attack_ms", roundedTo(d.attackMs, 1));
    out.set("crest_db", roundedTo(d.crestDb, 1));
    out.set("onset_f1", roundedTo(d.onsetF1, 2));
    out.set("onsets_missing", d.onsetsMissing);
    out.set("onsets_extra", d.onsetsExtra);
    out.set("tempo_pct", roundedTo(d.tempoPct, 1));
    out.set("reference_tempo_bpm", roundedTo(d.referenceTempoBpm, 1));
    out.set("chroma_similarity", roundedTo(d.chromaSimilarity, 2));
    // Render first, reference second.
    out.set("key", M.key + " vs " + R.key);
    out.set("loudness_lu", roundedTo(d.loudnessLu, 1));
    out.set("lra_lu", roundedTo(d.lraLu, 1));
    out.set("side_mid_db", roundedTo(d.sideMidDb, 1));
    out.set("correlation", roundedTo(d.correlation, 2));
    return out;
}

// Clamping comes before the cast because converting an out-of-range double to an 8-bit integer is
// undefined; 127.5 becomes 127.
std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::clamp(std::trunc(value), 0.0, 255.0)); }

// Reference, render and their difference as three 128-row mel panels, one column per frame up to 1600.
void compareSpectrogramPng(const std::string& path, const Features& R, const Features& M) {
    // The panels start at rows 0, 134 and 268, and the six rows between them keep the white fill.
    constexpr int kRows = 396, kPanel = 128, kRenderTop = 134, kDiffTop = 268;
    const std::size_t n = std::min(R.frameMelDb.size(), M.frameMelDb.size());
    const std::size_t width = std::min<std::size_t>(n, 1600);
    std::vector<std::uint8_t> pixels(width * kRows * 3, 255);

    // One peak shared by both signals, so equal colours mean equal levels in the two upper panels.
    double peak = -200;
    for (std::size_t f = 0; f < n; ++f)
        for (int k = 0; k < kMelBands; ++k)
            peak = std::max({peak, static_cast<double>(R.frameMelDb[f][k]), static_cast<double>(M.frameMelDb[f][k])});

    auto put = [&](int row, std::size_t column, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = &pixels[(static_cast<std::size_t>(row) * width + column) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    auto level = [&](int row, std::size_t column, double v) {
        // Maps 90 dB below the peak to black and 10 dB below it to white, passing through red and
        // orange; anything outside that range saturates.
        const float t = std::clamp(static_cast<float>((v - peak + 90) / 80), 0.0f, 1.0f);
        put(row, column, channel(255 * std::min(1.6 * t, 1.0)), channel(255 * std::clamp(1.6 * t - 0.5, 0.0, 1.0)),
            channel(60 * t * (1 - t) + 255 * std::clamp(3.0 * t - 2, 0.0, 1.0)));
    };

    for (std::size_t c = 0; c < width; ++c) {
        // Longer material is sampled, not averaged: with 3200 frames, column 10 shows frame 20.
        const auto f = static_cast<std::size_t>(
            std::trunc(static_cast<double>(n) * static_cast<double>(c) / static_cast<double>(width)));
        for (int r = 0; r < kPanel; ++r) {
            // Two pixel rows per mel band, with the highest band at the top.
            const int band = 63 - r / 2;
            level(r, c, R.frameMelDb[f][band]);
            level(kRenderTop + r, c, M.frameMelDb[f][band]);
            double sum = 0;
            int count = 0;
            for (long long g = static_cast<long long>(f) - 4; g <= static_cast<long long>(f) + 4; ++g) {
                if (g < 0 || g >= static_cast<long long>(n)) continue;
                // Averaged over up to nine frames to calm single-frame jitter. Flooring both sides
                // at 80 dB below the peak keeps differences between near-silent values from
                // showing as colour.
                sum += std::max(M.frameMelDb[g][band] - peak, -80.0) - std::max(R.frameMelDb[g][band] - peak, -80.0);
                ++count;
            }
            // Full colour at 12 dB. Red means the render is louder and blue quieter, so +6 dB
            // gives 0.5 and a half-strength red. The count is at least 1, since the frame itself
            // is in range.
            const double v = std::clamp(sum / count / 12, -1.0, 1.0);
            if (v > 0) put(kDiffTop + r, c, 255, channel(255 * (1 - v)), channel(255 * (1 - v)));
            else put(kDiffTop + r, c, channel(255 * (1 + v)), channel(255 * (1 + v)), 255);
        }
    }
    writePng(path, static_cast<int>(width), kRows, pixels);
}

}  // namespace

Comparison compare(const Audio& reference, const Audio& render, const CompareOptions& options) {
    // 24000 samples are half a second at 48 kHz.
    if (reference.left.size() < 24000) throw std::runtime_error("The reference is shorter than 0.5 s");
    const Features R = analyze(reference, 0, Score{});
    const Features rendered = analyze(render, 0, Score{});

    Alignment alignment;
    if (options.automatic) alignment = findOffset(R, rendered);
    else alignment.offsetSeconds = options.offset;

    Audio matched = shifted(render, alignment.offsetSeconds, reference.left.size());
    double lu = 0;
    // A render at or below -70 LUFS has no usable gated loudness, so lu stays 0 and the gain stays
    // 1 instead of boosting near silence.
    if (rendered.lufs > -70)
        lu = gatedLoudness(blockPowers(kWeighted(matched.left), kWeighted(matched.right), 0.4)) - R.lufs;
    // A render 6 LU louder than the reference is scaled by about 0.5.
    const auto gain = static_cast<float>(std::pow(10.0, -lu / 20));
    for (float& s : matched.left) s *= gain;
    for (float& s : matched.right) s *= gain;
    // Must follow the gain loops, because everything reported from M assumes equal loudness.
    const Features M = analyze(matched, 0, Score{});

    Json result = Json::object();
    Json aligned = Json::object();
    aligned.set("offset_s", roundedTo(alignment.offsetSeconds, 3));
    aligned.set("automatic", options.automatic);
    // An offset given by the caller is reported with full confidence, as nothing was estimated.
    aligned.set("confidence", options.automatic ? std::round(alignment.confidencePct) / 100 : 1.0);
    aligned.set("seconds_compared", roundedTo(static_cast<double>(reference.left.size()) / kAnalysisRate, 2));
    result.set("alignment", std::move(aligned));

    const ComparisonMeasures d = compareMeasures(R, M, lu, options.bpm);
    const ComparisonScores s = compareScores(d);
    const std::vector<std::string> top = topIssues(compareIssues(R, M, d, options.bpm));

    Json scores = Json::object();
    scores.set("overall", std::round(s.overall));
    scores.set("spectral_balance", std::round(s.spectralBalance));
    scores.set("timbre", std::round(s.timbre));
    scores.set("envelope", std::round(s.envelope));
    scores.set("rhythm", std::round(s.rhythm));
    scores.set("pitch", std::round(s.pitch));
    scores.set("level_stereo", std::round(s.levelStereo));
    result.set("scores", std::move(scores));
    result.set("differences", differencesJson(R, M, d));
    Json issues = Json::array();
    for (const std::string& text : top) issues.append(text);
    result.set("top_issues", std::move(issues));
    if (d.lossy)
        result.set("lossy_reference",
                   "The reference is band-limited above ~16 kHz (MP3/AAC): the air band is compared up to 12.5 kHz; "
                   "ignore 16-20 kHz differences.");
    result.set("about",
               "Differences are render minus reference after alignment; timbre and stereo are measured at equal "
               "loudness. Scores: 100 identical, 50 at a clearly audible difference. Low alignment confidence means "
               "the music repeats within a second, so the offset may be a beat off (pass --offset). Measurements "
               "guide edits; listening decides.");

    if (options.detail) {
        result.set("reference", featuresJson(R, options.bpm, false));
        result.set("render", featuresJson(M, options.bpm, false));
        Json thirds = Json::object();
        for (std::size_t i = 0; i < ThirdOctaves.size(); ++i) {
            // A band absent from a side counts as -200 dB, so one absent from both shows a
            // difference of 0.
            const double r = i < R.thirdOctaveDb.size() ? R.thirdOctaveDb[i] : -200;
            const double m = i < M.thirdOctaveDb.size() ? M.thirdOctaveDb[i] : -200;
            thirds.set(json::numberText(false, ThirdOctaves[i]), roundedTo(m - r, 1));
        }
        result.set("third_octave_diff_db", std::move(thirds));
    }
    if (!options.png.empty()) {
        compareSpectrogramPng(options.png, R, M);
        result.set("png", options.png);
    }
    if (options.perBar) {
        // The grid is fitted to the reference alone; the shifted render shares its timeline, so
        // the same bars apply to both.
        const Grid grid = fitGrid(R, options.bpm, options.downbeat);
        Json table = bandsPerBar(R, M, grid.downbeat, 240.0 / grid.bpm);
        table.set("bpm", roundedTo(grid.bpm, 2));
        table.set("downbeat_s", roundedTo(grid.downbeat, 3));
        result.set("per_bar", std::move(table));
    }
    // The overall score is returned unrounded, while the JSON holds it as a whole number.
    return {std::move(result), s.overall};
}

}  // namespace kelvo::analysis
