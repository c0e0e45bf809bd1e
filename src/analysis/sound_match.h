// Sound matching: the parameters, options, measures and results of a match, the solo render of one
// Track or Pad, the Project copy with candidate values written in, and the evaluation of a candidate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/audio.h"
#include "analysis/features.h"
#include "model/project.h"
#include "model/registry.h"

namespace kelvo::match {

struct Param {
    const param::Info* info = nullptr;
    std::int32_t track = 0;
    std::int32_t pad = 0;  // 0 for Track parameters
};

struct Options {
    std::int32_t track = 0;
    std::int32_t pad = -1;  // -1: the whole Track
    std::int32_t from = 0;
    std::int32_t to = 0;  // not above from: the whole Song from its start
    std::int32_t budget = 120;
    double seconds = 8;
    std::uint32_t seed = 1;
    double offset = 0;
    bool findOffset = true;
};

struct Measures {
    double loss = 0;
    double thirdOctaveRmsDb = 0;
    double envelopeCorrelation = 0;
    double attackMs = 0;
    double centroidPct = 0;
};

struct Candidate {
    std::vector<float> values;
    Measures measures;
};

struct Result {
    std::vector<Param> params;
    std::vector<float> start;
    Measures before;
    std::vector<Candidate> candidates;  // best first, then at most two alternatives
    std::vector<std::string> skipped;
    double offset = 0;
    std::int32_t renders = 0;
};

// What every candidate of one run shares, read-only.
struct EvalContext {
    const Project* project = nullptr;
    const Result* result = nullptr;
    const Options* options = nullptr;
    double seconds = 0;  // compared length
    const analysis::Audio* target = nullptr;
    const analysis::Features* targetFeatures = nullptr;
};

std::vector<std::string> defaultKeys(const Project& project, int track, int pad);

// The part alone, `seconds` long, from a private 48 kHz engine. Throws "The engine rejected the project".
analysis::Audio renderSolo(const Project& project, int track, int pad, int from, int to, double seconds);

std::unique_ptr<Project> withValues(const Project& project, const std::vector<Param>& params,
                                    const std::vector<float>& values);

Measures evaluate(const EvalContext& context, const std::vector<float>& values);

// The whole search; throws runtime errors with the user-facing texts. `threads` caps the worker
// pool (0: the processor count); the result does not depend on it.
Result run(const Project& project, const analysis::Audio& target, const std::vector<std::string>& keys,
           const Options& options, int threads = 0);

}  // namespace kelvo::match
