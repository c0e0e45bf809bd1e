// Reading a take into notes: frames, voicing, regions, tuning and segmentation.
#include "drafts/phrase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/measure.h"
#include "audio/sample.h"
#include "drafts/phrase_reading.h"

namespace kelvo::phrase {

// Turns a buffer of samples into notes, with analyze driving the whole sequence. Pitch is detected
// every 10 ms, frames are marked voiced against a level gate, octave jumps are corrected, and
// voiced stretches become regions. The singer's tuning offset is then subtracted from frames and
// regions alike, which has to happen before viterbi because its states are whole semitones. Each
// region is split into segments, cleaned of short ones, given sharper boundaries and measured into
// notes, which pass through the reading functions to finish the result. The envelope functions
// work on a separate 2 ms grid of levels in dB.
const char* timingName(Timing timing) {
    switch (timing) {
        case Timing::EIGHTH: return "1/8";
        case Timing::EXPRESSIVE: return "EXPRESSIVE";
        default: return "1/16";
    }
}

namespace {

constexpr std::size_t kMaxSamples = 2'880'000;  // 60 s
constexpr std::size_t kMinSamples = 4'800;      // 0.1 s
// The envelope code writes this length as 0.002 s, so the two must change together.
constexpr int kBlock = 96;                      // 2 ms
// Equals 480 input samples, the divisor behind frameCount, and the 0.01 s used for note times. All
// three must agree or notes drift away from the audio.
constexpr int kFrameHop = 240;                  // 10 ms at 24 kHz
// Counted in frames, so cancellation and progress are handled once per 0.64 s of audio.
constexpr int kCancelEvery = 64;

// The note segments of one region: frames [from, to] relative to the region, on a semitone.
struct Segment {
    int from = 0;
    int to = 0;
    int state = 0;
};

// A voiced stretch. first and last are inclusive indexes into the whole take, while held and
// smooth are indexed from 0 at first. held carries the previous pitch across short unvoiced gaps,
// and smooth is its moving average.
struct Region {
    int first = 0;
    int last = 0;
    std::vector<double> held;
    std::vector<double> smooth;
};

// A null progress means the run cannot be cancelled. Relaxed order is enough because the flag
// stands alone and publishes no other data.
bool cancelled(const Progress* progress) {
    return progress != nullptr && progress->cancel.load(std::memory_order_relaxed);
}

// Frames k-5..k+5 vote on the octave of frame k; corrected frames count for the later ones.
void correctOctaves(std::vector<PitchFrame>& frames) {
    const int count = static_cast<int>(frames.size());
    std::vector<double> around;
    for (int k = 0; k < count; ++k) {
        PitchFrame& frame = frames[static_cast<std::size_t>(k)];
        if (!frame.voiced) continue;
        around.clear();
        for (int j = std::max(0, k - 5); j <= std::min(count - 1, k + 5); ++j)
            if (j != k && frames[static_cast<std::size_t>(j)].voiced)
                around.push_back(frames[static_cast<std::size_t>(j)].midi);
        // With fewer than four voiced neighbours the median is too weak a witness, so the frame
        // keeps its pitch.
        if (around.size() < 4) continue;
        // The frame itself is left out of the median, so an outlier cannot vote for its own
        // octave.
        const double m = analysis::medianOf(around);
        const double d = frame.midi - m;
        if (std::abs(d) <= 8) continue;
        // Only distances close to 12 or 24 semitones are folded. With a median of 60, a frame at
        // 72.2 is 12.2 away and becomes 60.2, while one at 68.5 is 8.5 away, matches no case and
        // stays as a real leap.
        if (std::abs(d - 12) < 3) frame.midi -= 12;
        else if (std::abs(d + 12) < 3) frame.midi += 12;
        else if (std::abs(d - 24) < 3) frame.midi -= 24;
        else if (std::abs(d + 24) < 3) frame.midi += 24;
    }
}

// Collects voiced stretches of at least minFrames, bridging gaps of one or two unvoiced frames. A
// third unvoiced frame in a row ends the stretch.
std::vector<Region> findRegions(const std::vector<PitchFrame>& frames, int minFrames) {
    std::vector<Region> regions;
    const int count = static_cast<int>(frames.size());
    int i = 0;
    while (i < count) {
        if (!frames[static_cast<std::size_t>(i)].voiced) {
            ++i;
            continue;
        }
        // last moves only on voiced frames, so a region begins and ends voiced and trailing gap
        // frames do not count towards its length.
        int last = i, gap = 0;
        for (int j = i + 1; j < count; ++j) {
            if (frames[static_cast<std::size_t>(j)].voiced) {
                last = j;
                gap = 0;
            } else if (++gap >= 3) {
                break;
            }
        }
        if (last - i + 1 >= minFrames) {
            Region region{.first = i, .last = last, .held = {}, .smooth = {}};
            const int n = last - i + 1;
            region.held.resize(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k) {
                const PitchFrame& frame = frames[static_cast<std::size_t>(i + k)];
                // Unvoiced frames have midi 0, which would drag the average down, so they repeat
                // the pitch before them. Frame 0 of a region is voiced, so there is a real value
                // to repeat.
                region.held[static_cast<std::size_t>(k)] =
                    frame.voiced || k == 0 ? frame.midi : region.held[static_cast<std::size_t>(k) - 1];
            }
            region.smooth.resize(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k) {
                double sum = 0;
                int used = 0;
                // The window spans up to 17 frames and shrinks at the region's edges. Dividing by
                // the number used keeps the ends from sagging towards zero.
                for (int j = std::max(0, k - 8); j <= std::min(n - 1, k + 8); ++j, ++used)
                    sum += region.held[static_cast<std::size_t>(j)];
                region.smooth[static_cast<std::size_t>(k)] = sum / used;
            }
            regions.push_back(std::move(region));
        }
        // Resuming after last rescans the gap frames, which are unvoiced and skipped at once.
        i = last + 1;
    }
    return regions;
}

// The offset (semitones) of the voice from A440, weighted by clarity; 0 when it is not clear.
double tuningOffset(const std::vector<Region>& regions, const std::vector<PitchFrame>& frames) {
    double c = 0, s = 0, w = 0;
    for (const Region& region : regions) {
        for (int k = region.first; k <= region.last; ++k) {
            const PitchFrame& frame = frames[static_cast<std::size_t>(k)];
            if (!frame.voiced) continue;
            const double value = region.smooth[static_cast<std::size_t>(k - region.first)];
            // Squaring the clarity lets clean frames outweigh doubtful ones: 0.9 counts 0.81, 0.65
            // about 0.42.
            const double weight = static_cast<double>(frame.clarity) * frame.clarity;
            const double phi = 2 * std::numbers::pi * (value - std::round(value));
            c += weight * std::cos(phi);
            s += weight * std::sin(phi);
            w += weight;
        }
    }
    // The length of the mean vector runs from 0 to 1. Below 0.2 the deviations are scattered and
    // their angle means little. The test on w also covers a take without regions, before the
    // division.
    if (!(w > 0) || std::hypot(c, s) / w < 0.2) return 0;
    return std::atan2(s, c) / (2 * std::numbers::pi);
}

// The cheapest path over semitone states through the region's smoothed pitch.
std::vector<Segment> viterbi(const Region& region, const std::vector<PitchFrame>& frames) {
    const int n = static_cast<int>(region.smooth.size());
    const auto [lowest, highest] = std::minmax_element(region.smooth.begin(), region.smooth.end());
    // A spare state is kept on both sides. Smoothed pitch from 59.8 to 62.1 gives states 58 to 64,
    // seven in all. State s stands for semitone lo + s.
    const int lo = static_cast<int>(std::floor(*lowest)) - 1;
    const int hi = static_cast<int>(std::ceil(*highest)) + 1;
    const int states = hi - lo + 1;
    auto frameCost = [&](int j, int state) {
        const double z = (region.smooth[static_cast<std::size_t>(j)] - (lo + state)) / 0.35;
        const double clarity = frames[static_cast<std::size_t>(region.first + j)].clarity;
        // The cap of 12 stops a single wild frame from forcing a change by itself at any distance,
        // and low clarity halves a frame's say at most.
        return std::min(0.5 * z * z, 12.0) * (0.5 + 0.5 * clarity);
    };
    std::vector<double> cost(static_cast<std::size_t>(states)), next(static_cast<std::size_t>(states));
    std::vector<int> back(static_cast<std::size_t>(n) * static_cast<std::size_t>(states), 0);
    for (int s = 0; s < states; ++s) cost[static_cast<std::size_t>(s)] = frameCost(0, s);
    for (int j = 1; j < n; ++j) {
        // A change costs the same whatever the interval, so the cheapest previous state is the
        // best origin for every change. That keeps the work per frame linear in the number of
        // states.
        int best = 0;
        for (int s = 1; s < states; ++s)
            if (cost[static_cast<std::size_t>(s)] < cost[static_cast<std::size_t>(best)]) best = s;
        const double c = cost[static_cast<std::size_t>(best)];
        for (int s = 0; s < states; ++s) {
            const auto at =
                static_cast<std::size_t>(j) * static_cast<std::size_t>(states) + static_cast<std::size_t>(s);
            // A tie keeps the current state, which favours fewer changes.
            if (cost[static_cast<std::size_t>(s)] <= c + 8) {
                next[static_cast<std::size_t>(s)] = cost[static_cast<std::size_t>(s)];
                back[at] = s;
            } else {
                next[static_cast<std::size_t>(s)] = c + 8;
                back[at] = best;
            }
            next[static_cast<std::size_t>(s)] += frameCost(j, s);
        }
        std::swap(cost, next);
    }
    int state = 0;
    for (int s = 1; s < states; ++s)
        if (cost[static_cast<std::size_t>(s)] < cost[static_cast<std::size_t>(state)]) state = s;
    std::vector<int> path(static_cast<std::size_t>(n));
    // back holds, for frame j and its state, the state at j - 1, so the path can only be recovered
    // from the end. Row 0 is never read.
    for (int j = n - 1; j >= 0; --j) {
        path[static_cast<std::size_t>(j)] = state;
        if (j > 0)
            state =
                back[static_cast<std::size_t>(j) * static_cast<std::size_t>(states) + static_cast<std::size_t>(state)];
    }
    std::vector<Segment> segments;
    for (int j = 0; j < n; ++j) {
        // From here on state means an absolute semitone, no longer an index from lo.
        const int value = lo + path[static_cast<std::size_t>(j)];
        if (!segments.empty() && segments.back().state == value) segments.back().to = j;
        else segments.push_back(Segment{.from = j, .to = j, .state = value});
    }
    return segments;
}

// Removing a segment can bring two of the same semitone together: 60, 62, 60 without its middle
// becomes 60, 60 and then a single 60. The index stays put after an erase so that a run of equals
// collapses fully.
void mergeEqual(std::vector<Segment>& segments) {
    for (std::size_t i = 1; i < segments.size();) {
        if (segments[i].state == segments[i - 1].state) {
            segments[i - 1].to = segments[i].to;
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Segments shorter than a note are given to a neighbour, nearest in pitch.
void absorbShort(std::vector<Segment>& segments, int minFrames) {
    // Each pass removes at least one segment, so the loop ends. A lone segment is kept because it
    // spans the whole region, which findRegions has already held to minFrames.
    while (segments.size() >= 2) {
        std::size_t i = 0;
        while (i < segments.size() && segments[i].to - segments[i].from + 1 >= minFrames) ++i;
        if (i == segments.size()) break;
        const std::size_t last = segments.size() - 1;
        if (i == 0) {
            segments[1].from = segments[0].from;
        } else if (i == last) {
            segments[i - 1].to = segments[i].to;
        } else {
            // With neighbours 60 and 63, a short 61 is one semitone from the first and two from
            // the second, so it joins 60. A tie goes to the previous segment.
            const int toPrevious = std::abs(segments[i].state - segments[i - 1].state);
            const int toNext = std::abs(segments[i].state - segments[i + 1].state);
            if (toNext < toPrevious) segments[i + 1].from = segments[i].from;
            else segments[i - 1].to = segments[i].to;
        }
        segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
        mergeEqual(segments);
    }
}

// Each boundary moves to where the held pitch crosses the midpoint of the two semitones.
void placeBoundaries(std::vector<Segment>& segments, const Region& region) {
    for (std::size_t q = 1; q < segments.size(); ++q) {
        Segment& a = segments[q - 1];
        Segment& b = segments[q];
        const int begin = b.from, end = b.to;
        // The search reaches six frames either way but starts no earlier than a.from + 1, and hi
        // stops at the end of b, so both segments keep at least one frame. a.from may already have
        // been moved by the previous round.
        const int lo = (begin > 6 && a.from + 1 < begin - 6) ? begin - 6 : a.from + 1;
        const int hi = std::min(begin + 6, end);
        const double mid = (a.state + b.state) * 0.5;
        const bool up = b.state > a.state;
        for (int k = lo; k <= hi; ++k) {
            const double held = region.held[static_cast<std::size_t>(k)];
            if (up ? held > mid : held < mid) {
                if (a.from < k && k <= end) {
                    a.to = k - 1;
                    b.from = k;
                }
                break;
            }
        }
    }
}

// Caps at 1 and returns -1 for anything below 0, a marker the callers replace with their lowest
// factor.
double unitPart(double value) { return value < 0 ? -1 : std::min(value, 1.0); }

// Measures one note per segment, taking pitch, hz and clarity from voiced frames alone. A segment
// made up entirely of bridged gap frames yields no note.
std::vector<PhraseNote> notesOf(const Region& region, const std::vector<Segment>& segments,
                                const std::vector<PitchFrame>& frames) {
    std::vector<PhraseNote> notes;
    std::vector<double> midis, hzs, firstFive;
    for (const Segment& segment : segments) {
        midis.clear();
        hzs.clear();
        double claritySum = 0;
        std::vector<int> voiced;
        for (int k = segment.from; k <= segment.to; ++k) {
            const PitchFrame& frame = frames[static_cast<std::size_t>(region.first + k)];
            if (!frame.voiced) continue;
            voiced.push_back(k);
            midis.push_back(frame.midi);
            hzs.push_back(frame.hz);
            claritySum += frame.clarity;
        }
        if (voiced.empty()) continue;
        PhraseNote note;
        note.start = (region.first + segment.from) * 0.01;
        // segment.to is inclusive, so one frame is added and adjoining segments meet without a
        // gap: frames 10 to 19 run from 0.10 to 0.20 s.
        note.end = (region.first + segment.to) * 0.01 + 0.01;
        const double m = analysis::medianOf(midis);
        // Pitch is the nearest semitone and cents the rest: a median of 60.3 gives 60 and +30.
        // midi has had the tuning offset removed by now, while hz is still the detected frequency.
        note.pitch = static_cast<std::int32_t>(std::lround(m));
        note.cents = static_cast<float>((m - note.pitch) * 100);
        note.hz = static_cast<float>(analysis::medianOf(hzs));
        const double duration = note.end - note.start;
        // Below a quarter of a second there are too few cycles to tell vibrato from drift.
        if (duration >= 0.25) {
            double sq = 0;
            for (double v : midis) sq += (v - m) * (v - m);
            // For a sine, RMS times the square root of two is its peak swing, so a swing of 30
            // cents has an RMS of about 21.2 and reads as 30 again.
            const double depth = std::sqrt(sq / static_cast<double>(midis.size())) * 100 * std::numbers::sqrt2;
            int crossings = 0;
            for (std::size_t i = 1; i < midis.size(); ++i)
                if ((midis[i - 1] > m) != (midis[i] > m)) ++crossings;
            // A cycle crosses the median twice: six crossings in 0.6 s make 5 Hz.
            const double rate = crossings / (2 * duration);
            if (depth >= 15 && rate >= 3.5 && rate <= 9) {
                note.vibrato = true;
                note.vibratoRate = static_cast<float>(rate);
                note.vibratoDepth = static_cast<float>(depth);
            }
        }
        // The opening five voiced frames are compared with the whole note, so there must be more
        // than seven for the two medians to differ meaningfully.
        if (midis.size() > 7) {
            firstFive.assign(midis.begin(), midis.begin() + 5);
            note.glide = std::abs(analysis::medianOf(firstFive) - m) > 0.7;
        }
        double rms = 0;
        for (int k = segment.from; k <= segment.to; ++k) {
            const double off = region.smooth[static_cast<std::size_t>(k)] - m;
            rms += off * off;
        }
        rms = std::sqrt(rms / (segment.to - segment.from + 1));
        // Falls from 1 for a flat pitch to about 0.37 when the smoothed pitch strays by 60 cents
        // RMS.
        const double steadiness = std::exp(-rms * 100 / 60);
        // Rises from 0.3 at 0.04 s to 1 at 0.14 s, so a note of 0.09 s gets 0.65.
        const double dPart = unitPart((duration - 0.04) / 0.1);
        const double d = dPart < 0 ? 0.3 : 0.3 + 0.7 * dPart;
        const double cPart = unitPart((claritySum / static_cast<double>(voiced.size()) - 0.65) / 0.3);
        const double c = cPart < 0 ? 0.3 : 0.3 + 0.7 * cPart;
        // Full marks up to 25 cents off the semitone, then falling to 0.4 at 50 cents, where the
        // choice of semitone is a toss-up.
        const double pPart = unitPart(2 - std::abs(note.cents) / 25.0);
        const double p = pPart < 0 ? 0.4 : 0.4 + 0.6 * pPart;
        // The factors multiply, so one poor measure lowers the whole score. Steadiness can at most
        // halve it.
        note.confidence = static_cast<float>(std::clamp(d * (0.5 + 0.5 * steadiness) * c * p, 0.0, 1.0));
        notes.push_back(note);
    }
    return notes;
}

}  // namespace

// Gives the mean power of each 2 ms block in dB. A short last block is divided by its own length,
// and the tiny added term makes silence read -200 dB instead of minus infinity.
std::vector<float> levelEnvelope(const std::vector<float>& samples) {
    std::vector<float> levels;
    levels.reserve(samples.size() / kBlock + 1);
    for (std::size_t at = 0; at < samples.size(); at += kBlock) {
        const std::size_t end = std::min(samples.size(), at + kBlock);
        double sum = 0;
        for (std::size_t i = at; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        levels.push_back(static_cast<float>(10 * std::log10(sum / static_cast<double>(end - at) + 1e-20)));
    }
    return levels;
}

// Picks the nearest 2 ms level, and times outside the span read its first or last level. The empty
// check must come first, since size() - 1 would wrap around.
float EnvelopeSpan::at(double t) const {
    if (levels.empty()) return -120;
    const double index = std::round((t - start) / 0.002);
    const double clamped = std::clamp(index, 0.0, static_cast<double>(levels.size() - 1));
    return levels[static_cast<std::size_t>(clamped)];
}

// Averages the raw levels around each 2 ms step from from to to, inclusive, over a window of at
// least two cycles of hz so the level does not ripple with the waveform. A to before from gives a
// single level.
EnvelopeSpan smoothEnvelope(const std::vector<float>& raw, double from, double to, double hz) {
    EnvelopeSpan span{.start = from, .levels = {}};
    const auto i0 = static_cast<std::int64_t>(std::llround(from / 0.002));
    const auto i1 = std::max(static_cast<std::int64_t>(std::llround(to / 0.002)), i0);
    const double period = hz > 0 ? 2 / hz : 0.01;
    // Half the window, in blocks. At 80 Hz two cycles last 25 ms, giving 6.25, rounded up to 7, so
    // 15 blocks are averaged. An hz of 0 falls back to 10 ms and the minimum of 3.
    const auto h = std::max<std::int64_t>(3, static_cast<std::int64_t>(std::ceil(period / 0.002 * 0.5)));
    const auto count = static_cast<std::int64_t>(raw.size());
    // Powers of the blocks the windows reach, each computed once, summed as a running window.
    const std::int64_t lo = std::max<std::int64_t>(0, i0 - h), hi = std::min(count - 1, i1 + h);
    std::vector<double> power(static_cast<std::size_t>(std::max<std::int64_t>(0, hi - lo + 1)));
    // Levels are averaged as power, because a mean of dB values would give quiet blocks too much
    // weight.
    for (std::int64_t j = lo; j <= hi; ++j)
        power[static_cast<std::size_t>(j - lo)] = std::pow(10.0, raw[static_cast<std::size_t>(j)] / 10.0);
    span.levels.reserve(static_cast<std::size_t>(i1 - i0 + 1));
    for (std::int64_t i = i0; i <= i1; ++i) {
        const std::int64_t a = std::max(lo, i - h), b = std::min(hi, i + h);
        double sum = 0;
        for (std::int64_t j = a; j <= b; ++j) sum += power[static_cast<std::size_t>(j - lo)];
        // A window wholly outside the take has b below a and reads as silence.
        const double mean = b >= a ? sum / static_cast<double>(b - a + 1) : 0.0;
        span.levels.push_back(static_cast<float>(10 * std::log10(mean + 1e-20)));
    }
    return span;
}

// Errors come back in out.error, and the fields filled before the failure stay set. progress may
// be null.
Analysis analyze(const std::vector<float>& input, const AnalyzeOptions& options, Progress* progress) {
    Analysis out;
    if (progress != nullptr) {
        progress->stage.store(1, std::memory_order_relaxed);
        progress->fraction.store(0, std::memory_order_relaxed);
    }
    std::size_t n = input.size();
    if (n > kMaxSamples) {
        n = kMaxSamples;
        out.truncated = true;
        out.warnings.emplace_back("Only the first 60 s are used");
    }
    // Taken after truncation, so it is the length analysed, not the length given.
    out.seconds = static_cast<double>(n) / kRate;
    if (n < kMinSamples) {
        out.error = "The phrase is shorter than 0.1 s";
        return out;
    }
    // Non-finite samples would poison every level and correlation; they read as silence.
    std::vector<float> samples(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
    for (float& x : samples)
        if (!std::isfinite(x)) x = 0;

    float peak = 0;
    int full = 0;
    for (float x : samples) {
        peak = std::max(peak, std::abs(x));
        if (std::abs(x) >= 0.999f) ++full;
    }
    out.peakDb = peak > 0 ? static_cast<float>(20 * std::log10(peak)) : -120.0f;
    // One or two full-scale samples can be ordinary peaks, so it takes three to report clipping.
    out.clipped = full > 2;

    const std::vector<float> half = sample::resample(samples.data(), n, kRate, kPitchRate);
    PitchDetector detector(options.minHz, options.maxHz);
    // The extra frame covers time 0: 4'800 samples give 11 frames, at 0 to 100 ms. It also means
    // the sorted levels below are never empty.
    const std::size_t frameCount = n / 480 + 1;
    out.frames.resize(frameCount);
    for (std::size_t k = 0; k < frameCount; ++k) {
        if (k % kCancelEvery == 0) {
            if (cancelled(progress)) {
                out.error = "Cancelled";
                return out;
            }
            if (progress != nullptr) {
                progress->stage.store(1, std::memory_order_relaxed);
                progress->fraction.store(std::min(1.0f, static_cast<float>(k) / static_cast<float>(frameCount)),
                                         std::memory_order_relaxed);
            }
        }
        // The window is centred on the frame's time, so the start passed for the earliest frames
        // is negative.
        PitchFrame frame =
            detector.detect(half.data(), half.size(), static_cast<std::int64_t>(k) * kFrameHop - kWindow / 2);
        // Voicing waits until all frames are known, because the gate depends on the loudest and
        // quietest of them.
        frame.voiced = false;
        frame.midi = 0;
        out.frames[k] = frame;
    }
    if (progress != nullptr) {
        progress->stage.store(2, std::memory_order_relaxed);
        progress->fraction.store(0, std::memory_order_relaxed);
    }

    std::vector<float> levels(frameCount);
    for (std::size_t k = 0; k < frameCount; ++k) levels[k] = out.frames[k].db;
    std::sort(levels.begin(), levels.end());
    const double top = levels.back();
    const double p10 = levels[static_cast<std::size_t>(static_cast<double>(frameCount - 1) * 0.1)];
    // The floor sits at least 35 dB under the loudest frame, so a take without pauses does not
    // have its quieter singing mistaken for noise.
    const double floorDb = std::min(top - 35, p10);
    out.floorDb = static_cast<float>(floorDb);
    // With top at -10 and p10 at -30, the floor is -45 and the gate -37. With p10 at -80, the
    // floor is -80 and the gate -60. The gate therefore lies 27 to 50 dB below the top.
    const double gate = std::max(floorDb + 8, top - 50);

    auto candidate = [&](const PitchFrame& f) {
        return f.hz >= options.minHz && f.hz <= options.maxHz && f.clarity >= 0.65f && f.db >= gate;
    };
    // Runs shorter than three frames (30 ms) stay unvoiced, as chance matches in noise tend to be
    // brief.
    for (std::size_t k = 0; k < frameCount;) {
        std::size_t end = k;
        while (end < frameCount && candidate(out.frames[end])) ++end;
        if (end - k >= 3)
            for (std::size_t j = k; j < end; ++j) out.frames[j].voiced = true;
        k = end == k ? k + 1 : end;
    }
    for (PitchFrame& frame : out.frames)
        if (frame.voiced) frame.midi = static_cast<float>(12.0 * std::log2(frame.hz / 440.0) + 69.0);
    correctOctaves(out.frames);
    // Counts 10 ms for each frame that was loud enough but did not become voiced.
    for (const PitchFrame& frame : out.frames)
        if (!frame.voiced && frame.db >= gate) out.unclearSeconds += 0.01;

    const std::vector<float> raw = levelEnvelope(samples);
    // Two frames is the least, whatever the option says; 0.05 s gives 5.
    const int minFrames = std::max(2, static_cast<int>(std::lround(options.minSeconds / 0.01)));
    std::vector<Region> regions = findRegions(out.frames, minFrames);

    const double offset = tuningOffset(regions, out.frames);
    out.tuningCents = static_cast<float>(std::round(offset * 100));
    // Frames, held and smooth are separate copies of the pitch, so all three must shift together
    // or segments and note medians would disagree. A voice at 60.3 with an offset of 0.3 then sits
    // on 60.
    if (offset != 0) {
        for (PitchFrame& frame : out.frames)
            if (frame.voiced) frame.midi = static_cast<float>(frame.midi - offset);
        for (Region& region : regions) {
            for (double& v : region.held) v -= offset;
            for (double& v : region.smooth) v -= offset;
        }
    }

    const reading::Context context{.raw = raw, .frames = out.frames, .seconds = out.seconds, .floorDb = floorDb};
    std::vector<PhraseNote> notes;
    for (std::size_t r = 0; r < regions.size(); ++r) {
        if (cancelled(progress)) {
            out.error = "Cancelled";
            return out;
        }
        const Region& region = regions[r];
        std::vector<Segment> segments = viterbi(region, out.frames);
        // Short segments go before boundaries are placed, so that boundaries are searched between
        // the semitones that remain.
        absorbShort(segments, minFrames);
        placeBoundaries(segments, region);
        std::vector<PhraseNote> found = notesOf(region, segments, out.frames);
        // The last region has no successor and passes -1.
        const int nextFirst = r + 1 < regions.size() ? regions[r + 1].first : -1;
        reading::settleRegion(context, found, region.first, region.last, nextFirst);
        notes.insert(notes.end(), found.begin(), found.end());
    }
    reading::refine(context, options, std::move(notes), out);
    reading::finish(out, progress);
    return out;
}

}  // namespace kelvo::phrase
