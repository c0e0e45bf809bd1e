/*
 * Builds the browser's list and answers questions about it. fillBrowserItems picks the candidates
 * by browser kind, tab and query, passes each through Builder, puts search results in order and
 * then has browserLayoutLines number the display lines. The row and line functions only read those
 * numbers, so a change to the items or to the closest flag needs a new layout before they are
 * called. The remaining functions turn Presets, Tracks and Samples into tabs, names and button
 * texts, and keep no state.
 */
#include "app/browser_items.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "drafts/preset_demo.h"
#include "model/names.h"
#include "sound/search.h"

namespace kelvo::app {

namespace {

// A hash without a non-zero byte is taken to mean that the Track has no Sample.
bool anySet(const std::array<std::uint8_t, 32>& hash) {
    return std::any_of(hash.begin(), hash.end(), [](std::uint8_t b) { return b != 0; });
}

bool headsDrawn(const BrowserState& state, bool emptyQuery) {
    return state.kind == 1 && emptyQuery && (state.role <= 6 || state.role == kPercTab);
}

// A kit gets ANALOG whatever engine is passed, so the engine argument matters only for melodic
// sounds.
preset::Preset initPreset(bool kit, SynthKind engine) {
    preset::Preset p;
    p.kind = kit ? TrackKind::DRUMS : TrackKind::MELODIC;
    p.engine = kit ? SynthKind::ANALOG : engine;
    p.name = kit ? std::string("INIT KIT") : std::string("INIT ") + synthKindName(engine);
    return p;
}

BrowserItem initItem(bool kit, SynthKind engine) {
    BrowserItem item;
    item.kind = 1;
    item.preset = initPreset(kit, engine);
    item.title = item.preset.name;
    item.detail = kit ? "DRUMS" : synthKindName(engine);
    return item;
}

// Adds an item through the query and the loadable check, keeping the match beside it.
struct Builder {
    BrowserState& state;
    const BrowserSources& sources;
    // Filled only under a query, and then matches[i] belongs to state.items[i]. fillBrowserItems
    // relies on this when it picks items by match index, so the items must be empty when building
    // starts and nothing may be added past add().
    std::vector<search::Match> matches;

    // Without a query the searched text is ignored, which is why the tab lists pass an empty one.
    void add(BrowserItem item, const std::string& searched) {
        if (!sources.query.empty()) {
            const search::Match m = search::match(sources.query, searched);
            if (m.kind == search::Kind::None) return;
            matches.push_back(m);
        }
        // Only Presets and INIT sounds can be refused by a Track. Without a Project to judge
        // against they stay enabled.
        if (item.kind <= 1 && sources.project != nullptr)
            item.disabled = !preset::loadable(*sources.project, sources.track, item.preset);
        state.items.push_back(std::move(item));
    }
};

// A melodic SAMPLER Preset is listed twice, under its role and under SAMPLER, whereas homeTab has
// to settle on one.
bool belongs(const preset::Preset& p, int tab) {
    return roleTab(p) == tab || (tab == kSamplerTab && p.kind == TrackKind::MELODIC && p.engine == SynthKind::SAMPLER);
}

}  // namespace

std::string browserQuery(std::string_view fieldText) {
    std::string text = preset::trimmed(fieldText);
    // The cast is needed because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int browserRoleCount(bool suggests) { return suggests ? 11 : 10; }

// PHRASE takes the first position when it is shown and moves the others down by one, so position 3
// is tab 2. browserRowOfGroup is the inverse and must change along with it.
int browserGroupAt(int position, bool suggests) {
    if (!suggests) return position;
    return position == 0 ? kPhraseTab : position - 1;
}

int browserRowOfGroup(int tab, bool suggests) {
    if (!suggests) return tab;
    return tab == kPhraseTab ? 0 : tab + 1;
}

std::string browserRoleTitle(int tab) {
    switch (tab) {
        case kSamplerTab: return "SAMPLER";
        case kPercTab: return "PERC";
        case kInitTab: return "INIT";
        case kPhraseTab: return "PHRASE";
        default: break;
    }
    // The order must agree with the numbers roleTab returns, or the titles stand over the wrong
    // Presets.
    static constexpr preset::Role roles[] = {preset::Role::BASS, preset::Role::LEAD,  preset::Role::PAD,
                                             preset::Role::KEYS, preset::Role::PLUCK, preset::Role::TEXTURE,
                                             preset::Role::FX};
    const char* name = preset::roleName(roles[std::clamp(tab, 0, 6)]);
    return name != nullptr ? name : "?";
}

// The Track kind is checked before the Role, so a kit lands in PERC whatever Role it carries.
int roleTab(const preset::Preset& p) {
    if (p.kind == TrackKind::DRUMS) return kPercTab;
    switch (p.role) {
        case preset::Role::PERC: return kPercTab;
        case preset::Role::LEAD: return 1;
        case preset::Role::PAD: return 2;
        case preset::Role::KEYS: return 3;
        case preset::Role::PLUCK: return 4;
        case preset::Role::TEXTURE: return 5;
        case preset::Role::FX: return 6;
        default: return 0;
    }
}

int homeTab(const preset::Preset& p) {
    if (p.kind == TrackKind::MELODIC && p.engine == SynthKind::SAMPLER) return kSamplerTab;
    return roleTab(p);
}

std::string initName(const Track& track) {
    if (static_cast<TrackKind>(track.kind) == TrackKind::DRUMS) return "INIT KIT";
    // The stored engine is limited to the last known kind before the cast, so a larger number
    // still gives a name.
    const int engine = std::min<int>(track.engine, kSynthKindCount - 1);
    return std::string("INIT ") + synthKindName(static_cast<SynthKind>(engine));
}

std::string samplePitchText(const LibraryEntry& entry) {
    if (!entry.pitched) return "no pitch";
    static constexpr const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const int root = std::clamp(entry.root, 0, 127);
    std::string text = std::string(names[root % 12]) + std::to_string(root / 12 - 1);
    // A tune that isn't finite counts as 0, since lround has no defined result for it. Root 61
    // with a tune of -12.4 reads C#4 and then 12 cents down.
    const long cents = std::isfinite(entry.tune) ? std::lround(entry.tune) : 0;
    if (cents != 0) text += std::string(cents > 0 ? " +" : " \u2212") + std::to_string(std::labs(cents)) + " ct";
    return text;
}

void fillBrowserItems(BrowserState& state, const BrowserSources& sources) {
    state.items.clear();
    state.closest = false;
    Builder builder{state, sources, {}};
    const Track* track = nullptr;
    bool drums = false;
    // With a track index out of range the pointer stays null and the list is built as for a
    // melodic Track.
    if (sources.project != nullptr && sources.track >= 0 && sources.track < kMaxTracks) {
        track = &sources.project->tracks[std::size_t(sources.track)];
        drums = static_cast<TrackKind>(track->kind) == TrackKind::DRUMS;
    }
    const bool empty = sources.query.empty();

    if (state.kind == 2) {
        // A Sample the Track names but the Library doesn't hold gets an item of its own at the
        // top, so browserTrackRow can still find the Track's Sample.
        if (track != nullptr && anySet(track->sampleHash) &&
            (sources.samples == nullptr || sources.samples->find(track->sampleHash) == nullptr)) {
            BrowserItem item;
            item.kind = 2;
            item.hash = track->sampleHash;
            item.title = nameText(track->sampleName);
            item.detail = "MISSING";
            // Copied before the move, because the order in which the call's arguments are
            // evaluated is not fixed and the title could already be gone.
            const std::string searched = item.title;
            builder.add(std::move(item), searched);
        }
        if (sources.samples != nullptr) {
            const auto& entries = sources.samples->entries();
            // Walks the Library backwards, so its last entry is listed first.
            for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
                BrowserItem item;
                item.kind = 2;
                item.hash = it->hash;
                item.title = it->name;
                item.detail = samplePitchText(*it);
                builder.add(std::move(item), it->name);
            }
        }
    } else if (empty && state.role == kInitTab) {
        if (drums) {
            builder.add(initItem(true, SynthKind::ANALOG), "");
        } else {
            for (int e = 0; e < kSynthKindCount; ++e) builder.add(initItem(false, static_cast<SynthKind>(e)), "");
        }
        // The last item is of the other kind: a melodic sound on a Drums Track, a kit after all
        // the engines on a melodic one.
        builder.add(initItem(!drums, SynthKind::ANALOG), "");
    } else if (empty && state.role == kPhraseTab) {
        if (sources.suggestions != nullptr) {
            for (const phrase::Suggestion& s : *sources.suggestions) {
                BrowserItem item;
                item.preset = s.preset;
                item.title = s.preset.name;
                item.detail = s.reasons.empty() ? std::string(preset::engineName(s.preset)) : s.reasons;
                builder.add(std::move(item), "");
            }
        }
    } else {
        if (sources.presets != nullptr) {
            for (preset::Entry& entry : sources.presets->listing()) {
                // The tab filters only while the query is empty; a search covers the Presets of
                // every tab.
                if (empty && !belongs(entry.preset, state.role)) continue;
                BrowserItem item;
                item.own = !entry.factory;
                item.title = entry.preset.name;
                item.detail = preset::engineName(entry.preset);
                if (item.own) item.detail += " \u00b7 YOURS";
                // Title, detail and search text must all be taken before the next line moves the
                // Preset out of the entry.
                const std::string searched = preset::searchText(entry.preset);
                item.preset = std::move(entry.preset);
                builder.add(std::move(item), searched);
            }
        }
        if (!empty) {
            // The added words let a search for "init" or "engine" find these items too.
            builder.add(initItem(true, SynthKind::ANALOG), "INIT KIT init engine");
            for (int e = 0; e < kSynthKindCount; ++e) {
                BrowserItem item = initItem(false, static_cast<SynthKind>(e));
                const std::string searched = item.title + " init engine";
                builder.add(std::move(item), searched);
            }
        }
    }

    if (!empty) {
        const std::vector<std::size_t> order = search::shown(builder.matches, state.closest, kClosestShown);
        std::vector<BrowserItem> kept;
        kept.reserve(order.size());
        // The order holds indexes into the items as they were added, so they are moved to a second
        // list instead of being sorted in place.
        for (std::size_t i : order) kept.push_back(std::move(state.items[i]));
        state.items = std::move(kept);
    }
    browserLayoutLines(state, empty);
}

void browserLayoutLines(BrowserState& state, bool emptyQuery) {
    state.lines.clear();
    state.heads.clear();
    const bool heads = headsDrawn(state, emptyQuery);
    int line = state.closest ? 1 : 0;
    for (const BrowserItem& item : state.items) {
        // Compares with the last head only, so a family that comes back after another gets a
        // second head. Items without a family add none.
        if (heads && item.kind == 0 && !item.preset.family.empty() &&
            (state.heads.empty() || state.heads.back().text != item.preset.family)) {
            state.heads.push_back({line, item.preset.family});
            ++line;
        }
        state.lines.push_back(line++);
    }
}

int browserLineOfRow(const BrowserState& state, int row) {
    if (row >= 0 && std::size_t(row) < state.lines.size()) return state.lines[std::size_t(row)];
    // A row without a laid-out line is counted as if there were no heads.
    return state.closest ? row + 1 : row;
}

int browserRowAtLine(const BrowserState& state, int line) {
    const auto it = std::lower_bound(state.lines.begin(), state.lines.end(), line);
    if (it == state.lines.end() || *it != line) return -1;
    return int(it - state.lines.begin());
}

int browserLineCount(const BrowserState& state) {
    if (state.lines.empty()) return state.closest ? 1 : 0;
    // A head is always followed by its item, so the last item's line is also the last line of all.
    return state.lines.back() + 1;
}

// The pointer goes into state.items and is no longer valid once the list is rebuilt.
const BrowserItem* browserCurrent(const BrowserState& state) {
    if (state.row < 0 || std::size_t(state.row) >= state.items.size()) return nullptr;
    return &state.items[std::size_t(state.row)];
}

int browserTrackRow(const BrowserState& state, const Track& track) {
    if (state.kind == 2) {
        for (std::size_t i = 0; i < state.items.size(); ++i)
            if (state.items[i].kind == 2 && state.items[i].hash == track.sampleHash) return int(i);
        return -1;
    }
    std::string name = nameText(track.presetName);
    if (name.empty()) name = initName(track);
    // Sounds are compared by title, and the first equal one wins; Samples above are compared by
    // hash, so a renamed one is still found.
    for (std::size_t i = 0; i < state.items.size(); ++i)
        if (state.items[i].title == name) return int(i);
    return -1;
}

int trackHomeTab(const Track& track, const preset::Preset* named) {
    if (static_cast<TrackKind>(track.kind) == TrackKind::MELODIC && synthKindOf(track) == SynthKind::SAMPLER)
        return kSamplerTab;
    return named != nullptr ? homeTab(*named) : 0;
}

SampleButton sampleButton(const Track& track, const Library* library, int status) {
    SampleButton button;
    if (!anySet(track.sampleHash)) {
        button.title = "NO SAMPLE";
        button.dim = true;
        return button;
    }
    const LibraryEntry* entry = library != nullptr ? library->find(track.sampleHash) : nullptr;
    button.title = entry != nullptr ? entry->name : nameText(track.sampleName);
    // A Library that lacks the Sample makes it missing whatever the status says. Without a Library
    // only status 3 does.
    if (status == 3 || (library != nullptr && entry == nullptr)) {
        button.detail = "MISSING";
        button.missing = true;
    } else if (status == 1) {
        button.detail = "LOADING";
    } else if (entry != nullptr) {
        button.detail = samplePitchText(*entry);
    }
    return button;
}

}  // namespace kelvo::app
