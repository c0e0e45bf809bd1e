// Captions and readings in sentence case: "LOW PASS" reads "Low pass", "LFO SYNC" "LFO sync".
#pragma once

#include <string>
#include <string_view>

namespace kelvo::app {

// Words of capitals (and hyphens, two capitals at least) are lower-cased, the first word keeping
// its capital; the usual abbreviations and every other word ("kHz", "8.00", "A") stay.
std::string sentenceCase(std::string_view text);

}  // namespace kelvo::app
