// Expanding the example songs' tables into a Project, and generating the fixture songs.
#include "sound/example_songs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/arena.h"
#include "model/canonical.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/registry.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"

namespace kelvo {
namespace {

// Turns constant tables into complete Projects by two routes. An example record is copied list by
// list into the Project's fixed arrays, and canonical() runs last, over the finished whole. A
// fixture song first writes its notes into a Scratch grid of Steps, by rule or from rows of
// characters, and arrangeFixture then makes one loop of each track that has notes. Both routes
// overwrite a Project made beforehand, so a setting that neither the table nor the code mentions
// stays as that Project had it.
constexpr int kExampleCount = 6;
// The three songs of kGenerated plus the sixteen of detail::kFixtures; makeFixture's index
// arithmetic depends on this sum.
constexpr int kFixtureCount = 19;
// The added one leaves target 0 to mean an empty lock slot, which is what putLock looks for.
constexpr std::uint8_t kCutoffLock = 5;  // automation target 4 (cutoff) + 1

void setParam(Project& p, const ExampleParam& e) {
    const param::Info* row = param::find(e.id);
    // An id the registry lacks, or a row without a setter, is passed over and the rest of the
    // table still applies.
    if (row == nullptr || row->set == nullptr) return;
    int track = 0;
    int pad = 0;
    if (row->scope == param::Scope::TRACK) {
        track = e.slot;
    } else if (row->scope == param::Scope::PAD) {
        // With eight Pads a track, slot 19 is track 2, Pad 3.
        track = e.slot / kPadCount;
        pad = e.slot % kPadCount;
    }
    // Setters trust their indexes; a slot naming no Track is skipped.
    if (track >= kMaxTracks) return;
    row->set(p, track, pad, e.value);
}

// Takes the first empty slot. When all but the last are taken, the last is used and whatever it
// held is replaced, so a note with too many locks keeps the earliest ones and the newest. Targets
// are not compared: two calls with one target fill two slots.
void putLock(Note& note, std::uint8_t target, std::uint16_t value) {
    int slot = kLocksPerNote - 1;
    for (int k = 0; k < kLocksPerNote - 1; ++k) {
        if (note.locks[k].target == 0) {
            slot = k;
            break;
        }
    }
    note.locks[slot] = Lock{.target = target, .reserved = 0, .value = value};
}

// Scratch Steps of the fixture songs: 16 tracks of up to 64 Steps, on the heap.
struct Scratch {
    // Rows are 64 Steps apart whatever the song's length, so a track's Steps lie in one run and
    // arrangeFixture can hand setSteps a pointer to the first. Step 5 of track 2 is element 133.
    std::vector<Step> steps = std::vector<Step>(static_cast<std::size_t>(kMaxTracks) * 64);
    Step& at(int track, int step) { return steps[static_cast<std::size_t>(track) * 64 + step]; }
    void put(int track, int step, int slot, int pitch, int velocity, int length) {
        Note& n = at(track, step).notes[slot];
        n.pitch = static_cast<std::uint8_t>(pitch);
        // The floor is 1 because arrangeFixture takes velocity 0 for "no note here".
        n.velocity = static_cast<std::uint8_t>(std::clamp(velocity, 1, 127));
        // Lengths are in 1/256 Step: 192 is three quarters of a Step.
        n.length = static_cast<std::uint16_t>(length);
    }
};

// One loop per track with notes; then the tracks below the inferred count get empty ones.
void arrangeFixture(Project& p, Scratch& scratch, int length) {
    clearArrangement(p);
    for (int t = 0; t < kMaxTracks; ++t) {
        bool any = false;
        for (int s = 0; s < length && !any; ++s)
            for (const Note& n : scratch.at(t, s).notes) any = any || n.velocity > 0;
        if (!any) continue;
        int id = addLoop(p, t, length, 0, 0);
        // A negative id means that no loop was made, so there is nothing to fill.
        if (id >= 0) setSteps(p, t, id, &scratch.at(t, 0), length);
    }
    // Counted only now, because the loops just added are what the count should reflect.
    p.trackCount = static_cast<std::uint8_t>(inferTrackCount(p));
    // An equal pair is an empty range, a track without clips. The floor of 1 gives track 0 a loop
    // even in a song without notes.
    for (int t = 0; t < std::max<int>(1, p.trackCount); ++t)
        if (trackClips(p, t).first == trackClips(p, t).second) addLoop(p, t, length, 0, 0);
}

// A lock stores the knob position, not hertz: the registry row maps hz to 0..1 on its own curve,
// and that is scaled to the full 16 bits. Position 0.5 becomes 32768, the top of the range 65535.
// A frequency outside the row's range is pulled to its nearer end first.
std::uint16_t cutoffLockValue(float hz) {
    const param::Info* row = param::find("cutoff");
    if (row == nullptr) return 0;
    float position = param::toNormalized(*row, std::clamp(hz, row->min, row->max));
    return static_cast<std::uint16_t>(std::lround(65535.0 * std::clamp(position, 0.0f, 1.0f)));
}

// `sounds` and `sends` are for tracks 1 to 3, so they are indexed with track - 1; track 0 is the
// drums. Each pair of sends is send1, then send2. `roots` holds one pitch for each half of the 32
// Steps.
struct FixtureSong {
    const char* name;
    float bpm;
    float swing;
    const char* sounds[3];
    float sends[3][2];
    int roots[2];
};

constexpr FixtureSong kGenerated[3] = {
    {"NIGHT TRANSIT",
     118,
     0.53f,
     {"FOUNDATION", "PAPER KEYS", "GLASS"},
     {{0.03f, 0.16f}, {0.12f, 0.16f}, {0.28f, 0.3f}},
     {38, 34}},
    {"PAPER WINDOWS", 92, 0.59f, {"SUBSTANCE", "ASH", "REED"}, {{0, 0.03f}, {0.12f, 0.25f}, {0.12f, 0.16f}}, {41, 36}},
    {"ION GARDEN",
     132,
     0.53f,
     {"RUBBER", "AFTERGLOW", "CHROME"},
     {{0.04f, 0.16f}, {0.12f, 0.38f}, {0.26f, 0.16f}},
     {33, 38}},
};

void generatedFixture(Project& p, int i) {
    const FixtureSong& song = kGenerated[i];
    setProjectName(p, song.name);
    p.bpm = song.bpm;
    p.swing = song.swing;
    for (int t = 1; t <= 3; ++t) {
        Track& track = p.tracks[t];
        // Kept across applyFactory: whatever the preset sets for these two, the track ends with
        // the values it had before.
        std::uint8_t polyphony = track.polyphony;
        std::uint8_t voiceMode = track.voiceMode;
        preset::applyFactory(track, song.sounds[t - 1]);
        track.polyphony = polyphony;
        track.voiceMode = voiceMode;
        // Sends and ducking come after applyFactory so that the song's values stand over the
        // preset's.
        track.send1 = song.sends[t - 1][0];
        track.send2 = song.sends[t - 1][1];
        track.duckAmount = 0;
        track.duckRelease = 0.18f;
        track.duckSource = 1;
    }
    auto scratch = std::make_unique<Scratch>();
    // Step 31 meets none of the conditions below, so ending at 30 loses no hit.
    for (int u = 0; u <= 30; ++u) {
        // Song 0 has a kick on every fourth Step, song 1 on 0, 7 and 10 of each half, song 2 on 0
        // and 6 of every eight.
        bool kick = i == 0   ? u % 4 == 0
                    : i == 1 ? (u == 0 || u == 7 || u == 10 || u == 16 || u == 23 || u == 26)
                             : (u % 8 == 0 || u % 8 == 6);
        // The drums use the Pad number as both slot and pitch, so hits on one Step never overwrite
        // each other. The kick fades with its distance from the last multiple of eight: 112 on
        // Step 0, 104 on Step 4.
        if (kick) scratch->put(0, u, 0, 0, 112 - 2 * (u % 8), 192);
        if (u % 8 == 4) scratch->put(0, u, 1, 1, 102, 192);
        if (u % 2 == 0) scratch->put(0, u, 2, 2, u % 4 == 2 ? 80 : 54, 140);
        if (u % 16 == 14) scratch->put(0, u, 3, 3, 62, 192);
        else if (u % 16 == 12 && i != 1) scratch->put(0, u, 4, 4, 58, 192);
        else if (u % 16 == 11) scratch->put(0, u, 6, 6, 48, 120);
    }
    constexpr int kLead[8] = {19, 22, 26, 24, 19, 17, 14, 22};
    // Both halves use the same value, so it is worked out once.
    const std::uint16_t lock = cutoffLockValue(i == 2 ? 6200.0f : 4200.0f);
    for (int h = 0; h < 2; ++h) {
        int r = song.roots[h];
        int b = 16 * h;
        // Root, root, fifth, octave, fifth. The first note lasts 620/256, about 2.4 Steps, and
        // ends before the next one on Step 3.
        scratch->put(1, b, 0, r, 110, 620);
        scratch->put(1, b + 3, 0, r, 88, 300);
        scratch->put(1, b + 6, 0, r + 7, 88, 300);
        scratch->put(1, b + 10, 0, r + 12, 88, 300);
        scratch->put(1, b + 14, 0, r + 7, 88, 300);
        // Semitones above the bass root: two octaves up, then the fifth, minor seventh and ninth
        // over that. Root 38 gives 62, 69, 72 and 76. There is no third, so the chord is neither
        // major nor minor.
        constexpr int kChord[4] = {24, 31, 34, 38};
        for (int s = 0; s < 4; ++s) {
            if (i == 2) {
                // Song 2 holds one chord for about 13.3 Steps of the 16; the others play two short
                // ones.
                scratch->put(2, b, s, r + kChord[s], 65, 3400);
            } else {
                scratch->put(2, b + 2, s, r + kChord[s], 73, 680);
                scratch->put(2, b + 10, s, r + kChord[s], 62, 490);
            }
        }
        for (int k = 0; k < 4; ++k) {
            int step = b + 1 + 4 * k;
            // The second half starts two entries further into kLead. In song 0 the first lead note
            // is 38 + 12 + 19 = 69, and the first of the second half is 34 + 12 + 26 = 72.
            scratch->put(3, step, 0, r + 12 + kLead[(2 * h + k) % 8], k % 2 == 0 ? 72 : 84, i == 1 ? 370 : 180);
            if (k == 3) {
                Note& n = scratch->at(3, step).notes[0];
                int slot = 0;
                // Unlike putLock, this stops at a cutoff lock already there and replaces it. With
                // neither that nor an empty slot it ends on the last one.
                while (slot < kLocksPerNote - 1 && n.locks[slot].target != 0 && n.locks[slot].target != kCutoffLock)
                    ++slot;
                n.locks[slot] = Lock{.target = kCutoffLock, .reserved = 0, .value = lock};
            }
        }
    }
    arrangeFixture(p, *scratch, 32);
}

// Plays a record's four bars of sixteen Steps, which fill a Scratch row exactly. Drums come from
// the character rows, bass from the marks, and chords and lead are derived from each bar's root
// and third, with `variant` choosing among their patterns.
void recordFixture(Project& p, const FixtureRecord& r) {
    setProjectName(p, r.name);
    p.bpm = r.bpm;
    p.swing = r.swing;
    for (int t = 1; t <= 3; ++t) {
        const FixtureSound& s = r.sounds[t - 1];
        Track& track = p.tracks[t];
        // An engine byte past the last kind becomes the last kind, so the cast cannot yield a
        // value outside the enum's range.
        setSynthKind(track, static_cast<SynthKind>(std::min<int>(s.engine, kSynthKindCount - 1)));
        for (int k = 0; k < 4; ++k) track.engineParams[k] = s.engineParams[k];
        track.cutoff = s.cutoff;
        track.attack = s.attack;
        track.decay = s.decay;
        track.sustain = s.sustain;
        track.release = s.release;
        track.filterEnv = s.filterEnv;
    }
    auto scratch = std::make_unique<Scratch>();
    // Larger variants wrap: 7 plays as 2.
    const int v = r.variant % 5;
    for (int bar = 0; bar < 4; ++bar) {
        const int b = 16 * bar;
        const int root = r.roots[bar];
        const int third = r.thirds[bar] == 4 ? 4 : 3;
        for (int pad = 0; pad < 8; ++pad) {
            const char* row = r.drums[pad];
            // A null row is a silent Pad, and a row shorter than sixteen characters leaves the
            // rest of the bar empty.
            for (int s = 0; s < 16 && row != nullptr && row[s] != '\0'; ++s) {
                char c = row[s];
                int velocity = 0;
                // A digit is a loudness step, slightly softer in the second and fourth bars: '7'
                // gives 96 or 93. Even '0' sounds, at 26 or 23; any character but a digit or 'x'
                // is a rest.
                if (c == 'x') velocity = 127;
                else if (c >= '0' && c <= '9') velocity = 10 * (c - '0') + (bar % 2 == 0 ? 26 : 23);
                if (velocity > 0) scratch->put(0, b + s, pad, pad, velocity, pad == 2 || pad == 7 ? 120 : 192);
            }
        }
        // Bass on the ninth row's marks; odd variants jump the octave on every other hit.
        int hit = 0;
        for (int s = 0; s < 16 && r.marks != nullptr && r.marks[s] != '\0'; ++s) {
            if (r.marks[s] != 'x') continue;
            // `hit` counts marks, not Steps, and starts anew in each bar. With root 36 and four
            // marks, variants 1 and 3 play 36 48 36 48, and variant 4 plays 36 36 43 36.
            int pitch = root + ((v % 2 == 1 && hit % 2 == 1) ? 12 : 0) + (v == 4 && hit == 2 ? 7 : 0);
            scratch->put(1, b + s, 0, pitch, hit == 0 ? 110 : 92, 220);
            ++hit;
        }
        // Chords: the bar's triad, a seventh from variant 3 on; variant 2 plays two stabs a bar.
        int tones[4] = {root + 12, root + 12 + third, root + 19, root + 22};
        // Root 36 with a minor third gives 48, 51 and 55; the fourth tone, 58, is the minor
        // seventh.
        int size = v >= 3 ? 4 : 3;
        for (int k = 0; k < size; ++k) {
            if (v == 2) {
                scratch->put(2, b, k, tones[k], 76, 600);
                scratch->put(2, b + 8, k, tones[k], 68, 600);
            } else {
                // 4032/256 is 15.75 Steps, so the chord ends just before the next bar's.
                scratch->put(2, b, k, tones[k], 70, 16 * 256 - 64);
            }
        }
        // Lead: a chord-tone arpeggio, starting where the variant says; the bar's last note opens the filter.
        const int arp[4] = {0, third, 7, 12};
        for (int k = 0; k < 4; ++k) {
            int step = b + 2 + 4 * k;
            // The variant turns the arpeggio's starting point: root 36, minor, variant 1 plays 63
            // 67 72 60.
            scratch->put(3, step, 0, root + 24 + arp[(k + v) % 4], k % 2 == 0 ? 84 : 72, 180);
            // The cutoff climbs through the song: 2500, 3700, 4900, then 6100 Hz.
            if (k == 3) putLock(scratch->at(3, step).notes[0], kCutoffLock, cutoffLockValue(2500.0f + 1200.0f * bar));
        }
    }
    arrangeFixture(p, *scratch, 64);
}

}  // namespace

int exampleCount() { return kExampleCount; }

// Any index gives a record: -1 gives the first, 99 the last.
const ExampleInfo* exampleInfo(int i) { return &detail::kExamples[std::clamp(i, 0, kExampleCount - 1)]; }

namespace {

// The example's song over a default Project.
void fillExample(const ExampleInfo& info, Project& p) {
    setProjectName(p, info.name != nullptr ? info.name : "");
    // The record's own bpm is not copied, so a tempo other than the default has to be in this
    // list.
    for (int i = 0; i < info.paramCount; ++i) setParam(p, info.params[i]);
    for (int t = 0; t < kMaxTracks; ++t) {
        Track& track = p.tracks[t];
        setName(track.name, info.trackNames[t] != nullptr ? info.trackNames[t] : "");
        track.origin = info.origins[t];
        setName(track.presetName, info.presets[t] != nullptr ? info.presets[t] : "");
        preset::pinsFromName(track);
    }
    clearArrangement(p);

    int n = 0;
    // Here, as for notes, clips, points and markers below, entries beyond the Project's capacity
    // are dropped from the end.
    for (int i = 0; i < std::min(info.patternCount, kMaxPatterns); ++i) {
        const ExamplePattern& e = info.patterns[i];
        p.patterns[n++] = Pattern{.track = e.track, .isFront = 0, .id = e.id, .length = e.length, .front = 0};
    }
    p.patternCount = static_cast<std::uint16_t>(n);

    n = 0;
    for (int i = 0; i < std::min(info.noteCount, kMaxNotes); ++i) {
        const ExampleNote& e = info.notes[i];
        PatternNote& out = p.notes[n++];
        // Clears what the array element held before, locks included, so that putLock finds its
        // slots empty.
        out = PatternNote{};
        out.track = e.track;
        out.slot = e.slot;
        out.pattern = e.pattern;
        out.step = e.step;
        out.note.pitch = e.pitch;
        out.note.velocity = e.velocity;
        out.note.length = e.length;
        out.note.nudge = e.nudge;
        out.note.flags = e.flags;
    }
    // Has to be set before the locks, which are checked against it.
    p.noteCount = static_cast<decltype(p.noteCount)>(n);

    for (int i = 0; i < info.lockCount; ++i) {
        const ExampleLock& e = info.locks[i];
        // A lock whose note was cut off by the capacity goes with it.
        if (e.note < p.noteCount) putLock(p.notes[e.note].note, e.target, e.value);
    }

    n = 0;
    for (int i = 0; i < std::min(info.clipCount, kMaxClips); ++i) {
        const ExampleClip& e = info.clips[i];
        p.clips[n++] = Clip{.track = e.track,
                            .repeats = 0,
                            .pattern = e.pattern,
                            .start = e.start,
                            .length = e.length,
                            .offset = e.offset,
                            .reserved2 = 0};
    }
    p.clipCount = static_cast<decltype(p.clipCount)>(n);

    n = 0;
    for (int i = 0; i < std::min(info.pointCount, kMaxLanePoints); ++i) {
        const ExamplePoint& e = info.points[i];
        p.lanePoints[n++] = LanePoint{.time = e.time, .value = e.value, .flags = e.flags, .reserved = 0};
    }
    p.pointCount = static_cast<decltype(p.pointCount)>(n);

    for (int i = 0; i < info.laneCount; ++i) {
        const ExampleLane& e = info.lanes[i];
        if (e.lane >= kLaneCount) continue;
        AutomationLane& lane = p.lanes[e.lane];
        lane.enabled = e.enabled != 0;
        lane.target = e.target;
        lane.count = e.count;
    }
    // The points form one flat list, and each lane owns a run of it: counts 3, 0, 2 give `first`
    // 0, 3, 3. The runs follow the lane index, not the order of info.lanes, so a record must list
    // its points by ascending lane and its counts must add up to them.
    int sum = 0;
    for (AutomationLane& lane : p.lanes) {
        lane.first = static_cast<std::uint16_t>(sum);
        sum += lane.count;
    }

    n = 0;
    for (int i = 0; i < std::min(info.markerCount, kMaxMarkers); ++i) {
        const ExampleMarker& e = info.markers[i];
        Marker& m = p.markers[n++];
        m.at = e.at;
        setName(m.name, e.name != nullptr ? e.name : "");
    }
    p.markerCount = static_cast<decltype(p.markerCount)>(n);

    // Comes last because it works on the Project as a whole, with each count and lane start in
    // place.
    canonical(p);
}

}  // namespace

// What p held before is lost. A list pointer in the record may be null as long as its count is 0,
// since no loop then reads it.
void buildExample(const ExampleInfo& info, Project& p) {
    // Made default in place: a fresh Project to copy from would fault in and clear a second
    // megabyte, and Project{} as a temporary would sit on the stack.
    fillExample(info, remakeProject(p));
}

std::unique_ptr<Project> makeExample(int i) {
    std::unique_ptr<Project> p = newProject();
    fillExample(*exampleInfo(i), *p);
    return p;
}

std::unique_ptr<Project> makeFixture(int i) {
    i = std::clamp(i, 0, kFixtureCount - 1);
    auto p = makeProject();
    // 0 to 2 are the generated songs; 3 to 18 map to records 0 to 15.
    if (i <= 2) generatedFixture(*p, i);
    else recordFixture(*p, detail::kFixtures[i - 3]);
    return p;
}

}  // namespace kelvo
