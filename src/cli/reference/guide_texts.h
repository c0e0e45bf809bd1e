// The Markdown texts of the built-in guides, embedded from docs/guides/*.md at build time.
#pragma once

namespace kelvo::cli {

extern const char kStartGuideText[];
extern const char kRulesGuideText[];
extern const char kSkillGuideText[];
extern const char kRecreateGuideText[];
extern const char kEditGuideText[];
extern const char kCritiqueGuideText[];
extern const char kTechniquesGuideText[];
extern const char kVocabularyGuideText[];
extern const char kSpecGuideText[];

}  // namespace kelvo::cli
