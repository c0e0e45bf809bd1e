// Preset vocabularies, normalisation, capture, application to a Track and comparison.
#include "sound/preset.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "model/defaults.h"
#include "model/names.h"
#include "sound/pins.h"
#include "sound/preset_fixtures.h"
#include "sound/preset_text.h"
#include "sound/preset_vocab.h"

namespace kelvo::preset {
namespace preset_test {

// The result of parse is expected to be normalised already; the idempotence test below checks this
// by normalising once more.
Preset parsed(const char* text) {
    Preset p;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(parse(text, p, warnings, error)) << error;
    return p;
}

// Has no targets yet. A caller that fills some in must set targetCount as well, or they are
// ignored.
Macro macroNamed(const char* name, bool bipolar = false) {
    Macro m{};
    setName(m.name, name);
    m.bipolar = bipolar ? 1 : 0;
    return m;
}

// The key must name a known parameter, because the lookup result is used directly. Pad 0 is also
// what a track-wide parameter needs; another Pad on such a row makes normalize drop the target.
MacroTarget targetOn(const char* key, float amount, int pad = 0) {
    MacroTarget t{};
    t.param = param::find(key)->id;
    t.pad = static_cast<std::uint8_t>(pad);
    t.amount = amount;
    return t;
}

// 0.0f and -0.0f compare equal as floats, so telling them apart takes the bit pattern. memcpy
// reads it without breaking the aliasing rules.
std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::vector<std::string> wordsOf(Words words) { return {words.begin(), words.end()}; }

TEST(PresetVocab, RolesAndFamilies) {
    EXPECT_STREQ(roleName(static_cast<Role>(9)), "FX");
    EXPECT_STREQ(roleName(Role::BASS), "BASS");
    // A role number past the known ones is treated as FX and does not index outside the tables.
    EXPECT_EQ(wordsOf(families(static_cast<Role>(200))), wordsOf(families(Role::FX)));
    EXPECT_EQ(familyIndex(static_cast<Role>(12), "ZAP"), 6);
    // The lookup is exact and case-sensitive. Lower-case input works in normalize because that
    // upper-cases the family first, turning " mono " into MONO.
    EXPECT_EQ(familyIndex(Role::PAD, "warm"), -1);
    EXPECT_EQ(familyIndex(Role::LEAD, ""), -1);
    EXPECT_EQ(familyIndex(Role::PERC, "KIT"), 0);
    EXPECT_EQ(familyIndex(Role::BASS, "KIT"), -1);
    EXPECT_EQ(familyIndex(Role::BASS, "PLUCK"), 4);
    EXPECT_EQ(characterTags().size(), 18u);
    EXPECT_EQ(styles().size(), 10u);
    EXPECT_EQ(characterTags().back(), "LOFI");
    EXPECT_EQ(styles().front(), "HOUSE");

    Role role = Role::PAD;
    EXPECT_TRUE(parseRole("\tkeys\n", role));
    EXPECT_EQ(role, Role::KEYS);
    for (const char* bad : {"PADS", "", "BASS LEAD"}) {
        // Reset on every pass, so that the check after a failed parse shows the output argument
        // was left alone.
        role = Role::FX;
        EXPECT_FALSE(parseRole(bad, role)) << bad;
        EXPECT_EQ(role, Role::FX);
    }
}

TEST(PresetVocab, EngineWordsAndTextHelpers) {
    Preset kit;
    kit.kind = TrackKind::DRUMS;
    // The kind decides before the engine does: a kit reads as DRUMS even with a melodic engine
    // set.
    kit.engine = SynthKind::WAVETABLE;
    EXPECT_STREQ(engineName(kit), "DRUMS");
    Preset sampler;
    sampler.engine = SynthKind::SAMPLER;
    EXPECT_STREQ(engineName(sampler), "SAMPLER");
    EXPECT_EQ(trimmed(" \t\v\f\r\nA B\n "), "A B");
    // Only ASCII letters change case. The two bytes of the accented letter pass through as they
    // are, since changing one alone would break the UTF-8.
    EXPECT_EQ(upperCased("warm pad-2 \xc3\xa9"), "WARM PAD-2 \xc3\xa9");
}

TEST(PresetRecord, Defaults) {
    const Preset p;
    EXPECT_EQ(p.role, Role::LEAD);
    EXPECT_EQ(p.kind, TrackKind::MELODIC);
    EXPECT_EQ(p.engine, SynthKind::ANALOG);
    EXPECT_FALSE(p.ownPins);
    EXPECT_TRUE(p.values.empty() && p.macros.empty() && p.pins.empty() && p.name.empty());
}

TEST(PresetNormalize, Values) {
    Preset p;
    // The control character is dropped, the ends are trimmed, the case is raised and the rest is
    // cut to 20 characters, which is where FA ends.
    p.name = "  warm\x01 lead that is far too long ";
    // Of these twelve values three survive. Besides the repeated and INIT-equal ones, normalize
    // drops a Pad key without a Pad, a track key with one, the unknown key, the mix setting level,
    // and drawbar_1 on this ANALOG Preset.
    p.values = {
        {"cutoff", -1, 100},  {"trim", -1, 0.0f},    {"cutoff", -1, 200},      {"lfo_depth", -1, -0.0f},
        {"pad_pitch", -1, 3}, {"cutoff", 3, 700},    {"resonance", -1, 0.12f}, {"nonsense", -1, 1},
        {"level", -1, 0.2f},  {"cutoff", -1, 30000}, {"engine1", -1, 0.9f},    {"drawbar_1", -1, 1},
    };
    normalize(p);
    EXPECT_EQ(p.name, "WARM LEAD THAT IS FA");
    // The last cutoff wins and stays out of range; INIT-equal trim and resonance go; -0 stays.
    ASSERT_EQ(p.values.size(), 3u);
    // The order is that of the parameter table and not of the input: engine1 came in next to last
    // and goes out first.
    EXPECT_EQ(p.values[0].key, "engine1");
    EXPECT_EQ(p.values[1].key, "cutoff");
    EXPECT_EQ(p.values[1].value, 30000.0f);
    EXPECT_EQ(p.values[2].key, "lfo_depth");
    EXPECT_EQ(bits(p.values[2].value), bits(-0.0f));
}

TEST(PresetNormalize, KitValuesSortByPadThenTable) {
    Preset p;
    p.kind = TrackKind::DRUMS;
    // Pads run from 0 to 7, so the entry for Pad 8 goes, and so does cutoff on a kit. Track-wide
    // values have Pad -1 and sort first; inside Pad 2, pad_pitch moves ahead of pad_level although
    // it was given later.
    p.values = {{"pad_level", 2, 0.1f}, {"pad_pitch", 2, 1},    {"trim", -1, 2},
                {"pad_decay", 0, 0.2f}, {"pad_decay", 8, 0.2f}, {"cutoff", -1, 100}};
    normalize(p);
    ASSERT_EQ(p.values.size(), 4u);
    EXPECT_EQ(p.values[0].key, "trim");
    EXPECT_EQ(p.values[1].key, "pad_decay");
    EXPECT_EQ(p.values[2].key, "pad_pitch");
    EXPECT_EQ(p.values[2].pad, 2);
    EXPECT_EQ(p.values[3].key, "pad_level");
}

TEST(PresetNormalize, KindSampleFamilyAndWords) {
    Preset kit;
    kit.kind = TrackKind::DRUMS;
    // A kit has no melodic engine, so whatever is set here goes back to ANALOG. The sample hash
    // and name are cleared for kits as well.
    kit.engine = static_cast<SynthKind>(4);
    kit.sampleHash.fill(1);
    kit.sampleName = "x";
    kit.role = Role::PERC;
    kit.family = "kick";
    normalize(kit);
    EXPECT_EQ(kit.engine, SynthKind::ANALOG);
    EXPECT_EQ(kit.sampleHash, (std::array<std::uint8_t, 32>{}));
    EXPECT_TRUE(kit.sampleName.empty());
    EXPECT_TRUE(kit.family.empty());

    // The family KIT needs both the DRUMS kind and the PERC role. This kit has the wrong role and
    // the analog Preset below the wrong kind, so both lose it, while the HOUSE KIT fixture keeps
    // it.
    Preset bassKit;
    bassKit.kind = TrackKind::DRUMS;
    bassKit.role = Role::BASS;
    bassKit.family = "KIT";
    normalize(bassKit);
    EXPECT_TRUE(bassKit.family.empty());

    Preset analog;
    analog.sampleHash.fill(7);
    analog.role = Role::PERC;
    analog.family = "KIT";
    normalize(analog);
    EXPECT_EQ(analog.sampleHash, (std::array<std::uint8_t, 32>{}));
    EXPECT_TRUE(analog.family.empty());

    Preset sampler;
    sampler.engine = SynthKind::SAMPLER;
    sampler.sampleHash.fill(7);
    // The cut leaves no blank at the end: A VERY LONG is 11 characters and the next one would have
    // been a space.
    sampler.sampleName = " a very long sample name ";
    sampler.role = Role::BASS;
    sampler.family = " mono ";
    // At most four tags stay, and the cut comes after sorting into vocabulary order. Without the
    // repeated SOFT and the unknown FOO there are five; LOFI is last in the vocabulary and falls
    // off, although WIDE came later in the input.
    sampler.tags = {"soft", "Warm", "soft", "FOO", "DARK", "LOFI", "WIDE"};
    sampler.styles = {"idm", " house ", "pop"};
    normalize(sampler);
    EXPECT_EQ(sampler.sampleHash[0], 7);
    EXPECT_EQ(sampler.sampleName, "A VERY LONG");
    EXPECT_EQ(sampler.family, "MONO");
    EXPECT_EQ(sampler.tags, (std::vector<std::string>{"DARK", "WARM", "SOFT", "WIDE"}));
    EXPECT_EQ(sampler.styles, (std::vector<std::string>{"HOUSE", "POP"}));
}

TEST(PresetNormalize, MacrosAndPins) {
    Preset p;
    p.macros.push_back(Macro{});  // no name
    Macro bend = macroNamed("bend", true);
    // Clamped to -1, the lowest position of a bipolar Macro.
    bend.value = -3;
    bend.targets[0] = targetOn("cutoff", 1.5f);
    // A down amount that is not a number is replaced by the mirrored up amount, here -1.5 for 1.5.
    bend.targets[0].amountDown = std::numeric_limits<float>::quiet_NaN();
    // A range that runs backwards is not swapped but reset to the full 0 to 1.
    bend.targets[0].from = 0.8f;
    bend.targets[0].to = 0.2f;
    // Switches and choices such as mute and voice_mode cannot be Macro targets. With the repeated,
    // infinite and wrong-Pad ones also gone, two of seven remain and close up, so send_2 moves
    // from slot 5 to slot 1.
    bend.targets[1] = targetOn("mute", 1);
    bend.targets[2] = targetOn("voice_mode", 1);
    bend.targets[3] = targetOn("cutoff", 2);  // twice
    bend.targets[4] = targetOn("engine1", std::numeric_limits<float>::infinity());
    bend.targets[5] = targetOn("send_2", 0.3f);
    bend.targets[6] = targetOn("engine2", 0.3f, 2);  // a Pad on a track row
    bend.targetCount = 7;
    p.macros.push_back(bend);
    Macro uni = macroNamed("SWEEP");
    uni.targets[0] = targetOn("engine1", 0.5f);
    // A unipolar Macro never moves below its rest position, so its down amount is set to 0.
    uni.targets[0].amountDown = 0.7f;
    uni.targetCount = 1;
    p.macros.push_back(uni);
    p.macros.push_back(macroNamed("BEND"));  // a second BEND
    // Makes 20 Macros in all. The nameless one and the second BEND go first, leaving 18, and the
    // limit of 16 then cuts M14 and M15; the last one kept is M13.
    for (int i = 0; i < 16; ++i) p.macros.push_back(macroNamed(std::string("M").append(std::to_string(i)).c_str()));
    p.ownPins = true;
    // Pins are checked against the Macros that are left, so M15 goes along with its Macro. Macro
    // names are upper-cased, parameter keys stay in lower case, and a repeated pin is kept once.
    p.pins = {"bend", "cutoff", "CUTOFF", "cutoff", "bpm", "M15", "m3"};
    normalize(p);

    ASSERT_EQ(p.macros.size(), 16u);
    EXPECT_EQ(nameText(p.macros[0].name), "BEND");
    EXPECT_EQ(nameText(p.macros[1].name), "SWEEP");
    EXPECT_EQ(nameText(p.macros[15].name), "M13");
    const Macro& b = p.macros[0];
    EXPECT_EQ(b.value, -1.0f);
    ASSERT_EQ(b.targetCount, 2);
    EXPECT_EQ(b.targets[0].amountDown, -1.5f);
    EXPECT_EQ(b.targets[0].from, 0.0f);
    EXPECT_EQ(b.targets[0].to, 1.0f);
    EXPECT_EQ(b.targets[1].param, param::find("send_2")->id);
    EXPECT_EQ(p.macros[1].targets[0].amountDown, 0.0f);
    EXPECT_EQ(p.pins, (std::vector<std::string>{"BEND", "cutoff", "M3"}));

    // Pins mean something only with ownPins set; without it normalize empties the list.
    Preset notOwn;
    notOwn.pins = {"cutoff"};
    normalize(notOwn);
    EXPECT_TRUE(notOwn.pins.empty());
}

TEST(PresetNormalize, IsIdempotentOnFullTexts) {
    for (const char* text :
         {test::kPluckedWire, test::kFoundation, test::kVowelLead, test::kHouseKit, test::kLoopBass}) {
        const Preset once = parsed(text);
        Preset twice = once;
        normalize(twice);
        EXPECT_EQ(write(twice), write(once));
        EXPECT_EQ(searchText(once).empty(), false);
    }
    // The words come in a fixed order: name, role, family, tags, styles and engine. In the kit's
    // text the second HOUSE is therefore the style.
    EXPECT_EQ(searchText(parsed(test::kPluckedWire)), "PLUCKED WIRE PLUCK STRING METAL SHORT MACHINE");
    EXPECT_EQ(searchText(parsed(test::kHouseKit)), "HOUSE KIT PERC KIT BRIGHT PUNCHY HOUSE DRUMS");
}

// ---- capture, application, comparison ----

std::unique_ptr<Project> song() {
    // On the heap because a Project is too large for a small stack. The tracks are filled
    // directly, so there are no notes or clips to deal with.
    auto project = std::make_unique<Project>();
    for (int i = 0; i < kMaxTracks; ++i) project->tracks[i] = defaultTrack(TrackKind::MELODIC);
    return project;
}

// Pairs with expectMixKept, which repeats these numbers; change both together. The values are set
// by hand so that a reset to defaults would be noticed.
void setMix(Track& t) {
    t.level = 0.33f;
    t.pan = -0.4f;
    t.send1 = 0.5f;
    t.send2 = 0.6f;
    t.mute = true;
    t.solo = true;
    t.duckAmount = 0.7f;
    t.duckRelease = 0.9f;
    t.duckSource = 10;
    setName(t.name, "MY TRACK");
    t.origin = 3;
}

// Exact comparison is intended: applying a Preset must not touch these fields, so not even a
// rounding difference is acceptable.
void expectMixKept(const Track& t) {
    EXPECT_EQ(t.level, 0.33f);
    EXPECT_EQ(t.pan, -0.4f);
    EXPECT_EQ(t.send1, 0.5f);
    EXPECT_EQ(t.send2, 0.6f);
    EXPECT_TRUE(t.mute);
    EXPECT_TRUE(t.solo);
    EXPECT_EQ(t.duckAmount, 0.7f);
    EXPECT_EQ(t.duckRelease, 0.9f);
    EXPECT_EQ(t.duckSource, 10);
    EXPECT_EQ(nameText(t.name), "MY TRACK");
    EXPECT_EQ(t.origin, 3);
}

TEST(PresetApply, CaptureGivesBackTheAppliedSound) {
    auto project = song();
    for (const char* text :
         {test::kPluckedWire, test::kFoundation, test::kVowelLead, test::kHouseKit, test::kLoopBass}) {
        const Preset preset = parsed(text);
        Track& t = project->tracks[2];
        // A fresh track of the right kind for each text, so that nothing from the Preset before it
        // can help or spoil the match.
        t = defaultTrack(preset.kind);
        setMix(t);
        applyTo(t, preset);
        expectMixKept(t);
        EXPECT_EQ(nameText(t.presetName), preset.name);
        EXPECT_EQ(t.kind, static_cast<std::uint8_t>(preset.kind));
        EXPECT_EQ(t.macroCount, preset.macros.size());
        EXPECT_TRUE(matches(*project, 2, preset)) << preset.name;

        Preset back = capture(*project, 2);
        EXPECT_EQ(back.name, preset.name);
        EXPECT_EQ(back.pins, preset.pins);
        // A track does not store role, family, tags or styles, so capture cannot give them back.
        // They are copied over before the written text is compared with the fixture.
        back.role = preset.role;
        back.family = preset.family;
        back.tags = preset.tags;
        back.styles = preset.styles;
        EXPECT_EQ(write(back), text);

        // Any change of the sound shows as modified; a change of the mix does not.
        t.level = 0.1f;
        EXPECT_TRUE(matches(*project, 2, preset));
        // Unlike level, trim is saved with a Preset and so counts as part of the sound.
        t.trim += 1;
        EXPECT_FALSE(matches(*project, 2, preset)) << preset.name;
    }
}

TEST(PresetApply, StartsFromInitAndDropsMacrosTheTrackCannotHold) {
    auto project = song();
    Track& t = project->tracks[0];
    // The track is made dirty on purpose, with another engine, a cutoff, own pins and a Macro,
    // since applyTo has to start from INIT and not from what it finds.
    setSynthKind(t, SynthKind::FM);
    t.cutoff = 333;
    t.ownPins = 1;
    t.macroCount = 1;
    setName(t.macros[0].name, "OLD");
    Preset p;
    p.name = "plain";
    // Set by hand and not normalised, so applyTo has to cope: cutoff is clamped, 2.4 becomes the
    // whole choice 2, and a Pad value on a melodic track is ignored.
    p.values = {{"cutoff", -1, 30000}, {"voice_mode", -1, 2.4f}, {"pad_level", 0, 0.1f}};
    p.macros.push_back(macroNamed("bad name"));
    Macro good = macroNamed("GOOD");
    good.targets[0] = targetOn("engine1", 0.5f);
    good.targetCount = 1;
    p.macros.push_back(good);
    applyTo(t, p);
    const Track init = [] {
        Track i = defaultTrack(TrackKind::MELODIC);
        setSynthKind(i, SynthKind::ANALOG);
        return i;
    }();
    EXPECT_EQ(t.engine, static_cast<std::uint8_t>(SynthKind::ANALOG));
    EXPECT_EQ(t.cutoff, 20000.0f);  // clamped into its range
    EXPECT_EQ(t.voiceMode, 2);
    EXPECT_EQ(t.drumLevel, init.drumLevel);
    EXPECT_EQ(nameText(t.presetName), "PLAIN");
    EXPECT_EQ(t.ownPins, 0);
    ASSERT_EQ(t.macroCount, 1);
    EXPECT_EQ(nameText(t.macros[0].name), "GOOD");
    // Slots after the last used Macro must be byte-equal to those of a fresh track, so leftovers
    // cannot make two equal tracks differ.
    EXPECT_TRUE(std::memcmp(&t.macros[1], &init.macros[1], sizeof(Macro)) == 0);
    // The stored value is out of range, so the track never matches it.
    EXPECT_FALSE(matches(*project, 0, p));
}

TEST(PresetApply, SettingsOnlySamplerKeepsTheTracksSample) {
    auto project = song();
    const Preset loopBass = parsed(test::kLoopBass);
    Track& t = project->tracks[1];
    setSynthKind(t, SynthKind::SAMPLER);
    std::array<std::uint8_t, 32> hash{};
    hash.fill(0x5a);
    // The Preset carries no sample, so hash, name, root and tune must all outlive the apply. The
    // sample mode is a setting of the Preset and does change.
    assignSample(t, hash, "BREAK", 48, 12.5f);
    applyTo(t, loopBass);
    EXPECT_EQ(t.sampleHash, hash);
    EXPECT_EQ(nameText(t.sampleName), "BREAK");
    EXPECT_EQ(t.sampleRoot, 48);
    EXPECT_EQ(t.sampleTune, 12.5f);
    EXPECT_EQ(t.sampleMode, 1);
    // With no sample in the Preset, the comparison leaves the track's own sample out; otherwise
    // this track would show as modified at once.
    EXPECT_TRUE(matches(*project, 1, loopBass));

    Track& bare = project->tracks[4];
    applyTo(bare, loopBass);
    EXPECT_EQ(bare.engine, static_cast<std::uint8_t>(SynthKind::SAMPLER));
    EXPECT_EQ(bare.sampleHash, (std::array<std::uint8_t, 32>{}));
    EXPECT_TRUE(matches(*project, 4, loopBass));
}

TEST(PresetApply, CaptureAndMatchesEdges) {
    auto project = song();
    setName(project->tracks[15].presetName, "LAST");
    project->tracks[15].cutoff = 640;
    // capture pulls an index that is too high back to the last track, so 40 reads track 15.
    // matches does not: it answers false for 16.
    const Preset last = capture(*project, 40);
    EXPECT_EQ(last.name, "LAST");
    ASSERT_FALSE(last.values.empty());
    // The track has no role to give, so the Preset default stays.
    EXPECT_EQ(last.role, Role::LEAD);
    EXPECT_TRUE(last.family.empty());
    EXPECT_EQ(capture(*project, -3).name, "");
    EXPECT_FALSE(matches(*project, -1, last));
    EXPECT_FALSE(matches(*project, 16, last));
    EXPECT_TRUE(matches(*project, 15, last));

    // A sampler track's sample comes along; a kit's Pads are captured Pad by Pad.
    Track& s = project->tracks[3];
    setSynthKind(s, SynthKind::SAMPLER);
    std::array<std::uint8_t, 32> hash{};
    hash[5] = 9;
    assignSample(s, hash, "VOX", 60, 0);
    const Preset sampled = capture(*project, 3);
    EXPECT_EQ(sampled.sampleHash, hash);
    EXPECT_EQ(sampled.sampleName, "VOX");

    project->tracks[5] = defaultTrack(TrackKind::DRUMS);
    // Only settings that differ from INIT are captured, so one changed tone gives a single value,
    // marked with its Pad.
    project->tracks[5].drumTone[6] = 0.9f;
    const Preset kit = capture(*project, 5);
    ASSERT_EQ(kit.values.size(), 1u);
    EXPECT_EQ(kit.values[0].key, "pad_tone");
    EXPECT_EQ(kit.values[0].pad, 6);
}

// Runs `body` on a thread with a small stack: a Project on that stack would overflow it.
void onSmallStack(void (*body)()) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // std::thread offers no way to choose a stack size, which is why this uses pthreads directly.
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* f) -> void* {
                      // pthread_create passes a single void pointer, so the function pointer
                      // travels as one and is cast back here. POSIX allows that conversion.
                      reinterpret_cast<void (*)()>(f)();
                      return nullptr;
                  },
                  reinterpret_cast<void*>(body)),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(PresetApply, EachThreadHasItsOwnWorkArea) {
    // Each thread writes its own element and the main thread reads after the joins, so no lock is
    // needed.
    static std::string results[4];
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([i] {
            const char* texts[] = {test::kPluckedWire, test::kFoundation, test::kVowelLead, test::kHouseKit};
            // Repeated so that the threads are likely to overlap; a work area shared between them
            // could then mix up the texts.
            for (int round = 0; round < 20; ++round) {
                Track t = defaultTrack(TrackKind::MELODIC);
                const Preset p = parsed(texts[i]);
                applyTo(t, p);
                results[i] = write(p);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(results[0], test::kPluckedWire);
    EXPECT_EQ(results[3], test::kHouseKit);

    // Static because the lambda must convert to a plain function pointer and so cannot capture a
    // local.
    static bool smallStackOk = false;
    onSmallStack([] {
        const Preset p = parsed(test::kVowelLead);
        Track t = defaultTrack(TrackKind::MELODIC);
        applyTo(t, p);
        // The work area must be the same object on every call within one thread, and using it must
        // not need a Project on this small stack.
        smallStackOk = write(p) == test::kVowelLead && &scratchProject() == &scratchProject();
    });
    EXPECT_TRUE(smallStackOk);
}

}  // namespace preset_test
}  // namespace kelvo::preset
