// Wave keys, their bilinear look-up and the partial list of one WAVETABLE note.
#include "display/pictures/wave_keys.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

#include "display/motion/motion_core.h"

namespace kelvo::display::visuals::line {
namespace {

// Builds a four by four grid of harmonic spectra once and turns a note into a list of partials for
// drawing. wavePartials asks waveAt for the spectrum between the four nearest keys, thins it for
// high notes, adds sidebands and scales the result to its loudest partial. waveAt reaches the grid
// through waveKeys, which builds it on first use, so an earlier call of initWaveKeys only moves
// that cost.
WaveKeyTable sharedKeys;
std::once_flag keysOnce;
// Set with release order after the build and read with acquire order, so a thread that sees true
// also sees the finished table and can skip call_once.
std::atomic<bool> keysBuilt{false};

// Maps 0..1 onto the grid's 0..3. Negative, NaN and infinite values all give 0.
float toThree(float v) { return std::isfinite(v) && v >= 0 ? 3 * std::min(v, 1.0f) : 0.0f; }

float fundamentalHz(float pitch) {
    // This is the frequency of pitch 0, so a bad pitch acts like the lowest one.
    if (!std::isfinite(pitch) || pitch < 0) return 8.175798f;
    return 440.0f * std::exp2((std::min(pitch, 127.0f) - 69) / 12);
}

// J_k(B) by the 24-point midpoint rule.
float bessel(int k, float b) {
    float sum = 0;
    for (int i = 0; i < 24; ++i) {
        const float t = (static_cast<float>(i) + 0.5f) * std::numbers::pi_v<float> / 24;
        sum += std::cos(static_cast<float>(k) * t - b * std::sin(t));
    }
    // The integral's factor 1/pi cancels against the step pi/24, which leaves a plain mean.
    return sum / 24;
}

}  // namespace

void buildWaveKeys(WaveKeyTable& table) {
    table = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float m = static_cast<float>(c) / 3;
            WaveKey& key = table[r * 4 + c];
            for (int n = 1; n <= kWaveHarmonics; ++n) {
                const float fn = static_cast<float>(n);
                float a = 0, ph = 0;
                switch (r) {
                    // The falloff's exponent drops from 2.9 in the first column to 1.1 in the
                    // last, so the spectrum gets brighter.
                    case 0: a = n == 1 ? 1 : 1 / std::pow(fn, (1 - m) * 1.8f + 1.1f); break;
                    case 1:
                        // Even harmonics start at 0.08 of the odd ones' factor and rise to 0.73
                        // across the row.
                        a = n == 1 ? 1 : (n % 2 == 0 ? 0.08f + 0.65f * m : 1.0f) / std::pow(fn, 1.1f);
                        ph = n == 1 ? 0.7f * m : 0.7f * m * static_cast<float>(n % 3);
                        break;
                    case 2: {
                        // A bump of harmonics moves from the 2nd to the 11th across the row, while
                        // the fundamental stays at 0.6.
                        const float z = (fn - (2 + 9 * m)) / 2.5f;
                        a = n == 1 ? 0.6f : std::exp(-z * z) / std::sqrt(fn);
                        break;
                    }
                    default:
                        a = n == 1 ? 0.45f + 0.55f * std::cos(2 * m + 0.5f)
                                   : (0.45f + 0.55f * std::cos((2 * m + 0.5f) * fn)) / std::pow(fn, 1.3f);
                        ph = n == 1 ? 0.3f * m : 0.3f * m * fn;
                        break;
                }
                key[n - 1] = a * std::cos(ph) * 0.48f;
                // Cosine parts fill the first half of the key and sine parts the second. The fixed
                // offset presumes 32 harmonics, and wavePartials reads with the same one.
                key[n + 31] = a * std::sin(ph) * 0.48f;
            }
        }
}

void initWaveKeys() {
    if (keysBuilt.load(std::memory_order_acquire)) return;
    std::call_once(keysOnce, [] {
        buildWaveKeys(sharedKeys);
        keysBuilt.store(true, std::memory_order_release);
    });
}

const WaveKeyTable& waveKeys() {
    initWaveKeys();
    return sharedKeys;
}

WaveKey waveAt(float table, float position) {
    const WaveKeyTable& k = waveKeys();
    const float u = toThree(table), v = toThree(position);
    const int r0 = std::min(static_cast<int>(u), 3), c0 = std::min(static_cast<int>(v), 3);
    // At the far edge both indices are 3 and the fraction is 0, so no row or column past the grid
    // is read. A table value of 0.5 gives u = 1.5, an even mix of rows 1 and 2.
    const int r1 = std::min(static_cast<int>(u), 2) + 1, c1 = std::min(static_cast<int>(v), 2) + 1;
    const float fu = u - static_cast<float>(r0), fv = v - static_cast<float>(c0);
    WaveKey out{};
    const WaveKey& a = k[r0 * 4 + c0];
    const WaveKey& b = k[r0 * 4 + c1];
    const WaveKey& c = k[r1 * 4 + c0];
    const WaveKey& d = k[r1 * 4 + c1];
    for (int i = 0; i < 2 * kWaveHarmonics; ++i)
        out[i] = (a[i] + (b[i] - a[i]) * fv) * (1 - fu) + (c[i] + (d[i] - c[i]) * fv) * fu;
    return out;
}

// The caller's array needs room for 40 partials: up to 24 between the harmonics and 16 on them,
// before the weak ones are removed.
int wavePartials(const LineFrame& frame, WavePartial* partials, float pitch) {
    int count = 0;
    if (frame.scene == 1) {
        const float tilt = std::isfinite(frame.tilt) ? frame.tilt : 0.0f;
        partials[count++] = {1, 1, 0};
        for (int n = 2; n <= 16; ++n) {
            // A tilt of 1 keeps all 16 harmonics, the last at 0.0625. A tilt of 2 stops after the
            // 5th, because 1/36 is below 0.03.
            const float level = std::pow(static_cast<float>(n), -tilt);
            if (level >= 0.03f) partials[count++] = {static_cast<float>(n), level, 0};
        }
        return count;
    }

    const float f0 = fundamentalHz(pitch);
    const float rate = std::isfinite(frame.sampleRate) ? std::max(frame.sampleRate, 8000.0f) : 48000.0f;
    const float x = f0 / rate;
    const float a = std::clamp(std::log2(std::max(160 * x, 1.0f)), 0.0f, 5.0f);
    const int level = static_cast<int>(a);
    const float blend = std::clamp(a - static_cast<float>(level), 0.0f, 1.0f);

    const WaveKey key = waveAt(frame.macros[0], frame.macros[1]);
    const float depth = clamp01(frame.macros[2]) * 0.14f * clamp01((0.42f - x) / (10 * x + 0.08f));
    const float drift = clamp01(frame.macros[3]);
    const float spread = 1 + 3 * drift * drift;

    float bins[17] = {};
    for (int j = 1; j <= 20; ++j) {
        // Each octave of pitch halves the harmonics kept, and blend fades between two such sets.
        // 440 Hz at 48000 gives a = 0.55, so harmonics up to 16 have weight 1 and those from 17 to
        // 20 about 0.45.
        const float weight = (j <= (32 >> level) ? 1 - blend : 0.0f) + (j <= (16 >> std::min(level, 4)) ? blend : 0.0f);
        const float magnitude = weight * std::hypot(key[j - 1], key[j + 31]);
        if (magnitude < 0.0001f) continue;
        const bool modulated = depth > 0;
        const float index = depth * 2 * std::numbers::pi_v<float> * static_cast<float>(j);
        for (int k = modulated ? -2 : 0; k <= (modulated ? 2 : 0); ++k) {
            // With drift at 0 the spread is 1 and sidebands land on harmonics. At drift 0.5 it is
            // 1.75, so j = 3 and k = 1 give 4.75, a partial of its own.
            const float ratio = static_cast<float>(j) + static_cast<float>(k) * spread;
            const float lv = modulated ? magnitude * std::fabs(bessel(k, index)) : magnitude;
            if (!(ratio >= 0.75f && ratio <= 16.4f) || !(lv >= 0.0001f)) continue;
            const float whole = std::round(ratio);
            if (std::fabs(ratio - whole) <= 0.06f) {
                bins[std::clamp(static_cast<int>(whole), 1, 16)] += lv;
            } else if (count < 24) {
                // Once 24 are stored, further ones between the harmonics are dropped, so the lower
                // j come first.
                partials[count++] = {ratio, lv, 1};
            }
        }
    }
    for (int n = 1; n <= 16; ++n)
        if (bins[n] > 0) partials[count++] = {static_cast<float>(n), bins[n], 0};

    // The small floor keeps the division below valid when every level is 0.
    float loudest = 0.000001f;
    for (int i = 0; i < count; ++i) loudest = std::max(loudest, partials[i].level);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        WavePartial p = partials[i];
        p.level /= loudest;
        // Kept partials move forward within the same array. kept never passes i, so no unread
        // entry is overwritten.
        if (p.level >= 0.03f) partials[kept++] = p;
    }
    return kept;
}

}  // namespace kelvo::display::visuals::line
