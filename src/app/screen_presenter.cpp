/*
 * Turns the controller's state and the chosen picture into one display::State per call, then
 * follows one of two paths. When Display::paints accepts the state, the surface's colour buffer is
 * painted at its own pixel size; otherwise a 4-bit grey picture is rendered and expanded to 8
 * bits. Both paths first ask the renderer whether anything changed, and touch the surface only if
 * it did or if a repaint is forced. The state of the latest call is kept, so that grip queries
 * refer to the same picture.
 */
#include "app/screen_presenter.h"

#include <cmath>

#include "app/perf_probe.h"
#include "display/core/ink.h"

namespace kelvo::app {

ScreenPresenter::ScreenPresenter() : display_(std::make_unique<display::Display>()) {}

bool ScreenPresenter::present(ControllerState& s, ScreenSurface& surface, bool force, double now, ScreenPicture picture,
                              const display::SampleView* sampleView) {
    const perf::Scope timed(perf::Section::PresentScreen);
    ++frames_;
    display::State state;
    state.page = picture.page;
    state.track = s.track;
    state.pad = s.pad;
    state.step = lockMode ? lockStep : s.step;
    state.pattern = -1;
    state.lockMode = lockMode;
    state.pictureOnly = true;
    state.noText = true;
    // A target time serves one call only: it is cleared below, and 0 is then normally too far from
    // `now` to be taken. With now = 12.000 and frameTime = 12.016 the picture is drawn for 12.016;
    // with frameTime = 12.5 it is drawn for 12.000.
    const double shown = std::abs(frameTime - now) <= 0.1 ? frameTime : now;
    state.clock = shown - clockStart;
    frameTime = 0;
    state.variant = picture.variant;
    state.focusedKnob = picture.focusedKnob;
    state.colourMask = picture.colourMask;
    state.highlightMask = picture.highlightMask;
    state.project = &s.project;
    state.telemetry = &s.telemetry;

    const int t = display::clampTrack(s.track);
    // Copies are members, not locals, because the state points at them and lastState_ keeps those
    // pointers after the call returns.
    trackCopy_ = s.project.tracks[std::size_t(t)];
    telemetryCopy_ = s.telemetry;
    // The other envelopes and the second LFO are shown by copying their values over the fields of
    // the first, in the copy only, so the project itself stays as it is.
    if (picture.page == display::kPageEnv && picture.variant == 2) {
        trackCopy_.attack = trackCopy_.timbreAttack;
        trackCopy_.decay = trackCopy_.timbreDecay;
        trackCopy_.sustain = trackCopy_.timbreSustain;
        trackCopy_.release = trackCopy_.timbreRelease;
        telemetryCopy_.envelopes[std::size_t(t)] = s.telemetry.timbreEnvelopes[std::size_t(t)];
        telemetryCopy_.envelopeStages[std::size_t(t)] = s.telemetry.timbreStages[std::size_t(t)];
        state.overrideTrack = &trackCopy_;
        state.telemetry = &telemetryCopy_;
    } else if (picture.page == display::kPageEnv && picture.variant == 1) {
        trackCopy_.attack = trackCopy_.filterAttack;
        trackCopy_.decay = trackCopy_.filterDecay;
        trackCopy_.sustain = trackCopy_.filterSustain;
        trackCopy_.release = trackCopy_.filterRelease;
        state.overrideTrack = &trackCopy_;
    } else if (picture.page == display::kPageLfo && picture.variant == 1) {
        trackCopy_.lfoRate = trackCopy_.lfo2Rate;
        trackCopy_.lfoDepth = trackCopy_.lfo2Depth;
        trackCopy_.lfoShape = trackCopy_.lfo2Shape;
        trackCopy_.lfoSync = trackCopy_.lfo2Sync;
        trackCopy_.lfoTarget = trackCopy_.lfo2Target;
        trackCopy_.lfoPhase = trackCopy_.lfo2Phase;
        trackCopy_.lfoRetrigger = trackCopy_.lfo2Retrigger;
        state.overrideTrack = &trackCopy_;
    }
    state.sampleView = sampleView;
    state.recordView = recordView;
    if (picture.page == display::kPageFx) {
        // Writes back to the controller: showing this page also selects the slot.
        s.fxSlot = picture.variant;
        // Starts from defaults, so nothing from the previous frame's snapshot remains.
        fx_ = display::FxSnapshot{};
        s.fillFxScreen(fx_);
        state.fx = &fx_;
    }
    const bool colour = display::Display::paints(state);
    inks_ = !mono && picture.page == display::kPageSound && colour;
    // Stored before either path can return, so a frame that skips painting still updates what the
    // grip queries use.
    lastState_ = state;

    if (colour) {
        bool changed;
        {
            const perf::Scope rendered(perf::Section::ScreenRender);
            changed = display_->advance(state);
        }
        const std::pair<int, int> size = surface.backingPixels();
        changed_ = changed;
        // An unchanged picture must still be painted again after a resize, a switch of inks, or a
        // spell of showing the grey buffer.
        if (!force && !changed && surface.showsColourBuffer() && size == painted_ && paintedMono_ == mono) return false;
        std::uint8_t* buffer = surface.colourBuffer(size.first, size.second);
        if (!buffer) return changed;
        const perf::Scope painted(perf::Section::ScreenPaint);
        if (display_->paint(state, buffer, size.first, size.second, size.first * 4,
                            mono ? display::ScreenInk::MONO : display::ScreenInk::COLOUR)) {
            // Noted only after a successful paint, so a failed resize or ink switch still differs
            // on the next frame and is tried again.
            painted_ = size;
            paintedMono_ = mono;
            surface.showColourBuffer();
        }
        return changed;
    }

    // A backing scale of 1.25 gives 1, and 1.5 gives 2.
    const int scale = scaleOverride != 0 ? scaleOverride : surface.backingScale() >= 1.5 ? 2 : 1;
    // Coming back from colour, the grey picture has to be uploaded even if it did not change.
    bool forced = force || surface.showsColourBuffer();
    // scale_ starts at 0, so the first grey frame allocates the buffer too. Scale 2 needs 960 *
    // 480 / 2 = 230400 bytes.
    if (scale != scale_) {
        scale_ = scale;
        pixels_.assign(std::size_t(480 * scale) * std::size_t(240 * scale) / 2, 0);
        forced = true;
    }
    if (forced) display_->forgetScaledTarget();
    bool changed;
    {
        const perf::Scope rendered(perf::Section::ScreenRender);
        // Scale 1 renders inside the display and leaves pixels_ alone, so the expansion below has
        // to pick its source by the same test.
        changed = scale == 1 ? display_->render(state) : display_->renderScaled(state, pixels_.data(), scale);
    }
    changed_ = changed;
    if (forced || changed) {
        const perf::Scope uploaded(perf::Section::ScreenUpload);
        const int w = 480 * scale, h = 240 * scale;
        if (std::uint8_t* gray = surface.grayBuffer(w, h)) {
            if (scale == 1) display_->expandGray8(gray, 480);
            else display::Display::expandGray8(pixels_.data(), w, h, gray, w);
            surface.showGrayBuffer();
        }
    }
    return changed;
}

std::size_t ScreenPresenter::ownedBytes(const ScreenSurface& surface) const {
    // Capacity, not size: after a change from scale 2 to 1 the larger block is still held.
    return sizeof(display::Display) + pixels_.capacity() + surface.frameBytes();
}

int ScreenPresenter::gripAt(ScreenSurface& surface, float x, float y) const {
    const auto [width, height] = surface.backingPixels();
    return int(display_->gripAt(lastState_, width, height, x, y));
}

float ScreenPresenter::gripValue(ScreenSurface& surface, int grip, float x, float y) const {
    const auto [width, height] = surface.backingPixels();
    return display_->gripValue(lastState_, display::ScreenGrip(grip), width, height, x, y);
}

}  // namespace kelvo::app
