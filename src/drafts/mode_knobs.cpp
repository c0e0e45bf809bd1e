/*
 * Converts between typed text, knob positions and raw values for the Draft knobs, and writes raw
 * values out as readings. Typed text enters through modeFieldValue, which parses it with
 * parseSpeedFactor for SPEED and parseFieldNumber for the rest, then checks it against a ModeKnob
 * record. knobRawAt and normalizeKnobValue map between a position and a raw value on such a
 * record. The parsers return false on bad text and leave the caller's output as it was. Nothing
 * here keeps changing state: the knob tables are constant, and a caller may pass voice records of
 * its own.
 */
#include "drafts/mode_knobs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kelvo::drafts {
namespace {

// Returns a view into the same characters, so the source text must outlive it. The casts matter
// because std::isspace is undefined for negative char values.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool equalsFolded(std::string_view a, std::string_view b) {
    // Also keeps b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A number taking the whole text.
bool wholeNumber(std::string_view text, double& out) {
    // std::from_chars doesn't accept a leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// Order must follow kKnobChange, kKnobDensity and kKnobFeel, since ideaKnob indexes by them. Raw
// values are fractions; fields and readings use percent.
const std::array<ModeKnob, 3> kIdeaKnobs{{
    {"CHANGE", 0, 1, 0.01, 100, 10, 1, false},
    {"DENSITY", -1, 1, 0.01, 100, 10, 1, false},
    {"FEEL", -1, 1, 0.01, 100, 10, 1, false},
}};

// Order must follow kKnobStart to kKnobSpeed. SPEED is the logarithmic one, which puts 1 at the
// middle of 0.25 to 4.
const std::array<ModeKnob, 4> kVoiceKnobs{{
    {"START", -4, 15, 0.05, 1, 1, 1, false},
    {"END", -15, 4, 0.05, 1, 1, 1, false},
    {"PITCH", -24, 24, 1, 1, 12, 2, false},
    {"SPEED", 0.25, 4, 0.01, 1, 0.1, 1, true},
}};

// The format must take exactly one double. A result that doesn't fit in 64 characters, such as
// 1e300 in full, gives "?" and not a cut-off number.
std::string formatted(const char* format, double value) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, format, value);
    if (n <= 0 || n >= static_cast<int>(sizeof text)) return "?";
    return text;
}

// -0 prints as "-0"; a rounded zero is plain zero.
double unsignedZero(double value) { return value == 0 ? 0.0 : value; }

}  // namespace

// Units are checked, ignoring case, but not converted: "500 ms" and "500 s" both give 500.
bool parseFieldNumber(std::string_view text, double& number, bool unitsAllowed) {
    text = trimmed(text);
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* at = begin;
    if (at != end && *at == '+') ++at;
    if (at == end || (*at == '-' && at != begin)) return false;  // "+-1" is no number
    double value = 0;
    const auto [stop, error] = std::from_chars(at, end, value);
    // from_chars reads "inf" and "nan" too; a field only takes finite numbers.
    if (error != std::errc() || !std::isfinite(value)) return false;
    const std::string_view rest = trimmed(std::string_view(stop, static_cast<std::size_t>(end - stop)));
    if (!rest.empty()) {
        if (!unitsAllowed) return false;
        static constexpr std::array<std::string_view, 6> kUnits{"st", "Hz", "ms", "s", "beat", "%"};
        if (std::none_of(kUnits.begin(), kUnits.end(), [&](std::string_view u) { return equalsFolded(rest, u); }))
            return false;
    }
    number = value;
    return true;
}

bool parseSpeedFactor(std::string_view text, double& ratio) {
    // Blanks and the "x" and "×" of a ratio go; a decimal comma reads as a point; "½" is 0.5.
    std::string cleaned;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t' || c == ' ' || c == 'x' || c == 'X') continue;
        if (text.substr(i).starts_with("\u00D7")) {
            // Both signs take two bytes in UTF-8; this skips the second one, which would otherwise
            // land in the cleaned text.
            ++i;
            continue;
        }
        if (text.substr(i).starts_with("\u00BD")) {
            cleaned += "0.5";
            ++i;
            continue;
        }
        cleaned += c == ',' ? '.' : c;
    }
    if (cleaned.empty()) return false;
    double value = 0;
    // Splits at the first separator. A second one, as in "1/2/3", stays in the right half and
    // makes wholeNumber fail.
    const std::size_t split = cleaned.find_first_of("/:");
    if (split != std::string::npos) {
        double over = 0, under = 0;
        // The divisor must be above 0, which rules out division by zero.
        if (!wholeNumber(std::string_view(cleaned).substr(0, split), over) ||
            !wholeNumber(std::string_view(cleaned).substr(split + 1), under) || !(under > 0))
            return false;
        value = over / under;
    } else if (!wholeNumber(cleaned, value)) {
        return false;
    }
    // The range is asked of the typed value, before rounding: 4.004 is no speed, 4.0000000001 is.
    if (!std::isfinite(value) || value < 0.249999999 || value > 4.000000001) return false;
    // "1/3" becomes 0.33. The clamp takes off the small excess the range check lets through.
    ratio = std::clamp(roundAway(value * 100) / 100, 0.25, 4.0);
    return true;
}

const ModeKnob& ideaKnob(int index) { return kIdeaKnobs[static_cast<std::size_t>(std::clamp(index, 0, 2))]; }
const ModeKnob& voiceKnob(int index) { return kVoiceKnobs[static_cast<std::size_t>(std::clamp(index, 0, 3))]; }
// Modes other than kModeVoice, kModeNone included, get the idea count.
int modeKnobCount(int mode) { return mode == kModeVoice ? 4 : 3; }

double roundAway(double value) { return std::round(value); }

double knobRawAt(const ModeKnob& knob, double position) {
    // A position that isn't finite counts as 0, the low end.
    const double x = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    double raw = knob.low + x * (knob.high - knob.low);
    // Interpolates between the logarithms, so equal moves give equal ratios. SPEED at 0.5 lies
    // halfway between -2 and 2, and two to the power 0 is 1.
    if (knob.log && knob.low > 0 && knob.high > 0)
        raw = std::exp2(std::log2(knob.low) + x * (std::log2(knob.high) - std::log2(knob.low)));
    // Steps count from zero, not from low, so rounding can land outside a range whose ends aren't
    // multiples of the step; the clamp below brings it back.
    if (knob.step > 0) raw = knob.step * roundAway(raw / knob.step);
    return std::clamp(raw, knob.low, knob.high);
}

// The reverse of knobRawAt, without the rounding to steps. SPEED 2 gives (1 + 2) / 4 = 0.75. An
// empty range gives 0, as its width would be a zero divisor.
double normalizeKnobValue(const ModeKnob& knob, double raw) {
    if (!std::isfinite(raw) || knob.high <= knob.low) return 0;
    const double v = std::clamp(raw, knob.low, knob.high);
    if (knob.log && knob.low > 0)
        return (std::log2(v) - std::log2(knob.low)) / (std::log2(knob.high) - std::log2(knob.low));
    return (v - knob.low) / (knob.high - knob.low);
}

// Rounds before choosing the sign, so a tiny negative value doesn't read as minus zero: DENSITY at
// -0.004 gives "+0 %". An unknown index gives an empty text.
std::string modeReading(int mode, int index, double raw) {
    if (mode != kModeVoice) {
        if (index == kKnobChange) return formatted("%.0f %%", unsignedZero(roundAway(raw * 100)));
        if (index == kKnobDensity || index == kKnobFeel)
            return formatted("%+.0f %%", unsignedZero(roundAway(raw * 100)));
        return "";
    }
    if (index == kKnobPitch) {
        const double n = roundAway(raw);
        if (!std::isfinite(n) || n == 0) return "0";
        char text[32];
        // The clamp keeps the cast to int in range, since converting a double that doesn't fit is
        // undefined.
        std::snprintf(text, sizeof text, "%+d", static_cast<int>(std::clamp(n, -1e6, 1e6)));
        return text;
    }
    if (index == kKnobSpeed) {
        double v = std::isfinite(raw) ? std::clamp(raw, 0.25, 4.0) : 1.0;
        v = roundAway(v * 100) / 100;
        // Compared after rounding to hundredths, so 0.999 reads as plain 1 too.
        if (std::fabs(v - 1) < 1e-9) return "1\u00d7";
        const std::string number = formatted("%.2f", v);
        return number == "?" ? number : number + "\u00d7";
    }
    if (index == kKnobStart || index == kKnobEnd) {
        // Values that would round to 0.00 read as "0" without a sign.
        if (!std::isfinite(raw) || std::fabs(raw) < 0.005) return "0";
        return formatted("%+.2f", unsignedZero(roundAway(raw * 100) / 100));
    }
    return "";
}

bool modeFieldValue(int mode, int index, std::string_view text, double& raw, const ModeKnob* voiceRecords) {
    if (mode == kModeVoice) {
        if (index == kKnobSpeed) return parseSpeedFactor(text, raw);
        // Checked here because voiceKnob would clamp a wrong index to a neighbouring knob, and
        // voiceRecords would be read out of bounds. Records passed in must hold an entry for each
        // voice knob, in the same order; SPEED doesn't consult them.
        if (index < 0 || index > 3) return false;
        const ModeKnob& knob = voiceRecords ? voiceRecords[index] : voiceKnob(index);
        std::string lowered;
        for (const char c : trimmed(text)) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string_view t = lowered;
        bool octaves = false;
        // parseFieldNumber doesn't know "oct", so it is cut off first: "2 oct" gives 24 and "-1.5
        // OCT" gives -18. The size test keeps the subtraction from wrapping.
        if (index == kKnobPitch && t.size() >= 3 && t.substr(t.size() - 3) == "oct") {
            t = trimmed(t.substr(0, t.size() - 3));
            octaves = true;
        }
        double number = 0;
        if (!parseFieldNumber(t, number, true)) return false;
        if (octaves) number *= 12;
        // Checked after the octave factor, so "0.5 oct" passes as 6 while a plain "7.5" is
        // refused.
        if (index == kKnobPitch && std::fabs(number - std::round(number)) > 1e-9) return false;
        if (number < knob.low - 1e-9 || number > knob.high + 1e-9) return false;
        if (index == kKnobPitch) {
            raw = number;
        } else {
            // Typed values snap to the record's step, which must not be 0: START "1.23" with step
            // 0.05 becomes 1.25.
            raw = std::clamp(knob.step * roundAway(number / knob.step), knob.low, knob.high);
        }
        return true;
    }
    if (index < 0 || index > 2) return false;
    const ModeKnob& knob = ideaKnob(index);
    double number = 0;
    if (!parseFieldNumber(text, number, true)) return false;
    // The limits are compared in percent, as typed, while raw is stored as a fraction: "12.4"
    // gives 0.12. Values out of range are refused, not clamped, so CHANGE turns down "-5".
    if (number < knob.low * 100 - 1e-9 || number > knob.high * 100 + 1e-9) return false;
    raw = std::clamp(knob.step * roundAway(number / 100 / knob.step), knob.low, knob.high);
    return true;
}

}  // namespace kelvo::drafts
