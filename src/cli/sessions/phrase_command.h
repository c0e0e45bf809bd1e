// The phrase command: a monophonic take read into Notes, sounds ranked and previewed for it, and
// the Notes placed into a Pattern of a project.
#pragma once

#include <string>
#include <vector>

#include "cli/core/command.h"
#include "drafts/phrase.h"
#include "files/json.h"

namespace kelvo::cli {

// What the stages of one run share; released when the command returns.
struct PhraseRun {
    const Args& args;
    std::vector<float> take;  // mono, 48 kHz, as analysed
    phrase::Analysis analysis{};
    int transpose = 0;                              // semitones: 12 x --octave
    int top = 8;                                    // Presets listed and previewed
    std::vector<phrase::Suggestion> suggestions{};  // best first; empty when not ranked
    std::string previews{};                         // the preview folder, empty for none
};

// The registry's handler: forwards to the command body.
json::Json runPhrase(const Args& args);

// The command body; the runner wraps what it returns into the envelope.
json::Json phrase(const Args& args);

// {seconds, notes_found, uncertain, transitions_joined, tuning_cents, peak_dbfs, unclear_s, notes,
// warnings}: what the reader found in the take.
json::Json analysisJson(const phrase::Analysis& analysis);

// Rounded half away from zero to `decimals` decimals; -0 becomes 0.
double phraseRounded(double value, int decimals);

// Ranks the BASIC Presets for the take into run.suggestions; adds `presets` and `presets_note`.
void rankSounds(PhraseRun& run, json::Json& result);

// The gain that brings a render at `renderDb` to the take's `takeDb`, at most +24 dB; 1 when
// either level is not a number.
float previewGain(float takeDb, float renderDb);

// Writes phrase.wav and one level-matched preview per listed Preset; adds `previews`.
void writePreviews(const PhraseRun& run, json::Json& result);

// "01-basic-flute.wav" for rank 1 and "BASIC FLUTE": spaces (and "/") as "-", lower case, at most
// 95 bytes.
std::string previewFileName(std::size_t rank, const std::string& presetName);

// Writes mono 48 kHz samples as folder/name; returns that path. "write_failed" (4).
std::string writePhraseWav(const std::string& folder, const std::string& name, const std::vector<float>& samples);

// Places the Notes into the project named by the second positional and writes it (or shows it
// with --dry-run); adds `placement` and what follows it.
void placePhrase(const PhraseRun& run, json::Json& result);

}  // namespace kelvo::cli
