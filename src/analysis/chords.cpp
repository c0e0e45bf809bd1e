// Chord templates fitted to pitch-class energy, with the bass from the strongest low peak.
#include "analysis/chords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "analysis/number_text.h"
#include "analysis/partials.h"

namespace kelvo::analysis {

namespace {

// For each window of a bar grid, frame chroma is summed into a twelve-class profile and compared
// with every chord shape on every root. The bass is found separately from the averaged spectrum of
// the mono mix, and it both nudges the score and supplies the slash in names. The two best
// candidates become the answer and its alternative. Windows run in time order, and one without
// usable energy still gets a row, so bars keep their numbering.
struct Template {
    const char* suffix;
    // Semitones above the root, starting with 0; the count also matters, since four or more notes
    // cost a small penalty in scoring.
    std::vector<int> intervals;
};

const std::vector<Template>& templates() {
    static const std::vector<Template> table = {
        {"", {0, 4, 7}},       {"m", {0, 3, 7}},       {"7", {0, 4, 7, 10}},      {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}}, {"sus2", {0, 2, 7}},    {"sus4", {0, 5, 7}},       {"dim", {0, 3, 6}},
        {"aug", {0, 4, 8}},    {"add9", {0, 2, 4, 7}}, {"m(add9)", {0, 2, 3, 7}}, {"6", {0, 4, 7, 9}},
        {"5", {0, 7}},
    };
    return table;
}

// Keys are matched in sharp spelling, so "A# major" selects flats and its root then prints as Bb.
// Any key not listed falls back to sharps.
bool flatKey(const std::string& key) {
    static const std::set<std::string> flats = {"F major", "A# major", "D# major", "G# major", "C# major", "D minor",
                                                "G minor", "C minor",  "F minor",  "A# minor", "D# minor"};
    return flats.count(key) > 0;
}

const char* className(int pc, bool flats) {
    static constexpr const char* kSharps[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static constexpr const char* kFlats[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    return (flats ? kFlats : kSharps)[pc];
}

struct Candidate {
    double score;
    int root;
    int shape;
};

// The bass pitch class of a stretch of the mono mix, or -1 when no low peak stands out.
int bassClass(const std::vector<float>& mono, long long first, long long end) {
    const std::vector<double> s = averagedSpectrum(mono, first, end);
    const int bins = int(s.size());
    if (bins <= 12) return -1;
    // Bins are 48000 / 16384 = 2.93 Hz apart, so bins 11 to 89 search about 32 to 261 Hz.
    const int last = std::min(89, bins - 2);
    int d = 11;
    for (int i = 12; i <= last; ++i)
        if (s[i] > s[d]) d = i;
    const double strongest = *std::max_element(s.begin(), s.end());
    // A low peak at or below 5 % of the strongest bin in the whole spectrum counts as no bass.
    if (d < 1 || !(s[d] > 0.05 * strongest)) return -1;
    double offset = 0;
    if (d + 1 < bins) {
        const double a = std::log(s[d - 1] + 1e-30), b = std::log(s[d] + 1e-30), c = std::log(s[d + 1] + 1e-30);
        const double den = a - 2 * b + c;
        // Parabola through three log magnitudes; it needs downward curvature, and the shift stays
        // within half a bin.
        if (den < 0) offset = std::clamp((a - c) * 0.5 / den, -0.5, 0.5);
    }
    // Bin 19 with no offset is 55.7 Hz, which rounds to MIDI note 33, and 33 % 12 = 9 is A.
    const double hz = (d + offset) * 48000.0 / 16384.0;
    const long long pitch = std::llround(12.0 * std::log2(hz / 440.0) + 69.0);
    return int(((pitch % 12) + 12) % 12);
}

}  // namespace

json::Json chords(const Audio& audio, const Features& features, const Grid& grid, int firstBar, int barCount,
                  int perBar) {
    const bool flats = flatKey(features.key);
    const std::vector<float> mono = monoMix(audio);
    const auto samples = static_cast<long long>(mono.size());
    const auto frames = static_cast<long long>(std::min(features.frameLevelDb.size(), features.frameChroma.size()));

    json::Json rows = json::Json::array();
    // Four beats of 60 / bpm seconds; without a tempo there are no windows and rows stays empty.
    const double bar = grid.bpm > 0 ? 240.0 / grid.bpm : 0.0;
    const double w = perBar > 0 ? bar / perBar : 0.0;
    const long long windows = bar > 0 ? static_cast<long long>(barCount) * perBar : 0;
    for (long long z = 0; z < windows; ++z) {
        const double start = grid.downbeat + bar * (firstBar - 1) + w * double(z);
        // Starts only grow, so no later window could begin inside the audio either.
        if (!(start < features.seconds)) break;
        json::Json row = json::Json::object();
        // With firstBar 5 and perBar 4, z = 6 gives "6.3": the third beat of bar 6.
        row.set("bar", perBar == 1 ? std::to_string(firstBar + z)
                                   : std::to_string(firstBar + z / perBar) + "." + std::to_string(z % perBar + 1));
        row.set("start_s", roundedTo(start, 2));

        std::array<double, 12> chroma{};
        double total = 0;
        const auto from = static_cast<long long>(std::floor(std::max(start, 0.0) * 100));
        const long long to = std::min(frames, static_cast<long long>(std::floor((start + w) * 100)));
        for (long long k = std::max(from, 0LL); k < to; ++k) {
            // Decibels become power, so a frame 20 dB quieter counts a hundredth as much.
            const double weight = std::pow(10.0, features.frameLevelDb[k] / 10.0);
            for (int i = 0; i < 12; ++i) chroma[i] += weight * features.frameChroma[k][i];
            total += weight;
        }
        double sum = 0;
        for (double c : chroma) sum += c;
        // Also protects the divisions below, which need a nonzero sum.
        if (from >= to || !(total > 0) || !(sum > 0)) {
            row.set("chord", "-");
            rows.append(std::move(row));
            continue;
        }
        for (double& c : chroma) c /= sum;

        const long long first = static_cast<long long>(std::floor(std::max(start, 0.0) * 48000));
        const long long end = std::min(samples, static_cast<long long>(std::floor((start + w) * 48000)));
        const int bass = bassClass(mono, first, std::max(end, first));

        double chromaSquares = 0;
        for (double c : chroma) chromaSquares += c * c;
        std::vector<Candidate> candidates;
        const auto& shapes = templates();
        for (int root = 0; root < 12; ++root) {
            for (int t = 0; t < int(shapes.size()); ++t) {
                std::array<double, 12> tv{};
                for (int interval : shapes[t].intervals) tv[(root + interval) % 12] = interval == 0 ? 1.0 : 0.85;
                double dot = 0, squares = 0;
                for (int i = 0; i < 12; ++i) {
                    dot += chroma[i] * tv[i];
                    squares += tv[i] * tv[i];
                }
                // Cosine similarity, independent of level. The bass bonus separates chords sharing
                // notes: equal C, E, G and A give C6 and Am7 0.997 each, but bass A lifts Am7 to
                // 1.022 against 0.982. The fit can therefore exceed 1.
                double score = dot / std::sqrt(chromaSquares * squares);
                if (bass == root) score += 0.04;
                if (shapes[t].intervals.size() >= 4) score -= 0.015;
                candidates.push_back({score, root, t});
            }
        }
        // Stable order lets the lower root, then the earlier template, win ties.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        auto name = [&](const Candidate& c) {
            std::string n = std::string(className(c.root, flats)) + shapes[c.shape].suffix;
            if (bass >= 0 && bass != c.root) n += std::string("/") + className(bass, flats);
            return n;
        };
        row.set("chord", name(candidates[0]));
        row.set("fit", roundedTo(candidates[0].score, 2));
        row.set("or", name(candidates[1]));

        std::array<std::pair<double, int>, 12> shares;
        for (int i = 0; i < 12; ++i) shares[i] = {chroma[i], i};
        std::stable_sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::string classes;
        for (int i = 0; i < 5; ++i) {
            // Shares sum to 1, so this drops classes at or below 6 %, even among the top five.
            if (!(shares[i].first > 0.06)) continue;
            if (!classes.empty()) classes += ", ";
            classes +=
                std::string(className(shares[i].second, flats)) + " " + fixedText(shares[i].first * 100.0, 0) + "%";
        }
        row.set("pitch_classes", classes);
        if (bass >= 0) row.set("bass", className(bass, flats));
        rows.append(std::move(row));
    }

    json::Json out = json::Json::object();
    out.set("key", features.key);
    out.set("per_bar", perBar);
    out.set("rows", std::move(rows));
    out.set("about",
            "Chord templates fitted to pitch-class energy per window, bass from the strongest low peak. Upper partials "
            "and layered octave copies add tones (a fifth or a major third above a strong note), so check doubtful "
            "chords with tarvel partials and tarvel spectrogram.");
    return out;
}

}  // namespace kelvo::analysis
