// Sounds for a phrase: reference notes, the BASIC ranking, the candidate list and a Preset's Track.
#include "drafts/phrase.h"

#include <algorithm>
#include <cmath>

#include "analysis/measure.h"
#include "model/defaults.h"
#include "model/names.h"
#include "sound/factory_presets.h"

namespace kelvo::phrase {

namespace {

// The targets suggest compares a phrase with. `low`, `high` and `centre` are note numbers, `held`
// and `bright` run from 0 to 1. Each name must match a factory Preset, as a row that is not found
// is skipped silently.
constexpr std::array<BasicSound, 12> kBasicSounds = {{
    {.name = "BASIC FLUTE", .held = 1.0f, .bright = 0.1f, .low = 60, .high = 98, .centre = 79, .slow = false},
    {.name = "BASIC LEAD", .held = 1.0f, .bright = 0.75f, .low = 48, .high = 90, .centre = 69, .slow = false},
    {.name = "BASIC REED", .held = 1.0f, .bright = 0.5f, .low = 50, .high = 86, .centre = 64, .slow = false},
    {.name = "BASIC ORGAN", .held = 0.9f, .bright = 0.4f, .low = 36, .high = 86, .centre = 60, .slow = false},
    {.name = "BASIC STRINGS", .held = 1.0f, .bright = 0.7f, .low = 40, .high = 90, .centre = 64, .slow = true},
    {.name = "BASIC CHOIR", .held = 1.0f, .bright = 0.3f, .low = 48, .high = 80, .centre = 60, .slow = true},
    {.name = "BASIC BASS", .held = 0.8f, .bright = 0.35f, .low = 24, .high = 55, .centre = 40, .slow = false},
    {.name = "BASIC PIANO", .held = 0.3f, .bright = 0.4f, .low = 36, .high = 98, .centre = 64, .slow = false},
    {.name = "BASIC PLUCK", .held = 0.0f, .bright = 0.6f, .low = 40, .high = 86, .centre = 64, .slow = false},
    {.name = "BASIC BELL", .held = 0.1f, .bright = 0.5f, .low = 60, .high = 100, .centre = 79, .slow = false},
    {.name = "BASIC KEYS", .held = 0.4f, .bright = 0.6f, .low = 40, .high = 86, .centre = 62, .slow = false},
    {.name = "BASIC SHORT BASS", .held = 0.1f, .bright = 0.3f, .low = 24, .high = 52, .centre = 38, .slow = false},
}};

// One half of the 0 to 1 hold value: 0.5 gives 0.25, anything from 1 up gives 0.5 and negative
// input gives 0.
double halfOf(double u) { return u < 0 ? 0.0 : std::min(u, 1.0) * 0.5; }

void collect(const Analysis& analysis, double maxSeconds, int maxNotes, int transpose, double minConfidence,
             double minDuration, std::vector<NoteTime>& out) {
    for (const PhraseNote& note : analysis.notes) {
        // Stopping here instead of skipping relies on the notes being in order of start.
        if (static_cast<int>(out.size()) >= maxNotes || note.start >= maxSeconds) break;
        if (note.confidence < minConfidence || note.end - note.start < minDuration) continue;
        // The transposed pitch is held within 0 to 127, while `hz` stays the frequency that was
        // sung.
        const long pitch = std::clamp(static_cast<long>(note.pitch) + transpose, 0L, 127L);
        out.push_back(NoteTime{.start = note.start,
                               .end = note.end,
                               .hz = note.hz,
                               .pitch = static_cast<std::int32_t>(pitch),
                               .velocity = note.velocity});
    }
}

// The melodic, synthesized sounds a phrase can be played with.
bool playsPhrases(const preset::Preset& p) {
    return p.kind == TrackKind::MELODIC && p.engine != SynthKind::SAMPLER && p.role != preset::Role::PERC &&
           p.role != preset::Role::TEXTURE && p.role != preset::Role::FX &&
           static_cast<int>(p.role) <= static_cast<int>(preset::Role::FX);
}

}  // namespace

std::span<const BasicSound> basicSounds() { return kBasicSounds; }

std::vector<NoteTime> referenceNotes(const Analysis& analysis, double maxSeconds, int maxNotes, int transpose) {
    std::vector<NoteTime> out;
    collect(analysis, maxSeconds, maxNotes, transpose, 0.35, 0.08, out);
    // The looser second pass runs only if no note was confident and long enough. A phrase of
    // doubtful or very short notes thus still gets references, down to 50 ms.
    if (out.empty()) collect(analysis, maxSeconds, maxNotes, transpose, 0.0, 0.05, out);
    return out;
}

// Each BASIC sound gets a cost from its range, hold, brightness and distance from the median
// pitch, and the list is sorted by the score made from it. An analysis without usable notes gives
// an empty list.
std::vector<Suggestion> suggest(const std::vector<float>& samples, const Analysis& analysis, int pitchOffset) {
    const std::vector<NoteTime> notes = referenceNotes(analysis, 60.0, 64, 0);
    if (notes.empty()) return {};
    std::vector<double> durations, legato, pitches;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double d = notes[i].end - notes[i].start;
        durations.push_back(d);
        // The offset counts only for range and centre. The measurement below gets the notes at
        // their own pitch, because that is what the samples contain.
        pitches.push_back(static_cast<double>(notes[i].pitch) + pitchOffset);
        if (i + 1 < notes.size()) {
            // The share of the time to the next start that the note fills, at most 1. The last
            // note has no successor, and notes with the same start are left out to avoid dividing
            // by zero.
            const double interval = notes[i + 1].start - notes[i].start;
            if (interval > 0) legato.push_back(std::min(d / interval, 1.0));
        }
    }
    const double medianDuration = analysis::medianOf(durations);
    const double medianPitch = analysis::medianOf(pitches);
    // Hold is half legato, half length: a median share of 0.65 and a median length of 0.27 s give
    // 0.25 + 0.25 = 0.5. A single note has no share and gets the full legato half.
    const double legatoHalf = legato.empty() ? 0.5 : halfOf((analysis::medianOf(legato) - 0.45) / 0.4);
    const double hold = legatoHalf + halfOf((medianDuration - 0.12) / 0.3);
    const Measures measures = measure(samples, notes);
    // A measured 0.95 becomes 0.5. If no note could be measured a middling 0.4 is assumed.
    const double brightness = measures.notes > 0 ? std::clamp((measures.brightness - 0.2) / 1.5, 0.0, 1.0) : 0.4;

    std::vector<Suggestion> out;
    for (const BasicSound& row : kBasicSounds) {
        const preset::Preset* found = preset::findFactory(std::string(row.name));
        if (found == nullptr) continue;
        double range = 0;
        for (double p : pitches) {
            // A pitch outside the range costs up to 1, reached 7 semitones out. For pitches 55 and
            // 62 against a low of 60 that is 5/7 and 0, on average 0.36, weighted to 0.54.
            if (p < row.low) range += std::min((row.low - p) / 7.0, 1.0);
            else if (p > row.high) range += std::min((p - row.high) / 7.0, 1.0);
        }
        double cost = range / static_cast<double>(pitches.size()) * 1.5;
        cost += std::abs(hold - row.held) * 1.6;
        cost += std::abs(brightness - row.bright) * 0.8;
        // An octave from the centre adds 0.42, less than the 1.5 for a phrase wholly out of range.
        cost += std::abs(medianPitch - row.centre) * 0.035;
        // Sounds marked slow are held back for phrases whose median note is under 0.3 s.
        if (row.slow && medianDuration < 0.3) cost += 0.6;
        Suggestion suggestion;
        suggestion.preset = *found;
        suggestion.cost = static_cast<float>(cost);
        // Cost 0 scores 100 and a cost of 0.7 about 50; the score falls towards 0 without going
        // negative.
        suggestion.score = static_cast<float>(100 * std::exp(-cost));
        suggestion.reasons = std::string(row.held >= 0.6f ? "held" : "short") + ", " +
                             (row.bright >= 0.55f ? "bright" : (row.bright <= 0.3f ? "soft" : "warm"));
        out.push_back(std::move(suggestion));
    }
    // Stable, so equal scores keep the order of the table.
    std::stable_sort(out.begin(), out.end(),
                     [](const Suggestion& a, const Suggestion& b) { return a.score > b.score; });
    return out;
}

std::vector<Candidate> candidates(const std::vector<preset::Preset>& factory, const std::vector<preset::Preset>& user) {
    std::vector<Candidate> out;
    for (const preset::Preset& p : factory)
        if (playsPhrases(p)) out.push_back(Candidate{.preset = p, .factory = true});
    for (const preset::Preset& p : user)
        if (playsPhrases(p)) out.push_back(Candidate{.preset = p, .factory = false});
    // Adds one plain starting sound for each synth engine but the sampler, after the Presets. They
    // are marked as not factory, like the user's own, so only the name tells them apart.
    for (int k = 0; k < kSynthKindCount; ++k) {
        const auto engine = static_cast<SynthKind>(k);
        if (engine == SynthKind::SAMPLER) continue;
        preset::Preset init;
        init.name = std::string("INIT ") + synthKindName(engine);
        init.role = preset::Role::LEAD;
        init.kind = TrackKind::MELODIC;
        init.engine = engine;
        out.push_back(Candidate{.preset = std::move(init), .factory = false});
    }
    return out;
}

// The Preset is laid over a default melodic Track, so whatever it does not set keeps the default.
Track soundOf(const preset::Preset& preset) {
    Track track = defaultTrack(TrackKind::MELODIC);
    preset::applyTo(track, preset);
    return track;
}

}  // namespace kelvo::phrase
