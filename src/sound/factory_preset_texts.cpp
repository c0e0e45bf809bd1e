// The stored ".preset" texts of the factory Presets, ascending by file name.
#include "sound/factory_presets.h"

namespace kelvo::preset {

// Holds each factory Preset as the complete text of its file: a head of name, tags, engine and
// pins, a blank line, then parameter lines. Macros sit in the head, with their targets indented
// below; a `bi` macro gives two amounts per target, a `uni` one a single amount. The raw strings
// keep every line break and space, so indenting them with the code would change the text. The
// entry with null pointers marks the end, so new ones go before it, in file name order.
// FOUNDATION, PAPER KEYS, GLASS and AFTERGLOW are requested by name in sound/example_songs.cpp.
const FactoryText kFactoryTexts[] = {
    {.file = "afterglow.preset",
     .text = R"(# Tarvel Preset
name = AFTERGLOW
role = PAD
family = WARM
tags = WARM SOFT WIDE
engine = ANALOG
pins = engine1 engine2 cutoff resonance attack release width

engine1 = 0.35
engine2 = 0.6
cutoff = 1800
resonance = 0.15
attack = 0.8
decay = 1.2
sustain = 0.8
release = 1.6
filter_env = 0.1
lfo_rate = 0.3
lfo_depth = 0.2
unison = 3
unison_detune = 0.25
width = 1.4
visual = SPIROGRAPH
)"},
    {.file = "bedrock.preset",
     .text = R"(# Tarvel Preset
name = BEDROCK
role = BASS
family = MONO
tags = DARK PUNCHY MONO
engine = ANALOG
pins = engine1 engine2 cutoff resonance filter_env decay sub_level

engine1 = 0.2
engine2 = 0.3
cutoff = 420
resonance = 0.25
attack = 0.002
decay = 0.25
sustain = 0.4
release = 0.08
filter_env = 0.55
voice_mode = RETRIGGER
polyphony = 1
sub_level = 0.4
visual = PILE DRIVER
trim = 6
mono_below = 120
)"},
    {.file = "drift.preset",
     .text = R"(# Tarvel Preset
name = DRIFT
role = PAD
family = AIRY
tags = AIRY SOFT WIDE
engine = ANALOG
pins = engine1 engine2 cutoff attack release lfo_depth noise_mix

engine1 = 0.7
engine2 = 0.25
cutoff = 2400
resonance = 0.1
attack = 1.5
decay = 2
sustain = 0.7
release = 2.5
filter_env = 0
lfo_rate = 0.15
lfo_depth = 0.3
lfo_target = ENGINE 1
width = 1.5
visual = WIND MACHINE
noise_mix = 0.12
)"},
    {.file = "fm-bell.preset",
     .text = R"(# Tarvel Preset
name = FM BELL
role = KEYS
family = BELL
tags = BRIGHT GLASSY
engine = FM
pins = engine1 engine2 engine3 engine4 decay release

engine1 = 0.65
engine2 = 0.55
engine3 = 0.3
engine4 = 0.2
cutoff = 9000
attack = 0.002
decay = 1.8
sustain = 0
release = 1.5
filter_env = 0
visual = BELLS
)"},
    {.file = "foundation.preset",
     .text = R"(# Tarvel Preset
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
)"},
    {.file = "glass.preset",
     .text = R"(# Tarvel Preset
name = GLASS
role = KEYS
family = BELL
tags = CLEAN GLASSY
engine = ANALOG
pins = engine1 engine2 cutoff resonance decay release

engine1 = 0.8
engine2 = 0.7
cutoff = 6000
resonance = 0.35
attack = 0.002
decay = 0.9
sustain = 0.1
release = 0.9
filter_env = 0.2
visual = PRISM
)"},
    {.file = "house-kit.preset",
     .text = R"(# Tarvel Preset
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
)"},
    {.file = "loop-bass.preset",
     .text = R"(# Tarvel Preset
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
)"},
    {.file = "marimba.preset",
     .text = R"(# Tarvel Preset
name = MARIMBA
role = KEYS
family = MALLET
tags = WARM SHORT
engine = TINE
pins = engine1 engine2 engine3 engine4 decay

engine1 = 0.3
engine2 = 0.6
engine3 = 0.2
engine4 = 0.35
decay = 0.45
release = 0.3
filter_env = 0
visual = BELLS
)"},
    {.file = "neon.preset",
     .text = R"(# Tarvel Preset
name = NEON
role = KEYS
family = POLY
tags = BRIGHT VINTAGE
engine = ANALOG
pins = engine1 engine2 cutoff resonance filter_env decay

engine1 = 0.6
engine2 = 0.4
cutoff = 2600
resonance = 0.3
attack = 0.003
decay = 0.5
sustain = 0.45
release = 0.35
filter_env = 0.45
unison = 2
visual = ARCADE
)"},
    {.file = "orbit.preset",
     .text = R"(# Tarvel Preset
name = ORBIT
role = KEYS
family = MALLET
tags = SOFT WIDE
engine = ANALOG
pins = engine1 engine2 cutoff decay release width

engine1 = 0.25
engine2 = 0.55
cutoff = 2200
resonance = 0.1
attack = 0.002
decay = 0.7
sustain = 0
release = 0.6
lfo_rate = 0.5
lfo_depth = 0.15
width = 1.6
visual = SPIROGRAPH
)"},
    {.file = "paper-keys.preset",
     .text = R"(# Tarvel Preset
name = PAPER KEYS
role = KEYS
family = POLY
tags = WARM SOFT
engine = ANALOG
pins = engine1 engine2 cutoff resonance decay release

engine1 = 0.4
engine2 = 0.35
cutoff = 1600
resonance = 0.1
attack = 0.004
sustain = 0.3
release = 0.4
filter_env = 0.25
velocity_brightness = 0.3
visual = FILM REEL
)"},
    {.file = "plucked-wire.preset",
     .text = R"(# Tarvel Preset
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
)"},
    {.file = "shimmer-pad.preset",
     .text = R"(# Tarvel Preset
name = SHIMMER PAD
role = PAD
family = SHIMMER
tags = AIRY GLASSY
engine = ANALOG
pins = engine1 engine2 cutoff attack release room_mix

engine1 = 0.75
engine2 = 0.65
cutoff = 5000
resonance = 0.15
attack = 1.2
decay = 1.5
release = 2.2
filter_env = 0
lfo_rate = 0.25
lfo_depth = 0.2
unison = 3
unison_detune = 0.2
eq_high = 3
width = 1.5
room_mix = 0.3
visual = PRISM
)"},
    {.file = "string-machine.preset",
     .text = R"(# Tarvel Preset
name = STRING MACHINE
role = PAD
family = STRINGS
tags = WIDE VINTAGE
engine = ANALOG
pins = engine1 engine2 cutoff attack release mod_mix

engine1 = 0.5
engine2 = 0.8
cutoff = 3500
resonance = 0.05
attack = 0.35
decay = 1
sustain = 0.85
release = 0.9
filter_env = 0
unison = 4
unison_detune = 0.2
mod_mix = 0.4
width = 1.4
visual = FILM REEL
)"},
    {.file = "supersaw.preset",
     .text = R"(# Tarvel Preset
name = SUPERSAW
role = LEAD
family = SAW
tags = BRIGHT WIDE
style = TRANCE
engine = ANALOG
pins = engine1 engine2 cutoff resonance unison_detune release

engine1 = 0
engine2 = 0
cutoff = 5500
resonance = 0.15
attack = 0.003
decay = 0.4
sustain = 0.8
release = 0.35
filter_env = 0.2
unison = 4
unison_detune = 0.35
unison_spread = 0.9
width = 1.6
visual = ROCKET
)"},
    {.file = "tine-ep.preset",
     .text = R"(# Tarvel Preset
name = TINE EP
role = KEYS
family = EP
tags = WARM VINTAGE
engine = TINE
pins = BARK WOBBLE engine1 engine2 engine3 engine4 decay
macro = BARK uni 0
  engine2 +0.35
  velocity_brightness +0.3
  trim -1
macro = WOBBLE uni 0
  lfo_depth +0.4
  mod_mix +0.35

engine1 = 0.45
engine2 = 0.35
engine4 = 0.3
decay = 1.4
sustain = 0.2
release = 0.5
filter_env = 0
lfo_rate = 4.5
velocity_brightness = 0.4
visual = BELLS
)"},
    {.file = "vowel-lead.preset",
     .text = R"(# Tarvel Preset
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
)"},
    {.file = "warm-sub.preset",
     .text = R"(# Tarvel Preset
name = WARM SUB
role = BASS
family = SUB
tags = WARM MONO
engine = ANALOG
pins = WEIGHT engine1 cutoff sub_level glide
macro = WEIGHT uni 0
  sub_level +0.3
  eq_low +4
  trim -1.5

engine1 = 0
engine2 = 0
cutoff = 500
resonance = 0.05
attack = 0.004
decay = 0.4
sustain = 0.9
release = 0.12
filter_env = 0
voice_mode = LEGATO
glide = 0.03
polyphony = 1
sub_level = 0.6
visual = PILE DRIVER
mono_below = 120
)"},
    {.file = nullptr, .text = nullptr},
};

}  // namespace kelvo::preset
