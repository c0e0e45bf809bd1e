// The SAMPLER's recording view: time pill, record light, the take's waveform on a time ruler,
// the input meter with its threshold and the microphone icon.
#pragma once

#include "display/pictures/sample_view.h"

namespace kelvo::display::visuals::line {

void drawRecording(Canvas& canvas, const State& state, const RecordView& view);
void drawRecordHead(Canvas& canvas, const WaveBox& box, float x);
void drawLevelMeter(Canvas& canvas, bool clipping, float left, float right, float top, float bottom, float level,
                    float threshold);
void drawMicIcon(Canvas& canvas, float x, float y);
// The pill's time text: "%.1f" below a minute, "%d:%02d" from a minute, 0.0 for nonsense.
void recordTimeLabel(float secondsLeft, char (&out)[16]);

}  // namespace kelvo::display::visuals::line
