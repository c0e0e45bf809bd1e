// The VOICE engine's SOUND picture: a sheet of 22 lines that opens into singing mouths, and the
// geometry of that sheet.
#pragma once

#include <array>

#include "display/motion/line_frame.h"
#include "display/pictures/mouth_shape.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

inline constexpr int kVoiceColumns = 229;  // x = 12 + 2i
inline constexpr int kVoiceRows = 22;      // offset (r - 10.5) * 5.4 from y = 100

// The mouths sampled per column.
struct VoiceProfile {
    std::array<float, kVoiceColumns> upperOpen{};
    std::array<float, kVoiceColumns> lowerOpen{};
    std::array<float, kVoiceColumns> upperBulge{};
    std::array<float, kVoiceColumns> lowerBulge{};
    std::array<float, kVoiceColumns> weight{};
    std::array<float, kVoiceColumns> pull{};  // negative lifts
    std::array<float, kVoiceColumns> chinLift{};
    std::array<float, kVoiceColumns> rippleOffset{};
    std::array<float, kVoiceColumns> upperLipScale = filledArray<kVoiceColumns>(1);
    std::array<float, kVoiceColumns> lowerLipScale = filledArray<kVoiceColumns>(1);
};

// count may be 0 (a flat sheet).
void voiceProfile(VoiceProfile& profile, const MouthShape* shapes, int count);
// The y of row r (0..21) at x, blended between the two columns around x.
float voiceRowY(const VoiceProfile& profile, int row, float x);

void drawVoice(Canvas& canvas, const LineFrame& frame);

}  // namespace kelvo::display::visuals::line
