// The arithmetic and timing of hint bubbles, free of Qt: how long each kind stays, its size, where
// it goes around what it points at, and the deadline that fades it.
#pragma once

#include "app/hint_geometry.h"

namespace kelvo::app::shell {

// 0 a plain notice, 1 a refusal or warning, 2 a change that can be undone.
double hintTime(int kind);
// Time left after the pointer leaves a bubble, whatever its kind.
inline constexpr double kHintLeaveSeconds = 1.5;
inline constexpr double kHintFadeSeconds = 0.3;

// The bubble's wanted size for a text that measures `textWidth` points in the hint font.
Size hintWantedSize(double textWidth, int kind);
// Where the Undo button sits in a bubble of that size; empty for the other kinds.
Rect hintUndoRect(int kind, Size size);
// Where the text starts: after the warning mark for kind 1.
double hintTextX(int kind);

// The region a bubble looks for room in first: the anchor's visible part (inside its hint area,
// when it has one), inset by 4, within the bounds region; the bounds region when that is empty or
// the bubble stands beside.
Rect hintFirstRegion(bool inside, const Rect& visibleAnchor, const Rect* hintArea, const Rect& bounds);

// The bubble's frame in the holding view (y down), `bounds` being the holder inset by 8.
Rect placeHint(Size wanted, const Rect& anchor, bool inside, const Rect& first, const Rect& bounds);

// The one-shot fade deadline: armed for a time unless the pointer rests on the bubble.
class HintDeadline {
public:
    // Drops the old deadline; a hovered bubble gets none.
    void arm(double now, double seconds);
    void cancel() { at_ = -1; }
    // The pointer entering stops the time; leaving gives it kHintLeaveSeconds more.
    void hover(double now, bool inside);
    bool hovered() const { return hovered_; }
    bool armed() const { return at_ >= 0; }
    double at() const { return at_; }
    bool due(double now) const { return at_ >= 0 && now >= at_; }

private:
    double at_ = -1;
    bool hovered_ = false;
};

}  // namespace kelvo::app::shell
