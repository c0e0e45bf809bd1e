// The renderer's colour entry points: whether a State can be painted, and painting it fitted
// into any RGBA buffer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/core/canvas.h"
#include "display/core/display.h"
#include "display/core/ink.h"
#include "display/pages/page_drawer.h"
#include "display/pages/page_insets.h"
#include "display/pages/page_visuals.h"
#include "display/pictures/line_visuals.h"

namespace kelvo::display {
namespace {

// isnormal turns away zero, subnormals, infinity and NaN, so a scale from here can be divided by.
float positiveOr1(float v) { return std::isnormal(v) && v > 0 ? v : 1.0f; }

// Makes a used Canvas ready for a new mapping. segments can keep its old contents because count 0
// means none is pending, but coverage has to be zero between operations.
void resetCanvas(Canvas& c, InkTarget& target, float scale, float ox, float oy, float widthScale) {
    c.target = &target;
    c.scale = scale;
    c.offsetX = ox;
    c.offsetY = oy;
    c.widthScale = widthScale;
    c.halfWidth = 0.5f;
    c.thinAlpha = 1;
    c.opacity = 1;
    c.count = 0;
    std::memset(c.coverage, 0, sizeof c.coverage);
}

}  // namespace

// paint calls this before touching the buffer, so a false here leaves the caller's pixels as they
// were.
bool Display::paints(const State& state) {
    if (state.compose || state.arrange) return false;
    switch (state.page) {
        case kPageSound: {
            // Asked first, so a drum track passes whatever its scene or engine number.
            if (shownIsDrums(state)) return true;
            const Track& t = shownTrack(state);
            return (t.scene >= 1 && t.scene <= 17) || t.engine <= 10;
        }
        // paint reads through fx on this page and relies on this test.
        case kPageFx: return state.fx != nullptr;
        case kPageEnv:
        case kPageFilter:
        case kPageLfo:
        case kPageMix: return true;
        default: return false;
    }
}

bool Display::paint(const State& state, std::uint8_t* rgba, int width, int height, int stride, ScreenInk ink) const {
    if (!rgba || width < 8 || height < 4 || stride < 4 * width || !paints(state)) return false;
    State local = state;
    Track shown;
    liveEngineValues(state, local, shown);
    local.pictureOnly = true;
    local.noText = true;
    // A State without motion is drawn with the one this object steps itself.
    if (!local.motion) local.motion = &motion_;

    RgbTarget target(rgba, width, height, stride, ink, 0);
    // Cleared row by row so that padding between width and stride is kept.
    for (int y = 0; y < height; ++y) std::memset(rgba + static_cast<std::size_t>(y) * stride, 0, 4u * width);
    // Fits the 480 x 240 picture whole and centred: a 960 x 540 buffer gives k 2, ox 0 and oy 30.
    const float k = positiveOr1(std::min(width / 480.0f, height / 240.0f));
    float ox = (width - 480 * k) / 2, oy = (height - 240 * k) / 2;
    if (!std::isfinite(ox)) ox = 0;
    if (!std::isfinite(oy)) oy = 0;
    Canvas canvas;
    resetCanvas(canvas, target, k, ox, oy, k);

    // These pages fill the picture and return here; the sound page falls through to the code
    // below.
    switch (local.page) {
        case kPageEnv: visuals::drawEnvelope(canvas, local, 0, 0, 480, 240); return true;
        case kPageFilter: visuals::drawFilter(canvas, local, 0, 0, 480, 240); return true;
        case kPageLfo: visuals::drawLfo(canvas, local, 0, 0, 480, 240); return true;
        case kPageMix: visuals::drawMix(canvas, local, 0, 0, 480, 240); return true;
        case kPageFx: {
            if (!local.fx->master) {
                visuals::drawSendEffect(canvas, visuals::sendFrame(local));
                return true;
            }
            drawMasterPicture(canvas, masterPictureOf(local));
            return true;
        }
        default: break;
    }

    target.highlightMask = local.highlightMask & 15;
    const Track& t = shownTrack(local);
    const int kind = pictureKind(t);
    const visuals::Box b = visuals::contentBox(local, kind);
    // A missing or tiny extent becomes 1, so the divisions for f can't be by zero.
    const float bw = std::isfinite(b.width) ? std::max(b.width, 1.0f) : 1.0f;
    const float bh = std::isfinite(b.height) ? std::max(b.height, 1.0f) : 1.0f;
    const float bx = std::isfinite(b.x) ? b.x : 0.0f, by = std::isfinite(b.y) ? b.y : 0.0f;
    // Fits the content box into the area 4..476 by 4..202, centred. A 236 x 99 box with its left
    // edge at 10 gets f 2 and px -16, which puts that edge at 10 * 2 - 16 = 4.
    const float f = std::min(198 / bh, 472 / bw);
    const float px = (472 - bw * f) / 2 + 4 - bx * f;
    const float py = (198 - bh * f) / 2 + 4 - by * f;
    auto floorIn = [](float v, int limit) { return std::clamp(static_cast<int>(std::floor(v)), 0, limit); };
    auto ceilIn = [](float v, int limit) { return std::clamp(static_cast<int>(std::ceil(v)), 0, limit); };
    // Low edges round down and high edges up, so partly covered border pixels stay inside. The max
    // calls keep the clip from turning inside out.
    target.clipX0 = floorIn(ox + 4 * k, width);
    target.clipY0 = floorIn(oy + 4 * k, height);
    target.clipX1 = std::max(target.clipX0, ceilIn(ox + 476 * k, width));
    target.clipY1 = std::max(target.clipY0, ceilIn(oy + 202 * k, height));
    // Joins both mappings: p * f + px gives picture units, then k and ox give pixels. Line widths
    // scale by k alone, so they don't change with the size of the content box.
    resetCanvas(canvas, target, positiveOr1(k * f), ox + px * k, oy + py * k, k);
    const bool drums = shownIsDrums(local);
    // Declared out here because the scope below draws from the same frame as the picture above.
    visuals::line::DrumFrame drumFrame;
    visuals::line::LineFrame lineFrame;
    if (drums) {
        drumFrame = visuals::line::drumFrame(local);
        visuals::line::drawPads(canvas, drumFrame);
    } else {
        lineFrame = visuals::line::frame(local);
        if (kind == 10) visuals::line::drawSampler(canvas, local, lineFrame);
        else visuals::line::drawEngine(canvas, lineFrame, kind);
    }
    // Moves the clip to the scope's strip under the picture, keeping the columns: with k 2 and oy
    // 0 it covers rows 412..480, while the picture ended at 404.
    target.clipY0 = floorIn(oy + 206 * k, height);
    target.clipY1 = std::max(target.clipY0, ceilIn(oy + 240 * k, height));
    // Drops the content box fit, since the scope is placed in plain 480 x 240 units.
    resetCanvas(canvas, target, k, ox, oy, k);
    if (drums) visuals::line::drawDrumScope(canvas, drumFrame, 8, 472, 222, 43.7f, 13.8f);
    else visuals::line::drawScope(canvas, lineFrame, 8, 472, 222, 43.7f, 13.8f);
    return true;
}

}  // namespace kelvo::display
