// The Track filter and output stage of four voices at once. Each lane takes the steps one voice's
// frame takes, in its order, with selects where a frame branches, so every lane's values have the
// bits the voice's frame alone would give.
#include "engine/voice_filter.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp.h"
#include "engine/voice_render.h"
#include "model/project.h"

namespace kelvo {

FilterCoefs filterCoefsOf(const Voice& v) {
    return {.G = v.ladderG,
            .K = v.ladderK,
            .norm = v.ladderNorm,
            .out = v.ladderOut,
            .W = {v.ladderW[0], v.ladderW[1], v.ladderW[2], v.ladderW[3]},
            .A1 = v.filterA1,
            .A2 = v.filterA2,
            .A3 = v.filterA3,
            .svfK = v.filterK};
}

namespace {

using dsp::Four;
using dsp::FourInts;
using dsp::select4;

// --- One voice, frame by frame ---

using dsp::flush;

// The Track filter on the mid (with drive) or the side (without).
[[gnu::always_inline]] inline float svf(const FilterCoefs& v, std::array<float, 2>& state, FilterType type, float x) {
    const float z3 = x - state[1];
    const float z1 = v.A1 * state[0] + v.A2 * z3;
    const float z2 = state[1] + v.A2 * state[0] + v.A3 * z3;
    state[0] = flush(2.0f * z1 - state[0]);
    state[1] = flush(2.0f * z2 - state[1]);
    switch (type) {
        case FilterType::LOWPASS: return z2;
        case FilterType::HIGHPASS: return x - v.svfK * z1 - z2;
        case FilterType::BANDPASS: return v.svfK * z1;
        default: return x - v.svfK * z1;  // NOTCH, and any stored value above it
    }
}

[[gnu::always_inline]] inline float ladder(const FilterCoefs& v, std::array<float, 4>& st, float x, float drive) {
    const float G = v.G, K = v.K;
    const float S = v.W[0] * st[0] + v.W[1] * st[1] + v.W[2] * st[2] + v.W[3] * st[3];
    float u = (x * (3.0f * drive + 1.0f) - K * S) * v.norm;
    u = voiceSat(std::clamp(u, -4.5f, 4.5f));
    float y = u;
    for (float& s : st) {
        const float out = s + G * (y - s);
        s = flush(2.0f * out - s);
        y = out;
    }
    return v.out * y / (1.5f * drive + 1.0f);
}

// The Track filter's memory, in locals over a voice's frames.
struct FilterMemory {
    std::array<float, 2> svfMid, svfSide;
    std::array<float, 4> ladderMid, ladderSide;
    float ladderSideOut;
};

FilterMemory filterMemoryOf(const Voice& v) {
    return {.svfMid = v.svfMid,
            .svfSide = v.svfSide,
            .ladderMid = v.ladderMid,
            .ladderSide = v.ladderSide,
            .ladderSideOut = v.ladderSideOut};
}

void keepFilterMemory(Voice& v, const FilterMemory& f) {
    v.svfMid = f.svfMid;
    v.svfSide = f.svfSide;
    v.ladderMid = f.ladderMid;
    v.ladderSide = f.ladderSide;
    v.ladderSideOut = f.ladderSideOut;
}

// The frame's filter and output stage, from its feed. Reads of the voice only what no frame moves.
[[gnu::always_inline]] inline void frameThrough(const Voice& v, const FilterCoefs& k, FilterType filter, float drive,
                                                bool velocityAmp, FilterMemory& fm, const FrameFeed& in, float& mid,
                                                float& side) {
    float m = in.mid, sd = in.side;
    if (filter == FilterType::LADDER) {
        m = ladder(k, fm.ladderMid, m, drive);
        if (sd != 0 || fm.ladderSideOut != 0) {
            fm.ladderSideOut = ladder(k, fm.ladderSide, sd, 0);
            sd = fm.ladderSideOut;
        }
    } else {
        if (drive > 0) m = voiceSat(std::clamp(m * (4.0f * drive + 1.0f), -4.5f, 4.5f)) / (1.5f * drive + 1.0f);
        m = svf(k, fm.svfMid, filter, m);
        sd = svf(k, fm.svfSide, filter, sd);
    }

    m *= in.amp;
    sd *= in.amp;
    if (velocityAmp) {
        m *= in.scale;
        sd *= in.scale;
    }
    if (in.clicks) m += in.click;
    if (in.gain != 1) {
        m *= in.gain;
        sd *= in.gain;
    }
    if (v.unisonGain != 1) {
        m *= v.unisonGain;
        sd *= v.unisonGain;
    }
    if (in.pan != 0) sd += m * std::clamp(in.pan, -1.0f, 1.0f) * -0.85f;

    if (in.fade > 0) {
        const float cf = in.fade;
        m = (1.0f - cf) * m + cf * v.midResidual;
        sd = (1.0f - cf) * sd + cf * v.sideResidual;
    }

    if (!std::isfinite(m) || !std::isfinite(sd)) {
        // A kernel that blew up starts its filters afresh instead of poisoning the track.
        fm.svfMid = fm.svfSide = {};
        fm.ladderMid = fm.ladderSide = {};
        fm.ladderSideOut = 0;
        m = sd = 0;
    }
    mid = m;
    side = sd;
}

// A lone run: a group of four would take as long for its one voice.
void filterAlone(const FilterRun& run) {
    Voice& v = *run.voice;
    FilterMemory fm = filterMemoryOf(v);
    const FilterType filter = FilterType(run.filter);
    for (int k = run.first; k < run.fed; ++k) {
        frameThrough(v, run.coefs[run.set[std::size_t(k)]], filter, run.drive, run.velocityAmp, fm, run.feedAt(k),
                     run.mid[k], run.side[k]);
    }
    keepFilterMemory(v, fm);
    // An ended voice's last outputs stay the 0 its end left.
    if (v.active && run.fed > run.first) {
        v.mid = run.mid[run.fed - 1];
        v.side = run.side[run.fed - 1];
    }
}

// --- Four voices side by side ---

Four abs4(Four x) { return (Four)((FourInts)x & 0x7fffffff); }
using dsp::flush4;
Four sat4(Four x) { return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f); }
FourInts finite4(Four x) { return abs4(x) <= std::numeric_limits<float>::max(); }
bool anyLane(FourInts mask) { return _mm_movemask_ps(__m128(mask)) != 0; }

// Four rows in, four columns out.
void transpose(Four& a, Four& b, Four& c, Four& d) {
    const Four t0 = __builtin_shuffle(a, b, FourInts{0, 4, 1, 5});
    const Four t1 = __builtin_shuffle(a, b, FourInts{2, 6, 3, 7});
    const Four t2 = __builtin_shuffle(c, d, FourInts{0, 4, 1, 5});
    const Four t3 = __builtin_shuffle(c, d, FourInts{2, 6, 3, 7});
    a = __builtin_shuffle(t0, t2, FourInts{0, 1, 4, 5});
    b = __builtin_shuffle(t0, t2, FourInts{2, 3, 6, 7});
    c = __builtin_shuffle(t1, t3, FourInts{0, 1, 4, 5});
    d = __builtin_shuffle(t1, t3, FourInts{2, 3, 6, 7});
}

// Frames b .. b + 3 of one field of four runs, as four frames of four lanes.
template <typename Field>
std::array<Four, 4> columns(const std::array<const FilterRun*, 4>& r, int b, Field field) {
    std::array<Four, 4> v;
    for (int l = 0; l < 4; ++l) __builtin_memcpy(&v[std::size_t(l)], ((*r[std::size_t(l)]).*field).data() + b, 16);
    transpose(v[0], v[1], v[2], v[3]);
    return v;
}

Four lanesOf(const std::array<float, 4>& a) { return dsp::load4(a.data()); }

// The lanes' coefficients, gathered again where a lane's frame takes another set.
struct LaneCoefs {
    std::array<std::array<float, 4>, 12> f{};  // by field, then lane
    Four G{}, K{}, norm{}, out{}, W0{}, W1{}, W2{}, W3{}, A1{}, A2{}, A3{}, svfK{};

    void take(int l, const FilterCoefs& c) {
        const float v[12] = {c.G, c.K, c.norm, c.out, c.W[0], c.W[1], c.W[2], c.W[3], c.A1, c.A2, c.A3, c.svfK};
        for (int i = 0; i < 12; ++i) f[std::size_t(i)][std::size_t(l)] = v[i];
    }
    void load() {
        G = lanesOf(f[0]);
        K = lanesOf(f[1]);
        norm = lanesOf(f[2]);
        out = lanesOf(f[3]);
        W0 = lanesOf(f[4]);
        W1 = lanesOf(f[5]);
        W2 = lanesOf(f[6]);
        W3 = lanesOf(f[7]);
        A1 = lanesOf(f[8]);
        A2 = lanesOf(f[9]);
        A3 = lanesOf(f[10]);
        svfK = lanesOf(f[11]);
    }
};

[[gnu::always_inline]] inline Four ladder4(const LaneCoefs& c, std::array<Four, 4>& st, Four x, Four drive, FourInts live) {
    const Four S = c.W0 * st[0] + c.W1 * st[1] + c.W2 * st[2] + c.W3 * st[3];
    Four u = (x * (3.0f * drive + 1.0f) - c.K * S) * c.norm;
    u = sat4(dsp::clamp4(u, -4.5f, 4.5f));
    Four y = u;
    for (Four& s : st) {
        const Four out = s + c.G * (y - s);
        s = select4(live, flush4(2.0f * out - s), s);
        y = out;
    }
    return c.out * y / (1.5f * drive + 1.0f);
}

[[gnu::always_inline]] inline Four svf4(const LaneCoefs& c, std::array<Four, 2>& st, FourInts type, Four x, FourInts live) {
    const Four z3 = x - st[1];
    const Four z1 = c.A1 * st[0] + c.A2 * z3;
    const Four z2 = st[1] + c.A2 * st[0] + c.A3 * z3;
    st[0] = select4(live, flush4(2.0f * z1 - st[0]), st[0]);
    st[1] = select4(live, flush4(2.0f * z2 - st[1]), st[1]);
    const Four notch = x - c.svfK * z1;
    return select4(type == std::int32_t(FilterType::LOWPASS), z2,
                   select4(type == std::int32_t(FilterType::HIGHPASS), x - c.svfK * z1 - z2,
                           select4(type == std::int32_t(FilterType::BANDPASS), c.svfK * z1, notch)));
}

}  // namespace

void filterFrame(Voice& v, const FilterCoefs& k, FilterType filter, float drive, bool velocityAmp, const FrameFeed& in,
                 float& mid, float& side) {
    FilterMemory fm = filterMemoryOf(v);
    frameThrough(v, k, filter, drive, velocityAmp, fm, in, mid, side);
    keepFilterMemory(v, fm);
    v.mid = mid;
    v.side = side;
}

void filterRuns(FilterRun* const* given, int count) {
    if (count == 1) {
        filterAlone(*given[0]);
        return;
    }
    // Empty lanes run a run with no frames.
    static const FilterRun idle{};
    std::array<const FilterRun*, 4> r{&idle, &idle, &idle, &idle};
    for (int l = 0; l < count; ++l) r[std::size_t(l)] = given[l];
    const bool ladder = r[0]->ladder;

    std::array<float, 4> drive{}, unisonGain{}, midResidual{}, sideResidual{};
    std::array<std::int32_t, 4> type{}, velocityAmp{}, first{}, fed{};
    std::array<std::array<float, 4>, 4> ladMid{}, ladSide{};
    std::array<std::array<float, 4>, 2> svfMid{}, svfSide{};
    std::array<float, 4> sideOut{};
    int begin = kFilterRunFrames, end = 0;
    for (int l = 0; l < count; ++l) {
        const FilterRun& run = *r[std::size_t(l)];
        const Voice& v = *run.voice;
        drive[l] = run.drive;
        unisonGain[l] = v.unisonGain;
        midResidual[l] = v.midResidual;
        sideResidual[l] = v.sideResidual;
        type[l] = run.filter;
        velocityAmp[l] = run.velocityAmp ? -1 : 0;
        first[l] = run.first;
        fed[l] = run.fed;
        for (int i = 0; i < 4; ++i) {
            ladMid[i][l] = v.ladderMid[i];
            ladSide[i][l] = v.ladderSide[i];
        }
        for (int i = 0; i < 2; ++i) {
            svfMid[i][l] = v.svfMid[i];
            svfSide[i][l] = v.svfSide[i];
        }
        sideOut[l] = v.ladderSideOut;
        begin = std::min(begin, run.first);
        end = std::max(end, run.fed);
    }
    const Four driveL = lanesOf(drive), gainU = lanesOf(unisonGain);
    const Four resMid = lanesOf(midResidual), resSide = lanesOf(sideResidual);
    FourInts typeL, velL, firstL, fedL;
    __builtin_memcpy(&typeL, type.data(), 16);
    __builtin_memcpy(&velL, velocityAmp.data(), 16);
    __builtin_memcpy(&firstL, first.data(), 16);
    __builtin_memcpy(&fedL, fed.data(), 16);
    const FourInts unisonOn = gainU != 1.0f;
    std::array<Four, 4> lm, ls;
    for (int i = 0; i < 4; ++i) {
        lm[std::size_t(i)] = lanesOf(ladMid[std::size_t(i)]);
        ls[std::size_t(i)] = lanesOf(ladSide[std::size_t(i)]);
    }
    std::array<Four, 2> sm{lanesOf(svfMid[0]), lanesOf(svfMid[1])}, ss{lanesOf(svfSide[0]), lanesOf(svfSide[1])};
    Four so = lanesOf(sideOut);
    const Four zero{};

    LaneCoefs c;
    std::uint32_t changes = 0;  // frames where some lane takes another coefficient set
    // Each lane's first frame takes its set whatever came before it.
    std::array<std::uint32_t, 4> takes{};
    for (int l = 0; l < count; ++l) {
        const FilterRun& run = *r[std::size_t(l)];
        if (run.first < run.fed) takes[std::size_t(l)] = run.setChanges | (std::uint32_t(1) << run.first);
        changes |= takes[std::size_t(l)];
    }

    for (int b = begin & ~3; b < end; b += 4) {
        const auto mid = columns(r, b, &FilterRun::feedMid);
        const auto side = columns(r, b, &FilterRun::feedSide);
        const auto amp = columns(r, b, &FilterRun::amp);
        const auto scale = columns(r, b, &FilterRun::scale);
        const auto click = columns(r, b, &FilterRun::click);
        const auto gain = columns(r, b, &FilterRun::gain);
        const auto pan = columns(r, b, &FilterRun::pan);
        const auto fade = columns(r, b, &FilterRun::fade);
        std::array<Four, 4> clicks;
        for (int l = 0; l < 4; ++l) __builtin_memcpy(&clicks[std::size_t(l)], r[std::size_t(l)]->clicks.data() + b, 16);
        transpose(clicks[0], clicks[1], clicks[2], clicks[3]);
        std::array<Four, 4> outMid, outSide;
        for (int j = 0; j < 4; ++j) {
            const int k = b + j;
            const FourInts live = (firstL <= k) & (k < fedL);
            if ((changes >> k) & 1) {
                for (int l = 0; l < 4; ++l) {
                    const FilterRun& run = *r[std::size_t(l)];
                    if (((takes[std::size_t(l)] >> k) & 1) == 0 || k < run.first || k >= run.fed) continue;
                    c.take(l, run.coefs[run.set[std::size_t(k)]]);
                }
                c.load();
            }

            Four m = mid[std::size_t(j)], sd = side[std::size_t(j)];
            if (ladder) {
                m = ladder4(c, lm, m, driveL, live);
                const FourInts sides = live & ((sd != 0.0f) | (so != 0.0f));
                if (anyLane(sides)) {
                    const Four filtered = ladder4(c, ls, sd, zero, sides);
                    so = select4(sides, filtered, so);
                    sd = select4(sides, filtered, sd);
                }
            } else {
                const FourInts driven = driveL > 0.0f;
                const Four x = dsp::clamp4(m * (4.0f * driveL + 1.0f), -4.5f, 4.5f);
                m = select4(driven, sat4(x) / (1.5f * driveL + 1.0f), m);
                m = svf4(c, sm, typeL, m, live);
                sd = svf4(c, ss, typeL, sd, live);
            }
            const Four a = amp[std::size_t(j)];
            m *= a;
            sd *= a;
            const Four sc = scale[std::size_t(j)];
            m = select4(velL, m * sc, m);
            sd = select4(velL, sd * sc, sd);
            m = select4((FourInts)clicks[std::size_t(j)], m + click[std::size_t(j)], m);
            const Four g = gain[std::size_t(j)];
            const FourInts gained = g != 1.0f;
            m = select4(gained, m * g, m);
            sd = select4(gained, sd * g, sd);
            m = select4(unisonOn, m * gainU, m);
            sd = select4(unisonOn, sd * gainU, sd);
            const Four p = pan[std::size_t(j)];
            sd = select4(p != 0.0f, sd + m * dsp::clamp4(p, -1.0f, 1.0f) * -0.85f, sd);
            const Four cf = fade[std::size_t(j)];
            const FourInts fading = cf > 0.0f;
            m = select4(fading, (1.0f - cf) * m + cf * resMid, m);
            sd = select4(fading, (1.0f - cf) * sd + cf * resSide, sd);

            // A kernel that blew up starts its filters afresh instead of poisoning the track.
            const FourInts blown = live & ~(finite4(m) & finite4(sd));
            if (anyLane(blown)) {
                for (Four& s : lm) s = select4(blown, zero, s);
                for (Four& s : ls) s = select4(blown, zero, s);
                for (Four& s : sm) s = select4(blown, zero, s);
                for (Four& s : ss) s = select4(blown, zero, s);
                so = select4(blown, zero, so);
                m = select4(blown, zero, m);
                sd = select4(blown, zero, sd);
            }

            outMid[std::size_t(j)] = m;
            outSide[std::size_t(j)] = sd;
        }
        transpose(outMid[0], outMid[1], outMid[2], outMid[3]);
        transpose(outSide[0], outSide[1], outSide[2], outSide[3]);
        for (int l = 0; l < count; ++l) {
            const FilterRun& run = *given[l];
            const float* om = reinterpret_cast<const float*>(&outMid[std::size_t(l)]);
            const float* os = reinterpret_cast<const float*>(&outSide[std::size_t(l)]);
            for (int j = 0; j < 4; ++j) {
                const int k = b + j;
                if (k < run.first || k >= run.fed) continue;
                run.mid[k] = om[j];
                run.side[k] = os[j];
            }
        }
    }

    std::array<std::array<float, 4>, 4> m4, s4;
    for (int i = 0; i < 4; ++i) {
        __builtin_memcpy(m4[std::size_t(i)].data(), &lm[std::size_t(i)], 16);
        __builtin_memcpy(s4[std::size_t(i)].data(), &ls[std::size_t(i)], 16);
    }
    float svf0[2][4], svf1[2][4], sideLast[4];
    for (int i = 0; i < 2; ++i) {
        __builtin_memcpy(svf0[i], &sm[std::size_t(i)], 16);
        __builtin_memcpy(svf1[i], &ss[std::size_t(i)], 16);
    }
    __builtin_memcpy(sideLast, &so, 16);
    for (int l = 0; l < count; ++l) {
        const FilterRun& run = *given[l];
        Voice& v = *run.voice;
        for (int i = 0; i < 4; ++i) {
            v.ladderMid[std::size_t(i)] = m4[std::size_t(i)][std::size_t(l)];
            v.ladderSide[std::size_t(i)] = s4[std::size_t(i)][std::size_t(l)];
        }
        for (int i = 0; i < 2; ++i) {
            v.svfMid[std::size_t(i)] = svf0[i][l];
            v.svfSide[std::size_t(i)] = svf1[i][l];
        }
        v.ladderSideOut = sideLast[l];
        // An ended voice's last outputs stay the 0 its end left.
        if (v.active && run.fed > run.first) {
            v.mid = run.mid[run.fed - 1];
            v.side = run.side[run.fed - 1];
        }
    }
}

void ParkedFilters::filterAll() {
    std::array<FilterRun*, 4> group{};
    for (const bool ladder : {true, false}) {
        int n = 0;
        for (int i = 0; i < count; ++i) {
            FilterRun& run = runs[std::size_t(i)];
            if (run.ladder != ladder) continue;
            group[std::size_t(n++)] = &run;
            if (n == 4) {
                filterRuns(group.data(), n);
                n = 0;
            }
        }
        if (n > 0) filterRuns(group.data(), n);
    }
    count = 0;
}

}  // namespace kelvo
