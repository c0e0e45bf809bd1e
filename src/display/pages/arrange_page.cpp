// The SONG/ARR page: lanes of Clips with their repeats, ruler, Markers, loop and playhead.
#include "display/pages/arrange_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/core/surface.h"
#include "display/pages/page_header.h"

namespace kelvo::display {
namespace {

// Maps an arrangement in steps, 16 to a bar, onto pixel columns and draws it. layoutOf fixes the
// geometry and the extent, and Layout::X then places ruler, loop, Markers, Clips and playhead on
// the same scale. Counts from the snapshot go through the clamping helpers before they index an
// array. The limit of 1048576 steps is 65536 bars and a multiple of 16, so rounding an extent up
// to whole bars cannot pass it.
constexpr std::uint64_t kLimit = 1048576;

struct Layout {
    int lanesTop, y0, L, x0, x1, H, lanes, b, c, h, dot, lineWidth;
    std::uint32_t E;
    int W() const { return x1 - x0; }
    // Positions past E stop at x1. With x0 34, x1 468 and E 64, step 32 lands at 34 + 217 = 251. E
    // must not be zero, which arrangeExtent ensures by never going below 16.
    int X(double s) const { return static_cast<int>(x0 + W() * std::min(s, static_cast<double>(E)) / E); }
};

// Lanes share the height H: b is the distance between lanes, c the gap and h the bar height. Eight
// lanes in 84 rows give b 10, c 4 and h 6.
Layout layoutOf(const ArrangeSnapshot& a, bool pictureOnly, bool noText) {
    Layout l{};
    l.lanes = std::clamp(a.trackCount, 1, 16);
    if (noText) {
        l.lanesTop = 96, l.y0 = 12, l.L = 70, l.x0 = 8, l.x1 = 472, l.H = 138;
        l.b = std::min(l.H / l.lanes, 40);
        l.c = std::max(l.b / 5, 4);
        l.dot = 3, l.lineWidth = 2;
    } else {
        l.lanesTop = 102, l.y0 = 46, l.L = 44, l.x0 = 34, l.x1 = 468, l.H = pictureOnly ? 132 : 84;
        l.b = std::min(l.H / l.lanes, 14);
        l.c = 4;
        l.dot = 2, l.lineWidth = 1;
    }
    // Crowded lanes keep a bar of 3 rows: sixteen lanes in 84 rows give b 5, which would leave
    // just 1 after the gap.
    l.h = l.b - l.c < 4 ? 3 : l.b - l.c;
    l.E = arrangeExtent(a);
    return l;
}

float F(int v) { return static_cast<float>(v); }

}  // namespace

void arrangeBarsText(std::uint32_t steps, bool whole, char* text) {
    // Pass whole only for multiples of 16, because it removes the decimals: 24 steps are 1.5 bars.
    fixedText(steps / 16.0, whole ? 0 : 2, " BARS", text);
}

void arrangeSubtitle(const ArrangeSnapshot& a, char* text, int size) {
    // Limiting the steps first keeps n + 15 from wrapping. A started bar counts in full, so 17
    // steps read as 2 BARS.
    const std::uint32_t n = std::min<std::uint32_t>(a.songSteps, kLimit);
    std::snprintf(text, size, "%d %s  %u %s", arrangeClipCount(a), a.clipCount == 1 ? "CLIP" : "CLIPS", (n + 15) / 16,
                  n >= 1 && n <= 16 ? "BAR" : "BARS");
}

void arrangeSectionText(const ArrangeSnapshot& a, char* text, int size) {
    const int clips = arrangeClipCount(a);
    const bool hasPlayhead = std::isfinite(a.playhead) && a.playhead >= 0;
    const double reference =
        hasPlayhead ? a.playhead : (a.selected >= 0 && a.selected < clips ? a.clips[a.selected].start : 0.0);
    const char* fallback = a.loopOn ? "LOOP" : "ONCE";
    std::snprintf(text, size, "%s", fallback);
    const int sections = arrangeSectionCount(a);
    for (int i = 0; i < sections; ++i) {
        // The last section in list order at or before the reference wins, so sections must be in
        // ascending step order for this to be the current one. A section without a name brings the
        // fallback back.
        if (a.sections[i].step > reference) continue;
        // The seventeenth character stays zero, so a name that fills all 16 places is still
        // terminated.
        char name[17] = {};
        for (int k = 0; k < 16 && a.sections[i].name[k]; ++k) name[k] = a.sections[i].name[k];
        std::snprintf(text, size, "%s", name[0] ? name : fallback);
    }
}

int arrangeClipCount(const ArrangeSnapshot& a) { return std::clamp(a.clipCount, 0, 128); }
int arrangeSectionCount(const ArrangeSnapshot& a) { return std::clamp(a.sectionCount, 0, 16); }

std::uint32_t arrangeExtent(const ArrangeSnapshot& a) {
    std::uint64_t e = std::min<std::uint64_t>(std::max<std::uint32_t>(a.songSteps, 16), kLimit);
    const int clips = arrangeClipCount(a);
    for (int i = 0; i < clips; ++i) {
        const ArrangeClip& c = a.clips[i];
        // Added in 64 bits, since start plus length could wrap in 32 and make the extent too
        // small.
        e = std::max(e, std::min<std::uint64_t>(static_cast<std::uint64_t>(c.start) + c.length, kLimit));
    }
    const int sections = arrangeSectionCount(a);
    for (int i = 0; i < sections; ++i)
        e = std::max(e, std::min<std::uint64_t>(static_cast<std::uint64_t>(a.sections[i].step) + 1, kLimit));
    if (a.loopOn && a.loopFrom < a.loopTo) e = std::max(e, std::min<std::uint64_t>(a.loopTo, kLimit));
    // A Marker at step 64 asks for 65 steps, which rounds up to 80, so it doesn't sit on the right
    // edge.
    return static_cast<std::uint32_t>((e + 15) / 16 * 16);
}

void drawSongPage(Surface& s, const ArrangeSnapshot& a, bool pictureOnly, bool noText) {
    const Layout l = layoutOf(a, pictureOnly, noText);
    const int clips = arrangeClipCount(a);
    const int sections = arrangeSectionCount(a);
    const bool hasPlayhead = std::isfinite(a.playhead) && a.playhead >= 0;
    if (!noText) {
        char subtitle[64];
        arrangeSubtitle(a, subtitle, sizeof subtitle);
        char right[24];
        arrangeSectionText(a, right, sizeof right);
        drawHeader(s, "ARR", "SONG", subtitle, right, 8);
        // Narrow lanes leave no room for a number on each, so sixteen lanes show 01, 05, 09 and
        // 13.
        const int step = l.b <= 9 ? 4 : 1;
        for (int k = 0; k < l.lanes; k += step) {
            char number[16];
            std::snprintf(number, sizeof number, "%02d", k + 1);
            s.fitText(typeface::small, 12, l.lanesTop + (l.h - 8) / 2 + k * l.b, number, 6, 1000);
        }
    }
    // Ruler.
    s.fill(F(l.x0), F(l.y0 + l.L - 1), F(l.W()), 1, 4);
    // Doubles the spacing until marks are at least 4 pixels apart: at a width of 434, 1600 steps
    // keep 16 (4.34 pixels), while 3200 steps need 32.
    std::uint64_t m = 16;
    while (m < kLimit && static_cast<double>(l.W()) * m / l.E < 4) m *= 2;
    for (std::uint64_t k = 0; k <= l.E; k += m) {
        const bool tall = k % 64 == 0;
        const int height = tall ? 5 : 2;
        s.fill(F(l.X(static_cast<double>(k))), F(l.y0 + l.L - 2 - (height - 1)), 1, F(height), tall ? 7 : 4);
    }
    if (a.loopOn && a.loopFrom < a.loopTo) {
        const int xf = l.X(a.loopFrom);
        // A very short loop still gets a bar 2 pixels wide.
        s.fill(F(xf), F(l.y0 + l.L - 10), F(std::max(l.X(a.loopTo), xf + 2) - xf), 3, 9);
    }
    const int lanesBottom = l.lanesTop + l.lanes * l.b;
    for (int i = 0; i < sections; ++i) {
        const int x = l.X(a.sections[i].step);
        // The name may run up to the next Marker, or to the right edge after the last one; gaps of
        // 12 pixels or less show no name.
        const int next = i + 1 < sections ? l.X(a.sections[i + 1].step) : l.x1;
        s.fill(F(x), F(l.y0 + 4), 1, F(l.L - 5), 12);
        s.fill(F(x + 1), F(l.y0 + 4), 5, 4, 12);
        char name[17] = {};
        for (int k = 0; k < 16 && a.sections[i].name[k]; ++k) name[k] = a.sections[i].name[k];
        if (name[0] && next - x > 12) s.fitText(typeface::small, x + 8, l.y0 + 4, name, 12, next - x - 10);
        // One pixel in every third row makes a dotted line through the lanes.
        for (int row = l.lanesTop; row < lanesBottom; row += 3) s.fill(F(x), F(row), 1, 1, 4);
    }
    if (clips == 0) {
        if (!noText) s.fitText(typeface::header, 207, 62, "NO CLIPS", 9, 1000);
        for (int r = 0; r < l.lanes; ++r) {
            const int y = l.lanesTop + r * l.b;
            s.fill(F(l.x0), F(y), F(l.W() + 1), 1, 3);
            s.fill(F(l.x0), F(y + l.h), F(l.W() + 1), 1, 3);
            s.fill(F(l.x0), F(y), 1, F(l.h + 1), 3);
            s.fill(F(l.x1), F(y), 1, F(l.h + 1), 3);
        }
    }
    for (int i = 0; i < clips; ++i) {
        const ArrangeClip& c = a.clips[i];
        // Clips on tracks beyond the shown lanes would land below the picture, so they are
        // skipped.
        if (c.track >= l.lanes) continue;
        const bool selected = i == a.selected;
        const double start = c.start;
        const double end = start + c.length;
        const int bx = l.X(start);
        // Leaves one free column on the right so that adjoining Clips stay apart: columns 34 to
        // 251 give a width of 216. Tiny Clips keep 1 pixel.
        const int bw = std::max(std::max(l.X(end), bx + 2) - bx - 1, 1);
        const int y = l.lanesTop + c.track * l.b;
        s.fill(F(bx), F(y), F(bw), F(l.h), selected ? 14 : 6);
        // A loop of 0 counts as 1; otherwise the divider loop below would never advance.
        const std::uint64_t p = std::max<std::uint16_t>(c.loop, 1);
        if (static_cast<double>(l.W()) * p / l.E >= 4) {
            // The first pass is shortened by the offset: start 0, loop 16 and offset 4 put the
            // first divider at step 12. Capping the offset at p - 1 keeps that divider after the
            // Clip's start.
            const std::uint64_t first = c.start + p - std::min<std::uint64_t>(p - 1, c.offset);
            for (std::uint64_t at = first; at < static_cast<std::uint64_t>(end); at += p)
                s.fill(F(l.X(static_cast<double>(at))), F(y), 1, F(l.h), selected ? 8 : 2);
        }
    }
    if (hasPlayhead) {
        // A playhead beyond the extent rests at the right edge, because X limits it.
        const int x = l.X(a.playhead);
        s.circle(x, l.y0 - 5, l.dot, 15, true);
        s.fill(F(x), F(l.y0 - 2), F(l.lineWidth), F(lanesBottom - l.y0 + 2), 15);
    }
}

void drawSongKnobs(Surface& s, const ArrangeSnapshot& a) {
    const int clips = arrangeClipCount(a);
    char text[kValueTextSize];
    // The index is checked before use; without a valid selection just the Clip count is shown.
    if (clips >= 1 && a.selected >= 0 && a.selected < clips) {
        const ArrangeClip& c = a.clips[a.selected];
        std::snprintf(text, sizeof text, "%02d", std::min<int>(c.track, 15) + 1);
        drawKnobCell(s, 0, "TRACK", text, false);
        // Bars and steps count from 1, so start 20 reads 2.5: the second bar, fifth step.
        std::snprintf(text, sizeof text, "%u.%u", c.start / 16 + 1, c.start % 16 + 1);
        drawKnobCell(s, 1, "START", text, false);
        arrangeBarsText(c.length, c.length % 16 == 0, text);
        drawKnobCell(s, 2, "LENGTH", text, false);
        arrangeBarsText(std::max<std::uint16_t>(c.loop, 1), c.loop % 16 == 0, text);
        drawKnobCell(s, 3, "LOOP", text, false);
        return;
    }
    std::snprintf(text, sizeof text, "%d", clips);
    drawKnobCell(s, 0, "CLIPS", text, false);
}

}  // namespace kelvo::display
