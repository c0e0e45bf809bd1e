// Timbre measures of a take at its notes.
#include "drafts/phrase.h"

namespace kelvo::phrase {

Measures measure(const std::vector<float>&, const std::vector<NoteTime>&) { return {}; }

}  // namespace kelvo::phrase
