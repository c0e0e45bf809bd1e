// The tip layer's state machine and the tip bubble's placement, free of Qt. Views are opaque
// handles; the bubble's panel is reached through a small port so tests can stand in for it.
#pragma once

#include <string>

#include "app/hint_geometry.h"

namespace kelvo::app::shell {

inline constexpr double kTipDelaySeconds = 0.5;
inline constexpr double kTipWarmSeconds = 0.6;
inline constexpr double kTipFadeSeconds = 0.2;

using TipTarget = const void*;

// The floating panel that shows the tip.
class TipPanel {
public:
    virtual ~TipPanel() = default;
    // On screen, fading out included.
    virtual bool visible() const = 0;
    virtual const std::string& text() const = 0;
    virtual void show(const std::string& text, TipTarget view) = 0;
    // Clears the text; the panel leaves the screen at once, or after a fade.
    virtual void hide(bool atOnce) = 0;
};

// What the pointer rests on at one poll.
struct TipSighting {
    TipTarget view = nullptr;
    std::string text;       // the view's tip text (never empty for a view)
    bool hintSays = false;  // a hint already says it
};

class TipMachine {
public:
    explicit TipMachine(TipPanel& panel) : panel_(panel) {}

    // One poll with the view under the pointer (none for nothing) at `now` seconds.
    void tipAt(const TipSighting& sighting, double now);
    void hideTip(bool atOnce, double now);
    // A click, key or scroll: the tip of the view under it stays away until the pointer leaves.
    void gesture(double now);
    // A hint took the tip's place: the view is held and the tip goes at once.
    void hintShown(double now);
    // The view is gone (its handle must not match a later view).
    void forget(TipTarget view);

    TipTarget tipFor() const { return tipFor_; }
    TipTarget held() const { return held_; }
    double since() const { return since_; }
    double warmUntil() const { return warmUntil_; }

private:
    TipPanel& panel_;
    TipTarget tipFor_ = nullptr;
    TipTarget held_ = nullptr;
    double since_ = -1;
    double warmUntil_ = 0;
};

// Where the tip bubble goes, all in y-up screen terms: beside its anchor (or the pointer, for a
// large anchor), inside `screen` inset by 8, over neither the anchor nor the hint's frame.
Rect placeTip(Size bubble, const Rect& anchor, Point pointer, const Rect& screen, const Rect& hintFrame);

// Whether a hint's words already say what a tip says: both plain, lower-cased, line breaks as
// spaces; either holds the other.
bool wordsOverlap(const std::string& hintText, const std::string& plainTip);

}  // namespace kelvo::app::shell
