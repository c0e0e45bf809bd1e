// The comparison's issues: one sentence per difference past its threshold, phrased as an edit.
#include <algorithm>
#include <cmath>

#include "analysis/compare_measures.h"
#include "analysis/number_text.h"
#include "analysis/spectral.h"

namespace kelvo::analysis {
namespace {

// Turns the measured differences between two analyses into sentences that suggest edits, each with
// a severity. compareIssues walks the measures in a fixed order and appends an Issue wherever one
// passes its threshold; topIssues then ranks them and keeps the first five texts. Differences are
// render minus reference, so the sign chooses between the two pieces of advice. The wording tables
// are indexed by band, pitch class or envelope band, so their order must match that of the
// measures. A silent render ends the walk at once with a single issue.
struct BandAdvice {
    const char* raise;  // the render has less
    const char* lower;  // the render has more
};

// Row b is the advice for Bands[b], looked up by index alone, so a band inserted or moved there
// needs the same change here.
constexpr std::array<BandAdvice, 7> kBandAdvice = {{
    {.raise = "raise sub_level or the kick/bass level; check highpass and mono_below",
     .lower = "lower sub_level / eq_low, raise highpass, or shorten kick tails"},
    {.raise = "raise the bass/kick level or eq_low", .lower = "lower bass levels or eq_low; shorten bass decay"},
    {.raise = "raise body: drive, chord tracks, eq_mid around 300-500 Hz",
     .lower = "cut eq_mid near 300 Hz or lower pads and chords; raise highpass on non-bass tracks"},
    {.raise = "raise lead/chord levels or eq_mid", .lower = "lower mid-heavy tracks or eq_mid"},
    {.raise = "raise snare/clap/lead, cutoff or filter_env",
     .lower = "lower snare/clap/lead levels, filter_env or resonance"},
    {.raise = "raise cutoff, hats, eq_high or brightness macros", .lower = "lower cutoff, hats or drive; less eq_high"},
    {.raise = "raise cutoff/lowpass, eq_high, hats or reverb_high_cut",
     .lower = "lower cutoff/lowpass, hats or reverb_high_cut"},
}};
// Catches a differing number of rows at compile time, but not a differing order.
static_assert(kBandAdvice.size() == Bands.size());

// Indexed by the pitch class stored as the second member of each pitchClassDiffs pair.
constexpr const char* kPitchClassNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Same order as envelopeCorrelation: low, mid, high.
constexpr const char* kMovementLabels[3] = {"low (<250 Hz)", "mid", "high (>4 kHz)"};

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

// "t s", with its bar and beat counted in 4/4 from the start when a tempo is known.
std::string onsetPlace(double t, double bpm) {
    std::string out = fixedText(t, 2) + " s";
    if (bpm > 0 && std::isfinite(bpm)) {
        // At 120 BPM, t = 5.25 s is 10.5 beats, which is 2 whole bars and 2.5 beats; counted from
        // 1 that reads "bar 3 beat 3.5".
        const double beats = bpm * t / 60;
        const double bars = std::trunc(beats / 4);
        // Bounded before the conversion: a tempo and time far beyond any song would overflow an int.
        const auto bar = static_cast<long long>(std::clamp(bars, -1e15, 1e15)) + 1;
        out += " (bar " + std::to_string(bar) + " beat " + fixedText(beats - 4 * bars + 1, 1) + ")";
    }
    return out;
}


// Energy above 2 kHz against the reference, in dB: the band table's own reading of brightness. A
// lossy reference's air is left out, as its band row leaves it.
double highEnergyDiffDb(const Features& R, const Features& M, bool lossy) {
    double r = 0, m = 0;
    // Bands from index 4 up lie above 2 kHz. Their dB values are turned back into power before
    // adding, since levels in dB do not sum.
    for (std::size_t b = 4; b < (lossy ? 6 : Bands.size()); ++b) {
        r += std::pow(10.0, R.bandsDb[b] / 10);
        m += std::pow(10.0, M.bandsDb[b] / 10);
    }
    // With no energy on either side the ratio has no usable logarithm; 0 dB then keeps
    // brightnessText on its ordinary sentence.
    return r > 0 && m > 0 ? 10 * std::log10(m / r) : 0.0;
}

// The centroid is the median frame's, the bands are the whole span's energy. Where both agree the
// sentence names the band that moves the centroid most; where they disagree (most frames darker
// yet more energy above 2 kHz), the highs come in fewer, louder moments, and a cutoff would move
// the wrong thing.
std::string brightnessText(const Features& R, const Features& M, const ComparisonMeasures& d) {
    const double p = d.centroidPct;
    const bool darker = p < 0;
    const double high = highEnergyDiffDb(R, M, d.lossy);
    const std::string centroid =
        "spectral centroid " + fixedText(M.centroidHz, 0) + " vs " + fixedText(R.centroidHz, 0) + " Hz";
    // The two readings count as contradicting only when the highs differ by at least 1.5 dB
    // against the centroid's direction. A render 12% darker with +2 dB above 2 kHz returns here;
    // with +1 dB it goes on to the band search.
    if (darker ? high >= 1.5 : high <= -1.5)
        return "Most of the render's frames are " + fixedText(std::fabs(p), 0) + "% " +
               (darker ? "darker" : "brighter") + " (median " + centroid + "), yet it has " +
               (darker ? fixedText(high, 1, true) + " dB more " : fixedText(-high, 1) + " dB less ") +
               "energy above 2 kHz: " +
               (darker ? "its highs come in fewer, louder moments; shorten long hat and cymbal decays or a crash "
                         "before opening any cutoff"
                       : "the reference's highs come in louder moments the render lacks or cuts short; check hat "
                         "and cymbal levels and decays before closing any cutoff");
    // The band pushing the centroid the measured way: highs less or lows more for a darker render.
    std::size_t from = Bands.size();
    // Starting at 1.5 dB means a band must push at least that much to be named; if none does,
    // `from` stays at Bands.size() and the sentence names no band.
    double most = 1.5;
    for (std::size_t b = 0; b < Bands.size(); ++b) {
        if (b == 3) continue;  // 500-2000 Hz sits about the centroid itself
        // Makes a push in the measured direction positive. For a darker render, a high band at -4
        // dB pushes 4 and a low band at +2 dB pushes 2, so the high band is named; for a brighter
        // render both signs flip.
        const double push = (b >= 4) == darker ? -d.bandsDb[b] : d.bandsDb[b];
        if (push >= most) most = push, from = b;
    }
    std::string where;
    if (from < Bands.size()) {
        const double diff = d.bandsDb[from];
        where = "; most of it from " + std::string(Bands[from].name) + ", " + generalText(Bands[from].lowHz) + "-" +
                generalText(Bands[from].highHz) + " Hz, " +
                (diff > 0 ? fixedText(diff, 1, true) + " dB more" : fixedText(-diff, 1) + " dB less");
    }
    return "Render is " + fixedText(std::fabs(p), 0) + "% " + (darker ? "darker" : "brighter") + " (" + centroid +
           where + "): " +
           (darker ? "raise cutoff, filter_env, brightness macros or eq_high"
                   : "lower cutoff or filter_env, soften drive, or cut eq_high");
}

}  // namespace

// Several severities are the difference divided by its own threshold, so 1 means "just noticeable
// enough" and unlike measures can be ranked together. A changed divisor therefore shifts which
// issues reach the top five, not only its own number.
std::vector<Issue> compareIssues(const Features& R, const Features& M, const ComparisonMeasures& d, double bpm) {
    std::vector<Issue> issues;
    auto add = [&](double severity, std::string text) { issues.push_back({severity, std::move(text)}); };

    // A silent render has no balance, timbre or timing to correct: say so once, and state no
    // level difference (against silence every band would read some -200 dB "less").
    if (M.lufs <= -70 && R.lufs > -70) {
        add(100, "The render is silent (the reference plays at " + fixedText(R.lufs, 1) +
                     " LUFS): check that the tracks have notes in the compared span, are not muted and have their "
                     "levels up");
        return issues;
    }

    // bandsDb holds each band's share of the total energy, so these differences describe balance
    // rather than level.
    for (std::size_t b = 0; b < Bands.size(); ++b) {
        const double diff = d.bandsDb[b];
        // Uses the louder of the two sides, so a band that is strong in only one recording is
        // still reported. A band below 0.002 of the energy, about -27 dB, in both is skipped, as a
        // large dB difference there is hardly heard.
        const double p = std::pow(10.0, std::max(R.bandsDb[b], M.bandsDb[b]) / 10);
        if (!(std::fabs(diff) >= 1.5 && p > 0.002)) continue;
        // The weight rises with the band's share and reaches 1 at a fifth of the energy. A 3 dB
        // difference in a band at -10 dB has p = 0.1 and weight 0.7, so its severity is 2 * 0.7 =
        // 1.4.
        add(std::fabs(diff) / 1.5 * std::min(1.0, 0.4 + 3 * p),
            "Render has " + (diff > 0 ? fixedText(diff, 1, true) + " dB more " : fixedText(-diff, 1) + " dB less ") +
                std::string(Bands[b].name) + " (" + generalText(Bands[b].lowHz) + "-" + generalText(Bands[b].highHz) +
                " Hz) than the reference: " + (diff > 0 ? kBandAdvice[b].lower : kBandAdvice[b].raise));
    }

    if (const double p = d.centroidPct; std::fabs(p) >= 8) add(std::fabs(p) / 8, brightnessText(R, M, d));

    // Reported from 4 dB but divided by 6, so a difference just past the threshold ranks at about
    // 0.67, below other issues at their own thresholds.
    if (const double f = d.flatnessDb; std::fabs(f) >= 4)
        add(std::fabs(f) / 6,
            std::string("Render is ") + (f > 0 ? "noisier" : "more tonal") + " (spectral flatness " +
                fixedText(flatnessDb(M.flatness), 1) + " vs " + fixedText(flatnessDb(R.flatness), 1) +
                " dB): " + (f > 0 ? "less noise_mix, crush, drive or hats" : "add noise_mix, hats or drive"));

    // The attack times are medians, so both recordings need at least three measured hits before
    // their difference is reported.
    if (const double a = d.attackMs; R.measuredHits >= 3 && M.measuredHits >= 3 && std::fabs(a) >= 5)
        add(std::fabs(a) / 5, "Attacks are " + fixedText(std::fabs(a), 0) + " ms " + (a > 0 ? "slower" : "faster") +
                                  " (median " + fixedText(M.attackMs, 0) + " vs " + fixedText(R.attackMs, 0) +
                                  " ms): " +
                                  (a > 0 ? "shorter attack / filter_attack, more click or pitch_env, faster pad_snap"
                                         : "longer attack, less click, softer pad_snap"));

    // Crest is peak level minus RMS level; a lower one in the render means its peaks stand out
    // less.
    if (const double c = d.crestDb; std::fabs(c) >= 1.5)
        add(std::fabs(c) / 1.5, std::string("Render is ") + (c < 0 ? "more compressed" : "more dynamic") + " (crest " +
                                    fixedText(M.crestDb, 1) + " vs " + fixedText(R.crestDb, 1) + " dB): " +
                                    (c < 0 ? "lower comp_amount, saturation or drive"
                                           : "raise comp_amount or saturation, lower the limiter_ceiling headroom"));

    // Severity grows from 0 at a correlation of 0.5: 0.1 gives 1.6, and a band moving the opposite
    // way at -0.5 gives 4.
    for (int j = 0; j < 3; ++j)
        if (const double r = d.envelopeCorrelation[j]; r < 0.5)
            add(4 * (0.5 - r), std::string("The ") + kMovementLabels[j] +
                                   " band moves differently over time (envelope correlation " + fixedText(r, 2) +
                                   "): check note placement, lengths, decays and lanes in that range");

    if (d.onsetF1 < 0.85) {
        // Only the first four missing onsets are spelled out, while the counts in the sentence
        // cover all of them.
        std::vector<std::string> first;
        for (std::size_t i = 0; i < d.missingOnsets.size() && i < 4; ++i)
            first.push_back(onsetPlace(d.missingOnsets[i], bpm));
        // An F1 of 0.6 gives 0.25 * 12 = 3, and no matches at all give 10.2, so badly wrong timing
        // outranks most other differences.
        add((0.85 - d.onsetF1) * 12,
            "Onsets match " + fixedText(d.onsetF1 * 100, 0) + "%: " + std::to_string(d.onsetsMissing) +
                " reference onsets have no render onset within 50 ms" +
                (d.onsetsMissing > 0 && !first.empty() ? " (first: " + joined(first) + ")" : "") + ", " +
                std::to_string(d.onsetsExtra) +
                " render onsets are extra: check step positions, nudge, swing and the offset");
    }

    // A reference tempo with low confidence is no basis for advice. The BPM shown for the
    // reference is already scaled by the matched ratio, so a half-time estimate is not reported as
    // a 50% error.
    if (std::fabs(d.tempoPct) >= 1.5 && R.tempoConfidence > 0.1)
        add(std::fabs(d.tempoPct) / 1.5, "Tempo differs by " + fixedText(d.tempoPct, 1) + "% (render " +
                                             fixedText(d.renderTempoBpm, 1) + " BPM, reference estimate " +
                                             fixedText(d.referenceTempoBpm, 1) + " BPM): check bpm");

    if (d.chromaSimilarity < 0.93 || d.keyConflict) {
        std::vector<std::string> excess, lack;
        // The differences are sorted ascending, so the last two entries are the pitch classes the
        // render has most in excess and the first two those it lacks most. Changes of 0.02 or less
        // are not named.
        for (int i : {11, 10})
            if (d.pitchClassDiffs[i].first > 0.02) excess.push_back(kPitchClassNames[d.pitchClassDiffs[i].second]);
        for (int i : {0, 1})
            if (d.pitchClassDiffs[i].first < -0.02) lack.push_back(kPitchClassNames[d.pitchClassDiffs[i].second]);
        std::string text = "Pitch content differs (chroma similarity " + fixedText(d.chromaSimilarity, 2);
        // The keys are shown whenever they differ, even when they are too weak to count as a
        // conflict.
        if (!d.sameKey) text += "; key " + M.key + " vs " + R.key;
        text += ")";
        if (!excess.empty()) text += "; render has more " + joined(excess);
        if (!lack.empty()) text += "; less " + joined(lack);
        text += ": check notes, transpose and fine";
        // A key conflict alone ranks at 1.5 even when the chroma is similar. A similarity of 0.73
        // gives 0.2 * 15 = 3, which then takes over.
        add(std::max((0.93 - d.chromaSimilarity) * 15, d.keyConflict ? 1.5 : 0.0), std::move(text));
    }

    // Uses the difference from before loudness matching, since the other measures are taken at
    // equal loudness and cannot show it.
    if (const double lu = d.loudnessLu; std::fabs(lu) >= 1)
        add(std::fabs(lu) / 1.5, "Render is " + fixedText(std::fabs(lu), 1) + " LU " + (lu > 0 ? "louder" : "quieter") +
                                     " than the reference before matching: " +
                                     (lu > 0 ? "lower master or track levels" : "raise master or track levels"));

    const double m = d.sideMidDb, c = d.correlation;
    // When the side signal is at or below -50 dB against mid in both recordings, both are
    // practically mono. Values of -60 and -52 differ by 8 dB but say nothing about audible width;
    // the correlation can still raise the issue.
    const bool audibleSide = std::max(R.sideMidDb, M.sideMidDb) > -50;
    if ((std::fabs(m) >= 2 && audibleSide) || std::fabs(c) >= 0.15) {
        // A large side/mid difference says which way the width went; otherwise the correlation does
        // (a higher one is narrower). Either sign alone would call some wider renders narrower.
        const bool narrower = std::fabs(m) >= 2 && audibleSide ? m < 0 : c > 0;
        // The stronger of the two signs sets the rank: 4 dB of side/mid gives 2, and so does a
        // correlation difference of 0.3.
        add(std::max(std::fabs(m) * 0.5, std::fabs(c) / 0.15),
            "Render is " + fixedText(std::fabs(m), 1) + " dB " + (narrower ? "narrower" : "wider") + " (side/mid " +
                fixedText(M.sideMidDb, 1) + " vs " + fixedText(R.sideMidDb, 1) + " dB, L/R correlation " +
                fixedText(M.correlation, 2) + " vs " + fixedText(R.correlation, 2) + "): " +
                (narrower ? "raise width, unison_spread, pan spread, chorus or reverb_width"
                          : "lower width, unison_spread or reverb sends; keep lows mono with mono_below"));
    }

    // A negative difference means the render's loudness varies less than the reference's, so the
    // advice is to add contrast between sections.
    if (const double l = d.lraLu; std::fabs(l) >= 3)
        add(std::fabs(l) / 3,
            "Loudness range differs by " + fixedText(l, 1) + " LU (" + fixedText(M.lraLu, 1) + " vs " +
                fixedText(R.lraLu, 1) + "): " +
                (l < 0 ? "the reference builds and drops more; vary levels and density between sections"
                       : "the render varies more; even out section levels"));
    return issues;
}

// Takes the list by value, so sorting and moving the texts out leave the caller's issues
// untouched.
std::vector<std::string> topIssues(std::vector<Issue> issues) {
    // The sort must be stable: issues of equal severity then stay in the order compareIssues added
    // them, and the same input gives the same five.
    std::stable_sort(issues.begin(), issues.end(),
                     [](const Issue& a, const Issue& b) { return a.severity > b.severity; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < issues.size() && i < 5; ++i) out.push_back(std::move(issues[i].text));
    return out;
}

}  // namespace kelvo::analysis
