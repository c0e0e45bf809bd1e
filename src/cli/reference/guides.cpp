// The guides table.
#include "cli/reference/guides.h"

#include "cli/reference/guide_texts.h"

namespace kelvo::cli {

namespace {

// Holds the guides in one constant table that guides() exposes whole and findGuide searches by
// topic. The texts are external arrays, so the table stores just pointers to them. Its order is
// the listing order.
constexpr Guide kGuides[] = {
    {.topic = "start",
     .summary = "Start here: what each tool is for, and how good recreations were made",
     .skillPath = "skills/tarvel/references/tools.md",
     .text = kStartGuideText},
    {.topic = "rules",
     .summary = "The rules every agent follows (AGENTS.md)",
     .skillPath = "AGENTS.md",
     .text = kRulesGuideText},
    {.topic = "skill",
     .summary = "The tarvel skill: workflows and references at a glance",
     .skillPath = "skills/tarvel/SKILL.md",
     .text = kSkillGuideText},
    {.topic = "recreate",
     .summary = "Recreate a reference track as an editable project",
     .skillPath = "skills/tarvel/workflows/recreating-reference-track.md",
     .text = kRecreateGuideText},
    {.topic = "edit",
     .summary = "Change something in a project on request",
     .skillPath = "skills/tarvel/workflows/editing-project-by-request.md",
     .text = kEditGuideText},
    {.topic = "critique",
     .summary = "Critique a mix, fix it when asked",
     .skillPath = "skills/tarvel/workflows/critiquing-mix.md",
     .text = kCritiqueGuideText},
    {.topic = "techniques",
     .summary = "How sounds, voice leading, drums, development and space are built in Tarvel, with what to measure",
     .skillPath = "skills/tarvel/references/techniques.md",
     .text = kTechniquesGuideText},
    {.topic = "vocabulary",
     .summary = "Sound words -> a sound's Macros, measures and parameters",
     .skillPath = "skills/tarvel/references/vocabulary.md",
     .text = kVocabularyGuideText},
    {.topic = "spec",
     .summary = "Editing specs: Patterns, Clips, Markers, Notes, Pads, Locks, Lanes, Macros",
     .skillPath = "skills/tarvel/references/spec-guide.md",
     .text = kSpecGuideText},
};
// The header's count is written by hand; adding or removing a row without changing it stops the
// build here.
static_assert(std::size(kGuides) == kGuideCount);

}  // namespace

// The span refers to static storage, so it and the pointers from findGuide stay valid for the
// whole process.
std::span<const Guide> guides() { return kGuides; }

const Guide* findGuide(const std::string& topic) {
    // Compares contents, not pointers, and minds case: "spec" finds its guide, "Spec" and an empty
    // topic give null.
    for (const Guide& guide : kGuides)
        if (topic == guide.topic) return &guide;
    return nullptr;
}

}  // namespace kelvo::cli
