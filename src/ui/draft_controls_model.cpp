/*
 * Computes placement, text shortening, bar spans and drag events for the Draft controls from plain
 * numbers and strings. Most functions are pure: the caller measures text and passes the widths in,
 * and gets rectangles in the control's own coordinates back. ScrubGesture is the one part with
 * state, and expects a press before the drags and the release that belong to it.
 */
#include "ui/draft_controls_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvo::ui {

// Centres icon, gap and title as one group on whole points. A 100 by 28 button with "sparkle" and
// a 40 by 14 title has a group of 61, so the icon lands at (20, 7) and the title at (41, 7).
DraftButtonLayout draftButtonLayout(double w, double h, const std::string& iconKey, double titleWidth,
                                    double titleHeight) {
    const double s = iconKey.empty() ? 0 : iconKey == "sparkle" ? 15 : 13;
    const double g = s > 0 && titleWidth > 0 ? 6 : 0;
    const double x = std::round((w - (titleWidth + s + g)) / 2);
    return {x, std::round((h - s) / 2), s, x + s + g, std::round((h - titleHeight) / 2)};
}

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offsets of the UTF-8 characters of `text`.
std::vector<std::size_t> characterStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!continuation(text[i])) starts.push_back(i);
    }
    return starts;
}

// Keeps the first three characters, cutting at the byte where the fourth starts so that no UTF-8
// sequence is split: "Speed" becomes "Spe", and three characters or fewer stay whole.
std::string shortCaptionOf(const std::string& caption) {
    const auto starts = characterStarts(caption);
    return starts.size() >= 4 ? caption.substr(0, starts[3]) : caption;
}

// The value cut before its first dash (else ellipsis) after the first character, with "…".
std::string cutValue(const std::string& value) {
    const auto starts = characterStarts(value);
    if (starts.size() < 2) return value;
    for (const char* mark : {"\xE2\x80\x93", "\xE2\x80\xA6"}) {
        // Searching from the second character keeps at least one: "C4–E5" becomes "C4…", while a
        // value whose only dash comes first is returned whole.
        const std::size_t at = value.find(mark, starts[1]);
        if (at != std::string::npos) return value.substr(0, at) + "\xE2\x80\xA6";
    }
    return value;
}

}  // namespace

ScrubLayout scrubLayout(double W, double H, const std::string& caption, const std::string& value,
                        const TextWidth& valueWidth, const TextWidth& captionWidth, FontBox valueFont,
                        FontBox captionFont) {
    const auto vw = [&](const std::string& t) { return std::ceil(valueWidth(t)); };
    const auto cw = [&](const std::string& t) { return std::ceil(captionWidth(t)); };
    ScrubLayout out;
    const double inner = std::max(W - 12, 0.0);
    const double valueW = vw(value);
    // Space is given up in steps: first the caption is shortened, then the value is cut if it
    // still doesn't fit. For value 40, caption 50 and short caption 24, a width of 120 keeps both,
    // 90 shortens the caption, and 70 also cuts the value.
    const bool shortened = valueW > 0 && inner < valueW + cw(caption) + 5;
    const std::string shortCaption = shortCaptionOf(caption);
    out.shownCaption = shortened ? shortCaption : caption;
    out.shownValue = value;
    if (shortened && valueW > inner - cw(shortCaption) - 5) out.shownValue = cutValue(value);
    const double shownValueW = out.shownValue.empty() ? 0 : vw(out.shownValue);
    const double width =
        out.shownValue.empty() ? 0 : std::max(std::min(inner - cw(out.shownCaption) - 5, shownValueW), 0.0);
    // Right-aligned 6 points from the edge. Both texts subtract their ascender from 16, so they
    // share a baseline there, give or take the rounding.
    out.valueRect = {std::round(W - 6 - width), std::round(16 - valueFont.ascender), width,
                     std::ceil(valueFont.ascender - valueFont.descender)};
    // Without a value the caption may run to the right margin; otherwise it stops 5 points short
    // of the value.
    const double right = out.valueRect.empty() ? W - 6 : out.valueRect.x - 5;
    out.captionRect = {6, std::round(16 - captionFont.ascender),
                       std::max(std::min(right - 6, cw(out.shownCaption)), 0.0),
                       std::ceil(captionFont.ascender - captionFont.descender) + 1};
    out.barRect = {5, H - 6, W - 10, 2};
    return out;
}

std::optional<ControlRect> scrubBarSpan(const ScrubBar& bar, const ControlRect& r) {
    if (!bar.visible) return std::nullopt;
    // The ends may come in either order and outside 0 to 1.
    const double lo = std::clamp(std::min(bar.a, bar.b), 0.0, 1.0);
    const double hi = std::clamp(std::max(bar.a, bar.b), 0.0, 1.0);
    double x0 = r.x + r.width * lo, x1 = r.x + r.width * hi;
    if (bar.mark && x1 - x0 < 3) {
        const double centre = (x0 + x1) / 2;
        // A mark is widened to 3 points about its centre and kept on the track: at position 1 on a
        // track from 5 to 105 it covers 102 to 105. The inner max keeps the clamp's bounds in
        // order on a track narrower than 3.
        x0 = std::clamp(centre - 1.5, r.x, std::max(r.x, r.x + r.width - 3));
        x1 = x0 + 3;
    }
    return ControlRect{x0, r.y, std::max(x1 - x0, 1.0), 2};
}

std::vector<ScrubEvent> ScrubGesture::press(double x, int clickCount) {
    began_ = dragged_ = false;
    down_ = x;
    if (clickCount == 2) {
        // dragged_ without began_ is the state that mutes drag() until the next press.
        dragged_ = true;
        return {ScrubEvent::Reset};
    }
    return {};
}

std::vector<ScrubEvent> ScrubGesture::drag(double x) {
    if (dragged_ && !began_) return {};  // after a double click
    offset_ = x - down_;
    if (!began_) {
        // Below 3 points nothing is reported. Pressed at 50, a move to 52 is silent, 54 gives
        // Begin and Drag with offset 4, and going back to 51 still gives Drag, with offset 1.
        if (std::fabs(offset_) < 3) return {};
        dragged_ = began_ = true;
        return {ScrubEvent::Begin, ScrubEvent::Drag};
    }
    return {ScrubEvent::Drag};
}

std::vector<ScrubEvent> ScrubGesture::release() {
    if (!began_) return {};
    // dragged_ stays set, so further moves report nothing until a new press.
    began_ = false;
    return {ScrubEvent::End};
}

double draftKnobPosition(double atBegin, double offset, bool shift) {
    // The offset is the whole travel since the press, so changing Shift rescales all of it: from
    // 0.5, an offset of 60 gives 0.7, or 0.53 with Shift.
    return std::clamp(atBegin + offset / (shift ? 2000.0 : 300.0), 0.0, 1.0);
}

std::string scrubSignature(const std::string& value, const std::string& caption, bool enabled, bool dim, bool focused,
                           bool typing, const ScrubBar& bar, double width, double height) {
    char numbers[160];
    // Bar ends are compared to four decimals, so a smaller change causes no redraw. The texts are
    // joined outside the buffer, so their length isn't limited by it.
    std::snprintf(numbers, sizeof numbers, "|%d%d%d%d|%d%d %.4f %.4f|%gx%g", enabled, dim, focused, typing, bar.visible,
                  bar.mark, bar.a, bar.b, width, height);
    return value + "|" + caption + numbers;
}

}  // namespace kelvo::ui
