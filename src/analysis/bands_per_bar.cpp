// The per-bar, per-band level differences of a render against its reference.
#include "analysis/bands_per_bar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "analysis/number_text.h"
#include "analysis/spectral.h"

namespace kelvo::analysis {
namespace {

// Bars beyond this many are not listed: a grid this fine on an hour of audio is not a bar grid.
constexpr double kMaxBars = 1e6;

// Maps each mel band to the analysis band that holds its centre frequency. The constants place the
// centres evenly on the mel scale strictly between about 30 Hz and 16 kHz; k = 0 gives 101.56 mel,
// or about 66 Hz.
std::array<int, kMelBands> analysisBandOfMel() {
    std::array<int, kMelBands> out{};
    for (int k = 0; k < kMelBands; ++k) {
        const double mel = 47.29340817558667 + (k + 1) * 3527.6264206153955 / 65.0;
        const double fc = 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
        out[k] = 0;  // "sub" takes what no band holds
        // The low edge is inclusive and the high edge exclusive, so a centre on a shared edge goes
        // to the upper band.
        for (std::size_t b = 0; b < Bands.size(); ++b)
            if (fc >= Bands[b].lowHz && fc < Bands[b].highHz) out[k] = static_cast<int>(b);
    }
    return out;
}

// Levels have to be summed as power, not as dB: -20 dB becomes 0.01.
double power(float levelDb) { return std::pow(10.0, static_cast<double>(levelDb / 10.0f)); }

}  // namespace

// Sums the power of both renders over each bar's frames, folds the mel bands into analysis bands,
// and reports the ratio in dB. The band map is built once, on the first call.
json::Json bandsPerBar(const Features& reference, const Features& render, double downbeat, double barSeconds) {
    static const std::array<int, kMelBands> bandOf = analysisBandOfMel();
    // The shorter input sets the length, so one frame index is valid in both. Frames come 100 to
    // the second.
    const std::size_t n = std::min(reference.frameMelDb.size(), render.frameMelDb.size());
    const double duration = static_cast<double>(n) / 100.0;

    // The loudest single mel value of the reference; both quietness limits below are relative to
    // it.
    double peak = 0;
    for (std::size_t f = 0; f < n; ++f)
        for (float v : reference.frameMelDb[f]) peak = std::max(peak, power(v));

    json::Json rows = json::Json::array();
    json::Json largest = json::Json::array();
    // A bar of 0 or less (a tempo of 0 or less) or a non-finite one would never leave the loop.
    const bool usable = std::isfinite(downbeat) && std::isfinite(barSeconds) && barSeconds >= 0.01 &&
                        (duration - 0.2 - downbeat) / barSeconds <= kMaxBars;
    // Only the break ends this loop. With 10 s of audio, a downbeat at 0.5 and 2 s bars, the
    // starts 0.5 to 8.5 give five rows; a bar starting in the last 0.2 s is dropped.
    for (long long b = 1; usable; ++b) {
        const double start = downbeat + static_cast<double>(b - 1) * barSeconds;
        if (!(start < duration - 0.2)) break;
        const double end = start + barSeconds;
        std::array<double, Bands.size()> refSum{}, renSum{};
        // A negative downbeat can put a bar before time zero, so both limits are clamped. A bar
        // wholly before zero reads no frames.
        const auto first = static_cast<std::size_t>(std::floor(std::max(start, 0.0) * 100));
        const double stop = std::min(static_cast<double>(n), std::max(std::floor(end * 100), 0.0));
        for (std::size_t f = first; static_cast<double>(f) < stop; ++f)
            for (int k = 0; k < kMelBands; ++k) {
                refSum[bandOf[k]] += power(reference.frameMelDb[f][k]);
                renSum[bandOf[k]] += power(render.frameMelDb[f][k]);
            }
        // Bar length in frames, counting only the part inside the audio. It scales the loudness
        // tests but not the difference, where it would cancel out.
        const double m = std::max((std::min(duration, end) - std::max(start, 0.0)) * 100, 1.0);

        json::Json row = json::Json::object();
        row.set("bar", b);
        for (std::size_t band = 0; band < Bands.size(); ++band) {
            // Taking the louder side keeps a part that is missing from one render visible; null
            // needs both to be 60 dB under the peak.
            const double louder = std::max(renSum[band], refSum[band]) / m;
            if (louder < peak * 1e-6) {
                row.set(std::string(Bands[band].name), nullptr);
                continue;
            }
            auto dB = [](double sum) { return sum > 1e-30 ? 10.0 * std::log10(sum) : -300.0; };
            const double difference = dB(renSum[band]) - dB(refSum[band]);
            row.set(std::string(Bands[band].name), difference < -40 ? -40.0 : roundedTo(std::min(difference, 40.0), 1));
            // Entries are taken in bar and band order until twelve are held. They need 4 dB of
            // difference and a level within 40 dB of the peak, and their text shows the difference
            // before the clamp to 40.
            if (std::fabs(difference) >= 4 && louder > peak * 1e-4 && largest.items.size() < 12)
                largest.append("bar " + std::to_string(b) + " " + std::string(Bands[band].name) + " " +
                               fixedText(difference, 1, true) + " dB");
        }
        rows.append(std::move(row));
    }

    json::Json out = json::Json::object();
    out.set("about",
            "Render minus reference in dB per bar and band, both loudness-matched; null where both are quiet. Look for "
            "bars where one band jumps: a part missing, too loud, or entering at the wrong bar.");
    out.set("rows", std::move(rows));
    out.set("largest", std::move(largest));
    return out;
}

}  // namespace kelvo::analysis
