// The instrument screen's renderer object: grey frames, scaled frames, colour painting, grips.
#pragma once

#include <array>
#include <cstdint>

#include "display/core/screen_grips.h"
#include "display/core/state.h"
#include "display/motion/motion.h"
#include "display/pages/orbit.h"

namespace kelvo::display {

struct Surface;
enum class ScreenInk : std::uint8_t;

inline constexpr int kTileColumns = 30;
inline constexpr int kTileRows = 15;
inline constexpr int kMaxDirty = 32;

// Held by value by the controller for the life of the process. Main thread only; takes no
// locks, starts no threads and allocates nothing.
class Display {
public:
    Display();

    // Draws the grey picture into pixels() when its signature changed; dirty() then names the
    // changed 16 x 16 tile spans. True when at least one rectangle changed.
    bool render(const State& state);
    // Steps the animation without drawing (for colour frames); true when the signature changed.
    bool advance(const State& state);
    // Draws the picture at scale 1 or 2 into a caller's buffer of 57,600 x scale² bytes.
    bool renderScaled(const State& state, std::uint8_t* pixels, int scale);
    // The next renderScaled draws every tile, whatever the signature says (its target was
    // replaced or shown elsewhere in the meantime).
    void forgetScaledTarget() { scaledPixels_ = nullptr; }

    // Whether paint can show the State, and the colour painting itself.
    static bool paints(const State& state);
    bool paint(const State& state, std::uint8_t* rgba, int width, int height, int stride, ScreenInk ink) const;

    // 4-bit pictures to 8-bit grey (level x 17).
    static void expandGray8(const std::uint8_t* src, int width, int height, std::uint8_t* dst, int dstStride);
    void expandGray8(std::uint8_t* dst, int dstStride) const;

    static int engineInk(const Project& project, int track, int parameter);

    ScreenGrip gripAt(const State& state, int width, int height, float x, float y) const;
    float gripValue(const State& state, ScreenGrip grip, int width, int height, float x, float y) const;

    // Paints one frame onto a grey Surface.
    void draw(Surface& surface, const State& state) const;
    // One animation step of motion_ for the State.
    void updateMotion(const State& state);
    // The motions that updateMotion hands over to, each with the frame time (0 on a reset).
    void updateDrums(const State& state, float dt);
    void updateVisual(const State& state, float dt, bool audible);
    // The TINE bells; reset places everything at once.
    void updateBells(const State& state, float dt, bool audible, bool reset);
    // The RIFT film; reset rebuilds the marks for the whole visible strip.
    void updateRift(const State& state, float dt, bool audible, bool reset);
    // The sweep family's rocket; launch is a note that began this frame.
    void updateRocket(const State& state, float dt, bool audible, bool launch);
    // The arcade family's shooter scene; launch is a note that began this frame.
    void updateArcade(const State& state, float dt, bool audible, bool launch);
    // The pinball family's balls and bumpers; reset rebuilds the table.
    void updatePinball(const State& state, float dt, bool audible, bool reset);
    void updateMaster(const State& state, float dt);
    void updateSend(const State& state, float dt);
    // Keeps the COMPOSE frames and their morph up to date.
    void updateComposer(const State& state);

    const std::uint8_t* pixels() const { return pixels_.data(); }
    const Rect* dirty() const { return dirty_.data(); }
    int dirtyCount() const { return dirtyCount_; }
    const MotionSnapshot& motion() const { return motion_; }
    const composer::OrbitFrame& composerFrom() const { return composerFrom_; }
    const composer::OrbitFrame& composerTo() const { return composerTo_; }
    float composerProgress() const { return composerProgress_; }
    bool composerActive() const { return composerActive_; }

private:
    // Prepares a stable copy of the State (shown Track with live engine values, one animation
    // step, the composer update) and returns the frame signature.
    std::uint64_t prepare(const State& in, State& out, Track& shown);

    composer::OrbitFrame composerFrom_{};
    composer::OrbitFrame composerTo_{};
    std::uint64_t composerGeometry_ = 0;
    double composerStart_ = 0;
    float composerProgress_ = 1;
    bool composerActive_ = false;
    MotionSnapshot motion_{};
    double motionTime_ = 0;
    std::int32_t motionTrack_ = -1;
    std::int32_t motionPad_ = -1;
    std::uint32_t motionVoice_ = 0;
    std::uint8_t motionStage_ = 0;
    std::array<std::uint8_t, kScreenBytes> pixels_{};
    std::array<Rect, kMaxDirty> dirty_{};
    std::int32_t dirtyCount_ = 0;
    std::array<std::uint32_t, kTileColumns * kTileRows> tileHashes_{};
    std::uint64_t signature_ = 0;
    std::uint64_t scaledSignature_ = 0;
    std::uint64_t advanceSignature_ = 0;
    bool advanced_ = false;
    std::int32_t scaledScale_ = 0;
    std::uint8_t* scaledPixels_ = nullptr;
    bool initialized_ = false;
};

}  // namespace kelvo::display
