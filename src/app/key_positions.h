// Keys by where they sit on the keyboard: the codes of the US layout's places that the window's
// key table gives, whatever the keyboard prints on them, so a shortcut stays under the same finger.
#pragma once

namespace kelvo::app {

inline constexpr int kKeyA = 0, kKeyD = 2, kKeyX = 7, kKeyC = 8, kKeyV = 9;
inline constexpr int kKey0 = 29, kKeyCloseBracket = 30, kKeyOpenBracket = 33, kKeyL = 37, kKeyJ = 38;
inline constexpr int kKeyReturn = 36, kKeyTab = 48, kKeyDelete = 51, kKeyEscape = 53, kKeyEnter = 76;
inline constexpr int kKeyForwardDelete = 117;
inline constexpr int kKeyLeft = 123, kKeyRight = 124, kKeyDown = 125, kKeyUp = 126;

}  // namespace kelvo::app
