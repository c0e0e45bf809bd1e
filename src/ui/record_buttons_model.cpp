/*
 * Computes the numbers and strings that the record, segment and sound buttons paint or announce.
 * The functions keep no state and depend on their arguments alone, so a widget may call them in
 * whatever order its painting needs.
 */
#include "ui/record_buttons_model.h"

#include <algorithm>
#include <cmath>

namespace kelvo::ui {

// An ease-out cubic: 0.075 s after the change t is 0.5 and e is 0.875, so alpha is 0.90625 and
// scale 1.075.
CuePop cuePop(double sinceChange, bool reducedMotion) {
    const double t = reducedMotion ? 1.0 : std::clamp(sinceChange / 0.15, 0.0, 1.0);
    const double e = 1 - std::pow(1 - t, 3);
    return {0.25 + 0.75 * e, 1.6 - 0.6 * e};
}

RecordMark recordMark(bool recording, bool armed, int cue) {
    return armed && !recording && (cue == -1 || cue >= 1) ? RecordMark::Cue : RecordMark::Dot;
}

double recordFillLevel(bool recording, bool insideOverlay) {
    if (recording) return insideOverlay ? 0.35 : 0.28;
    return insideOverlay ? 0.19 : 0.12;
}

std::string recordAccessibilityValue(bool recording, bool armed, int cue) {
    if (recording) return "recording";
    if (!armed) return "off";
    if (cue <= 0) return "armed";
    return "armed, starts in " + std::to_string(cue);
}

double segmentFillLevel(bool lit, bool highlighted, bool insideOverlay) {
    if (lit) return (highlighted ? 0.35 : 0.28) + (insideOverlay ? 0.07 : 0.0);
    if (highlighted) return insideOverlay ? 0.26 : 0.19;
    return insideOverlay ? 0.19 : 0.12;
}

bool segmentSeparator(bool lit, bool neighbourExists, bool neighbourLit) {
    return !lit && neighbourExists && !neighbourLit;
}

// Works inwards from the right edge, `right` being the end of the room still free. A 200 wide
// button with a 50 wide detail and no dots puts the chevron at 187 and the detail at 125, and
// leaves the title 107.
SoundButtonLayout soundButtonLayout(double w, bool plain, bool suggests, double detailWidth, bool modified,
                                    double nameWidth) {
    SoundButtonLayout out;
    double right = w - 13;
    if (!plain) out.chevronX = right;
    // Taken off for a plain button too, so the rest does not move when the chevron goes.
    right -= 12;
    if (suggests) {
        out.suggestDotX = right - 6;
        right -= 16;
    }
    if (detailWidth > 0) {
        out.detailWidth = std::min(0.45 * w, detailWidth);
        out.detailX = right - out.detailWidth;
        right -= out.detailWidth + 10;
    }
    out.titleWidth = std::max(right - 8 - (modified ? 9 : 0), 0.0);
    if (modified) out.modifiedDotX = std::round(std::min(out.titleWidth, nameWidth) + 12);
    return out;
}

std::string soundAccessibilityLabel(const std::string& title, bool modified, bool suggests, const std::string& detail) {
    std::string label = title;
    if (modified) label += ", modified";
    if (suggests) label += ", sounds suggested for the take";
    if (!detail.empty()) label += ", " + detail;
    return label;
}

}  // namespace kelvo::ui
