// The browser's item list: which sounds each tab and search lists, in which order, with which
// family heads and lines, and which item is the Track's sound now.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/browser_items.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/names.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"
#include "support/unique_folder.h"

namespace kelvo::app {
namespace browser_items_test {

// Engine and kind default to a melodic analog sound, so the table below spells them out only where
// a sound departs from that. Fields not set here keep the Preset's own defaults.
preset::Preset soundOf(const std::string& name, preset::Role role, const std::string& family,
                       SynthKind engine = SynthKind::ANALOG, TrackKind kind = TrackKind::MELODIC) {
    preset::Preset p;
    p.name = name;
    p.role = role;
    p.family = family;
    p.engine = engine;
    p.kind = kind;
    return p;
}

// A few factory sounds and user sounds chosen to show the tab rules.
const std::vector<preset::Preset>& itemSounds() {
    // Static because the library gets a span onto this vector and not a copy, so it must outlive
    // every rig. Tests also index into it, [0] for GLASS EP and [2] for TAPE KEYS, so a new sound
    // belongs at the end. Any addition also changes the exact title lists expected below.
    static const std::vector<preset::Preset> list = {
        soundOf("GLASS EP", preset::Role::KEYS, "EP"),
        soundOf("ROOM ORGAN", preset::Role::KEYS, "ORGAN", SynthKind::ORGAN),
        soundOf("TAPE KEYS", preset::Role::KEYS, "EP", SynthKind::SAMPLER),
        soundOf("BASS KIT", preset::Role::BASS, "KIT", SynthKind::ANALOG, TrackKind::DRUMS),
        soundOf("SUB ONE", preset::Role::BASS, "SUB"),
        soundOf("WARM PAD", preset::Role::PAD, "WARM"),
    };
    return list;
}

// Member order matters: both libraries are built from paths inside the folder, so the folder comes
// first, and it is destroyed last. MY EP goes straight into the entries, which gives the KEYS tab
// one user sound beside the factory ones without writing a preset.
struct ItemsRig {
    test::TempFolder folder;
    std::unique_ptr<Project> project = std::make_unique<Project>();
    preset::PresetLibrary presets{folder / "Presets", [] { return std::span<const preset::Preset>(itemSounds()); }};
    Library samples{folder / "Samples"};
    BrowserState state;
    ItemsRig() {
        makeProject(*project);
        presets.entries.push_back({soundOf("MY EP", preset::Role::KEYS, "EP"), "my-ep", "", false});
        std::string message;
        samples.reload(message);
    }
    // The first melodic Track, given a note when it has no content yet.
    int melodicTrackWithNotes() {
        // The note matters because a Track with content greys sounds of the other kind. Returns -1
        // when no Track is melodic, so a caller that indexes with the result should check it
        // first.
        for (int t = 0; t < kMaxTracks; ++t)
            if (project->tracks[t].kind == 0) {
                if (!trackHasContent(*project, t)) {
                    project->notes[project->noteCount++] = PatternNote{std::uint8_t(t), 0, 0, 0, Note{60, 100}};
                }
                return t;
            }
        return -1;
    }
    // Lists one tab of the preset browser. The query passes through browserQuery first, so tests
    // can hand in raw text with spaces and capitals. No suggestions are given, so the PHRASE test
    // calls fillBrowserItems itself.
    void fill(int role, const std::string& query = "", int track = 0) {
        state.kind = 1;
        state.role = role;
        fillBrowserItems(state, {project.get(), track, &presets, &samples, nullptr, browserQuery(query)});
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const BrowserItem& item : state.items) out.push_back(item.title);
        return out;
    }
    // Adds a tenth of a second of sine at half amplitude: 4800 samples at 48000 a second, so 440
    // Hz gives 44 full cycles. Two different frequencies give two different contents. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void addSample(const std::string& name, float hz) {
        std::vector<float> x(4800);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * float(std::sin(2 * M_PI * hz * double(i) / 48000));
        LibraryEntry entry;
        std::string message;
        ASSERT_TRUE(samples.add(sample::process(x.data(), x.size(), 48000, {}), name, entry, message)) << message;
    }
};

}  // namespace browser_items_test

using namespace browser_items_test;

TEST(BrowserItems, TheKeysTabListsKeysPresetsUnderOneHeadPerFamily) {
    ItemsRig rig;
    rig.fill(3);
    // The listing puts the user's own first within a family.
    EXPECT_EQ(rig.titles(), (std::vector<std::string>{"MY EP", "GLASS EP", "TAPE KEYS", "ROOM ORGAN"}));
    EXPECT_TRUE(rig.state.items[0].own);
    EXPECT_EQ(rig.state.items[0].detail, "ANALOG \u00b7 YOURS");
    EXPECT_FALSE(rig.state.items[1].own);
    EXPECT_EQ(rig.state.items[1].detail, "ANALOG");
    ASSERT_EQ(rig.state.heads.size(), 2u);
    EXPECT_EQ(rig.state.heads[0].line, 0);
    EXPECT_EQ(rig.state.heads[0].text, "EP");
    EXPECT_EQ(rig.state.heads[1].line, 4);
    EXPECT_EQ(rig.state.heads[1].text, "ORGAN");
    EXPECT_EQ(rig.state.lines, (std::vector<std::int32_t>{1, 2, 3, 5}));
    EXPECT_EQ(browserRowAtLine(rig.state, 0), -1);
    EXPECT_EQ(browserRowAtLine(rig.state, 5), 3);
    EXPECT_EQ(browserLineCount(rig.state), 6);
}

// The sampler sound appears under its role as well as on tab 7, so TAPE KEYS is also in the KEYS
// list of the test above. The kit differs: it has the BASS role, yet tab 0 leaves it out and only
// tab 8 of those filled here shows it.
TEST(BrowserItems, SamplerAndKitPresetsLandOnTheirOwnTabs) {
    ItemsRig rig;
    rig.fill(7);
    EXPECT_EQ(rig.titles(), (std::vector<std::string>{"TAPE KEYS"}));
    rig.fill(0);
    EXPECT_EQ(rig.titles(), (std::vector<std::string>{"SUB ONE"}));
    rig.fill(8);
    EXPECT_EQ(rig.titles(), (std::vector<std::string>{"BASS KIT"}));
    EXPECT_EQ(rig.state.items[0].detail, "DRUMS");
    // The same sound gives two answers: homeTab goes by the engine first and says 7, roleTab goes
    // by the role alone and says 3. A role value of 9 falls back to tab 0.
    EXPECT_EQ(homeTab(itemSounds()[2]), 7);
    EXPECT_EQ(roleTab(itemSounds()[2]), 3);
    EXPECT_EQ(roleTab(soundOf("ODD", preset::Role(9), "")), 0);
}

// On a melodic Track the twelve rows are eleven melodic starting sounds and then the kit at row
// 11. Only the kit is greyed, and only while the Track holds something that a change of kind would
// affect.
TEST(BrowserItems, TheInitTabGreysTheOtherKindOnlyOnATrackWithContent) {
    ItemsRig rig;
    const int track = rig.melodicTrackWithNotes();
    ASSERT_GE(track, 0);
    rig.fill(9, "", track);
    ASSERT_EQ(rig.state.items.size(), 12u);
    EXPECT_EQ(rig.state.items[0].title, "INIT ANALOG");
    EXPECT_EQ(rig.state.items[0].detail, "ANALOG");
    EXPECT_EQ(rig.state.items[10].title, "INIT SAMPLER");
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(rig.state.items[i].kind, 1);
        EXPECT_FALSE(rig.state.items[i].disabled) << i;
    }
    EXPECT_EQ(rig.state.items[11].title, "INIT KIT");
    EXPECT_EQ(rig.state.items[11].detail, "DRUMS");
    EXPECT_TRUE(rig.state.items[11].disabled);
    EXPECT_TRUE(rig.state.heads.empty());

    // Emptying the Track does not touch a list already filled, so the tab is filled again before
    // the flag is read.
    clearTrack(*rig.project, track, true);
    ASSERT_FALSE(trackHasContent(*rig.project, track));
    rig.fill(9, "", track);
    EXPECT_FALSE(rig.state.items[11].disabled);
}

// On a drums Track the tab shrinks from twelve rows to two, with the Track's own kind first. The
// second row must still carry a melodic preset, since choosing it changes the Track's kind.
TEST(BrowserItems, ADrumsTrackListsTheKitThenAnalog) {
    ItemsRig rig;
    int drums = -1;
    for (int t = 0; t < kMaxTracks && drums < 0; ++t)
        if (rig.project->tracks[t].kind == 1) drums = t;
    ASSERT_GE(drums, 0);
    rig.fill(9, "", drums);
    EXPECT_EQ(rig.titles(), (std::vector<std::string>{"INIT KIT", "INIT ANALOG"}));
    EXPECT_EQ(rig.state.items[1].preset.kind, TrackKind::MELODIC);
}

TEST(BrowserItems, ASearchIgnoresTheTabFindsInitSoundsAndDrawsNoHeads) {
    ItemsRig rig;
    rig.fill(2, "  Analog \n");
    const auto titles = rig.titles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "INIT ANALOG"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "SUB ONE"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "INIT FM"), titles.end());
    EXPECT_FALSE(rig.state.closest);
    EXPECT_TRUE(rig.state.heads.empty());
    EXPECT_EQ(rig.state.lines.front(), 0);

    // The search brings all twelve starting sounds whatever tab is open. Here the kit leads,
    // whereas the tab on a melodic Track puts it last.
    rig.fill(2, "init");
    EXPECT_EQ(rig.state.items.size(), 12u);
    EXPECT_EQ(rig.state.items[0].title, "INIT KIT");
}

TEST(BrowserItems, AFuzzySearchLeavesLineZeroForTheNoteAndNoMatchLeavesNothing) {
    ItemsRig rig;
    rig.fill(0, "glsas");
    ASSERT_FALSE(rig.state.items.empty());
    EXPECT_TRUE(rig.state.closest);
    EXPECT_LE(rig.state.items.size(), kClosestShown);
    EXPECT_EQ(rig.state.items[0].title, "GLASS EP");
    EXPECT_EQ(rig.state.lines[0], 1);
    EXPECT_EQ(browserLineOfRow(rig.state, 0), 1);

    rig.fill(0, "qqqqzzzzxxxx");
    EXPECT_TRUE(rig.state.items.empty());
    // With no items the count depends on the flag alone: one line if the closeness note is still
    // shown, none otherwise.
    EXPECT_EQ(browserLineCount(rig.state), rig.state.closest ? 1 : 0);
}

// Uses the real factory list, so it looks for an item anywhere in the list and does not fix rows
// or counts that new factory sounds would shift. INIT ANALOG is offered to melodic and drums
// Tracks alike, so the kind of Track 0 does not matter.
TEST(BrowserItems, TheRealFactoryShowsInitAnalogAndTheKitReadsDrums) {
    test::TempFolder folder;
    auto project = makeProject();
    preset::PresetLibrary presets(folder / "Presets", [] { return preset::factory(); });
    BrowserState state;
    state.kind = 1;
    state.role = 8;
    fillBrowserItems(state, {project.get(), 0, &presets, nullptr, nullptr, ""});
    ASSERT_FALSE(state.items.empty());
    bool kit = false;
    for (const BrowserItem& item : state.items) kit = kit || item.detail == "DRUMS";
    EXPECT_TRUE(kit);
    state.role = 9;
    fillBrowserItems(state, {project.get(), 0, &presets, nullptr, nullptr, ""});
    bool analog = false;
    for (const BrowserItem& item : state.items) analog = analog || item.title == "INIT ANALOG";
    EXPECT_TRUE(analog);
}

// The Track's hash matches no library entry, so the list gains a row of its own on top, titled
// with the name stored in the Track. The other two follow in reverse order of adding.
TEST(BrowserItems, TheSampleBrowserPutsAMissingSampleFirstThenTheNewest) {
    ItemsRig rig;
    rig.addSample("OLD", 220);
    rig.addSample("NEW", 440);
    Track& track = rig.project->tracks[0];
    track.sampleHash.fill(7);
    setName(track.sampleName, "GONE");
    rig.state.kind = 2;
    fillBrowserItems(rig.state, {rig.project.get(), 0, &rig.presets, &rig.samples, nullptr, ""});
    EXPECT_EQ(rig.titles(), (std::vector<std::string>{"GONE", "NEW", "OLD"}));
    EXPECT_EQ(rig.state.items[0].detail, "MISSING");
    EXPECT_EQ(browserTrackRow(rig.state, track), 0);
    // Only the Track changes here, not the list. The row is found by comparing hashes at the time
    // of the call, so taking OLD's hash moves the mark from row 0 to row 2 without another fill.
    track.sampleHash = rig.state.items[2].hash;
    EXPECT_EQ(browserTrackRow(rig.state, track), 2);
}

// The button is decided in steps: a Track without a sample, then a hash the library does not hold,
// then a known sample. LOST reads MISSING although the status passed is 0, so that comes from the
// library lookup. Status 1 replaces the pitch text with LOADING.
TEST(BrowserItems, TheSampleButtonReadsNoSampleOrMissing) {
    ItemsRig rig;
    rig.addSample("KEPT", 440);
    Track track = preset::initTrack(TrackKind::MELODIC, SynthKind::SAMPLER);
    SampleButton none = sampleButton(track, &rig.samples, 0);
    EXPECT_EQ(none.title, "NO SAMPLE");
    EXPECT_TRUE(none.dim);
    EXPECT_EQ(none.detail, "");

    track.sampleHash.fill(9);
    setName(track.sampleName, "LOST");
    const SampleButton lost = sampleButton(track, &rig.samples, 0);
    EXPECT_EQ(lost.title, "LOST");
    EXPECT_EQ(lost.detail, "MISSING");
    EXPECT_TRUE(lost.missing);

    track.sampleHash = rig.samples.entries()[0].hash;
    const SampleButton kept = sampleButton(track, &rig.samples, 0);
    EXPECT_EQ(kept.title, "KEPT");
    EXPECT_EQ(kept.detail, samplePitchText(rig.samples.entries()[0]));
    EXPECT_EQ(sampleButton(track, &rig.samples, 1).detail, "LOADING");
}

// The octave is root / 12 - 1, so 69 gives 5 - 1 = 4 and note 9 of the octave, A4, and root 0
// gives C-1. Cents are rounded, not cut: -7.6 reads 8 below. A tune of 0.3 rounds to 0 and is left
// out. An unpitched entry ignores its root.
TEST(BrowserItems, PitchTextReadsNoteOctaveAndCents) {
    struct Case {
        bool pitched;
        int root;
        float tune;
        const char* text;
    };
    for (const Case& c :
         {Case{true, 60, 0, "C4"}, Case{true, 61, 12.4f, "C#4 +12 ct"}, Case{true, 69, -7.6f, "A4 \u22128 ct"},
          Case{true, 0, 0.3f, "C-1"}, Case{false, 60, 0, "no pitch"}}) {
        LibraryEntry entry;
        entry.pitched = c.pitched;
        entry.root = c.root;
        entry.tune = c.tune;
        EXPECT_EQ(samplePitchText(entry), c.text) << c.root;
    }
}

// Titles accept indexes outside the tabs: 12 reads FX and -3 reads BASS. When PHRASE is shown it
// is group 10 but stands in row 0, so every other group moves down one row: group 3 is in row 4.
// Without it, row and group are the same number.
TEST(BrowserItems, TabTitlesAndPositionsFollowThePhraseTab) {
    EXPECT_EQ(browserRoleTitle(12), "FX");
    EXPECT_EQ(browserRoleTitle(-3), "BASS");
    EXPECT_EQ(browserRoleTitle(2), "PAD");
    EXPECT_EQ(browserRoleTitle(10), "PHRASE");
    EXPECT_EQ(browserRoleCount(true), 11);
    EXPECT_EQ(browserRoleCount(false), 10);
    EXPECT_EQ(browserGroupAt(0, true), 10);
    EXPECT_EQ(browserGroupAt(1, true), 0);
    EXPECT_EQ(browserGroupAt(4, false), 4);
    EXPECT_EQ(browserRowOfGroup(10, true), 0);
    EXPECT_EQ(browserRowOfGroup(3, true), 4);
    EXPECT_EQ(browserQuery("  Soft PAD\n"), "soft pad");
}

// Suggestions keep the order they come in. The reasons fill the detail text, and the second one,
// left without reasons, falls back to DRUMS. It is greyed because the Track has a note, the same
// rule as on the INIT tab.
TEST(BrowserItems, ThePhraseTabListsSuggestionsWithTheirReasons) {
    ItemsRig rig;
    std::vector<phrase::Suggestion> suggestions(2);
    suggestions[0].preset = soundOf("SOFT LEAD", preset::Role::LEAD, "");
    suggestions[0].reasons = "held, warm";
    suggestions[1].preset = soundOf("KIT ONE", preset::Role::PERC, "KIT", SynthKind::ANALOG, TrackKind::DRUMS);
    rig.state.kind = 1;
    rig.state.role = 10;
    const int track = rig.melodicTrackWithNotes();
    fillBrowserItems(rig.state, {rig.project.get(), track, &rig.presets, nullptr, &suggestions, ""});
    EXPECT_EQ(rig.titles(), (std::vector<std::string>{"SOFT LEAD", "KIT ONE"}));
    EXPECT_EQ(rig.state.items[0].detail, "held, warm");
    EXPECT_EQ(rig.state.items[1].detail, "DRUMS");
    EXPECT_TRUE(rig.state.items[1].disabled);
}

// GLASS EP is row 1 because MY EP stands above it. With an empty preset name the Track counts as
// its engine's starting sound, which the KEYS tab does not list, hence -1, and which is row 0 on
// the INIT tab. Without a preset the home tab comes from the engine: 0 for analog, 7 for the
// sampler.
TEST(BrowserItems, TheTracksOwnItemIsFoundByPresetNameOrInitName) {
    ItemsRig rig;
    const int melodic = rig.melodicTrackWithNotes();
    rig.fill(3, "", melodic);
    Track track = preset::initTrack(TrackKind::MELODIC, SynthKind::ANALOG);
    setName(track.presetName, "GLASS EP");
    EXPECT_EQ(browserTrackRow(rig.state, track), 1);
    setName(track.presetName, "");
    EXPECT_EQ(browserTrackRow(rig.state, track), -1);
    rig.fill(9, "", melodic);
    EXPECT_EQ(browserTrackRow(rig.state, track), 0);
    EXPECT_EQ(trackHomeTab(track, &itemSounds()[0]), 3);
    EXPECT_EQ(trackHomeTab(track, nullptr), 0);
    EXPECT_EQ(trackHomeTab(preset::initTrack(TrackKind::MELODIC, SynthKind::SAMPLER), nullptr), 7);
}

}  // namespace kelvo::app
