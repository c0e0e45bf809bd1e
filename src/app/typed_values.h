// Values typed into fields (numbers with units, note names, speed ratios, registry values) and
// the texts of the three Feel values. Plain C++ and independent of the process locale: "2,5" is
// never read as two and a half by accident of the user's settings.
#pragma once

#include <string>
#include <string_view>

#include "edit/editor.h"
#include "model/project.h"
#include "model/registry.h"

namespace kelvo::app {

// ASCII white space and line ends off both ends.
std::string_view trimmed(std::string_view text);
// ASCII letters only; UTF-8 sequences pass unchanged.
std::string lowerAscii(std::string_view text);
std::string upperAscii(std::string_view text);

// A finite decimal number at the start of the text (leading white space, a sign and an exponent
// allowed); the rest, trimmed, must be empty or, with units allowed, exactly one of "st", "Hz",
// "ms", "s", "beat", "%". The unit is accepted, never applied.
bool parseFieldNumber(std::string_view text, double& value, bool unitsAllowed);

// A note name and octave ("C4" 60, "F#3" 54, "Bb3" 58, "C-1" 0), or -1. Sharps "#" or "♯", flats
// "b" or "♭"; case does not matter.
int pitchOfName(std::string_view text);
// As pitchOfName on a melodic Track; on a Drums Track the Pad whose name matches (any case), or -1.
int pitchOfText(const Project& project, int track, std::string_view text);

// A value typed for a registry parameter: option names, note names, speeds (as the Draft's SPEED
// reads them, drafts::parseSpeedFactor), numbers with units ("250 ms", "2 kHz", "50%"); clamped to
// the row's range (speeds excepted). The Track names the option labels that depend on its engine.
bool parseRegistry(const param::Info* row, std::string_view text, const Project* project, int track, double& value);

// The Feel values of notes: 0 NUDGE (1/128 Step, -64..63), 1 CHANCE (sixteenths, 1..16),
// 2 RATCHET (hits, 1..4). An index below 0 reads as 0, above 2 as 2.
inline constexpr int kFeelNeutral[3] = {0, 16, 1};
edit::Editor::Feel feelAttribute(int index);
int feelLow(int index);
int feelHigh(int index);
// "+25 %", "12.5 %", "×3".
std::string feelText(int index, int value);
// The field's text for the targeted notes: one value, a range ("-25…+25 %", "50–100 %", "×1–3"),
// or empty without notes.
std::string feelReading(int index, const edit::Editor::FeelRange& range);
// A typed Feel value in the stored unit: percent of a Step, percent, or hits ("×2").
bool parseFeel(int index, std::string_view text, int& value);

}  // namespace kelvo::app
