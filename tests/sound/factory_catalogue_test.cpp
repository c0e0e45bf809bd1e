// The factory catalogue: every built-in sound's name, Role, family, engine, tags and styles, and
// the rules each stored text keeps (value counts, Macros, Pad sections, no sample of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/names.h"
#include "sound/factory_presets.h"
#include "sound/preset.h"
#include "sound/preset_library.h"
#include "sound/preset_text.h"
#include "sound/preset_vocab.h"

namespace kelvo::preset {
namespace factory_catalogue_test {

// Holds the factory sounds to a hand-written catalogue, from three sides. The catalogue is first
// checked alone, for its counts, vocabulary and order; then each stored text is parsed and
// compared with the entry of the same name; last, the loaded list is compared with both. Entries
// are found by name and files by the slug of that name, so both must be unique. Texts are also
// searched line by line, because parsing alone cannot show whether a setting was written out or
// defaulted. Adding a sound means a new row, a new text and new counts.
struct Entry {
    const char* name;
    Role role;
    const char* family;
    const char* engine;  // SynthKind name, or DRUMS for a kit
    const char* tags;    // vocabulary order
    const char* styles;  // vocabulary order; empty for none
    bool macros;
};

// By Role, each Role in table order.
constexpr Entry kCatalogue[] = {
    {"808 CLEAN", Role::BASS, "808", "PERC", "CLEAN LONG", "HIPHOP", false},
    {"808 DIRTY", Role::BASS, "808", "PERC", "DIRTY PUNCHY", "HIPHOP", false},
    {"808 GLIDE", Role::BASS, "808", "ANALOG", "PUNCHY MONO", "HIPHOP", true},
    {"808 SHORT", Role::BASS, "808", "PERC", "PUNCHY SHORT", "HIPHOP", false},
    {"ACID DRIVE", Role::BASS, "ACID", "ANALOG", "DIRTY MONO", "TECHNO", true},
    {"ACID LINE", Role::BASS, "ACID", "ANALOG", "BRIGHT MONO", "HOUSE TECHNO", false},
    {"ACID SQUARE", Role::BASS, "ACID", "ANALOG", "MONO VINTAGE", "HOUSE TECHNO", false},
    {"BASIC BASS", Role::BASS, "MONO", "ANALOG", "WARM MONO", "", false},
    {"BASIC SHORT BASS", Role::BASS, "PLUCK", "ANALOG", "DARK SHORT MONO", "", false},
    {"BEATING LOW", Role::BASS, "DEEP", "ANALOG", "WARM LONG EVOLVING", "AMBIENT", true},
    {"BEDROCK", Role::BASS, "MONO", "ANALOG", "DARK PUNCHY MONO", "", false},
    {"CLEAN SUB", Role::BASS, "SUB", "ANALOG", "CLEAN MONO", "", false},
    {"DARK DRONE BASS", Role::BASS, "DEEP", "ANALOG", "DARK LONG EVOLVING", "AMBIENT", false},
    {"DARK PULSE BASS", Role::BASS, "MONO", "ANALOG", "DARK MONO", "", false},
    {"DARK REESE", Role::BASS, "REESE", "ANALOG", "DARK EVOLVING", "TECHNO DNB", true},
    {"DRIVEN PLUCK", Role::BASS, "PLUCK", "ANALOG", "DARK DIRTY PUNCHY", "DUBSTEP", false},
    {"DRONE SUB", Role::BASS, "DEEP", "ANALOG", "DARK SOFT LONG", "AMBIENT", false},
    {"FELT BASS", Role::BASS, "DEEP", "ANALOG", "WARM SOFT", "", false},
    {"FM BASS SHOT", Role::BASS, "PLUCK", "FM", "PUNCHY SHORT", "TECHNO", false},
    {"FM GROWL", Role::BASS, "GROWL", "FM", "DIRTY EVOLVING", "DNB", true},
    {"FM PUNCH BASS", Role::BASS, "MONO", "FM", "DIRTY PUNCHY MONO", "IDM", false},
    {"FOUNDATION", Role::BASS, "MONO", "ANALOG", "WARM PUNCHY", "", false},
    {"HOUSE ORGAN BASS", Role::BASS, "MONO", "ORGAN", "PUNCHY VINTAGE", "HOUSE", false},
    {"LOOP BASS", Role::BASS, "MONO", "SAMPLER", "WARM MONO", "", false},
    {"MORPHING LOW", Role::BASS, "DEEP", "ANALOG", "DARK LONG EVOLVING", "AMBIENT", false},
    {"NEURO RIFT", Role::BASS, "GROWL", "RIFT", "DIRTY METAL PULSE", "DNB", false},
    {"ORGAN GLIDE BASS", Role::BASS, "SUB", "ORGAN", "WARM MONO", "", false},
    {"PULSE REESE", Role::BASS, "REESE", "ANALOG", "DARK EVOLVING", "TECHNO", false},
    {"REESE", Role::BASS, "REESE", "ANALOG", "DARK MONO", "DNB", false},
    {"RIDDIM SQUARE", Role::BASS, "GROWL", "ANALOG", "DIRTY PULSE", "DUBSTEP", false},
    {"ROLLING BASS", Role::BASS, "PLUCK", "ANALOG", "DARK SHORT", "TECHNO", false},
    {"RUBBER", Role::BASS, "PLUCK", "ANALOG", "PUNCHY SHORT", "", false},
    {"SCOOP BASS", Role::BASS, "MONO", "ANALOG", "WARM PUNCHY MONO", "", false},
    {"SCREAM REESE", Role::BASS, "REESE", "ANALOG", "BRIGHT DIRTY", "DNB", false},
    {"SUBSTANCE", Role::BASS, "SUB", "ANALOG", "WARM CLEAN", "", false},
    {"SWARM LOW", Role::BASS, "DEEP", "SWARM", "WARM AIRY LONG", "AMBIENT", false},
    {"SYNC WOBBLE", Role::BASS, "GROWL", "ANALOG", "DIRTY PULSE", "DUBSTEP", false},
    {"TALKING BASS", Role::BASS, "GROWL", "VOICE", "DIRTY PULSE", "DUBSTEP", false},
    {"TECHNO PUNCH", Role::BASS, "MONO", "ANALOG", "DIRTY PUNCHY MONO", "TECHNO", false},
    {"WARM SUB", Role::BASS, "SUB", "ANALOG", "WARM MONO", "", true},
    {"WOBBLE BASS", Role::BASS, "GROWL", "ANALOG", "DIRTY PULSE MONO", "DUBSTEP", false},
    {"ACID LEAD", Role::LEAD, "RAVE", "ANALOG", "DIRTY MONO", "TECHNO", false},
    {"BASIC FLUTE", Role::LEAD, "SOFT", "ANALOG", "AIRY SOFT MONO", "", false},
    {"BASIC LEAD", Role::LEAD, "MONO", "ANALOG", "BRIGHT MONO", "", false},
    {"BASIC REED", Role::LEAD, "BRASS", "ANALOG", "WARM MONO", "", false},
    {"BUZZ LINE", Role::LEAD, "MONO", "ANALOG", "BRIGHT DIRTY", "", false},
    {"CHIP SQUARE", Role::LEAD, "MONO", "ANALOG", "BRIGHT LOFI", "", false},
    {"CHOP VOX", Role::LEAD, "VOX", "VOICE", "PUNCHY SHORT", "HOUSE", false},
    {"DARK FIFTHS", Role::LEAD, "SAW", "ANALOG", "DARK MONO", "TECHNO", false},
    {"FM BRASS", Role::LEAD, "BRASS", "FM", "BRIGHT PUNCHY", "", true},
    {"FM GLIDE LEAD", Role::LEAD, "MONO", "FM", "CLEAN MONO", "", false},
    {"FORMANT LEAD", Role::LEAD, "VOX", "WAVETABLE", "EVOLVING PULSE MONO", "", false},
    {"HOOVER", Role::LEAD, "RAVE", "ANALOG", "DIRTY WIDE VINTAGE", "TECHNO", false},
    {"ORGAN LEAD", Role::LEAD, "MONO", "ORGAN", "WARM MONO WIDE", "", false},
    {"POP GLIDE LEAD", Role::LEAD, "MONO", "ANALOG", "WARM MONO", "", false},
    {"RAGE LEAD", Role::LEAD, "SAW", "ANALOG", "BRIGHT DIRTY", "HIPHOP", true},
    {"RAVE SCREECH", Role::LEAD, "RAVE", "FM", "BRIGHT DIRTY", "TECHNO", false},
    {"REED", Role::LEAD, "BRASS", "ANALOG", "WARM VINTAGE", "", false},
    {"SHINE LEAD", Role::LEAD, "SAW", "ANALOG", "BRIGHT MONO WIDE", "", false},
    {"SINE LEAD", Role::LEAD, "SOFT", "ANALOG", "CLEAN SOFT MONO", "HIPHOP", false},
    {"SOFT FM", Role::LEAD, "SOFT", "FM", "CLEAN SOFT", "", false},
    {"SOFT SYNC", Role::LEAD, "SYNC", "ANALOG", "WARM VINTAGE", "SYNTHWAVE", false},
    {"SUPERSAW", Role::LEAD, "SAW", "ANALOG", "BRIGHT WIDE", "TRANCE", false},
    {"SYNC LEAD", Role::LEAD, "SYNC", "ANALOG", "BRIGHT MONO", "", true},
    {"SYNC SWEEP", Role::LEAD, "SYNC", "ANALOG", "BRIGHT EVOLVING", "", false},
    {"SYNTH BRASS", Role::LEAD, "BRASS", "ANALOG", "WARM VINTAGE", "SYNTHWAVE", false},
    {"TAPE TRI LEAD", Role::LEAD, "SOFT", "ANALOG", "SOFT LOFI", "", false},
    {"TRANCE LEAD", Role::LEAD, "SAW", "ANALOG", "BRIGHT MONO WIDE", "TRANCE", false},
    {"VOWEL LEAD", Role::LEAD, "VOX", "VOICE", "WARM MONO", "", true},
    {"WHISTLE", Role::LEAD, "SOFT", "VOICE", "AIRY SOFT MONO", "", false},
    {"AFTERGLOW", Role::PAD, "WARM", "ANALOG", "WARM SOFT WIDE", "", false},
    {"AIR WAVES", Role::PAD, "AIRY", "WAVETABLE", "AIRY WIDE", "", false},
    {"BASIC CHOIR", Role::PAD, "CHOIR", "VOICE", "AIRY SOFT", "", false},
    {"BASIC STRINGS", Role::PAD, "STRINGS", "ANALOG", "WARM WIDE", "", false},
    {"BELL PAD", Role::PAD, "SHIMMER", "FM", "GLASSY LONG", "", false},
    {"BREATH PAD", Role::PAD, "AIRY", "VOICE", "AIRY SOFT", "", true},
    {"CHOP CHORD", Role::PAD, "GATED", "ANALOG", "BRIGHT PULSE", "POP", false},
    {"CHORUS PAD", Role::PAD, "WARM", "ANALOG", "WARM WIDE VINTAGE", "", false},
    {"CRYSTAL PAD", Role::PAD, "SHIMMER", "WAVETABLE", "BRIGHT GLASSY", "", false},
    {"DARK CHOIR", Role::PAD, "CHOIR", "VOICE", "DARK WIDE", "", false},
    {"DARK SWARM", Role::PAD, "DARK", "SWARM", "DARK EVOLVING", "", false},
    {"DRIFT", Role::PAD, "AIRY", "ANALOG", "AIRY SOFT WIDE", "", false},
    {"DUB FOG", Role::PAD, "DARK", "ANALOG", "DARK LONG", "TECHNO", false},
    {"FM DRIFT PAD", Role::PAD, "EVOLVING", "FM", "GLASSY EVOLVING", "", false},
    {"GLIDE BED", Role::PAD, "WARM", "ANALOG", "WARM WIDE", "", false},
    {"LOOP PAD", Role::PAD, "WARM", "SAMPLER", "SOFT LONG WIDE", "", false},
    {"LOW CINEMA", Role::PAD, "DARK", "ANALOG", "DARK WIDE", "", false},
    {"MORPH PAD", Role::PAD, "EVOLVING", "WAVETABLE", "EVOLVING WIDE", "", false},
    {"PUMP PAD", Role::PAD, "GATED", "ANALOG", "WARM PULSE", "HOUSE", false},
    {"PWM STRINGS", Role::PAD, "STRINGS", "ANALOG", "WARM VINTAGE", "SYNTHWAVE", false},
    {"RIFT BLOOM", Role::PAD, "EVOLVING", "RIFT", "SOFT EVOLVING", "", false},
    {"SHIMMER PAD", Role::PAD, "SHIMMER", "ANALOG", "AIRY GLASSY", "", false},
    {"STAR HALO", Role::PAD, "SHIMMER", "FM", "GLASSY WIDE", "", false},
    {"STRING MACHINE", Role::PAD, "STRINGS", "ANALOG", "WIDE VINTAGE", "", false},
    {"SWARM CLOUD", Role::PAD, "EVOLVING", "SWARM", "AIRY EVOLVING", "", true},
    {"TAPE HAZE", Role::PAD, "AIRY", "ANALOG", "WARM LOFI", "", false},
    {"TIDE PAD", Role::PAD, "EVOLVING", "ANALOG", "WARM EVOLVING PULSE", "", false},
    {"TRANCE GATE", Role::PAD, "GATED", "ANALOG", "BRIGHT PULSE WIDE", "TRANCE", false},
    {"VOID PAD", Role::PAD, "DARK", "WAVETABLE", "DARK EVOLVING", "", true},
    {"VOWEL MORPH", Role::PAD, "CHOIR", "VOICE", "AIRY EVOLVING", "", false},
    {"WARM SAW PAD", Role::PAD, "WARM", "ANALOG", "WARM SOFT LONG", "", true},
    {"BASIC BELL", Role::KEYS, "BELL", "FM", "CLEAN GLASSY", "", false},
    {"BASIC KEYS", Role::KEYS, "POLY", "ANALOG", "CLEAN SHORT", "", false},
    {"BASIC ORGAN", Role::KEYS, "ORGAN", "ORGAN", "WARM CLEAN", "", true},
    {"BASIC PIANO", Role::KEYS, "EP", "TINE", "WARM SOFT", "", false},
    {"CELESTA", Role::KEYS, "BELL", "TINE", "CLEAN GLASSY", "", false},
    {"DUB CHORD", Role::KEYS, "STAB", "ANALOG", "DARK SHORT", "TECHNO", false},
    {"DUB ORGAN", Role::KEYS, "ORGAN", "ORGAN", "DARK SHORT", "", false},
    {"ENSEMBLE ORGAN", Role::KEYS, "ORGAN", "ORGAN", "WARM WIDE", "", false},
    {"FM BELL", Role::KEYS, "BELL", "FM", "BRIGHT GLASSY", "", false},
    {"FM EP", Role::KEYS, "EP", "FM", "BRIGHT VINTAGE", "", false},
    {"GLASS", Role::KEYS, "BELL", "ANALOG", "CLEAN GLASSY", "", false},
    {"GOSPEL ROTOR", Role::KEYS, "ORGAN", "ORGAN", "BRIGHT VINTAGE", "", false},
    {"HOUSE ORGAN STAB", Role::KEYS, "STAB", "ORGAN", "PUNCHY VINTAGE", "HOUSE", false},
    {"KALIMBA", Role::KEYS, "MALLET", "TINE", "CLEAN SHORT", "", false},
    {"LOFI EP", Role::KEYS, "EP", "TINE", "WARM LOFI", "HIPHOP", false},
    {"LOFI KEYS", Role::KEYS, "POLY", "SAMPLER", "VINTAGE LOFI", "", false},
    {"LOOP KEYS", Role::KEYS, "POLY", "SAMPLER", "SOFT LONG", "", false},
    {"MARIMBA", Role::KEYS, "MALLET", "TINE", "WARM SHORT", "", false},
    {"MUTED STAB", Role::KEYS, "STAB", "ANALOG", "DARK SHORT", "", false},
    {"NEON", Role::KEYS, "POLY", "ANALOG", "BRIGHT VINTAGE", "", false},
    {"ORBIT", Role::KEYS, "MALLET", "ANALOG", "SOFT WIDE", "", false},
    {"PAPER KEYS", Role::KEYS, "POLY", "ANALOG", "WARM SOFT", "", false},
    {"PIPE AIR", Role::KEYS, "ORGAN", "ORGAN", "AIRY SOFT", "", false},
    {"PITCH DROP STAB", Role::KEYS, "STAB", "ANALOG", "PUNCHY SHORT", "", false},
    {"POP STAB", Role::KEYS, "STAB", "ANALOG", "PUNCHY WIDE", "", false},
    {"PULSE KEYS", Role::KEYS, "POLY", "ANALOG", "WARM WIDE", "", false},
    {"RAVE STAB", Role::KEYS, "STAB", "ANALOG", "BRIGHT DIRTY", "", true},
    {"STEEL MALLET", Role::KEYS, "MALLET", "MACHINE", "GLASSY METAL", "", false},
    {"TINE EP", Role::KEYS, "EP", "TINE", "WARM VINTAGE", "", true},
    {"TRAP BELL", Role::KEYS, "BELL", "TINE", "GLASSY SHORT", "HIPHOP", false},
    {"TREMOLO EP", Role::KEYS, "EP", "FM", "WARM WIDE", "", false},
    {"TUBULAR BELL", Role::KEYS, "BELL", "FM", "BRIGHT LONG", "", false},
    {"VIBRAPHONE", Role::KEYS, "MALLET", "FM", "GLASSY LONG", "", false},
    {"WARBLE KEYS", Role::KEYS, "POLY", "ANALOG", "EVOLVING LOFI", "", false},
    {"ASH", Role::PLUCK, "SYNTH", "ANALOG", "DARK SHORT LOFI", "", false},
    {"BASIC PLUCK", Role::PLUCK, "SYNTH", "ANALOG", "WARM SHORT", "", false},
    {"BIT BLIP", Role::PLUCK, "BLIP", "ANALOG", "SHORT LOFI", "", false},
    {"BLEEP SEQ", Role::PLUCK, "ARP", "ANALOG", "SHORT PULSE", "TECHNO", false},
    {"CHOP PLUCK", Role::PLUCK, "SYNTH", "SAMPLER", "DARK SHORT", "", false},
    {"CHROME", Role::PLUCK, "SYNTH", "ANALOG", "BRIGHT SHORT", "", false},
    {"DARK PIZZ", Role::PLUCK, "STRING", "ANALOG", "DARK SHORT", "HIPHOP", false},
    {"DIGI PLUCK", Role::PLUCK, "GLASS", "WAVETABLE", "BRIGHT SHORT", "", true},
    {"FM BLIP", Role::PLUCK, "BLIP", "FM", "BRIGHT SHORT", "", false},
    {"GATED ARP", Role::PLUCK, "ARP", "ANALOG", "BRIGHT PULSE", "TECHNO", false},
    {"HARP", Role::PLUCK, "STRING", "TINE", "SOFT LONG", "", false},
    {"HOUSE PLUCK", Role::PLUCK, "SYNTH", "ANALOG", "PUNCHY SHORT", "HOUSE", true},
    {"ICE PLUCK", Role::PLUCK, "GLASS", "TINE", "CLEAN GLASSY", "", false},
    {"OCTAVE ARP", Role::PLUCK, "ARP", "ANALOG", "BRIGHT SHORT", "", false},
    {"OPENING ARP", Role::PLUCK, "ARP", "ANALOG", "EVOLVING PULSE", "", false},
    {"PIZZ", Role::PLUCK, "STRING", "ANALOG", "WARM SHORT", "", false},
    {"PLUCKED WIRE", Role::PLUCK, "STRING", "MACHINE", "METAL SHORT", "", true},
    {"PLUGG BELL", Role::PLUCK, "GLASS", "FM", "GLASSY SOFT", "HIPHOP", false},
    {"PRISM PLUCK", Role::PLUCK, "GLASS", "FM", "BRIGHT GLASSY", "POP", false},
    {"RETRO ARP", Role::PLUCK, "ARP", "ANALOG", "SHORT VINTAGE", "SYNTHWAVE", false},
    {"SINE BLIP", Role::PLUCK, "BLIP", "ANALOG", "CLEAN SHORT", "", false},
    {"SPARKLE PLUCK", Role::PLUCK, "GLASS", "ANALOG", "GLASSY WIDE", "", false},
    {"TRANCE PLUCK", Role::PLUCK, "SYNTH", "ANALOG", "BRIGHT SHORT", "TRANCE", false},
    {"WATER DROP", Role::PLUCK, "BLIP", "ANALOG", "CLEAN SHORT", "", false},
    {"AFRO KIT", Role::PERC, "KIT", "DRUMS", "WARM PUNCHY", "HOUSE", false},
    {"ANVIL", Role::PERC, "METAL", "MACHINE", "DIRTY METAL", "TECHNO", false},
    {"BALLAD KIT", Role::PERC, "KIT", "DRUMS", "WARM SOFT", "", false},
    {"CLAP STACK", Role::PERC, "SNARE", "PERC", "BRIGHT WIDE", "", false},
    {"CONGA", Role::PERC, "TOM", "PERC", "WARM SHORT", "HOUSE", false},
    {"DNB KIT", Role::PERC, "KIT", "DRUMS", "BRIGHT PUNCHY", "DNB", false},
    {"DUBSTEP KIT", Role::PERC, "KIT", "DRUMS", "DARK PUNCHY", "DUBSTEP", false},
    {"GARAGE KIT", Role::PERC, "KIT", "DRUMS", "BRIGHT PUNCHY", "HOUSE", false},
    {"HOUSE KIT", Role::PERC, "KIT", "DRUMS", "BRIGHT PUNCHY", "HOUSE", true},
    {"IDM KIT", Role::PERC, "KIT", "DRUMS", "DIRTY PUNCHY", "IDM", false},
    {"LOFI KIT", Role::PERC, "KIT", "DRUMS", "WARM SOFT LOFI", "HIPHOP", false},
    {"LOG DRUM", Role::PERC, "TOM", "PERC", "WARM PUNCHY", "HOUSE", false},
    {"MELODIC TECHNO KIT", Role::PERC, "KIT", "DRUMS", "PUNCHY WIDE", "TECHNO", false},
    {"MICRO CLICK", Role::PERC, "CLICK", "PERC", "CLEAN SHORT", "IDM", false},
    {"RUMBLE KICK", Role::PERC, "KICK", "PERC", "DARK LONG", "TECHNO", true},
    {"SYNTH POP KIT", Role::PERC, "KIT", "DRUMS", "BRIGHT PUNCHY", "POP", false},
    {"SYNTH SNARE", Role::PERC, "SNARE", "PERC", "BRIGHT PUNCHY", "", true},
    {"SYNTH TOM", Role::PERC, "TOM", "PERC", "WARM PUNCHY", "", false},
    {"TECHNO RUMBLE KIT", Role::PERC, "KIT", "DRUMS", "DARK PUNCHY", "TECHNO", false},
    {"TOK KICK", Role::PERC, "KICK", "PERC", "DIRTY PUNCHY SHORT", "TECHNO", false},
    {"TRAP 808 KIT", Role::PERC, "KIT", "DRUMS", "DARK PUNCHY", "HIPHOP", false},
    {"TUNED COWBELL", Role::PERC, "METAL", "PERC", "BRIGHT METAL", "", false},
    {"AIR HALO", Role::TEXTURE, "ATMOS", "FM", "AIRY GLASSY", "", false},
    {"BIT RAIN", Role::TEXTURE, "GLITCH", "ANALOG", "PULSE LOFI", "", false},
    {"DATA STREAM", Role::TEXTURE, "GLITCH", "FM", "CLEAN PULSE", "IDM", false},
    {"DEEP WATER", Role::TEXTURE, "ATMOS", "ANALOG", "DARK EVOLVING", "", false},
    {"FACTORY HUM", Role::TEXTURE, "METAL", "MACHINE", "DARK METAL PULSE", "TECHNO", false},
    {"FAIRY DUST", Role::TEXTURE, "GRAIN", "FM", "AIRY GLASSY", "", false},
    {"FIFTH DRONE", Role::TEXTURE, "DRONE", "ANALOG", "WARM LONG", "", false},
    {"FROST GRAINS", Role::TEXTURE, "GRAIN", "WAVETABLE", "BRIGHT GLASSY", "", false},
    {"GRAIN CLOUD", Role::TEXTURE, "GRAIN", "RIFT", "SOFT EVOLVING", "", true},
    {"GRIT BED", Role::TEXTURE, "GLITCH", "RIFT", "DIRTY PULSE WIDE LOFI", "IDM", false},
    {"HOLLOW WIND", Role::TEXTURE, "NOISE", "ANALOG", "AIRY EVOLVING", "", true},
    {"NIGHT FIELD", Role::TEXTURE, "ATMOS", "SWARM", "AIRY EVOLVING", "", false},
    {"ORGAN DRONE", Role::TEXTURE, "DRONE", "ORGAN", "WARM LONG", "AMBIENT", false},
    {"ROOM AIR", Role::TEXTURE, "NOISE", "ORGAN", "AIRY SOFT LONG", "", false},
    {"RUST DRONE", Role::TEXTURE, "METAL", "MACHINE", "METAL EVOLVING", "", false},
    {"SINGING BOWL", Role::TEXTURE, "METAL", "MACHINE", "CLEAN METAL", "", false},
    {"SPACE HUM", Role::TEXTURE, "ATMOS", "WAVETABLE", "DARK EVOLVING", "AMBIENT", false},
    {"SUB RUMBLE", Role::TEXTURE, "DRONE", "ANALOG", "DARK LONG", "", false},
    {"SWARM DRONE", Role::TEXTURE, "DRONE", "SWARM", "DARK EVOLVING", "", true},
    {"TAPE DRONE", Role::TEXTURE, "DRONE", "ANALOG", "LONG LOFI", "", false},
    {"TAPE HISS", Role::TEXTURE, "NOISE", "ANALOG", "AIRY LOFI", "", false},
    {"TUNED GLITCH", Role::TEXTURE, "GLITCH", "RIFT", "CLEAN PULSE", "IDM", false},
    {"VINYL BED", Role::TEXTURE, "NOISE", "ANALOG", "VINTAGE LOFI", "HIPHOP", false},
    {"AIR SWEEP", Role::FX, "WHOOSH", "ANALOG", "AIRY SOFT", "", false},
    {"BIT CHIRP", Role::FX, "GLITCH", "ANALOG", "SHORT LOFI", "", false},
    {"CHIME RUN", Role::FX, "MAGIC", "FM", "BRIGHT CLEAN GLASSY", "", false},
    {"CRYSTAL APPEAR", Role::FX, "MAGIC", "WAVETABLE", "AIRY GLASSY SOFT", "", false},
    {"DATA BURST", Role::FX, "GLITCH", "ANALOG", "BRIGHT SHORT PULSE", "", false},
    {"DEEP IMPACT", Role::FX, "IMPACT", "PERC", "DARK PUNCHY LONG", "", false},
    {"FLYBY WHOOSH", Role::FX, "WHOOSH", "ANALOG", "BRIGHT AIRY WIDE", "", false},
    {"GLITCH VOX", Role::FX, "GLITCH", "VOICE", "SHORT PULSE", "", false},
    {"LASER", Role::FX, "ZAP", "ANALOG", "BRIGHT SHORT", "", false},
    {"MAGIC FALL", Role::FX, "MAGIC", "FM", "CLEAN GLASSY WIDE", "", false},
    {"MAGIC WAND", Role::FX, "MAGIC", "FM", "BRIGHT CLEAN GLASSY", "", false},
    {"METAL HIT", Role::FX, "IMPACT", "MACHINE", "METAL LONG WIDE", "", true},
    {"NOISE FALL", Role::FX, "FALL", "ANALOG", "AIRY LONG WIDE", "", false},
    {"NOISE HIT", Role::FX, "IMPACT", "ANALOG", "BRIGHT PUNCHY WIDE", "", false},
    {"NOISE RISE 2", Role::FX, "RISER", "ANALOG", "AIRY EVOLVING WIDE", "", false},
    {"NOISE RISE 4", Role::FX, "RISER", "ANALOG", "AIRY EVOLVING WIDE", "", true},
    {"NOISE SWISH", Role::FX, "WHOOSH", "ANALOG", "AIRY WIDE", "", false},
    {"PEW", Role::FX, "ZAP", "FM", "PUNCHY SHORT", "", false},
    {"PITCH FALL", Role::FX, "FALL", "ANALOG", "DARK LONG WIDE", "", false},
    {"PITCH RISE", Role::FX, "RISER", "ANALOG", "LONG EVOLVING WIDE", "", false},
    {"REVERSE SWELL", Role::FX, "RISER", "SAMPLER", "SOFT WIDE", "", false},
    {"SPARKLE BURST", Role::FX, "MAGIC", "TINE", "BRIGHT GLASSY SHORT", "", false},
    {"STUTTER TONE", Role::FX, "GLITCH", "ANALOG", "CLEAN SHORT PULSE", "", false},
    {"SUB BOOM", Role::FX, "IMPACT", "ANALOG", "DARK PUNCHY LONG", "", true},
    {"SUB DROP", Role::FX, "FALL", "ANALOG", "DARK CLEAN MONO", "", false},
    {"SWELL RISE", Role::FX, "RISER", "ANALOG", "WARM SOFT LONG WIDE", "", false},
    {"TAPE STOP", Role::FX, "FALL", "ANALOG", "SHORT LOFI", "", false},
    {"TUNED SHARDS", Role::FX, "GLITCH", "RIFT", "SHORT PULSE", "", false},
    {"TWINKLE", Role::FX, "MAGIC", "TINE", "CLEAN GLASSY WIDE", "", false},
    {"UPLIFT SAW", Role::FX, "RISER", "ANALOG", "BRIGHT PULSE", "", false},
    {"WOW ZAP", Role::FX, "ZAP", "ANALOG", "PUNCHY SHORT", "", false},
};
// The Roles add up to this number: 41 + 29 + 31 + 34 + 24 + 22 + 23 + 31 = 235. A row added or
// lost stops the build here, before the counting test can run.
static_assert(std::size(kCatalogue) == 235);

// A plain scan for the exact name, with case and spaces as written. It answers null for an unknown
// name, so callers check before use. The pointer leads into the constant table and stays valid for
// the whole run.
const Entry* findEntry(const std::string& name) {
    for (const Entry& e : kCatalogue) {
        if (name == e.name) return &e;
    }
    return nullptr;
}

// Splits at spaces and drops empty pieces, so an empty text gives an empty list, not a list with
// one empty word. "DARK SHORT MONO" gives three words in that order.
std::vector<std::string> words(const char* text) {
    std::vector<std::string> out;
    std::string word;
    // The loop has no end condition because the terminating zero needs a turn of its own: it has
    // to store the last word before the loop stops.
    for (const char* c = text;; ++c) {
        if (*c == ' ' || *c == '\0') {
            if (!word.empty()) out.push_back(word);
            word.clear();
            if (*c == '\0') break;
        } else {
            word += *c;
        }
    }
    return out;
}

// Puts back together what words() takes apart, with single spaces between. An empty list gives an
// empty text, which is how an entry without styles is written, so the result can be compared with
// the table directly. Order is kept, so two lists with the same words in another order differ.
std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& w : list) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The text table has no stored length: it ends at a row whose file is null, and that row is not
// counted. The row must stay last, or the texts after it would go untested.
int tableSize() {
    int n = 0;
    while (kFactoryTexts[n].file != nullptr) ++n;
    return n;
}

// Looks for the prefix at the start of a line only. That matters for keys that end alike: "name =
// " does not match inside "sample_name = ". A line indented by a space does not match either.
bool hasLine(std::string_view text, std::string_view prefix) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // The last line may lack its newline; it then runs to the end of the text.
        if (end == std::string_view::npos) end = text.size();
        if (text.substr(at, end - at).starts_with(prefix)) return true;
        // Steps over the newline. After a last line without one, at becomes one more than the
        // size, which also ends the loop.
        at = end + 1;
    }
    return false;
}

// Uses EXPECT because a fatal ASSERT cannot return from a function with a result. When parsing
// fails, the failure is recorded with the parser's message and the Preset is handed back as far as
// it was filled, so later checks may fail as well. Warnings are collected but not looked at.
Preset parsed(const char* text) {
    Preset p;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(parse(text, p, warnings, error)) << error;
    return p;
}

TEST(FactoryCatalogue, CountsByRoleEngineStyleAndMacros) {
    std::map<Role, int> byRole;
    std::map<std::pair<Role, std::string>, int> byEngine;
    int styled = 0, withMacros = 0, kits = 0;
    for (const Entry& e : kCatalogue) {
        ++byRole[e.role];
        // Keyed by Role and engine together, since the same engine serves several Roles: ANALOG
        // alone has entries under seven of them.
        ++byEngine[{e.role, e.engine}];
        styled += e.styles[0] != '\0';
        withMacros += e.macros;
        // DRUMS ties three columns together: such an entry has to be a PERC sound of the family
        // KIT. The reverse is not asked, so PERC may hold single drum sounds on other engines.
        if (std::string_view(e.engine) == "DRUMS") {
            ++kits;
            EXPECT_EQ(e.role, Role::PERC) << e.name;
            EXPECT_STREQ(e.family, "KIT") << e.name;
        }
    }
    // Comparing whole maps checks both ways: a Role with no entries fails for its missing key, and
    // a Role not listed here fails for its extra one.
    EXPECT_EQ(byRole, (std::map<Role, int>{{Role::BASS, 41},
                                           {Role::LEAD, 29},
                                           {Role::PAD, 31},
                                           {Role::KEYS, 34},
                                           {Role::PLUCK, 24},
                                           {Role::PERC, 22},
                                           {Role::TEXTURE, 23},
                                           {Role::FX, 31}}));
    EXPECT_EQ(styled, 80);
    EXPECT_EQ(withMacros, 29);
    EXPECT_EQ(kits, 12);
    // The counts of one Role must add up to its total above: for PERC, 12 + 9 + 1 = 22. When a
    // sound changes engine within its Role, two rows change and the total stays.
    const struct {
        Role role;
        const char* engine;
        int count;
    } engines[] = {
        {Role::BASS, "ANALOG", 29},      {Role::BASS, "FM", 3},         {Role::BASS, "PERC", 3},
        {Role::BASS, "ORGAN", 2},        {Role::BASS, "SAMPLER", 1},    {Role::BASS, "RIFT", 1},
        {Role::BASS, "SWARM", 1},        {Role::BASS, "VOICE", 1},      {Role::LEAD, "ANALOG", 20},
        {Role::LEAD, "FM", 4},           {Role::LEAD, "VOICE", 3},      {Role::LEAD, "WAVETABLE", 1},
        {Role::LEAD, "ORGAN", 1},        {Role::PAD, "ANALOG", 16},     {Role::PAD, "WAVETABLE", 4},
        {Role::PAD, "VOICE", 4},         {Role::PAD, "FM", 3},          {Role::PAD, "SWARM", 2},
        {Role::PAD, "SAMPLER", 1},       {Role::PAD, "RIFT", 1},        {Role::KEYS, "ANALOG", 12},
        {Role::KEYS, "TINE", 7},         {Role::KEYS, "FM", 6},         {Role::KEYS, "ORGAN", 6},
        {Role::KEYS, "SAMPLER", 2},      {Role::KEYS, "MACHINE", 1},    {Role::PLUCK, "ANALOG", 16},
        {Role::PLUCK, "FM", 3},          {Role::PLUCK, "TINE", 2},      {Role::PLUCK, "SAMPLER", 1},
        {Role::PLUCK, "WAVETABLE", 1},   {Role::PLUCK, "MACHINE", 1},   {Role::PERC, "DRUMS", 12},
        {Role::PERC, "PERC", 9},         {Role::PERC, "MACHINE", 1},    {Role::TEXTURE, "ANALOG", 8},
        {Role::TEXTURE, "FM", 3},        {Role::TEXTURE, "MACHINE", 3}, {Role::TEXTURE, "RIFT", 3},
        {Role::TEXTURE, "WAVETABLE", 2}, {Role::TEXTURE, "SWARM", 2},   {Role::TEXTURE, "ORGAN", 2},
        {Role::FX, "ANALOG", 19},        {Role::FX, "FM", 4},           {Role::FX, "TINE", 2},
        {Role::FX, "WAVETABLE", 1},      {Role::FX, "PERC", 1},         {Role::FX, "VOICE", 1},
        {Role::FX, "MACHINE", 1},        {Role::FX, "SAMPLER", 1},      {Role::FX, "RIFT", 1},
    };
    std::map<std::pair<Role, std::string>, int> expected;
    // Assigns and does not add, so a pair listed twice keeps only its last count.
    for (const auto& e : engines) expected[{e.role, e.engine}] = e.count;
    // The rows above may stand in whatever order, as the maps sort them. A pair that occurs in the
    // catalogue but not in the rows fails here, so an engine new to a Role cannot slip in
    // uncounted.
    EXPECT_EQ(byEngine, expected);
}

TEST(FactoryCatalogue, EntriesKeepTheVocabularies) {
    std::set<std::string> names;
    std::set<std::string> files;
    for (const Entry& e : kCatalogue) {
        SCOPED_TRACE(e.name);
        // insert() reports false when the name is already there, so the second of two equal names
        // is the one that fails.
        EXPECT_TRUE(names.insert(e.name).second);
        // Checked apart from the names because the slug becomes the file name: two names that
        // differ could still lead to one slug, and so to one file.
        EXPECT_TRUE(files.insert(PresetLibrary::slug(e.name)).second);
        // A name has to come through presetNameOf unchanged; otherwise the stored sound would
        // carry another name than its entry.
        EXPECT_EQ(presetNameOf(e.name), e.name);
        // Families are looked up within a Role, and the same word may belong to several: METAL
        // appears under PERC and TEXTURE, MONO under BASS and LEAD. A negative index means that
        // the Role has no such family.
        EXPECT_GE(familyIndex(e.role, e.family), 0);
        std::vector<std::string> tags = words(e.tags);
        std::vector<std::string> styleWords = words(e.styles);
        EXPECT_GE(tags.size(), 1u);
        // Copies are taken first because keepKnownWords works on the list it is given.
        const std::vector<std::string> rawTags = tags, rawStyles = styleWords;
        keepKnownWords(tags, characterTags(), kMaxTags);
        keepKnownWords(styleWords, styles(), kMaxStyles);
        // If filtering leaves the lists as they were, each word is known and the count is within
        // its limit. A misspelt tag would be dropped and show up here as a shorter list.
        EXPECT_EQ(tags, rawTags);
        EXPECT_EQ(styleWords, rawStyles);
        const std::string_view engine = e.engine;
        // DRUMS is not the name of a SynthKind but the catalogue's word for a kit, so it is
        // accepted before the kinds are tried.
        bool known = engine == "DRUMS";
        // Tries each kind from 0 up to and including SAMPLER, which relies on SAMPLER being the
        // last one. A kind added after it would be refused until this bound is moved.
        for (int k = 0; k <= static_cast<int>(SynthKind::SAMPLER); ++k) {
            known = known || engine == synthKindName(static_cast<SynthKind>(k));
        }
        EXPECT_TRUE(known);
    }
}

TEST(FactoryCatalogue, RolesListTheirNamesInTableOrder) {
    // Comparing neighbours is enough, since order carries over from pair to pair. The loop starts
    // at 1 so that i - 1 is always a row.
    for (std::size_t i = 1; i < std::size(kCatalogue); ++i) {
        const Entry& a = kCatalogue[i - 1];
        const Entry& b = kCatalogue[i];
        if (a.role != b.role) {
            // The Role may only go up, so the rows of one Role form a single block. A BASS row
            // placed after the LEAD rows would fail at the step back.
            EXPECT_LT(static_cast<int>(a.role), static_cast<int>(b.role)) << b.name;
            // Names are not compared across a change of Role: ACID LEAD rightly follows WOBBLE
            // BASS because LEAD starts there.
            continue;
        }
        // Slugs are compared, not names, because the order wanted is that of the file names. The
        // strict comparison also refuses two equal slugs in a row.
        EXPECT_LT(PresetLibrary::slug(a.name), PresetLibrary::slug(b.name)) << b.name;
    }
}

TEST(FactoryCatalogue, EveryStoredTextIsItsCatalogueEntry) {
    for (int i = 0; i < tableSize(); ++i) {
        const FactoryText& text = kFactoryTexts[i];
        SCOPED_TRACE(text.file);
        const Preset p = parsed(text.text);
        const Entry* e = findEntry(p.name);
        // Has to be fatal, as e is read on the lines below. It ends the whole test, so texts later
        // in the table stay unchecked until this one is in the catalogue.
        ASSERT_NE(e, nullptr) << p.name << " is not in the catalogue";
        // The file name follows from the sound's name, so renaming a sound means renaming its file
        // as well.
        EXPECT_EQ(PresetLibrary::slug(e->name) + ".preset", text.file);
        EXPECT_EQ(p.role, e->role);
        EXPECT_EQ(p.family, e->family);
        // Both sides are C strings, and STREQ compares their characters; EXPECT_EQ would compare
        // addresses. For a kit the answer must be DRUMS, the word used in the table.
        EXPECT_STREQ(engineName(p), e->engine);
        // Compared as one text, so the order of the tags counts and not just which ones are there.
        EXPECT_EQ(joined(p.tags), e->tags);
        EXPECT_EQ(joined(p.styles), e->styles);
        // Only whether the sound has Macros is compared; their number and targets are left to the
        // limits test.
        EXPECT_EQ(!p.macros.empty(), e->macros);
        // The lines every factory text writes out, so none of it is left to defaults.
        for (const char* line : {"name = ", "role = ", "family = ", "tags = ", "engine = ", "pins ="}) {
            // The parsed Preset cannot tell a written value from a default one, so the raw text is
            // searched.
            EXPECT_TRUE(hasLine(text.text, line)) << line;
        }
        // Comparing two truth values checks both directions: a sound with styles must have the
        // line, and one without must not have it, not even empty.
        EXPECT_EQ(hasLine(text.text, "style = "), e->styles[0] != '\0');
    }
}

TEST(FactoryCatalogue, EveryTextKeepsTheFactoryLimits) {
    for (int i = 0; i < tableSize(); ++i) {
        const FactoryText& text = kFactoryTexts[i];
        SCOPED_TRACE(text.file);
        const Preset p = parsed(text.text);
        // The range covers single sounds and whole kits alike, which is why it is so wide. A text
        // outside it fails even if it parses well.
        EXPECT_GE(p.values.size(), 4u);
        EXPECT_LE(p.values.size(), 73u);
        EXPECT_FALSE(hasLine(text.text, "sample = "));
        // Needs its own search: hasLine compares from the start of the line, and "sample = " does
        // not match a line beginning with "sample_name = ".
        EXPECT_FALSE(hasLine(text.text, "sample_name = "));
        EXPECT_EQ(p.sampleHash, (std::array<std::uint8_t, 32>{}));
        if (p.kind == TrackKind::MELODIC && p.engine == SynthKind::SAMPLER) {
            // Sampler sounds in the catalogue carry settings for whatever sample the user has
            // loaded, so settingsOnly must hold for each. Kits do not come here, as the condition
            // asks for a melodic Track.
            EXPECT_TRUE(settingsOnly(p));
        }
        if (!p.macros.empty()) {
            EXPECT_LE(p.macros.size(), 3u);
            // A Macro without a target would be a control that moves nothing, so each needs at
            // least one.
            for (const Macro& m : p.macros) EXPECT_GT(m.targetCount, 0) << nameText(m.name);
        }
        EXPECT_TRUE(p.ownPins);
        // Asked in addition to ownPins: the text has to name at least one Pin, and a "pins =" line
        // with nothing after it would not do.
        EXPECT_FALSE(p.pins.empty());
        const bool kit = p.kind == TrackKind::DRUMS;
        // Matches only at the start of a line, so these are the headings of Pad sections. Kits
        // must have them and other sounds must not; the check below asks the same of the parsed
        // values, so a heading without values under it fails there.
        EXPECT_EQ(hasLine(text.text, "# Pad "), kit);
        // A value that belongs to no Pad has a negative pad, so 0 already counts as the first Pad.
        const bool padValues = std::any_of(p.values.begin(), p.values.end(), [](const Value& v) { return v.pad >= 0; });
        EXPECT_EQ(padValues, kit);
    }
}

TEST(FactoryCatalogue, SettingsOnlySamplerSoundsAreTheSixNamed) {
    std::set<std::string> sampler;
    for (const Entry& e : kCatalogue) {
        if (std::string_view(e.engine) == "SAMPLER") sampler.insert(e.name);
    }
    // Sets compare without regard to the order written here. A seventh SAMPLER entry in the
    // catalogue fails until it is named in this list.
    EXPECT_EQ(sampler, (std::set<std::string>{"LOOP BASS", "LOOP PAD", "LOFI KEYS", "LOOP KEYS", "CHOP PLUCK",
                                              "REVERSE SWELL"}));
}

TEST(FactoryCatalogue, ListFollowsTheCatalogueInFileNameOrder) {
    // The list holds the present sounds ordered by file name, whatever Role they have.
    std::vector<std::string> expected;
    std::vector<const Entry*> sorted;
    for (const Entry& e : kCatalogue) sorted.push_back(&e);
    // Sorted over all Roles at once, unlike the table itself, where each Role starts again from
    // the front. Slugs are unique, so there is only one possible order and an unstable sort is
    // enough.
    std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) {
        return PresetLibrary::slug(a->name) < PresetLibrary::slug(b->name);
    });
    const auto list = factory();
    // Walks both lists together: at moves on only when the current entry is the next sound in the
    // list. It reaches the end exactly when the list is in catalogue order, though entries may be
    // skipped. With sorted A, B, C the list A, C ends at 2 and passes, while C, A stops at 1.
    std::size_t at = 0;
    for (const Entry* e : sorted) {
        // The bound is tested first, because at equals the size once the whole list has been
        // matched and list[at] would then read past the end.
        if (at < list.size() && list[at].name == e->name) ++at;
    }
    // On failure at points to the first sound that could not be placed, which the message names.
    // The same bound keeps the message from reading past the end when all is well.
    EXPECT_EQ(at, list.size()) << "out of order at " << (at < list.size() ? list[at].name : "");
    // Together with the walk above, this makes sure that no text in the table was left out while
    // the list was loaded.
    EXPECT_EQ(static_cast<int>(list.size()), tableSize());
}

TEST(FactoryCatalogue, EverySoundIsPresent) {
    for (const Entry& e : kCatalogue) EXPECT_NE(findFactory(e.name), nullptr) << e.name;
    // The loop shows that no catalogue sound is missing, and the equal sizes show that there is
    // none beyond the catalogue. Neither check would do alone, as an extra sound passes the loop.
    EXPECT_EQ(factory().size(), std::size(kCatalogue));
}

}  // namespace factory_catalogue_test
}  // namespace kelvo::preset
