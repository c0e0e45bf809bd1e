// Onsets, tempo, the 1 ms envelopes, attacks, decays, release tails and motion on held sound.
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "analysis/grid.h"
#include "analysis/measure.h"

namespace kelvo::analysis {
namespace {

// Truncates a scaled time to an index; times come from callers (a score typed by a user), so
// the value is bounded before the conversion.
long long truncIndex(double seconds, double scale) {
    return static_cast<long long>(std::clamp(seconds * scale, -1e15, 1e15));
}

std::vector<double> finiteTimes(const std::vector<double>& times) {
    std::vector<double> out;
    for (double t : times)
        if (std::isfinite(t)) out.push_back(t);
    return out;
}

// The autocorrelation of the onset curve at a fractional lag, by cubic interpolation between
// whole frames, so a beat that falls between frames reads as high as one on a frame.
double lagValue(const std::vector<double>& r, double lag) {
    const auto i = static_cast<long long>(std::floor(lag));
    const double f = lag - static_cast<double>(i);
    auto at = [&](long long k) {
        return k >= 0 && k < static_cast<long long>(r.size()) ? r[static_cast<std::size_t>(k)] : 0.0;
    };
    const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    return p1 + 0.5 * f * (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0)));
}

// The peak of the autocorrelation nearest a lag, refined by a parabola through three frames.
double peakLag(const std::vector<double>& r, double lag) {
    auto k = static_cast<long long>(std::llround(lag));
    const auto last = static_cast<long long>(r.size()) - 2;
    if (k < 1 || k > last) return lag;
    for (int move = 0; move < 2; ++move) {
        if (k > 1 && r[k - 1] > r[k] && r[k - 1] >= r[k + 1]) --k;
        else if (k < last && r[k + 1] > r[k]) ++k;
    }
    const double a = r[k - 1], b = r[k], c = r[k + 1];
    const double denominator = a - 2 * b + c;
    const double d = denominator < 0 ? std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5) : 0.0;
    const double found = static_cast<double>(k) + d;
    return std::fabs(found - lag) <= 1.5 ? found : lag;
}

// The curve less its mean, smoothed by a Gaussian of one frame.
std::vector<double> smoothedCurve(const std::vector<float>& curve) {
    const std::size_t frames = curve.size();
    double mean = 0;
    for (float v : curve) mean += v;
    mean /= static_cast<double>(std::max<std::size_t>(frames, 1));
    constexpr int kReach = 3;
    std::array<double, 2 * kReach + 1> kernel{};
    double kernelSum = 0;
    for (int j = -kReach; j <= kReach; ++j) kernelSum += kernel[j + kReach] = std::exp(-0.5 * j * j);
    std::vector<double> x(frames, 0.0);
    for (std::size_t f = 0; f < frames; ++f)
        for (int j = -kReach; j <= kReach; ++j) {
            const auto k = static_cast<long long>(f) + j;
            if (k >= 0 && k < static_cast<long long>(frames))
                x[f] += kernel[j + kReach] / kernelSum * (curve[static_cast<std::size_t>(k)] - mean);
        }
    return x;
}

// How strongly the kick band's onsets are followed `lag` frames later by the snare band's: the
// normalised correlation of the two smoothed curves, between whole lags linearly.
double kickToSnare(const std::vector<double>& low, const std::vector<double>& mid, double lag) {
    double el = 0, em = 0;
    for (double v : low) el += v * v;
    for (double v : mid) em += v * v;
    if (!(el > 0 && em > 0)) return 0.0;
    auto at = [&](std::size_t whole) {
        double sum = 0;
        for (std::size_t t = 0; t + whole < low.size(); ++t) sum += low[t] * mid[t + whole];
        return sum;
    };
    const auto whole = static_cast<std::size_t>(std::floor(lag));
    const double f = lag - static_cast<double>(whole);
    return ((1 - f) * at(whole) + f * at(whole + 1)) / std::sqrt(el * em);
}

// Whether the snare band's own onsets come half a beat of `lag` frames after the kick band's
// ones, clearly more than a whole beat after. The kick's body reaches into the snare band, so the
// part of that band the kick curve explains is taken out first; a band that is mostly kick (a
// bass line's notes, say) has no snares to read. Kicks scattered over the bar (a broken beat)
// weaken that link; a weaker one still counts when the snares themselves recur every half beat
// more than every beat.
bool snaresOnTheHalfBeat(const Features& measured, double lag) {
    const auto bands = bandOnsetCurves(measured);
    const std::vector<double> low = smoothedCurve(bands[0]);
    std::vector<double> mid = smoothedCurve(bands[1]);
    double ll = 0, lm = 0, mm = 0;
    for (std::size_t t = 0; t < low.size(); ++t) {
        ll += low[t] * low[t];
        lm += low[t] * mid[t];
        mm += mid[t] * mid[t];
    }
    if (!(ll > 0 && mm > 0)) return false;
    double own = 0;
    for (std::size_t t = 0; t < low.size(); ++t) {
        mid[t] -= lm / ll * low[t];
        own += mid[t] * mid[t];
    }
    if (own < 0.2 * mm) return false;
    const double half = kickToSnare(low, mid, lag / 2), whole = kickToSnare(low, mid, lag);
    if (!(half > 2 * std::max(whole, 0.0))) return false;
    return half >= 0.4 || (half >= 0.2 && kickToSnare(mid, mid, lag / 2) > kickToSnare(mid, mid, lag));
}

// Whether the onsets keep a steady pulse of an eighth of the beat `lag`. Below 100 BPM that pulse
// would be thirty-second notes, which music seldom keeps up; at twice the tempo it is the run of
// sixteenths that grooves and riffs are built on, so the beat is the half lag.
bool sixteenthsAtTwiceTheTempo(const std::vector<double>& r, double lag) {
    const double pulse = lagValue(r, peakLag(r, lag / 8)), sixteenth = lagValue(r, peakLag(r, lag / 4));
    return pulse >= 0.2 && pulse >= 0.5 * sixteenth;
}

// Tempo by autocorrelation of the onset curve, weighted towards 120 BPM. The curve is smoothed
// by a Gaussian of one frame first: hits land on 10 ms frames, so at 160 BPM a beat (37.5
// frames) would otherwise correlate at neither 37 nor 38 frames and the 75-frame half tempo
// would win. Each beat lag also collects its bar, half-bar and subdivisions, so a lag that
// only links some sixteenths (five of them, say) cannot beat the beat that links all of them.
void estimateTempo(const std::vector<float>& curve, Features& out) {
    const std::size_t frames = curve.size();
    if (frames == 0) return;
    const std::vector<double> x = smoothedCurve(curve);
    double ex = 0;
    for (double v : x) ex += v * v;
    if (!(ex > 0)) return;

    constexpr double kFirstLag = 25, kLastLag = 129;  // 240 down to 46.5 BPM
    const std::size_t lags = std::min<std::size_t>(frames, static_cast<std::size_t>(4 * kLastLag) + 4);
    std::vector<double> r(lags, 0.0);
    for (std::size_t lag = 0; lag < lags; ++lag) {
        double sum = 0;
        for (std::size_t t = lag; t < frames; ++t) sum += x[t] * x[t - lag];
        r[lag] = sum / ex;
    }
    double chosen = 0, best = 0;
    for (double lag = kFirstLag; lag <= kLastLag + 1e-9; lag += 0.02) {
        const double octaves = std::log2((6000.0 / lag) / 120.0) / 0.9;
        const double salience = lagValue(r, lag) + 0.5 * (lagValue(r, 2 * lag) + lagValue(r, 4 * lag)) +
                                0.25 * (lagValue(r, lag / 2) + lagValue(r, lag / 4));
        const double weighted = std::exp(-0.5 * octaves * octaves) * salience;
        if (weighted > best) {
            best = weighted;
            chosen = lag;
        }
    }
    // At the ends of the range the true peak may lie outside it: no estimate.
    if (chosen == 0 || chosen < kFirstLag + 0.5 || chosen > kLastLag - 0.5) return;
    // A backbeat settles the octave the autocorrelation leaves open below 100 BPM: when the kicks
    // are followed by snares half the chosen beat later, and not a whole beat later, the snares
    // fall on the beats between the kicks and the beat is the half lag. (174 BPM drums otherwise
    // read 87, where the lean towards 120 BPM slightly prefers the slower reading.) A steady run
    // of sixteenths at twice the tempo settles it the same way for a phrase without drums.
    if (6000.0 / chosen < 100 && chosen / 2 >= kFirstLag &&
        (snaresOnTheHalfBeat(out, chosen) || sixteenthsAtTwiceTheTempo(r, chosen)))
        chosen /= 2;
    // The longest multiple that fits measures the period most finely.
    double period = peakLag(r, chosen);
    for (double multiple : {4.0, 2.0})
        if (multiple * chosen + 2 < static_cast<double>(lags)) {
            const double refined = peakLag(r, multiple * chosen) / multiple;
            if (std::fabs(refined - chosen) < 0.02 * chosen) period = refined;
            break;
        }
    out.tempoBpm = 6000.0 / period;
    out.tempoConfidence = std::clamp(lagValue(r, period), 0.0, 1.0);
}

void detectOnsets(const Measure& m, Features& out) {
    const std::size_t frames = m.frames;
    float top = -1e30f;
    for (const auto& mel : out.frameMelDb)
        for (float v : mel) top = std::max(top, v);
    const double floorDb = static_cast<double>(top) - 80.0;

    std::vector<double> curve(frames, 0.0);
    for (std::size_t f = 1; f < frames; ++f) {
        if (!m.active[f]) continue;
        double sum = 0;
        for (std::size_t b = 0; b < kMelBands; ++b)
            sum += std::max(0.0, std::max<double>(out.frameMelDb[f][b], floorDb) -
                                     std::max<double>(out.frameMelDb[f - 1][b], floorDb));
        curve[f] = sum;
    }
    const double peak = frames ? *std::max_element(curve.begin(), curve.end()) : 0.0;
    if (peak > 0)
        for (double& v : curve) v /= peak;
    out.onsetCurve.assign(curve.begin(), curve.end());

    if (frames >= 5) {
        const auto count = static_cast<long long>(frames);
        long long last = -100;
        for (long long j = 1; j <= count - 4; ++j) {
            const double v = out.onsetCurve[static_cast<std::size_t>(j)];
            bool isPeak = true;
            for (long long d = -3; d <= 3 && isPeak; ++d) {
                if (d == 0 || j + d < 0) continue;
                if (v < out.onsetCurve[static_cast<std::size_t>(j + d)]) isPeak = false;
            }
            if (!isPeak) continue;
            double sum = 0;
            int terms = 0;
            for (long long i = std::max(j - 10, 0LL); i <= j + 3; ++i, ++terms)
                sum += out.onsetCurve[static_cast<std::size_t>(i)];
            if (v > sum / terms + 0.06 && j - last > 2) {
                out.onsetTimes.push_back(static_cast<double>(j) / 100.0);
                last = j;
            }
        }
    }
    out.onsetsPerS = static_cast<double>(out.onsetTimes.size()) / std::max(out.seconds, 1e-9);

    estimateTempo(out.onsetCurve, out);
}

}  // namespace

void accumulateTrendResiduals(std::vector<double>& centroids, std::vector<double>& levels, double& centroidResiduals,
                              double& levelResiduals, std::size_t& count) {
    auto residuals = [](const std::vector<double>& y) {
        const std::size_t n = y.size();
        const double centre = (static_cast<double>(n) - 1.0) / 2.0;
        double mean = 0;
        for (double v : y) mean += v;
        mean /= static_cast<double>(n);
        double num = 0, den = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double di = static_cast<double>(i) - centre;
            num += di * (y[i] - mean);
            den += di * di;
        }
        const double slope = den != 0 ? num / den : 0.0;
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double e = y[i] - (mean + slope * (static_cast<double>(i) - centre));
            sum += e * e;
        }
        return sum;
    };
    if (centroids.size() >= 10) {
        centroidResiduals += residuals(centroids);
        levelResiduals += residuals(levels);
        count += centroids.size();
    }
    centroids.clear();
    levels.clear();
}

void RunningEnergy::want(std::vector<long long> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    wanted_ = std::move(positions);
    wantedEnergy_.clear();
}

void RunningEnergy::take(std::size_t first, const double* energy, std::size_t count) {
    const std::size_t end = first + count;
    for (std::size_t at = kHop * onHop_.size(); at < end; at = kHop * onHop_.size())
        onHop_.push_back(energy[at - first]);
    for (std::size_t at = kHop * beforeHop_.size() - 1; beforeHop_.empty() || at < end;
         at = kHop * beforeHop_.size() - 1)
        beforeHop_.push_back(beforeHop_.empty() ? 0.0 : energy[at - first]);
    while (wantedEnergy_.size() < wanted_.size() && static_cast<std::size_t>(wanted_[wantedEnergy_.size()]) < end)
        wantedEnergy_.push_back(energy[static_cast<std::size_t>(wanted_[wantedEnergy_.size()]) - first]);
}

void RunningEnergy::finish(std::size_t n, double energy) {
    n_ = n;
    end_ = energy;
}

double RunningEnergy::at(long long i) const {
    if (i == static_cast<long long>(n_)) return end_;
    if (i >= 0 && i < static_cast<long long>(n_)) {
        const auto u = static_cast<std::size_t>(i);
        if (u % kHop == 0 && u / kHop < onHop_.size()) return onHop_[u / kHop];
        if (u % kHop == kHop - 1 && (u + 1) / kHop < beforeHop_.size()) return beforeHop_[(u + 1) / kHop];
        const auto it = std::lower_bound(wanted_.begin(), wanted_.end(), i);
        const auto k = static_cast<std::size_t>(it - wanted_.begin());
        if (it != wanted_.end() && *it == i && k < wantedEnergy_.size()) return wantedEnergy_[k];
    }
    throw std::logic_error("Running energy not kept at sample " + std::to_string(i));
}

void measureOnsets(const Measure& m, Features& out) { detectOnsets(m, out); }

void measureRhythm(const Measure& m, const Score& score, Features& out) {
    detectOnsets(m, out);

    const std::size_t n = m.n;
    const auto msCount = static_cast<long long>(n / 48);
    const std::vector<double>& env20 = m.envelope20;
    const std::vector<double>& env = out.envelope;

    const std::vector<double> noteOns = finiteTimes(score.noteOns);
    const std::vector<double> noteOffs = finiteTimes(score.noteOffs);
    const bool scored = !noteOns.empty();
    const std::vector<double>& refs = scored ? noteOns : out.onsetTimes;

    // The first reference time strictly after afterMs, as a limit in ms; msCount without one.
    // Ascending lists (detected onsets always are) are searched by bisection, so a long
    // recording with many hits stays linear; any other order keeps the first-in-list rule.
    const bool ascending = std::is_sorted(refs.begin(), refs.end());
    auto limitAfter = [&](long long afterMs) {
        const auto later = [&](double t) { return t * 1000.0 > static_cast<double>(afterMs); };
        const auto it = ascending ? std::partition_point(refs.begin(), refs.end(), [&](double t) { return !later(t); })
                                  : std::find_if(refs.begin(), refs.end(), later);
        return it == refs.end() ? msCount : std::min(truncIndex(*it, 1000.0), msCount);
    };

    std::vector<double> attacks, decays20, decays40, decays60;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const long long o = truncIndex(refs[i], 1000.0);
        long long from = 0, to = 0;
        if (scored) {
            const long long w =
                i + 1 < refs.size() ? std::min(truncIndex(refs[i + 1], 1000.0) - o - 1, 1000LL) : 1000LL;
            from = o;
            to = o + w;
        } else {
            from = o - 10;
            to = o + 60;
        }
        from = std::max(from, 0LL);
        if (from >= msCount) continue;
        to = std::min(to, msCount - 1);
        if (to < from) continue;
        long long pk = from;
        for (long long k = from; k <= to; ++k)
            if (env[static_cast<std::size_t>(k)] > env[static_cast<std::size_t>(pk)]) pk = k;
        const double p = env[static_cast<std::size_t>(pk)];
        const long long lo = std::max(o - 30, 0LL);
        double floorValue = p;
        for (long long k = lo; k <= pk; ++k) floorValue = std::min(floorValue, env[static_cast<std::size_t>(k)]);
        if (!(p > 0) || p < 2.0 * floorValue) continue;

        long long t10 = lo;
        for (long long k = pk; k >= lo; --k)
            if (env[static_cast<std::size_t>(k)] <= floorValue + 0.1 * (p - floorValue)) {
                t10 = k;
                break;
            }
        long long t90 = t10;
        for (long long k = pk; k >= t10; --k)
            if (env[static_cast<std::size_t>(k)] <= floorValue + 0.9 * (p - floorValue)) {
                t90 = k;
                break;
            }
        attacks.push_back(static_cast<double>(t90 - t10 + 1));

        long long pk2 = pk;
        for (long long k = pk; k < std::min(pk + 40, msCount); ++k)
            if (env20[static_cast<std::size_t>(k)] > env20[static_cast<std::size_t>(pk2)]) pk2 = k;
        const double d = env20[static_cast<std::size_t>(pk2)];
        for (long long u = pk2; u < std::min(pk2 + 1500, msCount); ++u)
            if (env20[static_cast<std::size_t>(u)] <= 0.1 * d) {
                decays20.push_back(static_cast<double>(u - pk));
                break;
            }
        const long long limit = limitAfter(pk + 30);
        for (long long u = pk2; u < limit; ++u) {
            if (env20[static_cast<std::size_t>(u)] > 0.01 * d) continue;
            decays40.push_back(static_cast<double>(u - pk));
            for (long long v = u; v < limit; ++v)
                if (env20[static_cast<std::size_t>(v)] <= 0.001 * d) {
                    decays60.push_back(static_cast<double>(v - pk));
                    break;
                }
            break;
        }
    }
    out.attackMs = medianOf(attacks);
    out.measuredHits = static_cast<std::int32_t>(attacks.size());
    out.decayMs = medianOf(decays20);
    out.decay40Ms = medianOf(decays40);
    out.measuredDecays = static_cast<std::int32_t>(decays40.size());
    out.decay60Ms = medianOf(decays60);

    std::vector<double> tails40, tails60;
    for (double t : noteOffs) {
        const long long o = truncIndex(t, 1000.0);
        if (o < 20 || o >= msCount) continue;
        const long long s = truncIndex(t, 48000.0);
        const long long a = std::max(s - 960, 0LL);
        const long long b = std::min(s, static_cast<long long>(n));
        if (b <= a) continue;
        const double meanSquare = (m.running.at(b) - m.running.at(a)) / static_cast<double>(b - a);
        if (!(meanSquare > 0)) continue;
        const double level = std::sqrt(meanSquare);
        const long long limit = limitAfter(o + 10);
        if (limit <= o) continue;
        for (long long u = o; u < limit; ++u) {
            if (env20[static_cast<std::size_t>(u)] > 0.01 * level) continue;
            tails40.push_back(static_cast<double>(u - o));
            for (long long v = u; v < limit; ++v)
                if (env20[static_cast<std::size_t>(v)] <= 0.001 * level) {
                    tails60.push_back(static_cast<double>(v - o));
                    break;
                }
            break;
        }
    }
    out.tail40Ms = medianOf(tails40);
    out.measuredTails = static_cast<std::int32_t>(tails40.size());
    out.tail60Ms = medianOf(tails60);

    // Onset share and late energy from the running energy of mid.
    const auto total = static_cast<long long>(n);
    auto energyAt = [&](long long i) { return m.running.at(i); };
    auto sampleOf = [&](double t) { return std::clamp(truncIndex(t, 48000.0), 0LL, total); };
    std::vector<double> shares, late;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const long long s = sampleOf(refs[i]);
        const long long a = std::min(s + 480, total);
        const long long b = std::min(s + 3840, total);
        const double whole = energyAt(b) - energyAt(s);
        if (s + 480 < b && whole > 1e-12) shares.push_back(dB((energyAt(a) - energyAt(s)) / whole));

        const long long early = std::min(s + 7200, total);
        const long long next = i + 1 < refs.size() ? sampleOf(refs[i + 1]) : total;
        const long long end = std::min(s + 144000, next);
        const double earlyEnergy = energyAt(early) - energyAt(s);
        if (early < end && earlyEnergy > 1e-12) late.push_back(dB((energyAt(end) - energyAt(early)) / earlyEnergy));
    }
    out.onsetShareDb = shares.empty() ? -120.0 : medianOf(shares);
    out.lateEnergyDb = late.empty() ? -120.0 : medianOf(late);

    // Motion on held sound.
    float maxLevel = -1e30f;
    for (float v : out.frameLevelDb) maxLevel = std::max(maxLevel, v);
    std::vector<double> centroids, levels;
    double centroidResiduals = 0, levelResiduals = 0, fluxSum = 0;
    std::size_t count = 0, fluxCount = 0;
    std::size_t onIndex = 0, offIndex = 0;  // references and note-offs at or before the frame
    for (std::size_t f = 0; f < m.frames; ++f) {
        const double fd = static_cast<double>(f);
        while (onIndex < refs.size() && 100.0 * refs[onIndex] <= fd) ++onIndex;
        while (offIndex < noteOffs.size() && 100.0 * noteOffs[offIndex] <= fd) ++offIndex;
        bool held = false;
        double sinceOnset = 0;
        if (onIndex > 0) {
            const double tOn = refs[onIndex - 1];
            held = !(offIndex > 0 && noteOffs[offIndex - 1] >= tOn);
            sinceOnset = fd / 100.0 - tOn;
        } else {
            held = offIndex == 0;
            sinceOnset = fd / 100.0;
        }
        const bool measured = held && 480 * f >= 1024 && 480 * f + 1024 <= n && m.active[f] && sinceOnset >= 0.25 &&
                              out.frameLevelDb[f] > maxLevel - 30.0f && out.frameCentroidHz[f] > 0;
        if (!measured) {
            accumulateTrendResiduals(centroids, levels, centroidResiduals, levelResiduals, count);
            continue;
        }
        if (!centroids.empty()) {
            const auto& mel = out.frameMelDb[f];
            const auto& previous = out.frameMelDb[f - 1];
            const float top = *std::max_element(mel.begin(), mel.end());
            double sum = 0;
            int bands = 0;
            for (std::size_t b = 0; b < kMelBands; ++b)
                if (mel[b] > top - 60.0f) {
                    sum += std::fabs(static_cast<double>(mel[b]) - previous[b]);
                    ++bands;
                }
            if (bands > 0) {
                fluxSum += sum / bands;
                ++fluxCount;
            }
        }
        centroids.push_back(std::log2(static_cast<double>(out.frameCentroidHz[f])));
        levels.push_back(out.frameLevelDb[f]);
    }
    accumulateTrendResiduals(centroids, levels, centroidResiduals, levelResiduals, count);
    if (count > 0) {
        out.centroidVariationOct = std::sqrt(centroidResiduals / static_cast<double>(count));
        out.levelVariationDb = std::sqrt(levelResiduals / static_cast<double>(count));
    }
    out.fluxDb = fluxCount > 0 ? fluxSum / static_cast<double>(fluxCount) : 0.0;
    out.heldS = static_cast<double>(count) / 100.0;
}

}  // namespace kelvo::analysis
