// Offline renders of timed notes and of one Pattern, and the level of a take.
#include "drafts/phrase.h"

namespace kelvo::phrase {

std::vector<float> renderNotes(const Track&, const std::vector<NoteTime>&, bool, double) { return {}; }
analysis::Audio renderPattern(const Project&, int, int, bool, double) { return {}; }
float loudnessDb(const std::vector<float>&) { return -120; }

}  // namespace kelvo::phrase
