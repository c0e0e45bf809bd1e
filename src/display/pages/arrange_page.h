// The SONG/ARR page: the arrangement as lanes of Clips with ruler, Markers, loop and playhead.
#pragma once

#include <array>
#include <cstdint>

#include "display/core/state.h"

namespace kelvo::display {

struct Surface;

struct ArrangeClip {
    std::uint8_t track = 0;
    std::uint8_t reserved = 0;
    std::uint16_t loop = 16;   // steps of one pass of the Clip's Pattern
    std::uint16_t offset = 0;  // Pattern step the Clip starts at
    std::uint16_t reserved2 = 0;
    std::uint32_t start = 0;    // Song step
    std::uint32_t length = 16;  // steps
};

struct ArrangeSection {
    std::uint32_t step = 0;
    std::array<char, 16> name{};  // zero-terminated
};

static_assert(sizeof(ArrangeClip) == 16 && sizeof(ArrangeSection) == 20, "mixed whole into the signature");

// Filled by the application controller while the SONG/ARR page shows.
struct ArrangeSnapshot {
    std::array<ArrangeClip, 128> clips{};
    std::array<ArrangeSection, 16> sections{};
    std::int32_t clipCount = 0;     // clamped 0..128
    std::int32_t sectionCount = 0;  // clamped 0..16
    std::int32_t trackCount = 1;    // lanes, clamped 1..16
    std::int32_t selected = -1;     // none unless below the Clip count
    std::uint32_t songSteps = 0;
    double playhead = -1;  // Song steps; negative or not finite = none
    std::uint32_t loopFrom = 0;
    std::uint32_t loopTo = 0;
    bool loopOn = false;
};

int arrangeClipCount(const ArrangeSnapshot& a);
int arrangeSectionCount(const ArrangeSnapshot& a);
// The shown extent in steps, rounded up to a multiple of 16.
std::uint32_t arrangeExtent(const ArrangeSnapshot& a);

// The header's subtitle ("3 CLIPS  4 BARS") and right text (the section at the playhead, or
// "LOOP" / "ONCE"), and a LENGTH or LOOP cell's "1.50 BARS".
void arrangeSubtitle(const ArrangeSnapshot& a, char* text, int size);
void arrangeSectionText(const ArrangeSnapshot& a, char* text, int size);
void arrangeBarsText(std::uint32_t steps, bool whole, char* text);

void drawSongPage(Surface& surface, const ArrangeSnapshot& a, bool pictureOnly, bool noText);
void drawSongKnobs(Surface& surface, const ArrangeSnapshot& a);

}  // namespace kelvo::display
