// Input cut short for messages.
#include "model/shown_input.h"

namespace kelvo {

std::string shownInput(std::string_view text) {
    constexpr std::size_t kShownCharacters = 80;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Cutting before a byte that starts a character never splits a UTF-8 sequence.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (++characters > kShownCharacters) return std::string(text.substr(0, at)) + "\xE2\x80\xA6";
    }
    return std::string(text);
}

}  // namespace kelvo
