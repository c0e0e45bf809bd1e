// The MACHINE engine: six resonant modes in stereo pairs, struck and scraped.
#include "engine/engine_machine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/kind_input.h"
#include "engine/oscillator_lanes.h"

namespace kelvo {
namespace {

// The set-up's inputs taken as values: a sample builds no input record for it.
[[gnu::noinline]] void refresh(MachineState& st, float hz, float e1, float e4, float rate) {
    const float f = std::isfinite(hz) ? std::clamp(hz, 0.0f, 0.5f * rate) : 0.0f;
    const float c = std::clamp(e1, 0.0f, 1.0f);
    const float d = 0.035f * std::clamp(e4, 0.0f, 1.0f);
    if (osc::same(f, st.setUpHz) && osc::same(c, st.setUpMetal) && osc::same(d, st.setUpSpread) && rate == st.setUpRate)
        return;
    st.setUpHz = f;
    st.setUpMetal = c;
    st.setUpSpread = d;
    st.setUpRate = rate;
    constexpr std::array<float, 6> detune{-1.0f, 1.3f, -1.6f, 1.9f, -2.2f, 2.5f};
    constexpr std::array<float, 6> weight{1.0f, 0.8f, 0.7f, 0.55f, 0.45f, 0.35f};
    const float damping = 1 / (260 * c * c + 2.5f);  // METAL rings longer
    const float edge = 0.45f * rate;
    const float metal = 0.65f * c + 0.35f;
    for (std::size_t i = 0; i < 6; ++i) {
        for (std::size_t side = 0; side < 2; ++side) {
            const float hz = f * kMachineRatios[i] * (side == 0 ? 1.0f : 1 + detune[i] * d);
            const std::size_t r = 2 * i + side;
            st.modeHz[r] = hz;
            // Modes at or past 0.45 x rate fade to silence instead of folding back.
            float gain = std::clamp((edge - hz) / (0.15f * edge), 0.0f, 1.0f);
            if (i > 0) gain *= weight[i] * metal;
            st.modeGain[r] = gain * damping;
            dsp::Svf mode;
            mode.design(std::clamp(hz, 1.0f, edge), rate, damping);
            st.modes.a1[r] = mode.a1;
            st.modes.a2[r] = mode.a2;
            st.modes.a3[r] = mode.a3;
        }
    }
    st.scale = std::sqrt(rate * (260 * c * c + 2.5f) / (dsp::kPi * std::max(f, 20.0f))) * 0.35f;
}

// The grain clock's step and the grain envelope's fade per sample at the state's grain rate.
void grainSteps(MachineState& st, float rate) {
    if (osc::same(st.grainRate, st.grainFor) && rate == st.grainRateFor) return;
    st.grainFor = st.grainRate;
    st.grainRateFor = rate;
    st.grainStep = st.grainRate / rate;
    st.grainKeep = 1 - std::min(5 * st.grainRate / rate, 1.0f);
}

// The bounded E1..E4 and the factors that follow them and Q alone, made again only where a raw
// one's bits moved.
[[gnu::noinline]] void makeKnobs(MachineState& st, const OscillatorInput& raw) {
    const auto [engine, velocityBrightness] = makeBoundedKnobs(st, raw);
    const float e3 = engine[2];
    st.follow = 0.96f * e3 * e3 + 0.04f;
    st.strikeLevel = velocityBrightness * (0.9f * e3 + 0.55f) * 6.4f;
    st.bodyLevel = 0.12f * e3;
}


// A sample, inlined into each encoding's own function below. Held: the caller found that none of
// the rate, the set-up's count, the grain and the strike's decay asks for its steps (see
// machineHeld), so the sample holds no calls; nor do the knobs and Q ask for their values.
template <bool Held = false>
[[gnu::always_inline]] inline float machineSample(MachineState& st, const OscillatorInput& raw, std::uint32_t& noise,
                                                  float& side) {
    // The engine values and Q bounded with their factors.
    if (!Held && !knobsHeld(st, raw)) makeKnobs(st, raw);
    const dsp::Four engine = dsp::load4(st.knobs.data());
    // The bounded rate is kept for the raw one it came from; the frequency, read only by the set-up
    // and a new grain, is bounded where they read it.
    if (!Held && !(raw.rate == st.rawRate)) {
        st.rawRate = raw.rate;
        st.rate = dsp::coreRate(raw.rate);
        // The steps made for the rate: the grain's again now, the strike's at its test below.
        grainSteps(st, st.rate);
        st.strikeFor = std::numeric_limits<float>::quiet_NaN();
    }
    const float rate = st.rate;
    const auto frequency = [&] { return dsp::bounded(readAlone(raw.frequency), 0, 1e6f); };
    if (st.refresh <= 0) {
        // A held sample's set-up would find the inputs it last read (see machineHeld): only the
        // count starts again.
        if (!Held) {
            st.refreshedHz = readAlone(raw.frequency);
            st.refreshedE1 = engine[0];
            st.refreshedE4 = engine[3];
            st.refreshedRate = rate;
            refresh(st, frequency(), engine[0], engine[3], rate);
        }
        st.refresh = 16;
    }
    --st.refresh;

    const float e2 = engine[1], e3 = engine[2];
    const float e4 = engine[3];  // bounded to 0..1 already

    // Scraping: grains at a rate that follows the pitch and the scrape amount.
    const auto nextGrainRate = [&](float x) {
        return std::max(frequency() * (0.45f * e2 * e2 + 0.025f) * (1 + 0.35f * x), 0.5f);
    };
    // The grain rate moves only here and at a new grain, the rate only above: the steps are made
    // again there and nowhere else.
    if (!Held && st.grainRate <= 0) {
        st.grainRate = nextGrainRate(0);
        grainSteps(st, rate);
    }
    st.grainClock += st.grainStep;
    if (!Held && st.grainClock > 1) {
        st.grainClock -= std::floor(st.grainClock);
        const float x = osc::white(noise);
        st.grainLevel = 0.45f + 0.55f * std::fabs(x);
        st.grainEnvelope = 1;
        st.grainRate = nextGrainRate(x);
        grainSteps(st, rate);
    }
    st.grainEnvelope = dsp::flush(st.grainEnvelope * st.grainKeep);
    if (!Held && !osc::same(e3, st.strikeFor)) {
        st.strikeFor = e3;
        st.strikeKeep = 1 - std::min((900 * e3 + 160) / rate, 1.0f);
    }
    st.strike = dsp::flush(st.strike * st.strikeKeep);

    const float w1 = osc::white(noise);
    const float w2 = osc::white(noise);
    const std::array<float, 2> white{w1, w1 + e4 * (w2 - w1)};
    const float follow = st.follow;
    const float strikeTerm = st.strikeLevel * st.strike;
    const float scrape = e2 * (1.3f * st.grainLevel * st.grainEnvelope + 0.22f);

    std::array<float, 2> x{};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        float& low = st.noiseMemory[ch];
        low = dsp::flush(low + (white[ch] - low) * follow);
        x[ch] = low * strikeTerm + white[ch] * scrape;
    }
    // dsp::Svf::tick's band-pass for all twelve at once (the low-pass only feeds the memory).
    std::array<float, 12> bp;
    MachineState::Modes& md = st.modes;
    std::array<float, 12> excite;  // each mode's input, so the ticks read one unbroken row
    for (std::size_t r = 0; r < 12; ++r) excite[r] = x[r % 2];
    for (std::size_t r = 0; r < 12; ++r) {
        const float t = excite[r] - md.s2[r];
        const float band = md.a1[r] * md.s1[r] + md.a2[r] * t;
        const float lp = md.s2[r] + md.a2[r] * md.s1[r] + md.a3[r] * t;
        md.s1[r] = dsp::flush(2.0f * band - md.s1[r]);
        md.s2[r] = dsp::flush(2.0f * lp - md.s2[r]);
        bp[r] = band;
    }
    // Each side's sum in mode order, both sides at once: lanes 0 and 1 of a row of four take the
    // modes' pairs in turn, the upper pair moved down (lanes 2 and 3 are left unread).
    dsp::Four pairs = dsp::Four{} + dsp::load4(st.modeGain.data()) * dsp::load4(bp.data());
    for (std::size_t k = 0; k < 12; k += 4) {
        const dsp::Four part = dsp::load4(st.modeGain.data() + k) * dsp::load4(bp.data() + k);
        if (k > 0) pairs += part;
        pairs += __builtin_shufflevector(part, part, 2, 3, 2, 3);
    }
    const std::array<float, 2> sum{pairs[0], pairs[1]};
    std::array<float, 2> out{};
    for (std::size_t ch = 0; ch < 2; ++ch)
        out[ch] = dsp::softClip(st.bodyLevel * st.noiseMemory[ch] * strikeTerm + st.scale * sum[ch]);
    side = (out[0] - out[1]) * 0.5f;
    return (out[0] + out[1]) * 0.5f;
}

// The frames made ahead and not handed out taken back: the state as they found it, moved on by
// the frames handed out, each a held sample as it was made (a held sample reads no input; its
// noise starts where the first frame's did, and the voice's own is left where it is).
[[gnu::noinline]] void takeBack(MachineState& st) {
    const MachineState::Moved& from = st.aheadFrom;
    st.modes.s1 = from.s1;
    st.modes.s2 = from.s2;
    st.noiseMemory = from.noiseMemory;
    st.strike = from.strike;
    st.grainClock = from.grainClock;
    st.grainEnvelope = from.grainEnvelope;
    st.refresh = from.refresh;
    std::uint32_t noise = st.aheadNoise[0];
    const OscillatorInput unread;
    for (std::int32_t k = 0; k < st.aheadNext; ++k) {
        float side = 0;
        machineSample<true>(st, unread, noise, side);
    }
    st.aheadNext = MachineState::kAhead;
    st.heldFor = 0;
}

float machinePlain(MachineState& st, const OscillatorInput& raw, std::uint32_t& noise, float& side) {
    if (st.aheadNext < MachineState::kAhead) takeBack(st);
    const float m = machineSample(st, raw, noise, side);
    st.noiseAfter = noise;
    return m;
}

// Whether a sample takes none of the rare steps: the knobs and Q held, the raw rate held, no
// set-up due or one that would read the inputs the last one read (the same raw frequency, so the
// same bounded one; METAL and STEREO bounded, so never NaN; the same bounded rate), a grain rate
// made, no new grain (the clock's very step tested) and the strike's E3 held.
[[gnu::always_inline]] inline bool machineHeld(const MachineState& st, const OscillatorInput& raw) {
    const dsp::Four engine = dsp::load4(st.knobs.data());
    const auto setUpHeld = [&] {
        return dsp::sameBits(readAlone(raw.frequency), st.refreshedHz) && osc::same(engine[0], st.refreshedE1) &&
               dsp::sameBits(engine[3], st.refreshedE4) && st.rate == st.refreshedRate;
    };
    return knobsHeld(st, raw) && raw.rate == st.rawRate && (st.refresh > 0 || setUpHeld()) && st.grainRate > 0 &&
           !(st.grainClock + st.grainStep > 1) && osc::same(engine[2], st.strikeFor);
}

// The same operations in the three-operand encoding (no fused multiply-adds: the target adds
// none), so the same bits; the twelve resonators take one eight-lane and one four-lane row.
// A sample with a rare step goes out of line, so a held one saves no registers for calls.
[[gnu::target("avx2"), gnu::noinline]] float machineMovedEncoded(MachineState& st, const OscillatorInput& raw,
                                                                 std::uint32_t& noise, float& side) {
    return machineSample(st, raw, noise, side);
}

// The resonators' eight-lane rows.
namespace rows = osc::eight;

// Whether the next kAhead samples would all be held ones (the first is, by machineHeld): no new
// grain by the clock's steps taken one by one, and the set-ups due among them would find the
// inputs the last one read.
[[gnu::always_inline]] inline bool aheadFits(const MachineState& st, const OscillatorInput& raw) {
    const dsp::Four engine = dsp::load4(st.knobs.data());
    if (!(dsp::sameBits(readAlone(raw.frequency), st.refreshedHz) && osc::same(engine[0], st.refreshedE1) &&
          dsp::sameBits(engine[3], st.refreshedE4) && st.rate == st.refreshedRate))
        return false;
    float clock = st.grainClock;
    for (std::int32_t k = 0; k < MachineState::kAhead; ++k) {
        if (clock + st.grainStep > 1) return false;
        clock += st.grainStep;
    }
    return true;
}

// kAhead held samples made at once, their steps machineSample's in its order: the sixteen noise
// draws four lanes at a time, the twelve resonators in an eight-lane and a four-lane row kept in
// registers from frame to frame. The first is handed out.
[[gnu::target("avx2"), gnu::noinline]] float makeAhead(MachineState& st, std::uint32_t& noise, float& side) {
    MachineState::Modes& md = st.modes;
    st.aheadFrom = {md.s1, md.s2, st.noiseMemory, st.strike, st.grainClock, st.grainEnvelope, st.refresh};
    // The draws sixteen at a time (two to a frame); 1 x a sample is the sample.
    static_assert(MachineState::kAhead % 8 == 0);
    std::array<std::array<std::uint32_t, 16>, MachineState::kAhead / 8> states;
    std::array<std::array<float, 16>, MachineState::kAhead / 8> whites;
    st.aheadNoise[0] = noise;
    std::uint32_t drawn = noise;
    for (std::size_t h = 0; h < states.size(); ++h)
        drawn = osc::whiteAheadEncoded(drawn, 1.0f, states[h].data(), whites[h].data());

    const rows::Eight a1 = rows::load8(md.a1.data()), a2 = rows::load8(md.a2.data()), a3 = rows::load8(md.a3.data());
    const dsp::Four a1h = dsp::load4(md.a1.data() + 8), a2h = dsp::load4(md.a2.data() + 8),
                    a3h = dsp::load4(md.a3.data() + 8);
    const rows::Eight gain = rows::load8(st.modeGain.data());
    const dsp::Four gainh = dsp::load4(st.modeGain.data() + 8);
    rows::Eight s1 = rows::load8(md.s1.data()), s2 = rows::load8(md.s2.data());
    dsp::Four s1h = dsp::load4(md.s1.data() + 8), s2h = dsp::load4(md.s2.data() + 8);
    dsp::Four low = {st.noiseMemory[0], st.noiseMemory[1], st.noiseMemory[0], st.noiseMemory[1]};
    // The grain envelope and the strike as two lanes: each fades by its own step.
    dsp::Four fades = {st.grainEnvelope, st.strike, 0, 0};
    const dsp::Four keeps = {st.grainKeep, st.strikeKeep, 0, 0};
    float clock = st.grainClock;
    std::int32_t refresh = st.refresh;
    const float e2 = st.knobs[1], e4 = st.knobs[3];
    const float follow = st.follow, strikeLevel = st.strikeLevel, bodyLevel = st.bodyLevel, scale = st.scale;
    const float grainStep = st.grainStep;
    const float grainLevel = st.grainLevel;
    // Unrolled, so each frame's draws and outputs sit at known places.
#pragma GCC unroll 16
    for (std::size_t j = 0; j < std::size_t(MachineState::kAhead); ++j) {
        if (refresh <= 0) refresh = 16;
        --refresh;
        clock += grainStep;
        fades = dsp::flush4(fades * keeps);
        const float envelope = fades[0], strike = fades[1];
        // Draw 2j + 1 and 2j + 2, which the lanes hold from the top down.
        const std::size_t h = j / 8, d = 2 * (j % 8);
        const float w1 = whites[h][15 - d], w2 = whites[h][14 - d];
        st.aheadNoise[j + 1] = states[h][14 - d];
        const float white1 = w1 + e4 * (w2 - w1);
        const float strikeTerm = strikeLevel * strike;
        const float scrape = e2 * (1.3f * grainLevel * envelope + 0.22f);
        // Both sides' steps as two lanes (the upper two ride along unread).
        const dsp::Four white = {w1, white1, w1, white1};
        low = dsp::flush4(low + (white - low) * follow);
        const dsp::Four x = low * strikeTerm + white * scrape;
        const rows::Eight excite = __builtin_shufflevector(x, x, 0, 1, 0, 1, 0, 1, 0, 1);
        const dsp::Four exciteh = x;
        const rows::Eight t = excite - s2;
        const rows::Eight band = a1 * s1 + a2 * t;
        const rows::Eight lp = s2 + a2 * s1 + a3 * t;
        s1 = rows::flush8(2.0f * band - s1);
        s2 = rows::flush8(2.0f * lp - s2);
        const dsp::Four th = exciteh - s2h;
        const dsp::Four bandh = a1h * s1h + a2h * th;
        const dsp::Four lph = s2h + a2h * s1h + a3h * th;
        s1h = dsp::flush4(2.0f * bandh - s1h);
        s2h = dsp::flush4(2.0f * lph - s2h);
        // The sides' sums as machineSample adds them.
        const rows::Eight part = gain * band;
        const dsp::Four part0 = __builtin_shufflevector(part, part, 0, 1, 2, 3);
        const dsp::Four part4 = __builtin_shufflevector(part, part, 4, 5, 6, 7);
        const dsp::Four part8 = gainh * bandh;
        dsp::Four pairs = dsp::Four{} + part0;
        pairs += __builtin_shufflevector(part0, part0, 2, 3, 2, 3);
        pairs += part4;
        pairs += __builtin_shufflevector(part4, part4, 2, 3, 2, 3);
        pairs += part8;
        pairs += __builtin_shufflevector(part8, part8, 2, 3, 2, 3);
        // dsp::softClip of both sides.
        const dsp::Four out =
            dsp::saturationCurve(dsp::clamp4(bodyLevel * low * strikeTerm + scale * pairs, -3.0f, 3.0f));
        st.aheadSide[j] = (out[0] - out[1]) * 0.5f;
        st.aheadMid[j] = (out[0] + out[1]) * 0.5f;
    }
    rows::store8(md.s1.data(), s1);
    rows::store8(md.s2.data(), s2);
    dsp::store4(md.s1.data() + 8, s1h);
    dsp::store4(md.s2.data() + 8, s2h);
    st.noiseMemory = {low[0], low[1]};
    st.strike = fades[1];
    st.grainClock = clock;
    st.grainEnvelope = fades[0];
    st.refresh = refresh;
    st.aheadNext = 1;
    st.noiseAfter = st.aheadNoise[MachineState::kAhead];
    noise = st.aheadNoise[1];
    side = st.aheadSide[0];
    return st.aheadMid[0];
}

// Whether the frame made ahead next may be handed out: the inputs the frames were made for held
// (those machineHeld tests and the raw frequency a set-up among them reads) and the voice's noise
// where the frame before left it.
[[gnu::always_inline]] inline bool aheadHeld(const MachineState& st, const OscillatorInput& raw,
                                             std::uint32_t noise) {
    return (noise == st.aheadNoise[std::size_t(st.aheadNext)]) && knobsHeld(st, raw) && raw.rate == st.rawRate &&
           dsp::sameBits(readAlone(raw.frequency), st.refreshedHz);
}

// A sample not handed out from the frames made ahead: those left are taken back, and the next
// ones made ahead where they may be. Out of line, so a frame handed out saves no registers.
[[gnu::target("avx2"), gnu::noinline]] float machineUnmade(MachineState& st, const OscillatorInput& raw,
                                                           std::uint32_t& noise, float& side) {
    if (st.aheadNext < MachineState::kAhead) takeBack(st);
    float m;
    if (!machineHeld(st, raw)) {
        st.heldFor = 0;
        m = machineMovedEncoded(st, raw, noise, side);
    } else {
        if (st.heldFor >= MachineState::kAhead && noise == st.noiseAfter && aheadFits(st, raw))
            return makeAhead(st, noise, side);
        if (st.heldFor < MachineState::kAhead) ++st.heldFor;
        m = machineSample<true>(st, raw, noise, side);
    }
    st.noiseAfter = noise;
    return m;
}

[[gnu::target("avx2")]] float machineEncoded(MachineState& st, const OscillatorInput& raw, std::uint32_t& noise,
                                             float& side) {
    const std::int32_t k = st.aheadNext;
    if (k < MachineState::kAhead && aheadHeld(st, raw, noise)) [[likely]] {
        noise = st.aheadNoise[std::size_t(k + 1)];
        side = st.aheadSide[std::size_t(k)];
        st.aheadNext = k + 1;
        return st.aheadMid[std::size_t(k)];
    }
    return machineUnmade(st, raw, noise, side);
}

}  // namespace

void resetMachine(MachineState& st) { st = MachineState{}; }

float renderMachine(MachineState& st, const OscillatorInput& raw, const float* /*sineTable*/, std::uint32_t& noise,
                    float& side, bool encoded) {
    return encoded ? machineEncoded(st, raw, noise, side) : machinePlain(st, raw, noise, side);
}

float renderMachine(MachineState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise,
                    float& side) {
    return renderMachine(st, raw, sineTable, noise, side, dsp::kAvx2);
}

}  // namespace kelvo
