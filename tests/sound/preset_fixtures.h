// Preset texts in the writer's own layout, shared by the Preset tests.
#pragma once

namespace kelvo::test {

// Tests compare the output of write with this text byte for byte, so key order, number form and
// the final newline all matter. The literal starts right after the opening bracket to avoid a
// leading blank line. The pins mix Macro names such as TIGHT with parameter keys such as decay.
inline constexpr const char* kPluckedWire = R"(# Tarvel Preset
name = PLUCKED WIRE
role = PLUCK
family = STRING
tags = METAL SHORT
engine = MACHINE
pins = TIGHT MORPH engine1 engine2 engine3 engine4 decay
macro = TIGHT uni 0
  decay ×0.5
  release ×0.4061
macro = MORPH uni 0
  engine1 -0.3
  trim +0.4

engine1 = 0.9
engine2 = 0
engine3 = 0.45
engine4 = 0
decay = 0.8
sustain = 0
release = 0.4
highpass = 150
visual = FORGE
trim = 3.4
)";

// A Preset without Macros, so its pins are parameter keys alone. The eight significant digits of
// engine3 also make the round trip check that write prints enough of a float.
inline constexpr const char* kFoundation = R"(# Tarvel Preset
name = FOUNDATION
role = BASS
family = MONO
tags = WARM PUNCHY
engine = ANALOG
pins = engine1 engine2 engine3 engine4 osc_b_level cutoff resonance filter_env

engine3 = 0.096618354
engine4 = 0
cutoff = 650
resonance = 0.2
attack = 0.005
decay = 0.2
sustain = 0.35
release = 0.1
filter_env = 0.65
visual = PILE DRIVER
trim = 9
osc_b_level = 0.33
osc_b_shape = 0.667
)";

// Covers settings written as words, such as LEGATO or 1/2, and a target limited to part of the
// Macro's travel (0.3..1 on send_2). Two Macros may share a parameter: AIR moves eq_high by +10
// and DISTANCE by -5.
inline constexpr const char* kVowelLead = R"(# Tarvel Preset
name = VOWEL LEAD
role = LEAD
family = VOX
tags = WARM MONO
engine = VOICE
pins = MORPH AIR DISTANCE engine1 engine2 engine3 engine4 cutoff filter_env glide
macro = MORPH uni 0
  engine2 +0.35
macro = AIR uni 0
  engine1 +0.5
  eq_high +10
  width +0.6
  trim +0.6
macro = DISTANCE uni 0
  room_mix +0.4
  room_size +0.3
  eq_high -5
  cutoff -0.6
  send_2 +0.3 0.3..1
  trim -1.3

engine1 = 0.15
engine2 = 0.4
engine3 = 0.25
engine4 = 0.4
decay = 1
sustain = 0.9
release = 0.25
lfo_depth = 0.6
voice_mode = LEGATO
glide = 0.08
polyphony = 1
lfo_shape = TRIANGLE
lfo_sync = 1/2
lfo_target = ENGINE 2
visual = MOUTH
trim = 2.5
)";

// The bi Macro COLOR gives two amounts per target, up then down, where uni Macros give one.
// Track-wide values come before the Pads, in the order that normalize sorts them, and Pads list
// just some of their settings.
inline constexpr const char* kHouseKit = R"(# Tarvel Preset
name = HOUSE KIT
role = PERC
family = KIT
tags = BRIGHT PUNCHY
style = HOUSE
engine = DRUMS
pins = TIGHT COLOR DISTANCE pad_pitch pad_decay pad_tone pad_level pad_snap
macro = TIGHT uni 0
  pad_decay[0] -0.25
  pad_decay[1] -0.25
  pad_decay[2] -0.25
  pad_decay[3] -0.25
  pad_decay[4] -0.25
  pad_decay[5] -0.25
  pad_decay[6] -0.25
  pad_decay[7] -0.25
  trim +2.6
macro = COLOR bi 0
  pad_tone[0] +0.4 -0.36
  pad_tone[1] +0.4 -0.36
  pad_tone[2] +0.4 -0.36
  pad_tone[3] +0.4 -0.36
  pad_tone[4] +0.4 -0.36
  pad_tone[5] +0.4 -0.36
  pad_tone[6] +0.4 -0.36
  pad_tone[7] +0.4 -0.36
  eq_high +7.5 -7.29
  trim -6.2 +3.5
macro = DISTANCE uni 0
  room_mix +0.57
  room_size +0.43
  eq_high -7.18
  send_2 +0.3 0.3..1
  trim +0.2

width = 1.2
trim = 3
mono_below = 120

# Pad 0
pad_decay[0] = 0.45
pad_tone[0] = 0.55
pad_level[0] = 0.7
pad_sweep[0] = 0.55
pad_snap[0] = 0.7
pad_sweep_time[0] = 0.3
pad_note[0] = 33
pad_highpass[0] = 30

# Pad 1
pad_pitch[1] = 3
pad_decay[1] = 0.45
pad_tone[1] = 0.6
pad_snap[1] = 0.7

# Pad 2
pad_decay[2] = 0.35
pad_tone[2] = 0.65
pad_level[2] = 0.661
pad_pan[2] = 0.2
pad_highpass[2] = 3000

# Pad 3
pad_decay[3] = 0.6
pad_tone[3] = 0.6
pad_level[3] = 0.337
pad_pan[3] = -0.15
pad_highpass[3] = 2500

# Pad 4
pad_decay[4] = 0.5
pad_level[4] = 0.58
pad_snap[4] = 0.7
pad_drive[4] = 0.3

# Pad 5
pad_decay[5] = 0.3
pad_tone[5] = 0.6
pad_level[5] = 0.28
pad_model[5] = SHAKER
pad_pan[5] = 0.3

# Pad 6
pad_decay[6] = 0.3
pad_level[6] = 0.673
pad_pan[6] = -0.25

# Pad 7
pad_pitch[7] = 5
pad_tone[7] = 0.7
pad_level[7] = 0.247
pad_model[7] = CYMBAL
pad_sweep[7] = 0.1
pad_snap[7] = 0.3
pad_pan[7] = 0.25
pad_highpass[7] = 2000
)";

// Names no sample although the engine is SAMPLER. The test of a settings-only Preset depends on
// that, so adding a sample here would change what it checks.
inline constexpr const char* kLoopBass = R"(# Tarvel Preset
name = LOOP BASS
role = BASS
family = MONO
tags = WARM MONO
engine = SAMPLER
pins = engine1 sub_level cutoff resonance filter_env glide

engine2 = 0.5
engine3 = 0.2
cutoff = 1400
resonance = 0.15
release = 0.12
filter_env = 0.35
voice_mode = LEGATO
glide = 0.04
sub_level = 0.35
mono_below = 120
sample_mode = KEYS
)";

}  // namespace kelvo::test
