// The recreation session's stage table and its plan file: building, writing and reading plan.json.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "files/json.h"

namespace kelvo::cli {

// A sub-score of compare that a stage must reach: met when the score is at least `minimum`.
struct SessionTarget {
    const char* score = "";
    int minimum = 0;  // 0..100
};

// The stages in working order. Analysis has no targets: it closes when the brief is filled in.
enum class SessionStageId : int { Analysis, Draft, Parts, Details, Count };

struct SessionStage {
    SessionStageId id = SessionStageId::Analysis;
    const char* name = "";
    std::span<const SessionTarget> targets;
};

inline constexpr std::size_t kSessionStageCount = std::size_t(SessionStageId::Count);

// The one stage table, in working order; the targets here, not the plan's copy, decide every status.
std::span<const SessionStage> sessionStages();
// The stage of that exact name, or null.
const SessionStage* findSessionStage(const std::string& name);

// Largest plan.json or brief.md read back: far above any session (a history entry is well under a
// kilobyte), low enough that a stray file cannot exhaust memory.
inline constexpr std::size_t kMaxSessionFileBytes = 16u << 20;

// The folder joined with "plan.json".
std::string planPath(const std::string& folder);

// The local time now as "%Y-%m-%d %H:%M:%S".
std::string timestamp();

// A fresh plan: every stage "todo" with 0 attempts, no renders, an empty history.
json::Json buildPlan(const std::string& reference, const std::string& project, const std::string& created,
                     int budgetRenders, const json::Json& grid);

// Replaces the file with the text and one line feed through a temporary beside it, so a failed
// write leaves the old content. "write_failed" "Cannot write " + path (4) on any failure.
void writeSessionText(const std::string& path, const std::string& text);

// Appends `line` to the end of the file (created when missing), replacing the file whole so a
// failed write never leaves half a line. Returns false when it could not; never throws.
bool appendSessionLine(const std::string& path, const std::string& line);

// The whole file, refused when it is not a regular file or is larger than `limit` bytes; throws a
// runtime error "Cannot read " + path (with the reason for an oversized file).
std::string readBoundedText(const std::string& path, std::size_t limit);

// Writes the plan's indented text and one line feed to planPath(folder).
void writePlan(const std::string& folder, const json::Json& plan);

// Reads the plan of the folder as typed: "not_found" "No session in " + folder (4) when nothing is
// there; "invalid_session" "plan.json is unreadable: " + the reader's or parser's message (3).
// The value is returned as parsed; nothing checks its members.
json::Json readPlan(const std::string& folder);

// "invalid_session" (3) for a plan that parses but lacks what the commands rely on.
[[noreturn]] void refusePlan(const std::string& what);

// The plan's member, or refusePlan naming it.
const json::Json& planMember(const json::Json& object, const char* key, const std::string& where);

}  // namespace kelvo::cli
