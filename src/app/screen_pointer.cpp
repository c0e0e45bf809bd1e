/*
 * Turns presses, drags and hovering into parameter edits and into the choice of picture on the
 * screen. A grip lives from screenDown to screenUp, and a position grip holds one edit open in
 * between. For the picture, screenCode picks a code from touch, hover or focus and screenPicture
 * turns it into a page. contentChanged and inksChanged compare that page with keys remembered in
 * ScreenHover and update them, so a second call in the same frame reports no change.
 */
#include "app/screen_pointer.h"

#include <algorithm>

namespace kelvo::app {

namespace {

constexpr int kFirstEngineCode = 60;
constexpr int kFxPage = 4;

bool busFxPage(const paramlist::Picture& p) { return p.page == kFxPage && p.variant >= 0 && p.variant <= 2; }

}  // namespace

bool ScreenGrips::screenDown(float x, float y) {
    grip_ = host_.gripAt(x, y);
    if (grip_ == 0) return false;
    host_.takePress();
    // The reading at the press is the base for the first drag step.
    last_ = host_.gripReading(grip_, x, y);
    if (grip_ == kThresholdGrip) {
        // The threshold opens no edit: it is no part of the song.
        host_.setRecordThreshold(last_);
        return true;
    }
    // Grips 1 to 4 map to codes 60 to 63 and to engineParams 0 to 3, so grip 3 is code 62 and
    // index 2.
    const int code = kFirstEngineCode + grip_ - 1;
    host_.showGripCode(code);
    const Track& track = state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))];
    // Starts from the stored parameter, not the pointer's reading, so grabbing a handle off its
    // centre does not make it jump.
    value_ = track.engineParams[std::size_t(grip_ - 1)];
    state_.beginEdit();
    return true;
}

void ScreenGrips::screenDragged(float x, float y, bool fine) {
    if (grip_ == 0) return;
    const float r = host_.gripReading(grip_, x, y);
    if (grip_ == kThresholdGrip) {
        host_.setRecordThreshold(r);
        return;
    }
    if (!state_.gesture) {
        // The edit closed elsewhere: the grab ends without applying.
        grip_ = 0;
        return;
    }
    // The handle moves by the pointer's movement, not to the pointer; Shift a fifth as far.
    value_ += (fine ? 0.2 : 1.0) * (double(r) - last_);
    last_ = r;
    const int code = kFirstEngineCode + grip_ - 1;
    host_.touchScreen(code);
    // Clamping only the applied value means an overshoot has to be dragged back first: 0.9 plus
    // 0.3 runs to 1.2 and applies 1.0, and moving back by 0.1 still applies 1.0.
    host_.applyCode(code, float(std::clamp(value_, 0.0, 1.0)));
}

void ScreenGrips::screenUp() {
    const int was = grip_;
    grip_ = 0;
    // The threshold grip opened no edit, and an edit that has already closed must not be ended
    // again.
    if (was >= 1 && was <= 4 && state_.gesture) state_.endEdit();
}

bool ScreenHover::hoverParameter(int code, double t, bool allowed) {
    // When hovering is not allowed the shown code clears at once, without lingering.
    if (!allowed) {
        if (under == -1 && shown == -1) return false;
        under = shown = -1;
        left = -1;
        return true;
    }
    const int old = shown;
    under = code;
    if (code != -1) {
        shown = code;
        left = -1;
    } else if (old != -1) {
        // The first poll off the parameter starts the clock and later polls must follow for it to
        // run out. Left at 10.0, the code still shows at 10.4 and clears at 10.5.
        if (left < 0) left = t;
        if (t - left < kHoverLinger) return false;
        shown = -1;
        left = -1;
    }
    return shown != old;
}

void ScreenPictures::touchScreen(int code, double now, bool modeOpening) {
    if (code == -1 || modeOpening) return;
    focusCode = code;
    focusUntil = now + kTouchHoldSeconds;
}

int ScreenPictures::screenCode(const ControllerState& state, double now, int currentKnobCode, int hovered,
                               int focusedKnob) const {
    if (focusCode != -1) {
        // During an edit of the current knob the touch holds past its time limit; otherwise it
        // lasts until focusUntil. Both come before the modeOpening test, so a held code still
        // shows while a mode opens.
        if (state.gesture && focusCode == currentKnobCode) return focusCode;
        if (now < focusUntil) return focusCode;
    }
    if (state.modeOpening) return -1;
    return hovered != -1 ? hovered : focusedKnob;
}

paramlist::Picture ScreenPictures::screenPicture(const ControllerState& state, int code) const {
    // An open bus decides the page whatever the code, with the bus number as the variant.
    if (state.bus >= 0) return {kFxPage, state.bus};
    if (code == -1) return {};
    return paramlist::picture(state.project, state.track, code);
}

PictureMarks ScreenPictures::pictureMarks(const ControllerState& state, const paramlist::Picture& a, int code,
                                          bool listOpen, const std::vector<int>& visibleCodes) {
    PictureMarks marks;
    if (!paramlist::parameterPicture(a) && !busFxPage(a)) return marks;
    const int track = std::clamp(state.track, 0, kMaxTracks - 1);
    const int ink = code < 0 ? 0 : paramlist::pictureInk(state.project, track, a, code);
    // Inks count from 1 with 0 for none, so subtracting 1 gives a knob index or -1.
    marks.focusedKnob = std::int8_t(ink - 1);
    if (listOpen) return marks;
    marks.colourMask = 0;
    for (const int c : visibleCodes) {
        if (c < 0) continue;
        // Ink k sets bit k - 1: visible knobs with inks 1 and 3 give a mask of 5.
        if (const int k = paramlist::pictureInk(state.project, track, a, c); k >= 1 && k <= 4)
            marks.colourMask = std::uint8_t(marks.colourMask | (1u << (k - 1)));
    }
    return marks;
}

bool ScreenPictures::contentChanged(ScreenHover& hover, const paramlist::Picture& a, int screenContent) const {
    const int e = 4 * a.page + a.variant;
    // Keys from 0 up are parameter pictures, with page 2 variant 1 giving 9. The plain page is -1,
    // and screen content 1 gives -3.
    int key = -1;
    if (screenContent == 0 && paramlist::parameterPicture(a)) key = e;
    else if (screenContent != 0) key = -2 - screenContent;
    if (key == hover.content) return false;
    // Only a step from a parameter picture to the plain page fades. It must be judged before the
    // stored key is replaced.
    const bool fade = key == -1 && hover.content >= 0;
    if (fade) ++hover.fades;
    hover.content = key;
    return fade;
}

bool ScreenPictures::inksChanged(ScreenHover& hover, const paramlist::Picture& a, int screenContent, int track,
                                 bool mono) const {
    const int e = 4 * a.page + a.variant;
    const bool apply = screenContent == 0 ? paramlist::parameterPicture(a) : screenContent == 1 && busFxPage(a);
    // Track and picture share one key: track 3 on page 2 variant 1 gives 3 + 16 * 9 = 147. Mono,
    // or a picture that lends no inks, gives -1.
    const int key = apply && !mono ? std::clamp(track, 0, kMaxTracks - 1) + 16 * e : -1;
    if (key == hover.inks) return false;
    hover.inked = a;
    hover.inks = key;
    return true;
}

}  // namespace kelvo::app
