// The phrase fixtures command: twelve synthetic monophonic phrases with their true Notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/core/command.h"
#include "files/json.h"

namespace kelvo::cli {

// One sung or played tone of a fixture phrase.
struct FixtureTone {
    double start = 0;         // seconds from the beginning of the phrase
    double end = 0;           // seconds; always start + length in double precision
    double pitch = 0;         // MIDI note number, fractions allowed (69 is A 440 Hz)
    float amplitude = 0;      // peak level
    double vibratoRate = 0;   // Hz; 0 is no vibrato
    double vibratoCents = 0;  // depth in cents
    bool legato = false;      // runs into the next tone: it glides from here, with no new attack
    double scoop = 0;         // semitones below the pitch at which the tone starts, rising over 0.12 s
    double fall = 0;          // semitones per 0.1 s the pitch falls over the last 0.1 s
    double blip = 0;          // a pitch offset in semitones held for 0.06 s; 0 is none
    double blipAt = 0;        // seconds after start at which the blip begins
};

// One fixture phrase.
struct FixturePhrase {
    std::vector<FixtureTone> tones;  // ascending start order
    int voice = 0;                   // 0 flute-like, 1 hummed, 2 whistled
    double seconds = 0;              // length of the phrase
    double noiseDb = -120;           // constant noise floor; at or below -100 none
    std::uint32_t seed = 1;          // seed of the phrase's random source
    double articulate = -1;          // negative: off; else a 30 ms loudness dip at every tone's start
    double glide = 0.025;            // seconds a tone glides from a legato predecessor's pitch
};

// Where the fixtures go and what has been written so far.
struct FixtureOutput {
    std::string dir;                          // the folder as given
    json::Json truth = json::Json::object();  // NAME -> the true Notes
    json::Json files = json::Json::array();   // {file, notes} per written fixture
};

// floor(seconds * rate) mono samples; the same phrase always gives the same samples.
std::vector<float> synthesizePhrase(const FixturePhrase& phrase, int rate);

// Writes NAME.wav into the folder and adds its truth and files entries. "write_failed" (4).
void writeFixtures(FixtureOutput& output, const std::string& name, const std::vector<float>& samples,
                   const FixturePhrase& phrase);

// The phrase of the `rests` fixture; `ambiguous` is made from a copy of it.
FixturePhrase restsPhrase();

json::Json runPhraseFixtures(const Args& args);

}  // namespace kelvo::cli
