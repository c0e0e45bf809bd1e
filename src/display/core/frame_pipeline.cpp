// The frame pipeline: preparation, signature check, drawing, tile hashes and dirty rectangles.
#include "display/core/frame_pipeline.h"

#include <cmath>

#include "display/core/display.h"
#include "display/core/fnv.h"
#include "display/core/signature.h"
#include "display/core/surface.h"
#include "engine/telemetry.h"

namespace kelvo::display {
// Draws a State only when its signature has changed. render, advance and renderScaled all start
// with prepare, which settles what is shown and hashes it; render then finds dirty rectangles in
// its own picture, renderScaled fills a caller's buffer, and advance just reports the change. Each
// compares against its own last signature, but they share the motion and composer members that
// prepare works on.
std::uint32_t tileHash(const std::uint8_t* pixels, int row, int column) {
    Fnv f;
    for (int y = 0; y < 16; ++y) f.bytes(pixels + (row * 16 + y) * 240 + column * 8, 8);
    return static_cast<std::uint32_t>(f.h >> 32) ^ static_cast<std::uint32_t>(f.h);
}

int updateTiles(const std::uint8_t* pixels, std::uint32_t* hashes, bool compare, Rect* dirty) {
    int count = 0;
    for (int r = 0; r < kTileRows; ++r) {
        int first = -1, last = -1;
        for (int c = 0; c < kTileColumns; ++c) {
            const std::uint32_t h = tileHash(pixels, r, c);
            std::uint32_t& stored = hashes[r * kTileColumns + c];
            if (!compare || h != stored) {
                if (first < 0) first = c;
                last = c;
            }
            // Stored even without compare, so a first full pass leaves the hashes the next one
            // compares with.
            stored = h;
        }
        if (first < 0) continue;
        // Unchanged tiles between the two ends are included: changes in columns 2 and 5 give x =
        // 32 and w = 64.
        const Rect rect{first * 16, r * 16, (last - first + 1) * 16, 16};
        if (count > 0) {
            Rect& above = dirty[count - 1];
            // The rectangle above must end exactly where this row starts, so an unchanged row in
            // between prevents merging.
            if (above.x == rect.x && above.w == rect.w && above.y + above.h == rect.y) {
                above.h += 16;
                continue;
            }
        }
        dirty[count++] = rect;
    }
    return count;
}

void liveEngineValues(const State& in, State& out, Track& shown) {
    shown = shownTrack(in);
    if (in.compose || in.overrideTrack || in.page != kPageSound) return;
    if (in.project && in.track >= 0 && in.track <= 15 &&
        in.project->tracks[in.track].kind == static_cast<std::uint8_t>(TrackKind::DRUMS))
        return;
    static const Telemetry empty{};
    const Telemetry& tm = in.telemetry ? *in.telemetry : empty;
    if (tm.frames == 0) return;
    const int t = clampTrack(in.track);
    const bool sounding = tm.envelopeStages[t] != 0;
    // A sounding track shows its effective values; a silent one shows engineValues while playing,
    // and otherwise the State stays as it was.
    if (sounding) shown.engineParams = tm.effectiveEngineParams[t];
    else if (tm.playing) shown.engineParams = tm.engineValues[t];
    else return;
    // out now points at the caller's shown, so shown must live until drawing is done.
    out.overrideTrack = &shown;
}

std::uint64_t Display::prepare(const State& in, State& out, Track& shown) {
    out = in;
    liveEngineValues(in, out, shown);
    out.pictureOnly = in.noText || in.pictureOnly;
    if (!in.compose && !in.motion) {
        updateMotion(out);
        out.motion = &motion_;
    }
    updateComposer(out);
    Fnv f;
    f.u64(pictureSignature(out));
    // Composer progress is mixed in separately so that its movement alone forces a redraw.
    if (out.compose) f.f32(composerProgress_);
    return f.h;
}

bool Display::render(const State& state) {
    State prepared;
    Track shown;
    const std::uint64_t signature = prepare(state, prepared, shown);
    // Cleared before the early return, so an unchanged frame keeps no rectangles from the last
    // one.
    dirtyCount_ = 0;
    if (initialized_ && signature == signature_) return false;
    Surface surface = screenSurface(pixels_.data(), 1);
    draw(surface, prepared);
    // On the first frame every tile counts as changed, and the 15 equal rows merge into one 480 x
    // 240 rectangle.
    dirtyCount_ = updateTiles(pixels_.data(), tileHashes_.data(), initialized_, dirty_.data());
    signature_ = signature;
    initialized_ = true;
    return dirtyCount_ > 0;
}

bool Display::advance(const State& state) {
    State prepared;
    Track shown;
    const std::uint64_t signature = prepare(state, prepared, shown);
    const bool changed = !advanced_ || signature != advanceSignature_;
    advanceSignature_ = signature;
    advanced_ = true;
    return changed;
}

bool Display::renderScaled(const State& state, std::uint8_t* pixels, int scale) {
    if (!pixels || (scale != 1 && scale != 2)) return false;
    State prepared;
    Track shown;
    const std::uint64_t signature = prepare(state, prepared, shown);
    // A skipped call leaves the buffer untouched, so the caller must keep its contents between
    // calls.
    if (scale == scaledScale_ && pixels == scaledPixels_ && signature == scaledSignature_) return false;
    Surface surface = screenSurface(pixels, scale);
    draw(surface, prepared);
    scaledSignature_ = signature;
    scaledScale_ = scale;
    scaledPixels_ = pixels;
    return true;
}

}  // namespace kelvo::display
