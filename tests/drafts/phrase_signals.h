// Synthetic takes for the phrase tests: sung-like tones with fades, vibrato and glides, noise.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace kelvo::phrase::test {

enum class Wave { SINE, SAW };

inline double hzOf(double midi) { return 440.0 * std::exp2((midi - 69) / 12); }
// Amplitude gain, not power: -20 dB gives 0.1 and -6 dB about 0.501.
inline double gainOf(double db) { return std::pow(10.0, db / 20); }

// A continuous voice: pitch and amplitude as functions of time; amplitude 0 is silence.
inline std::vector<float> voice(double seconds, const std::function<double(double)>& midiAt,
                                const std::function<double(double)>& ampAt, Wave wave = Wave::SINE) {
    const auto n = static_cast<std::size_t>(seconds * 48000);
    std::vector<float> out(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 48000;
        const double amp = ampAt(t);
        const double hz = hzOf(midiAt(t));
        // The phase is summed sample by sample instead of being worked out from t, so a change of
        // pitch bends the wave without a jump.
        phase += 2 * std::numbers::pi * hz / 48000;
        // One subtraction is enough while hz stays under 48000, and a whole turn changes none of
        // the harmonics, since k is an integer.
        if (phase > 2 * std::numbers::pi) phase -= 2 * std::numbers::pi;
        // Skipping comes after the phase step, so the oscillator keeps running through silence and
        // the sample stays 0.
        if (amp <= 0) continue;
        double x = 0;
        if (wave == Wave::SINE) {
            x = std::sin(phase);
        } else {
            // Band-limited sawtooth up to 10 kHz.
            for (int k = 1; k * hz < 10000 && k <= 40; ++k) x += std::sin(k * phase) / k;
            // The sum of sin(kx)/k tends to a ramp with a peak of pi/2, so this factor brings the
            // sawtooth to about 1.
            x *= 2 / std::numbers::pi;
        }
        out[i] = static_cast<float>(amp * x);
    }
    return out;
}

// Times are in seconds and db sets the peak gain of a sine. A tone covers start up to but not
// including end.
struct Tone {
    double start = 0;
    double end = 0;
    double midi = 60;
    double db = -6;
    double vibratoHz = 0;
    double vibratoCents = 0;  // depth, peak
};

// Separate tones, each with a 10 ms rise and a 20 ms fall.
inline std::vector<float> tones(const std::vector<Tone>& list, double seconds, Wave wave = Wave::SINE) {
    // Gives the first tone in the list that covers t, so with overlaps the earlier entry wins.
    // Where one tone ends as the next begins, the later one owns that instant.
    auto find = [&](double t) -> const Tone* {
        for (const Tone& tone : list)
            if (t >= tone.start && t < tone.end) return &tone;
        return nullptr;
    };
    auto midiAt = [&](double t) {
        const Tone* tone = find(t);
        // Any finite pitch would do in a gap, because ampAt gives 0 there.
        if (tone == nullptr) return 60.0;
        // Vibrato time counts from the tone's own start, so each tone begins on its centre pitch.
        // A depth of 50 cents swings half a semitone each way.
        return tone->midi +
               tone->vibratoCents / 100 * std::sin(2 * std::numbers::pi * tone->vibratoHz * (t - tone->start));
    };
    auto ampAt = [&](double t) {
        const Tone* tone = find(t);
        if (tone == nullptr) return 0.0;
        const double rise = std::min(1.0, (t - tone->start) / 0.01);
        const double fall = std::min(1.0, (tone->end - t) / 0.02);
        // The lower ramp wins, so a tone under 30 ms never reaches its full level: with 15 ms the
        // ramps meet 5 ms in, at half gain.
        return gainOf(tone->db) * std::min(rise, fall);
    };
    return voice(seconds, midiAt, ampAt, wave);
}

// White noise from a fixed seed, at a level (dB of its peak).
inline void addNoise(std::vector<float>& samples, double db, std::uint32_t seed = 1) {
    const double gain = gainOf(db);
    std::uint32_t state = seed;
    for (float& x : samples) {
        // Unsigned overflow wraps by definition, so a seed gives the same noise on every platform.
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits, which repeat soonest in such a generator, leaves 24 bits; the
        // division and the -1 map them to -1 up to just under 1.
        x += static_cast<float>(gain * ((state >> 8) / 8388608.0 - 1.0));
    }
}

}  // namespace kelvo::phrase::test

#include <random>

namespace kelvo::phrase::test {

// Phrases in the manner of the command line's fixtures: flute-like, hummed or whistled tones
// with breath, legato glides, articulation dips and a noise floor.
struct SungTone {
    double start = 0;
    double end = 0;
    double pitch = 60;
    float amplitude = 0.3f;
    double vibratoRate = 0;
    double vibratoCents = 0;
    // Acts on the tone that follows: its pitch glides from this one and, if the two touch, it
    // starts without an attack. It also cuts this tone's own release.
    bool legato = false;
};

struct SungPhrase {
    std::vector<SungTone> tones;
    int voice = 0;  // 0 flute-like, 1 hummed, 2 whistled
    double seconds = 2;
    // The noise floor is added only above -100 dB, so the default means none.
    double noiseDb = -120;
    unsigned seed = 1;
    bool articulate = false;
    double glide = 0.025;
};

inline std::vector<float> sing(const SungPhrase& phrase) {
    const double rate = 48000;
    const auto n = static_cast<std::size_t>(phrase.seconds * rate);
    std::vector<float> out(n, 0.0f);
    // The engine's sequence is fixed by the standard but the normal distribution's is not, so
    // exact samples may differ between standard libraries.
    std::mt19937 random(phrase.seed);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    double phase = 0;
    float b1 = 0, b2 = 0;
    const double attack = phrase.voice == 0 ? 0.04 : (phrase.voice == 1 ? 0.06 : 0.03);
    const float breathWeight = phrase.voice == 0 ? 0.9f : (phrase.voice == 1 ? 0.0f : 0.4f);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The last matching tone wins, so a new tone takes over from the 50 ms release of the one
        // before. The list must therefore be in time order.
        int sounding = -1;
        for (std::size_t k = 0; k < phrase.tones.size(); ++k)
            if (phrase.tones[k].start <= t && t < phrase.tones[k].end + 0.05) sounding = static_cast<int>(k);
        float x = 0;
        if (sounding >= 0) {
            const SungTone& tone = phrase.tones[static_cast<std::size_t>(sounding)];
            const SungTone* previous = sounding > 0 ? &phrase.tones[static_cast<std::size_t>(sounding) - 1] : nullptr;
            const double since = t - tone.start;
            double p = tone.pitch;
            // The glide is linear in semitones: from 48 to 50 over 25 ms, the pitch is 49 after
            // 12.5 ms.
            if (previous != nullptr && previous->legato && since < phrase.glide)
                p = previous->pitch + since * (tone.pitch - previous->pitch) / phrase.glide;
            if (tone.vibratoRate > 0)
                p += tone.vibratoCents / 100 * std::sin(tone.vibratoRate * 2 * std::numbers::pi * since);
            const double f = hzOf(p);
            phase += f * 2 * std::numbers::pi / rate;
            double a = std::min(since / attack, 1.0);
            // Touching legato tones keep full amplitude across the join. The tolerance absorbs
            // rounding in summed start times.
            if (previous != nullptr && previous->legato && std::abs(previous->end - tone.start) < 1e-6) a = 1;
            // The release falls in a line from 1 at the end to 0 after 50 ms, so it is 0.5 after
            // 25 ms.
            if (t > tone.end) a *= tone.legato ? 0.0 : std::max((t - tone.end) / -0.05 + 1, 0.0);
            double s = 0;
            if (phrase.voice == 0) {
                s = std::sin(phase) + std::sin(2 * phase) * 0.35 + std::sin(3 * phase) * 0.12 +
                    std::sin(4 * phase) * 0.05;
            } else if (phrase.voice == 2) {
                s = std::sin(phase) + std::sin(2 * phase) * 0.02;
            } else {
                // Partials stop at 20 kHz, below half the sample rate, so none folds back as a
                // false tone.
                for (int k = 1; k <= 24 && f * k <= 20000; ++k) {
                    const double g = f * k;
                    // Each partial is weighted by a roll-off that halves it at 1 kHz and by a
                    // resonance centred on 250 Hz.
                    const double w =
                        (1 / (std::pow(g / 1000, 4) + 1)) * (0.4 / k + (1 / (std::pow((g - 250) / 180, 2) + 1)) * 0.6);
                    s += std::sin(k * phase) * w;
                }
            }
            const float z = gauss(random);
            // Two one-pole low-passes in a row; their difference is band-limited noise, used as
            // breath.
            b1 += (z - b1) * 0.18f;
            b2 += (b1 - b2) * 0.18f;
            x = tone.amplitude * static_cast<float>(a) * (static_cast<float>(s) * 0.7f + (b1 - b2) * breathWeight);
            // The first 30 ms rise from 0.1 to 1, with 0.55 at 15 ms. Between joined tones of one
            // pitch this dip is the only mark of a new note.
            if (phrase.articulate && since < 0.03) x *= static_cast<float>(since * 0.9 / 0.03 + 0.1);
        }
        if (phrase.noiseDb > -100) x += gauss(random) * static_cast<float>(std::pow(10.0, phrase.noiseDb / 20)) * 0.5f;
        out[i] = x;
    }
    return out;
}

}  // namespace kelvo::phrase::test
