// One frame of the instrument screen: the renderer's State filled from the controller's state,
// colour painted at the view's pixel size or the grey picture rendered at scale 1 or 2, into the
// view's buffer and shown. No Qt: the view is reached through ScreenSurface.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/controller_state.h"
#include "display/core/display.h"
#include "display/pages/page_drawer.h"

namespace kelvo::app {

// The screen view as the presentation sees it.
class ScreenSurface {
public:
    virtual ~ScreenSurface() = default;
    virtual std::pair<int, int> backingPixels() = 0;
    virtual double backingScale() = 0;
    virtual bool showsColourBuffer() = 0;
    virtual std::uint8_t* colourBuffer(int width, int height) = 0;
    virtual std::uint8_t* grayBuffer(int width, int height) = 0;
    virtual void showColourBuffer() = 0;
    virtual void showGrayBuffer() = 0;
    // Bytes of the frames the view holds (pending, shown).
    virtual std::size_t frameBytes() const = 0;
    // The frame shown now fades out over the next ones for `seconds`; a stop ends a running fade.
    virtual void fadeContent(double seconds) = 0;
    virtual void stopContentFade() = 0;
    virtual bool fading() const = 0;
};

// The page and variant the sound side chose to show.
struct ScreenPicture {
    std::uint8_t page = 0;
    std::int32_t variant = 0;
    // The shown parameter's element in the picture (0..3, -1 none) and the inks of the knobs
    // that can be seen, bit k for ink k + 1.
    std::int8_t focusedKnob = -1;
    std::uint8_t colourMask = 15;
    std::uint8_t highlightMask = 0;  // the lit Macro's targets' inks
};

class ScreenPresenter {
public:
    ScreenPresenter();

    // One frame at `now` (seconds since the same origin as `clockStart`). True when it changed.
    bool present(ControllerState& state, ScreenSurface& surface, bool force, double now, ScreenPicture picture = {},
                 const display::SampleView* sampleView = nullptr);

    // The frame callback's target time for the next frame; ignored when more than 0.1 s away.
    double frameTime = 0;
    double clockStart = 0;
    int scaleOverride = 0;  // 0 follows the window, else 1 or 2
    bool mono = false;
    // Lock mode shows what the first selected note's Step locks.
    bool lockMode = false;
    int lockStep = 0;
    // The microphone take, while the recorder runs for the shown Track.
    const display::RecordView* recordView = nullptr;

    bool changed() const { return changed_; }
    bool inks() const { return inks_; }
    int scale() const { return scale_; }
    std::pair<int, int> paintedPixels() const { return painted_; }
    const display::State& lastState() const { return lastState_; }
    // The picture's handle under a point of the surface (device pixels) in the last frame, and
    // its reading there.
    int gripAt(ScreenSurface& surface, float x, float y) const;
    float gripValue(ScreenSurface& surface, int grip, float x, float y) const;
    std::uint64_t frames() const { return frames_; }
    // What the screen's drawing holds: the renderer, the grey target and the view's frames.
    std::size_t ownedBytes(const ScreenSurface& surface) const;

private:
    std::unique_ptr<display::Display> display_;
    std::vector<std::uint8_t> pixels_;  // 4-bit grey at the current scale, two pixels a byte
    int scale_ = 0;
    std::pair<int, int> painted_{0, 0};
    bool paintedMono_ = false;
    bool changed_ = false;
    bool inks_ = false;
    std::uint64_t frames_ = 0;
    display::State lastState_;
    Track trackCopy_;
    Telemetry telemetryCopy_;
    display::FxSnapshot fx_{};
};

}  // namespace kelvo::app
