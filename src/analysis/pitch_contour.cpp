// The pitch contour of a span.
#include "analysis/pitch_contour.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "analysis/measure.h"
#include "analysis/number_text.h"
#include "analysis/spectrogram.h"

namespace kelvo::analysis {

namespace {

// Turns a pitch track into readable segments: pitchContour cuts the span out of the audio,
// trackPitch yields a frame every 10 ms, pitchSegments groups the frames and segmentText writes
// each group. Times refer to the middle of a frame's 768-sample window at 12 kHz, so frame 0 lies
// 32 ms after t0. A pitch of 0 marks an unvoiced frame throughout the grouping. Pieces are cut
// first and merged afterwards, because merging relies on their lengths and kinds.
double frameTime(double t0, std::size_t k) { return t0 + (120.0 * double(k) + 384.0) / 12000.0; }

std::string segmentText(const PitchSegment& s) {
    const std::string span = fixedText(s.start, 2) + "-" + fixedText(s.end, 2) + "  ";
    if (!s.voiced) return span + "-";
    if (s.glide)
        return span + "glide " + noteName(s.pitch, false) + " -> " + noteName(s.endPitch, false) + " (" +
               fixedText((s.end - s.start) * 1000.0, 0) + " ms)";
    return span + noteName(s.pitch, false) + " " + fixedText((s.pitch - std::round(s.pitch)) * 100.0, 0, true) + "c";
}

}  // namespace

std::vector<PitchSegment> pitchSegments(const std::vector<PitchFrame>& frames, double t0) {
    const std::size_t n = frames.size();
    double loudest = -300;
    for (const PitchFrame& f : frames) loudest = std::max(loudest, double(f.db));
    std::vector<double> raw(n, 0.0);
    // Frames 40 dB or more under the loudest count as unvoiced even if the tracker gave them a
    // pitch.
    for (std::size_t k = 0; k < n; ++k)
        if (frames[k].hz > 0 && frames[k].db > loudest - 40) raw[k] = 12.0 * std::log2(frames[k].hz / 440.0) + 69.0;

    std::vector<double> p = raw;
    if (n > 4) {
        // A five-frame median removes lone jumps: 60, 60, 72, 60, 60 becomes 60 in the middle. It
        // reads `raw` and writes `p`, so smoothed values do not feed later ones. Unvoiced frames
        // stay 0, and the two frames at each end stay as they were.
        for (std::size_t k = 2; k + 3 <= n; ++k) {
            if (raw[k] == 0) continue;
            std::vector<double> near;
            for (std::size_t j = k - 2; j <= k + 2; ++j)
                if (raw[j] > 0) near.push_back(raw[j]);
            if (near.size() >= 3) p[k] = medianOf(near);
        }
    }
    auto t = [&](std::size_t k) { return frameTime(t0, k); };

    std::vector<PitchSegment> pieces;
    for (std::size_t i = 0; i < n;) {
        if (p[i] == 0) {
            std::size_t j = i + 1;
            while (j < n && p[j] == 0) ++j;
            pieces.push_back({t(i), t(j), 0, 0, false, false});
            i = j;
            continue;
        }
        // A held note is tried before a glide: frames join while within 0.4 semitone of the median
        // so far, and three are enough. A slow drift of 0.1 semitone per frame therefore comes out
        // as short held notes, not as a glide.
        std::vector<double> run{p[i]};
        std::size_t e = i + 1;
        while (e < n && p[e] != 0 && std::fabs(p[e] - medianOf(run)) < 0.4) run.push_back(p[e++]);
        if (run.size() >= 3) {
            pieces.push_back({t(i), t(e), medianOf(run), 0, false, true});
            i = e;
            continue;
        }
        // The first step sets the direction. Later steps may slip back by less than 0.15 semitone
        // but must stay under 1.5, so a leap to another note ends the glide. 60, 60.5, 61, 61.5
        // becomes one glide from 60 to 61.5.
        const double direction = i + 1 < n && p[i + 1] != 0 ? (p[i + 1] > p[i] ? 1.0 : -1.0) : 0.0;
        std::size_t g = i + 1;
        if (direction != 0) {
            while (g < n && p[g] != 0) {
                const double step = p[g] - p[g - 1];
                if (!(std::fabs(step) < 1.5 && direction * step > -0.15)) break;
                ++g;
            }
        }
        if (g - i >= 3 && std::fabs(p[g - 1] - p[i]) > 0.7) {
            pieces.push_back({t(i), t(g), p[i], p[g - 1], true, true});
            i = g;
            continue;
        }
        // What is neither held nor a glide is a piece of one or two frames, which the merge below
        // usually absorbs. `e` is past i, so the loop advances.
        pieces.push_back({t(i), t(e), p[i], 0, false, true});
        i = e;
    }

    std::vector<PitchSegment> merged;
    for (const PitchSegment& s : pieces) {
        if (merged.empty()) {
            merged.push_back(s);
            continue;
        }
        PitchSegment& last = merged.back();
        // Pieces of 10 or 20 ms, voiced or not, extend the segment before them; a very first one
        // stays. A held 60, a 20 ms gap and a 60.1 thus end up as one segment.
        if (!s.glide && s.end - s.start < 0.025) {
            last.end = s.end;
        } else if (!s.glide && !last.glide && s.voiced == last.voiced &&
                   (!s.voiced || std::fabs(s.pitch - last.pitch) < 0.4)) {
            // The pitch stays that of the first piece, so a chain of small drifts cannot carry a
            // segment far from where it began.
            last.end = s.end;
        } else {
            merged.push_back(s);
        }
    }
    return merged;
}

json::Json pitchContour(const Audio& audio, double from, double to, double fmin, double fmax, int maxSegments) {
    const std::size_t total = audio.left.size();
    const double duration = double(total) / 48000.0;
    const auto start = static_cast<std::size_t>(48000.0 * (from < 0 ? 0.0 : std::min(from, duration)));
    const std::size_t end =
        to > from ? static_cast<std::size_t>(48000.0 * (to < 0 ? 0.0 : std::min(to, duration))) : total;
    if (end <= start + 960) throw std::runtime_error("The time span is empty or shorter than 20 ms");
    Audio span;
    span.left.assign(audio.left.begin() + std::ptrdiff_t(start), audio.left.begin() + std::ptrdiff_t(end));
    if (audio.right.size() == total)
        span.right.assign(audio.right.begin() + std::ptrdiff_t(start), audio.right.begin() + std::ptrdiff_t(end));
    else span.right = span.left;
    // Taken from the truncated sample position, so that segment times count from the start of the
    // whole audio and not of the copy.
    const double t0 = double(start) / 48000.0;
    const std::vector<PitchSegment> segments = pitchSegments(trackPitch(span, fmin, fmax), t0);

    json::Json texts = json::Json::array();
    int shown = 0;
    double voiced = 0;
    std::vector<double> glideMs;
    for (const PitchSegment& s : segments) {
        if (shown < maxSegments) {
            texts.append(segmentText(s));
            ++shown;
        }
        // Sums and glides cover every segment, including those beyond maxSegments.
        if (s.voiced) voiced += s.end - s.start;
        if (s.glide) glideMs.push_back((s.end - s.start) * 1000.0);
    }
    const double seconds = std::max(double(end - start) / 48000.0, 1e-9);
    json::Json out = json::Json::object();
    out.set("segments", std::move(texts));
    out.set("shown", shown);
    out.set("total", static_cast<double>(segments.size()));
    // Frames need a full 64 ms window, so a tone filling a 1 s span has 94 frames and reads 0.94,
    // not 1.
    out.set("voiced_fraction", roundedTo(voiced / seconds, 2));
    out.set("glides", static_cast<double>(glideMs.size()));
    if (!glideMs.empty()) out.set("glide_median_ms", roundedTo(medianOf(glideMs), 0));
    out.set("about",
            "One line at a time (YIN, 10 ms): on chords or a full mix it follows the strongest voice and jumps between "
            "voices; use a stem or a narrow --fmin/--fmax. Glides are steady pitch motion of more than 0.7 semitone.");
    return out;
}

}  // namespace kelvo::analysis
