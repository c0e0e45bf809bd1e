// The Project value: empty slots, defaults, byte equality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "model/defaults.h"
#include "model/names.h"
#include "model/project.h"

namespace kelvo {
namespace project_test {

// Tests the Project as a plain record that can be compared and rebuilt byte by byte. The first
// tests demand that free slots, fresh Projects and rebuilt ones hold identical bytes, which
// catches fields that were never given a value. The next ones pin the default numbers of the song,
// its Tracks and its Pads. The last ones change one Track through the engine and sample functions
// and look at both what is reset and what has to survive, then ask when a Track counts as having
// content.
bool sameBytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// An empty slot is not simply zeroed: a Pattern is 16 long, a Clip 16, and a note has pitch 60 and
// length 192. Code that frees a slot with zero bytes would leave a Project that no longer equals a
// fresh one.
TEST(ProjectValue, FreeSlotsHoldTheirEmptyValues) {
    auto p = std::make_unique<Project>();
    for (const Pattern& pattern : p->patterns) {
        EXPECT_EQ(pattern.length, 16);
        // Joining the fields with OR lets one comparison cover them: a single set bit in one of
        // them makes the result nonzero.
        EXPECT_EQ(pattern.track | pattern.isFront | pattern.id | pattern.front, 0);
    }
    for (const Clip& clip : p->clips) {
        EXPECT_EQ(clip.length, 16u);
        EXPECT_EQ(clip.track | clip.repeats | clip.pattern | clip.start | clip.offset | clip.reserved2, 0u);
    }
    Note empty;
    empty.pitch = 60;
    empty.length = 192;
    for (const PatternNote& n : p->notes) {
        EXPECT_EQ(n.note.pitch, 60);
        EXPECT_EQ(n.note.velocity, 0);
        EXPECT_EQ(n.note.length, 192);
        // The byte comparison also covers the fields of Note that are not named above, so a new
        // field with a different default in the Project is noticed.
        EXPECT_TRUE(sameBytes(&n.note, &empty, sizeof(Note)));
    }
    const LanePoint zeroPoint{};
    for (const LanePoint& point : p->lanePoints) EXPECT_TRUE(sameBytes(&point, &zeroPoint, sizeof(LanePoint)));
    const Marker zeroMarker{};
    for (const Marker& marker : p->markers) EXPECT_TRUE(sameBytes(&marker, &zeroMarker, sizeof(Marker)));
    for (const AutomationLane& lane : p->lanes) EXPECT_FALSE(lane.enabled || lane.target || lane.count || lane.first);
}

TEST(ProjectValue, DefaultsCompareEqualByteForByte) {
    auto a = std::make_unique<Project>();
    auto b = std::make_unique<Project>();
    // memcmp sees padding as well as fields, so this holds only when no byte of the record is left
    // undefined.
    EXPECT_TRUE(sameBytes(a.get(), b.get(), sizeof(Project)));
    Track t1, t2 = defaultTrack(TrackKind::MELODIC);
    // A MELODIC default Track is the plain Track, so the two ways of making one can be used
    // interchangeably.
    EXPECT_TRUE(sameBytes(&t1, &t2, sizeof(Track)));
}

// The constructor alone must set every byte: memory full of a pattern before it gives the same
// Project as the value-initialised one (a member without an initialiser would keep the pattern).
TEST(ProjectValue, DefaultConstructionSetsEveryByte) {
    // A fill of zero alone could hide a forgotten member whose default is zero; the other two
    // patterns expose it.
    for (const unsigned char fill : {0x00, 0xA5, 0xFF}) {
        SCOPED_TRACE(int(fill));
        auto valued = std::make_unique<Project>();
        // Raw storage with the size and alignment of a Project, so that one can be built inside
        // it. A plain byte array would not promise the alignment.
        struct alignas(Project) Bytes {
            unsigned char data[sizeof(Project)];
        };
        auto raw = std::make_unique<Bytes>();
        // The pattern has to be written after make_unique, which zeroes the array when it creates
        // it.
        std::memset(raw->data, fill, sizeof raw->data);
        Project& inPlace = remakeProject(*reinterpret_cast<Project*>(raw->data));
        // The qualified name selects the model's own two-argument comparison of Projects, not the
        // three-argument helper at the top.
        EXPECT_TRUE(kelvo::sameBytes(inPlace, *valued));
        EXPECT_TRUE(kelvo::sameBytes(*newProject(), *valued));

        // Remade over an edited Project, nothing of the edit stays.
        Project& edited = inPlace;
        // The edits are spread over the record, from a song value to a Track name and a marker, so
        // a rebuild that skips one region is caught.
        edited.bpm = 99;
        edited.noteCount = 7;
        edited.tracks[3].name[0] = 'Z';
        edited.markers[5].at = 12;
        EXPECT_TRUE(kelvo::sameBytes(remakeProject(edited), *valued));
    }
}

TEST(ProjectValue, SongDefaults) {
    auto p = std::make_unique<Project>();
    EXPECT_EQ(projectNameText(*p), "UNTITLED");
    EXPECT_EQ(p->bpm, 120);
    // 0.5 is the lowest value the swing row allows, so a new song starts without shuffle.
    EXPECT_EQ(p->swing, 0.5f);
    EXPECT_EQ(p->master, 0.85f);
    EXPECT_EQ(p->trackCount, 16);
    EXPECT_EQ(p->keyRoot, 0);
    EXPECT_EQ(p->keyScale, 1);
    EXPECT_EQ(p->compAmount, 0.35f);
    EXPECT_EQ(p->compRelease, 0.2f);
    EXPECT_EQ(p->limiterCeiling, 0.95f);
    EXPECT_EQ(p->saturation, 0.12f);
    EXPECT_EQ(p->sends[0].type, 0);
    EXPECT_EQ(p->sends[1].type, 2);
    // The buses differ only in their type.
    SendEffect busII = p->sends[1];
    busII.type = 0;
    EXPECT_TRUE(sameBytes(&busII, &p->sends[0], sizeof(SendEffect)));
    EXPECT_EQ(p->sends[0].delay.sync, 7);
    EXPECT_EQ(p->sends[0].tape.heads, 5);
    EXPECT_EQ(p->sends[0].shimmer.decay, 10);
    EXPECT_EQ(p->sends[0].chorus.lowCut, 150);
}

// Bytes are converted to float so that one table can hold the numbers of both field types. Exact
// comparison works because both sides come from the same literals or from small whole numbers.
TEST(ProjectValue, TrackDefaults) {
    struct Row {
        const char* what;
        float got, want;
    };
    Track t;
    const Row rows[] = {
        {"level", t.level, 0.7f},
        {"send1", t.send1, 0.12f},
        {"send2", t.send2, 0.16f},
        {"cutoff", t.cutoff, 3000},
        {"resonance", t.resonance, 0.2f},
        {"attack", t.attack, 0.005f},
        {"decay", t.decay, 0.3f},
        {"sustain", t.sustain, 0.55f},
        {"release", t.release, 0.18f},
        {"filterEnv", t.filterEnv, 0.3f},
        {"lfoRate", t.lfoRate, 1},
        {"polyphony", float(t.polyphony), 4},
        {"unison", float(t.unison), 1},
        {"unisonDetune", t.unisonDetune, 0.15f},
        {"unisonSpread", t.unisonSpread, 0.6f},
        {"pitchEnvTime", t.pitchEnvTime, 0.04f},
        {"velocityAmp", t.velocityAmp, 1},
        {"oscBShape", t.oscBShape, -1},
        {"highpass", t.highpass, 20},
        {"filterRelease", t.filterRelease, 0.25f},
        {"eqMidFreq", t.eqMidFreq, 1000},
        {"lowpass", t.lowpass, 20000},
        {"modRate", t.modRate, 0.4f},
        {"width", t.width, 1},
        {"roomDecay", t.roomDecay, 0.6f},
        {"duckRelease", t.duckRelease, 0.18f},
        {"duckSource", float(t.duckSource), 1},
        {"origin", float(t.origin), 255},
        {"sampleRoot", float(t.sampleRoot), 60},
        {"sampleSpeed", t.sampleSpeed, 1},
        {"drawbar 2", t.drawbars[1], 1},
        {"drawbar 4", t.drawbars[3], 0.5f},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.want) << row.what;

    // Indexed by Pad, not by model: the third Pad plays model 3 and the fifth model 2. The third
    // and fourth Pads share choke group 1, so they cut each other off.
    const std::uint8_t models[] = {0, 1, 3, 4, 2, 5, 6, 7};
    const std::uint8_t chokes[] = {0, 0, 1, 1, 0, 0, 0, 0};
    const float decays[] = {0.6f, 0.7f, 0.5f, 0.7f, 0.45f, 0.55f, 0.6f, 0.6f};
    const float levels[] = {1, 1, 0.38f, 0.35f, 0.75f, 0.75f, 0.45f, 0.55f};
    for (int pad = 0; pad < kPadCount; ++pad) {
        EXPECT_EQ(t.drumModel[pad], models[pad]) << pad;
        EXPECT_EQ(t.drumChoke[pad], chokes[pad]) << pad;
        EXPECT_EQ(t.drumDecay[pad], decays[pad]) << pad;
        EXPECT_EQ(t.drumLevel[pad], levels[pad]) << pad;
        EXPECT_EQ(t.drumSweepTime[pad], -1) << pad;
        EXPECT_EQ(t.drumNote[pad], -1) << pad;
        EXPECT_EQ(t.drumTailTime[pad], 0.4f) << pad;
        EXPECT_EQ(t.drumDropTime[pad], 0.03f) << pad;
    }
    // A macro target ends its window at 1, not 0. Emptying a macro therefore means assigning a
    // default one, not clearing its bytes.
    for (const Macro& m : t.macros)
        for (const MacroTarget& target : m.targets) EXPECT_EQ(target.to, 1);
}

TEST(ProjectValue, DrumsDefaultTrack) {
    Track drums = defaultTrack(TrackKind::DRUMS);
    EXPECT_EQ(drums.kind, 1);
    EXPECT_EQ(drums.level, 0.82f);
    EXPECT_EQ(drums.send1, 0.04f);
    EXPECT_EQ(drums.send2, 0.05f);
    // With these four fields set back, the rest has to equal a plain Track. A further difference
    // added to the DRUMS defaults has to be undone here as well.
    drums.kind = 0;
    drums.level = 0.7f;
    drums.send1 = 0.12f;
    drums.send2 = 0.16f;
    Track plain;
    EXPECT_TRUE(sameBytes(&drums, &plain, sizeof(Track)));
}

TEST(EngineChange, WritesTheEngineStartAndClearsTheSoundIdentity) {
    struct Row {
        SynthKind kind;
        float p0, cutoff, release;
    };
    const Row rows[] = {
        {SynthKind::ANALOG, 0.667f, 4500, 0.22f}, {SynthKind::FM, 0.5f, 12000, 0.7f},
        {SynthKind::ORGAN, 0.5f, 9000, 0.12f},    {SynthKind::VOICE, 0.2f, 9000, 0.3f},
        {SynthKind::RIFT, 0.55f, 14500, 0.2f},    {SynthKind::SAMPLER, 0, 20000, 0.08f},
    };
    for (const Row& row : rows) {
        Track t;
        // The Track is filled with values that differ from the defaults first; on a fresh Track,
        // the checks for zero below would pass even if nothing had been reset.
        setName(t.presetName, "SOMETHING");
        t.pinCount = 2;
        t.ownPins = 1;
        t.pins[0] = 7;
        t.macroCount = 1;
        setName(t.macros[0].name, "GRIT");
        t.trim = 3;
        t.lfoDepth = 0.5f;
        t.scene = 4;
        t.level = 0.3f;
        // The call does its full reset even when the engine stays the same: a fresh Track is
        // already on ANALOG, and that row still expects the new start values. The registry's
        // engine setter differs and does nothing when the byte is unchanged.
        setSynthKind(t, row.kind);
        EXPECT_EQ(t.engine, static_cast<int>(row.kind));
        EXPECT_EQ(t.engineParams[0], row.p0);
        EXPECT_EQ(t.cutoff, row.cutoff);
        EXPECT_EQ(t.release, row.release);
        EXPECT_EQ(t.scene, 0);
        EXPECT_EQ(nameText(t.presetName), "");
        EXPECT_EQ(t.pinCount + t.ownPins + t.pins[0] + t.macroCount, 0);
        // Shows that the macros are rebuilt with their defaults instead of being zeroed.
        EXPECT_EQ(t.macros[0].targets[3].to, 1);
        EXPECT_EQ(t.trim, 0);
        EXPECT_EQ(t.lfoDepth, 0);
        EXPECT_EQ(t.level, 0.3f) << "the mix is not the engine's";
    }
}

TEST(EngineChange, IsRepeatableAndKeepsTheSample) {
    Track a, b;
    a.sampleHash[0] = 0xAB;
    b.sampleHash[0] = 0xAB;
    setSynthKind(a, SynthKind::TINE);
    setSynthKind(b, SynthKind::TINE);
    // A second call with the same engine must add nothing, so one call on the first Track has to
    // equal two on the second.
    setSynthKind(b, SynthKind::TINE);
    EXPECT_TRUE(sameBytes(&a, &b, sizeof(Track)));
    setSynthKind(a, SynthKind::SAMPLER);
    // The Sample stays attached while other engines are in use, so switching back to SAMPLER finds
    // it again.
    EXPECT_EQ(a.sampleHash[0], 0xAB);
    Track before = a;
    // Index 11 is no engine. The call is ignored as a whole, leaving no half-reset Track behind.
    setSynthKind(a, static_cast<SynthKind>(11));
    EXPECT_TRUE(sameBytes(&a, &before, sizeof(Track)));
}

TEST(SampleReference, AssignAndClear) {
    Track t;
    std::array<std::uint8_t, 32> hash{};
    hash.fill(0x5A);
    t.sampleMode = 1;
    // Root and tune are held to their ranges, 200 to 127 and -250 to -100, and the name is cleaned
    // like other name fields. The engine parameters go to the Sample's start values, while the
    // play mode is the user's and stays.
    assignSample(t, hash, "  kick one  ", 200, -250);
    EXPECT_EQ(t.sampleHash, hash);
    EXPECT_EQ(nameText(t.sampleName), "KICK ONE");
    EXPECT_EQ(t.sampleRoot, 127);
    EXPECT_EQ(t.sampleTune, -100);
    EXPECT_EQ(t.engineParams, (std::array<float, 4>{0, 0, 0.05f, 1}));
    EXPECT_EQ(t.sampleMode, 1);
    // NaN compares false with both bounds, so an ordinary clamp can let it through; it has to be
    // turned into 0 separately.
    assignSample(t, hash, "X", -5, std::nanf(""));
    EXPECT_EQ(t.sampleRoot, 0);
    EXPECT_EQ(t.sampleTune, 0) << "a NaN tune must not reach the Track";

    // Clearing takes root and tune back to 60 and 0 together with the hash and the name, but
    // leaves the play mode alone.
    clearSample(t);
    EXPECT_EQ(t.sampleHash, (std::array<std::uint8_t, 32>{}));
    EXPECT_EQ(nameText(t.sampleName), "");
    EXPECT_EQ(t.sampleRoot, 60);
    EXPECT_EQ(t.sampleTune, 0);
    EXPECT_EQ(t.sampleMode, 1);
}

TEST(TrackContent, NotesAndLanesCountEmptyPatternsDoNot) {
    auto p = std::make_unique<Project>();
    p->patternCount = 1;
    p->patterns[0].track = 2;
    p->clipCount = 1;
    p->clips[0].track = 2;
    // A Pattern and a Clip exist on the Track, but neither holds a note. Track indexes outside the
    // array answer false instead of reading past it.
    EXPECT_FALSE(trackHasContent(*p, 2));
    EXPECT_FALSE(trackHasContent(*p, -1));
    EXPECT_FALSE(trackHasContent(*p, 16));
    // A lane counts as soon as it has a target, even though no point has been added to it.
    p->lanes[laneIndex(2, 5)].target = 3;
    EXPECT_TRUE(trackHasContent(*p, 2));
    // Takes the lane away again, so that the next answer rests on the note alone.
    p->lanes[laneIndex(2, 5)].target = 0;
    p->noteCount = 1;
    p->notes[0].track = 2;
    EXPECT_TRUE(trackHasContent(*p, 2));
    EXPECT_FALSE(trackHasContent(*p, 3));
}

}  // namespace project_test
}  // namespace kelvo
