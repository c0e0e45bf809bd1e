// Parameter pictures of the instrument screen.
#include "sound/pictures.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/paramlist.h"
#include "sound/pins.h"

namespace kelvo::paramlist {
namespace {

// Maps a knob code to the screen picture that shows it, and a picture back to the four codes it
// draws. The forward way, picture, tries effect keys of the Project first, then the drum rule,
// then the layers of five pages, and last the registry group. The way back, pictureCodes, reads
// one named layer or, for the FX page, a bus's Pins, and pictureInk looks for a code in that
// result. Nothing is cached, so answers follow the current Project.
constexpr Picture at(Page page, int variant) { return {.page = static_cast<std::uint8_t>(page), .variant = variant}; }

Picture byGroup(const param::Info* info) {
    // A code without a registry row still gets a picture: the plain SOUND one, as does a group not
    // named below.
    if (info == nullptr) return at(Page::SOUND, 0);
    const std::string_view g = info->group;
    if (g == "AMP ENV") return at(Page::ENV, 0);
    if (g == "FILTER ENV") return at(Page::ENV, 1);
    if (g == "TIMBRE") return at(Page::ENV, 2);
    if (g == "FILTER") return at(Page::FILTER, 0);
    if (g == "LFO 1") return at(Page::LFO, 0);
    if (g == "LFO 2") return at(Page::LFO, 1);
    if (g == "INSERT" || g == "EQ" || g == "MOD FX" || g == "ROOM" || g == "MIX" || g == "DUCK")
        return at(Page::MIX, 0);
    return at(Page::SOUND, 0);
}

}  // namespace

Picture picture(const Project& project, int track, int code) {
    track = std::clamp(track, 0, kMaxTracks - 1);
    const param::Info* row = knobs::infoOf(code);
    const std::string key = row != nullptr && row->key != nullptr ? row->key : "";
    const param::Info* info = param::find(key.c_str());
    // Effect keys are settled before the Track is looked at, so their picture is the same on every
    // Track. Other Project parameters fall through to the rules below.
    if (info != nullptr && info->scope == param::Scope::PROJECT) {
        if (key.starts_with("fx2_")) return at(Page::FX, 1);
        if (key.starts_with("fx1_") || key == "fx_chain") return at(Page::FX, 0);
    }
    const Track& t = project.tracks[track];
    // Drum Tracks return here and never reach the layer search: Track parameters show MIX, while
    // Pad parameters and codes without a row show SOUND.
    if (t.kind == static_cast<std::uint8_t>(TrackKind::DRUMS))
        return info != nullptr && info->scope == param::Scope::TRACK ? at(Page::MIX, 0) : at(Page::SOUND, 0);
    if (code != -1) {
        for (Page page : {Page::SOUND, Page::ENV, Page::FILTER, Page::LFO, Page::MIX}) {
            const int n = layers::count(project, page, track);
            for (int i = 0; i < n; ++i) {
                const layers::Layer l = layers::layer(project, page, track, 0, i);
                // The first layer holding the code decides, so the page order above is a priority:
                // a code in both an ENV and a MIX layer gets the ENV picture.
                if (std::find(l.codes.begin(), l.codes.end(), code) == l.codes.end()) continue;
                const std::string_view name = l.name;
                switch (page) {
                    case Page::SOUND: return at(Page::SOUND, 0);
                    case Page::ENV: return at(Page::ENV, name == "FILTER" ? 1 : name == "TIMBRE" ? 2 : 0);
                    case Page::FILTER:
                        // These two may sit in a FILTER layer yet are shown by the MIX picture, so
                        // the page of the layer is not always the page returned.
                        return key == "highpass" || key == "lowpass" ? at(Page::MIX, 0) : at(Page::FILTER, 0);
                    case Page::LFO:
                        return at(Page::LFO, info != nullptr && std::string_view(info->group) == "LFO 2" ? 1 : 0);
                    default: return at(Page::MIX, 0);
                }
            }
        }
    }
    return byGroup(info);
}

bool parameterPicture(Picture p) {
    const auto page = static_cast<Page>(p.page);
    return page == Page::ENV || page == Page::FILTER || page == Page::LFO || page == Page::MIX;
}

std::array<std::int32_t, 4> pictureCodes(const Project& project, int track, Picture p) {
    std::array<std::int32_t, 4> codes{-1, -1, -1, -1};
    track = std::clamp(track, 0, kMaxTracks - 1);
    const auto page = static_cast<Page>(p.page);
    if (page == Page::FX) {
        if (p.variant < 0 || p.variant > 2) return codes;
        int n = 0;
        for (const std::string& key : pins::busKeys(project, p.variant)) {
            if (n == 4) break;
            // The slot index moves only when a key is found, so the codes stay packed at the
            // front: if the second of four keys has no row, the result is first, third, fourth,
            // -1.
            if (const param::Info* info = param::find(key.c_str())) codes[n++] = knobs::codeOf(*info);
        }
        return codes;
    }
    const char* name = nullptr;
    switch (page) {
        case Page::ENV: name = p.variant <= 0 ? "AMP" : p.variant == 1 ? "FILTER" : "TIMBRE"; break;
        case Page::FILTER: name = "FILTER"; break;
        case Page::LFO: name = p.variant == 0 ? "LFO 1" : "LFO 2"; break;
        case Page::MIX: name = "MIX"; break;
        default: return codes;
    }
    // The layer search answers 0 for a missing name, so the name is checked again.
    const layers::Layer l = layers::layer(project, page, track, 0, layers::find(project, page, track, name));
    if (std::strcmp(l.name, name) != 0) return codes;
    return l.codes;
}

int pictureInk(const Project& project, int track, Picture p, int code) {
    // Empty slots also hold -1, so without this test a code of -1 would match the first empty slot
    // and get an ink.
    if (code == -1) return 0;
    const std::array<std::int32_t, 4> codes = pictureCodes(project, track, p);
    const std::string key = keyOf(code);
    // Slots match by code or by registry key, since two knob codes can stand for one parameter.
    // The result counts from 1: a match at index 2 gives 3.
    for (int i = 0; i < 4; ++i)
        if (codes[i] == code || (!key.empty() && keyOf(codes[i]) == key)) return i + 1;
    return 0;
}

}  // namespace kelvo::paramlist
