// The Macro plan built on every submission.
#include "sound/macro_plan.h"

#include <algorithm>

#include "model/targets.h"

namespace kelvo::macros {

// Flattens one Track's Macros into lists of entries and terms. Each Macro target with a known
// parameter becomes a term, and targets that share a parameter and Pad share one entry, whose mask
// collects the Macros behind it. Only the counts and targetMacros are cleared, so slots past the
// counts may hold data from an earlier build.
void buildPlan(const Project& project, int track, Plan& plan) {
    plan.macroCount = 0;
    plan.entryCount = 0;
    plan.termCount = 0;
    plan.targetMacros.fill(0);
    if (track < 0 || track >= kMaxTracks) return;
    const Track& t = project.tracks[track];
    plan.macroCount = std::min<int>(t.macroCount, kMaxMacros);
    for (int i = 0; i < plan.macroCount; ++i) {
        const Macro& m = t.macros[i];
        plan.bipolar[i] = m.bipolar;
        plan.value[i] = m.value;
        const auto bit = static_cast<std::uint16_t>(1u << i);
        const int targets = std::min<int>(m.targetCount, kMaxMacroTargets);
        for (int k = 0; k < targets; ++k) {
            const MacroTarget& target = m.targets[k];
            const param::Info* info = param::find(target.param);
            if (info == nullptr) continue;
            // Linear search: if Macros 0 and 2 both move the same parameter and Pad, the second
            // one reuses the entry and its mask becomes 0b101.
            int e = 0;
            while (e < plan.entryCount && !(plan.entries[e].info == info && plan.entries[e].pad == target.pad)) ++e;
            if (e == plan.entryCount) {
                // Automation targets are looked up for track-scope parameters only; -1 keeps the
                // others out of targetMacros below.
                const int automation = info->scope == param::Scope::TRACK ? automation::targetOf(info) : -1;
                plan.entries[e] = Plan::Entry{
                    .info = info, .pad = target.pad, .target = static_cast<std::int8_t>(automation), .mask = 0};
                ++plan.entryCount;
            }
            Plan::Entry& entry = plan.entries[e];
            entry.mask |= bit;
            if (entry.target >= 0) plan.targetMacros[entry.target] |= bit;
            plan.terms[plan.termCount++] = Plan::Term{.macro = static_cast<std::uint8_t>(i),
                                                      .entry = static_cast<std::uint8_t>(e),
                                                      .amount = target.amount,
                                                      .amountDown = target.amountDown,
                                                      .from = target.from,
                                                      .to = target.to};
        }
    }
}

}  // namespace kelvo::macros
