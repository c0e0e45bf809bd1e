// How well one parameter-list row matches the list's search text: caption, key, section and the
// names of the Macros that move it, plus a fixed table of sound words (darker, space, wobble).
#pragma once

#include <string>

#include "sound/paramlist.h"
#include "sound/search.h"

namespace kelvo::paramlist {

// The row against the search text; an empty search matches every row with {Start, 0}.
search::Match match(const Row& row, const std::string& text);

}  // namespace kelvo::paramlist
