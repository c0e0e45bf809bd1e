// The renderer object's construction, the grey expansion and the shown-Track resolution.
#include "display/core/display.h"

#include "display/core/surface.h"
#include "model/project.h"

namespace kelvo::display {

// The static outlives every caller, so shownTrack can return it by reference.
const Track& defaultTrack() {
    static const Track track{};
    return track;
}

// The override wins over the project. The result refers into the State's own data or the default,
// so that data must outlive its use.
const Track& shownTrack(const State& state) {
    if (state.overrideTrack) return *state.overrideTrack;
    if (state.project) return state.project->tracks[clampTrack(state.track)];
    return defaultTrack();
}

bool shownIsDrums(const State& state) {
    if (state.overrideTrack) return state.overrideTrack->kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
    // An index outside 0..15 counts as not drums, while shownTrack passes it through clampTrack.
    if (!state.project || state.track < 0 || state.track > 15) return false;
    return state.project->tracks[state.track].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
}

int pictureKind(const Track& track) {
    // Scenes 8..16 become kinds 1..9, so scene 10 gives 3; scenes 1..7 and 17 give 0. Without a
    // scene in 1..17 the engine number is the kind.
    if (track.scene >= 1 && track.scene <= 17) return track.scene >= 8 && track.scene <= 16 ? track.scene - 7 : 0;
    return track.engine;
}

Display::Display() = default;

void Display::expandGray8(const std::uint8_t* src, int width, int height, std::uint8_t* dst, int dstStride) {
    if (!src || !dst || width <= 0 || height <= 0 || dstStride < width) return;
    // An odd width rounds each packed source row up to whole bytes.
    const int srcRow = (width + 1) / 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + static_cast<std::size_t>(y) * srcRow;
        std::uint8_t* d = dst + static_cast<std::size_t>(y) * dstStride;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t byte = s[x / 2];
            // The left pixel of a pair is the high half: byte 0xA3 expands to 170, then 51.
            const int level = (x & 1) ? (byte & 15) : (byte >> 4);
            d[x] = static_cast<std::uint8_t>(level * 17);
        }
    }
}

void Display::expandGray8(std::uint8_t* dst, int dstStride) const {
    // dst needs room for kScreenHeight rows of dstStride bytes; bytes past the picture width are
    // left untouched.
    if (!dst || dstStride < kScreenWidth) return;
    expandGray8(pixels_.data(), kScreenWidth, kScreenHeight, dst, dstStride);
}

// Returns 1..4 for a parameter that has an ink and 0 otherwise: 301 on a drum track gives 2, 104
// on an engine below 11 gives 4.
int Display::engineInk(const Project& project, int track, int parameter) {
    if (track < 0 || track > 15) return 0;
    const Track& t = project.tracks[track];
    if (t.kind == static_cast<std::uint8_t>(TrackKind::DRUMS))
        return parameter >= 300 && parameter <= 303 ? parameter - 299 : 0;
    if (t.engine < 11 && parameter >= 101 && parameter <= 104) return parameter - 100;
    return 0;
}

}  // namespace kelvo::display
