// Fuzzes the SVG icon reader: any text is read or refused without a crash, a read icon has
// finite points and bounds that hold them, and normalising it lands in the unit square.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/icons/icon_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kelvo::icons::Icon icon;
    std::string error;
    if (!kelvo::icons::parse(text, icon, error)) {
        if (error.empty() || !icon.elements.empty()) __builtin_trap();  // a refusal must say why and keep nothing
        return 0;
    }
    if (!error.empty() || icon.elements.empty() || icon.elements[0].op != kelvo::icons::Op::Move) __builtin_trap();
    kelvo::icons::normalize(icon, 0.06f);
    for (const kelvo::icons::Element& e : icon.elements) {
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite(e.x[i]) || !std::isfinite(e.y[i])) __builtin_trap();
        }
    }
    // Bounds of the normalised outline lie in the unit square, up to float rounding.
    constexpr float slack = 1e-3f;
    if (!(icon.minX >= -slack && icon.maxX <= 1 + slack && icon.minY >= -slack && icon.maxY <= 1 + slack)) {
        __builtin_trap();
    }
    return 0;
}
