// Steps shared by the two halves of a reading: the values one reading works on and the note
// refinement that follows segmentation.
#pragma once

#include <vector>

#include "drafts/phrase.h"

namespace kelvo::phrase::reading {

// What the refinement reads of the reading so far.
struct Context {
    const std::vector<float>& raw;          // 2 ms levels, dB
    const std::vector<PitchFrame>& frames;  // tuning already removed
    double seconds = 0;
    double floorDb = -120;
};

// The raw envelope at a time: block round(t / 0.002), clamped.
float rawAt(const std::vector<float>& raw, double t);

// The largest raw level read at a, a + 0.002, ... while at most b; `found` tells whether any
// time was read (-120 otherwise).
float rawMax(const std::vector<float>& raw, double a, double b, bool* found = nullptr);

// Largest level of a span read at a, a + 0.002, ... while at most b; -120 when none is read.
float spanMax(const EnvelopeSpan& span, double a, double b, bool* found = nullptr);

// Onset of a region's first note and offset of its last, on the raw envelope. `nextFirst` is
// the next region's first frame, or -1 for the last region.
void settleRegion(const Context& context, std::vector<PhraseNote>& notes, int first, int last, int nextFirst);

// Dips, tightening, re-attacks, weak notes, joins, legato boundaries and velocities; the notes
// become the reading's.
void refine(const Context& context, const AnalyzeOptions& options, std::vector<PhraseNote> notes, Analysis& out);

// The error or the warnings, and the finished Progress.
void finish(Analysis& out, Progress* progress);

}  // namespace kelvo::phrase::reading
