// Reading a take into notes: frames, voicing, regions, tuning and segmentation.
#include "drafts/phrase.h"

namespace kelvo::phrase {

const char* timingName(Timing timing) {
    switch (timing) {
        case Timing::EIGHTH: return "1/8";
        case Timing::EXPRESSIVE: return "EXPRESSIVE";
        default: return "1/16";
    }
}

Analysis analyze(const std::vector<float>&, const AnalyzeOptions&, Progress*) { return {}; }

std::vector<float> levelEnvelope(const std::vector<float>&) { return {}; }

float EnvelopeSpan::at(double) const { return -120; }

EnvelopeSpan smoothEnvelope(const std::vector<float>&, double from, double, double) { return {.start = from, .levels = {}}; }

}  // namespace kelvo::phrase
