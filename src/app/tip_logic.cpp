/*
 * Decides when the tip bubble appears and where it goes. Each poll enters through tipAt, which
 * compares the sighted view with the one being timed and the one held back, then drives the panel.
 * Gestures and hints move the timed view into the held slot, which tipAt empties once another
 * view, or none, is sighted. placeTip and wordsOverlap are pure functions without shared state.
 */
#include "app/tip_logic.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kelvo::app::shell {

void TipMachine::tipAt(const TipSighting& sighting, double now) {
    TipTarget view = sighting.view;
    if (view != held_) held_ = nullptr;
    if (view && view == held_) {
        view = nullptr;
    } else if (view && sighting.hintSays) {
        held_ = view;
        view = nullptr;
    }
    const bool showing = panel_.visible();
    if (view != tipFor_) {
        // A negative start skips the delay. It is worked out before hideTip, which would itself
        // extend the warm period.
        const double start = showing || now < warmUntil_ ? -1 : now;
        hideTip(view != nullptr, now);
        tipFor_ = view;
        since_ = start;
    }
    if (!view || !(since_ < 0 || now - since_ >= kTipDelaySeconds)) return;
    since_ = -1;
    // With since_ at -1 later polls get this far at once, so a changed text is shown without a new
    // wait.
    if (panel_.visible() && panel_.text() == sighting.text) return;
    panel_.show(sighting.text, view);
}

void TipMachine::hideTip(bool atOnce, double now) {
    const bool visible = panel_.visible();
    if (visible) warmUntil_ = now + kTipWarmSeconds;
    tipFor_ = nullptr;
    if (visible || !panel_.text().empty()) panel_.hide(atOnce);
}

void TipMachine::gesture(double now) {
    if (tipFor_) held_ = tipFor_;
    hideTip(false, now);
}

void TipMachine::hintShown(double now) {
    if (!tipFor_) return;
    held_ = tipFor_;
    hideTip(true, now);
}

void TipMachine::forget(TipTarget view) {
    if (!view) return;
    if (held_ == view) held_ = nullptr;
    if (tipFor_ == view) tipFor_ = nullptr;
}

namespace {

constexpr double kGap = 6;

// The upper edge in y-up terms.
double upper(const Rect& r) { return r.y + r.height; }

}  // namespace

Rect placeTip(Size bubble, const Rect& anchorIn, Point pointer, const Rect& screen, const Rect& hintFrame) {
    Rect anchor = anchorIn;
    // A large anchor shrinks to a 16 by 28 box at the pointer, reaching 20 below it and 8 above.
    if (anchor.width > 360 || anchor.height > 44) anchor = {pointer.x - 8, pointer.y - 20, 16, 28};
    const Rect region = screen.inset(8, 8);
    const double w = std::min(bubble.width, std::max(region.width, 0.0)), h = bubble.height;
    const double centredX = clampInto(anchor.midX() - w / 2, w, region.x, region.right());
    const double centredY = clampInto(anchor.midY() - h / 2, h, region.y, upper(region));
    const std::array<Rect, 4> candidates{
        Rect{centredX, upper(anchor) + kGap, w, h},
        Rect{centredX, anchor.y - kGap - h, w, h},
        Rect{anchor.right() + kGap, centredY, w, h},
        Rect{anchor.x - kGap - w, centredY, w, h},
    };
    for (const Rect& c : candidates)
        if (region.containsRect(c) && !c.intersects(anchor) && !c.intersects(hintFrame)) return c.roundedOut();
    // Nothing fitted: go above, pushed into the region, even if that covers the anchor or hint.
    return Rect{centredX, clampInto(upper(anchor) + kGap, h, region.y, upper(region)), w, h}.roundedOut();
}

bool wordsOverlap(const std::string& hintText, const std::string& plainTip) {
    const auto fold = [](std::string s) {
        for (char& c : s) {
            if (c == '\n') c = ' ';
            else c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    };
    const std::string a = fold(hintText), b = fold(plainTip);
    // An empty string is found in every string, so it would count as overlap.
    if (a.empty() || b.empty()) return false;
    return a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}

}  // namespace kelvo::app::shell
