// Building Projects from spec documents: every section lands where it belongs, the result is in
// canonical order and passes validation, and the Preset resolver can be replaced.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "audio/sample.h"
#include "files/json.h"
#include "files/spec_build.h"
#include "files/spec_error.h"
#include "model/arena.h"
#include "model/canonical.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/targets.h"
#include "model/validate.h"
#include "sound/factory_presets.h"
#include "sound/macros.h"
#include "sound/new_song.h"
#include "sound/pins.h"
#include "sound/sendfx.h"

namespace kelvo {
namespace spec_build_test {

// Feeds spec documents through the JSON parser and the spec builder, then checks the resulting
// Project field by field. buildText is the way in for nearly every test, and kRichSpec is one
// large document that three tests share, each reading different sections of the result. The
// helpers look up Notes and bus targets and check canonical order and validity, which the builder
// leaves to its caller to validate. The smaller tests pin down single rules: the order in which
// keys apply, defaults, limits, refusals and the replaceable Preset resolver.
std::unique_ptr<Project> buildText(const std::string& text) { return spec::build(json::parse(text)); }

// The state the builder starts from: a new song without its arrangement and with the full number
// of tracks. canonical runs last, after the edits, because the result is compared byte by byte
// with built Projects.
std::unique_ptr<Project> startingProject() {
    std::unique_ptr<Project> p = makeProject();
    clearArrangement(*p);
    p->trackCount = kMaxTracks;
    canonical(*p);
    return p;
}

// Puts a copy into canonical order and compares it with the original: equal bytes mean the
// original was in that order already. The project under test stays unchanged, so callers can go on
// reading it.
void expectCanonicalAndValid(const Project& project) {
    auto copy = std::make_unique<Project>(project);
    canonical(*copy);
    EXPECT_TRUE(sameBytes(*copy, project)) << "not in canonical order";
    std::string message;
    EXPECT_TRUE(validateProject(project, message)) << message;
}

// Lanes store a target as its number plus one, which leaves 0 for a lane without a target, hence t
// + 1. An unknown name gives -1 rather than 0, so a misspelt name is not taken for an empty
// target.
int busTargetCode(const char* name) {
    for (int t = automation::kFirstMasterTarget; t <= automation::kLastBusTarget; ++t)
        if (const char* n = automation::targetName(t); n && std::strcmp(n, name) == 0) return t + 1;
    return -1;
}

// Searches only the stored range of one Pattern, as slots and steps repeat across Patterns. The
// slot is the Note's place within its step on a melodic track and the pad on a Drums track. The
// pointer leads into p.notes, so it is good only while the Project lives and its notes stay put.
const Note* noteAt(const Project& p, int track, int id, int step, int slot) {
    Range r = patternNotes(p, track, id);
    for (int i = r.first; i < r.second; ++i)
        if (p.notes[i].step == step && p.notes[i].slot == slot) return &p.notes[i].note;
    return nullptr;
}

// The same digits stand in kRichSpec, where a raw string cannot refer to this constant; change
// both together. The mixed case at the end has the parser read capital and small letters.
constexpr const char* kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF";

// The expectations lean on totals and positions in this document, such as 9 notes, 4 Patterns and
// a track's second Clip, so an added entry can shift checks in several tests.
constexpr const char* kRichSpec = R"({
  "name": "Rich Song",
  "project": {"bpm": 128, "fx1_type": "hall", "fx1_preset": "cathedral", "fx1_hall_decay": 0.5,
              "key_root": "c", "track_count": 6},
  "tracks": [
    {"index": 4, "kind": "drums", "name": "  perc  "},
    {"index": 1, "preset": "glass", "params": {"cutoff": 700, "drive": 0.3, "filter_type": "lowpass", "level": true}},
    {"index": 2, "engine_defaults": "FM", "name": "keys",
     "macros": [{"name": "distance", "value": 0.2, "targets": [{"key": "cutoff", "amount": 1}]},
                {"name": "tilt", "polarity": "bi", "targets": []}],
     "params": {"distance": 0.4, "tilt": -0.5},
     "sample": {"hash": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF", "name": "vox"},
     "preset_name": "my keys",
     "pins": ["cutoff", "distance"]},
    {"index": 3, "engine_defaults": "ANALOG", "preset_name": "glass"},
    {"index": 5, "origin": 9},
    {"index": 5, "name": "twice"}
  ],
  "pads": [{"track": 4, "index": 2, "params": {"pad_pitch": 3}}, {"index": 1, "params": {"pad_level": 0.5}}],
  "patterns": [
    {"track": 2, "length": 8, "notes": [
      [0, 60, 100],
      [0, 64, 90, 96, -3, 3, 4],
      {"step": 1, "pitch": 67, "velocity": 80, "length": 300, "nudge": 5, "slide": true, "accent": true,
       "ratchet": 3, "chance": 1, "locks": [{"target": "cutoff", "value": 1000}, {"target": "distance", "value01": 0.25}]},
      {"step": 2, "pitch": 48, "slot": 5},
      {"step": 2, "pitch": 50},
      {"step": 20, "pitch": 72, "locks": [{"target": "PITCH", "value": -24}, {"target": "tilt", "value": 0.5}]}
    ],
     "locks": [[0, "RESONANCE", 1.5], {"step": 0, "pitch": 64, "target": "resonance", "value01": 0.25},
               {"step": 20, "target": "pitch", "value": 24}]},
    {"track": 2, "notes": [[0, 62, 100]]},
    {"track": 2, "id": 7, "length": 4},
    {"track": 4, "id": 3, "notes": [{"step": 0, "pad": 3, "locks": [{"target": "DECAY", "value": 0.5}]},
                                    {"step": 0, "pad": 3, "velocity": 64},
                                    [1, 2, 100]]}
  ],
  "clips": [
    {"track": 2, "at": 0, "pattern": 0},
    {"track": 2, "at": 8, "pattern": 1, "length": 32, "offset": 2, "repeats": true},
    {"track": 2, "at": 64, "pattern": 7},
    {"track": 4, "at": 0, "pattern": 3}
  ],
  "lanes": [
    {"track": 2, "lane": 1, "target": "tilt", "points": [[0, 0], [0.5, 1], [4, null], [4, 0.25], [4, 0.5], [8, 0.5]]},
    {"track": 2, "lane": 2, "target": "macro_9", "enabled": false, "points": []},
    {"track": 1, "lane": 0, "target": 4, "points": [[2, 0.5]]},
    {"bus": "ii", "lane": 3, "target": "delay_time", "points": [[0, 0.5]]},
    {"bus": "I", "lane": 0, "target": "delay_feedback", "points": [[16, 1]]},
    {"bus": "MASTER", "lane": 7, "target": "COMP_AMOUNT", "points": []}
  ],
  "master": [{"lane": 0, "target": "crush", "points": [[4, 0.75]]}, {"lane": 11, "target": 0, "points": []}],
  "markers": [{"at": 64, "name": " outro "}, {"at": 0, "name": "Intro"}, {"at": 32}],
  "buses": [{"bus": "i", "pins": ["fx1_return"]}, {"bus": "II"}, {"bus": "MASTER", "pins": null}],
  "clip_offset": 3
})";

TEST(SpecBuild, EmptyObjectIsTheStartingProject) {
    auto built = buildText("{}");
    auto expected = startingProject();
    EXPECT_TRUE(sameBytes(*built, *expected));
    EXPECT_EQ(built->trackCount, 16);
    EXPECT_EQ(built->patternCount, 0);
    EXPECT_EQ(built->clipCount, 0);
    EXPECT_EQ(built->markerCount, 0);
    // A clip_offset on its own changes nothing in the Project.
    EXPECT_TRUE(sameBytes(*buildText(R"({"clip_offset": 12})"), *expected));
    expectCanonicalAndValid(*built);
}

TEST(SpecBuild, RichSpecSongSettingsAndTracks) {
    auto p = buildText(kRichSpec);
    expectCanonicalAndValid(*p);

    EXPECT_EQ(projectNameText(*p), "Rich Song");
    EXPECT_EQ(p->bpm, 128);
    EXPECT_EQ(p->trackCount, 6);
    EXPECT_EQ(p->keyRoot, 2);  // C, after AUTO and OFF
    EXPECT_EQ(sendfx::typeOf(*p, 0), FxType::HALL);
    EXPECT_EQ(sendfx::presetOf(*p, 0), 5);    // CATHEDRAL, loaded after the type changed
    EXPECT_EQ(p->sends[0].hall.decay, 0.5f);  // a later member changes the loaded preset

    const Track& perc = p->tracks[4];
    EXPECT_EQ(perc.kind, 1);
    // The spec says "  perc  ": names are trimmed and put in capitals.
    EXPECT_EQ(nameText(perc.name), "PERC");
    EXPECT_EQ(perc.drumPitch[2], 3);

    const Track& glass = p->tracks[1];
    EXPECT_EQ(nameText(glass.presetName), "GLASS");
    // The spec sets no engine parameter here, so 0.8 shows that the Preset's sound was loaded. Its
    // params then change single values on top of it.
    EXPECT_EQ(glass.engineParams[0], 0.8f);
    EXPECT_EQ(glass.cutoff, 700);
    EXPECT_EQ(glass.drive, 0.3f);    // "drive" reaches insert_drive
    EXPECT_EQ(glass.filterType, 1);  // LOWPASS
    // The JSON value true is read as the number 1.
    EXPECT_EQ(glass.level, 1);
    // Loading a Preset sets presetName and leaves the track's own name alone.
    EXPECT_EQ(nameText(glass.name), nameText(makeProject()->tracks[1].name));

    const Track& keys = p->tracks[2];
    EXPECT_EQ(keys.engine, static_cast<int>(SynthKind::FM));
    EXPECT_EQ(nameText(keys.name), "KEYS");
    ASSERT_EQ(keys.macroCount, 2);
    EXPECT_EQ(macros::name(keys, 0), "DISTANCE");
    // The macros section gives 0.2, then params reaches the same Macro by its name and sets 0.4.
    // This needs the Macros to exist before params is read.
    EXPECT_EQ(keys.macros[0].value, 0.4f);
    EXPECT_EQ(keys.macros[1].bipolar, 1);
    // A negative value fits because polarity "bi" made this Macro bipolar.
    EXPECT_EQ(keys.macros[1].value, -0.5f);
    sample::Hash hash{};
    ASSERT_TRUE(sample::parseHex(kHash, hash));
    EXPECT_EQ(keys.sampleHash, hash);
    EXPECT_EQ(nameText(keys.sampleName), "VOX");
    EXPECT_EQ(nameText(keys.presetName), "MY KEYS");
    // A parameter is pinned under its lower-case key, a Macro under its name in capitals, whatever
    // the case in the spec.
    EXPECT_EQ(pins::keys(keys), (pins::Keys{"cutoff", "DISTANCE"}));

    // preset_name without pins brings the named factory Preset's Pins.
    EXPECT_EQ(pins::keys(p->tracks[3]), (pins::Keys{"engine1", "engine2", "cutoff", "resonance", "decay", "release"}));

    // Two entries of one index apply one on top of the other.
    EXPECT_EQ(p->tracks[5].origin, 9);
    EXPECT_EQ(nameText(p->tracks[5].name), "TWICE");

    // A Pad entry without a track goes to the lowest Drums slot.
    EXPECT_EQ(p->tracks[0].drumLevel[1], 0.5f);
}

TEST(SpecBuild, RichSpecPatternsNotesAndLocks) {
    auto p = buildText(kRichSpec);
    // Track 2 has ids 0, 1 and 7, and track 4 has id 3.
    ASSERT_EQ(p->patternCount, 4);
    EXPECT_EQ(patternLength(*p, 2, 0), 8);
    EXPECT_EQ(patternLength(*p, 2, 1), 16);  // the next free id, the default length
    EXPECT_EQ(patternLength(*p, 2, 7), 4);
    EXPECT_EQ(patternLength(*p, 4, 3), 16);

    const Note* a = noteAt(*p, 2, 0, 0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->pitch, 60);
    EXPECT_EQ(a->velocity, 100);
    // The array stops after the velocity, so the length is the default of 192.
    EXPECT_EQ(a->length, 192);
    EXPECT_EQ(a->flags, 0);
    // The pattern-level array Lock is clamped to 1 and goes onto every note of the step.
    EXPECT_EQ(a->locks[0].target, 6);  // RESONANCE is target 5
    // Lock values are stored as 0..65535 across the target's range, so the clamped 1 becomes the
    // top value.
    EXPECT_EQ(a->locks[0].value, 65535);

    const Note* b = noteAt(*p, 2, 0, 0, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->pitch, 64);
    EXPECT_EQ(b->length, 96);
    EXPECT_EQ(b->nudge, -3);
    // The flags byte holds Slide in bit 0, Accent in bit 1, the hits minus one in bits 2 and 3,
    // and Chance from bit 4 up. The array's sixth number, 3, fills the low bits and its seventh,
    // 4, is the Chance.
    EXPECT_EQ(b->flags, 3 | (4 << 4));
    // The second Lock names pitch 64, so only this Note takes it: 0.25 * 65535 = 16383.75, rounded
    // to 16384. The Note at pitch 60 keeps 65535.
    EXPECT_EQ(b->locks[0].value, 16384);  // the filtered Lock overwrote the first one's value
    // A Lock on a target the Note already has replaces the value in place and does not take a
    // second entry.
    EXPECT_EQ(b->locks[1].target, 0);

    const Note* c = noteAt(*p, 2, 0, 1, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->velocity, 80);
    EXPECT_EQ(c->length, 300);
    EXPECT_EQ(c->nudge, 5);
    // Slide 1 + Accent 2 + (3 - 1) << 2 for the hits gives 0x0b, and Chance 1 << 4 adds 0x10.
    EXPECT_EQ(c->flags, 0x1b);         // Slide, Accent, three hits, Chance 1
    EXPECT_EQ(c->locks[0].target, 5);  // CUTOFF
    // The allowed difference is one step of the 16-bit value, which covers the rounding when it
    // was stored.
    EXPECT_NEAR(c->locks[0].value / 65535.0, param::toNormalized(*param::find("cutoff"), 1000), 1.0 / 65535);
    EXPECT_EQ(c->locks[1].target, 177);  // the track's first Macro, by its name
    EXPECT_EQ(c->locks[1].value, 16384);

    ASSERT_NE(noteAt(*p, 2, 0, 2, 5), nullptr);
    EXPECT_EQ(noteAt(*p, 2, 0, 2, 5)->pitch, 48);
    ASSERT_NE(noteAt(*p, 2, 0, 2, 0), nullptr);  // an explicit slot leaves slot 0 free
    EXPECT_EQ(noteAt(*p, 2, 0, 2, 0)->pitch, 50);

    // A note beyond the Pattern's length is kept.
    const Note* far = noteAt(*p, 2, 0, 20, 0);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->locks[0].target, 12);    // PITCH
    EXPECT_EQ(far->locks[0].value, 65535);  // -24, then overwritten with 24 at pattern level
    EXPECT_EQ(far->locks[1].target, 178);   // the bipolar Macro TILT
    // (0.5 + 1) / 2 = 0.75, and 0.75 * 65535 = 49151.25, stored as 49151.
    EXPECT_EQ(far->locks[1].value, 49151);  // 0.5 on a bipolar Macro is 0.75 of its travel

    // Drums: a pad note replaces the one in its slot, Locks included.
    const Note* hit = noteAt(*p, 4, 3, 0, 3);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->velocity, 64);
    EXPECT_EQ(hit->locks[0].target, 0);
    // In an array note on a Drums track the second number is the pad, so [1, 2, 100] lands in slot
    // 2.
    ASSERT_NE(noteAt(*p, 4, 3, 1, 2), nullptr);
    // Track 2 has six notes in Pattern 0 and one in Pattern 1; track 4 has two, as the repeated
    // pad hit counts once.
    EXPECT_EQ(p->noteCount, 9);
}

TEST(SpecBuild, RichSpecClipsLanesMarkersAndBuses) {
    auto p = buildText(kRichSpec);
    ASSERT_EQ(p->clipCount, 4);
    // trackClips gives the track's range in the shared clip array, so positions are counted from
    // its first element.
    const Clip& second = p->clips[trackClips(*p, 2).first + 1];
    EXPECT_EQ(second.start, 8u);
    EXPECT_EQ(second.pattern, 1);
    EXPECT_EQ(second.length, 32u);
    EXPECT_EQ(second.offset, 2);
    EXPECT_EQ(second.repeats, 1);
    const Clip& third = p->clips[trackClips(*p, 2).first + 2];
    // The spec gives this Clip no length, and Pattern 7 is 4 steps long.
    EXPECT_EQ(third.length, 4u);  // one pass of its Pattern
    EXPECT_EQ(third.repeats, 0);

    const AutomationLane& tilt = p->lanes[laneIndex(2, 1)];
    EXPECT_TRUE(tilt.enabled);
    EXPECT_EQ(tilt.target, 178);
    Range r = lanePoints(*p, laneIndex(2, 1));
    // Six points are listed. At Step 4 the null and the 0.5 stay and the 0.25 between them goes,
    // which leaves five.
    ASSERT_EQ(r.second - r.first, 5);  // of the three points at Step 4, the first and the last
    // Point times count sixteenths of a Step, so Step 0.5 is stored as 8.
    EXPECT_EQ(p->lanePoints[r.first + 1].time, 8u);
    EXPECT_EQ(p->lanePoints[r.first + 1].value, 65535);
    // A null value in the spec sets bit 0 of the point's flags.
    EXPECT_EQ(p->lanePoints[r.first + 2].flags & 1, 1);
    // This is the last point at Step 4: 0.5 * 65535 = 32767.5, rounded up to 32768.
    EXPECT_EQ(p->lanePoints[r.first + 3].value, 32768);

    const AutomationLane& macro9 = p->lanes[laneIndex(2, 2)];
    EXPECT_FALSE(macro9.enabled);
    EXPECT_EQ(macro9.target, 185);                   // MACRO_9 even though the track has two Macros
    EXPECT_EQ(p->lanes[laneIndex(1, 0)].target, 5);  // a number: CUTOFF is 4
    // The spec says only "delay_time"; the lane's bus decides the prefix, FX2 for II and FX1 for
    // I.
    EXPECT_EQ(p->lanes[laneIndex(kBusLaneOwnerII, 3)].target, busTargetCode("FX2_DELAY_TIME"));
    EXPECT_EQ(p->lanes[laneIndex(kBusLaneOwnerI, 0)].target, busTargetCode("FX1_DELAY_FEEDBACK"));
    EXPECT_EQ(p->lanes[laneIndex(kMasterLaneOwner, 7)].target, busTargetCode("COMP_AMOUNT"));
    // A lane without points is still enabled unless the spec says otherwise.
    EXPECT_TRUE(p->lanes[laneIndex(kMasterLaneOwner, 7)].enabled);
    EXPECT_EQ(p->lanes[kPerformanceLaneFirst].target, 12);  // CRUSH is effect 11
    // The spec's target 0 is stored as 1 and so stays distinct from a lane without a target.
    EXPECT_EQ(p->lanes[kPerformanceLaneFirst + 11].target, 1);

    // The spec lists the markers at 64, 0 and 32; they come out sorted by position, and the one
    // without a name has an empty text.
    ASSERT_EQ(p->markerCount, 3);
    EXPECT_EQ(p->markers[0].at, 0u);
    EXPECT_EQ(nameText(p->markers[0].name), "INTRO");
    EXPECT_EQ(nameText(p->markers[1].name), "");
    EXPECT_EQ(nameText(p->markers[2].name), "OUTRO");

    EXPECT_EQ(pins::busKeys(*p, 0), (pins::Keys{"fx1_return"}));
    // Leaving pins out, as for II, and giving null, as for MASTER, both end with no Pins of the
    // bus's own.
    EXPECT_EQ(p->busPins[1].ownPins, 0);
    EXPECT_EQ(p->busPins[2].ownPins, 0);
}

TEST(SpecBuild, BusLaneTakesAnyFullBusTargetName) {
    // The builder accepts the other bus's full name; the caller's validation then refuses it.
    auto p = buildText(R"({"lanes": [{"bus": "I", "lane": 0, "target": "FX2_DELAY_TIME", "points": [[16, 1]]}]})");
    EXPECT_EQ(p->lanes[laneIndex(kBusLaneOwnerI, 0)].target, busTargetCode("FX2_DELAY_TIME"));
    std::string message;
    // The build itself succeeded, so a caller that accepts specs has to run validateProject on the
    // result.
    EXPECT_FALSE(validateProject(*p, message));
}

TEST(SpecBuild, TrackLaneTargetNames) {
    auto p = buildText(R"({"lanes": [{"track": 3, "lane": 0, "target": "lowpass", "points": []},
                                      {"track": 3, "lane": 1, "target": null, "points": [[0, 0.5]]}]})");
    // Among lane targets "lowpass" is a target of its own, stored as 29 + 1. In a track's params
    // the same word is a choice of filter_type.
    EXPECT_EQ(p->lanes[laneIndex(3, 0)].target, 30);  // the track target LOWPASS is 29
    EXPECT_TRUE(p->lanes[laneIndex(3, 0)].enabled);
    EXPECT_EQ(p->lanes[laneIndex(3, 1)].target, 0);
    // The point is kept although the lane has no target.
    EXPECT_EQ(lanePoints(*p, laneIndex(3, 1)).second - lanePoints(*p, laneIndex(3, 1)).first, 1);
}

TEST(SpecBuild, KeyOrderInsideTheDocumentDoesNotMatter) {
    // Sections are read in a fixed order, so clips listed before their patterns still find them.
    auto p = buildText(
        R"({"clips": [{"track": 1, "at": 0, "pattern": 0}], "patterns": [{"track": 1, "notes": [[0, 60, 100]]}],
                         "name": "A", "name": "B"})");
    EXPECT_EQ(p->clipCount, 1);
    // Of two members with the same key, the first one counts.
    EXPECT_EQ(projectNameText(*p), "A");
    expectCanonicalAndValid(*p);
}

TEST(SpecBuild, TrackKeysApplyInTheirFixedOrder) {
    // kind wipes the preset-free sound; preset comes after engine_defaults; params after preset.
    auto p = buildText(R"({"tracks": [{"params": {"cutoff": 900}, "preset": "GLASS", "engine_defaults": "FM",
                                       "kind": "MELODIC", "index": 6}]})");
    const Track& t = p->tracks[6];
    // engine_defaults sets FM first and GLASS then replaces it. In the other order the track would
    // end up as FM.
    EXPECT_EQ(t.engine, static_cast<int>(SynthKind::ANALOG));  // GLASS's engine
    EXPECT_EQ(t.cutoff, 900);
    EXPECT_EQ(nameText(t.presetName), "GLASS");
    EXPECT_EQ(nameText(t.name), nameText(makeProject()->tracks[6].name));

    auto drums = buildText(R"({"tracks": [{"index": 7, "kind": 1}]})");
    Track expected = defaultTrack(TrackKind::DRUMS);
    // A change of kind keeps the track's name, so the name is copied over before the whole structs
    // are compared.
    expected.name = drums->tracks[7].name;
    EXPECT_EQ(std::memcmp(&drums->tracks[7], &expected, sizeof(Track)), 0);

    // A kind no Project allows builds; validation refuses it.
    auto seven = buildText(R"({"tracks": [{"index": 7, "kind": 7}]})");
    EXPECT_EQ(seven->tracks[7].kind, 7);
    std::string message;
    EXPECT_FALSE(validateProject(*seven, message));
}

TEST(SpecBuild, PresetNamePinsAndNullPins) {
    auto p =
        buildText(R"({"tracks": [{"index": 3, "engine_defaults": "ANALOG", "preset_name": "GLASS", "pins": null}]})");
    // Without "pins" the name GLASS would bring that Preset's Pins. An explicit null wins over
    // them, and the track falls back to the defaults of its kind.
    EXPECT_EQ(p->tracks[3].ownPins, 0);
    EXPECT_EQ(pins::keys(p->tracks[3]), pins::defaultKeys(TrackKind::MELODIC));
}

TEST(SpecBuild, SampleNullClearsIt) {
    // Both entries address track 2 and apply in turn, so the null meets a hash that has already
    // been set.
    const std::string spec = std::string(R"({"tracks": [{"index": 2, "sample": {"hash": ")") + kHash +
                             R"("}}, {"index": 2, "sample": null}]})";
    auto p = buildText(spec);
    EXPECT_TRUE(sample::isZero(p->tracks[2].sampleHash));
    EXPECT_EQ(nameText(p->tracks[2].sampleName), "");
}

TEST(SpecBuild, V5Base) {
    auto p = buildText(R"({"base": "v5"})");
    auto start = startingProject();
    EXPECT_EQ(p->master, 0.72f);
    EXPECT_EQ(p->compAmount, 0);
    EXPECT_EQ(p->saturation, 0);
    EXPECT_EQ(p->sends[0].ret, 1.0f);
    EXPECT_EQ(p->sends[1].hall.decay, 0.55f);
    EXPECT_EQ(p->sends[0].delay.sync, 0);
    // The v5 base changes settings of the sends but leaves the effect type of the starting
    // Project.
    EXPECT_EQ(p->sends[0].type, start->sends[0].type);
    EXPECT_EQ(p->tracks[0].send2, 0.1f);
    EXPECT_EQ(nameText(p->tracks[1].presetName), "FOUNDATION");
    EXPECT_EQ(p->tracks[1].cutoff, 650);
    EXPECT_EQ(p->tracks[1].level, 0.64f);
    EXPECT_EQ(p->tracks[1].polyphony, 1);
    EXPECT_EQ(p->tracks[1].trim, 0);  // FOUNDATION's trim 9 gives way to the base's 0
    EXPECT_EQ(p->tracks[2].level, 0.4f);
    EXPECT_EQ(p->tracks[3].level, 0.44f);
    for (int t = 4; t < kMaxTracks; ++t) {
        // Tracks 4 to 15 are plain default-constructed Tracks that keep only the starting
        // Project's name. The check on whole structs catches any other value the base might leave
        // there.
        Track expected{};
        expected.name = start->tracks[t].name;
        EXPECT_EQ(std::memcmp(&p->tracks[t], &expected, sizeof(Track)), 0) << t;
    }
    expectCanonicalAndValid(*p);

    // v5_slot copies a track of the v5 base; engine_defaults brings the v5 extras.
    auto slot =
        buildText(R"({"base": "v5", "tracks": [{"index": 9, "v5_slot": 1}, {"index": 10, "engine_defaults": "ANALOG"},
                                                       {"index": 11, "engine_defaults": "TINE"}]})");
    Track expected = p->tracks[1];
    // v5_slot copies the sound but not the name: track 9 keeps the one it started with.
    expected.name = start->tracks[9].name;
    EXPECT_EQ(std::memcmp(&slot->tracks[9], &expected, sizeof(Track)), 0);
    EXPECT_EQ(slot->tracks[10].cutoff, 9000);
    EXPECT_EQ(slot->tracks[10].sustain, 0.65f);
    EXPECT_EQ(slot->tracks[10].engineParams[0], 0.667f);
    // The TINE track keeps the sustain that setSynthKind gives it, so the 0.65 checked on the
    // ANALOG track does not apply to every engine.
    Track tine{};
    setSynthKind(tine, SynthKind::TINE);
    EXPECT_EQ(slot->tracks[11].sustain, tine.sustain);
}

TEST(SpecBuild, PatternIdsFillGapsAndLimitsHold) {
    // The first entry claims id 1, so the two without an id get 0 and 2, the lowest free ones. The
    // Clips refer to all three.
    auto p = buildText(R"({"patterns": [{"track": 3, "id": 1}, {"track": 3}, {"track": 3}],
                         "clips": [{"track": 3, "at": 0, "pattern": 0}, {"track": 3, "at": 16, "pattern": 1},
                                   {"track": 3, "at": 32, "pattern": 2}]})");
    EXPECT_EQ(p->patternCount, 3);
    EXPECT_EQ(patternIndex(*p, 3, 2), 2);

    // 257 Patterns: the arena's limit.
    json::Json spec = json::Json::object();
    json::Json patterns = json::Json::array();
    for (int i = 0; i < 257; ++i) {
        json::Json entry = json::Json::object();
        // 257 entries over 16 tracks give track 0 seventeen Patterns and the others sixteen, so it
        // is the total for the Project that runs out, at the last entry.
        entry.set("track", i % 16);
        patterns.append(entry);
    }
    spec.set("patterns", patterns);
    try {
        spec::build(spec);
        // FAIL records the failure and returns from the test, so reaching it means that build did
        // not throw.
        FAIL();
    } catch (const spec::Error& e) {
        EXPECT_STREQ(e.what(), "Too many Patterns");
        EXPECT_EQ(e.hint, "A Project holds 256");
    }
}

TEST(SpecBuild, NoteAndLockValues) {
    auto p = buildText(R"({"patterns": [
        {"track": 1, "notes": [{"step": 0, "pitch": 60, "velocity": 20, "locks": [{"target": "CUTOFF", "value01": 0.5}]},
                               {"step": 0, "pitch": 60, "chance": 16, "locks": [{"target": "PITCH", "value": -24}]},
                               [1, 62, 100, 192, 0, 15, 1], [2, 62, 100, 192, 0, 0, 16]]},
        {"track": 0, "notes": [{"step": 0, "pad": 2, "locks": [{"target": "DECAY", "value": 0.5},
                                                               {"target": "PITCH", "value": 0}]}]}],
      "clips": [{"track": 1, "at": 0, "pattern": 0}, {"track": 0, "at": 0, "pattern": 0}]})");
    // The second note of the same pitch replaces the first, Locks included.
    const Note* same = noteAt(*p, 1, 0, 0, 0);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(noteAt(*p, 1, 0, 0, 1), nullptr);
    // The replacing note gives no velocity and gets the default of 100, not the 20 of the note it
    // replaces.
    EXPECT_EQ(same->velocity, 100);
    EXPECT_EQ(same->flags, 0);  // Chance 16 is stored as 0
    EXPECT_EQ(same->locks[0].target, 12);
    // PITCH runs from -24 to 24, so -24 is stored as 0. The Lock still counts as set, because its
    // target is not 0.
    EXPECT_EQ(same->locks[0].value, 0);
    EXPECT_EQ(same->locks[1].target, 0);
    EXPECT_EQ(noteAt(*p, 1, 0, 1, 0)->flags, 15 | (1 << 4));  // Slide, Accent, four hits, Chance 1
    // Chance 16 in array form ends as 0, as it does in object form.
    EXPECT_EQ(noteAt(*p, 1, 0, 2, 0)->flags, 0);
    const Note* hit = noteAt(*p, 0, 0, 0, 2);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->locks[0].target, 18);  // a hit's DECAY in 0..1
    EXPECT_EQ(hit->locks[0].value, 32768);
    EXPECT_EQ(hit->locks[1].value, 32768);  // PITCH 0 is the middle of -24..24
}

TEST(SpecBuild, LocksAtTheirLimit) {
    std::string locks;
    // Nine different targets are needed: a repeated one would overwrite its earlier Lock and never
    // reach the limit of eight.
    const char* targets[] = {"CUTOFF", "RESONANCE", "LEVEL", "PAN", "SEND_1", "SEND_2", "DRIVE", "WIDTH", "GLIDE"};
    for (int i = 0; i < 9; ++i)
        locks += std::string(i ? "," : "") + R"({"target": ")" + targets[i] + R"(", "value01": 0.5})";
    const std::string spec = R"({"patterns": [{"track": 1, "notes": [{"step": 0, "pitch": 60, "locks": [)" + locks +
                             R"(]}]}], "clips": [{"track": 1, "at": 0, "pattern": 0}]})";
    try {
        buildText(spec);
        FAIL();
    } catch (const spec::Error& e) {
        EXPECT_STREQ(e.what(), "At most eight Locks per Note");
    }
}

TEST(SpecBuild, ResolverCanBeReplaced) {
    preset::Preset mine;
    mine.name = "MY SOUND";
    mine.engine = SynthKind::FM;
    // presetResolver returns a reference to the resolver in use, so this keeps a copy to put back.
    // The lambda refers to the local mine and must not stay installed after this test returns, as
    // later builds would call it.
    spec::PresetResolver saved = spec::presetResolver();
    spec::presetResolver() = [&](const std::string& name) -> const preset::Preset* {
        // The resolver receives the name as the spec spells it, here in small letters. The track's
        // presetName then comes from the Preset itself, "MY SOUND".
        if (name == "my sound") return &mine;
        return preset::findFactory(name);
    };
    // Track 3 asks for a factory Preset, which the replacement finds by handing the name on to
    // findFactory.
    auto p = buildText(R"({"tracks": [{"index": 2, "preset": "my sound"}, {"index": 3, "preset": "glass"}]})");
    spec::presetResolver() = saved;
    EXPECT_EQ(nameText(p->tracks[2].presetName), "MY SOUND");
    EXPECT_EQ(p->tracks[2].engine, static_cast<int>(SynthKind::FM));
    EXPECT_EQ(nameText(p->tracks[3].presetName), "GLASS");

    // The default resolver knows factory Presets only.
    try {
        // The saved resolver is back in place, so the name that worked above is now refused.
        buildText(R"({"tracks": [{"index": 2, "preset": "my sound"}]})");
        FAIL();
    } catch (const spec::Error& e) {
        EXPECT_EQ(e.code, "unknown_preset");
    }
}

TEST(SpecBuild, RefusalLeavesNoTrace) {
    // A refused build throws; the next build of the same document starts from scratch.
    EXPECT_THROW(buildText(R"({"name": "X", "markers": [{"at": 1}, {"at": 1}]})"), spec::Error);
    auto p = buildText(R"({"markers": [{"at": 1}]})");
    EXPECT_EQ(p->markerCount, 1);
    // The second document has no name, so the starting Project's name has to appear.
    EXPECT_EQ(projectNameText(*p), projectNameText(*startingProject()));
}

}  // namespace spec_build_test
}  // namespace kelvo
