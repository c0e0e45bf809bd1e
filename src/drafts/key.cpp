// Key analysis by pitch-class profiles.
#include "drafts/key.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/arena.h"

namespace kelvo::compose {

namespace {

// Krumhansl and Kessler's probe-tone ratings, from the tonic up.
constexpr std::array<double, 12> kMajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

double correlation(const std::array<double, 12>& histogram, const std::array<double, 12>& profile, int root) {
    double mx = 0, my = 0;
    for (int i = 0; i < 12; ++i) {
        mx += histogram[i];
        my += profile[i];
    }
    mx /= 12;
    my /= 12;
    double num = 0, dx = 0, dy = 0;
    for (int i = 0; i < 12; ++i) {
        const double x = histogram[(root + i) % 12] - mx, y = profile[i] - my;
        num += x * y;
        dx += x * x;
        dy += y * y;
    }
    return dx > 0 && dy > 0 ? num / std::sqrt(dx * dy) : 0;
}

// A profile for any Scale: the tonic strongest, its other tones next, the rest weak.
std::array<double, 12> scaleProfile(Scale scale) {
    if (scale == Scale::MAJOR) return kMajorProfile;
    if (scale == Scale::MINOR) return kMinorProfile;
    std::array<double, 12> p{};
    const int mask = scaleMask(0, scale);
    for (int i = 0; i < 12; ++i) p[i] = (mask >> i & 1) ? 4.0 : 2.5;
    p[0] = 6.3;
    return p;
}

// Adds what track t plays over Song Steps [from, to) to the histogram, weighted by length.
void addTrack(const Project& p, int track, int from, int to, std::array<double, 12>& histogram) {
    if (p.tracks[track].kind == std::uint8_t(TrackKind::DRUMS)) return;
    const Range clips = trackClips(p, track);
    for (int c = clips.first; c < clips.second; ++c) {
        const Clip& clip = p.clips[c];
        const int pattern = patternIndex(p, track, clip.pattern);
        if (pattern < 0) continue;
        const int length = p.patterns[pattern].length;
        const Range notes = patternNotes(p, track, clip.pattern);
        const long long begin = std::max<long long>(clip.start, from);
        const long long end = std::min<long long>(static_cast<long long>(clip.start) + clip.length, to);
        for (long long s = begin; s < end; ++s) {
            long long step = clip.offset + (s - clip.start);
            if (clip.repeats == 1) step %= length;
            else if (step >= length) continue;
            for (int n = notes.first; n < notes.second; ++n) {
                const PatternNote& pn = p.notes[n];
                if (pn.step == step && pn.note.velocity > 0) histogram[pn.note.pitch % 12] += pn.note.length / 256.0;
            }
        }
    }
}

}  // namespace

Key analyze(const Project& p, const Scope& scope, int, Scale forced) {
    Key key;
    if (scope.kind != 3 || scope.track < 0 || scope.track >= kMaxTracks) return key;
    std::array<double, 12> histogram{};
    const int pattern = patternIndex(p, scope.track, scope.pattern);
    if (pattern < 0) return key;
    const int length = p.patterns[pattern].length;
    if (p.tracks[scope.track].kind != std::uint8_t(TrackKind::DRUMS)) {
        const Range notes = patternNotes(p, scope.track, scope.pattern);
        for (int n = notes.first; n < notes.second; ++n) {
            const PatternNote& pn = p.notes[n];
            if (pn.step < length && pn.note.velocity > 0) histogram[pn.note.pitch % 12] += pn.note.length / 256.0;
        }
    }
    for (int t = 0; t < kMaxTracks; ++t)
        if (t != scope.track && (scope.mask >> t & 1)) addTrack(p, t, scope.at, scope.at + length, histogram);
    double total = 0;
    for (double v : histogram) total += v;
    if (!(total > 0)) return key;

    double best = -2;
    const Scale candidates[2] = {Scale::MAJOR, Scale::MINOR};
    for (Scale scale : candidates) {
        if (forced != Scale::AUTO && scale != candidates[0]) break;
        const Scale used = forced != Scale::AUTO ? forced : scale;
        const std::array<double, 12> profile = scaleProfile(used);
        for (int root = 0; root < 12; ++root) {
            const double r = correlation(histogram, profile, root);
            if (r > best) {
                best = r;
                key = {root, used};
            }
        }
    }
    return key;
}

Key projectKey(const Project& p, int track, int pattern, int step) {
    if (p.keyRoot >= 2 && p.keyRoot <= 13) {
        const Scale scale = p.keyScale >= 10 ? Scale::MAJOR_PENTATONIC : Scale(p.keyScale + 1);
        return {p.keyRoot - 2, scale};
    }
    if (p.keyRoot == 1) return {};
    Scope scope;
    scope.kind = 3;
    scope.track = track;
    scope.pattern = pattern;
    scope.at = step;
    for (int t = 0; t < activeTrackCount(p); ++t) scope.mask = std::uint16_t(scope.mask | (1u << t));
    return analyze(p, scope, -1, Scale::AUTO);
}

}  // namespace kelvo::compose
