// The Qt-free rules of the record, segment and sound buttons: the count-in cue's pop-in, the
// record control's fill, mark and accessibility value, segment fills and separators, and the
// sound button's layout and label.
#pragma once

#include <optional>
#include <string>

namespace kelvo::ui {

// A count-in number's pop-in: alpha 0.25 → 1 and scale 1.6 → 1 over 0.15 s after it changed.
struct CuePop {
    double alpha, scale;
};
CuePop cuePop(double sinceChange, bool reducedMotion);

enum class RecordMark { Dot, Cue };
// The cue shows only while armed and not recording, and only when it draws something (-1 or 1+).
RecordMark recordMark(bool recording, bool armed, int cue);
double recordFillLevel(bool recording, bool insideOverlay);
std::string recordAccessibilityValue(bool recording, bool armed, int cue);

double segmentFillLevel(bool lit, bool highlighted, bool insideOverlay);
// Whether a hairline separates an unlit segment from the neighbour on that side.
bool segmentSeparator(bool lit, bool neighbourExists, bool neighbourLit);

struct SoundButtonLayout {
    std::optional<double> chevronX;     // centre x of the chevron
    std::optional<double> suggestDotX;  // left of the 6×6 dot
    double detailX = 0, detailWidth = 0;
    double titleWidth = 0;  // q: the room for the name
    std::optional<double> modifiedDotX;
};
SoundButtonLayout soundButtonLayout(double width, bool plain, bool suggests, double detailWidth, bool modified,
                                    double nameWidth);
std::string soundAccessibilityLabel(const std::string& title, bool modified, bool suggests, const std::string& detail);

}  // namespace kelvo::ui
