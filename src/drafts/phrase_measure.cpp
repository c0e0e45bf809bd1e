// Timbre measures of a take at its notes: harmonics, brightness, noise, attack, sustain, tail, level.
#include "drafts/phrase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/measure.h"

namespace kelvo::phrase {

namespace {

// A frame spans 85.3 ms at 48 kHz, so its 11.7 Hz bins stay fine enough to tell the harmonics of a
// low note apart.
constexpr int kFrame = 4096;
// Serves both as the hop between frames, half a frame, and as the index of the bin at 24 kHz, the
// last one that carries information for real input.
constexpr int kHalf = kFrame / 2;
constexpr double kBinHz = kRate / kFrame;  // 11.71875
constexpr double kLnFloor = -5.2983174;    // ln 0.005: no measurable attack

// Built once, on first use from any thread (a function-local static is thread-safe).
const std::vector<double>& hann() {
    // Symmetric window: dividing by kFrame - 1 brings both ends to 0.
    static const std::vector<double> window = [] {
        std::vector<double> w(kFrame);
        for (int i = 0; i < kFrame; ++i)
            w[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (kFrame - 1));
        return w;
    }();
    return window;
}

// The 2 ms level envelope addressed by time. A time goes to the nearest block and is clamped to
// the take, so 0.0101 s reads block 5 and a negative time reads block 0. It needs at least one
// level, which is why `measure` returns early for an empty take.
struct Blocks {
    std::vector<float> level;
    float at(double t) const {
        const double index = std::clamp(std::round(t / 0.002), 0.0, static_cast<double>(level.size() - 1));
        return level[static_cast<std::size_t>(index)];
    }
    std::size_t index(double t) const {
        return static_cast<std::size_t>(std::clamp(std::round(t / 0.002), 0.0, static_cast<double>(level.size() - 1)));
    }
    // Power mean of the blocks of t0 through t1, dB.
    double meanLevel(double t0, double t1) const {
        double sum = 0;
        int count = 0;
        for (std::size_t i = index(t0), end = index(t1); i <= end; ++i, ++count) sum += std::pow(10.0, level[i] / 10.0);
        return 10 * std::log10((count > 0 ? sum / count : 0.0) + 1e-20);
    }
};

// The strongest bin within 3 % of f, so a slightly detuned or stretched partial is still found.
// For 440 Hz it searches bins 36 to 39. The result stays within 1..kHalf - 1, which lets callers
// read the bin on either side without a check.
int peakBin(const std::vector<double>& power, double f) {
    const int lo = std::max(1, static_cast<int>(std::floor(0.97 * f / kBinHz)));
    const int hi = std::min(kHalf - 1, static_cast<int>(std::ceil(1.03 * f / kBinHz)));
    int bin = lo;
    for (int k = lo; k <= hi; ++k)
        if (power[static_cast<std::size_t>(k)] > power[static_cast<std::size_t>(bin)]) bin = k;
    return std::min(bin, kHalf - 1);
}

double median(std::vector<double> values) { return analysis::medianOf(std::move(values)); }

}  // namespace

// Each usable note adds one value to a list per measure and the medians of those lists are
// returned, so one odd note barely moves the result. Only `level` is a mean over the time of all
// measured notes. Notes must be in start order, because the tail test looks at the next one.
Measures measure(const std::vector<float>& samples, const std::vector<NoteTime>& notes) {
    Measures out;
    if (samples.empty() || notes.empty()) return out;
    Blocks blocks{levelEnvelope(samples)};
    const std::vector<double>& window = hann();
    std::vector<std::complex<double>> buffer(kFrame);
    std::vector<double> power(kHalf + 1);
    std::array<std::vector<double>, 10> harmonicRows;
    std::vector<double> brightness, noise, attack, sustain, tail;
    double powerSum = 0;
    long powerCount = 0;
    const auto total = static_cast<std::int64_t>(samples.size());
    const double samplesEnd = static_cast<double>(samples.size()) / kRate;

    for (std::size_t n = 0; n < notes.size(); ++n) {
        const NoteTime& note = notes[n];
        const double duration = note.end - note.start;
        // Written as negations so that NaN times or frequencies are skipped too.
        if (!(duration >= 0.05) || !(note.hz > 0)) continue;
        // Times far outside any take cannot hold a spectrum (and would overflow the frame index).
        if (!(std::abs(note.start) < 1e6) || !(std::abs(note.end) < 1e6) || !std::isfinite(note.hz)) continue;
        // Keeps the onset and the release out of the spectrum: a note from 2.0 to 3.0 s is read
        // from 2.06 to 2.97. Below 80 ms the trimmed part would be under 40 ms, and the whole note
        // is used instead.
        double a = note.start + std::min(0.3 * duration, 0.06);
        double b = note.end - std::min(0.2 * duration, 0.03);
        if (b - a < 0.04) {
            a = note.start;
            b = note.end;
        }
        std::fill(power.begin(), power.end(), 0.0);
        // Frames add up in `power` without being averaged; every spectral measure below is a
        // ratio, so their number cancels out.
        auto addFrame = [&](std::int64_t first) {
            for (int i = 0; i < kFrame; ++i) {
                const std::int64_t at = first + i;
                const double x = at >= 0 && at < total ? samples[static_cast<std::size_t>(at)] : 0.0;
                buffer[static_cast<std::size_t>(i)] = x * window[static_cast<std::size_t>(i)];
            }
            fft(buffer, false);
            for (int k = 0; k <= kHalf; ++k)
                power[static_cast<std::size_t>(k)] += std::norm(buffer[static_cast<std::size_t>(k)]);
        };
        if ((b - a) * kRate >= kFrame) {
            const auto last = static_cast<std::int64_t>(b * kRate);
            for (auto first = static_cast<std::int64_t>(a * kRate); first + kFrame <= last; first += kHalf)
                addFrame(first);
        } else {
            // Too short for a whole frame: a single one is centred on the stretch and also takes
            // in what lies around it, with zeros outside the take.
            addFrame(static_cast<std::int64_t>((a + b) / 2 * kRate) - kHalf);
        }

        std::array<double, 10> levels{};
        double levelSum = 0;
        for (int k = 1; k <= 10; ++k) {
            const float f = static_cast<float>(k) * note.hz;
            double level = 1e-20;
            // Harmonics above 21.6 kHz keep the tiny default level and end at the -40 dB floor.
            if (f <= 21600) {
                const int bin = peakBin(power, f);
                level = power[static_cast<std::size_t>(bin - 1)] + power[static_cast<std::size_t>(bin)] +
                        power[static_cast<std::size_t>(bin + 1)];
            }
            levels[static_cast<std::size_t>(k - 1)] = level;
            levelSum += level;
        }
        double energy = 0;
        // Bins 5 to 853 cover about 59 Hz to 10 kHz. The harmonic sum below clamps its bins to the
        // same range, so both sums describe the same band.
        for (int k = 5; k <= 853; ++k) energy += power[static_cast<std::size_t>(k)];
        double harmonic = 0;
        for (int k = 1; k * static_cast<double>(note.hz) < 10000; ++k) {
            const int bin = peakBin(power, k * static_cast<double>(note.hz));
            for (int j = std::max(bin, 7) - 2; j <= std::min(bin, 851) + 2; ++j)
                harmonic += power[static_cast<std::size_t>(j)];
        }
        double weighted = 0, centroidSum = 0;
        for (int k = 5; k <= 1024; ++k) {
            weighted += power[static_cast<std::size_t>(k)] * k * kBinHz;
            centroidSum += power[static_cast<std::size_t>(k)];
        }
        // Silence and NaN samples end here, before the divisions, and the note is not counted.
        if (!(energy > 0) || !(centroidSum > 0)) continue;
        for (int k = 0; k < 10; ++k)
            harmonicRows[static_cast<std::size_t>(k)].push_back(
                std::max(-40.0, 10 * std::log10(levels[static_cast<std::size_t>(k)] / levelSum + 1e-20)));
        // The remainder is held at a millionth of the energy or more, which gives -60 dB;
        // neighbouring harmonics can share bins at low pitches and push the difference below zero.
        noise.push_back(std::clamp(10 * std::log10(std::max(energy - harmonic, energy * 1e-6) / energy), -60.0, 0.0));
        // A centroid of 880 Hz over a 220 Hz note gives 2 octaves.
        brightness.push_back(std::log2(weighted / centroidSum / note.hz));
        ++out.notes;

        float peak = -120;
        for (std::size_t i = blocks.index(note.start - 0.01), end = blocks.index(note.end); i <= end; ++i)
            peak = std::max(peak, blocks.level[i]);
        // The attack runs from the first block within 20 dB of the peak to the first within 0.9 dB
        // of it. With 45 ms between them the entry is ln(0.05), about -3.0. A note that does not
        // get there within 0.4 s, or within its own duration if shorter, adds no entry.
        double begin = -1;
        for (int i = 0;; ++i) {
            const double t = note.start - 0.03 + i * 0.002;
            if (t > note.start + std::min(duration, 0.4) + 1e-12) break;
            const float level = blocks.at(t);
            if (begin < 0 && t >= 0 && level >= peak - 20) begin = t;
            if (level >= peak - 0.9) {
                if (begin >= 0 && t >= begin) attack.push_back(std::log(t - begin + 0.005));
                break;
            }
        }
        // At the 50 ms minimum duration both ends fall on the same time, since 0.2 x 0.05 is 0.01,
        // so the range does not turn round.
        sustain.push_back(blocks.meanLevel(note.end - 0.2 * duration, note.end - 0.01) - peak);
        // The tail window ends 160 ms after the note; asking for 180 ms of room keeps the next
        // onset out of it. The last note has until the end of the take.
        const double nextOnset = n + 1 < notes.size() ? notes[n + 1].start : samplesEnd;
        if (nextOnset - note.end >= 0.18)
            tail.push_back(std::max(-60.0, blocks.meanLevel(note.end + 0.04, note.end + 0.16) - peak));
        // Summed per 2 ms block, so longer notes weigh more in `level`.
        for (int i = 0;; ++i) {
            const double t = note.start + i * 0.002;
            if (!(t < note.end)) break;
            powerSum += std::pow(10.0, blocks.at(t) / 10.0);
            ++powerCount;
        }
    }
    if (out.notes == 0) return out;
    for (int k = 0; k < 10; ++k)
        out.harmonics[static_cast<std::size_t>(k)] =
            static_cast<float>(median(harmonicRows[static_cast<std::size_t>(k)]));
    out.brightness = static_cast<float>(median(brightness));
    out.noise = static_cast<float>(median(noise));
    out.attack = attack.empty() ? static_cast<float>(kLnFloor) : static_cast<float>(median(attack));
    out.sustain = static_cast<float>(median(sustain));
    out.hasTail = !tail.empty();
    out.tail = tail.empty() ? -60.0f : static_cast<float>(median(tail));
    out.level = powerCount > 0 ? static_cast<float>(10 * std::log10(powerSum / static_cast<double>(powerCount) + 1e-20))
                               : -120.0f;
    return out;
}

}  // namespace kelvo::phrase
