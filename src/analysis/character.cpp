// The sound character of a span.
#include "analysis/character.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/features.h"
#include "analysis/measure.h"
#include "analysis/number_text.h"
#include "analysis/partials.h"
#include "analysis/pitch_contour.h"
#include "analysis/spectral.h"
#include "analysis/spectrogram.h"

namespace kelvo::analysis {

namespace {

// Converts to a MIDI note number first, where 440 Hz is 69 and 880 Hz is 81. The frequency must be
// above zero.
std::string pitchName(double hz) { return noteName(12.0 * std::log2(hz / 440.0) + 69.0, false); }

// Sign changes between neighbours after the values lose their mean (or line); rate and RMS.
struct Wobble {
    double rate = 0, rms = 0;
};

// Expects values already centred on zero, since it counts sign changes. Two changes make one
// cycle: 100 values 0.01 s apart with 10 changes give 5 Hz. Fewer than two values give zeros.
Wobble wobble(const std::vector<double>& values, double secondsPerValue) {
    Wobble w;
    if (values.size() < 2) return w;
    int changes = 0;
    double squares = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        squares += values[i] * values[i];
        if (i > 0 && ((values[i] < 0) != (values[i - 1] < 0))) ++changes;
    }
    w.rate = changes * 0.5 / (double(values.size()) * secondsPerValue);
    w.rms = std::sqrt(squares / double(values.size()));
    return w;
}

// The whole string when it holds no space.
std::string firstWord(const std::string& s) { return s.substr(0, s.find(' ')); }

}  // namespace

// Cuts out the span, measures it, then builds the pitch, envelope, spectrum, partials and stereo
// sections in turn, each adding its descriptive words to one shared list. Times are in seconds; a
// `to` that is not after `from` means the end of the audio.
json::Json character(const Audio& audio, double from, double to) {
    const auto frames = static_cast<long long>(audio.left.size());
    const double duration = double(frames) / 48000.0;
    const long long start = from < 0 ? 0 : static_cast<long long>(std::floor(std::min(from, duration) * 48000.0));
    const long long end =
        from < to ? (to < 0 ? 0 : static_cast<long long>(std::floor(std::min(to, duration) * 48000.0))) : frames;
    // 960 frames are 20 ms. This also catches a start at or past the end of the audio and an end
    // before zero.
    if (end - start <= 960) throw std::runtime_error("The time span is empty or shorter than 20 ms");
    Audio span;
    span.left.assign(audio.left.begin() + start, audio.left.begin() + end);
    // A right channel of another length is replaced by a copy of the left, so the code below can
    // index both channels with the same range.
    span.right = audio.right.size() == audio.left.size()
                     ? std::vector<float>(audio.right.begin() + start, audio.right.begin() + end)
                     : span.left;
    const double seconds = double(end - start) / 48000.0;
    // Measured on the cut span, so the onset times and frame indices in `f` count from the span's
    // start, not the file's.
    const Features f = analyze(span, 0, Score{});
    json::Json words = json::Json::array();
    auto word = [&](const char* text) { words.append(text); };

    // Pitch line.
    const std::vector<PitchFrame> pitchFrames = trackPitch(span, 30, 2000);
    const std::vector<PitchSegment> segments = pitchSegments(pitchFrames, 0);
    double voicedTime = 0;
    std::vector<double> glideMs, pitches;
    for (const PitchSegment& s : segments) {
        if (!s.voiced) continue;
        // Glides count as voiced time but give no pitch to the note statistics.
        voicedTime += s.end - s.start;
        if (s.glide) {
            glideMs.push_back((s.end - s.start) * 1000.0);
            continue;
        }
        // One entry per 10 ms, so the median and range are weighted by duration: a half-second
        // note counts about 50 times.
        for (int i = 0; s.start + 0.01 * i < s.end; ++i) pitches.push_back(s.pitch);
    }
    const double voiced = voicedTime / std::max(seconds, 1e-9);

    bool polyphonic = false;
    // With little voiced time the chord test is skipped and the span stays non-polyphonic.
    if (voiced >= 0.2) {
        std::vector<std::pair<double, int>> windows;  // level, count
        // Half-second windows; a shorter remainder at the end is left out, and a span under half a
        // second gives none.
        for (double w = 0; seconds >= 0.5 && w + 0.5 <= seconds; w += 0.5) {
            const auto a = static_cast<std::size_t>(w * 48000.0), b = static_cast<std::size_t>((w + 0.5) * 48000.0);
            double sum = 0;
            for (std::size_t i = a; i < b; ++i)
                sum += double(span.left[i]) * span.left[i] + double(span.right[i]) * span.right[i];
            const double mean = sum / double(b - a);
            windows.emplace_back(mean > 1e-30 ? 10.0 * std::log10(mean) : -300.0,
                                 countPitchClasses(spectrumPeaks(span, w, w + 0.5, 12, 40, 4000)));
        }
        // Only windows within 20 dB of the loudest vote, so quiet tails and gaps do not decide
        // whether the span is polyphonic.
        double loudest = -1e300;
        for (const auto& w : windows) loudest = std::max(loudest, w.first);
        std::vector<double> counts;
        for (const auto& w : windows)
            if (w.first > loudest - 20) counts.push_back(w.second);
        // Empty only when there was no full window, because the loudest window passes its own
        // test.
        if (counts.empty()) counts.push_back(countPitchClasses(spectrumPeaks(span, 0, 0, 12, 40, 4000)));
        polyphonic = medianOf(counts) >= 2;
    }

    json::Json pitch = json::Json::object();
    pitch.set("voiced_fraction", roundedTo(voiced, 2));
    pitch.set("polyphonic", polyphonic);
    // The three branches fill different keys: strong notes for chords, note statistics for a
    // single line, and only a word for the rest. Readers of the result cannot count on
    // `median_note` or `strong_notes` being there.
    if (polyphonic) {
        word(
            "polyphonic (chords or several voices: read the harmony with tarvel chords, single voices with tarvel "
            "pitch "
            "--fmin/--fmax or tarvel spectrogram)");
        std::string notes;
        int taken = 0;
        for (const auto& [hz, db] : spectrumPeaks(span, 0, 0, 8, 50, 4000)) {
            if (db < -20 || taken == 8) continue;
            if (!notes.empty()) notes += ", ";
            notes += pitchName(hz);
            ++taken;
        }
        pitch.set("strong_notes", notes);
    } else if (voiced > 0.15 && !pitches.empty()) {
        std::vector<double> sorted = pitches;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        pitch.set("median_note", noteName(sorted[n / 2], false));
        // The 5th to 95th percentile, so brief tracking outliers do not widen the range. With 200
        // entries these are indices 9 and 189.
        pitch.set("range", noteName(sorted[std::size_t(double(n - 1) * 0.05)], false) + " - " +
                               noteName(sorted[std::size_t(double(n - 1) * 0.95)], false));
        pitch.set("glides", static_cast<double>(glideMs.size()));
        if (!glideMs.empty()) pitch.set("glide_median_ms", roundedTo(medianOf(glideMs), 0));
        // At least two glides, and at least an eighth of the segments, rounded down and with
        // unvoiced ones counted: 30 segments need 3.
        if (glideMs.size() >= 2 && glideMs.size() >= segments.size() / 8)
            word("gliding (portamento between notes: glide, LEGATO / POLY LEGATO with SLIDE NOTES, GLIDE Locks)");

        // Vibrato is measured note by note on steady segments of at least 0.3 s; glides would read
        // as large pitch swings.
        std::vector<double> rates, depths;
        for (const PitchSegment& s : segments) {
            if (!s.voiced || s.glide || s.end - s.start < 0.3) continue;
            // Both segment times are moved back by 32 ms before they index the pitch frames, so
            // 1.000 s becomes frame 96. The clamps keep the indices within the frames.
            const auto first = static_cast<std::size_t>(std::floor(std::max(s.start - 0.032, 0.0) * 100));
            const std::size_t last =
                std::min(pitchFrames.size(), static_cast<std::size_t>(std::floor(std::max(s.end - 0.032, 0.0) * 100)));
            // Back from note number to Hz, so the frames can be expressed in cents around the
            // segment's pitch.
            const double centre = 440.0 * std::pow(2.0, (s.pitch - 69.0) / 12.0);
            std::vector<double> cents;
            for (std::size_t k = first; k < last; ++k)
                if (pitchFrames[k].hz > 0) cents.push_back(1200.0 * std::log2(pitchFrames[k].hz / centre));
            if (cents.size() < 30) continue;
            // The segment pitch need not be the exact average, and an offset would hide sign
            // changes from wobble().
            double mean = 0;
            for (double c : cents) mean += c;
            mean /= double(cents.size());
            for (double& c : cents) c -= mean;
            const Wobble w = wobble(cents, 0.01);
            // RMS to the peak of a sine, about the square root of 2: 20 cents RMS is a depth of 28
            // cents to either side.
            const double depth = w.rms * 1.41;
            if (w.rate >= 3 && w.rate <= 9 && depth >= 15) {
                rates.push_back(w.rate);
                depths.push_back(depth);
            }
        }
        if (!rates.empty()) {
            pitch.set("vibrato_hz", roundedTo(medianOf(rates), 1));
            pitch.set("vibrato_cents", roundedTo(medianOf(depths), 0));
            word("vibrato (LFO to PITCH: lfo2_target PITCH, lfo2_rate, lfo2_depth, lfo2_fade)");
        }
    } else {
        // Reached when at most 15% of the span is voiced, or when the voiced part is all glides.
        word(voiced < 0.05 ? "unpitched (noise, percussion or a dense mix)"
                           : "mostly unpitched or polyphonic (one pitch tracks only part of the time)");
    }

    // Envelope.
    json::Json envelope = json::Json::object();
    // The keys are always set; null says that nothing could be measured.
    envelope.set("attack_ms", f.measuredHits > 0 ? json::Json(roundedTo(f.attackMs, 1)) : json::Json(nullptr));
    envelope.set("decay_ms", f.decayMs > 0 ? json::Json(roundedTo(f.decayMs, 0)) : json::Json(nullptr));
    envelope.set("hits", f.measuredHits);
    const std::vector<double>& env = f.envelope;
    const auto N = static_cast<long long>(env.size());
    const std::vector<double>& onsets = f.onsetTimes;
    // Both ends are exclusive, so an onset exactly on a limit does not count.
    auto onsetBetween = [&](double lo, double hi) {
        return std::any_of(onsets.begin(), onsets.end(), [&](double o) { return o > lo && o < hi; });
    };
    // Level 300 ms after each onset against the peak of its first 60 ms. A peak of 0.8 falling to
    // 0.04 gives -26 dB, which counts as plucky.
    std::vector<double> after300;
    for (double t : onsets) {
        const auto m = static_cast<long long>(std::floor(1000 * t));
        if (m >= N) continue;
        double peak = 0;
        for (long long i = m; i < std::min(m + 60, N); ++i) peak = std::max(peak, env[i]);
        // A further onset inside the 300 ms would lift the level and hide the decay, so such hits
        // are skipped, as are hits too close to the end.
        if (m + 300 < N && peak > 0 && !onsetBetween(t + 0.02, t + 0.3))
            after300.push_back(20.0 * std::log10(env[m + 300] / peak + 1e-9));
    }
    if (!after300.empty()) {
        const double level = medianOf(after300);
        envelope.set("level_300ms_db", roundedTo(level, 1));
        if (level < -20) word("plucky / percussive (gone within 300 ms: short decay, low sustain)");
        else if (level > -6) word("sustained (holds its level: high sustain, organ, pad)");
    }

    // Tremolo is looked for between neighbouring onsets, with the span's start and end as outer
    // limits, so that new hits are not mistaken for level movement.
    std::vector<double> boundaries{0};
    boundaries.insert(boundaries.end(), onsets.begin(), onsets.end());
    boundaries.push_back(seconds);
    std::vector<double> tremoloRates, tremoloDepths;
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const auto a = static_cast<long long>(std::floor(1000 * boundaries[i]));
        const auto b = static_cast<long long>(std::floor(1000 * boundaries[i + 1]));
        // The first 80 ms are left out as attack, and at least 500 ms must remain, which is 100
        // levels at 5 ms steps. The check against N keeps the reads of `env` in bounds.
        if (a + 580 > b || b > N) continue;
        std::vector<double> levels;
        for (long long at = a + 80; at < b; at += 5) levels.push_back(20.0 * std::log10(env[at] + 1e-9));
        // Take out the straight-line trend, leaving the wobble.
        std::vector<double> index(levels.size());
        for (std::size_t k = 0; k < index.size(); ++k) index[k] = double(k);
        // A steady decay would otherwise dominate the RMS and cross zero too rarely to show the
        // tremolo rate.
        const LineFit trend = fitLine(index, levels);
        for (std::size_t k = 0; k < levels.size(); ++k) levels[k] -= trend.at(index[k]);
        const Wobble w = wobble(levels, 0.005);
        // Peak to peak, unlike the one-sided vibrato depth: 1 dB RMS gives about 2.8 dB.
        const double depth = w.rms * 2 * 1.41;
        if (w.rate >= 2 && w.rate <= 12 && depth >= 1.5) {
            tremoloRates.push_back(w.rate);
            tremoloDepths.push_back(depth);
        }
    }
    if (!tremoloRates.empty()) {
        envelope.set("tremolo_hz", roundedTo(medianOf(tremoloRates), 1));
        envelope.set("tremolo_db", roundedTo(medianOf(tremoloDepths), 1));
        word("tremolo or rotary movement (LFO to AMP, ORGAN rotor, ENSEMBLE)");
    }
    // One hit is not enough for a word on attack, and attacks from 6 to 40 ms get none.
    if (f.measuredHits >= 2 && f.attackMs > 40) word("soft attack (swells in: longer attack)");
    if (f.measuredHits >= 2 && f.attackMs < 6) word("hard attack (click, short attack, pitch or filter envelope)");

    // Spectrum.
    std::vector<double> octaves, levelsDb;
    for (std::size_t b = 0; b < ThirdOctaves.size() && b < f.thirdOctaveDb.size(); ++b) {
        // The tilt is fitted from 100 Hz to 10 kHz only, and near-empty bands are dropped because
        // they would drag the line.
        if (ThirdOctaves[b] >= 100 && ThirdOctaves[b] <= 10000 && f.thirdOctaveDb[b] > -90) {
            octaves.push_back(std::log2(ThirdOctaves[b]));
            levelsDb.push_back(f.thirdOctaveDb[b]);
        }
    }
    // Frequencies are in log2, so the slope is dB per octave. With fewer than four bands the tilt
    // is reported as 0.
    const double tilt = octaves.size() >= 4 ? fitLine(octaves, levelsDb).slope : 0.0;
    json::Json spectrum = json::Json::object();
    spectrum.set("centroid_hz", roundedTo(f.centroidHz, 0));
    spectrum.set("rolloff_hz", roundedTo(f.rolloffHz, 0));
    spectrum.set("tilt_db_per_octave", roundedTo(tilt, 1));
    const double flatnessDb = f.flatness > 1e-30 ? 10.0 * std::log10(f.flatness) : -300.0;
    spectrum.set("flatness_db", roundedTo(flatnessDb, 1));
    json::Json bands = json::Json::object();
    for (std::size_t b = 0; b < Bands.size(); ++b) bands.set(std::string(Bands[b].name), roundedTo(f.bandsDb[b], 1));
    spectrum.set("bands_db", std::move(bands));
    if (f.centroidHz < 500) word("dark (centroid under 500 Hz: low cutoff, few upper partials)");
    else if (f.centroidHz > 3000) word("bright (centroid above 3 kHz: open filter, noise, many upper partials)");
    if (f.flatness > 1e-30 && flatnessDb > -12) word("noisy / breathy (flat spectrum: noise_mix, hats, distortion)");

    // Compares the spectral centroid 20 ms and 250 ms after each onset. A fall from 2000 to 1400
    // Hz gives 0.7, reported as a closing filter.
    const std::vector<float>& centroids = f.frameCentroidHz;
    std::vector<double> ratios;
    for (double t : onsets) {
        const auto c2Frame = static_cast<std::size_t>(std::floor((t + 0.25) * 100));
        // The later frame is checked against the size, which covers the earlier one too. Hits
        // followed by another onset within 260 ms are skipped.
        if (c2Frame >= centroids.size() || onsetBetween(t + 0.02, t + 0.26)) continue;
        const double c1 = centroids[static_cast<std::size_t>(std::floor((t + 0.02) * 100))], c2 = centroids[c2Frame];
        if (c1 > 0 && c2 > 0) ratios.push_back(c2 / c1);
    }
    if (ratios.size() >= 2) {
        const double ratio = medianOf(ratios);
        spectrum.set("brightness_after_250ms", roundedTo(ratio, 2));
        if (ratio < 0.75)
            word("filter closes after each hit (filter_env with a short filter_decay, or a decaying source)");
        else if (ratio > 1.3) word("filter opens after each hit (slow filter_attack, swell)");
    }
    if (seconds > 2 && voiced > 0.3) {
        std::vector<double> active;
        for (float c : centroids)
            if (c > 0) active.push_back(c);
        // The last third of the active frames is compared with the two thirds before it: of 300
        // frames, the last 100 against the first 200. The check below keeps both parts non-empty
        // for the median and the division.
        const std::size_t split = 2 * active.size() / 3;
        if (split > 0 && split < active.size()) {
            const double ratio = medianOf({active.begin() + std::ptrdiff_t(split), active.end()}) /
                                 medianOf({active.begin(), active.begin() + std::ptrdiff_t(split)});
            spectrum.set("brightness_last_vs_first_third", roundedTo(ratio, 2));
            if (ratio > 1.4) word("opens up over the span (a rising CUTOFF Lane or brighter section)");
            else if (ratio < 0.7) word("darkens over the span (a falling CUTOFF Lane)");
        }
    }

    json::Json out = json::Json::object();
    out.set("span", json::Json::array());
    // The limits actually used, after clamping, in seconds of the input audio.
    out.find("span")->append(roundedTo(double(start) / 48000.0, 2));
    out.find("span")->append(roundedTo(double(end) / 48000.0, 2));
    out.set("loudness_lufs", roundedTo(f.lufs, 1));
    out.set("pitch", std::move(pitch));
    out.set("envelope", std::move(envelope));
    out.set("spectrum", std::move(spectrum));

    // The partials need one fundamental, so chords and mostly unvoiced spans skip them. The
    // section is also absent when no fundamental is found.
    if (voiced > 0.3 && !polyphonic) {
        const Partials p = partials(span, 0, 0, 0);
        if (p.f0Hz > 0) {
            json::Json pj = partialsJson(p);
            for (const json::Json& w : pj.find("words")->items) {
                // Words are matched by their first word only, so a trait already named above keeps
                // its earlier text. This has to run before `pj` is moved into the result.
                const std::string head = firstWord(w.text);
                const bool taken = std::any_of(words.items.begin(), words.items.end(),
                                               [&](const json::Json& have) { return firstWord(have.text) == head; });
                if (!taken) words.append(w.text);
            }
            out.set("partials", std::move(pj));
        }
    }
    json::Json stereo = json::Json::object();
    stereo.set("side_mid_db", roundedTo(f.sideMidDb, 1));
    stereo.set("correlation", roundedTo(f.correlation, 2));
    out.set("stereo", std::move(stereo));
    // Levels from -30 to -8 dB get no word. A span whose right channel was copied from the left
    // has no side signal at all.
    if (f.sideMidDb < -30) word("mono (no width: width, unison_spread, ENSEMBLE or a Send to widen)");
    else if (f.sideMidDb > -8) word("wide (strong side signal: chorus/ENSEMBLE, unison spread, stereo reverb)");
    // Moved only now, because the sections above still append to it; word() must not be called
    // after this.
    out.set("words", std::move(words));
    out.set(
        "about",
        "Descriptions come from measurements of this span; words name the usual Tarvel tools for each trait (tarvel "
        "guide techniques). Measure the reference part and your Track the same way and compare.");
    return out;
}

}  // namespace kelvo::analysis
