// Placing a reading's notes on a Pattern's Steps and writing them into a Project.
#include "drafts/phrase.h"

#include <algorithm>
#include <cmath>

#include "edit/workspace.h"
#include "model/arena.h"
#include "model/names.h"
#include "sound/preset_apply.h"
#include "sound/track_ops.h"

namespace kelvo::phrase {

namespace {

constexpr int kWorkSteps = 64;  // the most a phrase may make a Pattern grow to

// At least 1 BPM, and 120 when the tempo is not finite, so the divisions by it below stay finite.
double tempoOf(const Project& project) {
    return std::isfinite(project.bpm) ? std::max(static_cast<double>(project.bpm), 1.0) : 120.0;
}

// A pair of Steps, and where its second Step starts.
void swingPair(const Project& project, double& pair, double& second) {
    // At 120 BPM a pair lasts 0.25 s; with a swing of 0.6 its second Step starts at 0.15 s. The
    // clamp on swing keeps both Steps longer than zero, since `stepAt` divides by each.
    pair = 2 * 60 / tempoOf(project) / 4;
    const double swing =
        std::isfinite(project.swing) ? std::clamp(static_cast<double>(project.swing), 0.05, 0.95) : 0.5;
    second = swing * pair;
}

// A note between timing and writing: both timing branches of `place` fill step, length, nudge and
// endPosition, and the writing loop reads only those and source. g and h are from and to rounded
// to whole grid units, used by the grid branch alone.
struct Entry {
    std::int32_t source = 0;
    double from = 0, to = 0;  // grid units (grid timing) or fractional Steps (expressive)
    std::int32_t g = 0, h = 0;
    double endPosition = 0;  // Steps, fractional
    std::int32_t step = 0;
    std::int32_t length = 0;  // 1/256 Step
    std::int32_t nudge = 0;   // 1/128 Step
};

// Positions as whole numbers, bounded so that a note far outside any Pattern (or a time that is
// not finite) cannot overflow the conversion; such notes are dropped as beyond the Pattern.
std::int32_t bounded(double x) {
    // NaN fails the comparison and goes to the lower bound, together with minus infinity.
    if (!std::isfinite(x)) return x > 0 ? 1 << 24 : -(1 << 24);
    return static_cast<std::int32_t>(std::clamp(x, -16777216.0, 16777216.0));
}
// The two roundings differ on negative halves: -2.5 becomes -3 here and -2 in `roundHalfUp`.
// Rounding half up leaves a remainder from -0.5 up to but not including 0.5, which matches the
// lopsided nudge range -64..63.
std::int32_t nearest(double x) { return bounded(std::round(x)); }
std::int32_t roundHalfUp(double x) { return bounded(std::floor(x + 0.5)); }

Step emptyStep() { return Step{}; }

}  // namespace

// Linear within each Step of a pair, so it inverts `secondsAt` exactly apart from rounding. At 120
// BPM and swing 0.6, 0.2 s lies 0.05 s into a second Step of 0.1 s and gives 1.5. Floor makes
// negative times count back from Step 0.
double stepAt(const Project& project, double seconds) {
    double pair = 0, second = 0;
    swingPair(project, pair, second);
    const double k = std::floor(seconds / pair);
    const double r = seconds - k * pair;
    return r < second ? 2 * k + r / second : 2 * k + 1 + (r - second) / (pair - second);
}

double secondsAt(const Project& project, double step) {
    double pair = 0, second = 0;
    swingPair(project, pair, second);
    const double k = std::floor(step / 2);
    const double f = step - 2 * k;
    return f < 1 ? k * pair + f * second : k * pair + second + (f - 1) * (pair - second);
}

// Scores 241 units from half to double the given one and refines the best. The score adds the cost
// of the intervals between onsets, the timing errors and the distance from the given unit. Onsets
// should ascend and count from the origin, as no offset is fitted. Fewer than three give the unit
// back unchanged.
double fitUnit(const std::vector<double>& onsets, double unit) {
    const std::size_t n = onsets.size();
    if (n < 3 || !(unit > 0) || !std::isfinite(unit)) return unit;
    double bestUnit = unit, bestScore = 0;
    bool any = false;
    for (int k = -120; k <= 120; ++k) {
        const double o = unit * std::exp2(k / 120.0);
        double steps = 0, errors = 0;
        double previous = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double r = std::round(onsets[i] / o);
            // Errors count in units of 40 ms and are capped at 80 ms, so one stray onset cannot
            // decide the fit.
            const double off = (onsets[i] - r * o) / 0.04;
            errors += std::min(off * off, 4.0);
            if (i > 0) {
                // Intervals of 1, 2, 4 or 8 units cost nothing, 3, 6, 12 or 16 a little, other
                // lengths more, and two onsets on the same unit most. Without this cost a finer
                // grid would tend to win simply because it has a line near every onset.
                const double d = r - previous;
                if (d <= 0) steps += 2;
                else if (d == 1 || d == 2 || d == 4 || d == 8) steps += 0;
                else if (d == 3 || d == 6 || d == 12 || d == 16) steps += 0.3;
                else steps += 1;
            }
            previous = r;
        }
        // The last term is 0 at the given unit, 0.375 half an octave away and 1.5 at either end,
        // so the Project's tempo is preferred when the fits are alike.
        const double score =
            steps / static_cast<double>(n - 1) + errors / static_cast<double>(n) + 1.5 * (k / 120.0) * (k / 120.0);
        if (!any || score < bestScore) {
            any = true;
            bestScore = score;
            bestUnit = o;
        }
    }
    double tr = 0, rr = 0;
    for (double t : onsets) {
        const double r = std::round(t / bestUnit);
        tr += t * r;
        rr += r * r;
    }
    return rr > 0 ? tr / rr : bestUnit;
}

// A slot with velocity 0 is empty. A Note of the same pitch is replaced rather than doubled,
// unless this placement wrote it: then the second one gets a slot of its own.
int chooseSlot(const Step& step, int pitch, const std::array<bool, kSlotsPerStep>& written) {
    for (int s = 0; s < kSlotsPerStep; ++s) {
        const Note& note = step.notes[static_cast<std::size_t>(s)];
        if (note.velocity != 0 && note.pitch == pitch && !written[static_cast<std::size_t>(s)]) return s;
    }
    for (int s = 0; s < kSlotsPerStep; ++s)
        if (step.notes[static_cast<std::size_t>(s)].velocity == 0) return s;
    return -1;
}

// Works on a copy of the Pattern's Steps. After the refusals it sorts the notes into skipped,
// dropped and kept, turns the kept ones into entries by the chosen timing, settles the Pattern
// length and the writable range, and writes. A refusal returns early with `message` set; `apply`
// takes an empty message as success.
Placement place(const Project& project, const Analysis& analysis, const PlaceOptions& given) {
    // Steps far outside the song only ever drop notes; bounding them keeps the sums below in range.
    PlaceOptions options = given;
    constexpr auto kFar = static_cast<std::int32_t>(kSongEnd);
    options.start = std::clamp(options.start, -kFar, kFar);
    options.offset = std::clamp(options.offset, -kFar, kFar);
    options.length = std::clamp(options.length, -kFar, kFar);
    Placement out;
    out.track = options.track;
    const bool newTrack = options.track < 0;
    int pattern = options.pattern;
    const int tracks = activeTrackCount(project);
    const bool known = !newTrack && options.track < tracks;
    if (known && pattern < 0) pattern = firstPattern(project, options.track);
    // A new Track is assumed to start with 16 Steps; `apply` places again once the Track exists.
    // An unknown Track gets 0 and is refused just below.
    out.oldLength = out.length = newTrack ? 16 : (known ? patternLength(project, options.track, pattern) : 0);
    out.stepSeconds = 60 / tempoOf(project) / 4;

    // Has to come before the checks that index `project.tracks` with this number.
    if (!newTrack && options.track >= tracks) {
        out.message = "There is no Track " + std::to_string(static_cast<long long>(options.track) + 1);
        return out;
    }
    if (newTrack && tracks >= kMaxTracks) {
        out.message = "All sixteen Tracks are in use: choose a Track for the Notes";
        return out;
    }
    if (!newTrack &&
        project.tracks[static_cast<std::size_t>(options.track)].kind == static_cast<std::uint8_t>(TrackKind::DRUMS)) {
        out.message = nameText(project.tracks[static_cast<std::size_t>(options.track)].name) +
                      " is a Drums Track: choose a melodic Track or a new one";
        return out;
    }
    if (analysis.notes.empty()) {
        out.message = analysis.error.empty() ? "No Notes to place" : analysis.error;
        return out;
    }
    if (!newTrack && out.oldLength < 1) {
        out.message = nameText(project.tracks[static_cast<std::size_t>(options.track)].name) +
                      " has no Clip to place the Notes in";
        return out;
    }

    // At least 64 Steps even for a short Pattern, so that Notes already stored past its end are
    // seen when it grows.
    const int workCount = std::max(kWorkSteps, static_cast<int>(out.oldLength));
    std::vector<Step> work(static_cast<std::size_t>(workCount), emptyStep());
    // The kelvo::stepAt called here reads a stored Step; it is not the time conversion above.
    if (!newTrack)
        for (int s = 0; s < workCount; ++s)
            work[static_cast<std::size_t>(s)] = kelvo::stepAt(project, options.track, pattern, s);
    // Marks the slots written by this placement. They stop a later note from replacing an earlier
    // one and separate new Notes from old ones in the final count.
    std::vector<std::array<bool, kSlotsPerStep>> written(static_cast<std::size_t>(workCount),
                                                         std::array<bool, kSlotsPerStep>{});
    if (options.clear) {
        for (Step& step : work) {
            for (Note& note : step.notes) {
                if (note.velocity == 0) continue;
                note = Note{};
                ++out.replaced;
            }
        }
    }

    std::vector<PhraseNote> notes = analysis.notes;
    // Copied first because the ends change here. A note that starts after `to` shrinks to nothing
    // instead of getting a negative length; it is dropped further down.
    if (options.to >= 0)
        for (PhraseNote& note : notes) note.end = std::min(note.end, std::max(note.start, options.to));

    double origin = options.from;
    // Negative and NaN both mean the earliest onset among the notes that may be placed. If every
    // note is skipped, the end of the take stands in.
    if (!(origin >= 0)) {
        bool any = false;
        for (const PhraseNote& note : notes) {
            if (options.skipUncertain && note.uncertain) continue;
            origin = any ? std::min(origin, note.start) : note.start;
            any = true;
        }
        if (!any) origin = analysis.seconds;
    }
    out.origin = origin;
    // The origin is anchored at the start Step's own time, because with swing the same duration
    // covers a different number of Steps from an even Step than from an odd one.
    const double m = secondsAt(project, std::max(options.start, 0));
    const double speed = std::isfinite(options.speed) && options.speed > 0 ? options.speed : 1.0;

    // Indexes refer to analysis.notes throughout, so the caller can trace each result to its note.
    std::vector<std::int32_t> kept;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        if (options.skipUncertain && notes[i].uncertain) out.skipped.push_back(index);
        else if (options.to >= 0 && notes[i].start >= options.to) out.dropped.push_back(index);
        else kept.push_back(index);
    }

    std::vector<Entry> entries;
    const auto timing = static_cast<Timing>(options.timing);
    // Expressive timing keeps the played onset: the nearest Step plus a nudge in 1/128 Step. An
    // onset at 3.4 gives Step 3 and nudge 51, one at 3.7 gives Step 4 and nudge -38. The tempo fit
    // does not apply here.
    if (timing == Timing::EXPRESSIVE) {
        for (std::int32_t i : kept) {
            const PhraseNote& note = notes[static_cast<std::size_t>(i)];
            const double d = stepAt(project, m + (note.start - origin) / speed);
            const double e = stepAt(project, m + (note.end - origin) / speed);
            Entry entry;
            entry.source = i;
            entry.step = options.offset + roundHalfUp(d);
            // An onset just short of the half Step would round to 64, which the clamp brings back
            // to 63.
            entry.nudge = std::clamp(nearest((d + options.offset - entry.step) * 128), -64, 63);
            entry.length = nearest((e - d) * 256);
            entry.endPosition = e + options.offset;
            // The small margin keeps rounding noise in an end that falls on a Step from counting
            // as one Step more.
            out.reach = std::max(out.reach, bounded(std::ceil(e + options.offset - 1e-9)) - options.start);
            entries.push_back(entry);
        }
    } else {
        const int grid = timing == Timing::EIGHTH ? 2 : 1;
        const double unit = grid * out.stepSeconds;
        // `fitUnit` needs three onsets; with fewer the Project's tempo is used.
        const bool fit = options.fitTempo && kept.size() >= 3;
        double b = unit;
        if (fit) {
            std::vector<double> onsets;
            for (std::int32_t i : kept) onsets.push_back((notes[static_cast<std::size_t>(i)].start - origin) / speed);
            b = fitUnit(onsets, unit);
            // Tempo of the take itself: a 0.125 s unit at 120 BPM fitted to 0.15625 s gives 96 BPM
            // at speed 1. Dividing by speed undoes the scaling of the onsets.
            out.tempo = static_cast<float>(unit * tempoOf(project) / b / speed);
            out.fittedStepSeconds = speed * b / grid;
        }
        for (std::int32_t i : kept) {
            const PhraseNote& note = notes[static_cast<std::size_t>(i)];
            Entry entry;
            entry.source = i;
            // With a fit, positions are counted in fitted units from the origin and swing plays no
            // part; without one they go through the Project's tempo and swing.
            if (fit) {
                entry.from = (note.start - origin) / speed / b;
                entry.to = (note.end - origin) / speed / b;
            } else {
                entry.from = (stepAt(project, m + (note.start - origin) / speed) - options.start) / grid;
                entry.to = (stepAt(project, m + (note.end - origin) / speed) - options.start) / grid;
            }
            entry.g = nearest(entry.from);
            entry.h = nearest(entry.to);
            // Two notes on the same grid line become one, and the longer as played stays. The
            // other is only counted in `merged`; its index does not go into `dropped`.
            if (!entries.empty() && entries.back().g == entry.g) {
                ++out.merged;
                if (entry.to - entry.from > entries.back().to - entries.back().from) entries.back() = entry;
                continue;
            }
            entries.push_back(entry);
        }
        const double gapUnit = fit ? b : unit;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            Entry& entry = entries[k];
            // A note that rounds to nothing still gets one unit.
            std::int32_t n = std::max(1, entry.h - entry.g);
            if (k + 1 < entries.size()) {
                const Entry& next = entries[k + 1];
                const PhraseNote& a = notes[static_cast<std::size_t>(entry.source)];
                const PhraseNote& c = notes[static_cast<std::size_t>(next.source)];
                const double gap = (c.start - a.end) / speed / gapUnit;
                if (!(gap >= 0.75 && entry.g + n < next.g - 1)) n = next.g - entry.g;
            }
            // The offset is in Steps and is not scaled by the grid.
            entry.step = options.start + options.offset + entry.g * grid;
            // Computed in 64 bits, since bounded positions can still differ by 2^25 units and the
            // product would overflow 32 bits.
            entry.length = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{n} * grid * 256, 1 << 30));
            entry.nudge = 0;
            entry.endPosition = entry.step + n * grid;
            out.reach = std::max(out.reach, n * grid + entry.step - options.start);
        }
    }

    // Without a length and without growing, only the existing Steps may receive notes.
    int limit = out.oldLength;
    // A given length limits the writing and may also grow the Pattern, up to 64 Steps, but does
    // not shorten it. Start 8 and length 16 on a 16-Step Pattern make it 24 long; start 0 and
    // length 4 leave it at 16 and write only to Steps 0 to 3.
    if (options.length >= 1) {
        const int wanted = options.start >= 0 ? options.length + options.start : options.length;
        out.length = std::max(out.oldLength, std::min(kWorkSteps, wanted));
        limit = std::min(options.length + options.start, out.length);
    } else if (options.grow) {
        // Entries starting past Step 63 cannot be reached by growing and do not count. The need is
        // rounded up to 16: 17 gives 32, 48 stays 48, and 49 or more gives 64.
        int need = 0;
        for (const Entry& entry : entries)
            if (entry.step <= kWorkSteps - 1)
                need = std::max({need, entry.step + 1, bounded(std::ceil(entry.endPosition - 1e-9))});
        const int grown = need < 49 ? (need + 15) / 16 * 16 : kWorkSteps;
        out.length = std::max(out.oldLength, grown);
        limit = out.length;
    }
    // Keeps the indexes below inside `work`.
    limit = std::min(limit, workCount);

    const int first = std::max(options.start, 0);
    for (const Entry& entry : entries) {
        const PhraseNote& source = notes[static_cast<std::size_t>(entry.source)];
        Note note;
        note.pitch = static_cast<std::uint8_t>(std::clamp(source.pitch + options.transpose, 0, 127));
        // At least 1, because velocity 0 would mark the slot as empty.
        note.velocity = static_cast<std::uint8_t>(std::clamp(source.velocity, 1, 127));
        note.nudge = static_cast<std::int8_t>(entry.nudge);
        note.flags = 0;
        if (entry.step >= first && entry.step < limit) {
            Step& step = work[static_cast<std::size_t>(entry.step)];
            auto& marks = written[static_cast<std::size_t>(entry.step)];
            const int slot = chooseSlot(step, note.pitch, marks);
            if (slot < 0) {
                // A full Step drops the note without listing it in `beyond`, which is kept for
                // notes outside the range.
                ++out.noSlot;
                out.dropped.push_back(entry.source);
                continue;
            }
            // Room up to the limit in 1/256 Step. A late nudge uses some of it and is doubled from
            // 1/128: on Step 14 with limit 16 and nudge 32 there are 512 - 64 = 448. An early
            // nudge gives no extra room.
            const long room = static_cast<long>(limit - entry.step) * 256 - std::max(0, 2 * entry.nudge);
            note.length = static_cast<std::uint16_t>(std::clamp<long>(std::min<long>(room, entry.length), 16, 65535));
            Note& target = step.notes[static_cast<std::size_t>(slot)];
            if (target.velocity != 0) ++out.replaced;
            target = note;
            marks[static_cast<std::size_t>(slot)] = true;
            out.placed.push_back(PlacedNote{.step = entry.step, .note = note, .source = entry.source});
        } else {
            // Nothing is written here, so the length is not cut to the limit.
            note.length = static_cast<std::uint16_t>(std::clamp<long>(entry.length, 16, 65535));
            out.dropped.push_back(entry.source);
            out.beyond.push_back(PlacedNote{.step = entry.step, .note = note, .source = entry.source});
        }
    }
    // Indexes were added by the `to` cut first and by the writing loop later, so they are not yet
    // in order.
    std::sort(out.dropped.begin(), out.dropped.end());
    // Counts the older Notes left in all of `work`, including Steps past the Pattern's end.
    for (int s = 0; s < workCount; ++s)
        for (int k = 0; k < kSlotsPerStep; ++k)
            if (work[static_cast<std::size_t>(s)].notes[static_cast<std::size_t>(k)].velocity != 0 &&
                !written[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)])
                ++out.kept;
    return out;
}

// Checks the Preset and makes a trial placement before changing anything, so a refusal there
// leaves the Project as it was. Then it adds the Track if needed, sets the length, writes the
// Steps and applies the Preset last. `placement` in the result is filled from the trial on.
ApplyResult apply(Project& project, const Analysis& analysis, const PlaceOptions& options,
                  const preset::Preset* preset) {
    ApplyResult result;
    if (preset != nullptr && preset->kind == TrackKind::DRUMS) {
        result.message = "A kit cannot play the phrase: choose a melodic Preset";
        return result;
    }
    if (preset != nullptr && preset->engine == SynthKind::SAMPLER) {
        result.message = "A SAMPLER Preset plays a Sample, not a synthesized sound: choose another Preset";
        return result;
    }
    PlaceOptions chosen = options;
    // Settles the Pattern once, so the placement, the length change and the writing all use the
    // same one.
    if (chosen.track >= 0 && chosen.track < activeTrackCount(project) && chosen.pattern < 0)
        chosen.pattern = firstPattern(project, chosen.track);
    result.placement = place(project, analysis, chosen);
    if (!result.placement.message.empty()) {
        result.message = result.placement.message;
        return result;
    }
    if (result.placement.placed.empty()) {
        result.message = "No Note fits in the Pattern: move the start or let the Pattern grow";
        return result;
    }
    // Only reached when at least one note can be placed, so a phrase that does not fit adds no
    // empty Track.
    if (chosen.track < 0) {
        int index = -1;
        const edit::Result added = workspace::addTrack(project, -1, &index);
        if (!added.ok || index < 0) {
            result.message = added.message;
            return result;
        }
        chosen.track = index;
        chosen.pattern = firstPattern(project, index);
        // The trial assumed an empty 16-Step Pattern; this placement reads the one the new Track
        // really has.
        result.placement = place(project, analysis, chosen);
        if (!result.placement.message.empty()) {
            result.message = result.placement.message;
            return result;
        }
    }
    const int track = chosen.track, pattern = chosen.pattern;
    if (result.placement.length != patternLength(project, track, pattern)) {
        const edit::Result sized = workspace::setPatternLength(project, track, pattern, result.placement.length, true);
        if (!sized.ok) {
            result.message = sized.message;
            return result;
        }
    }
    // Everything stored in the Pattern is read, beyond 64 Steps too, because `setSteps` is handed
    // the full range in one go.
    const int count = std::max(kWorkSteps, patternExtent(project, track, pattern));
    std::vector<Step> steps(static_cast<std::size_t>(count), emptyStep());
    for (int s = 0; s < count; ++s) steps[static_cast<std::size_t>(s)] = kelvo::stepAt(project, track, pattern, s);
    // Empties whole Steps, not only their Notes.
    if (chosen.clear)
        for (Step& step : steps) step = emptyStep();
    std::vector<std::array<bool, kSlotsPerStep>> written(static_cast<std::size_t>(count),
                                                         std::array<bool, kSlotsPerStep>{});
    // Goes through the notes in the order `place` wrote them and with the same slot rule, so they
    // meet the same choices; the marks are needed here for the same reason.
    for (const PlacedNote& placed : result.placement.placed) {
        if (placed.step < 0 || placed.step >= count) continue;
        const auto at = static_cast<std::size_t>(placed.step);
        const int slot = chooseSlot(steps[at], placed.note.pitch, written[at]);
        if (slot < 0) continue;
        steps[at].notes[static_cast<std::size_t>(slot)] = placed.note;
        written[at][static_cast<std::size_t>(slot)] = true;
    }
    if (!setSteps(project, track, pattern, steps.data(), count)) {
        result.message = "Project full";
        return result;
    }
    // Comes after the Steps are stored, so a full Project does not change the Track's sound.
    if (preset != nullptr) preset::apply(project, track, *preset);
    result.ok = true;
    result.track = track;
    result.written = static_cast<std::int32_t>(result.placement.placed.size());
    return result;
}

}  // namespace kelvo::phrase
