// The program's own reader of the SVG subset drawn icons use: one filled outline with one fill
// rule, or the text of the first fault. Icon files are outside input, so sizes, nesting, style
// rules, outline length and coordinates are bounded.
#pragma once

#include <cstddef>
#include <string>

#include "ui/icons/icon.h"

namespace kelvo::icons {

constexpr std::size_t maxDocumentBytes = 1 << 20;
constexpr std::size_t maxNesting = 256;
constexpr std::size_t maxStyleRules = 256;
constexpr std::size_t maxOutlineElements = 200000;

// True: `icon` holds at least one element with its bounds, `error` is empty. False: `icon` is
// empty and `error` holds one message.
bool parse(const std::string& text, Icon& icon, std::string& error);

}  // namespace kelvo::icons
