/*
 * Reads typed text into numbers, pitches, registry values and Feel values, and prints Feel values
 * back. leadingNumber takes the number off the front and numberWithUnit decides whether the rest
 * is an accepted unit. parseFieldNumber and parseFeel stop at accepting the unit, while
 * parseRegistry also scales by it. Letter case is changed in ASCII only, so signs such as × and ♯
 * survive until they are compared.
 */
#include "app/typed_values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/controller_state.h"
#include "drafts/mode_knobs.h"
#include "model/names.h"

namespace kelvo::app {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The number at the start of the text and where it ends; false when none is there.
bool leadingNumber(std::string_view text, double& value, std::size_t& end) {
    std::size_t i = 0;
    while (i < text.size() && space(text[i])) ++i;
    bool negative = false;
    // from_chars accepts a minus but no plus, so the sign is consumed here and applied to the
    // result afterwards.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // from_chars would also read "inf", "nan" and a second sign.
    if (i >= text.size() || !(digit(text[i]) || (text[i] == '.' && i + 1 < text.size() && digit(text[i + 1]))))
        return false;
    double read = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), read);
    // A number beyond the range of a double, such as 1e999, is refused.
    if (ec != std::errc() || !std::isfinite(read)) return false;
    value = negative ? -read : read;
    // Counted from the start of the whole text, including white space and sign, so the caller's
    // substr(end) is exactly the rest.
    end = std::size_t(ptr - text.data());
    return true;
}

constexpr std::array<std::string_view, 6> kUnits = {"st", "Hz", "ms", "s", "beat", "%"};

bool numberWithUnit(std::string_view text, double& value, bool unitsAllowed, bool anyCase) {
    std::size_t end = 0;
    double read = 0;
    if (!leadingNumber(text, read, end)) return false;
    const std::string_view rest = trimmed(text.substr(end));
    if (!rest.empty()) {
        if (!unitsAllowed) return false;
        // Without anyCase the spelling must match: "Hz" passes and "hz" does not. "kHz" is
        // accepted only with anyCase, because parseRegistry, which asks for that, multiplies it
        // out.
        const std::string word = anyCase ? lowerAscii(rest) : std::string(rest);
        bool known = anyCase && word == "khz";
        for (std::string_view unit : kUnits) known = known || word == (anyCase ? lowerAscii(unit) : std::string(unit));
        if (!known) return false;
    }
    // Written only after the unit is accepted, so refused text leaves the caller's value as it
    // was.
    value = read;
    return true;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, as it would then match without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string printed(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

int clampedIndex(int index) { return std::clamp(index, 0, 2); }

}  // namespace

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

bool parseFieldNumber(std::string_view text, double& value, bool unitsAllowed) {
    return numberWithUnit(text, value, unitsAllowed, false);
}

int pitchOfName(std::string_view text) {
    const std::string t = upperAscii(trimmed(text));
    if (t.size() < 2) return -1;
    constexpr int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (t[0] < 'A' || t[0] > 'G') return -1;
    int pitch = kSemitones[t[0] - 'A'];
    std::string_view rest = std::string_view(t).substr(1);
    // The text is in upper case by now, so a flat typed as "b" arrives as "B"; "Bb3" is the letter
    // B followed by a flat. The signs ♯ and ♭ are three bytes each in UTF-8.
    if (rest.starts_with("#")) ++pitch, rest.remove_prefix(1);
    else if (rest.starts_with("\u266F")) ++pitch, rest.remove_prefix(3);
    else if (rest.starts_with("B")) --pitch, rest.remove_prefix(1);
    else if (rest.starts_with("\u266D")) --pitch, rest.remove_prefix(3);
    int octave = 0;
    if (rest.empty()) return -1;
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), octave);
    // The octave must use up the rest of the text, so "C4x" is no note.
    if (ec != std::errc() || ptr != rest.data() + rest.size()) return -1;
    // Octave -1 starts at pitch 0: "Bb3" gives 10 + 36 + 12 = 58. "G9" is the top at 127, and
    // "G#9" is refused. The 64-bit product keeps a huge typed octave from overflowing before the
    // range test.
    const long long result = pitch + 12LL * octave + 12;
    return result < 0 || result > 127 ? -1 : int(result);
}

int pitchOfText(const Project& project, int track, std::string_view text) {
    // A track index out of range reads the nearest Track instead of going past the array.
    const Track& t = project.tracks[std::size_t(std::clamp(track, 0, kMaxTracks - 1))];
    if (t.kind == std::uint8_t(TrackKind::DRUMS)) {
        const std::string typed = lowerAscii(text);
        // The first Pad wins when names repeat, and a null name is compared as "?".
        for (int pad = 0; pad < 8; ++pad) {
            const char* name = padName(t, pad);
            if (lowerAscii(name ? name : "?") == typed) return pad;
        }
        return -1;
    }
    return pitchOfName(text);
}

bool parseRegistry(const param::Info* row, std::string_view typed, const Project* project, int track, double& value) {
    const std::string text = lowerAscii(trimmed(typed));
    if (row == nullptr || text.empty()) return false;
    if (row->curve == param::Curve::OPTIONS && row->optionCount > 0 && row->options) {
        // An option answers to its name or its label. Text that matches neither goes on to the
        // checks below, so an option can also be typed as a number where the row reads numbers.
        for (int i = 0; i < row->optionCount; ++i) {
            const char* name = row->options[i];
            const char* label = param::optionLabel(*row, i, project, track);
            auto same = [&](const char* candidate) {
                const std::string_view s = candidate ? candidate : "";
                return lowerAscii(validUtf8(s.data(), s.size()) ? s : "?") == text;
            };
            if (same(name) || same(label)) {
                // The value counts from the row's minimum: with a minimum of 1, the third option
                // gives 3.
                value = row->min + i;
                return true;
            }
        }
    }
    if (std::string_view(row->key) == "osc_b_shape" && text.starts_with("mirror")) {
        value = row->min;
        return true;
    }
    if (std::string_view(row->unit) == "note") {
        const int pitch = pitchOfName(upperAscii(text));
        // Text that is no note name is not refused yet, so a typed 60 is read as a number further
        // down.
        if (pitch >= 0) {
            value = std::clamp(double(pitch), double(row->min), double(row->max));
            return true;
        }
    }
    if (param::isSpeed(*row)) return drafts::parseSpeedFactor(text, value);
    double number = 0;
    if (!numberWithUnit(text, number, true, true)) return false;
    const std::string_view unit = row->unit;
    // A typed percent sign divides by 100 whatever the row's unit is; in a "%" row a bare 50 also
    // becomes 0.5.
    if (unit == "%" || endsWith(text, "%")) {
        number /= 100;
    } else if (unit == "s") {
        // "ms" is tested first because it ends in "s" too. With a maximum of 10, "250 ms" and a
        // bare 250 both give 0.25, while "250 s" stays 250 and is clamped to 10.
        if (endsWith(text, "ms")) number /= 1000;
        else if (!endsWith(text, "s") && number > row->max) number /= 1000;  // a bare 250 means 250 ms
    } else if (unit == "Hz" && endsWith(text, "khz")) {
        number *= 1000;
    }
    value = std::clamp(number, double(row->min), double(row->max));
    return true;
}

edit::Editor::Feel feelAttribute(int index) { return edit::Editor::Feel(clampedIndex(index)); }

int feelLow(int index) { return index <= 0 ? -64 : 1; }

int feelHigh(int index) { return index <= 0 ? 63 : index == 1 ? 16 : 4; }

std::string feelText(int index, int value) {
    switch (clampedIndex(index)) {
        // Zero has its own text because the format would print it with a plus sign. Otherwise 32
        // gives 32 * 100 / 128, "+25 %".
        case 0: return value == 0 ? "0 %" : printed("%+.0f %%", value * 100.0 / 128);
        case 1: {
            // At most one decimal remains: 2 gives "12.5", while 16 gives "100.0", of which the
            // zero and then the point are removed. The point stops the loop before it reaches the
            // zeros of 100.
            std::string number = printed("%.1f", value * 100.0 / 16);
            while (!number.empty() && number.back() == '0') number.pop_back();
            if (!number.empty() && number.back() == '.') number.pop_back();
            return number + " %";
        }
        default: return "\u00D7" + std::to_string(value);
    }
}

std::string feelReading(int index, const edit::Editor::FeelRange& range) {
    if (range.count == 0) return {};
    if (range.low == range.high) return feelText(index, range.low);
    std::string low = feelText(index, range.low), high = feelText(index, range.high);
    // The unit appears once in a range: a trailing percent sign is taken off the low end, a
    // leading × off the high end.
    switch (clampedIndex(index)) {
        case 0: replaceAll(low, " %", ""); return low + "\u2026" + high;
        case 1: replaceAll(low, " %", ""); return low + "\u2013" + high;
        default: replaceAll(high, "\u00D7", ""); return low + "\u2013" + high;
    }
}

bool parseFeel(int index, std::string_view typed, int& value) {
    std::string text = lowerAscii(trimmed(typed));
    if (text.empty()) return false;
    replaceAll(text, "\u00D7", "");
    double number = 0;
    if (!parseFieldNumber(text, number, true)) return false;
    const int i = clampedIndex(index);
    // Percentages go to the nearest stored unit, so a displayed value that was rounded reads back:
    // 1 sixteenth shows as "6.2 %", and 6.2 * 16 / 100 = 0.992 rounds to 1 again. Hits are not
    // rounded here.
    const double v = i == 0 ? std::round(number * 128 / 100) : i == 1 ? std::round(number * 16 / 100) : number;
    // Tested as a double before the cast, so a huge number is refused without overflowing the int.
    // For hits the test precedes the truncation: 2.9 becomes 2, but 4.5 is refused.
    if (!(v >= feelLow(i) && v <= feelHigh(i))) return false;
    value = int(std::trunc(v));
    return true;
}

}  // namespace kelvo::app
