// Track icons from kind, engine, Role, sound values and note register.
#include "sound/track_icon.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace kelvo {
namespace {

// Picks an icon name for a track by working from the surest evidence to the weakest. trackIcon()
// settles drum, sampler and voice tracks first, then computes the median note pitch into a Sound.
// A given Role decides next; without one the engine and then the sound values do. Sound groups the
// tests and the per-family choices, so both paths share them. The table here is indexed by the
// percussion model, so its order must follow the model numbers.
constexpr const char* kPercIcons[] = {
    "bass-drum",   // KICK
    "snare-drum",  // SNARE
    "snare-drum",  // CLAP
    "hi-hat",      // CLOSED HAT
    "hi-hat",      // OPEN HAT
    "floor-tom",   // TOM
    "snare-drum",  // RIM
    "bell",        // COWBELL
    "hi-hat",      // SHAKER
    "cymbal",      // CYMBAL
    "lightning",   // ZAP
    "floor-tom",   // CONGA
};
static_assert(std::size(kPercIcons) == 12, "models KICK .. CONGA; NOISE and above are wind");

// Models past the table fall back to "wind", so an out-of-range number never indexes it.
const char* percIcon(std::uint8_t model) { return model < std::size(kPercIcons) ? kPercIcons[model] : "wind"; }

// Holds a reference to the track, so it must not outlive the project.
struct Sound {
    const Track& t;
    SynthKind engine;
    bool hasRegister = false;
    int m = 0;  // upper median of the note pitches, transposed

    bool is(SynthKind k) const { return engine == k; }
    bool organ() const { return is(SynthKind::ORGAN); }
    bool fmOrTine() const { return is(SynthKind::FM) || is(SynthKind::TINE); }
    bool mono() const { return t.voiceMode == 1 || t.voiceMode == 2 || t.polyphony == 1; }
    // This and atLeast() are both false for a track without notes, so one is not the negation of
    // the other.
    bool below(int pitch) const { return hasRegister && m < pitch; }
    bool atLeast(int pitch) const { return hasRegister && m >= pitch; }

    const char* bass() const { return organ() ? "tuba" : t.sustain <= 0.3f ? "contrabasso" : "tuba"; }
    const char* lead() const {
        if (organ()) return "accordion";
        if (t.drive >= 0.35f) return "electric-guitar";
        return t.cutoff >= 2500 ? "trumpet" : "saxophone";
    }
    const char* pad() const { return organ() ? "accordion" : below(55) ? "cello" : "violin"; }
    const char* keys() const { return organ() ? "accordion" : fmOrTine() ? "piano" : "synth"; }
    const char* pluckTail() const { return fmOrTine() ? "bell" : t.decay >= 0.7f ? "harp" : "guitar"; }
};

}  // namespace

const char* trackIcon(const Project& project, int track, const preset::Role* role) {
    if (track < 0 || track >= kMaxTracks) return "synth";
    const Track& t = project.tracks[track];
    if (t.kind == static_cast<std::uint8_t>(TrackKind::DRUMS)) return "drums";
    Sound s{.t = t, .engine = static_cast<SynthKind>(t.engine)};
    if (s.is(SynthKind::SAMPLER)) return "tape-reel";
    if (s.is(SynthKind::VOICE)) return "microphone";

    // A non-finite or huge transpose is bounded before it becomes a whole number.
    const float transpose = std::isfinite(t.transpose) ? std::clamp(t.transpose, -1000.0f, 1000.0f) : 0.0f;
    // Truncation goes toward zero, so a transpose of -0.5 shifts by 0, not -1.
    const int shift = static_cast<int>(std::trunc(transpose));
    std::vector<int> pitches;
    for (int i = 0; i < project.noteCount && i < kMaxNotes; ++i)
        if (project.notes[i].track == track) pitches.push_back(project.notes[i].note.pitch + shift);
    if (!pitches.empty()) {
        const std::size_t middle = pitches.size() / 2;
        // Finds the median without a full sort; with an even count it is the upper one, so 40, 43,
        // 47, 50 give 47.
        std::nth_element(pitches.begin(), pitches.begin() + static_cast<std::ptrdiff_t>(middle), pitches.end());
        s.m = pitches[middle];
        s.hasRegister = true;
    }

    // A Role overrides the guesses from sound values further down, though the engine can still
    // vary the icon.
    if (role != nullptr) {
        switch (*role) {
            case preset::Role::BASS: return s.bass();
            case preset::Role::LEAD: return s.lead();
            case preset::Role::PAD: return s.pad();
            case preset::Role::KEYS: return s.keys();
            case preset::Role::PLUCK: return s.is(SynthKind::MACHINE) ? "tuning-fork" : s.pluckTail();
            case preset::Role::PERC:
                if (s.is(SynthKind::PERC)) return percIcon(t.percModel);
                return s.is(SynthKind::MACHINE) ? "tuning-fork" : "bell";
            case preset::Role::TEXTURE: return s.is(SynthKind::RIFT) ? "tornado" : "wind";
            case preset::Role::FX: return s.is(SynthKind::RIFT) ? "lightning" : "magic-wand";
        }
        // Reached when the Role holds a number outside the cases above.
        return "synth";
    }
    switch (s.engine) {
        case SynthKind::SWARM: return "wind";
        case SynthKind::MACHINE: return "tuning-fork";
        case SynthKind::RIFT: return "lightning";
        case SynthKind::PERC: return percIcon(t.percModel);
        default: break;
    }
    // Nearly silent oscillators with audible noise are judged before pitch, or a low noise track
    // would become a bass.
    if (t.oscLevel < 0.05f && t.noiseMix > 0.2f) return "wind";
    // A mono track counts as bass below 52 or with no notes, a polyphonic one only below 45: a
    // median of 48 is bass for mono alone.
    if (s.below(45) || (s.mono() && !s.atLeast(52))) return s.bass();
    // The order decides mixed cases: a slow attack makes a pad even when the sustain is low or the
    // track is mono.
    if (t.attack >= 0.12f) return s.pad();
    if (t.sustain <= 0.15f) return s.pluckTail();
    if (s.mono()) return s.lead();
    return s.keys();
}

}  // namespace kelvo
