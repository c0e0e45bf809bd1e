// Spectrum peaks and partials.
#include "analysis/partials.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>

#include "analysis/measure.h"
#include "analysis/number_text.h"
#include "analysis/pitch_track.h"
#include "analysis/spectral.h"
#include "analysis/spectrogram.h"

namespace kelvo::analysis {

namespace {

// Averages long Hann spectra over a stretch of audio and reads either its peaks or one note's
// harmonic series from them. clampedSpan turns seconds into sample positions, averagedSpectrum
// builds the power spectrum, and search and refine turn a group of bins into one interpolated
// peak. partials chains these: it takes or tracks a fundamental, sharpens it, sets a floor from
// the gaps between harmonics and measures each harmonic against that. partialsJson works from the
// finished struct alone, so an f0Hz left at 0 is how a failed pitch search reaches the output.
// Positions and bin widths assume 48 kHz.
constexpr int kLongWindow = 16384;
constexpr int kSpectrumBins = kLongWindow / 2 + 1;
constexpr double kLongBinHz = 48000.0 / kLongWindow;

// Holds the window table and the scratch buffer so that one averaging run builds them once.
// addFramePower overwrites the whole buffer, so nothing carries over between frames.
struct WindowRecord {
    std::vector<double> window = std::vector<double>(kLongWindow);
    std::vector<Complex> buffer = std::vector<Complex>(kLongWindow);
    WindowRecord() {
        for (int i = 0; i < kLongWindow; ++i) window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kLongWindow);
    }
};

// Adds one frame to `sum` without clearing it; the caller starts from zeros and divides by the
// frame count. Positions outside the signal read as silence, so a centre near either edge is
// valid.
void addFramePower(WindowRecord& w, const std::vector<float>& signal, long long centre, std::vector<double>& sum) {
    const long long n = static_cast<long long>(signal.size());
    for (int i = 0; i < kLongWindow; ++i) {
        const long long at = centre - kLongWindow / 2 + i;
        w.buffer[i] = Complex(at >= 0 && at < n ? w.window[i] * signal[at] : 0.0, 0.0);
    }
    fft(w.buffer, false);
    for (int k = 0; k < kSpectrumBins; ++k)
        sum[k] += std::norm(w.buffer[k]) * 4.0 / (double(kLongWindow) * kLongWindow);
}

struct Span {
    long long start, end;
};

// A negative or NaN `from` becomes 0, and a `to` not above `from` means the end of the audio: from
// 2, to 0 runs from 2 s to the end. Limiting to the duration before the cast keeps both positions
// inside the signal.
Span clampedSpan(const Audio& audio, double from, double to) {
    const auto n = static_cast<long long>(audio.left.size());
    const double duration = double(n) / 48000.0;
    const auto start = static_cast<long long>(48000.0 * (!(from >= 0) ? 0.0 : std::min(from, duration)));
    const long long end = to > from ? static_cast<long long>(48000.0 * (to < 0 ? 0.0 : std::min(to, duration))) : n;
    if (end <= start + 960) throw std::runtime_error("The time span is empty or shorter than 20 ms");
    return {start, end};
}

struct Peak {
    double power = 0, hz = 0;
};

// Fits a parabola through three neighbouring log powers, so i needs a bin on both sides. Logs of
// 1, 3 and 2 give d = -3 and p = 1/6: the peak lies a sixth of a bin above i, at log height 3.04.
// Where the three bins do not curve downwards p stays 0, and the clamp keeps the result within
// half a bin.
Peak refine(const std::vector<double>& s, int i) {
    const double a = std::log(s[i - 1] + 1e-30), b = std::log(s[i] + 1e-30), c = std::log(s[i + 1] + 1e-30);
    const double d = a - 2 * b + c;
    const double p = d < 0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
    return {std::exp(b - 0.25 * (a - c) * p), (i + p) * kLongBinHz};
}

// Takes the strongest bin around f even if it is no local maximum, so a result does not prove that
// a partial exists; callers compare it with a floor or weight it by power. For 440 Hz and 0.03 the
// bins are 145 to 155.
std::optional<Peak> search(const std::vector<double>& s, double f, double tolerance) {
    const int lo = std::max(int(std::trunc(f * (1 - tolerance) / kLongBinHz)), 1);
    // Bins 1 and 8191 are the outermost ones whose two neighbours, needed by refine, exist in the
    // 8193-bin spectrum.
    const int hi = int(std::min(std::ceil(f * (1 + tolerance) / kLongBinHz), 8191.0));
    if (hi < lo) return std::nullopt;
    int best = lo;
    for (int i = lo + 1; i <= hi; ++i)
        if (s[i] > s[best]) best = i;
    return refine(s, best);
}

// The -300 for tiny, zero or NaN ratios joins the curve where it stops, as 1e-30 is itself -300
// dB.
double db(double ratio) { return ratio > 1e-30 ? 10.0 * std::log10(ratio) : -300.0; }

}  // namespace

std::vector<double> averagedSpectrum(const std::vector<float>& mono, long long first, long long end) {
    WindowRecord w;
    std::vector<double> sum(kSpectrumBins, 0.0);
    // A span under 4096 samples would get no centre from the loop below, and the mean would divide
    // by 0; it gets a single frame around its middle instead.
    if (first + 4096 > end) {
        addFramePower(w, mono, (first + end) / 2, sum);
        return sum;
    }
    int frames = 0;
    // Centres lie inside the span, but a frame reaches 8192 samples to either side and so also
    // picks up faded sound from beyond it. A span of 0 to 48000 gives 11 frames, centred on 4096
    // to 45056.
    for (long long centre = first + 4096; centre <= end; centre += 4096, ++frames) addFramePower(w, mono, centre, sum);
    for (double& v : sum) v /= frames;
    return sum;
}

std::vector<std::pair<double, double>> spectrumPeaks(const Audio& audio, double from, double to, int count, double fmin,
                                                     double fmax) {
    const Span span = clampedSpan(audio, from, to);
    const std::vector<double> s = averagedSpectrum(monoMix(audio), span.start, span.end);
    // The peak test looks three bins to each side, which limits i to 3 through 8189. Clamping
    // before the cast keeps huge frequencies within int.
    const int lo = std::max(int(std::clamp(fmin / kLongBinHz, -1.0, 1e6)), 3);
    const int hi = std::min(int(std::clamp(fmax / kLongBinHz, -1.0, 1e6)), 8189);
    std::vector<Peak> peaks;
    double strongest = 0;
    for (int i = lo; i <= hi; ++i) {
        // Strict on the left and loose on the right, so two equal top bins yield one peak, and
        // silence yields none.
        if (!(s[i] > s[i - 1] && s[i] >= s[i + 1] && s[i] >= s[i - 2] && s[i] >= s[i + 2] && s[i] >= s[i - 3] &&
              s[i] >= s[i + 3]))
            continue;
        peaks.push_back(refine(s, i));
        strongest = std::max(strongest, peaks.back().power);
    }
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.power > b.power; });
    std::vector<std::pair<double, double>> out;
    for (const Peak& p : peaks) {
        // The list is sorted, so the first peak under the 60 dB limit ends it. With no peaks the
        // loop never runs, and the division by `strongest` is not reached.
        if (int(out.size()) >= count || p.power < strongest * 1e-6) break;
        out.emplace_back(p.hz, db(p.power / strongest));
    }
    return out;
}

// Folds octaves together. Peaks at 440 Hz (0 dB), 660 Hz (-3 dB) and 1320 Hz (-8 dB) count 2: 1320
// is three times 440, while 660 is 1.5 times 440 and stands as its own class.
int countPitchClasses(const std::vector<std::pair<double, double>>& peaks) {
    std::vector<std::pair<double, double>> strong;
    for (const auto& p : peaks)
        if (p.second >= -20) strong.push_back(p);
    std::set<int> classes;
    for (std::size_t i = 0; i < strong.size(); ++i) {
        bool explained = false;
        for (std::size_t j = 0; j < strong.size() && !explained; ++j) {
            // A lower peak explains a higher one only if it is at most 6 dB weaker.
            if (j == i || !(strong[i].first > strong[j].first) || strong[j].second < strong[i].second - 6) continue;
            const double ratio = strong[i].first / strong[j].first;
            for (int n = 2; n <= 8 && !explained; ++n) explained = std::fabs(ratio / n - 1) < 0.025;
        }
        if (explained || !(strong[i].first > 0)) continue;
        const long long pitch = std::llround(12.0 * std::log2(strong[i].first / 440.0) + 69.0);
        // The second modulo brings negative pitches, below about 8 Hz, into 0 to 11.
        classes.insert(int(((pitch % 12) + 12) % 12));
    }
    return int(classes.size());
}

Partials partials(const Audio& audio, double from, double to, double f0) {
    const Span span = clampedSpan(audio, from, to);
    const std::vector<float> mono = monoMix(audio);
    const std::vector<double> s = averagedSpectrum(mono, span.start, span.end);
    Partials out;

    double guess = f0;
    if (!(f0 > 0)) {
        Audio copy;
        copy.left.assign(audio.left.begin() + std::ptrdiff_t(span.start),
                         audio.left.begin() + std::ptrdiff_t(span.end));
        copy.right = audio.right.size() == audio.left.size()
                         ? std::vector<float>(audio.right.begin() + std::ptrdiff_t(span.start),
                                              audio.right.begin() + std::ptrdiff_t(span.end))
                         : copy.left;
        const std::vector<PitchFrame> frames = trackPitch(copy, 30, 2000);
        float loudest = -1e30f;
        for (const PitchFrame& f : frames) loudest = std::max(loudest, f.db);
        std::vector<double> pitches;
        // Quiet frames more than 30 dB under the loudest are left out, so decay tails do not sway
        // the median.
        for (const PitchFrame& f : frames)
            if (f.hz > 0 && f.db > loudest - 30) pitches.push_back(12.0 * std::log2(f.hz / 440.0) + 69.0);
        // Returns with f0Hz still 0, which partialsJson reports as not found.
        if (pitches.size() < 3) return out;
        guess = 440.0 * std::pow(2.0, (medianOf(pitches) - 69.0) / 12.0);
    }

    double weight = 0, weighted = 0;
    for (int k = 1; k <= 8; ++k) {
        if (const auto found = search(s, k * guess, 0.03)) {
            weight += found->power;
            // Each partial votes for the fundamental with hz / k, weighted by its power. Partials
            // at 101 Hz (power 4) and 202.4 Hz (power 1) give (404 + 101.2) / 5 = 101.04 Hz.
            weighted += found->power * found->hz / k;
        }
    }
    const double F = weight > 0 ? weighted / weight : guess;
    out.f0Hz = F;

    std::vector<double> halfway;
    for (int j = 1; j <= 24 && F * (j + 0.5) < 16000; ++j) {
        const double bin = std::trunc(F * (j + 0.5) / kLongBinHz);
        if (bin >= 1 && bin <= 8192) halfway.push_back(s[std::size_t(bin)]);
    }
    // The median keeps a few foreign notes that land between the partials from lifting the floor;
    // the factor 4 puts it 6 dB above the typical gap.
    const double floor = halfway.empty() ? 0.0 : 4.0 * medianOf(halfway);
    const auto reference = search(s, F, 0.03);
    const double R = std::max(reference ? reference->power : 0.0, 1e-30);

    double odd = 0, even = 0, harmonic = 0, inharmonic = 0;
    int inharmonicCount = 0, examined = 0;
    std::vector<double> tiltX, tiltY;
    // Even at k = 16 the 3% window runs from 15.52 F to 16.48 F, so neighbouring partials stay
    // outside it. `examined` also counts partials that are not found.
    for (int k = 1; k <= 16 && k * F < 16000; ++k, ++examined) {
        const auto found = search(s, k * F, 0.03);
        if (found && found->power > floor) {
            const double level = db(found->power / R);
            out.levelsDb.push_back(level);
            out.frequenciesHz.push_back(found->hz);
            // The fundamental is left out of the odd sum; otherwise nearly every note would look
            // odd-heavy.
            if (k % 2 == 1 && k >= 3) odd += found->power;
            if (k % 2 == 0) even += found->power;
            harmonic += found->power;
            tiltX.push_back(std::log2(double(k)));
            tiltY.push_back(level);
            if (level > -40) {
                inharmonic += std::fabs(1200.0 * std::log2(found->hz / (k * F)));
                ++inharmonicCount;
            }
        } else {
            // Missing partials still take a slot, since index k - 1 must mean partial k in both
            // vectors.
            out.levelsDb.push_back(-200);
            out.frequenciesHz.push_back(0);
        }
    }
    if (const auto sub = search(s, F / 2, 0.03); sub && sub->power > floor) out.subOctaveDb = db(sub->power / R);
    if (const auto fifth = search(s, 1.5 * F, 0.02); fifth && fifth->power > floor) out.fifthDb = db(fifth->power / R);

    // With only one side present the ratio has no finite value, so 30 or -30 stands in.
    if (odd > 0 && even > 0) out.oddMinusEvenDb = db(odd) - db(even);
    else out.oddMinusEvenDb = odd > 0 ? 30 : even > 0 ? -30 : 0;

    // The x axis is log2 of k, so the slope is in dB per octave: amplitudes falling as 1/k give
    // about -6.
    if (tiltX.size() >= 3) out.tiltDbPerOctave = fitLine(tiltX, tiltY).slope;

    double halfwaySum = 0;
    for (double v : halfway) halfwaySum += v;
    if (halfway.empty() || !(halfwaySum > 0)) {
        out.harmonicToNoiseDb = 60;
    } else {
        // `harmonic` sums one peak per examined partial, so the mean gap bin is scaled by the same
        // number of slots.
        const double noise = halfwaySum * examined / double(halfway.size());
        out.harmonicToNoiseDb = db(harmonic) - (noise > 1e-30 ? 10.0 * std::log10(noise) : -300.0);
    }
    out.inharmonicityCents = inharmonicCount > 0 ? inharmonic / inharmonicCount : 0;
    const int classes = countPitchClasses(spectrumPeaks(audio, from, to, 12, 40, 4000));
    out.otherNotes = classes >= 2 ? classes - 1 : 0;
    return out;
}

json::Json partialsJson(const Partials& p) {
    json::Json out = json::Json::object();
    if (!(p.f0Hz > 0)) {
        out.set("found", false);
        out.set(
            "hint",
            "No stable pitch in this span: choose a span where one note sounds, or pass --f0 (Hz or a note like C#3).");
        return out;
    }
    const double m = 12.0 * std::log2(p.f0Hz / 440.0) + 69.0;
    out.set("f0_hz", roundedTo(p.f0Hz, 2));
    out.set("note", noteName(m, false));
    out.set("cents", fixedText((m - std::round(m)) * 100.0, 0, true));
    json::Json harmonics = json::Json::array();
    int present = 0;
    for (std::size_t k = 0; k < p.levelsDb.size(); ++k) {
        json::Json h = json::Json::object();
        h.set("k", static_cast<double>(k + 1));
        if (p.levelsDb[k] > -150) {
            ++present;
            h.set("db", roundedTo(p.levelsDb[k], 1));
            h.set("hz", roundedTo(p.frequenciesHz[k], 1));
        } else {
            h.set("db", nullptr);
        }
        harmonics.append(std::move(h));
    }
    out.set("harmonics", std::move(harmonics));
    out.set("harmonics_present", present);
    out.set("sub_octave_db", p.subOctaveDb > -150 ? json::Json(roundedTo(p.subOctaveDb, 1)) : json::Json(nullptr));
    out.set("odd_minus_even_db", roundedTo(p.oddMinusEvenDb, 1));
    out.set("tilt_db_per_octave", roundedTo(p.tiltDbPerOctave, 1));
    out.set("harmonic_to_noise_db", roundedTo(p.harmonicToNoiseDb, 1));
    out.set("inharmonicity_cents", roundedTo(p.inharmonicityCents, 1));
    if (p.otherNotes > 0) {
        out.set("polyphonic", true);
        out.set("warning",
                "Other notes sound in this span (strong peaks off the series): the levels mix several voices. Choose a "
                "span with one note, a stem, or pass --f0 of the voice you mean; --peaks lists what sounds.");
    }
    // Index 1 is partial 2. An index past the end reads as absent, which happens when a high
    // fundamental leaves few partials below 16 kHz.
    auto levelOf = [&](std::size_t k) { return k < p.levelsDb.size() ? p.levelsDb[k] : -200.0; };
    const double sources[8] = {p.subOctaveDb, 0.0,        p.fifthDb,  levelOf(1),
                               levelOf(2),    levelOf(3), levelOf(4), levelOf(5)};
    double amplitudes[8];
    double largest = 1;
    for (int i = 0; i < 8; ++i) {
        // Turns dB into amplitude, with the fundamental fixed at 1. If partial 2 is at +6 dB its
        // amplitude is about 2, so after division by `largest` it reads 1 and the fundamental 0.5.
        amplitudes[i] = i == 1 ? 1.0 : sources[i] > -150 ? std::pow(10.0, sources[i] / 20.0) : 0.0;
        largest = std::max(largest, amplitudes[i]);
    }
    json::Json drawbars = json::Json::object();
    for (int i = 0; i < 8; ++i) drawbars.set("drawbar_" + std::to_string(i + 1), roundedTo(amplitudes[i] / largest, 2));
    drawbars.set("drawbar_custom", 1);
    out.set("organ_drawbars", std::move(drawbars));

    json::Json words = json::Json::array();
    const double oe = p.oddMinusEvenDb, tiltDb = p.tiltDbPerOctave;
    if (present <= 2) words.append("nearly pure (few partials: sine, triangle, flute, sub bass)");
    // The count matters because a note with only partials 3 and 1 has no even power and gets the
    // fixed 30, which alone would call it hollow.
    if (present > 2 && oe > 8) words.append("hollow (odd partials dominate: square, pulse, clarinet, closed pipe)");
    if (present >= 8 && !(oe > 8) && std::fabs(oe) < 4 && tiltDb > -9)
        words.append("rich and bright (all partials, slow fall: saw, brass, string)");
    if (tiltDb < -15) words.append("dark (partials fall fast: low-pass or a mellow source)");
    if (p.harmonicToNoiseDb < 10)
        words.append("noisy (energy between the partials: breath, noise layer, chorus or several voices)");
    if (p.inharmonicityCents > 12)
        words.append("inharmonic (partials off the series: bell, FM, tine, piano stretch, or several pitches)");
    if (p.subOctaveDb > -20)
        words.append("sub-octave present (a 16' bar, sub oscillator, or the note is an octave lower)");
    out.set("words", std::move(words));
    return out;
}

}  // namespace kelvo::analysis
