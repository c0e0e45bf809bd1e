// The header band, knob cells and value texts of the grey pages.
#include "display/pages/page_header.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "display/core/surface.h"
#include "model/registry.h"

namespace kelvo::display {
namespace {

// NaN is tested first because each comparison with NaN is false and would let it through;
// infinities clamp to the nearer end.
float clampf(float v, float lo, float hi, float nanValue) {
    if (std::isnan(v)) return nanValue;
    return v < lo ? lo : (v > hi ? hi : v);
}

// Needs text to be terminated already. Stops at 39 characters plus the terminator, so a long unit
// or number is cut.
void append(char* text, const char* more) {
    const std::size_t used = std::strlen(text);
    std::size_t i = 0;
    for (; more[i] && used + i + 1 < static_cast<std::size_t>(kValueTextSize); ++i) text[used + i] = more[i];
    text[used + i] = 0;
}

}  // namespace

void fixedText(double value, int decimals, const char* unit, char* text) {
    if (!std::isfinite(value)) value = 0;
    // Room for any double in fixed notation; the text is then cut to the cell's buffer, as a
    // formatted print into it would be.
    char wide[400];
    // 400 characters hold the 309 integer digits of the largest double with sign, point and the
    // few decimals used here. If the conversion fails, the number part becomes empty and just the
    // unit is shown.
    const auto r = std::to_chars(wide, wide + sizeof wide - 1, value, std::chars_format::fixed, decimals);
    *(r.ec == std::errc{} ? r.ptr : wide) = 0;
    // append searches for the terminator, so the buffer has to start as an empty string.
    text[0] = 0;
    append(text, wide);
    append(text, unit);
}

// Negative types also read OFF.
const char* fxKindName(int type) {
    static constexpr const char* names[] = {"DELAY", "TAPE ECHO", "HALL", "PLATE", "SHIMMER", "CHORUS", "OFF"};
    static_assert(std::size(names) == 7, "six effect types and OFF");
    return names[type < 0 ? 6 : (type > 6 ? 6 : type)];
}

const char* pageName(int page) {
    static constexpr const char* names[] = {"SOUND", "ENV", "FILTER", "LFO", "FX", "MIX"};
    static_assert(std::size(names) == kPageMix + 1, "one name per page");
    return names[page < 0 || page > 5 ? 5 : page];
}

void percentText(float v, char* text) { fixedText(clampf(v, 0, 1, 0) * 100.0, 0, "%", text); }
// NaN reads as the lower end here, -100%, where percentText shows 0%.
void bipolarPercentText(float v, char* text) { fixedText(clampf(v, -1, 1, -1) * 100.0, 0, "%", text); }

// The unit is chosen before rounding: 0.25 gives "250MS", 1.5 gives "1.50S", and 0.9996 gives
// "1000MS".
void timeText(float seconds, char* text) {
    const float s = clampf(seconds, 0, 30, 0);
    if (s < 1) fixedText(s * 1000.0, 0, "MS", text);
    else fixedText(s, 2, "S", text);
}

void frequencyText(float hz, char* text) {
    const float f = clampf(hz, 20, 20000, 20);
    if (f >= 1000) fixedText(f / 1000.0, 1, "K", text);
    else fixedText(f, 0, "HZ", text);
}

void semitoneText(float st, char* text) { fixedText(clampf(st, -24, 24, -24), 1, "ST", text); }
void lfoRateText(float hz, char* text) { fixedText(clampf(hz, 0.01f, 30, 0.01f), 2, "HZ", text); }

// Values that would round to 0 read CENTER instead of "L 0" or "R 0". Otherwise the side takes two
// characters and the number is written behind them: -0.25 gives "L 25".
void panText(float pan, char* text) {
    const float p = clampf(pan, -1, 1, -1);
    if (std::fabs(p) < 0.005f) {
        std::strcpy(text, "CENTER");
        return;
    }
    std::strcpy(text, p < 0 ? "L " : "R ");
    fixedText(std::fabs(p) * 100.0, 0, "", text + 2);
}

void optionText(const char* key, float value, const Project* project, int track, char* text) {
    text[0] = 0;
    const param::Info* row = param::find(key);
    if (!row) return;
    param::format(*row, value, text, kValueTextSize, project, clampTrack(track));
}

void drawHeader(Surface& surface, const char* title, const char* name, const char* subtitle, const char* right,
                int rightLevel) {
    const Face& face = typeface::header;
    const std::string_view titleText = title ? title : "";
    const int titleWidth = textWidth(face, titleText);
    int box = titleWidth + 14;
    if (box < 30) box = 30;
    surface.fill(0, 0, static_cast<float>(box), 24, 14);
    surface.fitText(face, (box - titleWidth) / 2, 7, titleText, 0, box - 4);
    // Right text keeps a 16 pixel gap: with a width of 50 it starts at 430 and the name and
    // subtitle must end by 414.
    const int limit = right ? 464 - textWidth(face, right) : 480;
    const int x = box + 10;
    const std::string_view nameText = name ? name : "";
    surface.fitText(face, x, 7, nameText, 15, limit - x > 0 ? limit - x : 0);
    if (subtitle && subtitle[0]) {
        // Measured from the full name, not its cut form, so a name that fills the space up to
        // limit drops the subtitle.
        const int s = x + textWidth(face, nameText) + 9;
        if (s < limit) {
            surface.fitText(face, s, 7, "/", 5, 1000);
            surface.fitText(face, s + 15, 7, subtitle, 10, limit - s - 15 > 0 ? limit - s - 15 : 0);
        }
    }
    if (right) surface.fitText(face, 480 - textWidth(face, right), 7, right, rightLevel, 1000);
    surface.fill(0, 24, 480, 1, 3);
}

void drawKnobCell(Surface& surface, int knob, const char* name, const char* value, bool locked) {
    static constexpr int markLevels[4] = {5, 7, 10, 14};
    const int k = knob < 0 ? 0 : (knob > 3 ? 3 : knob);
    // Cells are 105 wide with gaps of 12: they start at 12, 129, 246 and 363, and the last ends at
    // 468, leaving the same margin as on the left.
    const int x = 12 + 117 * k;
    surface.fill(static_cast<float>(x), 201, 105, 1, markLevels[k]);
    surface.fitText(typeface::small, x, 208, name ? name : "", locked ? 15 : 9, 105);
    surface.valueText(x, 220, value ? value : "", 105, 15, 15);
    if (locked) surface.fill(static_cast<float>(x + 99), 207, 4, 4, 15);
}

}  // namespace kelvo::display
