// The spec builder's Patterns: notes in their array and object forms, and the Locks they carry,
// given inside a note or at pattern level.
#pragma once

#include <utility>
#include <vector>

#include "files/json.h"
#include "model/project.h"

namespace kelvo::spec {

// One `patterns` entry while the section is read: its notes gather here and reach the Project
// together once every entry has been read.
struct PatternEntry {
    int track = 0;
    int id = 0;
    std::vector<Step> steps;  // grows to the last note's step + 1
};

// Makes the Pattern at its sorted place. False, with nothing changed, when the track already has
// that id; throws "Too many Patterns" when the arena is full.
bool addPattern(Project& project, int track, int id, int length);

// Reads one note (array or object form) and places it into the entry's Steps.
void readNote(Project& project, PatternEntry& entry, const json::Json& value);
// Reads one pattern-level Lock and puts it on the matching notes already read.
void readPatternLock(Project& project, PatternEntry& entry, const json::Json& value);
// The target code and the 0..1 value of a Lock object; `track` may be null.
std::pair<int, double> readLockValue(const json::Json& lock, const Track* track);
// Checks the note may carry the Lock and stores it; an existing Lock of the target takes the new
// value only with `overwrite`.
void addLock(const Project& project, int track, int step, Note& note, int code, bool overwrite, double value01);

// A JSON boolean; anything else (numbers too) fails with label + " must be true or false".
bool readBool(const json::Json& value, const char* label);

// The `patterns` section.
void readPatterns(Project& project, const json::Json& value);

}  // namespace kelvo::spec
