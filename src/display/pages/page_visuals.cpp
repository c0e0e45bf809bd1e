// The page pictures in the form the renderer calls them: regions as four floats, the master input.
#include "display/pages/page_visuals.h"

#include <algorithm>

#include "display/core/canvas.h"

namespace kelvo::display::visuals {

// Adapts the renderer's calls to the picture functions: four floats become a Box, and a
// MasterPicture becomes a MasterFrame. Passing a Box selects the other overload, so these
// functions don't call themselves. The master calls share no state; each converts the whole
// picture again through masterFrame.
void drawEnvelope(Canvas& c, const State& s, float x, float y, float w, float h) {
    drawEnvelope(c, s, Box{x, y, w, h});
}
void drawFilter(Canvas& c, const State& s, float x, float y, float w, float h) { drawFilter(c, s, Box{x, y, w, h}); }
void drawLfo(Canvas& c, const State& s, float x, float y, float w, float h) { drawLfo(c, s, Box{x, y, w, h}); }
void drawMix(Canvas& c, const State& s, float x, float y, float w, float h) { drawMix(c, s, Box{x, y, w, h}); }

// The fill gives every slot that masterMarks doesn't cover the value 255; its result must fit in
// 16 entries.
std::array<std::uint8_t, 16> masterPinMarks(const Project& project) {
    const auto marks = masterMarks(&project);
    std::array<std::uint8_t, 16> out;
    out.fill(kNoMark);
    std::copy(marks.begin(), marks.end(), out.begin());
    return out;
}

// A plain MasterPicture has marks of 0, which would read as pinned to knob 0, so they are replaced
// here.
MasterPicture masterDefaults() {
    const MasterFrame defaults;
    MasterPicture m;
    m.marks.fill(kNoMark);
    std::copy(defaults.marks.begin(), defaults.marks.end(), m.marks.begin());
    m.values = defaults.values;
    return m;
}

MasterFrame masterFrame(const MasterPicture& p) {
    MasterFrame f;
    f.values = p.values;
    f.peak = p.peak, f.squeeze = p.squeeze, f.limit = p.limit, f.phase = p.phase;
    // Only the first kMasterValues marks are copied, as the picture's array has a spare slot at
    // its end.
    std::copy(p.marks.begin(), p.marks.begin() + kMasterValues, f.marks.begin());
    // The signed -1 for no focus becomes 255.
    f.focus = p.focusedKnob >= 0 && p.focusedKnob <= 3 ? static_cast<std::uint8_t>(p.focusedKnob) : 255;
    f.colourMask = p.colourMask;
    return f;
}

void drawMasterInput(Canvas& c, const MasterPicture& p) { drawMasterRelease(c, masterFrame(p)); }
void drawMasterEq(Canvas& c, const MasterPicture& p) { drawMasterEq(c, masterFrame(p)); }
void drawMasterCompressor(Canvas& c, const MasterPicture& p) { drawMasterStrands(c, masterFrame(p)); }
void drawMasterSaturation(Canvas& c, const MasterPicture& p) { drawMasterSaturation(c, masterFrame(p)); }
void drawMasterLimiter(Canvas& c, const MasterPicture& p) { drawMasterLens(c, masterFrame(p)); }
void drawMasterOutput(Canvas& c, const MasterPicture& p) { drawMasterCeiling(c, masterFrame(p)); }

}  // namespace kelvo::display::visuals
