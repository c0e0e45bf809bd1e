// The Track automation targets 0..45 by name and registry key, as the sound model needs them
// (Macro names must differ from the names; the plan maps keys to targets).
#pragma once

#include <cstring>

#include "model/registry.h"

namespace kelvo::sound_targets {

inline constexpr int kTrackTargetCount = 46;
// Macro 3 is target 179. These numbers lie outside the table below, so trackTargetOf does not
// return them.
inline constexpr int kMacroTargetFirst = 176;  // Macro m of a Track is 176 + m

// Both pointers refer to string literals, which live as long as the program, so entries can be
// copied freely.
struct TrackTarget {
    const char* name;
    const char* key;  // null for PITCH, which has no registry row
};

// The position in this table is the target number: CUTOFF is 4, PITCH 11 and ROOM_MIX 45. Moving
// or inserting a row renumbers the ones after it, so the order must stay and kTrackTargetCount
// must change along with the rows. Name and key can differ in more than case, as DRIVE and
// insert_drive do, so one can't be derived from the other.
inline constexpr TrackTarget kTrackTargets[kTrackTargetCount] = {
    {.name = "ENGINE1", .key = "engine1"},         {.name = "ENGINE2", .key = "engine2"},
    {.name = "ENGINE3", .key = "engine3"},         {.name = "ENGINE4", .key = "engine4"},
    {.name = "CUTOFF", .key = "cutoff"},           {.name = "RESONANCE", .key = "resonance"},
    {.name = "LEVEL", .key = "level"},             {.name = "PAN", .key = "pan"},
    {.name = "SEND_1", .key = "send_1"},           {.name = "SEND_2", .key = "send_2"},
    {.name = "FILTER_ENV", .key = "filter_env"},   {.name = "PITCH", .key = nullptr},
    {.name = "DRIVE", .key = "insert_drive"},      {.name = "MOD_MIX", .key = "mod_mix"},
    {.name = "LFO_DEPTH", .key = "lfo_depth"},     {.name = "LFO2_DEPTH", .key = "lfo2_depth"},
    {.name = "HIGHPASS", .key = "highpass"},       {.name = "DECAY", .key = "decay"},
    {.name = "WIDTH", .key = "width"},             {.name = "GLIDE", .key = "glide"},
    {.name = "LFO_RATE", .key = "lfo_rate"},       {.name = "LFO2_RATE", .key = "lfo2_rate"},
    {.name = "MOD_RATE", .key = "mod_rate"},       {.name = "MOD_DEPTH", .key = "mod_depth"},
    {.name = "MOD_FEEDBACK", .key = "mod_feedback"}, {.name = "PITCH_ENV", .key = "pitch_env"},
    {.name = "PITCH_ENV_TIME", .key = "pitch_env_time"}, {.name = "ATTACK", .key = "attack"},
    {.name = "RELEASE", .key = "release"},         {.name = "LOWPASS", .key = "lowpass"},
    {.name = "NOISE_MIX", .key = "noise_mix"},     {.name = "CRUSH_BITS", .key = "crush_bits"},
    {.name = "CRUSH_RATE", .key = "crush_rate"},   {.name = "EQ_LOW", .key = "eq_low"},
    {.name = "EQ_MID", .key = "eq_mid"},           {.name = "EQ_MID_FREQ", .key = "eq_mid_freq"},
    {.name = "EQ_HIGH", .key = "eq_high"},         {.name = "MOD_TONE", .key = "mod_tone"},
    {.name = "TRIM", .key = "trim"},               {.name = "MONO_BELOW", .key = "mono_below"},
    {.name = "DUCK_AMOUNT", .key = "duck_amount"}, {.name = "DUCK_RELEASE", .key = "duck_release"},
    {.name = "ROOM_SIZE", .key = "room_size"},     {.name = "ROOM_DECAY", .key = "room_decay"},
    {.name = "ROOM_DAMP", .key = "room_damp"},     {.name = "ROOM_MIX", .key = "room_mix"},
};
static_assert(std::size(kTrackTargets) == kTrackTargetCount);

// The Track target 0..45 of a row, -1 for none.
inline int trackTargetOf(const param::Info* info) {
    // A row without a key has to leave here, since strcmp must not be given a null pointer.
    if (info == nullptr || info->key == nullptr) return -1;
    for (int t = 0; t < kTrackTargetCount; ++t) {
        // Keys are compared by their text, not by address. PITCH is passed over because its key is
        // null, so no registry row leads to target 11.
        if (kTrackTargets[t].key != nullptr && std::strcmp(kTrackTargets[t].key, info->key) == 0) return t;
    }
    return -1;
}

}  // namespace kelvo::sound_targets
