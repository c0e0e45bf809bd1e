// Fuzzes the .preset text reader: any text is read or refused without a crash, and what it reads
// writes to a text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/preset.h"
#include "sound/preset_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kelvo::preset::Preset preset;
    std::vector<std::string> warnings;
    std::string error;
    if (!kelvo::preset::parse(text, preset, warnings, error)) return 0;
    const std::string once = kelvo::preset::write(preset);
    kelvo::preset::Preset again;
    warnings.clear();
    if (!kelvo::preset::parse(once, again, warnings, error)) __builtin_trap();  // wrote what it refuses
    if (kelvo::preset::write(again) != once) __builtin_trap();                  // the round trip changed it
    return 0;
}
