// The factory Presets: every stored text, the list built from them, and the lookups by name.
#include "sound/factory_presets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

#include "model/defaults.h"
#include "model/names.h"
#include "sound/pins.h"
#include "sound/preset_fixtures.h"
#include "sound/preset_library.h"
#include "sound/preset_text.h"

namespace kelvo::preset {
namespace factory_presets_test {

// Counts entries up to the one whose file is null and leaves that one out, so the result serves as
// an exclusive loop bound. The table must end with such an entry, or the loop would read past it.
int tableSize() {
    int n = 0;
    while (kFactoryTexts[n].file != nullptr) ++n;
    return n;
}

// Holds parse and write to being exact inverses on the stored texts. A text edited by hand must
// therefore keep the very layout write produces, down to spacing and line order.
TEST(FactoryTexts, EveryTextReadsCleanlyAndWritesBackByteForByte) {
    for (int i = 0; i < tableSize(); ++i) {
        const FactoryText& entry = kFactoryTexts[i];
        SCOPED_TRACE(entry.file);
        Preset p;
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(parse(entry.text, p, warnings, error)) << error;
        // The streamed message is evaluated only when the expectation fails, so front() is never
        // called on an empty vector.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        EXPECT_EQ(write(p), entry.text);
    }
}

TEST(FactoryTexts, FileNamesFollowNamesInAscendingOrder) {
    std::set<std::string> names;
    for (int i = 0; i < tableSize(); ++i) {
        const FactoryText& entry = kFactoryTexts[i];
        SCOPED_TRACE(entry.file);
        // The first entry has no predecessor to compare with. The strict less-than rules out
        // repeated file names as well as a wrong order.
        if (i > 0) {
            EXPECT_LT(std::strcmp(kFactoryTexts[i - 1].file, entry.file), 0);
        }
        // Sixteen is the 15 visible characters of the header plus its newline, so the header line
        // must be complete and nothing after it is compared.
        EXPECT_EQ(std::strncmp(entry.text, "# Tarvel Preset\n", 16), 0);
        Preset p;
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(parse(entry.text, p, warnings, error));
        // Ties the file name to the name stored inside the text: renaming a sound means changing
        // both, and perhaps moving its entry to keep the order.
        EXPECT_EQ(PresetLibrary::slug(p.name) + ".preset", entry.file);
        // insert reports false in second when the name is already in the set, which catches two
        // texts sharing one name.
        EXPECT_TRUE(names.insert(p.name).second) << "repeated " << p.name;
        EXPECT_FALSE(p.family.empty());
        EXPECT_FALSE(p.tags.empty());
        EXPECT_TRUE(p.ownPins);
        EXPECT_EQ(p.sampleName, "");
        // Both bounds are inclusive: 4 and 73 values pass, 3 and 74 fail.
        EXPECT_TRUE(p.values.size() >= 4 && p.values.size() <= 73) << p.values.size();
    }
}

TEST(FactoryTexts, GivenPresetsAreTheSharedTexts) {
    for (const char* text :
         {test::kPluckedWire, test::kFoundation, test::kVowelLead, test::kHouseKit, test::kLoopBass}) {
        bool found = false;
        // strcmp compares contents, so the table may hold its own copy of a text and need not
        // point at the fixture.
        for (int i = 0; i < tableSize(); ++i) found = found || std::strcmp(kFactoryTexts[i].text, text) == 0;
        EXPECT_TRUE(found) << text;
    }
}

// A space goes in only once out has content, so {"WARM", "MONO"} gives "WARM MONO" and an empty
// list gives "", which is what rows without styles expect. Word order is kept, so the rows check
// the order of tags too.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

TEST(FactoryList, ClassificationOfEachSound) {
    const struct {
        const char* name;
        Role role;
        const char* family;
        const char* engine;  // SynthKind name, or DRUMS
        const char* tags;
        const char* styles;
        bool macros;
    } rows[] = {
        {"AFTERGLOW", Role::PAD, "WARM", "ANALOG", "WARM SOFT WIDE", "", false},
        {"BEDROCK", Role::BASS, "MONO", "ANALOG", "DARK PUNCHY MONO", "", false},
        {"DRIFT", Role::PAD, "AIRY", "ANALOG", "AIRY SOFT WIDE", "", false},
        {"FM BELL", Role::KEYS, "BELL", "FM", "BRIGHT GLASSY", "", false},
        {"FOUNDATION", Role::BASS, "MONO", "ANALOG", "WARM PUNCHY", "", false},
        {"GLASS", Role::KEYS, "BELL", "ANALOG", "CLEAN GLASSY", "", false},
        {"HOUSE KIT", Role::PERC, "KIT", "DRUMS", "BRIGHT PUNCHY", "HOUSE", true},
        {"LOOP BASS", Role::BASS, "MONO", "SAMPLER", "WARM MONO", "", false},
        {"MARIMBA", Role::KEYS, "MALLET", "TINE", "WARM SHORT", "", false},
        {"NEON", Role::KEYS, "POLY", "ANALOG", "BRIGHT VINTAGE", "", false},
        {"ORBIT", Role::KEYS, "MALLET", "ANALOG", "SOFT WIDE", "", false},
        {"PAPER KEYS", Role::KEYS, "POLY", "ANALOG", "WARM SOFT", "", false},
        {"PLUCKED WIRE", Role::PLUCK, "STRING", "MACHINE", "METAL SHORT", "", true},
        {"SHIMMER PAD", Role::PAD, "SHIMMER", "ANALOG", "AIRY GLASSY", "", false},
        {"STRING MACHINE", Role::PAD, "STRINGS", "ANALOG", "WIDE VINTAGE", "", false},
        {"SUPERSAW", Role::LEAD, "SAW", "ANALOG", "BRIGHT WIDE", "TRANCE", false},
        {"TINE EP", Role::KEYS, "EP", "TINE", "WARM VINTAGE", "", true},
        {"VOWEL LEAD", Role::LEAD, "VOX", "VOICE", "WARM MONO", "", true},
        {"WARM SUB", Role::BASS, "SUB", "ANALOG", "WARM MONO", "", true},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const Preset* found = findFactory(rows[i].name);
        // Stops the test here on a missing name, because the next line dereferences the pointer.
        ASSERT_NE(found, nullptr);
        const Preset& p = *found;
        EXPECT_EQ(p.name, rows[i].name);
        EXPECT_EQ(p.role, rows[i].role);
        EXPECT_EQ(p.family, rows[i].family);
        const bool kit = p.kind == TrackKind::DRUMS;
        // For a kit the engine is not looked at; the word DRUMS takes its place in the table.
        EXPECT_EQ(kit ? "DRUMS" : std::string(synthKindName(p.engine)), rows[i].engine);
        EXPECT_EQ(joined(p.tags), rows[i].tags);
        EXPECT_EQ(joined(p.styles), rows[i].styles);
        EXPECT_EQ(!p.macros.empty(), rows[i].macros);
        // A Sampler sound must carry settings only; LOOP BASS is the row that reaches this check.
        if (p.engine == SynthKind::SAMPLER) {
            EXPECT_TRUE(settingsOnly(p));
        }
    }
}

TEST(FactoryList, HoldsEveryTextInTableOrder) {
    const auto list = factory();
    // A text dropped while building would make the list shorter, so this must hold before the loop
    // indexes both by the same i.
    ASSERT_EQ(static_cast<int>(list.size()), tableSize());
    for (int i = 0; i < tableSize(); ++i) EXPECT_EQ(write(list[i]), kFactoryTexts[i].text);
    // Equal data pointers mean both calls expose the same storage; a rebuilt list or copied
    // elements would live at another address.
    EXPECT_EQ(factory().data(), list.data());  // built once
}

// The second text is dropped without ending the build, so the third still gets in. The last entry
// has a valid text but a null file, which shows that the file field alone marks the end: two
// sounds result, not three.
TEST(FactoryList, BuildSkipsTextsThatDoNotParseAndStopsAtTheEnd) {
    const FactoryText table[] = {
        {"a.preset", test::kFoundation},
        {"b.preset", "not a preset\n"},
        {"c.preset", test::kPluckedWire},
        {nullptr, test::kVowelLead},
    };
    const auto list = buildFactory(table);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "FOUNDATION");
    EXPECT_EQ(list[1].name, "PLUCKED WIRE");
}

TEST(FactoryList, FirstCallsFromManyThreadsSeeOneList) {
    // Sized before the threads start, so each one writes its own slot without a lock and the
    // vector never reallocates. The index is captured by value because the loop goes on changing
    // it.
    std::vector<const Preset*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = findFactory("FOUNDATION"); });
    for (auto& t : threads) t.join();
    for (const Preset* p : seen) EXPECT_EQ(p, seen[0]);
    // Eight null pointers would also be equal to each other, so one must be shown to be real.
    ASSERT_NE(seen[0], nullptr);
}

TEST(FactoryList, ServesAsTheLibrarysBuiltInList) {
    PresetLibrary library("/nonexistent/tarvel-factory-test", factory);
    std::string error;
    ASSERT_TRUE(library.reload(error)) << error;
    EXPECT_EQ(library.resolve(" bedrock "), findFactory("BEDROCK"));
    const auto listing = library.listing();
    // The folder adds no entries, so the listing matches the factory list in size, and reload has
    // to succeed all the same.
    ASSERT_EQ(listing.size(), factory().size());
    for (const Entry& e : listing) EXPECT_TRUE(e.factory) << e.preset.name;
}

// Case and surrounding whitespace are ignored, but the rest must match in full: neither a longer
// word such as FOUNDATIONS nor extra punctuation finds a sound. Blank names find nothing.
TEST(FindFactory, NameRules) {
    const struct {
        const char* name;
        const char* found;  // null: none
    } cases[] = {
        {" foundation ", "FOUNDATION"},
        {"vowel lead", "VOWEL LEAD"},
        {"\tVowel Lead\n", "VOWEL LEAD"},
        {"", nullptr},
        {"   ", nullptr},
        {"BEDROCK!", nullptr},
        {"BEDROCK", "BEDROCK"},
        {"STRING MACHINE", "STRING MACHINE"},
        {"string machine and more", nullptr},  // cut to "STRING MACHINE AND M"
        {"FOUNDATIONS", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Preset* p = findFactory(c.name);
        if (c.found == nullptr) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->name, c.found);
        }
    }
}

// A lookup reads only its own text, and hands out the same object the whole list holds.
TEST(FindFactory, EveryNameFindsItsEntryOfTheList) {
    // The reference matters: a copy in the loop would have its own address, and the pointer
    // comparison would fail.
    for (const Preset& p : factory()) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(findFactory(p.name), &p);
    }
}

TEST(FindFactory, ServesAsTheLibrarysLookup) {
    int calls = 0;
    PresetLibrary library("/nonexistent/tarvel-factory-test", factory, [&calls](const std::string& name) {
        ++calls;
        return findFactory(name);
    });
    // No reload comes first, so resolve must reach the lookup without one. The direct findFactory
    // call bypasses the lambda, leaving one counted call per resolve, the miss included.
    EXPECT_EQ(library.resolve(" bedrock "), findFactory("BEDROCK"));
    EXPECT_EQ(library.resolve("no such sound"), nullptr);
    EXPECT_EQ(calls, 2);
}

TEST(FindFactory, LongNameComparedByItsFirstTwentyCharacters) {
    // No factory name is twenty characters long, so a stand-in list shows the cut.
    const std::string twenty = "ABCDEFGHIJ KLMNOPQRS";
    // Ten letters, a space and nine letters make 20 characters; TUV brings it to 23, and the cut
    // removes exactly those three.
    ASSERT_EQ(presetNameOf(twenty + "TUV"), twenty);
    EXPECT_EQ(findFactory("foundation" + std::string(30, ' ')), findFactory("FOUNDATION"));
}

TEST(ApplyFactory, SetsTheSoundOrLeavesTheTrackAlone) {
    Track t = defaultTrack(TrackKind::MELODIC);
    setName(t.name, "MINE");
    t.level = 0.4f;
    // Taken after the name and level are set, so the byte comparison covers them and exposes a
    // write to any other field on the failed call.
    const Track before = t;
    EXPECT_FALSE(applyFactory(t, "NO SUCH SOUND"));
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);

    // A successful call brings in the preset name, cutoff and Pins from the sound, while level and
    // the Track's own name stay as set above.
    ASSERT_TRUE(applyFactory(t, "foundation"));
    EXPECT_EQ(nameText(t.presetName), "FOUNDATION");
    EXPECT_FLOAT_EQ(t.cutoff, 650);
    EXPECT_FLOAT_EQ(t.level, 0.4f);
    EXPECT_EQ(nameText(t.name), "MINE");
    EXPECT_EQ(pins::keys(t), findFactory("FOUNDATION")->pins);
}

TEST(ApplyFactory, SettingsOnlySamplerSoundKeepsTheTracksSample) {
    Track t = defaultTrack(TrackKind::MELODIC);
    setSynthKind(t, SynthKind::SAMPLER);
    std::array<std::uint8_t, 32> hash{};
    // A nonzero fill makes the hash distinct from the cleared array, so losing the sample would
    // show.
    hash.fill(0xab);
    assignSample(t, hash, "BREAK", 48, 12.5f);
    ASSERT_TRUE(applyFactory(t, "LOOP BASS"));
    EXPECT_EQ(t.engine, static_cast<std::uint8_t>(SynthKind::SAMPLER));
    EXPECT_FLOAT_EQ(t.cutoff, 1400);
    EXPECT_EQ(nameText(t.presetName), "LOOP BASS");
    // capture works on a Project, so the Track is put in its first slot. The lambda runs at once,
    // and the Project is freed as soon as the result is returned.
    const Preset captured = [&] {
        auto project = std::make_unique<Project>();
        project->tracks[0] = t;
        return capture(*project, 0);
    }();
    EXPECT_EQ(captured.sampleHash, hash);
    EXPECT_EQ(captured.sampleName, "BREAK");
}

TEST(PinsFromName, FollowsTheNamedPresetWhenKindAndEngineFit) {
    Track analog = defaultTrack(TrackKind::MELODIC);
    setName(analog.presetName, "VOWEL LEAD");
    const Track before = analog;
    // The name exists, but VOWEL LEAD needs the VOICE engine and this Track has another, so the
    // call must refuse and change no byte.
    EXPECT_FALSE(pinsFromName(analog));
    EXPECT_EQ(std::memcmp(&analog, &before, sizeof analog), 0);

    Track voice = defaultTrack(TrackKind::MELODIC);
    setSynthKind(voice, SynthKind::VOICE);
    setName(voice.presetName, "vowel lead");
    Track expected = voice;
    ASSERT_TRUE(pinsFromName(voice));
    EXPECT_TRUE(voice.ownPins);
    // Without the Macros on the Track the Macro names do not resolve; the seven keys do.
    EXPECT_EQ(pins::keys(voice),
              (pins::Keys{"engine1", "engine2", "engine3", "engine4", "cutoff", "filter_env", "glide"}));
    // expected was copied before the call and receives the same Pins by the direct route, so a
    // full byte match rules out any side effect.
    pins::setKeys(expected, findFactory("VOWEL LEAD")->pins);
    EXPECT_EQ(std::memcmp(&voice, &expected, sizeof voice), 0);  // nothing but the Pins changed

    // With the Preset's own Macros, the Macro names lead.
    Track full = defaultTrack(TrackKind::MELODIC);
    ASSERT_TRUE(applyFactory(full, "VOWEL LEAD"));
    // applyFactory has already set the Pins; clearing them ensures the keys checked below come
    // from pinsFromName. The Macros stay, so three Macro names join the seven keys to make ten.
    pins::clear(full);
    ASSERT_TRUE(pinsFromName(full));
    EXPECT_EQ(pins::keys(full).size(), 10u);
    EXPECT_EQ(pins::keys(full)[0], "MORPH");

    Track kit = defaultTrack(TrackKind::DRUMS);
    setName(kit.presetName, "HOUSE KIT");
    EXPECT_TRUE(pinsFromName(kit));
    setName(kit.presetName, "FOUNDATION");
    // FOUNDATION is a known sound but not a kit, so the difference in kind alone is enough to
    // refuse it.
    EXPECT_FALSE(pinsFromName(kit));

    Track unknown = defaultTrack(TrackKind::MELODIC);
    setName(unknown.presetName, "NOT THERE");
    EXPECT_FALSE(pinsFromName(unknown));
}

}  // namespace factory_presets_test
}  // namespace kelvo::preset
