// YIN pitch tracking and monophonic note cutting.
#include "analysis/pitch_track.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/measure.h"
#include "analysis/spectral.h"

namespace kelvo::analysis {

namespace {

// Follows the pitch of a single line with YIN and cuts the result into notes on a sixteenth grid.
// trackPitch works on the 12 kHz signal from decimated and emits one frame per hop, pitched or
// not, so a frame's index doubles as its time. monoNotes walks these frames in order, keeps at
// most one note open, closes it on silence, a lasting pitch change or an onset, and places the
// finished notes on Steps.
constexpr int kPitchWindow = 768;  // 64 ms at 12 kHz
constexpr int kPitchHop = 120;     // 10 ms
constexpr int kPitchPadded = 2048;

// Mono, low-passed and kept every fourth sample: 12 kHz.
std::vector<double> decimated(const Audio& audio) {
    const std::vector<float>& left = audio.left;
    const std::vector<float>& right = audio.right.size() == left.size() ? audio.right : audio.left;
    std::vector<double> x;
    x.reserve(left.size() / 4);
    double y = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const double m = (double(left[i]) + double(right[i])) * 0.5;
        // The one-pole low-pass, with a corner near 3.3 kHz, must run on every input sample before
        // the thinning, to weaken what would fold back above 6 kHz.
        y += 0.35 * (m - y);
        if (i % 4 == 3) x.push_back(y);
    }
    return x;
}

long long roundHalfAway(double v) { return static_cast<long long>(std::round(v)); }

double midiPitch(float hz) { return 69.0 + 12.0 * std::log2(double(hz) / 440.0); }

// `pitches` gets one entry per frame, and `end` lies one hop past the last of them.
struct OpenNote {
    double start = 0, end = 0;
    std::vector<double> pitches;
    float top = -200;
};

}  // namespace

std::vector<PitchFrame> trackPitch(const Audio& audio, double fmin, double fmax) {
    const std::vector<double> x = decimated(audio);
    const long long n = static_cast<long long>(x.size());
    // Bounds that would make a lag outside the window (or a NaN) read as the widest range.
    const double maxLagReal = fmin > 0 ? 12000.0 / fmin : 766.0;
    const double minLagReal = fmax > 0 ? 12000.0 / fmax : 2.0;
    // The cap of 766 keeps lags inside the 768-sample window. An fmin of 30 gives 400 lags.
    const int maxLag = !(maxLagReal < 766) ? 766 : std::max(int(maxLagReal), 1);
    const int minLag = !(minLagReal > 2) ? 2 : int(std::min(minLagReal, 766.0));

    std::vector<PitchFrame> frames;
    std::vector<Complex> spectrum(kPitchPadded);
    std::vector<double> cumulative(kPitchWindow + 1), d(maxLag + 2), dn(maxLag + 2);
    for (long long s = 0; s + kPitchWindow < n; s += kPitchHop) {
        PitchFrame frame;
        double energy = 0;
        cumulative[0] = 0;
        for (int j = 0; j < kPitchWindow; ++j) {
            energy += x[s + j] * x[s + j];
            cumulative[j + 1] = energy;
        }
        frame.db = float(10.0 * std::log10(energy / kPitchWindow + 1e-20));
        // Below -80 dB there is no pitch search, but the frame is still pushed to keep index and
        // time in step.
        if (energy / kPitchWindow < 1e-8 || maxLag < 3) {
            frames.push_back(frame);
            continue;
        }
        // The squared spectrum transformed back gives the autocorrelation. Padding to 2048 exceeds
        // 768 + 766, so the products do not wrap around.
        for (int j = 0; j < kPitchPadded; ++j) spectrum[j] = j < kPitchWindow ? Complex(x[s + j], 0) : Complex(0, 0);
        fft(spectrum, false);
        for (Complex& c : spectrum) c = Complex(std::norm(c), 0);
        fft(spectrum, true);

        dn[0] = 1;
        double sum = 0;
        for (int tau = 1; tau <= maxLag; ++tau) {
            // Equals the sum of (x[j] - x[j + tau])² over the window: the energy of the first part
            // plus that of the shifted part, less twice their product.
            d[tau] =
                cumulative[kPitchWindow - tau] + cumulative[kPitchWindow] - cumulative[tau] - 2 * spectrum[tau].real();
            sum += d[tau];
            // Dividing by the mean difference over the lags so far makes dn start at 1 and drop
            // towards 0 at a period, whatever the loudness.
            dn[tau] = sum > 0 ? d[tau] * tau / sum : 1;
        }
        int chosen = -1;
        // The first lag under 0.15 wins, not the lowest dip, because multiples of the period dip
        // as well and would read an octave or more too low.
        for (int tau = std::max(minLag, 1); tau < maxLag; ++tau) {
            if (dn[tau] < 0.15) {
                chosen = tau;
                break;
            }
        }
        if (chosen > 0) {
            while (chosen + 1 < maxLag && dn[chosen + 1] < dn[chosen]) ++chosen;
            const double a = dn[chosen - 1], b = dn[chosen], c = dn[chosen + 1];
            const double den = a - 2 * b + c;
            // Interpolates between whole lags. A 440 Hz tone has a period of 27.27 samples; lag 27
            // alone would read 444.4 Hz.
            const double shift = den != 0 ? 0.5 * (a - c) / den : 0;
            frame.hz = float(12000.0 / (chosen + shift));
        }
        frames.push_back(frame);
    }
    return frames;
}

std::vector<StepNote> monoNotes(const std::vector<PitchFrame>& frames, const Features& features, const Grid& grid,
                                int fromBar, int bars) {
    std::vector<StepNote> placed;
    if (!(grid.bpm > 0)) return placed;
    float top = -200;
    for (const PitchFrame& f : frames) top = std::max(top, f.db);
    auto voiced = [&](const PitchFrame& f) { return f.hz > 0 && f.db > top - 40.0f; };
    // One step is a sixteenth and a bar four beats: 120 bpm gives 0.125 s and 2 s.
    const double step = 15.0 / grid.bpm;
    const double spanStart = grid.downbeat + (240.0 / grid.bpm) * (fromBar - 1);
    const double spanEnd = spanStart + (240.0 / grid.bpm) * bars;

    std::vector<OpenNote> notes;
    std::optional<OpenNote> open;
    auto close = [&] {
        // Drops fragments under a fifth of a step, 25 ms at 120 bpm.
        if (open && open->end - open->start >= 0.2 * step) notes.push_back(std::move(*open));
        open.reset();
    };
    const std::vector<double>& onsets = features.onsetTimes;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        if (!voiced(frames[f])) {
            close();
            continue;
        }
        const double t = 0.01 * double(f);
        // Frames are 10 ms apart, so a 6 ms reach catches each onset within the track at least
        // once. It may match two frames; the half-step rule below stops the second from splitting
        // again.
        const bool onset =
            std::any_of(onsets.begin(), onsets.end(), [t](double o) { return std::fabs(o - t) < 0.006; });
        const double pitch = midiPitch(frames[f].hz);
        if (open) {
            const double median = medianOf(open->pitches);
            bool split = false;
            if (std::fabs(pitch - median) > 0.6) {
                // A pitch change counts only if the next three frames stay within 0.35 semitone of
                // it, so a brief jump does not cut the note and only joins its pitch list.
                split = f + 3 < frames.size();
                for (std::size_t k = f + 1; split && k <= f + 3; ++k)
                    split = frames[k].hz > 0 && std::fabs(midiPitch(frames[k].hz) - pitch) < 0.35;
            }
            if (split || (onset && t - open->start > 0.5 * step)) close();
        }
        // The frame that closed a note also opens the next one, leaving no gap between them.
        if (!open) open = OpenNote{t, t, {}, frames[f].db};
        open->pitches.push_back(pitch);
        open->end = t + 0.01;
        open->top = std::max(open->top, frames[f].db);
    }
    close();

    for (const OpenNote& note : notes) {
        // A note up to half a step early is let through since it can round to step 0; line-ups
        // that round outside the bars are dropped below.
        if (!(spanStart - 0.5 * step <= note.start && note.start < spanEnd)) continue;
        // The second half of the frames decides the pitch, so a slide into the note does not pull
        // it off. It holds at least one value.
        const std::vector<double> later(note.pitches.begin() + std::ptrdiff_t(note.pitches.size() / 2),
                                        note.pitches.end());
        const int pitch = int(std::clamp<long long>(roundHalfAway(medianOf(later)), 0, 127));
        const long long at = roundHalfAway((note.start - spanStart) / step);
        if (at < 0 || at >= 16LL * bars) continue;
        // Lengths are in 1/256 step: 0.25 s at 120 bpm is 2 steps, or 512.
        const long long length = std::clamp<long long>(roundHalfAway((note.end - note.start) / step * 256), 64, 65535);
        // Two units per dB under the loudest frame of the whole track: 10 dB down gives 107.
        const int velocity = int(std::clamp(127.0f + 2.0f * (note.top - top), 30.0f, 127.0f));
        const StepNote placedNote{std::int32_t(at), pitch, velocity, std::int32_t(length)};
        // Notes arrive in time order, so a clash on a step is with the last one placed. The longer
        // stays, and on a tie the earlier.
        if (!placed.empty() && placed.back().step == placedNote.step) {
            if (placedNote.length > placed.back().length) placed.back() = placedNote;
        } else {
            placed.push_back(placedNote);
        }
    }
    return placed;
}

}  // namespace kelvo::analysis
