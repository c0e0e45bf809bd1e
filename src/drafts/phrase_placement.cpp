// Placing a reading's notes on a Pattern's Steps and writing them into a Project.
#include "drafts/phrase.h"

namespace kelvo::phrase {

double stepAt(const Project&, double) { return 0; }
double secondsAt(const Project&, double) { return 0; }
Placement place(const Project&, const Analysis&, const PlaceOptions&) { return {}; }
ApplyResult apply(Project&, const Analysis&, const PlaceOptions&, const preset::Preset*) { return {}; }
double fitUnit(const std::vector<double>&, double unit) { return unit; }
int chooseSlot(const Step&, int, const std::array<bool, kSlotsPerStep>&) { return -1; }

}  // namespace kelvo::phrase
