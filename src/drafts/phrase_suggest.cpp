// Sounds for a phrase: reference notes, the BASIC ranking, the candidate list and a Preset's Track.
#include "drafts/phrase.h"

namespace kelvo::phrase {

std::span<const BasicSound> basicSounds() { return {}; }
std::vector<NoteTime> referenceNotes(const Analysis&, double, int, int) { return {}; }
std::vector<Suggestion> suggest(const std::vector<float>&, const Analysis&, int) { return {}; }
std::vector<Candidate> candidates(const std::vector<preset::Preset>&, const std::vector<preset::Preset>&) { return {}; }
Track soundOf(const preset::Preset&) { return {}; }

}  // namespace kelvo::phrase
