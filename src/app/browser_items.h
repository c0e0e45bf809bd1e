// The browser's item list: the role tabs of the sound browser, the list built for a tab or a
// search, its display lines with their family heads, and the item that is the Track's sound now.
// Free of Qt; the browser views read these records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/library.h"
#include "drafts/phrase.h"
#include "model/project.h"
#include "sound/preset.h"
#include "sound/preset_library.h"

namespace kelvo::app {

// One entry of the browser's list.
struct BrowserItem {
    // 0 a Preset, 1 an INIT sound, 2 a Sample of the Library, 3 the choice of no Sample.
    std::uint8_t kind = 0;
    preset::Preset preset;                // kinds 0 and 1; an INIT sound holds only name, kind and engine
    bool own = false;                     // a user's Preset, which may be edited and deleted
    bool disabled = false;                // kinds 0 and 1: cannot go on this Track
    std::array<std::uint8_t, 32> hash{};  // kind 2: the Sample's identity
    std::string title;
    std::string detail;
};

struct BrowserHead {
    std::int32_t line = 0;
    std::string text;
};

inline constexpr int kPhraseTab = 10;
inline constexpr int kInitTab = 9;
inline constexpr int kPercTab = 8;
inline constexpr int kSamplerTab = 7;
// The fuzzy matches a search shows at most.
inline constexpr std::size_t kClosestShown = 12;

// What the list is built from. The Project is the one items are judged loadable against.
struct BrowserSources {
    const Project* project = nullptr;
    int track = 0;
    const preset::PresetLibrary* presets = nullptr;                // null lists no Presets
    const Library* samples = nullptr;                              // null lists no Samples
    const std::vector<phrase::Suggestion>* suggestions = nullptr;  // the Voice take's, or null
    std::string query;                                             // as browserQuery gives it
};

// The browser's state as the controller holds it.
struct BrowserState {
    std::int32_t kind = 0;  // 0 closed, 1 the sound browser, 2 the Sample browser
    std::int32_t role = 0;  // tab 0..10 of the sound browser
    std::vector<BrowserItem> items;
    std::int32_t row = -1;
    bool closest = false;
    std::vector<std::int32_t> lines;
    std::vector<BrowserHead> heads;
    bool focusGroups = false;
};

// The search field's text trimmed of white space at both ends and lower-cased.
std::string browserQuery(std::string_view fieldText);

int browserRoleCount(bool suggests);
int browserGroupAt(int position, bool suggests);
int browserRowOfGroup(int tab, bool suggests);
// Tabs 7..10 give their fixed words; any other value is clamped to 0..6 first.
std::string browserRoleTitle(int tab);

// 8 for a kit or a PERC Preset, else its Role's tab (BASS and values above 7 give 0).
int roleTab(const preset::Preset& preset);
// A melodic SAMPLER Preset belongs at home in tab 7; else its role tab.
int homeTab(const preset::Preset& preset);

// "INIT KIT" on a Drums Track, "INIT " and the engine's name otherwise.
std::string initName(const Track& track);
// The root as note name and octave (C4 for 60), then the tune in whole cents when not 0, or
// "no pitch" for a Sample without a detected pitch.
std::string samplePitchText(const LibraryEntry& entry);

// Rebuilds the items and the display lines; the highlighted row is left to the caller.
void fillBrowserItems(BrowserState& state, const BrowserSources& sources);
// Heads are drawn only in the sound browser with an empty query on tabs 0..6 and 8.
void browserLayoutLines(BrowserState& state, bool emptyQuery);

int browserLineOfRow(const BrowserState& state, int row);
int browserRowAtLine(const BrowserState& state, int line);
int browserLineCount(const BrowserState& state);
const BrowserItem* browserCurrent(const BrowserState& state);
// The item that is the Track's sound now, -1 for none.
int browserTrackRow(const BrowserState& state, const Track& track);

// The tab the sound browser opens on after the PHRASE tab is gone: 7 for a SAMPLER Track, else
// the home tab of the Preset the Track names (null: none, tab 0).
int trackHomeTab(const Track& track, const preset::Preset* named);

// The Sample button of a SAMPLER Track: "NO SAMPLE" dim without a Sample, the Library's name or
// the Track's stored one, and "MISSING" when the Library does not hold it.
struct SampleButton {
    std::string title;
    std::string detail;
    bool dim = false;
    bool missing = false;
};
// `status` is the screen's view of the Sample: 1 loading, 3 missing, anything else loaded.
SampleButton sampleButton(const Track& track, const Library* library, int status);

}  // namespace kelvo::app
