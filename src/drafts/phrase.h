// The phrase reader and placer: a monophonic take read into notes, placed on a Pattern's Steps,
// matched to sounds and rendered offline.
//
// Everything here is plain code on values handed in; nothing keeps state between calls. Any
// thread may call these functions (a reading runs on a worker thread of its own); only
// `Progress` is shared between two threads.
#pragma once

#include <array>
#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/audio.h"
#include "model/project.h"
#include "sound/preset.h"

namespace kelvo::phrase {

// Takes are read at this rate; pitch is analysed on a copy at half of it.
inline constexpr double kRate = 48000;
inline constexpr double kPitchRate = 24000;
inline constexpr int kWindow = 1024;  // pitch window at 24 kHz (42.7 ms)

// Settings of a reading; both callers pass these defaults.
struct AnalyzeOptions {
    double minHz = 55;         // lowest pitch accepted
    double maxHz = 2400;       // highest pitch accepted
    double minSeconds = 0.05;  // shortest voiced stretch and note segment (at least 2 frames)
    double joinBelow = 0.07;   // short transitions steadier than this are joined; <= 0 turns joining off
};

// Shared by the reading thread (writes fraction and stage) and the waiting one (writes cancel).
// Every field is atomic, so the two threads never race; fraction and stage are stored relaxed
// and only shown, cancel is set with release order and polled relaxed by the reader.
struct Progress {
    std::atomic<float> fraction{0};      // 0..1 within the stage
    std::atomic<std::int32_t> stage{0};  // 1 reading pitch frames, 2 finding notes, 4 finished
    std::atomic<bool> cancel{false};
};

// One 10 ms analysis frame.
struct PitchFrame {
    float hz = 0;       // detected fundamental, 0 when none
    float clarity = 0;  // 0..1
    float db = -120;    // mean square of the window, dB
    float midi = 0;     // fractional MIDI pitch, voiced frames only
    bool voiced = false;
};

// One note read from a take; times in seconds from the start of the take.
struct PhraseNote {
    double start = 0;
    double end = 0;
    std::int32_t pitch = 60;      // MIDI note
    float cents = 0;              // median pitch against `pitch`
    float hz = 0;                 // median frequency of the voiced frames
    float peakDb = -120;          // highest 2 ms level within the note, dBFS
    std::int32_t velocity = 100;  // 30..127
    float confidence = 0;         // 0..1
    bool uncertain = false;       // confidence below 0.5
    bool vibrato = false;
    float vibratoRate = 0;    // Hz, when vibrato
    float vibratoDepth = 0;   // cents, when vibrato
    bool reattack = false;    // split off a longer note at a level dip
    bool glide = false;       // begins with a slide from another pitch
    std::int32_t joined = 0;  // short notes joined into this one
};

// The result of `analyze`.
struct Analysis {
    bool ok = false;
    std::string error;
    double seconds = 0;              // audio read, at most 60
    std::vector<PitchFrame> frames;  // frame k centred at k x 10 ms
    std::vector<PhraseNote> notes;   // sorted by start, not overlapping
    float tuningCents = 0;           // offset from A440 that was removed (negative: flat)
    float peakDb = -120;             // peak sample level, dBFS
    float floorDb = -120;            // frame level floor
    double voicedSeconds = 0;        // sum of the notes' durations
    double unclearSeconds = 0;       // loud frames without a clear pitch
    bool truncated = false;          // longer than 60 s
    bool clipped = false;            // more than two samples at full scale
    std::int32_t uncertain = 0;
    std::int32_t joined = 0;
    std::vector<std::string> warnings;
};

enum class Timing : std::uint8_t { SIXTEENTH = 0, EIGHTH = 1, EXPRESSIVE = 2 };

// "1/16", "1/8" or "EXPRESSIVE"; "1/16" for any other value.
const char* timingName(Timing timing);

// Where and how notes are placed (the command line's defaults).
struct PlaceOptions {
    std::int32_t track = -1;     // negative: a new Track
    std::int32_t pattern = -1;   // negative: the Pattern of the Track's first Clip
    std::int32_t start = 0;      // Step on which the origin lands; nothing is written before it
    std::uint8_t timing = 0;     // a Timing value
    bool fitTempo = true;        // on the grid: fit it to the phrase's own tempo
    std::int32_t transpose = 0;  // semitones (result clamped to 0..127)
    std::int32_t offset = 0;     // Steps added to every placed Step
    bool clear = false;          // empty the Pattern first
    bool grow = true;            // without length: grow to a multiple of 16, at most 64
    bool skipUncertain = false;
    double from = -1;         // take time landing on start; negative: the first note's onset
    std::int32_t length = 0;  // >= 1: Steps from start that may receive notes
    double speed = 1;         // take times are divided by it; not positive finite counts as 1
    double to = -1;           // >= 0: notes starting at or after it are left out, longer ones cut
};

struct PlacedNote {
    std::int32_t step = 0;    // Step of the Pattern
    Note note{};              // pitch, velocity, length 16..65535, nudge -64..63, no flags or Locks
    std::int32_t source = 0;  // index of the PhraseNote
};

// The answer of `place`.
struct Placement {
    std::vector<PlacedNote> placed;  // in the order written
    std::int32_t track = 0;
    std::int32_t length = 16;  // Pattern length after placing
    std::int32_t oldLength = 16;
    std::int32_t reach = 0;             // furthest Step reached, counted from start
    double stepSeconds = 0.125;         // at the Project's tempo
    float tempo = 0;                    // BPM of the fitted grid, 0 without a fit
    double origin = 0;                  // take time used as the origin
    double fittedStepSeconds = 0;       // take seconds per Step under the fit, 0 without
    std::vector<std::int32_t> dropped;  // ascending
    std::vector<PlacedNote> beyond;     // fell outside the writable Steps
    std::vector<std::int32_t> skipped;  // uncertain notes left out
    std::int32_t merged = 0;
    std::int32_t noSlot = 0;
    std::int32_t replaced = 0;
    std::int32_t kept = 0;
    std::string message;  // why nothing could be placed
};

// The answer of `apply`.
struct ApplyResult {
    bool ok = false;
    std::string message;
    std::int32_t track = -1;
    std::int32_t written = 0;
    Placement placement;
};

// A note as a span of time, for renders and measurements.
struct NoteTime {
    double start = 0;
    double end = 0;
    float hz = 0;
    std::int32_t pitch = 60;  // 0..127
    std::int32_t velocity = 100;
};

// One entry of `candidates`.
struct Candidate {
    preset::Preset preset;
    bool factory = false;  // from the first list handed in
};

// One entry of `suggest`.
struct Suggestion {
    preset::Preset preset;
    float score = 0;  // 100 x e^-cost
    float cost = 0;
    std::string reasons;  // "held"/"short", ", ", "bright"/"warm"/"soft"
};

// One of the twelve BASIC sounds that `suggest` ranks.
struct BasicSound {
    std::string_view name;
    float held = 0;        // 0..1
    float bright = 0;      // 0..1
    std::int32_t low = 0;  // comfortable range, MIDI
    std::int32_t high = 0;
    std::int32_t centre = 0;  // where it sits best
    bool slow = false;        // short notes suit it badly
};

// The twelve rows in ranking tie-break order.
std::span<const BasicSound> basicSounds();

// The sound of a take at its notes.
struct Measures {
    std::int32_t notes = 0;             // notes that gave a usable spectrum
    std::array<float, 10> harmonics{};  // dB against the sum of the ten, at least -40
    float brightness = 0;               // octaves of the centroid above the fundamental
    float noise = -60;                  // dB, -60..0
    float attack = 0;                   // ln(attack seconds + 0.005)
    float sustain = 0;                  // dB of the last fifth against the peak
    float tail = -60;                   // dB 40..160 ms after the note, at least -60
    bool hasTail = false;
    float level = -120;  // mean power over the measured note time, dB
};

// Pitch tracking.

// Any take brought to 48 kHz; empty for null samples or a count of 0.
std::vector<float> toRate(const float* samples, std::size_t count, double rate);

// A YIN difference-function detector on a 24 kHz buffer, for one pitch range. Owns its work
// buffers; one thread at a time.
class PitchDetector {
public:
    PitchDetector(double minHz, double maxHz);

    // The 1024 samples from `position` (may be negative; outside the buffer count as 0) of a
    // buffer of `end` samples; fills hz, clarity and db.
    PitchFrame detect(const float* samples, std::size_t end, std::int64_t position);

    int lagMin() const { return lagMin_; }
    int lagMax() const { return lagMax_; }

private:
    int lagMin_ = 2;
    int lagMax_ = 2;
    std::vector<std::complex<double>> transform_;
    std::vector<double> energy_;
    std::vector<double> difference_;
    std::vector<double> window_;
};

// The pitch of a mono buffer at `rate` around `time` seconds, for the options' range.
PitchFrame pitchAt(const float* samples, std::size_t count, double rate, double time, const AnalyzeOptions& options);

// Reading.

// Reads a mono 48 kHz take (at most its first 60 s) into notes; never throws for bad audio.
// `progress` may be null.
Analysis analyze(const std::vector<float>& samples, const AnalyzeOptions& options, Progress* progress = nullptr);

// Levels of 2 ms (96-sample) blocks, dB of their mean square; the last block what remains.
std::vector<float> levelEnvelope(const std::vector<float>& samples);

// A smoothed stretch of the 2 ms envelope from `start` on, one level per 2 ms.
struct EnvelopeSpan {
    double start = 0;
    std::vector<float> levels;
    float at(double t) const;  // clamped to the span
};

// The raw envelope averaged in power over one period of `hz` on each side (at least 3 blocks).
EnvelopeSpan smoothEnvelope(const std::vector<float>& raw, double from, double to, double hz);

// Placement.

// Step position of a take time at the Project's tempo and swing, and its inverse.
double stepAt(const Project& project, double seconds);
double secondsAt(const Project& project, double step);

// Where the notes would land; reads the Project only.
Placement place(const Project& project, const Analysis& analysis, const PlaceOptions& options);

// Places the notes into the Project (adding a Track when asked) and puts the Preset (may be
// null) on it.
ApplyResult apply(Project& project, const Analysis& analysis, const PlaceOptions& options,
                  const preset::Preset* preset);

// The grid unit (seconds) that best fits onset times (seconds from the origin), searched within
// a factor of two of `unit`.
double fitUnit(const std::vector<double>& onsets, double unit);

// The slot 0..7 of the Step for a note of that pitch, or -1: the same pitch not written by this
// placement, else the first empty slot.
int chooseSlot(const Step& step, int pitch, const std::array<bool, kSlotsPerStep>& written);

// Sound suggestions.

// Timed notes of the analysis starting before maxSeconds, at most maxNotes, pitch moved by
// transpose and clamped to 0..127.
std::vector<NoteTime> referenceNotes(const Analysis& analysis, double maxSeconds, int maxNotes, int transpose);

// The BASIC factory Presets ranked for the take, best first; empty without reference notes.
std::vector<Suggestion> suggest(const std::vector<float>& samples, const Analysis& analysis, int pitchOffset);

// Every Preset that may play a phrase, then one INIT sound per engine kind but SAMPLER.
std::vector<Candidate> candidates(const std::vector<preset::Preset>& factory, const std::vector<preset::Preset>& user);

// The default melodic Track with the Preset applied.
Track soundOf(const preset::Preset& preset);

// Timbre measures.

Measures measure(const std::vector<float>& samples, const std::vector<NoteTime>& notes);

// In-place radix-2 transform of a power-of-two length; forward unscaled, inverse divided by n.
void fft(std::vector<std::complex<double>>& data, bool inverse);

// Offline renders through a private Engine at 48 kHz, on the calling thread.

// The notes played with the Track's sound (dry unless keepEffects), followed by `tail` seconds;
// mono. Empty without notes or when the engine refuses the Project.
std::vector<float> renderNotes(const Track& track, const std::vector<NoteTime>& notes, bool keepEffects, double tail);

// One pass of the Pattern as the song plays it, plus `tail` seconds; empty when the Pattern has
// no length or the engine refuses the Project.
analysis::Audio renderPattern(const Project& project, int track, int pattern, bool soloTrack, double tail);

// Level of a take or render in dB: mean energy of its 50 ms blocks within 30 dB of the loudest;
// -120 for no samples or silence.
float loudnessDb(const std::vector<float>& samples);

}  // namespace kelvo::phrase
