/*
 * Sizes a hint bubble, finds room for it around its anchor and keeps the time at which it fades.
 * Placement tries four sides in the preferred region, then the same four in the full bounds, and
 * takes the first fit. The deadline keeps its own state and is given the current time by its
 * caller.
 */
#include "app/hint_logic.h"

#include <array>
#include <chrono>

namespace kelvo::app::shell {

namespace {

class SteadyClock : public Clock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

constexpr double kGap = 6;

// Centred on the anchor and slid sideways into the region; the vertical place is not clamped, so
// placeHint has to test the fit.
Rect above(Size s, const Rect& a, const Rect& region) {
    return {clampInto(a.midX() - s.width / 2, s.width, region.x, region.right()), a.y - kGap - s.height, s.width,
            s.height};
}
Rect below(Size s, const Rect& a, const Rect& region) {
    return {clampInto(a.midX() - s.width / 2, s.width, region.x, region.right()), a.bottom() + kGap, s.width, s.height};
}
Rect rightOf(Size s, const Rect& a, const Rect& region) {
    return {a.right() + kGap, clampInto(a.midY() - s.height / 2, s.height, region.y, region.bottom()), s.width,
            s.height};
}
Rect leftOf(Size s, const Rect& a, const Rect& region) {
    return {a.x - kGap - s.width, clampInto(a.midY() - s.height / 2, s.height, region.y, region.bottom()), s.width,
            s.height};
}

}  // namespace

Clock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

double hintTime(int kind) {
    switch (kind) {
        case 1: return 4;
        case 2: return 6;
        default: return 2.5;
    }
}

Size hintWantedSize(double textWidth, int kind) {
    // A text of 100.2 points gives 101 + 16 + 48 = 165 for kind 2: the text ends by 109 and the
    // button starts at 118.
    double width = std::ceil(textWidth) + 16;
    if (kind == 1) width += 10;
    if (kind == 2) width += 48;
    return {width, 22};
}

Rect hintUndoRect(int kind, Size size) {
    if (kind != 2) return {};
    return {size.width - 44 - 3, 3, 44, size.height - 6};
}

double hintTextX(int kind) { return kind == 1 ? 18 : 8; }

Rect hintFirstRegion(bool inside, const Rect& visibleAnchor, const Rect* hintArea, const Rect& bounds) {
    if (!inside) return bounds;
    Rect region = visibleAnchor;
    if (hintArea) region = region.intersected(*hintArea);
    // The inset leaves nothing of a part 8 points wide or less, and the bounds then take over.
    region = region.inset(4, 4).intersected(bounds);
    return region.empty() ? bounds : region;
}

Rect placeHint(Size wanted, const Rect& anchor, bool inside, const Rect& first, const Rect& bounds) {
    const Size size{std::min(wanted.width, std::max(bounds.width, 0.0)), wanted.height};
    using Maker = Rect (*)(Size, const Rect&, const Rect&);
    const std::array<Maker, 4> insideOrder{above, below, rightOf, leftOf};
    const std::array<Maker, 4> besideOrder{below, above, rightOf, leftOf};
    for (const Rect& region : {first, bounds}) {
        for (Maker make : inside ? insideOrder : besideOrder) {
            const Rect candidate = make(size, anchor, region);
            if (region.containsRect(candidate) && !candidate.inset(0.5, 0.5).intersects(anchor))
                return candidate.roundedOut();
        }
    }
    // Nothing fits, so the place below is pushed vertically into the bounds and may cover the
    // anchor.
    const Rect fallback = below(size, anchor, bounds);
    return Rect{fallback.x, clampInto(fallback.y, size.height, bounds.y, bounds.bottom()), size.width, size.height}
        .roundedOut();
}

void HintDeadline::arm(double now, double seconds) { at_ = hovered_ ? -1 : now + seconds; }

void HintDeadline::hover(double now, bool inside) {
    // Set before arm, which reads it: a stale true would drop the deadline on leaving.
    hovered_ = inside;
    if (inside) at_ = -1;
    else arm(now, kHintLeaveSeconds);
}

}  // namespace kelvo::app::shell
