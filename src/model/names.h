// The Project model's fixed vocabulary: engine and drum names, send and Pad names, LFO quick
// settings, starter names, tempo-synced rates, duck sources, and the rules of the name fields.
#pragma once

#include <string>

#include "model/project.h"

namespace kelvo {

// One-touch LFO settings.
enum class LfoQuick : std::uint8_t { TREMOLO = 0, VIBRATO, WOBBLE, DRIFT };

inline constexpr int kDrumModelCount = 13;
inline constexpr int kDuckSourceCount = 144;  // 16 Tracks × (whole Track + 8 Pads)

// Texts of an engine; a value above 10 reads as SAMPLER.
const char* synthKindName(SynthKind kind);
const char* synthKindConcept(SynthKind kind);
const char* synthKindDescription(SynthKind kind);
// Label of engine parameter i (0..3); kind clamped to at most 10, i to 0..3.
const char* engineParamName(SynthKind kind, int i);
// Drum model names 0..12 (KICK .. NOISE); the model is clamped to at most 12.
const char* drumModelName(int model);

const char* trackKindName(TrackKind kind);

// Name of send bus I (bus < 1) or II from its effect type; "SEND I"/"SEND II" when OFF.
const char* sendName(const Project& project, int bus);
// Drum-model name of a Pad (pad clamped to 0..7, model to at most 12).
const char* padName(const Track& track, int pad);

const char* lfoQuickName(LfoQuick q);  // above 3 reads as DRIFT
// Writes quick setting q into LFO 1 (which == 0) or LFO 2 (any other which, with its fade).
void applyLfoQuick(Track& track, int which, LfoQuick q);

// Cycles per Step of a sync option index; 0 (FREE) and anything outside 1..15 give 0.
float syncCyclesPerStep(int index);

const char* starterTrackName(int slot);  // slot clamped to 0..15

// Clears all 64 bytes and copies at most 63 bytes of text unchanged.
void setProjectName(Project& project, const std::string& text);
// Stores a name upper-cased, printable ASCII only, trimmed, at most 12 / 20 characters.
void setName(Name16& field, const std::string& text);
void setName(Name24& field, const std::string& text);
// The text up to the first NUL, looking at no more than 12 / 20 bytes.
std::string nameText(const Name16& field);
std::string nameText(const Name24& field);
std::string projectNameText(const Project& project);

// Duck sources: s / 9 is the Track, s % 9 == 0 the whole Track, else Pad s % 9 - 1.
bool duckSourceValid(const Project& project, int track, int source);
int stepDuckSource(const Project& project, int track, int source, int direction);
std::string duckSourceName(const Project& project, int source);

}  // namespace kelvo
