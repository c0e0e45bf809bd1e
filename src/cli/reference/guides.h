// The built-in guides for coding agents: nine Markdown texts with their topics and skill paths.
#pragma once

#include <span>
#include <string>

namespace kelvo::cli {

struct Guide {
    const char* topic;      // the word `guide` takes
    const char* summary;    // one line
    const char* skillPath;  // the file's place in an installed skill ("AGENTS.md" for the rules)
    const char* text;       // Markdown, ends with a line feed
};

inline constexpr int kGuideCount = 9;

// The nine guides in listing order: start, rules, skill, recreate, edit, critique, techniques,
// vocabulary, spec.
std::span<const Guide> guides();

// The guide with exactly this topic, or null.
const Guide* findGuide(const std::string& topic);

}  // namespace kelvo::cli
