// Naming the chord a set of sounding pitches forms, for the roll's chord lane and the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvo::workspace {

// Writes the chord's name (cut to size, always terminated) and answers true when the pitch
// classes form a known shape; otherwise false with out untouched. The lowest pitch is tried as
// the root first, and is named after a slash when another root wins.
bool chordName(const std::int32_t* pitches, int count, char* out, std::size_t size, bool flats);

}  // namespace kelvo::workspace
