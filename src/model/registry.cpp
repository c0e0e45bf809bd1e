// The registry's conversions: knob positions, range checks, option labels and display text.
#include "model/registry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "model/names.h"

namespace kelvo::param {
namespace {

// The one test for rows whose values must be whole. fromNormalized rounds by it and inRange
// refuses fractions by it, so both agree on which rows may hold a fraction.
bool isWholeCurve(const Info& row) { return row.curve == Curve::INTEGER || row.curve == Curve::OPTIONS; }

bool hasKey(const Info& row, const char* key) { return std::strcmp(row.key, key) == 0; }

// The value rounded (halves away from zero) and limited to lo..hi; NaN gives lo. Limiting
// before the conversion keeps huge values from overflowing the int.
int roundedWithin(float value, int lo, int hi) {
    double r = std::round(static_cast<double>(value));
    // The test is negated because every comparison with NaN is false: written as r < lo, it would
    // let NaN through to the int conversion below.
    if (!(r >= lo)) return lo;
    if (r > hi) return hi;
    return static_cast<int>(r);
}

// Display text assembled on the stack; numbers through to_chars, so the process locale never
// changes a decimal point.
class Text {
public:
    void add(const char* s) {
        while (*s != 0 && n_ < kCapacity) data_[n_++] = *s++;
    }
    // printf's "%.<precision>f".
    void fixed(double v, int precision) {
        auto [end, ec] = std::to_chars(data_ + n_, data_ + kCapacity, v, std::chars_format::fixed, precision);
        // A failed conversion leaves n_ where it was, so half-written digits never count as text.
        if (ec == std::errc()) n_ = static_cast<int>(end - data_);
    }
    void unitAfterNumber(const char* unit) {
        if (*unit != 0) add(" ");
        add(unit);
    }
    void copyTo(char* buffer, int size) const {
        // One byte is kept for the terminator, so longer text is cut short. format has already
        // refused a size below 1, which would make n negative here.
        int n = std::min(n_, size - 1);
        std::memcpy(buffer, data_, static_cast<std::size_t>(n));
        buffer[n] = 0;
    }

private:
    // The longest text is a fixed-point float near FLT_MAX: 39 digits, decimals and a unit.
    static constexpr int kCapacity = 96;
    char data_[kCapacity]{};
    int n_ = 0;
};

constexpr const char* kPitchClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

void percentText(Text& text, float value) {
    text.fixed(value * 100.0f, 0);
    text.add(" %");
}

// Two decimals without the trailing zeros: 0.25, 2.5, 3.
void hundredthsText(Text& text, float value) {
    char digits[32];
    // Adding 0.0 turns negative zero into plain zero: -0.001 rounds to -0 hundredths and shows as
    // 0.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits - 1, std::round(value * 100.0) / 100.0 + 0.0,
                                   std::chars_format::fixed, 2);
    if (ec != std::errc()) return;
    while (end[-1] == '0') --end;
    // The loop above cannot pass the decimal point, so 10.00 becomes 10 and keeps the zero of its
    // whole part.
    if (end[-1] == '.') --end;
    *end = 0;
    text.add(digits);
}

void speedText(Text& text, float value) {
    double v;
    if (!std::isfinite(value)) v = 1;
    else if (value < 0.25f) v = 0.25;
    else v = std::round(std::min(value, 4.0f) * 100.0f) / 100.0f;
    v = std::clamp(v, 0.25, 4.0);
    // Tested after the rounding, so 0.997 also shows as a bare 1×, while 0.5 keeps its decimals as
    // 0.50×.
    if (std::fabs(v - 1) < 1e-9) {
        text.add("1\u00d7");
        return;
    }
    text.fixed(v, 2);
    text.add("\u00d7");
}

}  // namespace

bool isSpeed(const Info& row) { return std::strcmp(row.unit, "\u00d7") == 0; }

float toNormalized(const Info& row, float value) {
    if (!std::isfinite(value)) return 0;
    float x = std::clamp(value, row.min, row.max);
    if (isSpeed(row)) {
        // One knob span covers 0.25× to 4× whatever the row's own bounds.
        if (x < 0.25f) return 0;
        // log2 runs from -2 to 2 over this span, then is shifted and scaled: 0.25× gives 0, 1×
        // gives 0.5 and 4× gives 1. fromNormalized undoes it with exp2.
        return static_cast<float>((std::log2(std::min(static_cast<double>(x), 4.0)) + 2.0) / 4.0);
    }
    // Equal ratios take equal knob travel: 200 Hz on a row of 20 to 20000 sits at log 10 / log
    // 1000, a third of the way. A LOG row whose min is not above 0 falls through to the linear
    // formula, as it does in fromNormalized.
    if (row.curve == Curve::LOG && row.min > 0) return std::log(x / row.min) / std::log(row.max / row.min);
    if (row.max > row.min) return (x - row.min) / (row.max - row.min);
    return 0;
}

float fromNormalized(const Info& row, float position) {
    float t = position;
    // Positive infinity goes to 0 here as well, not to 1.
    if (!std::isfinite(t) || t < 0) t = 0;
    if (t > 1) t = 1;
    float v;
    if (isSpeed(row)) {
        double speed = std::clamp(std::exp2(4.0 * t - 2.0), 0.25, 4.0);
        speed = std::clamp(std::round(speed * 100.0) / 100.0, 0.25, 4.0);
        v = static_cast<float>(speed);
    } else if (row.curve == Curve::LOG) {
        v = row.min > 0 ? row.min * std::pow(row.max / row.min, t) : row.min + t * (row.max - row.min);
    } else {
        v = row.min + t * (row.max - row.min);
        if (isWholeCurve(row)) v = std::round(v);
    }
    // Float arithmetic can land slightly outside the bounds at either end, and inRange would then
    // refuse the knob's own value.
    return std::clamp(v, row.min, row.max);
}

bool inRange(const Info& row, float value) {
    if (!std::isfinite(value) || value < row.min || value > row.max) return false;
    return !isWholeCurve(row) || value == std::round(value);
}

const char* optionLabel(const Info& row, int index, const Project* project, int track) {
    if (index < 0 || row.options == nullptr || index >= row.optionCount) return "";
    const char* label = row.options[index];
    bool targetRow = hasKey(row, "lfo_target") || hasKey(row, "lfo2_target") || hasKey(row, "timbre_target");
    if (targetRow && project != nullptr && track >= 0 && track < kMaxTracks) {
        const Track& t = project->tracks[track];
        // The digit after the prefix becomes a zero-based index: "ENGINE 3" has '3' at position 7,
        // so 2 is passed on.
        if (t.kind != static_cast<std::uint8_t>(TrackKind::DRUMS) && std::strncmp(label, "ENGINE ", 7) == 0)
            return engineParamName(static_cast<SynthKind>(t.engine), label[7] - '1');
    }
    return label;
}

void format(const Info& row, float value, char* buffer, int size, const Project* project, int track) {
    if (buffer == nullptr || size < 1) return;
    Text text;
    std::string_view unit = row.unit;
    // The key tests come before the curve and unit tests because duck_source is also an OPTIONS
    // row and osc_b_shape has an empty unit; the general branches would otherwise take them.
    if (hasKey(row, "duck_source") && project != nullptr) {
        text.add(duckSourceName(*project, roundedWithin(value, 0, kDuckSourceCount - 1)).c_str());
    } else if (hasKey(row, "osc_b_shape") && value < 0) {
        text.add("MIRROR A");
    } else if (hasKey(row, "osc_b_shape")) {
        percentText(text, value);
    } else if (std::strncmp(row.key, "master_eq_", 10) == 0) {
        // Rounding comes before the choice of sign, so -0.04 counts as zero and 2.96 shows as +3.0
        // dB.
        float d = std::round(value * 10.0f) / 10.0f;
        if (d == 0) {
            text.add("0.0 dB");  // never "-0.0"
        } else {
            if (!std::signbit(d)) text.add("+");
            text.fixed(d, 1);
            text.add(" dB");
        }
    } else if (row.curve == Curve::OPTIONS && row.optionCount > 0) {
        text.add(optionLabel(row, roundedWithin(value, 0, row.optionCount - 1), project, track));
    } else if (unit == "%") {
        percentText(text, value);
    } else if (unit == "Hz") {
        if (value >= 1000) {
            text.fixed(value / 1000.0f, 2);
            text.add(" kHz");
        } else if (std::fabs(value) < 10) {
            hundredthsText(text, value);  // LFO and chorus rates: whole hertz would show 0.25 as 0
            text.add(" Hz");
        } else {
            text.fixed(value, 0);
            text.add(" Hz");
        }
    } else if (unit == "s") {
        // Times below one second show as whole milliseconds: 0.25 becomes 250 ms, 1.5 becomes 1.50
        // s.
        if (value < 1) {
            text.fixed(value * 1000.0f, 0);
            text.add(" ms");
        } else {
            text.fixed(value, 2);
            text.add(" s");
        }
    } else if (isSpeed(row)) {
        speedText(text, value);
    } else if (unit == "note") {
        // Note 60 gives 60 % 12 = 0 and 60 / 12 - 1 = 4, so C4; note 0 is C-1 and note 127 is G9.
        int n = roundedWithin(value, 0, 127);
        text.add(kPitchClasses[n % 12]);
        char octave[8];
        auto [end, ec] = std::to_chars(octave, octave + sizeof octave - 1, n / 12 - 1);
        *end = 0;
        text.add(octave);
    } else if (row.curve == Curve::INTEGER) {
        // The whole number itself rather than an int conversion, which huge values would overflow;
        // adding 0 turns -0 into 0 as an integer would print.
        text.fixed(std::round(static_cast<double>(value)) + 0.0, 0);
        text.unitAfterNumber(row.unit);
    } else {
        text.fixed(value, 2);
        text.unitAfterNumber(row.unit);
    }
    text.copyTo(buffer, size);
}

}  // namespace kelvo::param
