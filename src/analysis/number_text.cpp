// Locale-free printf-style number texts.
#include "analysis/number_text.h"

#include <charconv>
#include <cmath>

namespace kelvo::analysis {

std::string fixedText(double value, int decimals, bool sign) {
    // 1e308 in fixed notation is 309 digits; room for the decimals and the sign on top.
    char text[400];
    char* first = text;
    if (sign && !std::signbit(value) && !std::isnan(value)) *first++ = '+';
    const auto result = std::to_chars(first, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

std::string generalText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

double roundedTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    // A tiny negative measurement rounds to -0, which reads as a sign that means nothing.
    return rounded == 0 ? 0.0 : rounded;
}

}  // namespace kelvo::analysis
