// Note names, and log-frequency spectrogram pictures with a pitch axis and bar lines, for agents to read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/audio.h"

namespace kelvo::analysis {

// The pitch rounded half away from zero, named with its octave: 60 C4, 61 C#4 (Db4 with flats), 0 C-1.
std::string noteName(double pitch, bool flats);

struct SpectrogramOptions {
    double from = 0;                   // s; below 0 reads as 0
    double to = 0;                     // s; not above `from` means the end of the longest panel
    double fmin = 30;                  // Hz, at least 20
    double fmax = 16000;               // Hz, at most 20000
    std::int32_t width = 0;            // columns; 0 chooses from the span
    std::int32_t rowsPerSemitone = 0;  // 0 chooses from the range
    double dbRange = 80;               // dB below the loudest cell that the colours span
    double bpm = 0;                    // 0: seconds on top instead of bars
    double downbeat = 0;               // s, bar 1
};

// Panels stacked top to bottom on one colour scale, written as a PNG. Throws a runtime error:
// "Nothing to draw", "The time span is shorter than 50 ms", "--fmax must be above --fmin", or the
// PNG writer's own.
void spectrogramImage(const std::string& path, const std::vector<Audio>& panels, const std::vector<std::string>& names,
                      const SpectrogramOptions& options);

// The same picture of one panel from a source read once, a block at a time, so memory does not
// grow with the recording; `frames` is its length in 48 kHz frames (a source that ends sooner
// reads as silence after its end).
// `settle`, when given, is called once the levels are measured and before anything is drawn, and
// may set the options' `bpm` and `downbeat` (a grid fitted meanwhile); the rest stays as given.
void spectrogramImage(const std::string& path, AudioSource& source, std::size_t frames, const std::string& name,
                      const SpectrogramOptions& options,
                      const std::function<void(SpectrogramOptions&)>& settle = {});

// An RGB picture, three bytes a pixel, rows top to bottom.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// Text in the 3 by 5 pixel font drawn at twice its size (characters 6 by 10, advancing by 8);
// lower case reads as capitals, characters without a glyph as blanks, pixels outside are skipped.
void drawText(Picture& picture, int x, int y, const std::string& text, std::uint8_t red, std::uint8_t green,
              std::uint8_t blue);

}  // namespace kelvo::analysis
