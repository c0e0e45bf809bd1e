// Primitive reads and writes of the Project's arenas: Patterns, Clips, stored notes, Lanes, Markers.
//
// None of these produce user messages. Queries answer an arena index (-1 for none), a range or a
// value; writes answer a success flag, and a refused write leaves the Project byte for byte as it
// was. Tracks are numbered 0..15, Patterns are named by (track, id), Clips and notes by index.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/project.h"

namespace kelvo {

// Arena indexes [first, end); empty when end == first.
using Range = std::pair<int, int>;

// Queries.
int patternIndex(const Project& project, int track, int id);
std::uint16_t patternLength(const Project& project, int track, int id);  // 0 when missing
// The larger of the length (0 when missing) and the last stored note's step + 1.
int patternExtent(const Project& project, int track, int id);
int freePatternId(const Project& project, int track);
int frontOf(const Project& project, int track, int id);  // id of the parked front copy, or -1
int firstPattern(const Project& project, int track);     // id played by the Track's first Clip, or -1

Range trackClips(const Project& project, int track);
int clipAt(const Project& project, int track, std::int64_t step);
int clipFrom(const Project& project, int track, std::int64_t step);
int clipNear(const Project& project, int track, std::int64_t step);
bool clipWraps(const Project& project, int clip);
int clipPhase(const Project& project, int clip, std::int64_t songStep);  // 0 .. pattern length - 1
std::uint32_t songEnd(const Project& project);

Range patternNotes(const Project& project, int track, int id);
Range stepNotes(const Project& project, int track, int id, int step);
Step stepAt(const Project& project, int track, int id, int step);
// patternExtent Steps; empty for a negative id or a missing Pattern.
std::vector<Step> patternSteps(const Project& project, int track, int id);

Range lanePoints(const Project& project, int lane);
// Value 0..1 at a Song time in Steps; NaN without points, for a non-finite time or in a rest.
float laneValueAt(const Project& project, int lane, double songStep);
// The same just before the time: at a jump, the left-hand value.
float laneValueBefore(const Project& project, int lane, double songStep);
float laneValue(const Project& project, int lane, double songStep, float fallback);

// The Section (between Markers) that holds the step.
void sectionAt(const Project& project, std::int64_t songStep, std::int64_t& begin, std::int64_t& end);
int markerNamed(const Project& project, const std::string& name);

// Writes.
bool setStep(Project& project, int track, int id, int step, const Step& notes);
bool setNote(Project& project, int track, int id, int step, int slot, const Note& note);
bool setSteps(Project& project, int track, int id, const Step* steps, int count);
int addPattern(Project& project, int track, int length);
// A copy of a Pattern (and of its parked front) under a new id; -1 and no change on refusal.
int clonePattern(Project& project, int track, int id);
bool parkFront(Project& project, int track, int id, int steps);
void unparkFront(Project& project, int track, int id, int steps);
bool addClip(Project& project, const Clip& clip);
void removeClips(Project& project, const int* indices, int n);
int addLoop(Project& project, int track, int length, std::uint32_t start, std::uint32_t clipLength);
bool setPatternLengthKeepingPasses(Project& project, int track, int id, int length);
void clearArrangement(Project& project);
void clearTrack(Project& project, int track, bool lanesToo);
void clearLane(Project& project, int lane);
bool setLanePoints(Project& project, int lane, const LanePoint* points, int n);
bool addMarker(Project& project, std::uint32_t at, const std::string& name);

}  // namespace kelvo
