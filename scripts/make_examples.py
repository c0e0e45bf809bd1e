#!/usr/bin/env python3
"""Writes src/sound/example_songs_data.cpp: the six example songs and the fixture table.

Deterministic: the same sources give the same file. Sounds come from the factory Presets the
tracks name; the notes are composed here per style. Run from anywhere:
    python3 scripts/make_examples.py
"""
import math
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---------------------------------------------------------------- registry and Presets

def read_registry():
    text = open(os.path.join(ROOT, "src/model/registry_table.cpp"), encoding="utf-8").read()
    arrays = {}
    for m in re.finditer(r'constexpr const char\* (k\w+)\[\] = \{(.*?)\};', text, re.S):
        arrays[m.group(1)] = re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(2))
    rows = {}
    for m in re.finditer(r'row\(\{(.*?)\}\s*,', text, re.S):
        body = m.group(1)
        f = dict(re.findall(r'\.(\w+) = ("[^"]*"|[^,}]+)', body))
        if "id" not in f or "key" not in f:
            continue
        key = f["key"].strip('"')
        opts = None
        if "options" in f:
            name = f["options"].strip().split("::")[-1]
            opts = arrays.get(name)
        def num(s):
            try:
                return float(s.strip().rstrip("f"))
            except ValueError:
                return 0.0
        rows[key] = dict(id=int(f["id"]), scope=f["scope"].strip(), curve=f["curve"].strip(),
                         applies=f.get("applies", "ANY").strip(), min=num(f["min"]), max=num(f["max"]),
                         options=opts)
    return rows


REG = read_registry()


def preset_file(name):
    return re.sub(r'[^a-z0-9]+', '-', name.lower()).strip('-') + ".preset"


def read_preset(name):
    """(track values [(key, value)], pad values [(key, pad, value)]) of a factory Preset."""
    path = os.path.join(ROOT, "src/sound/factory", preset_file(name))
    track, pads = [], []
    header = True
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line:
            header = False
            continue
        if header or line.startswith("#") or "=" not in line:
            continue
        k, v = [s.strip() for s in line.split("=", 1)]
        m = re.match(r'(\w+)\[(\d)\]$', k)
        key, pad = (m.group(1), int(m.group(2))) if m else (k, None)
        row = REG.get(key)
        if row is None:
            continue
        if row["options"] is not None and not re.match(r'^-?[\d.]+$', v):
            if v not in row["options"]:
                continue
            val = float(row["options"].index(v))
        else:
            try:
                val = float(v)
            except ValueError:
                continue
        if not (row["min"] <= val <= row["max"]):
            continue
        if pad is None and row["scope"] == "TRACK":
            track.append((key, val))
        elif pad is not None and row["scope"] == "PAD":
            pads.append((key, pad, val))
    return track, pads


def preset_poly(name):
    for k, v in read_preset(name)[0]:
        if k == "polyphony":
            return int(v)
    return 4

# ---------------------------------------------------------------- music helpers

SCALES = {"minor": [0, 2, 3, 5, 7, 8, 10], "major": [0, 2, 4, 5, 7, 9, 11], "dorian": [0, 2, 3, 5, 7, 9, 10],
          "phrygian": [0, 1, 3, 5, 7, 8, 10]}


class Rng:
    """Small LCG so the output never depends on Python's own generator."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def next(self):
        self.s = (self.s * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.s >> 8

    def chance(self, p):
        return (self.next() % 10000) < p * 10000

    def pick(self, seq):
        return seq[self.next() % len(seq)]


def degree(root, scale, d):
    sc = SCALES[scale]
    return root + 12 * (d // 7) + sc[d % 7]


def chord(root, scale, d, size=3):
    return [degree(root, scale, d + 2 * i) for i in range(size)]

# Drum grooves per style: pad -> 16-step velocity strings (digit d -> 40 + 9d, x -> 127, . rest).
GROOVES = {
    "idm": {0: "x..6..x...5.x..4", 1: "....x..3.2..x.3.", 2: "5.37.5.26.4.7.35", 3: "......4.......6.",
            4: ".3...2...3..2..5", 5: "..........4...3.", 6: "...4.......5....", 7: ".2.2.3.2.2.3.2.4"},
    "techno": {0: "x...x...x...x...", 1: "....7.......7...", 2: "7.5.7.5.7.5.7.5.", 3: "..6...6...6...6.",
               4: ".......3.......4", 5: "...........4....", 6: ".3..3..3.3..3..3", 7: "5353535353535353"},
    "dubstep": {0: "x.........x.....", 1: "........x.......", 2: "6.4.6.4.6.4.6.45", 3: "......5.......5.",
                4: "...3.......3....", 5: ".............4..", 6: "..3.....3.....3.", 7: "4.3.4.3.4.3.4.3."},
    "ballad": {0: "x.......x.4.....", 1: "....x.......x...", 2: "5.3.5.3.5.3.5.3.", 3: "..............5.",
               4: ".........3......", 5: "...........4.3..", 6: ".......2........", 7: "3.2.3.2.3.2.3.2."},
    "pop": {0: "x.....x.x.......", 1: "....x.......x...", 2: "6.4.6.4.6.4.6.4.", 3: "..............6.",
            4: "....6.......6...", 5: "...........3....", 6: ".......3........", 7: "..3...3...3...3."},
    "trap": {0: "x......x..x.....", 1: "........x.......", 2: "5454545454545454", 3: "..............5.",
             4: "........4.......", 5: "...........3..3.", 6: "......3.........", 7: ".3.3.3.3.3.3.3.3"},
}

STYLE = ["idm", "techno", "dubstep", "ballad", "pop", "trap"]


def drum_vel(c):
    return 127 if c == "x" else min(127, 40 + 9 * int(c))

# ---------------------------------------------------------------- the examples

EXAMPLES = [
    dict(name="SPLINTER", style="Glitch · IDM", bpm=160, params=267, notes=721, locks=98, end=624,
         key=(45, "minor"), prog=[0, 5, 2, 6],
         tracks=[("DRUMS", "IDM KIT", 0, "drums"), ("BASS", "FM PUNCH BASS", 255, "bass"),
                 ("ORGAN", "WARBLE KEYS", 2, "chords"), ("SUB", "SUB RUMBLE", 3, "sub"),
                 ("GLASS LEAD", "FM GLIDE LEAD", 255, "lead"), ("BUZZ", "BUZZ LINE", 255, "riff"),
                 ("BLIPS", "SOFT FM", 255, "arp"), ("GLITCH", "GRIT BED", 255, "glitch")],
         lengths=[[16, 64, 128, 64, 64, 64, 32], [16, 16, 96, 64, 64, 16, 32], [48, 48, 16, 64, 48, 64],
                  [32, 32, 32, 16], [32, 96, 64, 16, 48], [16], [48, 32, 32, 48, 32], [16, 64, 128, 64, 64, 32]],
         clips=[9, 9, 8, 5, 7, 1, 7, 8],
         lanes=[(8, 16, 24), (9, 7, 22), (10, 2, 27), (11, 1, 14), (16, 8, 14), (32, 12, 112), (56, 15, 32),
                (152, 8, 24), (153, 7, 11), (154, 3, 69), (155, 6, 16), (156, 4, 22), (157, 9, 12)],
         engines=[(1, 1), (4, 1), (6, 1), (7, 8)],
         values=[("master", 1), ("fx1_delay_feedback", 0.38), ("fx1_delay_ping_pong", 1), ("fx1_delay_high_cut", 7000),
                 ("fx1_delay_wow", 0.15), ("fx2_return", 0.7), ("fx2_hall_decay", 0.35), ("fx2_hall_predelay", 0.01),
                 ("fx2_hall_damping", 0.45), ("fx2_hall_mod", 0.3), ("fx2_hall_width", 1), ("master_eq_31", 1),
                 ("master_eq_63", 0.9), ("master_eq_125", 0.3), ("master_eq_8k", 0.3), ("master_eq_16k", 0.5),
                 ("comp_release", 0.15), ("saturation", 0.15)],
         markers=[(0, "INTRO"), (80, "THEME"), (208, "GROOVE"), (336, "SPLINTER"), (400, "BREAK"), (464, "GROOVE 2"),
                  (528, "SPLINTER 2"), (592, "OUTRO")]),
    dict(name="PARALLEL FIFTHS", style="Melodic techno", bpm=150, params=271, notes=340, locks=36, end=320,
         key=(41, "minor"), prog=[0, 5, 3, 4],
         tracks=[("DRUMS", "MELODIC TECHNO KIT", 0, "drums"), ("BASS", "TECHNO PUNCH", 255, "bass"),
                 ("BASS OCT", "TECHNO PUNCH", 255, "bassoct"), ("LEAD", "DARK FIFTHS", 2, "fifths"),
                 ("LEAD LOW", "DARK FIFTHS", 255, "fifthslow"), ("PAD", "TIDE PAD", 3, "pad"),
                 ("ARP LOW", "OCTAVE ARP", 255, "arp"), ("ARP HIGH", "PULSE KEYS", 255, "arphigh")],
         lengths=[[48, 32], [32, 32, 48, 48], [32, 32, 48, 48], [16, 192, 48, 32], [16, 192, 48, 32], [96, 48, 32],
                  [24, 24, 32], [24, 24, 32]],
         clips=[2, 7, 7, 4, 4, 3, 3, 3],
         lanes=[(8, 5, 30), (16, 5, 30), (24, 10, 29), (25, 9, 31), (26, 12, 10), (32, 12, 10), (33, 7, 4), (40, 5, 31),
                (41, 7, 6), (48, 5, 4), (56, 5, 22), (152, 1, 6), (153, 2, 5), (154, 9, 7)],
         engines=[],
         values=[("master", 0.82), ("fx_chain", 0.25), ("fx1_return", 0.9), ("fx1_delay_sync", "1/4D"),
                 ("fx1_delay_ping_pong", 0.7), ("fx1_delay_low_cut", 350), ("fx1_delay_high_cut", 6500),
                 ("fx1_delay_wow", 0.08), ("fx2_return", 1), ("fx2_hall_decay", 0.42), ("fx2_hall_size", 0.62),
                 ("fx2_hall_damping", 0.45), ("fx2_hall_width", 0.55), ("fx2_hall_low_cut", 220), ("master_eq_31", 1),
                 ("master_eq_63", 0.9), ("master_eq_125", 0.3), ("master_eq_500", -0.2), ("master_eq_1k", -0.5),
                 ("master_eq_2k", -0.2), ("master_eq_8k", 0.7), ("master_eq_16k", 1.5), ("comp_amount", 0.32),
                 ("comp_release", 0.18), ("humanize", 0.2)],
         markers=[(0, "INTRO"), (48, "THEME"), (240, "LIFT"), (288, "END")]),
    dict(name="PARTIAL DIVE", style="Dubstep", bpm=130, params=223, notes=403, locks=23, end=832,
         key=(40, "phrygian"), prog=[0, 1, 5, 0],
         tracks=[("DRUMS", "DUBSTEP KIT", 0, "drums"), ("BASS", "DRIVEN PLUCK", 255, "bass"),
                 ("WOW", "WOW ZAP", 2, "wob"), ("WOB 1", "", 255, "wob"), ("WOB 2", "", 255, "sub")],
         lengths=[[96, 64, 64, 64], [64, 64, 64], [128, 64, 64, 64], [64, 64, 64], [64]],
         clips=[5, 3, 5, 3, 1],
         lanes=[(0, 17, 10), (8, 5, 20), (9, 13, 12), (16, 7, 24), (17, 10, 14), (18, 9, 14), (19, 19, 11), (20, 30, 8),
                (21, 5, 77), (22, 6, 13), (23, 2, 77), (24, 21, 300), (25, 7, 6), (26, 10, 4), (32, 21, 435),
                (136, 136, 17), (137, 137, 139)],
         engines=[],
         values=[("swing", 0.65), ("master", 0.8), ("fx_chain", 0.45), ("fx1_return", 0.7), ("fx1_delay_sync", "1/8D"),
                 ("fx1_delay_feedback", 0.36), ("fx1_delay_low_cut", 260), ("fx1_delay_high_cut", 2600),
                 ("fx1_delay_wow", 0), ("fx2_return", 0.85), ("fx2_hall_decay", 0.3), ("fx2_hall_size", 0.8),
                 ("fx2_hall_predelay", 0.01), ("fx2_hall_damping", 0.5), ("fx2_hall_mod", 0.15), ("fx2_hall_width", 1),
                 ("fx2_hall_low_cut", 220), ("fx2_hall_high_cut", 8000), ("master_eq_31", 1), ("master_eq_63", 0.9),
                 ("master_eq_125", 0.3), ("master_eq_8k", -0.5), ("master_eq_16k", -1), ("comp_release", 0.12),
                 ("saturation", 0.15), ("humanize", 0.3)],
         markers=[(0, "INTRO"), (128, "DROP"), (384, "BREAK"), (512, "DROP 2"), (768, "OUTRO")]),
    dict(name="GLIDING DRAWBARS", style="Organ ballad", bpm=130.06, params=227, notes=522, locks=47, end=704,
         key=(43, "major"), prog=[0, 4, 5, 3],
         tracks=[("DRUMS", "BALLAD KIT", 0, "drums"), ("BASS", "ORGAN GLIDE BASS", 255, "bass"),
                 ("BASS 2", "ORGAN GLIDE BASS", 255, "sub"), ("ORGAN", "ENSEMBLE ORGAN", 2, "chords"),
                 ("TOP", "ORGAN LEAD", 3, "lead"), ("SHINE", "SHINE LEAD", 255, "counter"),
                 ("AIR", "ROOM AIR", 255, "pad")],
         lengths=[[16, 128, 128, 128, 64, 64], [112, 128, 64, 64], [64], [64, 128, 128, 128, 64],
                  [128, 128, 128, 128, 64], [48, 128, 128, 64], [128, 64, 64]],
         clips=[6, 5, 2, 5, 5, 4, 3],
         lanes=[(8, 7, 9), (24, 5, 30), (25, 3, 13), (26, 10, 9), (27, 7, 6), (32, 5, 6), (33, 3, 13), (34, 7, 15),
                (40, 7, 20), (48, 7, 3), (136, 136, 10), (137, 137, 149), (152, 7, 7)],
         engines=[(1, 3), (2, 3), (3, 3), (4, 3), (6, 3)],
         values=[("master", 1), ("fx1_return", 0.6), ("fx1_delay_feedback", 0.3), ("fx1_delay_ping_pong", 0),
                 ("fx1_delay_high_cut", 3500), ("fx1_delay_wow", 0.2), ("fx2_hall_decay", 0.38),
                 ("fx2_hall_damping", 0.65), ("fx2_hall_mod", 0.4), ("fx2_hall_width", 0.8), ("fx2_hall_low_cut", 220),
                 ("fx2_hall_high_cut", 6000), ("master_eq_8k", -0.5), ("master_eq_16k", -1), ("comp_amount", 0.45),
                 ("comp_release", 0.35), ("limiter_ceiling", 0.9), ("saturation", 0.1)],
         markers=[(0, "INTRO"), (128, "DROP"), (256, "BRIDGE"), (384, "DROP 2"), (640, "OUTRO")]),
    dict(name="GLASS GLIDE", style="Synth pop", bpm=119.9, params=201, notes=381, locks=9, end=608,
         key=(48, "major"), prog=[0, 5, 3, 4],
         tracks=[("DRUMS", "SYNTH POP KIT", 0, "drums"), ("BASS", "SCOOP BASS", 255, "bass"),
                 ("LEAD", "POP GLIDE LEAD", 2, "lead"), ("STABS", "POP STAB", 3, "stabs"),
                 ("BED", "GLIDE BED", 255, "pad"), ("NOISE", "NOISE SWISH", 255, "swish")],
         lengths=[[16, 64, 64, 64, 32], [64, 64, 32], [64, 96], [64], [64, 64, 96], [16]],
         clips=[7, 5, 3, 2, 4, 2],
         lanes=[(8, 17, 103), (16, 5, 868), (24, 7, 4), (32, 7, 8), (33, 5, 11), (40, 17, 13), (152, 9, 19)],
         engines=[],
         values=[("master", 1), ("fx1_return", 1), ("fx1_delay_ping_pong", 0.8), ("fx1_delay_low_cut", 350),
                 ("fx1_delay_high_cut", 5000), ("fx2_return", 1), ("fx2_hall_decay", 0.62), ("fx2_hall_size", 0.75),
                 ("fx2_hall_damping", 0.45), ("fx2_hall_mod", 0.3), ("fx2_hall_width", 0.8), ("fx2_hall_low_cut", 90),
                 ("fx2_hall_high_cut", 6000), ("comp_amount", 0.3), ("comp_release", 0.25), ("saturation", 0.08)],
         markers=[(0, "INTRO"), (64, "DROP"), (128, "RETURN"), (256, "DROP 2"), (320, "BREAK"), (384, "LAST DROP"),
                  (512, "OUTRO")]),
    dict(name="GATED SUB", style="808 trap", bpm=141, params=186, notes=807, locks=107, end=560,
         key=(37, "minor"), prog=[0, 5, 6, 4],
         tracks=[("DRUMS", "TRAP 808 KIT", 0, "drums"), ("GROWL", "DARK PULSE BASS", 255, "bass"),
                 ("AIR", "", 2, "pad"), ("DROP STAB", "PITCH DROP STAB", 3, "stabs"),
                 ("CHORDS", "MUTED STAB", 255, "chords")],
         lengths=[[16, 128, 112, 64, 64], [16, 16, 16, 16], [16, 64, 112], [16, 64, 112, 64], [32, 64]],
         clips=[6, 7, 5, 5, 2],
         lanes=[(8, 5, 8), (9, 17, 6), (16, 7, 9), (24, 12, 581), (32, 18, 4), (33, 10, 4), (152, 1, 6), (153, 7, 12)],
         engines=[],
         values=[("master", 0.9358), ("fx1_return", 0.5), ("fx1_delay_feedback", 0.2), ("fx1_delay_ping_pong", 0),
                 ("fx1_delay_low_cut", 120), ("fx1_delay_wow", 0), ("fx2_return", 0.6), ("fx2_hall_decay", 0.12),
                 ("fx2_hall_size", 0.18), ("fx2_hall_predelay", 0), ("fx2_hall_damping", 0.6), ("fx2_hall_width", 0.3),
                 ("fx2_hall_low_cut", 500), ("comp_amount", 0.45), ("comp_release", 0.12), ("limiter_ceiling", 0.94),
                 ("saturation", 0.08)],
         markers=[(0, "GROOVE"), (144, "DARK"), (256, "BRIDGE"), (320, "DROP"), (448, "DARK 2")]),
]

# The starter names of the slots, as the new song names them.
STARTER_NAMES = ["DRUMS", "BASS"] + ["SYNTH " + chr(ord("A") + i) for i in range(14)]

# Mix and extra sound rows that fill a track's parameter list past its Preset's values.
MIX = {"bass": (0.8, 0, 0.02, 0.06), "sub": (0.75, 0, 0, 0.02), "drums": (0.85, 0, 0.06, 0.12),
       "chords": (0.55, -0.15, 0.14, 0.3), "pad": (0.5, 0.1, 0.1, 0.45), "lead": (0.6, 0.1, 0.25, 0.3),
       "counter": (0.5, -0.25, 0.3, 0.3), "arp": (0.5, -0.3, 0.3, 0.2), "arphigh": (0.45, 0.3, 0.35, 0.25),
       "riff": (0.5, 0.2, 0.15, 0.15), "glitch": (0.45, -0.2, 0.2, 0.2), "bassoct": (0.5, 0, 0.04, 0.08),
       "fifths": (0.55, 0.15, 0.3, 0.35), "fifthslow": (0.5, -0.15, 0.2, 0.3), "wob": (0.7, 0, 0.05, 0.1),
       "stabs": (0.55, 0.2, 0.25, 0.25), "swish": (0.35, 0, 0.2, 0.5)}
# Tracks that carry no Preset get their sound here: (example, track) -> rows.
OWN_SOUNDS = {
    (2, 3): [("cutoff", 420), ("resonance", 0.55), ("attack", 0.002), ("decay", 0.4), ("sustain", 0.85),
             ("release", 0.12), ("filter_env", 0.2), ("lfo_rate", 4.33), ("lfo_depth", 0.7), ("lfo_target", 0),
             ("lfo_shape", 1), ("voice_mode", 2), ("polyphony", 1), ("glide", 0.04), ("insert_drive_type", 1),
             ("insert_drive", 0.55), ("unison", 2), ("unison_detune", 0.2), ("sub_level", 0.4), ("engine1", 0.8)],
    (2, 4): [("cutoff", 180), ("resonance", 0.1), ("attack", 0.004), ("decay", 0.6), ("sustain", 0.9),
             ("release", 0.2), ("filter_env", 0), ("voice_mode", 2), ("polyphony", 1), ("sub_level", 0.8),
             ("lfo_rate", 2.17), ("lfo_depth", 0.35), ("lfo_target", 2), ("engine1", 0.1)],
    (5, 2): [("cutoff", 2400), ("resonance", 0.15), ("attack", 0.8), ("decay", 1.5), ("sustain", 0.8),
             ("release", 2.2), ("filter_env", 0.05), ("lfo_rate", 0.15), ("lfo_depth", 0.2), ("polyphony", 4),
             ("unison", 3), ("unison_detune", 0.25), ("unison_spread", 0.9), ("noise_mix", 0.2), ("width", 1.6)],
}
# Trim in dB added to the trim of a track's Preset, (example, track) -> dB: the level values alone
# buried some parts (an organ 21 LU under the drums); these bring each stem near its role's place
# in the mix. They count from the Presets' own trims, which level the Presets' demos.
BALANCE = {(0, 0): 4.5, (0, 1): 9, (0, 2): 12.5, (0, 3): 13, (0, 4): -6, (0, 5): 12, (0, 6): 10, (0, 7): 29,
           (1, 0): 2, (1, 1): 9, (1, 2): 10, (1, 3): -3, (1, 4): -3, (1, 5): 4, (1, 6): 14, (1, 7): 13,
           (2, 0): 4.5, (2, 1): 7.5, (2, 2): 16, (2, 4): 8,
           (3, 0): 3, (3, 1): 7, (3, 2): 5, (3, 3): 18, (3, 4): 11, (3, 5): 9, (3, 6): 4,
           (4, 0): 2, (4, 1): 7, (4, 2): 7.5, (4, 3): 12, (4, 5): 14,
           (5, 0): 5.5, (5, 1): 6, (5, 2): 4, (5, 3): -2, (5, 4): 14}
# Master values over the ones in EXAMPLES, example -> {key: value}. With those master levels every
# song drove the limiter to its ceiling (-0.45 dBTP) on most bars; these levels keep each whole song's
# true peak near -1.5 dBTP at -15..-12 LUFS; the ceiling stays where it was. The compressor's 12 ms
# attack lets the transients of kicks and plucks through while its make-up gain lifts them: where a
# song's peaks stood 15 dB and more over its loudness the compressor is off. The saturator rounds
# the few peaks that set each song's level, so it lifts the loudness and lowers the peak at once.
MASTER_MIX = {0: {"master": 0.494, "saturation": 0.25}, 1: {"master": 0.811, "comp_amount": 0, "saturation": 0.25},
              2: {"master": 0.792, "comp_amount": 0, "saturation": 0.45},
              3: {"master": 0.85, "comp_amount": 0, "saturation": 0.4},
              4: {"master": 0.849, "comp_amount": 0, "saturation": 0.35}, 5: {"master": 0.593, "saturation": 0.4}}
EXTRA = [("duck_amount", 0.3), ("duck_release", 0.16), ("width", 1.1), ("lfo_rate", 0.25), ("lfo_depth", 0.1), ("velocity_brightness", 0.3), ("key_track", 0.3),
         ("unison_detune", 0.12), ("unison_spread", 0.5), ("eq_low", 1), ("eq_high", 0.5), ("room_mix", 0.05),
         ("room_size", 0.35), ("room_decay", 0.5), ("eq_mid", -1), ("eq_mid_freq", 800), ("fine", 4),
         ("lfo2_rate", 0.5), ("lfo2_depth", 0.05), ("highpass", 40), ("timbre_amount", 0.1), ("mod_mix", 0.1)]


def reg(key):
    return REG[key]


def value_of(key, v):
    row = reg(key)
    if isinstance(v, str):
        return float(row["options"].index(v))
    return float(v)


def build_params(ex):
    out = []
    def add(key, slot, v):
        out.append((reg(key)["id"], slot, value_of(key, v)))
    add("track_count", 0, len(ex["tracks"]))
    add("bpm", 0, ex["bpm"])
    add("track_kind", 0, 1)
    for t, e in ex["engines"]:
        add("engine", t, e)
    mix = MASTER_MIX.get(EXAMPLES.index(ex), {})
    for k, v in ex["values"]:
        add(k, 0, mix.get(k, v))
    for k, v in mix.items():
        if not any(key == k for key, _ in ex["values"]):
            add(k, 0, v)
    fixed = len(out)
    per_track = []
    for t, (name, preset, origin, role) in enumerate(ex["tracks"]):
        rows = []
        if preset:
            tv, pv = read_preset(preset)
            if t == 0:
                rows += [(k, p, v) for k, p, v in pv]
                rows += [(k, 0, v) for k, v in tv if reg(k)["applies"] != "MELODIC"]
            else:
                rows += [(k, t, v) for k, v in tv if reg(k)["applies"] != "PADS" and k not in ("engine", "track_kind")]
        rows += [(k, t, v) for k, v in OWN_SOUNDS.get((EXAMPLES.index(ex), t), [])]
        lvl, pan, s1, s2 = MIX[role]
        rows += [("level", t, lvl), ("pan", t, pan), ("send_1", t, s1), ("send_2", t, s2)]
        gain = BALANCE.get((EXAMPLES.index(ex), t), 0)
        if gain:
            own = [r for r in rows if r[0] == "trim"]
            trim = max(reg("trim")["min"], min(reg("trim")["max"], (own[0][2] if own else 0) + gain))
            assert trim == (own[0][2] if own else 0) + gain, (ex["name"], t, "trim out of range")
            rows = [r for r in rows if r[0] != "trim"] + [("trim", t, trim)]
        if t == 0:
            rows += [("pad_pan", p, [0, 0, 0.2, -0.25, 0.3, -0.3, 0.15, -0.1][p]) for p in range(8)
                     if not any(k == "pad_pan" and q == p for k, q, _ in rows)]
        per_track.append(rows)
    # Preset values and mixes round-robin over the tracks, so a cut only drops the last extras.
    merged = []
    i = 0
    while any(i < len(r) for r in per_track):
        for r in per_track:
            if i < len(r):
                merged.append(r[i])
        i += 1
    need = ex["params"] - fixed
    seen = {(reg(k)["id"], s) for k, s, _ in merged}
    ex_i = 0
    while len(merged) < need:
        t = 1 + (ex_i % (len(ex["tracks"]) - 1))
        k, v = EXTRA[(ex_i // (len(ex["tracks"]) - 1)) % len(EXTRA)]
        ex_i += 1
        if (reg(k)["id"], t) in seen:
            if ex_i > 4000:
                raise SystemExit("cannot fill params of " + ex["name"])
            continue
        seen.add((reg(k)["id"], t))
        merged.append((k, t, v))
    merged = merged[:need]
    out += [(reg(k)["id"], s, float(v)) for k, s, v in merged]
    assert len(out) == ex["params"], (ex["name"], len(out))
    return out


def role_notes(role, style, t, pid, length, ex, rng, poly):
    """Candidate notes of one Pattern: (priority, step, pitch, velocity, length, nudge)."""
    root, scale = ex["key"]
    prog = ex["prog"]
    notes = []
    bars = max(1, length // 16)
    def chord_at(s):
        return prog[((s // 16) + pid) % len(prog)]
    if role == "drums":
        groove = GROOVES[style]
        for s in range(length):
            for pad in range(8):
                c = groove[pad][s % 16]
                last_bar = (s // 16) == bars - 1
                if c == ".":
                    # Fills: snare and tom rolls at the end of the Pattern, ghost hats elsewhere.
                    if last_bar and s % 16 >= 12 and pad in (1, 5):
                        notes.append((4, s, pad, 50 + 10 * (s % 4), 96, 0))
                    elif pad == 2:
                        notes.append((6 + (s % 2), s, pad, 34 + rng.next() % 10, 80, 0))
                    elif pad == 7:
                        notes.append((8, s, pad, 30 + rng.next() % 12, 64, 0))
                    continue
                pr = 0 if pad in (0, 1) else (1 if pad in (2, 3) else 3)
                v = drum_vel(c)
                if pad == 0 and s % 16 == 0 and pid % 2 == 1:
                    v = 118
                notes.append((pr, s, pad, v, 192 if pad != 2 else 120, 0))
        return notes
    for s in range(length):
        d = chord_at(s)
        pos = s % 16
        if role in ("bass", "bassoct", "sub"):
            base = degree(root, scale, d) - (12 if role == "sub" else 0) + (12 if role == "bassoct" else 0)
            pattern = {"idm": [0, 3, 6, 10, 11, 14], "techno": [2, 6, 10, 14], "dubstep": [0, 6, 10],
                       "ballad": [0, 8, 12], "pop": [0, 3, 6, 8, 11, 14], "trap": [0, 7, 10, 14]}[style]
            if role == "sub":
                pattern = [0, 8]
            if pos in pattern:
                off = 7 if (pos in (10, 14) and style in ("idm", "pop")) else 0
                ln = {"sub": 1800, "bass": 420, "bassoct": 300}[role]
                if style == "trap":
                    ln = 900
                notes.append((0 if pos == pattern[0] else 2, s, base + off, 110 if pos == pattern[0] else 92, ln, 0))
        elif role in ("chords", "pad", "stabs"):
            size = min(poly, 4 if role == "pad" else 3)
            hits = {"chords": [0, 6, 10] if style in ("idm", "trap") else [0, 8],
                    "pad": [0], "stabs": [2, 6, 10, 14] if style == "pop" else [0, 3, 6]}[role]
            if pos in hits:
                ln = {"chords": 900, "pad": 16 * 256 - 40, "stabs": 180}[role]
                for i, p in enumerate(chord(root + 12 + (12 if role == "stabs" else 0), scale, d, size)):
                    notes.append((1 if i == 0 else 3 + i, s, p, 78 if pos == 0 else 66, ln, 0))
        elif role in ("lead", "counter", "riff", "fifths", "fifthslow"):
            motif = {"idm": [0, 3, 5, 7, 10, 13], "techno": [0, 3, 8, 11], "dubstep": [0, 6, 12],
                     "ballad": [0, 4, 6, 8, 12], "pop": [0, 2, 4, 8, 10, 12, 14], "trap": [0, 3, 6, 10]}[style]
            if role == "counter":
                motif = [2, 7, 11, 14]
            if pos in motif:
                contour = [4, 2, 0, 1, 2, 4, 5, 4][(motif.index(pos) + s // 16 + pid) % 8]
                base = root + (24 if role in ("lead", "counter") else 12) - (12 if role == "fifthslow" else 0)
                p = degree(base, scale, d + contour)
                ln = 300 if style in ("idm", "techno") else 560
                pr = 1 if motif.index(pos) % 2 == 0 else 3
                notes.append((pr, s, p, 96 if pos == motif[0] else 84, ln, 0))
                if role.startswith("fifths") and poly > 1:
                    notes.append((pr + 1, s, p + 7, 80, ln, 0))
        elif role in ("arp", "arphigh"):
            step = 2 if style in ("idm", "techno") else 4
            if pos % step == 0:
                tones = chord(root + (24 if role == "arp" else 36), scale, d, 3)
                k = (s // step) % 4
                p = tones[[0, 1, 2, 1][k]] + (12 if k == 2 and role == "arphigh" else 0)
                notes.append((2 if pos % 4 == 0 else 5, s, p, 72 + (10 if pos % 8 == 0 else 0), 200, 0))
        elif role == "wob":
            if pos in (0, 4, 8, 10, 12):
                p = degree(root - (0 if t == 2 else 12), scale, d) + (0 if pos != 10 else 12)
                notes.append((1 if pos in (0, 8) else 3, s, p, 112, 900 if pos in (0, 8) else 400, 0))
        elif role == "glitch":
            if (s * 7 + pid * 3) % 5 == 0 or pos in (0, 15):
                p = degree(root + 24, scale, (s * 3) % 7)
                notes.append((2 if pos == 0 else 5, s, p, 60 + (s * 13) % 40, 60 + (s % 3) * 40, (s % 5) - 2))
        elif role == "swish":
            if pos == 12:
                notes.append((1, s, 60, 70, 4 * 256, 0))
    return notes


def arrange(lengths, clip_count, end, track, entry):
    """Clips of one track: each Pattern once in order, then the main ones again; track 0 ends at end."""
    seq = list(range(len(lengths)))
    k = 1 if len(lengths) > 1 else 0
    while len(seq) < clip_count:
        seq.append(k)
        k = k + 1 if k + 1 < len(lengths) else (1 if len(lengths) > 1 else 0)
    seq = seq[:clip_count]
    lens = [lengths[p] for p in seq]
    total = sum(lens)
    room = end - entry
    if total > room:
        entry = max(0, end - total)
        room = end - entry
    while sum(lens) > room:
        i = max(range(len(lens)), key=lambda j: lens[j])
        lens[i] -= 16 if lens[i] > 16 else 1
    gaps = room - sum(lens)
    clips = []
    at = entry
    spread = (gaps // 16) // max(1, len(seq)) * 16
    for i, (p, ln) in enumerate(zip(seq, lens)):
        if i == len(seq) - 1 and track == 0:
            at = end - ln
        clips.append((track, p, at, ln, 0))
        at += ln + (spread if i < len(seq) - 1 else 0)
    assert clips[-1][2] + clips[-1][3] <= end
    return clips


# Master performance effects: the value each rests at, how many Steps a move lasts before the
# Marker it leads into, and its value at the Marker (the move then jumps back to rest).
PERF_MOVES = {0: (1.0, 16, 0.45), 1: (0.0, 32, 0.5), 2: (0.0, 2, 0.5), 3: (0.0, 4, 0.9), 4: (0.0, 2, 0.6),
              5: (0.0, 4, 0.5), 6: (0.5, 1, 0.42), 7: (0.0, 16, 0.6), 8: (0.0, 16, 0.6), 9: (0.0, 16, 0.6),
              10: (0.0, 32, 0.7), 11: (0.0, 8, 0.5)}


def perf_points(effect, count, turns, slot, slots):
    """A master performance Lane: at rest, with moves into the Markers this Lane owns.

    The Lane's own points come first at rest; a move is a rest point where it starts, a ramp to
    its peak at the Marker and a jump back to rest there. The Lanes take turns over the Markers,
    so two master effects rarely move at once, and spare points refine the ramps."""
    rest, steps, peak = PERF_MOVES[effect]
    mine = [m for k, m in enumerate(turns) if k % slots == slot] or turns[-1:]
    mine = mine[:max(1, (count - 1) // 3)]
    spare = count - 1 - 3 * len(mine)
    pts = [(0, round(rest * 65535), 0)]
    for k, m in enumerate(mine):
        inner = spare // len(mine) + (1 if k < spare % len(mine) else 0)
        start = max(0, m - steps) * 16
        at = m * 16
        pts.append((start, round(rest * 65535), 0))
        for j in range(1, inner + 1):
            x = j / (inner + 1)
            t = start + round((at - start) * x)
            pts.append((t, round((rest + (peak - rest) * x) * 65535), 0))
        pts.append((at, round(peak * 65535), 0))
        pts.append((at, round(rest * 65535), 0))
    assert len(pts) == count, (effect, count, len(pts))
    return pts


def lane_points(lane, target, count, end, seed):
    pts = []
    span = end * 16
    rng = Rng(seed)
    for i in range(count):
        t = (span * i) // max(1, count) if count > 1 else 0
        ph = i / max(1, count - 1)
        if count > 200:
            v = 0.5 + 0.45 * math.sin(i * 2 * math.pi / 16)
        else:
            v = 0.3 + 0.5 * ph + 0.15 * math.sin(ph * 6 * math.pi) + (rng.next() % 100) / 2000
        pts.append((t, max(0, min(65535, round(v * 65535))), 0))
    return pts


DRUM_WEIGHT = 4  # the kit gets this many shares of the note budget, every other track one


def choose(cands, want, tracks):
    """The song's notes out of the candidates: a fair share of the budget for every track.

    Taking the lowest priorities over the whole song let the kit's many core hits use up the
    budget, so later tracks kept no notes at all. Each track now gets min(its candidates, shares
    × λ) notes, and within a track its notes go by priority, spread evenly over its Patterns so
    that every Pattern keeps its most important notes."""
    per = [[] for _ in range(tracks)]
    for c in cands:
        per[c[2]].append(c)
    ranked = []
    for t, group in enumerate(per):
        counts, seen = {}, {}
        for c in group:
            counts[(c[3], c[0])] = counts.get((c[3], c[0]), 0) + 1
        keyed = []
        for c in group:
            k = (c[3], c[0])
            r = seen.get(k, 0)
            seen[k] = r + 1
            keyed.append(((c[0], (r + 0.5) / counts[k], c[1]), c))
        ranked.append([c for _, c in sorted(keyed, key=lambda e: e[0])])
    weight = [DRUM_WEIGHT if t == 0 else 1 for t in range(tracks)]
    lo, hi = 0.0, float(want)
    for _ in range(60):
        mid = (lo + hi) / 2
        if sum(min(len(r), int(mid * w)) for r, w in zip(ranked, weight)) > want:
            hi = mid
        else:
            lo = mid
    quota = [min(len(r), int(lo * w)) for r, w in zip(ranked, weight)]
    t = 0
    while sum(quota) < want:
        if quota[t] < len(ranked[t]):
            quota[t] += 1
        t = (t + 1) % tracks
    chosen = [c for r, q in zip(ranked, quota) for c in r[:q]]
    return sorted(chosen, key=lambda c: c[1])


def build(ex, index):
    style = STYLE[index]
    rng = Rng(1000 + index)
    patterns, cands = [], []
    for t, lens in enumerate(ex["lengths"]):
        name, preset, origin, role = ex["tracks"][t]
        poly = preset_poly(preset) if preset else 4
        for pid, ln in enumerate(lens):
            patterns.append((t, pid, ln))
            for n in role_notes(role, style, t, pid, ln, ex, rng, poly):
                cands.append((n[0], len(cands), t, pid) + n[1:])
    want = ex["notes"]
    assert len(cands) >= want, (ex["name"], len(cands), want)
    chosen = choose(cands, want, len(ex["tracks"]))
    # Slots: per Step in pitch order of generation; drums use their Pad as slot.
    by_step = {}
    for c in sorted(chosen, key=lambda c: c[1]):
        by_step.setdefault((c[2], c[3], c[4]), []).append(c)
    notes = []
    for (t, pid, step), group in by_step.items():
        used = set()
        for slot, c in enumerate(group):
            pitch = c[5]
            if t == 0:
                slot = pitch
            assert slot < 8 and slot not in used
            used.add(slot)
            notes.append((t, pid, step, slot, pitch, c[6], c[7], c[8], 0))
    # Same pitch twice on one Step would not be a real note; keep the first.
    notes.sort(key=lambda n: (n[0], n[1], n[2], n[3]))
    seen = set()
    for n in notes:
        assert (n[0], n[1], n[2], n[4]) not in seen, (ex["name"], n)
        seen.add((n[0], n[1], n[2], n[4]))
    assert len(notes) == want
    # Locks: filter sweeps on melodic notes that open across each Pattern.
    locks = []
    melodic = [i for i, n in enumerate(notes) if n[0] != 0]
    stride = max(1, len(melodic) // ex["locks"])
    picks = melodic[::stride][:ex["locks"]]
    for i in picks:
        n = notes[i]
        locks.append((i, 5, round(65535 * (0.35 + 0.5 * ((n[2] % 32) / 32.0)))))
    # Where the melodic notes run out, the drums get tone Locks on their accents.
    drums = [i for i, n in enumerate(notes) if n[0] == 0 and n[5] >= 100]
    for i in drums[:ex["locks"] - len(locks)]:
        locks.append((i, 12, 20000 + (notes[i][2] * 977) % 40000))
    assert len(locks) == ex["locks"], (ex["name"], len(locks))
    locks.sort()
    assert len({l[0] for l in locks}) == len(locks), ex["name"]
    clips = []
    for t, lens in enumerate(ex["lengths"]):
        entry = 0 if t == 0 else [m[0] for m in ex["markers"]][min(1, len(ex["markers"]) - 1)] * (t % 2)
        clips += arrange(lens, ex["clips"][t], ex["end"], t, entry)
    assert max(c[2] + c[3] for c in clips) == ex["end"]
    lanes, points = [], []
    for li, (lane, target, count) in enumerate(ex["lanes"]):
        lanes.append((lane, 1, target + 1, count))
    turns = [m[0] for m in ex["markers"][1:]]
    perf = sorted(l for l in lanes if l[0] >= 152)
    for lane, _, target, count in sorted(lanes):
        if lane >= 152:
            slot = perf.index((lane, 1, target, count))
            points += perf_points(target - 1, count, turns, slot, len(perf))
        else:
            points += lane_points(lane, 0, count, ex["end"], lane * 31 + index)
    lanes.sort()
    return patterns, notes, locks, clips, lanes, points

# ---------------------------------------------------------------- fixtures 3..18

FIXTURES = [
    ("VELVET PLATFORM", "Deep house", 122, 0.56, [45, 43, 41, 40], [3, 4, 4, 4],
     ["x...x...x...x...", "....5.......5...", "..6...6...6...6.", "..............4.", "....4.......4...",
      ".......3........", "...3.....3......", "4.3.4.3.4.3.4.3."], "x..x..x...x..x..", 0),
    ("RESET DISTRICT", "Techno", 132, 0.5, [38, 38, 36, 41], [3, 3, 3, 3],
     ["x...x...x...x...", "................", "6.4.6.4.6.4.6.4.", "..5...5...5...5.", "....6.......6...",
      "...........4....", ".3..3..3.3..3..3", "................"], "..x...x...x...x.", 1),
    ("RAIN ON GLASS", "UK garage", 134, 0.64, [41, 44, 39, 46], [3, 4, 4, 3],
     ["x......x..x.....", "....7.......7...", "5.4.5.4.5.4.5.4.", "...........4....", "................",
      "......3.....3...", "..3.......3.....", ".3.3.3.3.3.3.3.3"], "x....x..x..x....", 2),
    ("LIQUID SIGNAL", "Liquid DnB", 174, 0.5, [40, 43, 36, 38], [3, 4, 4, 4],
     ["x.........x.....", "....7.......7...", "5454545454545454", "..............4.", "............5...",
      "......2.........", ".........3......", "3.3.3.3.3.3.3.3."], "x.....x...x.....", 3),
    ("FERAL BREAKS", "Jungle", 168, 0.52, [38, 38, 41, 36], [3, 3, 4, 4],
     ["x.........x..x..", "....7..4.3..7...", "6.5.6.5.6.5.6.5.", "..........4.....", "...4.......3....",
      ".......3.....5..", "..3......3......", "4.4.4.4.4.4.4.4."], "x.....x.x.......", 4),
    ("LOW ORBIT", "Trap", 140, 0.5, [37, 37, 42, 40], [3, 3, 3, 4],
     ["x......x..x.....", "........x.......", "5454545454545454", "..............5.", "......4.........",
      "...........3....", "................", ".3.3.3.3.3.3.3.3"], "x......x..x.....", 0),
    ("DUSTY RECEIPTS", "Boom bap", 90, 0.6, [41, 39, 38, 36], [3, 4, 3, 4],
     ["x......x..x.....", "....7.......7...", "5.4.5.4.5.4.5.4.", "..............4.", "................",
      "...........3....", ".......2........", "3...3...3...3..."], "x......x..x.....", 1),
    ("SMOKE LETTERS", "Trip-hop", 84, 0.54, [38, 41, 36, 43], [3, 4, 4, 3],
     ["x.......x.x.....", "....7.......7...", "4.3.4.3.4.3.4.3.", "..............4.", "................",
      "............3...", ".......2........", "2.2.2.2.2.2.2.2."], "x.......x.x.....", 2),
    ("CHROME COAST", "Synthwave", 104, 0.5, [45, 41, 43, 40], [3, 4, 4, 4],
     ["x.......x.......", "....7.......7...", "5.5.5.5.5.5.5.5.", "..............5.", "................",
      ".............4..", "................", "..3...3...3...3."], "x.x.x.x.x.x.x.x.", 3),
    ("PACKET DANCE", "Electro", 128, 0.52, [36, 36, 39, 34], [3, 3, 4, 4],
     ["x......x..x.....", "....7.......7...", "5.5.5.5.5.5.5.5.", "......4.........", "..........4.....",
      ".......3.....3..", "...3......3.....", "3.3.3.3.3.3.3.3."], "x..x..x...x..x..", 4),
    ("SUBMERGED ROOM", "Dub techno", 120, 0.54, [41, 41, 41, 41], [3, 3, 3, 3],
     ["x...x...x...x...", "................", "..5...5...5...5.", ".......3........", "....4.......4...",
      "................", ".3.....3.....3..", "2.2.2.2.2.2.2.2."], "x.......x.......", 0),
    ("SLOW SATELLITES", "Ambient beat", 96, 0.55, [43, 40, 36, 38], [4, 3, 4, 4],
     ["x.......x.......", "....5.......5...", "3.3.3.3.3.3.3.3.", "................", "..............3.",
      "...........2....", "......2.........", "................"], "x.......x.......", 1),
    ("ODD CIRCUIT", "IDM", 150, 0.5, [38, 44, 39, 37], [3, 4, 3, 4],
     ["x..6..x...5.x..4", "....x..3.2..x.3.", "5.37.5.26.4.7.35", "......4.......6.", ".3...2...3..2..5",
      "..........4...3.", "...4.......5....", ".2.2.3.2.2.3.2.4"], "x..x.x....x.x...", 2),
    ("MIRRORBALL SHIFT", "Disco house", 124, 0.56, [45, 50, 43, 48], [3, 4, 4, 4],
     ["x...x...x...x...", "....7.......7...", "..7...7...7...7.", "..5...5...5...5.", "....5.......5...",
      ".......3........", "................", "4444444444444444"], "x.x.x.x.x.x.x.x.", 3),
    ("BROKEN NEON", "Breakbeat", 130, 0.53, [40, 40, 43, 38], [3, 3, 4, 4],
     ["x.........x.....", "....7.......7..4", "6.4.6.4.6.4.6.4.", "..........5.....", "................",
      "...3............", ".........3......", "3.3.3.3.3.3.3.3."], "x.....x...x.....", 4),
    ("ACID POSTCARD", "Acid house", 126, 0.54, [36, 36, 39, 34], [3, 3, 4, 4],
     ["x...x...x...x...", "....7.......7...", "..6...6...6...6.", "..............4.", "................",
      "...........3....", "...3......3.....", "4.4.4.4.4.4.4.4."], "xx.x.xx.x.xxx.x.", 0),
]

# Engine kinds with their four Engine parameters, cutoff, attack, decay, sustain, release, filter_env.
FIX_SOUNDS = [
    [(0, [0.3, 0.5, 0.2, 0.4], 900, 0.002, 0.25, 0.6, 0.12, 0.3), (2, [0.5, 0.4, 0.5, 0.5], 4200, 0.005, 0.5, 0.4, 0.5, 0.2),
     (1, [0.3, 0.25, 0.1, 0.5], 5200, 0.01, 0.3, 0.5, 0.3, 0.2)],
    [(0, [0.6, 0.3, 0.1, 0.5], 600, 0.001, 0.2, 0.3, 0.08, 0.6), (4, [0.4, 0.6, 0.3, 0.5], 2400, 0.2, 0.8, 0.6, 0.9, 0.1),
     (0, [0.9, 0.6, 0.2, 0.5], 3200, 0.001, 0.15, 0.2, 0.1, 0.5)],
    [(1, [0.2, 0.4, 0.6, 0.3], 1200, 0.001, 0.2, 0.5, 0.1, 0.3), (3, [0.5, 0.5, 0.3, 0.2], 5000, 0.01, 0.4, 0.7, 0.3, 0.1),
     (2, [0.6, 0.3, 0.5, 0.5], 6000, 0.002, 0.4, 0.3, 0.4, 0.2)],
]


def fixture_records():
    out = []
    for i, (name, style, bpm, swing, roots, thirds, drums, marks, variant) in enumerate(FIXTURES):
        sounds = FIX_SOUNDS[i % 3]
        out.append((name, style, bpm, swing, roots, thirds, drums, marks, variant, sounds))
    return out

# ---------------------------------------------------------------- output

def f(v):
    s = repr(float(v))
    return s + "f" if ("." in s or "e" in s) else s + ".0f"


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    lines = ["// The example songs' constant tables and the fixture songs' records.",
             "// Generated by scripts/make_examples.py; edit that script, not this file.",
             "#include \"sound/example_songs.h\"", "", "namespace kelvo::detail {", "namespace {", ""]
    infos = []
    for i, ex in enumerate(EXAMPLES):
        params = build_params(ex)
        patterns, notes, locks, clips, lanes, points = build(ex, i)
        assert len(patterns) == [41, 27, 15, 28, 15, 18][i]
        assert len(clips) == [54, 33, 17, 30, 23, 25][i], (ex["name"], len(clips))
        assert len(lanes) == [13, 14, 17, 13, 7, 8][i]
        assert len(points) == [399, 225, 1181, 290, 1026, 630][i]
        def table(kind, name, rows, fmt):
            lines.append(f"constexpr {kind} {name}[] = {{")
            for r in rows:
                lines.append("    {" + fmt(r) + "},")
            lines.append("};")
            lines.append(f"static_assert(sizeof({name}) / sizeof({name}[0]) == {len(rows)});")
            lines.append("")
        p = f"k{i}"
        table("ExampleParam", p + "Params", params, lambda r: f"{r[0]}, {r[1]}, {f(r[2])}")
        table("ExamplePattern", p + "Patterns", patterns, lambda r: f"{r[0]}, {r[1]}, {r[2]}")
        table("ExampleNote", p + "Notes", notes, lambda r: ", ".join(str(x) for x in r))
        table("ExampleLock", p + "Locks", locks, lambda r: f"{r[0]}, {r[1]}, {r[2]}")
        table("ExampleClip", p + "Clips", clips, lambda r: ", ".join(str(x) for x in r))
        table("ExampleLane", p + "Lanes", lanes, lambda r: ", ".join(str(x) for x in r))
        table("ExamplePoint", p + "Points", points, lambda r: ", ".join(str(x) for x in r))
        table("ExampleMarker", p + "Markers", ex["markers"], lambda r: f"{r[0]}, {cstr(r[1])}")
        infos.append((ex, p))
    lines += ["#define KELVO_LIST(x) x, static_cast<std::int32_t>(sizeof(x) / sizeof(x[0]))", "}  // namespace", ""]
    lines.append("const ExampleInfo kExamples[6] = {")
    for ex, p in infos:
        n = len(ex["tracks"])
        names = [cstr(t[0]) for t in ex["tracks"]] + [cstr(s) for s in STARTER_NAMES[n:]]
        origins = [str(t[2]) for t in ex["tracks"]] + ["255"] * (16 - n)
        presets = [cstr(t[1]) for t in ex["tracks"]] + ['""'] * (16 - n)
        lines.append(f"    {{{cstr(ex['name'])}, {cstr(ex['style'])}, {f(ex['bpm'])},")
        lines.append("     " + ", ".join(f"KELVO_LIST({p}{k})" for k in
                                            ["Params", "Patterns", "Notes", "Locks", "Clips", "Lanes", "Points",
                                             "Markers"]) + ",")
        lines.append("     {" + ", ".join(names) + "},")
        lines.append("     {" + ", ".join(origins) + "},")
        lines.append("     {" + ", ".join(presets) + "}},")
    lines.append("};")
    lines.append("#undef KELVO_LIST")
    lines.append("")
    lines.append("const FixtureRecord kFixtures[16] = {")
    for (name, style, bpm, swing, roots, thirds, drums, marks, variant, sounds) in fixture_records():
        for d in drums + [marks]:
            assert len(d) == 16
        lines.append(f"    {{{cstr(name)}, {cstr(style)}, {f(bpm)}, {f(swing)}, {{{', '.join(map(str, roots))}}}, "
                     f"{{{', '.join(map(str, thirds))}}},")
        lines.append("     {" + ", ".join(cstr(d) for d in drums) + "},")
        lines.append(f"     {cstr(marks)}, {variant},")
        snd = []
        for (eng, ep, cut, a, dcy, s, r, fe) in sounds:
            snd.append(f"{{{eng}, {{{', '.join(f(x) for x in ep)}}}, {f(cut)}, {f(a)}, {f(dcy)}, {f(s)}, {f(r)}, {f(fe)}}}")
        lines.append("     {" + ", ".join(snd) + "}},")
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace kelvo::detail")
    out = os.path.join(ROOT, "src/sound/example_songs_data.cpp")
    with open(out, "w", encoding="utf-8") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
