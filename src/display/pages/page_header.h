// The frame every grey page with text shares: header band, knob cells and their value texts.
#pragma once

#include <cstdint>

#include "display/core/state.h"

namespace kelvo::display {

struct Surface;

inline constexpr int kValueTextSize = 40;

// Title box, name, "/" and subtitle (both may be null or empty), right text (may be null).
void drawHeader(Surface& surface, const char* title, const char* name, const char* subtitle, const char* right,
                int rightLevel);
// One of the four knob cells along the bottom.
void drawKnobCell(Surface& surface, int knob, const char* name, const char* value, bool locked);

// "DELAY" .. "CHORUS", "OFF" for type 6 and above.
const char* fxKindName(int type);
// "SOUND" .. "MIX"; above 5 "MIX".
const char* pageName(int page);

// Value texts of the knob cells, written into text (kValueTextSize bytes), independent of the
// process locale.
void percentText(float value, char* text);
void bipolarPercentText(float value, char* text);
void timeText(float seconds, char* text);
void frequencyText(float hz, char* text);
void semitoneText(float semitones, char* text);
void lfoRateText(float hz, char* text);
void panText(float pan, char* text);
// The registry row's own text of the value; empty when the key is unknown.
void optionText(const char* key, float value, const Project* project, int track, char* text);
// A number with a fixed count of decimals followed by a unit ("%.{decimals}f%s").
void fixedText(double value, int decimals, const char* unit, char* text);

}  // namespace kelvo::display
