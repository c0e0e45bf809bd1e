// The Qt-free rules of the Draft controls: the tab button's icon and title placement, the scrub
// cell's texts and rectangles (text widths measured by the caller), its bar span, its drag
// gesture and its redraw signature.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::ui {

struct ControlRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

struct DraftButtonLayout {
    double iconX, iconY, iconSide, titleX, titleY;
};
// No icon without a key, 15 points for "sparkle", else 13.
DraftButtonLayout draftButtonLayout(double width, double height, const std::string& iconKey, double titleWidth,
                                    double titleHeight);

// The owner's answer for a cell's bar.
struct ScrubBar {
    bool visible = false;
    bool mark = false;
    double a = 0, b = 0;
};

struct FontBox {
    double ascender, descender;  // descender below the baseline is negative
};
using TextWidth = std::function<double(const std::string&)>;

struct ScrubLayout {
    std::string shownCaption, shownValue;
    ControlRect valueRect, captionRect, barRect;
};
// `value` is the empty text for a disabled cell. Widths are measured with the two fonts.
ScrubLayout scrubLayout(double width, double height, const std::string& caption, const std::string& value,
                        const TextWidth& valueWidth, const TextWidth& captionWidth, FontBox valueFont,
                        FontBox captionFont);

// The filled part of a visible bar on an enabled cell: x and width (height 2 at the bar's y).
std::optional<ControlRect> scrubBarSpan(const ScrubBar& bar, const ControlRect& barRect);

// What a press, drag or release tells the owner.
enum class ScrubEvent { Reset, Begin, Drag, End };
class ScrubGesture {
public:
    std::vector<ScrubEvent> press(double x, int clickCount);
    // Drag events carry the offset from the press point in `offset()`.
    std::vector<ScrubEvent> drag(double x);
    std::vector<ScrubEvent> release();
    double offset() const { return offset_; }

private:
    double down_ = 0, offset_ = 0;
    bool dragged_ = false, began_ = false;
};

// A Draft knob's position during a drag: 300 points of travel, 2000 with Shift.
double draftKnobPosition(double atBegin, double offset, bool shift);

// What a cell last drew; it redraws when this changes.
std::string scrubSignature(const std::string& value, const std::string& caption, bool enabled, bool dim, bool focused,
                           bool typing, const ScrubBar& bar, double width, double height);

}  // namespace kelvo::ui
