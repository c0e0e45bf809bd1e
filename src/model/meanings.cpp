// Help texts: one sentence per registry row and per Engine parameter of each engine.
#include "model/meanings.h"

#include <cstring>
#include <iterator>

namespace kelvo::param {
namespace {

// Finds the help sentence for a parameter, either by its registry key or by engine and parameter
// position. Keyed rows go through a short routing step: send-effect keys lose their bus prefix and
// use one shared table, master EQ keys all get a single sentence, and the rest are searched by
// exact key. Engine parameters are read straight from a two-dimensional table, since the same
// control means something else on each engine. All texts are constants, and a null result means
// that no text was found.
struct KeyedText {
    // In kSendTexts this is the key without its bus prefix, in kTexts the complete key. It must
    // match the registry's spelling exactly, or lookup will not find the row.
    const char* key;
    // Points to a string literal, which lives as long as the program, so callers may keep the
    // pointer and must not free it.
    const char* text;
};

// Send-effect rows by their key without the bus prefix; both buses share them.
constexpr KeyedText kSendTexts[] = {
    {"type", "Which effect the send bus runs."},
    {"return", "How loud the effect comes back into the mix."},
    {"delay_preset", "A starting setting for the delay."},
    {"delay_sync", "Locks the echo time to the tempo, or FREE for TIME."},
    {"delay_time", "How far apart the echoes are."},
    {"delay_feedback", "How many echoes follow each sound."},
    {"delay_ping_pong", "Bounces the echoes between left and right."},
    {"delay_low_cut", "Thins the echoes below this frequency."},
    {"delay_high_cut", "Darkens the echoes above this frequency."},
    {"delay_wow", "Lets the echoes waver in pitch like worn tape."},
    {"delay_duck", "Quietens the echoes while the dry sound plays."},
    {"hall_preset", "A starting setting for the hall."},
    {"hall_decay", "How long the hall rings."},
    {"hall_size", "How big the hall sounds."},
    {"hall_predelay", "A gap before the hall starts, to keep the sound clear."},
    {"hall_damping", "How quickly the highs die away in the tail."},
    {"hall_mod", "Gently moves the tail for a lusher sound."},
    {"hall_width", "How wide the hall spreads."},
    {"hall_low_cut", "Thins the hall below this frequency."},
    {"hall_high_cut", "Darkens the hall above this frequency."},
    {"chorus_preset", "A starting setting for the chorus."},
    {"chorus_mode", "A plain chorus, or a thicker ensemble."},
    {"chorus_rate", "How fast the chorus sways."},
    {"chorus_depth", "How far the chorus bends the pitch."},
    {"chorus_width", "How wide the chorus spreads."},
    {"chorus_tone", "Darker or brighter chorus."},
    {"chorus_low_cut", "Keeps the chorus off the lows below this frequency."},
    {"tape_preset", "A starting setting for the tape echo."},
    {"tape_heads", "Which playback heads sound: the echo rhythm."},
    {"tape_sync", "Locks the tape speed to the tempo, or FREE for RATE."},
    {"tape_rate", "How fast the tape runs: the echo spacing."},
    {"tape_intensity", "How many echoes follow; past 100 % it runs away."},
    {"tape_tone", "Darker or brighter echoes."},
    {"tape_wow", "How much the tape speed wavers."},
    {"tape_age", "Wears the tape: duller, noisier repeats."},
    {"tape_spring", "Mixes in the spring reverb."},
    {"plate_preset", "A starting setting for the plate."},
    {"plate_decay", "How long the plate rings."},
    {"plate_predelay", "A gap before the plate starts, to keep the sound clear."},
    {"plate_diffusion", "How fast the echoes blur into a smooth tail."},
    {"plate_damping", "How quickly the highs die away in the tail."},
    {"plate_mod", "Gently moves the tail for a lusher sound."},
    {"plate_width", "How wide the plate spreads."},
    {"plate_low_cut", "Thins the plate below this frequency."},
    {"plate_gate", "Cuts the tail short after this time."},
    {"shimmer_preset", "A starting setting for the shimmer."},
    {"shimmer_decay", "How long the shimmer rings."},
    {"shimmer_pitch", "The interval the tail climbs by."},
    {"shimmer_amount", "How much of the tail climbs in pitch."},
    {"shimmer_bloom", "How slowly the tail swells in."},
    {"shimmer_tone", "Darker or brighter tail."},
    {"shimmer_mod", "Gently moves the tail for a lusher sound."},
    {"shimmer_low_cut", "Thins the tail below this frequency."},
    {"shimmer_freeze", "Holds the tail as it is."},
};
// Adding or removing a row fails to compile until this number is changed with it. Only the number
// is checked: a misspelt or doubled key still compiles and shows up as a missing text, or as a
// second row that is never reached.
static_assert(std::size(kSendTexts) == 54);

// Stands outside the tables because it is chosen by prefix and not by a whole key. The wording
// therefore has to suit every master EQ row.
constexpr const char* kMasterEqText = "Boosts or cuts the whole mix around this band.";

// Every other row except engine1..engine4, searched by exact key.
constexpr KeyedText kTexts[] = {
    {"bpm", "The tempo in beats per minute."},
    {"swing", "Delays every second sixteenth for a shuffle."},
    {"track_count", "How many Tracks the song uses."},
    {"master", "How loud the whole mix is."},
    {"fx_chain", "How much of Send effect I feeds Send effect II."},
    {"comp_amount", "Squeezes the whole mix for a denser, louder sound."},
    {"comp_release", "How fast the compressor lets go."},
    {"limiter_ceiling", "The loudest the mix may peak."},
    {"saturation", "Warms and thickens the whole mix."},
    {"humanize", "Loosens timing and velocity a little."},
    {"key_root", "The key's root note, for the roll and Compose."},
    {"key_scale", "The key's scale, for the roll and Compose."},

    {"track_kind", "Whether the Track plays Notes or Pads."},
    {"engine", "The sound source of the Track."},
    {"mute", "Silences the Track."},
    {"solo", "Plays only the soloed Tracks."},
    {"level", "How loud the Track is."},
    {"pan", "Where the Track sits between left and right."},
    {"send_1", "How much of the Track goes to Send effect I."},
    {"send_2", "How much of the Track goes to Send effect II."},
    {"cutoff", "How bright the sound is: where the filter closes."},
    {"resonance", "Rings at the cutoff for a sharper, vocal edge."},
    {"attack", "How long a Note takes to reach full level."},
    {"decay", "How fast the level falls to the sustain."},
    {"sustain", "The level held while a Note is held."},
    {"release", "How long a Note fades after it ends."},
    {"filter_env", "How far the envelope opens or closes the filter."},
    {"lfo_rate", "How fast LFO 1 moves."},
    {"lfo_depth", "How far LFO 1 moves its target."},
    {"voice_mode", "Chords or one Note at a time, and how Notes join."},
    {"timbre_target", "The Engine parameter the timbre envelope moves."},
    {"glide", "How long the pitch slides from Note to Note."},
    {"velocity_brightness", "Harder Notes open the filter further."},
    {"timbre_amount", "How far the timbre envelope moves its Engine parameter."},
    {"timbre_attack", "How fast the timbre envelope rises."},
    {"timbre_decay", "How fast the timbre envelope falls to its sustain."},
    {"timbre_sustain", "Where the timbre envelope rests while a Note is held."},
    {"timbre_release", "How long the timbre envelope takes to return after a Note."},
    {"polyphony", "How many Notes sound at once."},
    {"unison", "How many voices stack on each Note."},
    {"unison_detune", "How far the stacked voices drift apart."},
    {"unison_spread", "How wide the stacked voices spread."},
    {"transpose", "Shifts the pitch in semitones."},
    {"fine", "Fine-tunes the pitch in cents."},
    {"pitch_env", "How far the pitch sweeps at each Note's start."},
    {"pitch_env_time", "How long the pitch sweep takes."},
    {"sub_level", "A sine an octave below, for weight."},
    {"click", "A short click at each Note's start."},
    {"velocity_amp", "How much louder harder Notes play."},
    {"perc_model", "The drum PERC plays."},
    {"filter_type", "The filter's character."},
    {"filter_adsr", "Gives the filter its own envelope."},
    {"filter_drive", "Drives the filter for grit."},
    {"key_track", "Higher Notes open the filter further."},
    {"highpass", "Removes the lows below this frequency."},
    {"filter_attack", "How fast the filter envelope opens."},
    {"filter_decay", "How fast the filter envelope falls to its sustain."},
    {"filter_sustain", "Where the filter envelope rests while a Note is held."},
    {"filter_release", "How long the filter envelope takes to close after a Note."},
    {"lfo_shape", "The wave LFO 1 moves by."},
    {"lfo_sync", "Locks LFO 1 to the tempo, or FREE for RATE."},
    {"lfo_target", "What LFO 1 moves."},
    {"lfo_retrigger", "Restarts LFO 1 on every Note."},
    {"lfo2_shape", "The wave LFO 2 moves by."},
    {"lfo2_sync", "Locks LFO 2 to the tempo, or FREE for RATE."},
    {"lfo2_target", "What LFO 2 moves."},
    {"lfo2_retrigger", "Restarts LFO 2 on every Note."},
    {"lfo2_rate", "How fast LFO 2 moves."},
    {"lfo2_depth", "How far LFO 2 moves its target."},
    {"lfo2_fade", "How long LFO 2 takes to fade in after a Note starts."},
    {"insert_drive_type", "The kind of distortion."},
    {"insert_drive", "How hard the Track is distorted."},
    {"crush_bits", "Fewer bits for a gritty, stepped sound."},
    {"crush_rate", "A lower sample rate for a lo-fi, aliased sound."},
    {"eq_low", "Boosts or cuts the lows."},
    {"eq_mid", "Boosts or cuts the mids around MID FREQ."},
    {"eq_mid_freq", "Where the MID band sits."},
    {"eq_high", "Boosts or cuts the highs."},
    {"mod_type", "The movement effect on the Track."},
    {"mod_rate", "How fast the movement effect sways."},
    {"mod_depth", "How far the movement effect sways."},
    {"mod_feedback", "Feeds the effect back into itself for a sharper, ringing sweep."},
    {"mod_mix", "How much of the movement effect is heard."},
    {"mod_tone", "Darker or brighter movement effect."},
    {"width", "Narrows the Track toward mono or widens it."},
    {"room_size", "How big the Track's room sounds."},
    {"room_decay", "How long the Track's room rings."},
    {"room_damp", "How quickly the room's highs die away."},
    {"room_mix", "How much of the room is heard."},
    {"visual", "The picture the screen draws for this sound."},
    {"duck_amount", "How far the Track dips when its duck source plays."},
    {"duck_release", "How fast the Track comes back after ducking."},
    {"duck_source", "What makes the Track duck."},
    {"drawbar_custom", "Sets the eight drawbars by hand instead of TYPE."},
    {"drawbar_1", "The sub-octave drawbar: depth."},
    {"drawbar_2", "The fundamental drawbar: body."},
    {"drawbar_3", "The fifth drawbar: a hollow colour."},
    {"drawbar_4", "The octave drawbar: presence."},
    {"drawbar_5", "The twelfth drawbar: a reedy colour."},
    {"drawbar_6", "The fifteenth drawbar: brightness."},
    {"drawbar_7", "The seventeenth drawbar: a bell-like edge."},
    {"drawbar_8", "The nineteenth drawbar: sparkle."},
    {"noise_mix", "Mixes noise into the source."},
    {"poly_glide_mode", "Which Notes slide into each other."},
    {"mod_sync", "Locks the movement effect to the tempo, or FREE for RATE."},
    {"trim", "The level into the Track's chain."},
    {"mono_below", "Keeps the lows under it in mono."},
    {"osc_b_level", "How loud the second oscillator is."},
    {"lfo_phase", "Where in its wave LFO 1 starts."},
    {"lfo2_phase", "Where in its wave LFO 2 starts."},
    {"lowpass", "Removes the highs above this frequency."},
    {"mod_side", "Moves only the sides; the centre stays clean."},
    {"osc_b_shape", "The second oscillator's wave, or MIRROR A to follow the first."},
    {"key_sync", "Restarts the waves on every Note."},
    {"osc_level", "How loud the oscillators are."},
    {"analog_mode", "Two free oscillators, or one synced to the other."},
    {"sample_mode", "Plays the whole Sample, or follows held keys."},
    {"sample_root", "The Note at which the Sample plays unchanged."},
    {"sample_tune", "Fine-tunes the Sample in cents."},
    {"sample_speed", "How fast the Sample plays; the pitch stays."},
    {"sample_lofi", "Makes the Sample grainy and dull, like an old sampler."},

    {"pad_pitch", "Tunes the Pad up or down in semitones."},
    {"pad_decay", "How long the Pad rings."},
    {"pad_tone", "Darker or brighter Pad."},
    {"pad_level", "How loud the Pad is."},
    {"pad_model", "The drum the Pad plays."},
    {"pad_choke", "Pads in one group cut each other off."},
    {"pad_sweep", "How far the Pad's pitch falls on a hit."},
    {"pad_snap", "How sharp the Pad's attack is."},
    {"pad_drive", "Distorts the Pad."},
    {"pad_pan", "Where the Pad sits between left and right."},
    {"pad_sweep_time", "How fast the Pad's pitch sweep falls."},
    {"pad_gate", "Cuts the Pad when its Note ends."},
    {"pad_note", "Tunes the Pad to a Note, like an 808."},
    {"pad_highpass", "Removes the Pad's lows below this frequency."},
    {"pad_tail_drift", "How far the Pad's tail bends in pitch."},
    {"pad_tail_time", "How long the tail's bend takes."},
    {"pad_hold", "Holds the Pad at full level before it decays."},
    {"pad_sweep_hold", "Holds the Pad's pitch before the sweep falls."},
    {"pad_lowpass", "Removes the Pad's highs above this frequency."},
    {"pad_drop", "A fast first fall before the decay."},
    {"pad_drop_time", "How long the first fall lasts."},
};
// Guards the row count in the same way as the check on kSendTexts. The blank lines between groups
// of rows mean nothing to the search, so a new row may go anywhere in the table as long as its key
// is unique.
static_assert(std::size(kTexts) == 142);

// First index is the engine number, second the parameter's position from 0 to 3, so [1][0] is "How
// bright the FM tone is." Rows must follow the order of SynthKind. Because both sizes are fixed
// here, a row or text left out would still compile and leave null pointers at the end, while one
// left out in the middle would shift those after it. The last row follows the START, LOOP, FADE,
// END order of the sample parameters in defaults.cpp.
constexpr const char* kEngineTexts[kSynthKindCount][4] = {
    {"The wave: sine to triangle to saw to pulse.", "Where the second oscillator sits against the first.",
     "How far the two oscillators drift apart.", "Spreads the two oscillators left and right."},
    {"How bright the FM tone is.", "The modulator's pitch against the Note's.", "Mixes a saw into the tone.",
     "The modulator feeds itself: rougher, buzzier."},
    {"How bright and long the strike's overtone is.", "Moves the overtone for another kind of metal.",
     "How hard the hammer strikes.", "How loud the high tine overtone is."},
    {"Soft to bright drawbar settings.", "The balance of the 16' and 8' bars.",
     "The rotating speaker's speed and depth.", "Key click and percussion at each Note's start."},
    {"Which set of waves plays.", "Where in the set the wave is read.", "Bends the wave for a sharper, edgier tone.",
     "Detunes the bend into bell-like overtones."},
    {"How much noisy hiss swarms round the tone.", "Lets the noise pulse the tone's level.",
     "Lets the noise shake the tone's pitch.", "How far the three tones drift apart."},
    {"Air through the mouth, a whisper.", "The vowel, from u through o, a, e to i.",
     "Narrows and drives the mouth for a growl.", "A clean tone under the voice."},
    {"From a dull thud to a long metal ring.", "Scrapes the metal instead of striking it.",
     "How hard the strike is: mallet to steel.", "Different metal left and right."},
    {"How much noisy grain fills the sound.", "Tears the pitch apart in sudden jumps.",
     "Shorter slices and a coarser, stepped sound.", "Speeds up, slows and reverses the slices."},
    {"How bright the drum is.", "How far the drum's pitch falls on a hit.", "How sharp the drum's attack is.",
     "Distorts the drum."},
    {"Where in the Sample playing starts.", "Where the loop starts; OFF plays without one.",
     "Smooths the loop's seam, or fades out to END.", "Where in the Sample playing stops."},
};

// Plain linear search that compares whole keys, so "level" does not match "sub_level" or
// "pad_level". The tables need no sorting for it, and of two rows with one key the first wins. The
// size is passed along because the array arrives as a bare pointer; a size larger than the table
// would read beyond it. key must be a terminated string.
const char* lookup(const KeyedText* table, std::size_t size, const char* key) {
    for (std::size_t i = 0; i < size; ++i)
        if (std::strcmp(table[i].key, key) == 0) return table[i].text;
    // An unknown key is an ordinary result and not an error, so callers of meaning have to expect
    // null.
    return nullptr;
}

}  // namespace

// Chooses the table from the shape of the key, special prefixes first and the general table last.
// Only the key of the row is used. For example, "fx2_hall_size" is searched as "hall_size" among
// the send texts, while "cutoff" passes both prefix tests and is searched unchanged.
const char* meaning(const Info& row) {
    const char* key = row.key;
    // The length keeps the prefix test within the string: at least 5 characters means that key[3]
    // exists and that something follows the prefix. In "fx1_type" key[3] is the underscore, and
    // key + 4 is "type". In "fx_chain" key[3] is "c", so that key goes on to the general table. A
    // send key without a row returns null at once and is not tried in kTexts.
    std::size_t n = std::strlen(key);
    // fx1_ and fx2_ rows share one text per suffix; fx_chain is not one of them.
    if (n >= 5 && std::strncmp(key, "fx", 2) == 0 && key[3] == '_')
        return lookup(kSendTexts, std::size(kSendTexts), key + 4);
    // 10 is the length of "master_eq_", so whatever follows the prefix is ignored. The plain key
    // "master" is shorter, fails the test and finds its own row in kTexts.
    if (n >= 10 && std::strncmp(key, "master_eq_", 10) == 0) return kMasterEqText;
    // The keys engine1 to engine4 have no row here and return null, because their text depends on
    // the engine the Track uses; engineMeaning serves those. The key "engine" itself, which
    // selects the sound source, does have a row.
    return lookup(kTexts, std::size(kTexts), key);
}

// Counterpart of meaning for the four parameters whose sense changes with the engine. Position 0
// is "The wave: sine to triangle to saw to pulse." in the first row but "How bright the drum is."
// in the tenth, so a caller needs the Track's current engine as well as the position.
const char* engineMeaning(SynthKind kind, int index) {
    auto k = static_cast<int>(kind);
    // Both indexes are tested before the table is read. Position 3 is the last valid one; 4 or a
    // negative position gives null, as does a kind of kSynthKindCount or more. The literal 3 goes
    // with the 4 in the type of kEngineTexts, so the two have to change together.
    if (k >= kSynthKindCount || index < 0 || index > 3) return nullptr;
    return kEngineTexts[k][index];
}

}  // namespace kelvo::param
