/*
 * Turns the Project's stored Key into menu entries and names, and turns a chosen tag back into one
 * edit of that Key. The Project stores the root as 0 for Auto, 1 for Off and 2 to 13 for C to B,
 * and the scale as 0 to 10, while a compose::ProjectKey counts roots from 0 and scales from 1, so
 * conversions between the two run through this code. Names, marks and choices take the effective
 * Key from openKey(), which recomputes when contentKey() differs from the last hash. The File menu
 * at the end is built separately and shares none of that state.
 */
#include "app/key_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "sound/example_songs.h"

namespace kelvo::app {

namespace {

constexpr const char* kRoots[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kShort[11] = {"maj", "min", "dor",      "min pent", "phr",     "lyd",
                                    "mix", "loc", "harm min", "mel min",  "maj pent"};
constexpr const char* kTitles[11] = {"Major",          "Minor",         "Dorian",          "Minor pentatonic",
                                     "Phrygian",       "Lydian",        "Mixolydian",      "Locrian",
                                     "Harmonic minor", "Melodic minor", "Major pentatonic"};

// Running 64-bit hash in which each byte is xored in and then multiplied, so the order of the
// calls matters as much as the values. value() reads an object's raw bytes, so it suits plain
// data; a pointer would be hashed by its address, not by what it points to.
struct Mix {
    std::uint64_t h = 1469598103934665603ULL;
    void bytes(const void* data, std::size_t size) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 1099511628211ULL;
    }
    template <typename T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
};

}  // namespace

const char* shortScaleName(int scale) { return kShort[std::clamp(scale, 1, 11) - 1]; }
const char* scaleTitle(int scale) { return kTitles[std::clamp(scale, 1, 11) - 1]; }
// The double modulo also brings negative roots into 0..11: -1 gives 11, "B", and 14 gives 2, "D".
const char* rootName(int root) { return kRoots[((root % 12) + 12) % 12]; }

std::uint64_t KeyMenu::contentKey() {
    const Project& p = state_.project;
    Mix mix;
    mix.value(p.keyRoot);
    mix.value(p.keyScale);
    mix.value(p.trackCount);
    mix.value(state_.track);
    mix.value(state_.openPattern());
    mix.value(state_.openOrigin());
    // With a fixed root or Off the notes stay out of the hash, so editing them leaves the cached
    // Key valid.
    if (p.keyRoot == 0) {
        // Auto reads the notes: their bytes, the Patterns and Clips they sit in, the Tracks' kinds.
        for (const Track& t : p.tracks) mix.value(t.kind);
        mix.value(p.patternCount);
        mix.value(p.clipCount);
        mix.value(p.noteCount);
        // The counts bound these byte runs, so whatever lies in the arrays past the used entries
        // can't force a new guess.
        mix.bytes(p.notes.data(), sizeof(p.notes[0]) * p.noteCount);
        mix.bytes(p.patterns.data(), sizeof(p.patterns[0]) * p.patternCount);
        mix.bytes(p.clips.data(), sizeof(p.clips[0]) * p.clipCount);
    }
    // Zero is what cachedKey_ starts with, so it is kept free to mean "nothing cached"; the first
    // openKey() therefore always computes.
    return mix.h == 0 ? 1 : mix.h;
}

compose::ProjectKey KeyMenu::openKey() {
    const std::uint64_t key = contentKey();
    if (key != cachedKey_) {
        cached_ = compose::projectKey(state_.project, std::clamp(state_.track, 0, kMaxTracks - 1), state_.openPattern(),
                                      state_.openOrigin());
        cachedKey_ = key;
        ++guesses_;
    }
    return cached_;
}

std::string KeyMenu::keyName(bool* guessed) {
    const compose::ProjectKey k = openKey();
    if (guessed) *guessed = k.guessed;
    if (k.off) return "Key off";
    return std::string(rootName(k.root)) + " " + shortScaleName(k.scale);
}

std::string KeyMenu::closedTitle() {
    const std::string name = keyName();
    // Root names start with A to G followed by at most a sharp, so "Key off" is the one name that
    // already carries the prefix.
    return name.starts_with("Key") ? name : "Key " + name;
}

std::vector<MenuEntry> KeyMenu::items() {
    const Project& p = state_.project;
    const compose::ProjectKey k = openKey();
    std::vector<MenuEntry> out;
    std::string autoTitle = "Auto";
    if (k.guessed) {
        std::string scale = scaleTitle(k.scale);
        // tolower is undefined for negative values other than EOF, hence the cast through unsigned
        // char.
        for (char& c : scale) c = char(std::tolower(static_cast<unsigned char>(c)));
        autoTitle += std::string(" (") + rootName(k.root) + " " + scale + ")";
    }
    out.push_back({.tag = kKeyAuto, .title = autoTitle, .checked = p.keyRoot == 0});
    out.push_back({.tag = kKeyOff, .title = "Off", .checked = p.keyRoot == 1});
    out.push_back({.separator = true});
    // Tag 100 + i stands for the stored root i + 2: D is tag 102 and is marked when keyRoot is 4.
    for (int i = 0; i < 12; ++i)
        out.push_back({.tag = kFirstRootItem + i, .title = kRoots[i], .checked = kFirstRootItem + i - 98 == p.keyRoot});
    out.push_back({.separator = true});
    for (int i = 0; i < 11; ++i)
        out.push_back({.tag = kFirstScaleItem + i, .title = kTitles[i], .checked = p.keyRoot >= 2 && i == p.keyScale});
    return out;
}

// Works out the new root and scale first and writes them once at the end, so a choice that fills
// in both is still a single edit.
bool KeyMenu::choose(int tag) {
    Project& p = state_.project;
    int root = p.keyRoot, scale = p.keyScale;
    if (tag == kKeyAuto) {
        root = 0;
    } else if (tag == kKeyOff) {
        root = 1;
    } else if (tag >= kFirstRootItem && tag < kFirstRootItem + 12) {
        // Leaving Auto by picking a root keeps the guessed scale: with A minor guessed, D gives
        // root 4 and scale 2 - 1 = 1, D minor.
        if (p.keyRoot == 0) scale = std::clamp(int(openKey().scale) - 1, 0, 10);
        root = tag - 98;
    } else if (tag >= kFirstScaleItem && tag < kFirstScaleItem + 11) {
        scale = tag - kFirstScaleItem;
        // A scale needs a root to go with it, so on Auto or Off the guessed one is fixed: with A
        // minor guessed on Auto, Dorian stores scale 2 and root 9 + 2 = 11.
        if (root < 2) {
            const compose::ProjectKey k = openKey();
            if (k.off) {
                // While the Key is off, openKey() has no guess to offer, so the guess runs on a
                // copy set to Auto and the live Project stays untouched until the edit below.
                auto guess = std::make_unique<Project>(p);
                guess->keyRoot = 0;
                root = compose::projectKey(*guess, std::clamp(state_.track, 0, kMaxTracks - 1), state_.openPattern(),
                                           state_.openOrigin())
                           .root +
                       2;
            } else if (k.guessed) {
                root = k.root + 2;
            }
        }
    } else {
        return false;
    }
    // Choosing what is already set makes no edit, but the hooks still get a refresh; an unknown
    // tag returned above without one.
    if (root == p.keyRoot && scale == p.keyScale) {
        if (state_.hooks) state_.hooks->refresh();
        return false;
    }
    state_.beginEdit();
    p.keyRoot = std::uint8_t(root);
    p.keyScale = std::uint8_t(scale);
    state_.changed();
    state_.endEdit();
    return true;
}

std::vector<MenuEntry> fileMenuItems() {
    std::vector<MenuEntry> out = {
        {.tag = 6, .title = "New project"},   {.tag = 7, .title = "Open…"},          {.tag = 8, .title = "Save"},
        {.tag = 9, .title = "Export Audio…"}, {.tag = 18, .title = "Restart audio"},
    };
    MenuEntry examples{.title = "Examples"};
    const int n = exampleCount();
    for (int k = 1; k <= n; ++k) {
        // With no examples the loop body never runs, so the modulo can't divide by zero.
        const int i = k % n;  // 1, 2, ..., n - 1, then 0
        const ExampleInfo* info = exampleInfo(i);
        // A null or badly encoded text shows as "?", so the title is always built from valid
        // strings.
        auto text = [](const char* t) { return std::string(t && validUtf8(t, std::strlen(t)) ? t : "?"); };
        char tempo[32];
        std::snprintf(tempo, sizeof tempo, "%.0f BPM", double(info->bpm));
        examples.submenu.push_back(
            {.tag = kFirstExampleItem + i, .title = text(info->name) + " · " + text(info->style) + " · " + tempo});
    }
    out.push_back(std::move(examples));
    return out;
}

}  // namespace kelvo::app
