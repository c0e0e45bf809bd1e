// How an error message repeats what it was given.
#pragma once

#include <string>
#include <string_view>

namespace kelvo {

// A text as a message repeats it: its first 80 characters and "…" when it is longer, so a
// message stays short whatever was given (a name, a key, a pasted document).
std::string shownInput(std::string_view text);

}  // namespace kelvo
