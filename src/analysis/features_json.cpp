// Key names, nesting, order and rounding of the analysis features JSON.
#include "analysis/features_json.h"

#include <algorithm>
#include <cmath>

#include "analysis/spectral.h"

namespace kelvo::analysis {
namespace {

using json::Json;

// Rounds halves away from zero, as std::round does: rounded(-0.25, 1) scales to -2.5, rounds to -3
// and returns -0.3.
double rounded(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

// Takes a power, not an amplitude, hence the factor 10: 0.001 gives -30 dB. The floor of -200 dB
// is the value at 1e-20 itself, so there is no jump; zero and NaN both end there instead of
// reaching the logarithm.
double levelDb(double x) { return x > 1e-20 ? 10.0 * std::log10(x) : -200.0; }

// Indexed like Features::chroma, so entry 0 has to stay C.
constexpr const char* kChromaNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Condenses the per-frame vectors into rows of equal length, the last one possibly shorter.
// frameLevelDb alone sets the frame count; when it is empty, rows is empty but columns and
// window_s are still written.
Json timeline(const Features& f, double bpm) {
    // A bar of four beats; a non-finite tempo would never let the doubling below end.
    double window = bpm > 0 && std::isfinite(bpm) ? 240.0 / bpm : 2.0;
    while (f.seconds / window > 32) window *= 2;
    // Whole 10 ms frames per row. At 120 BPM a bar is 2 s; for 200 s of audio it doubles to 4 and
    // then 8 s, giving w = 800 and 25 rows. The lower clamp keeps w from being 0, which would
    // stall the loop over start; the upper one keeps the cast in range for a tiny tempo.
    const auto w = static_cast<std::size_t>(std::clamp(window * 100.0, 1.0, 1e15));

    Json rows = Json::array();
    const std::size_t n = f.frameLevelDb.size();
    std::vector<float> centroids;
    for (std::size_t start = 0; start < n; start += w) {
        const std::size_t end = std::min(n - start, w) + start;
        const auto m = static_cast<double>(end - start);
        // Sums of power, since decibels can't be averaged directly: frames at 0 and -20 dB average
        // to 0.505, about -3 dB, not -10 dB.
        double level = 0, low = 0, mid = 0, high = 0;
        centroids.clear();
        for (std::size_t i = start; i < end; ++i) {
            level += std::pow(10.0, f.frameLevelDb[i] / 10.0);
            if (i < f.frameBandsDb.size()) {
                low += std::pow(10.0, f.frameBandsDb[i][0] / 10.0);
                mid += std::pow(10.0, f.frameBandsDb[i][1] / 10.0);
                high += std::pow(10.0, f.frameBandsDb[i][2] / 10.0);
            }
            // Inactive frames hold 0 and are left out, so that pauses don't drag the median down.
            if (i < f.frameCentroidHz.size() && f.frameCentroidHz[i] > 0) centroids.push_back(f.frameCentroidHz[i]);
        }
        double centroid = 0;
        if (!centroids.empty()) {
            // The upper median: with four values this is index 2, the third smallest. nth_element
            // reorders only the scratch vector, and a row without active frames keeps centroid 0.
            const auto at = centroids.begin() + static_cast<std::ptrdiff_t>(centroids.size() / 2);
            std::nth_element(centroids.begin(), at, centroids.end());
            centroid = *at;
        }
        // The interval is half-open, so an onset on the border of two rows is counted once, in the
        // later one.
        long long onsets = 0;
        for (double t : f.onsetTimes)
            if (static_cast<double>(start) <= 100 * t && 100 * t < static_cast<double>(end)) ++onsets;

        // The values are positional: their order must match the names in the columns string below.
        Json row = Json::array();
        row.append(rounded(static_cast<double>(start) / 100.0, 2));
        row.append(rounded(levelDb(level / m), 1));
        row.append(std::round(centroid));
        row.append(rounded(levelDb(low / m), 1));
        row.append(rounded(levelDb(mid / m), 1));
        row.append(rounded(levelDb(high / m), 1));
        row.append(onsets);
        rows.append(std::move(row));
    }

    Json out = Json::object();
    out.set("columns", "start_s, level_db, centroid_hz, low_db (<250 Hz), mid_db, high_db (>4 kHz), onsets");
    out.set("window_s", rounded(window, 2));
    out.set("rows", std::move(rows));
    return out;
}

}  // namespace

// bpm only sets the row length of the timeline; the tempo reported under rhythm is the measured
// f.tempoBpm. detail adds the third-octave bands and the onset times.
Json featuresJson(const Features& f, double bpm, bool detail) {
    Json loudness = Json::object();
    loudness.set("lufs", rounded(f.lufs, 1));
    loudness.set("lra_lu", rounded(f.lraLu, 1));
    loudness.set("peak_dbfs", rounded(f.peakDbfs, 1));
    loudness.set("crest_db", rounded(f.crestDb, 1));

    Json bands = Json::object();
    // Bands[b] names f.bandsDb[b], a fixed array of 7, so Bands must not grow beyond that without
    // it.
    for (std::size_t b = 0; b < Bands.size(); ++b) bands.set(std::string(Bands[b].name), rounded(f.bandsDb[b], 1));

    Json timbre = Json::object();
    timbre.set("centroid_hz", std::round(f.centroidHz));
    Json iqr = Json::array();
    iqr.append(std::round(f.centroidIqrHz[0]));
    iqr.append(std::round(f.centroidIqrHz[1]));
    timbre.set("centroid_iqr_hz", std::move(iqr));
    timbre.set("rolloff_hz", std::round(f.rolloffHz));
    // Flatness is stored as a ratio but written in dB: 0.01 becomes -20, and 0 becomes the -200
    // floor.
    timbre.set("flatness_db", rounded(f.flatness > 1e-20 ? 10.0 * std::log10(f.flatness) : -200.0, 1));
    timbre.set("spread_hz", std::round(f.spreadHz));
    timbre.set("roughness", rounded(f.roughness, 3));
    timbre.set("inharmonicity", rounded(f.inharmonicity, 3));
    timbre.set("harmonic_to_noise_db", rounded(f.harmonicToNoiseDb, 1));

    Json motion = Json::object();
    motion.set("centroid_variation_oct", rounded(f.centroidVariationOct, 3));
    motion.set("level_variation_db", rounded(f.levelVariationDb, 2));
    motion.set("flux_db", rounded(f.fluxDb, 2));
    motion.set("held_s", rounded(f.heldS, 2));

    Json stereo = Json::object();
    stereo.set("side_mid_db", rounded(f.sideMidDb, 1));
    stereo.set("correlation", rounded(f.correlation, 2));
    stereo.set("mono_loss_db", rounded(f.monoLossDb, 1));
    Json byBand = Json::object();
    byBand.set("low", rounded(f.sideMidDbByBand[0], 1));
    byBand.set("mid", rounded(f.sideMidDbByBand[1], 1));
    byBand.set("high", rounded(f.sideMidDbByBand[2], 1));
    stereo.set("side_mid_db_by_band", std::move(byBand));

    Json space = Json::object();
    space.set("late_energy_db", rounded(f.lateEnergyDb, 1));

    Json rhythm = Json::object();
    rhythm.set("onsets", static_cast<long long>(f.onsetTimes.size()));
    rhythm.set("onsets_per_s", rounded(f.onsetsPerS, 2));
    rhythm.set("tempo_bpm", rounded(f.tempoBpm, 1));
    rhythm.set("tempo_confidence", rounded(f.tempoConfidence, 2));

    Json envelope = Json::object();
    envelope.set("attack_ms", rounded(f.attackMs, 1));
    envelope.set("decay_ms", std::round(f.decayMs));
    envelope.set("measured_hits", f.measuredHits);
    envelope.set("onset_share_db", rounded(f.onsetShareDb, 1));
    envelope.set("decay_40_ms", std::round(f.decay40Ms));
    envelope.set("decay_60_ms", std::round(f.decay60Ms));
    envelope.set("measured_decays", f.measuredDecays);
    // Without a measured tail the keys are left out, so the default 0 ms can't be read as an
    // abrupt ending. The decay keys above are written regardless, and measured_decays tells
    // whether they mean anything.
    if (f.measuredTails != 0) {
        envelope.set("tail_40_ms", std::round(f.tail40Ms));
        envelope.set("tail_60_ms", std::round(f.tail60Ms));
        envelope.set("measured_tails", f.measuredTails);
    }

    Json pitch = Json::object();
    pitch.set("key", f.key);
    pitch.set("key_strength", rounded(f.keyStrength, 2));
    Json chroma = Json::object();
    for (std::size_t c = 0; c < 12; ++c) chroma.set(kChromaNames[c], rounded(f.chroma[c], 2));
    pitch.set("chroma", std::move(chroma));

    Json out = Json::object();
    out.set("seconds", rounded(f.seconds, 2));
    out.set("loudness", std::move(loudness));
    out.set("bands_db", std::move(bands));
    out.set("timbre", std::move(timbre));
    out.set("motion", std::move(motion));
    out.set("stereo", std::move(stereo));
    out.set("space", std::move(space));
    out.set("rhythm", std::move(rhythm));
    out.set("envelope", std::move(envelope));
    out.set("pitch", std::move(pitch));
    out.set("timeline", timeline(f, bpm));
    if (detail) {
        Json thirds = Json::object();
        // thirdOctaveDb is a vector and empty by default, so a band without a value is written as
        // -200 and the set of keys stays the same.
        for (std::size_t b = 0; b < ThirdOctaves.size(); ++b)
            thirds.set(json::numberText(false, ThirdOctaves[b]),
                       rounded(b < f.thirdOctaveDb.size() ? f.thirdOctaveDb[b] : -200.0, 1));
        out.set("third_octave_db", std::move(thirds));
        Json onsets = Json::array();
        for (double t : f.onsetTimes) onsets.append(rounded(t, 3));
        out.set("onset_times_s", std::move(onsets));
    }
    return out;
}

}  // namespace kelvo::analysis
