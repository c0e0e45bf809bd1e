// How a Track's pitch or cutoff sweeps over one note, and the pitch range the pictures map onto.
#pragma once

#include "model/project.h"

namespace kelvo::display::visuals::line {

struct Sweep {
    float strength = 0;     // 0..1, the larger of the pitch and cutoff scores
    bool onCutoff = false;  // the cutoff sweep leads (ties go to pitch)
    float start = 0;        // leading curve at the first audible sample
    float end = 0;          // at the last audible sample
    float low = 0;
    float high = 0;
    float arc = 0;     // 0..1, how far the flight arcs over
    float length = 0;  // s, last sample with amplitude at least 0.1
    float rise = 0;    // s until half the largest excursion
};

// Simulates one 8 s note of the Track's settings alone. Pure; no heap.
Sweep sweep(const Track& track);
// How far the leading curve ends below where it started, 0..1.
float sweepFall(const Sweep& s);
// The lowest and highest pitch number the pictures show, margins included.
void pitchRange(const Project* project, int trackIndex, const Track& track, const Sweep& s, float& low, float& high);

}  // namespace kelvo::display::visuals::line
