/*
 * Reads a typed or stepped record threshold into a level, and folds a growing take into a fixed
 * row of low and high columns for the screen. Text is normalised step by step before its number is
 * read, and stepping shares the clamp that keeps a level at OFF or within −60..0 dB. The fold
 * keeps its place in the caller's `folded` count, so it must get the same view and count on each
 * tick of a take.
 */
#include "app/record_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "app/parameter_bridge.h"
#include "app/typed_values.h"

namespace kelvo::app {

float clampThreshold(float dB) {
    // Written as a negated test so that NaN also ends as OFF.
    if (!(dB > kThresholdOff)) return kThresholdOff;
    return std::clamp(dB, -60.0f, 0.0f);
}

// "−12 dB" becomes "−12 DB", then "−12", then "-12". `dB` is written only on success.
bool parseThreshold(std::string_view text, float& dB) {
    std::string t(text);
    auto trim = [](std::string& s) {
        const auto first = s.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) {
            s.clear();
            return;
        }
        s = s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
    };
    trim(t);
    for (char& ch : t) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (t == "OFF") {
        dB = kThresholdOff;
        return true;
    }
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "DB") == 0) t.erase(t.size() - 2);
    trim(t);
    // U+2212 (three bytes) as '-'.
    for (std::size_t at; (at = t.find("\u2212")) != std::string::npos;) t = t.substr(0, at) + '-' + t.substr(at + 3);
    double v = 0;
    if (t.empty() || !parseFieldNumber(t, v, false) || !(v >= -90 && v <= 0)) return false;
    // -90 is OFF, while -75 is a level too low to keep and becomes -60.
    dB = v == -90 ? kThresholdOff : std::max(float(v), -60.0f);
    return true;
}

float steppedThreshold(float base, double steps, bool large) {
    // From OFF one step up gives -61 + 1 = -60, and a large one gives -51. From -60 one step down
    // is OFF again.
    const double from = base <= kThresholdOff ? -61.0 : double(base);
    const double to = from + steps * (large ? 10 : 1);
    return to < -60 ? kThresholdOff : clampThreshold(float(to));
}

display::RecordView resetRecordView() {
    display::RecordView v;
    v.level = -90;
    v.threshold = kThresholdReset;
    v.secondsLeft = 300;
    return v;
}

void foldRecordView(display::RecordView& view, const TakeReading& take, std::uint32_t& folded) {
    const std::uint32_t f = take.frames;
    const double rate = take.rate > 0 ? take.rate : 48000;
    view.active = true;
    view.armed = take.state == 1;
    view.recording = take.state == 2;
    view.level = take.level;
    view.clipping = take.clipping;
    view.threshold = take.threshold;
    // The test keeps the unsigned subtraction from wrapping once the take is full.
    view.secondsLeft = f < take.capacity ? float(double(take.capacity - f) / rate) : 0.0f;
    // Counted as if at 48000 Hz: 44100 frames at 44100 Hz show as 48000.
    view.frames = std::uint32_t(std::llround(double(f) * 48000 / rate));

    const double seconds = double(f) / rate;
    const std::uint32_t span = seconds < 20 ? 20 : seconds < 60 ? 60 : seconds < 120 ? 120 : 300;
    if (f < folded || span != view.span) {
        // A new take, or the ruler moved out: the columns start again.
        view.low.fill(0);
        view.high.fill(0);
        view.span = span;
        // With the count at 0, the code below refolds the whole take at the new span in this same
        // call.
        folded = 0;
    }
    constexpr std::int64_t columns = display::kOutlineColumns;
    const std::int64_t width = std::llround(rate * span);
    if (f > folded && width > 0 && take.samples) {
        const std::int64_t last = std::min<std::int64_t>(std::int64_t(folded) * columns / width, columns - 1);
        // Columns are recomputed from their first sample, so a half-filled one from the last call
        // comes out right.
        for (std::int64_t i = std::max<std::int64_t>(last - 1, 0); i < columns; ++i) {
            const std::int64_t begin = width * i / columns;
            if (begin >= std::int64_t(f)) break;
            // At least one sample per column, and none past the frames written.
            const std::int64_t end = std::min(std::max(width * (i + 1) / columns, begin + 1), std::int64_t(f));
            float low = 0, high = 0;
            for (std::int64_t k = begin; k < end; ++k) {
                low = std::min(low, take.samples[k]);
                high = std::max(high, take.samples[k]);
            }
            view.low[std::size_t(i)] = std::int8_t(std::lround(std::clamp(low, -1.0f, 1.0f) * 127));
            view.high[std::size_t(i)] = std::int8_t(std::lround(std::clamp(high, -1.0f, 1.0f) * 127));
        }
    }
    folded = f;
}

}  // namespace kelvo::app
