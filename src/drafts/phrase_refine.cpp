// The second half of a reading: notes moved onto attacks and releases, split at dips, weak and
// transitional notes removed or joined, velocities, and the reading's messages.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "drafts/phrase_reading.h"

namespace kelvo::phrase::reading {

namespace {

constexpr double kTick = 0.002;  // the envelope's block

// The times a, a + 0.002, ... while at most b; counted, so no error piles up.
template <typename F>
void walk(double a, double b, F&& visit) {
    for (int i = 0;; ++i) {
        const double t = a + i * kTick;
        // The small slack keeps an end that lies a whole number of blocks from `a`: from 0 to 0.08
        // the step i = 40 is still visited when rounding lands just above 0.08. With b below a
        // nothing is visited, which callers see as "nothing found".
        if (t > b + 1e-12) break;
        if (!visit(t)) break;
    }
}

// The mirror of walk: `a` is the later time and is visited first, `b` the earlier one. A visitor
// returns false to stop, so the first hit is the one closest to `a`.
template <typename F>
void walkBack(double a, double b, F&& visit) {
    for (int i = 0;; ++i) {
        const double t = a - i * kTick;
        if (t < b - 1e-12) break;
        if (!visit(t)) break;
    }
}

double duration(const PhraseNote& note) { return note.end - note.start; }

// Both ends are inclusive: a note from 1.000 to 1.100 s reads blocks 500 to 550. An empty envelope
// makes `to` -1, so the peak stays at -120. The result goes stale whenever a start or end moves,
// so every step that moves them must be followed by a new measurement before peaks are read.
void measurePeaks(const Context& context, std::vector<PhraseNote>& notes) {
    const auto count = static_cast<std::int64_t>(context.raw.size());
    for (PhraseNote& note : notes) {
        const std::int64_t from = std::max<std::int64_t>(0, std::llround(note.start / kTick));
        const std::int64_t to = std::min(count - 1, static_cast<std::int64_t>(std::llround(note.end / kTick)));
        float peak = -120;
        bool any = false;
        for (std::int64_t i = from; i <= to; ++i) {
            // The first level replaces -120 instead of competing with it, so a peak below -120 is
            // kept as it is.
            peak = any ? std::max(peak, context.raw[static_cast<std::size_t>(i)])
                       : context.raw[static_cast<std::size_t>(i)];
            any = true;
        }
        note.peakDb = peak;
    }
}

// Joins of two touching legato notes: the boundary goes to the level dip between them.
void legatoDips(const Context& context, std::vector<PhraseNote>& notes) {
    for (std::size_t i = 1; i < notes.size(); ++i) {
        PhraseNote& p = notes[i - 1];
        PhraseNote& c = notes[i];
        // An overlap gives a negative gap and passes too; the earlier of the two times then
        // becomes the shared boundary, even if no dip is found below.
        if (c.start - p.end > 0.005) continue;
        const double b = std::min(c.start, p.end);
        p.end = b;
        const EnvelopeSpan e = smoothEnvelope(context.raw, b - 0.1, b + 0.08, std::min(p.hz, c.hz));
        bool found = false;
        const float pMax = spanMax(smoothEnvelope(context.raw, p.start, p.end, p.hz), p.start, p.end + 1e-9, &found);
        // A dip must fall 20 dB under the earlier note's loudest level, but the threshold stays at
        // least 6 dB above the floor. With a maximum of -18 and a floor of -60 it is max(-54, -38)
        // = -38 dB.
        const double thr = std::max(context.floorDb + 6, found ? pMax - 20.0 : -140.0);
        double dip = b - 0.1;
        float lowest = e.at(dip);
        walk(b - 0.1, b + 0.08, [&](double t) {
            if (e.at(t) < lowest) {
                lowest = e.at(t);
                dip = t;
            }
            return true;
        });
        if (!(lowest < thr)) continue;
        double a = b - 0.1;
        // From the lowest point the search goes outwards both ways to where the level is back at
        // the threshold. The time is stored before the test, so a level that never recovers leaves
        // the last time visited, near the window's edge.
        walkBack(dip, b - 0.1, [&](double t) {
            a = t;
            return !(e.at(t) >= thr);
        });
        double after = b + 0.08;
        walk(dip, b + 0.08, [&](double t) {
            after = t;
            return !(e.at(t) >= thr);
        });
        // The boundary moves only if both notes keep at least 50 ms. With a = 0.96 and after =
        // 1.02 the earlier note ends at 0.97 and the later one starts at 1.015; the max keeps the
        // start from falling before that end.
        if (a - p.start >= 0.05 && c.end - after >= 0.05) {
            p.end = a + 0.01;
            c.start = std::max(a + 0.01, after - 0.005);
        }
    }
}

// Cuts quiet edges off each note with the same threshold rule as legatoDips, here against the
// note's own loudest level. A note that never reaches the threshold keeps both edges, since
// `first` and `last` begin as its start and end.
void tighten(const Context& context, std::vector<PhraseNote>& notes) {
    for (PhraseNote& note : notes) {
        const EnvelopeSpan e = smoothEnvelope(context.raw, note.start, note.end, note.hz);
        const double thr = std::max(context.floorDb + 6, spanMax(e, note.start, note.end + 1e-9) - 20.0);
        double first = note.start, last = note.end;
        walk(note.start, note.end, [&](double t) {
            if (e.at(t) >= thr) {
                first = t;
                return false;
            }
            return true;
        });
        walkBack(note.end, note.start, [&](double t) {
            if (e.at(t) >= thr) {
                last = t;
                return false;
            }
            return true;
        });
        // Up to 25 ms of quiet is left alone. Beyond that 10 ms stay after the last loud time and
        // 5 ms before the first: a note starting at 2.000 that gets loud at 2.040 now starts at
        // 2.035, but one loud at 2.020 keeps its start. The end is set first, and the start is
        // then checked against the new end.
        if (last < note.end - 0.025) note.end = last + 0.01;
        if (first > note.start + 0.025 && first < note.end) note.start = first - 0.005;
    }
}

// A held sound struck again: split at each dip of 6 dB or more between two louder stretches.
std::vector<PhraseNote> splitReattacks(const Context& context, const std::vector<PhraseNote>& notes) {
    std::vector<PhraseNote> out;
    for (const PhraseNote& n : notes) {
        const EnvelopeSpan e = smoothEnvelope(context.raw, n.start, n.end, n.hz);
        PhraseNote piece = n;
        double s = n.start;
        // The loop counts for itself instead of using walk because a split has to jump ahead.
        // Candidates begin 70 ms after the note's start and stop 80 ms before its end.
        for (int i = 0;; ++i) {
            const double t = n.start + 0.07 + i * kTick;
            if (t > n.end - 0.08 + 1e-12) break;
            const float level = e.at(t);
            // A dip is the lowest level within 10 ms on either side. Equal neighbours do not rule
            // it out, so a flat bottom qualifies.
            bool dip = true;
            walk(t - 0.01, t + 0.01, [&](double u) {
                if (e.at(u) < level) dip = false;
                return dip;
            });
            if (!dip) continue;
            // The look back stops at `s`, the start of the current piece, so the loud part before
            // an earlier split cannot justify another one. The look ahead leaves out the note's
            // last 30 ms.
            const float before = spanMax(e, std::max(t - 0.15, s), t + 1e-9);
            const float after = spanMax(e, t, std::min(t + 0.08, n.end - 0.03) + 1e-9);
            // Example: -20 before, -27 in the dip and -19 after give 7 and 8 dB, so the note is
            // split at t, provided the pieces are at least 50 and 80 ms long.
            if (before - level >= 6 && after - level >= 6 && t - s >= 0.05 && n.end - t >= 0.08) {
                piece.start = s;
                piece.end = t;
                out.push_back(piece);
                piece = n;
                // The flag is what keeps the pieces apart later: they share a pitch and touch, and
                // mergeRepeats would otherwise join them again.
                piece.reattack = true;
                piece.glide = false;
                s = t;
                // Skips 30 steps, and the loop's own ++i adds one, so the next candidate is 62 ms
                // after the split.
                i += static_cast<int>(std::lround(0.06 / kTick));
            }
        }
        piece.start = s;
        piece.end = n.end;
        out.push_back(piece);
    }
    return out;
}

// Sorting comes first because each end is cut to the following start. Of two notes with the same
// start, the first is cut to zero length and then dropped with everything under 30 ms. Peaks are
// measured last, on the final edges, for removeWeak.
void order(const Context& context, std::vector<PhraseNote>& notes) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const PhraseNote& a, const PhraseNote& b) { return a.start < b.start; });
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) notes[i].end = std::min(notes[i].end, notes[i + 1].start);
    std::erase_if(notes, [](const PhraseNote& n) { return duration(n) < 0.03; });
    measurePeaks(context, notes);
}

// A short quiet note right after another is an echo or a stumble, not a note.
void removeWeak(const Context& context, std::vector<PhraseNote>& notes) {
    // The index moves on only when a note is kept. After an erase the next note slides into place
    // i and is compared with the same predecessor.
    for (std::size_t i = 1; i < notes.size();) {
        const PhraseNote& p = notes[i - 1];
        const PhraseNote& c = notes[i];
        // A note of 150 ms or more, or one that follows a gap of 60 ms or more, stays without a
        // look at its level.
        bool keep = duration(c) >= 0.15 || c.start - p.end >= 0.06;
        if (!keep) {
            const bool same = c.pitch == p.pitch;
            // After a note peaking at -20 dB, one peaking at -31 is removed at the same pitch
            // (limit -30) but stays at another pitch (limit -32). A repeat must also rise 3 dB
            // within its first 40 ms, as proof of an attack.
            keep = c.peakDb >= p.peakDb - (same ? 10.0f : 12.0f);
            if (keep && same) {
                const EnvelopeSpan e = smoothEnvelope(context.raw, c.start, c.end, c.hz);
                const float rise = spanMax(e, c.start, std::min(c.start + 0.04, c.end) + 1e-9) - e.at(c.start);
                keep = rise >= 3;
            }
        }
        if (keep) ++i;
        else notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// The longest unbroken run of voiced frames within 0.45 semitones of the note's own centre, in
// seconds: 7 frames of 10 ms give 0.07. A vibrato counts as steady throughout, because its swings
// would break the run.
double steadyTime(const Context& context, const PhraseNote& note) {
    if (note.vibrato) return duration(note);
    const double centre = note.pitch + note.cents / 100.0;
    const auto count = static_cast<std::int64_t>(context.frames.size());
    int best = 0, run = 0;
    // The subtraction before ceil keeps a start that lies on a frame from being rounded up to the
    // next one.
    for (auto k = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(note.start / 0.01 - 1e-9)));
         k < count && k * 0.01 <= note.end + 1e-9; ++k) {
        const PitchFrame& frame = context.frames[static_cast<std::size_t>(k)];
        if (frame.voiced && std::abs(frame.midi - centre) <= 0.45) best = std::max(best, ++run);
        else run = 0;
    }
    return best * 0.01;
}

// Staying at i after a merge lets a whole row of repeats collapse into one note. The survivor
// keeps its own peak, which legatoChanges measures anew.
void mergeRepeats(std::vector<PhraseNote>& notes) {
    for (std::size_t i = 1; i < notes.size();) {
        PhraseNote& a = notes[i - 1];
        const PhraseNote& b = notes[i];
        if (a.pitch == b.pitch && b.start - a.end < 0.05 && !b.reattack) {
            a.end = b.end;
            a.joined += b.joined;
            a.confidence = std::max(a.confidence, b.confidence);
            a.vibrato = a.vibrato || b.vibrato;
            notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Short slides between notes become part of a neighbour, the least steady first.
void joinTransitions(const Context& context, double joinBelow, std::vector<PhraseNote>& notes, Analysis& out) {
    // One note is joined per pass and the search starts over, since a join changes the neighbours'
    // lengths and steadiness. The loop ends because each pass removes at least one note.
    for (;;) {
        int pick = -1;
        double pickSteady = 0;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const PhraseNote& n = notes[i];
            if (duration(n) >= 0.25) continue;
            const bool nearPrevious = i > 0 && n.start - notes[i - 1].end < 0.05;
            const bool nearNext = i + 1 < notes.size() && notes[i + 1].start - n.end < 0.05;
            // A note is only joined to a neighbour less than 50 ms away. This also guarantees that
            // a first note picked here has a successor and a last one a predecessor.
            if (!nearPrevious && !nearNext) continue;
            const double steady = steadyTime(context, n);
            if (steady < joinBelow && (pick < 0 || steady < pickSteady)) {
                pick = static_cast<int>(i);
                pickSteady = steady;
            }
        }
        if (pick < 0) return;
        const auto i = static_cast<std::size_t>(pick);
        // A copy, because the neighbours are edited and the element is erased below.
        const PhraseNote n = notes[i];
        enum { NEXT, PREVIOUS, SHARED } into;
        if (i == 0) {
            into = NEXT;
        } else if (i + 1 == notes.size()) {
            into = PREVIOUS;
        } else {
            const double gapBefore = n.start - notes[i - 1].end;
            const double gapAfter = notes[i + 1].start - n.end;
            // Touching on both sides, the slide is shared. Gaps of 0 and 30 ms give it to the
            // previous note, 30 and 0 ms to the next. A re-attacked note goes to the next one if
            // that is near, so its attack stays at the front of a note.
            if (gapBefore < 0.05 && gapAfter < 0.05 && !n.reattack && gapBefore <= gapAfter + 0.01)
                into = gapBefore + 0.01 < gapAfter ? PREVIOUS : SHARED;
            else into = gapAfter < 0.05 ? NEXT : PREVIOUS;
        }
        if (into == NEXT) {
            PhraseNote& next = notes[i + 1];
            next.start = n.start;
            next.reattack = next.reattack || n.reattack;
            next.glide = true;
            next.joined += n.joined + 1;
        } else if (into == PREVIOUS) {
            PhraseNote& previous = notes[i - 1];
            previous.end = n.end;
            previous.joined += n.joined + 1;
        } else {
            // A slide from 1.00 to 1.10 is divided at 1.05. The slide itself is counted on the
            // left and its earlier joins on the right, so the total grows by n.joined + 1 as in
            // the other branches.
            const double middle = (n.start + n.end) / 2;
            notes[i - 1].end = middle;
            notes[i - 1].joined += 1;
            notes[i + 1].start = middle;
            notes[i + 1].glide = true;
            notes[i + 1].joined += n.joined;
        }
        notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
        ++out.joined;
        // Without the slide two notes of one pitch may now be neighbours, as in 60, 61, 60; they
        // become one note unless the second is a re-attack.
        mergeRepeats(notes);
    }
}

// Without a new attack, a pitch change begins where the voice left the earlier pitch.
void legatoChanges(const Context& context, std::vector<PhraseNote>& notes) {
    const auto frameCount = static_cast<std::int64_t>(context.frames.size());
    for (std::size_t i = 1; i < notes.size(); ++i) {
        PhraseNote& p = notes[i - 1];
        PhraseNote& c = notes[i];
        if (!(c.start - p.end < 0.03) || c.pitch == p.pitch || c.reattack) continue;
        const EnvelopeSpan e = smoothEnvelope(context.raw, p.end - 0.03, c.start + 0.06, std::min(p.hz, c.hz));
        const float rise = spanMax(e, c.start, c.start + 0.06 + 1e-9) - spanMax(e, p.end - 0.03, p.end + 1e-9);
        // A rise of 4 dB or more, from the earlier note's last 30 ms to the later one's first 60
        // ms, counts as an attack, and the start stays where it is.
        if (!(rise < 4)) continue;
        std::int64_t k = std::min(static_cast<std::int64_t>(std::llround(c.start / 0.01)), frameCount);
        // The search goes back at most 150 ms and not into the earlier note's first 50 ms.
        const auto lo = static_cast<std::int64_t>(std::ceil(std::max(c.start - 0.15, p.start + 0.05) / 0.01));
        const double centre = p.pitch + p.cents / 100.0;
        // Steps back while the frame before is voiced and over half a semitone from the earlier
        // pitch. For a change at 1.00 with frames 96 to 99 off that pitch and 95 on it, k stops at
        // 96 and both notes meet at 0.96.
        while (k > lo && k - 1 < frameCount && context.frames[static_cast<std::size_t>(k - 1)].voiced &&
               std::abs(context.frames[static_cast<std::size_t>(k - 1)].midi - centre) > 0.5)
            --k;
        const double t = static_cast<double>(k) * 0.01;
        // The boundary only moves earlier; a frame time rounded to a later point is ignored.
        if (t < c.start - 1e-9) p.end = c.start = t;
    }
    measurePeaks(context, notes);
}

std::string whole(double value) { return std::to_string(std::lround(value)); }

}  // namespace

float rawAt(const std::vector<float>& raw, double t) {
    if (raw.empty()) return -120;
    // Clamped while still a double, so a negative or very late time becomes the first or last
    // block before the conversion to an index. An empty envelope has to return earlier, as size()
    // - 1 would wrap.
    const double index = std::clamp(std::round(t / kTick), 0.0, static_cast<double>(raw.size() - 1));
    return raw[static_cast<std::size_t>(index)];
}

float rawMax(const std::vector<float>& raw, double a, double b, bool* found) {
    float best = -120;
    bool any = false;
    walk(a, b, [&](double t) {
        const float v = rawAt(raw, t);
        best = any ? std::max(best, v) : v;
        any = true;
        return true;
    });
    if (found != nullptr) *found = any;
    return best;
}

float spanMax(const EnvelopeSpan& span, double a, double b, bool* found) {
    float best = -120;
    bool any = false;
    walk(a, b, [&](double t) {
        const float v = span.at(t);
        best = any ? std::max(best, v) : v;
        any = true;
        return true;
    });
    if (found != nullptr) *found = any;
    return best;
}

void settleRegion(const Context& context, std::vector<PhraseNote>& notes, int first, int last, int nextFirst) {
    if (notes.empty()) return;
    const double regionStart = first * 0.01;
    const double regionEnd = (last + 1) * 0.01;
    PhraseNote& head = notes.front();
    bool found = false;
    const float headMax = rawMax(context.raw, head.start, head.end, &found);
    const double onsetThr = found ? headMax - 20.0 : -140.0;
    // Takes the first time from 40 ms before the region to 20 ms into it that is within 20 dB of
    // the first note's peak, so the onset can move either way. For first = 100 that is 0.96 to
    // 1.02 s. If nothing qualifies the start is unchanged.
    walk(regionStart - 0.04, regionStart + 0.02, [&](double t) {
        if (rawAt(context.raw, t) >= onsetThr) {
            head.start = std::max(t, 0.0);
            return false;
        }
        return true;
    });
    PhraseNote& tail = notes.back();
    const float tailMax = rawMax(context.raw, tail.start, tail.end, &found);
    // The release is allowed 24 dB, 4 more than the onset, so more of the decay belongs to the
    // note.
    const double offsetThr = found ? tailMax - 24.0 : -144.0;
    // Stops 10 ms short of the next region so the last note cannot run into it.
    const double limit = nextFirst >= 0 ? nextFirst * 0.01 - 0.01 : context.seconds;
    walkBack(std::min(limit, regionEnd + 0.06), regionEnd - 0.03, [&](double t) {
        if (rawAt(context.raw, t) >= offsetThr) {
            tail.end = std::min(t + kTick, context.seconds);
            return false;
        }
        return true;
    });
}

// The order matters: edges are settled before notes are split, order supplies the peaks removeWeak
// compares, and the joins work on what is left. Velocities come last because they depend on the
// loudest remaining note.
void refine(const Context& context, const AnalyzeOptions& options, std::vector<PhraseNote> notes, Analysis& out) {
    legatoDips(context, notes);
    tighten(context, notes);
    notes = splitReattacks(context, notes);
    order(context, notes);
    removeWeak(context, notes);
    // Zero or less turns off both the joins and the moved pitch changes. The peaks from order
    // still hold then, since removeWeak erases notes without moving any.
    if (options.joinBelow > 0) {
        joinTransitions(context, options.joinBelow, notes, out);
        legatoChanges(context, notes);
    }
    float top = -120;
    for (std::size_t i = 0; i < notes.size(); ++i) top = i == 0 ? notes[i].peakDb : std::max(top, notes[i].peakDb);
    out.uncertain = 0;
    out.voicedSeconds = 0;
    for (PhraseNote& note : notes) {
        // The loudest note gets 110 and each dB below it costs 2: 12 dB down gives 86, and from 40
        // dB down the velocity stays at 30.
        note.velocity =
            static_cast<std::int32_t>(std::clamp<long>(std::lround((note.peakDb - top) * 2.0 + 110.0), 30, 127));
        note.uncertain = note.confidence < 0.5f;
        if (note.uncertain) ++out.uncertain;
        out.voicedSeconds += duration(note);
    }
    out.notes = std::move(notes);
}

// An empty reading gets one error, tested from silence to unclear pitch to the general case, and
// `ok` is not set. With notes, several warnings can add up.
void finish(Analysis& out, Progress* progress) {
    if (out.notes.empty()) {
        if (out.peakDb < -50) out.error = "Nearly silent (peak " + whole(out.peakDb) + " dBFS): no Notes found";
        else if (out.unclearSeconds > 0.3)
            out.error = "No clear pitch: the sound is noise, breath or several voices at once";
        else out.error = "No Notes found";
    } else {
        if (out.peakDb < -40)
            out.warnings.push_back("Quiet recording (peak " + whole(out.peakDb) + " dBFS): pitch is less reliable");
        if (out.clipped) out.warnings.emplace_back("The recording clips: some Notes may be read wrong");
        if (std::abs(out.tuningCents) >= 20)
            out.warnings.push_back("Sung " + whole(std::abs(out.tuningCents)) + " cents " +
                                   (out.tuningCents < 0 ? "flat" : "sharp") +
                                   " of A440: Notes are read after removing that");
        if (out.unclearSeconds >= 0.3) {
            char text[32];
            // to_chars ignores the locale, so the decimal sign is always a point. It writes no
            // terminating zero, hence the string is built from the returned end.
            const auto printed =
                std::to_chars(text, text + sizeof text, out.unclearSeconds, std::chars_format::fixed, 1);
            out.warnings.push_back(std::string(text, printed.ptr) +
                                   " s without a clear pitch (breath, noise) left out");
        }
        if (out.uncertain > 0)
            out.warnings.push_back(std::to_string(out.uncertain) + (out.uncertain == 1 ? " Note is" : " Notes are") +
                                   " uncertain: check them or leave them out");
        out.ok = true;
    }
    if (progress != nullptr) {
        // Set after an error too, so whoever watches sees the reading end. Relaxed stores order
        // nothing else: they do not signal that `out` can be read from another thread.
        progress->stage.store(4, std::memory_order_relaxed);
        progress->fraction.store(1, std::memory_order_relaxed);
    }
}

}  // namespace kelvo::phrase::reading
