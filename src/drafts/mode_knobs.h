// The Draft knobs: the typed-number helpers of the Draft fields, the knob records of the two
// modes, their readings and what typed text gives.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::drafts {

// Draft modes; the panel's and the session's.
enum : int { kModeNone = 0, kModeIdea = 1, kModeVoice = 2 };

// A finite number at the start of the text; the rest, trimmed, must be empty or (with units) one
// of "st", "Hz", "ms", "s", "beat", "%".
bool parseFieldNumber(std::string_view text, double& number, bool unitsAllowed);
// A typed speed ratio: "2", "x2", "1/2", "3:2", "½", "1,5"; blanks, "x" and "×" dropped. The value
// typed must lie within 0.25 to 4 and is given in hundredths. The Draft's SPEED and the registry's
// speed rows both read through it.
bool parseSpeedFactor(std::string_view text, double& ratio);

struct ModeKnob {
    std::string name;
    double low = 0;
    double high = 1;
    double step = 0.01;
    double scale = 1;
    double large = 10;
    double drag = 1;
    bool log = false;
};

enum : int { kKnobChange = 0, kKnobDensity = 1, kKnobFeel = 2 };
enum : int { kKnobStart = 0, kKnobEnd = 1, kKnobPitch = 2, kKnobSpeed = 3 };

const ModeKnob& ideaKnob(int index);   // clamped to 0..2
const ModeKnob& voiceKnob(int index);  // the records at creation, clamped to 0..3
int modeKnobCount(int mode);

// Halves away from zero.
double roundAway(double value);
// A knob position 0..1 as a raw value on the record: linear or logarithmic, on its quantum.
double knobRawAt(const ModeKnob& knob, double position);
// The position 0..1 of a raw value.
double normalizeKnobValue(const ModeKnob& knob, double raw);

std::string modeReading(int mode, int index, double raw);
// Voice knobs read against the records given (their START and END ranges change per take).
bool modeFieldValue(int mode, int index, std::string_view text, double& raw, const ModeKnob* voiceRecords = nullptr);

}  // namespace kelvo::drafts
