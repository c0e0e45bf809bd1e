// Preset demo phrases.
#include "drafts/preset_demo.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "drafts/key.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "sound/preset_apply.h"

namespace kelvo::preset {

namespace {

using compose::Scale;

// Turns a Preset into a short phrase that shows off its sound. Role and family choose a
// DemoPattern, and the phrases that have a melody or chords are written as scale degrees, so one
// table serves any key. Writer turns degrees into MIDI notes and stores them in the Demo, reading
// its scale and centre by reference, so demo() must set both before the first note is written. The
// finished notes are sorted by Step and measured, which gives the loop length that placeDemo later
// uses to put the phrase into a Project. Kits bypass the scale and name their Pads directly.
bool isKit(const Preset& p) { return p.kind == TrackKind::DRUMS; }

// Bit n of the mask stands for the note n semitones above the root. A scale counts as minor just
// when it has the third at 3 semitones and lacks the one at 4, so a scale holding both is treated
// as major.
bool minorThird(Scale scale) {
    const int mask = compose::scaleMask(0, scale);
    return (mask >> 3 & 1) && !(mask >> 4 & 1);
}

// These two scales have five notes, while the phrase tables count in sevenths of an octave;
// degreePitch uses this test to translate between them.
bool pentatonic(Scale scale) { return scale == Scale::MINOR_PENTATONIC || scale == Scale::MAJOR_PENTATONIC; }

// A phrase being written: the register, key and notes so far.
class Writer {
public:
    // Keeps a reference, not a copy: each note goes straight into the caller's Demo, which must
    // outlive the Writer.
    Writer(Demo& demo, int tonic) : d_(demo), tonic_(tonic) {}

    // Degree 0 is the tonic and negative degrees lie below it. The result is clamped to 0..127, so
    // note() never drops a degree for its pitch.
    int degreePitch(int degree) const {
        int p = 0;
        if (!pentatonic(d_.scale)) {
            p = tonic_ + compose::scaleInterval(d_.scale, degree);
        } else {
            // A pentatonic degree is first read in the seven-note parent scale, so that degree 4
            // is still the fifth, and then moved to a nearby note the pentatonic has.
            const Scale parent = minorThird(d_.scale) ? Scale::MINOR : Scale::MAJOR;
            p = tonic_ + compose::scaleInterval(parent, degree);
            // The modulo is applied twice because % keeps the sign in C++; a negative tonic or
            // pitch would otherwise give a negative shift count.
            const int mask = compose::scaleMask(((tonic_ % 12) + 12) % 12, d_.scale);
            auto inScale = [&](int q) { return (mask >> (((q % 12) + 12) % 12) & 1) != 0; };
            if (!inScale(p)) {
                // Nearest notes come first, and the lower one wins a tie. In MINOR_PENTATONIC on
                // tonic 60, degree 1 is 62 in the parent; 61 is not in the scale, 63 is, so it
                // becomes 63. Degree 5 is 68 and drops to 67.
                for (int offset : {-1, 1, -2, 2}) {
                    if (inScale(p + offset)) {
                        p += offset;
                        break;
                    }
                }
            }
        }
        return std::clamp(p, 0, 127);
    }

    // Stacks every other degree, then moves each note by octaves into the twelve semitones from
    // centre - 5 to centre + 6. Successive chords therefore stay in one register instead of
    // jumping with their roots. With centre 60 and tonic 60 in MINOR, degree 5 gives 68, 72, 75,
    // which fold to 56, 60, 63.
    std::array<int, 3> triad(int degree) const {
        std::array<int, 3> pitches{degreePitch(degree), degreePitch(degree + 2), degreePitch(degree + 4)};
        const int floor = d_.centre - 5;
        for (int& p : pitches) {
            while (p < floor) p += 12;
            while (p > floor + 11) p -= 12;
        }
        // Folding can change the order. Callers rely on t[0] being the lowest, and chord() on
        // equal pitches being neighbours. As the window spans twelve semitones, t[0] + 12 always
        // lies above t[2].
        std::sort(pitches.begin(), pitches.end());
        return pitches;
    }

    // Adds one note and keeps notes of the same pitch from overlapping. Only notes that start
    // earlier are shortened, so phrases must write a repeated pitch in time order. A full Demo or
    // a pitch outside 0..127 drops the note silently.
    void note(double start, int pitch, double length, int velocity) {
        if (d_.count >= kDemoNotes || pitch < 0 || pitch > 127) return;
        // Compares in 1/256 Step, the unit of DemoNote::length.
        const long long at = std::llround(start * 256);
        for (int i = 0; i < d_.count; ++i) {
            DemoNote& n = d_.notes[i];
            if (n.pitch != pitch) continue;
            const long long nStart = static_cast<long long>(n.step) * 256;
            // The first note written at a given start and pitch wins; a second would only double
            // it.
            if (nStart == at) return;
            // Ends the earlier note where the new one begins. In the phrase pattern under
            // MINOR_PENTATONIC, degrees 2 and 1 both land on 63: the note at Step 22 has length
            // 2.25, or 576, and would end past Step 24, so it is cut to 512.
            if (nStart < at && nStart + n.length > at) n.length = std::uint16_t(std::max(at - nStart, 1LL));
        }
        DemoNote& n = d_.notes[d_.count++];
        // Starts are stored as whole Steps, so a fraction is rounded away; only lengths keep
        // fractions.
        n.step = std::uint16_t(std::llround(start));
        n.length = std::uint16_t(std::clamp(std::llround(length * 256), 1LL, 65535LL));
        n.pitch = std::uint8_t(pitch);
        // Velocity must not reach 0, because placeDemo takes a Note slot with velocity 0 as free.
        n.velocity = std::uint8_t(std::clamp(velocity, 1, 127));
    }

    void degree(double start, int degree, double length, int velocity) {
        note(start, degreePitch(degree), length, velocity);
    }

    // Skips neighbours with equal pitch, which the sorted triad makes enough to catch each repeat.
    void chord(double start, int degree, double length, int velocity) {
        const std::array<int, 3> t = triad(degree);
        note(start, t[0], length, velocity);
        if (t[1] != t[0]) note(start, t[1], length, velocity);
        if (t[2] != t[1]) note(start, t[2], length, velocity);
    }

private:
    Demo& d_;
    int tonic_;
};

// One row of a phrase table. start and length are in Steps and degree is relative to the tonic, so
// the same rows work in every key and scale.
struct Written {
    double start;
    int degree;
    double length;
    int velocity;
};

}  // namespace

// The unsigned cast turns a negative value into a large one, so a single comparison covers both
// ends.
const char* demoPatternName(DemoPattern pattern) {
    // Must stay in the order of DemoPattern, since the enum value is the index. long_ carries an
    // underscore only because long is a keyword.
    static constexpr const char* kNames[19] = {"bassline", "acid",  "boom", "slow", "phrase",   "chords", "keys",
                                               "stabs",    "bells", "arp",  "kick", "backbeat", "groove", "hats",
                                               "clicks",   "beat",  "long", "hit",  "bursts"};
    const auto i = static_cast<unsigned>(pattern);
    return i < 19 ? kNames[i] : "phrase";
}

// The kind is tested before the role, so a kit gets the beat whatever its role says. Within a
// role, a family that is not listed takes the last branch, which makes an unknown family harmless.
DemoPattern demoPattern(const Preset& p) {
    if (isKit(p)) return DemoPattern::beat;
    const std::string& f = p.family;
    switch (p.role) {
        case Role::BASS:
            return f == "DEEP"   ? DemoPattern::slow
                   : f == "808"  ? DemoPattern::boom
                   : f == "ACID" ? DemoPattern::acid
                                 : DemoPattern::bassline;
        case Role::LEAD: return DemoPattern::phrase;
        case Role::PAD: return DemoPattern::chords;
        case Role::KEYS:
            return f == "STAB"                      ? DemoPattern::stabs
                   : (f == "BELL" || f == "MALLET") ? DemoPattern::bells
                                                    : DemoPattern::keys;
        case Role::PLUCK: return DemoPattern::arp;
        case Role::PERC:
            return f == "KIT"     ? DemoPattern::beat
                   : f == "KICK"  ? DemoPattern::kick
                   : f == "SNARE" ? DemoPattern::backbeat
                   : f == "METAL" ? DemoPattern::hats
                   : f == "CLICK" ? DemoPattern::clicks
                                  : DemoPattern::groove;
        case Role::TEXTURE: return DemoPattern::long_;
        case Role::FX:
            return (f == "IMPACT" || f == "MAGIC") ? DemoPattern::hit
                   : (f == "GLITCH" || f == "ZAP") ? DemoPattern::bursts
                                                   : DemoPattern::long_;
    }
    // Reached only by a role value that matches no case.
    return DemoPattern::phrase;
}

// Only centre shapes the notes, through the window in triad(). low and high are handed on in the
// Demo and do not limit the pitches written.
Range range(const Preset& p) {
    if (isKit(p)) return {0, 7, 4};
    switch (p.role) {
        case Role::BASS: return {24, 48, 36};
        case Role::LEAD: return {60, 84, 67};
        case Role::PLUCK: return {48, 76, 60};
        case Role::PERC: return {36, 60, 48};
        default: return {48, 72, 60};
    }
}

// Both outputs are set to C MINOR first, so the case where no Clip qualifies needs no code of its
// own.
void demoKey(const Project& project, std::int32_t& root, compose::Scale& scale) {
    root = 0;
    scale = Scale::MINOR;
    // Only keyRoot values 2 to 13 count as a set key; anything else falls through to listening to
    // the Clips.
    if (project.keyRoot >= 2 && project.keyRoot <= 13) {
        const compose::ProjectKey key = compose::projectKey(project, 0, -1, 0);
        root = key.root;
        scale = key.scale == 0 ? Scale::MINOR : Scale(key.scale);
        return;
    }
    const int active = activeTrackCount(project);
    for (int c = 0; c < project.clipCount; ++c) {
        const Clip& clip = project.clips[c];
        // The track is checked against the active count before its kind is read. Drums are passed
        // over because their notes are Pads and carry no key.
        if (clip.track >= active || project.tracks[clip.track].kind == std::uint8_t(TrackKind::DRUMS)) continue;
        const kelvo::Range notes = patternNotes(project, clip.track, clip.pattern);
        // An empty note range has nothing to analyse, so the search moves on to the next Clip.
        if (notes.second <= notes.first) continue;
        auto scope = std::make_unique<compose::Scope>();
        scope->kind = 3;
        scope->track = clip.track;
        scope->pattern = clip.pattern;
        // The Song Step where the Pattern's own Step 0 falls. A Clip at 32 with offset 8 gives 24,
        // and the result is negative when the offset exceeds the start.
        scope->origin = std::int32_t(clip.start) - clip.offset;
        // One bit for each active track: three tracks give binary 111.
        scope->trackMask = std::uint16_t((1u << active) - 1);
        const compose::Analysis key = compose::analyze(project, *scope, -1, Scale::AUTO);
        root = std::clamp(key.root, 0, 11);
        scale = key.scale == 0 ? Scale::MINOR : Scale(key.scale);
        // The first Clip with notes decides, and later ones are not consulted.
        return;
    }
}

// Builds the Demo in a fixed order: pattern and register, then key, then notes, then sorting and
// length. The tempo matters only to the long_ and hit patterns, whose single note is measured in
// seconds.
Demo demo(const Preset& preset, std::int32_t root, compose::Scale scale, float bpm) {
    Demo d;
    d.pattern = demoPattern(preset);
    const Range r = range(preset);
    d.low = r.low;
    d.high = r.high;
    d.centre = r.centre;
    // Wraps any root into 0..11; -1 becomes 11.
    d.root = ((root % 12) + 12) % 12;
    const auto s = static_cast<int>(scale);
    // Values outside 1..11 are replaced by MINOR, so the scale functions get a definite scale.
    d.scale = s >= 1 && s <= 11 ? scale : Scale::MINOR;
    const bool minor = minorThird(d.scale);

    int tonicBase = 60;
    if (!isKit(preset)) {
        switch (preset.role) {
            case Role::BASS: tonicBase = 36; break;
            case Role::PERC: tonicBase = 48; break;
            default: tonicBase = 60;
        }
    }
    // Roots from 7 up go down an octave, which keeps the tonic within 5 semitones below and 6
    // above the base. On base 60, root 6 gives 66 and root 7 gives 55.
    const int tonic = tonicBase + d.root - (d.root >= 7 ? 12 : 0);
    double stepSeconds = 15.0 / 120.0;
    // A Step is a quarter of a beat, so it lasts 15 / bpm seconds. Tempos are held to 20..400,
    // giving 0.75 to 0.0375 seconds, and a tempo that is not finite keeps the 120 bpm value. The
    // divisor can therefore never be zero.
    if (std::isfinite(bpm)) stepSeconds = bpm < 20 ? 0.75 : 15.0 / std::min(double(bpm), 400.0);
    Writer w(d, tonic);
    // Root degrees of four chords, counted from 0. The keys, stabs, bells and arp patterns index
    // this list, so their chord numbers are positions here and not degrees.
    const std::array<int, 4> progression = minor ? std::array<int, 4>{0, 5, 2, 6} : std::array<int, 4>{0, 4, 5, 3};
    auto writeAll = [&](const std::vector<Written>& notes) {
        for (const Written& n : notes) w.degree(n.start, n.degree, n.length, n.velocity);
    };
    // How many whole Steps fit in a time. The tiny addition keeps a quotient that is just under a
    // whole number through rounding from losing a Step. At 120 bpm, 4 seconds make 32 Steps; at 60
    // bpm they make 16.
    auto stepsIn = [&](double seconds, int lo, int hi) {
        return std::clamp(static_cast<int>(std::floor(seconds / stepSeconds + 1e-9)), lo, hi);
    };

    switch (d.pattern) {
        case DemoPattern::bassline:
            // Some lengths run past the next start on purpose of the table: 2.25 from Step 14 ends
            // a quarter Step into the note at 16. note() leaves that overlap alone unless both
            // share a pitch.
            writeAll({{0, 0, 3, 110},
                      {4, 0, 1, 90},
                      {6, 4, 1.5, 90},
                      {8, -1, 3, 110},
                      {12, 0, 1, 110},
                      {14, 2, 2.25, 90},
                      {16, -4, 3, 110},
                      {20, 3, 1, 90},
                      {22, 4, 1.5, 90},
                      {24, -3, 3, 110},
                      {28, -1, 1, 110},
                      {30, 0, 2, 90}});
            break;
        case DemoPattern::acid:
            writeAll(
                {{0, 0, 0.75, 115},  {1, 0, 0.5, 80},    {2, 7, 0.75, 100},  {3, 0, 0.5, 80},    {4, 2, 1.25, 100},
                 {5, 3, 0.75, 90},   {6, 0, 0.5, 80},    {7, 7, 0.75, 115},  {8, 0, 0.75, 100},  {10, -1, 0.75, 90},
                 {11, 0, 1.25, 80},  {12, 4, 0.75, 115}, {13, 2, 0.5, 80},   {14, 0, 0.75, 100}, {15, 2, 0.5, 85},
                 {16, 0, 0.75, 115}, {17, 0, 0.5, 80},   {18, 7, 0.75, 100}, {19, 0, 0.5, 80},   {20, 4, 1.25, 100},
                 {21, 5, 0.75, 90},  {22, 4, 0.5, 80},   {23, 7, 0.75, 115}, {24, 0, 0.75, 100}, {26, -2, 0.75, 90},
                 {27, -1, 1.25, 80}, {28, 0, 0.75, 115}, {29, 2, 0.5, 80},   {30, 4, 0.75, 100}, {31, 7, 0.5, 85}});
            break;
        case DemoPattern::boom:
            writeAll({{0, 0, 6, 115},
                      {6, 0, 1.5, 90},
                      {8, -1, 6, 105},
                      {14, 0, 2, 95},
                      {16, 0, 6, 115},
                      {22, 2, 2, 95},
                      {24, -3, 6, 105},
                      {30, -1, 2, 90}});
            break;
        case DemoPattern::slow: writeAll({{0, 0, 15.5, 100}, {16, -3, 15, 95}}); break;
        case DemoPattern::phrase:
            writeAll({{0, 2, 4.25, 100},
                      {4, 4, 2, 100},
                      {6, 5, 2.25, 100},
                      {8, 7, 6, 100},
                      {14, 6, 2.25, 100},
                      {16, 5, 4, 100},
                      {20, 4, 2, 100},
                      {22, 2, 2.25, 100},
                      {24, 1, 4, 100},
                      {28, 2, 3.5, 100}});
            break;
        case DemoPattern::groove:
            writeAll({{0, 0, 1, 110},
                      {3, 0, 1, 70},
                      {6, 0, 1, 100},
                      {8, 4, 1, 100},
                      {11, 0, 1, 70},
                      {12, 0, 1, 110},
                      {14, 2, 1, 90},
                      {16, 0, 1, 110},
                      {19, 0, 1, 70},
                      {22, 0, 1, 100},
                      {24, 4, 1, 100},
                      {26, 3, 1, 90},
                      {28, -7, 1, 110},
                      {30, 0, 1, 80}});
            break;
        case DemoPattern::backbeat:
            // The strong hits fall on the second and fourth beat of each 16 Steps; the rows with
            // velocity 50 to 60 are quiet hits between them.
            writeAll({{4, 0, 1, 110},
                      {12, 0, 1, 110},
                      {14, 0, 1, 55},
                      {20, 0, 1, 110},
                      {27, 0, 1, 50},
                      {28, 0, 1, 110},
                      {30, 0, 1, 60}});
            break;
        case DemoPattern::bursts:
            writeAll({{0, 0, 1, 110}, {3, 0, 1, 90}, {6, 4, 1, 100}, {8, 7, 2, 110}, {11, 2, 1, 90}, {12, 0, 4, 100}});
            break;
        case DemoPattern::kick:
            // One hit per beat, with the first of each 16 Steps louder. The extra hit at 30 is
            // written after the loop and still follows Step 28 in time.
            for (int s = 0; s < 32; s += 4) w.degree(s, 0, 1, s % 16 == 0 ? 115 : 100);
            w.degree(30, 0, 1, 75);
            break;
        case DemoPattern::hats:
            // The hits between the beats, at Steps 2, 6, 10 and so on, are the louder ones.
            for (int s = 0; s <= 30; s += 2) w.degree(s, 0, 1, s % 4 == 0 ? 70 : 100);
            break;
        case DemoPattern::clicks: {
            constexpr int kVelocity[4] = {110, 60, 80, 60};
            for (int s = 0; s < 32; ++s) w.degree(s, 0, 0.5, kVelocity[s % 4]);
            break;
        }
        // One note of about 4 seconds at any tempo, held to 4..32 Steps. At 240 bpm it would need
        // 64 Steps and stops at 32.
        case DemoPattern::long_: w.degree(0, 0, stepsIn(4.0, 4, 32), 100); break;
        case DemoPattern::hit: w.degree(0, 0, stepsIn(2.0, 2, 16), 110); break;
        case DemoPattern::chords:
            w.chord(0, 0, 15.75, 90);
            // The second chord is on degree 5 in minor and degree 3 in major. Both chords end
            // shortly before their 16 Steps are over.
            w.chord(16, minor ? 5 : 3, 15.5, 90);
            break;
        case DemoPattern::keys: {
            const struct {
                double start;
                int chord;
                double length;
                int velocity;
            } keys[] = {{0, 0, 5.5, 100},  {6, 0, 1.5, 80},  {8, 1, 7.5, 100},
                        {16, 2, 5.5, 100}, {22, 2, 1.5, 80}, {24, 3, 7, 100}};
            // The chord number picks from progression, so the same rows give different harmony in
            // minor and major.
            for (const auto& k : keys) w.chord(k.start, progression[k.chord], k.length, k.velocity);
            break;
        }
        case DemoPattern::stabs: {
            const struct {
                double start;
                int chord;
                int velocity;
            } stabs[] = {{0, 0, 110},  {3, 0, 85},  {6, 0, 95},  {10, 1, 85}, {12, 1, 100},
                         {16, 2, 110}, {19, 2, 85}, {22, 2, 95}, {26, 3, 85}, {28, 3, 100}};
            for (const auto& k : stabs) w.chord(k.start, progression[k.chord], 1, k.velocity);
            break;
        }
        case DemoPattern::bells:
            for (int k = 0; k < 4; ++k) {
                // Plays each triad upwards over 8 Steps, ending on its lowest note an octave
                // higher, which is above t[2] because of the folding in triad().
                const std::array<int, 3> t = w.triad(progression[k]);
                w.note(8 * k, t[0], 2, 100);
                w.note(8 * k + 2, t[1], 2, 85);
                w.note(8 * k + 4, t[2], 2, 85);
                w.note(8 * k + 6, t[0] + 12, 2, 85);
            }
            break;
        case DemoPattern::arp:
            for (int s = 0; s < 32; ++s) {
                // A new chord every 8 Steps. s never exceeds 31, so the index stays within 0..3.
                const std::array<int, 3> t = w.triad(progression[s / 8]);
                const int order[8] = {t[0], t[1], t[2], t[0] + 12, t[2], t[1], t[0] + 12, t[2]};
                w.note(s, order[s % 8], 0.75, s % 4 == 0 ? 100 : 80);
            }
            break;
        case DemoPattern::beat: {
            const struct {
                int start, pad, velocity;
            } beat[] = {{0, 0, 110}, {0, 2, 80},  {2, 2, 60},  {3, 6, 70},  {4, 1, 105}, {4, 2, 80},  {6, 2, 60},
                        {6, 7, 75},  {8, 0, 100}, {8, 2, 80},  {10, 0, 85}, {10, 2, 60}, {11, 6, 65}, {12, 1, 105},
                        {12, 4, 90}, {12, 2, 80}, {13, 5, 85}, {14, 3, 85}, {15, 5, 90}};
            // Pads go to note() directly; degree() would shift them by the tonic and the scale.
            for (const auto& b : beat) w.note(b.start, b.pad, 0.75, b.velocity);
            break;
        }
    }

    // Only the first count entries are sorted, as the rest are unused defaults. The sort is
    // stable, so notes on the same Step keep the order they were written in.
    std::stable_sort(d.notes.begin(), d.notes.begin() + d.count,
                     [](const DemoNote& a, const DemoNote& b) { return a.step < b.step; });
    for (int i = 0; i < d.count; ++i) {
        // Rounds the length up to whole Steps, so the phrase holds its last note in full. A length
        // of 3.5 Steps is 896, which counts as 4; from Step 28 that ends at 32.
        const int end = d.notes[i].step + (d.notes[i].length + 255) / 256;
        d.steps = std::max(d.steps, end);
    }
    return d;
}

Demo demo(const Preset& preset, const Project& project) {
    std::int32_t root = 0;
    compose::Scale scale = Scale::MINOR;
    if (!isKit(preset)) demoKey(project, root, scale);
    return demo(preset, root, scale, project.bpm);
}

// The cast to unsigned makes a negative index fail the same test as one above 15, before tracks is
// read.
bool loadable(const Project& project, int index, const Preset& preset) {
    if (static_cast<unsigned>(index) > 15) return false;
    if (project.tracks[index].kind == std::uint8_t(preset.kind)) return true;
    return !trackHasContent(project, index);
}

// Edits the Project in place. By the time false can be returned, the Preset, the tempo and the
// cleared tracks have already been changed.
bool placeDemo(Project& project, int track, const Preset& preset, const Demo& record, float bpm) {
    apply(project, track, preset);
    for (int t = 0; t < kMaxTracks; ++t) {
        clearTrack(project, t, t == track);
        // A solo left on another track, or a mute on this one, could silence the phrase.
        project.tracks[std::size_t(t)].solo = false;
    }
    project.tracks[std::size_t(track)].mute = false;
    project.bpm = bpm;
    // An empty Demo still gets one Step, since a Pattern needs a length; 1024 is the longest a
    // Pattern may be.
    const int length = std::clamp(int(record.steps), 1, 1024);
    std::vector<Step> steps(static_cast<std::size_t>(length));
    for (int n = 0; n < std::clamp(int(record.count), 0, kDemoNotes); ++n) {
        const DemoNote& note = record.notes[std::size_t(n)];
        // Keeps the index inside steps when the phrase was longer than the clamp allows.
        if (note.step >= length) continue;
        for (Note& slot : steps[note.step].notes) {
            // Velocity 0 marks a free slot. The note takes the first one, and if every slot of the
            // Step is used it is left out.
            if (slot.velocity != 0) continue;
            slot = Note{};
            slot.pitch = note.pitch;
            slot.velocity = note.velocity;
            slot.length = note.length;
            break;
        }
    }
    const int id = addLoop(project, track, length, 0, std::uint32_t(length));
    // addLoop reports failure with a negative id, which is tested before the id is used.
    return id >= 0 && setSteps(project, track, id, steps.data(), length);
}

}  // namespace kelvo::preset
