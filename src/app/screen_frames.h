// The screen's pixel buffers without the view: a small process-wide pool of spare buffers, the
// one buffer a view has handed out and not yet shown, and the view's size in device pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvo::app {

using ScreenBuffer = std::vector<std::uint8_t>;

// Spare buffers for steady drawing. Images hand their buffers back from any thread, so every
// access holds the mutex; nothing else is done under it.
class ScreenBufferPool {
public:
    static constexpr std::size_t kSpares = 6;

    // The one pool of the process, shared by every screen view and every shown image.
    static ScreenBufferPool& shared();

    // The first spare of exactly that length, taken out; null when there is none.
    std::unique_ptr<ScreenBuffer> take(std::size_t length);
    // Kept while fewer than kSpares are spare, otherwise freed.
    void give(std::unique_ptr<ScreenBuffer> buffer);
    std::size_t spares() const;
    std::size_t bytes() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ScreenBuffer>> spares_;
};

// The buffer a view hands out for the next frame. A frame that was not shown is overwritten by
// the next one of the same size; one of another size sends it back to the pool.
class PendingFrame {
public:
    explicit PendingFrame(ScreenBufferPool& pool = ScreenBufferPool::shared()) : pool_(pool) {}
    ~PendingFrame() { drop(); }
    PendingFrame(const PendingFrame&) = delete;
    PendingFrame& operator=(const PendingFrame&) = delete;

    std::uint8_t* bytes(std::size_t length, int width, int height);
    bool pending() const { return buffer_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The pending buffer, handed over to be shown; none is pending afterwards.
    std::unique_ptr<ScreenBuffer> take() { return std::move(buffer_); }
    // Back to the pool.
    void drop();
    ScreenBufferPool& pool() { return pool_; }

private:
    ScreenBufferPool& pool_;
    std::unique_ptr<ScreenBuffer> buffer_;
    int width_ = 0;
    int height_ = 0;
};

// The screen's return from a parameter's picture to its page: the frame shown before fades out
// over the new one. Times are the caller's clock, in seconds.
inline constexpr double kContentFadeSeconds = 0.2;

class ContentFade {
public:
    void start(double now, double seconds) {
        from_ = now;
        seconds_ = seconds;
    }
    void stop() { seconds_ = 0; }
    // The old frame's opacity: 1 at the start, falling to 0 when the fade is over; 0 with none.
    double opacity(double now) const {
        if (!(seconds_ > 0)) return 0;
        const double f = (now - from_) / seconds_;
        return f <= 0 ? 1 : f >= 1 ? 0 : 1 - f;
    }
    bool running(double now) const { return opacity(now) > 0; }

private:
    double from_ = 0;
    double seconds_ = 0;
};

// The view's bounds less 2 points on every side, in device pixels: rounded half away from zero,
// the width clamped to 8..4096 and the height to 4..4096.
std::pair<int, int> backingPixels(double widthPoints, double heightPoints, double scale);

// A pointer position in the view (points) as a position in the frame's device pixels, y down.
std::pair<double, double> devicePoint(double x, double y, double widthPoints, double heightPoints, int backingWidth,
                                      int backingHeight);

// Gray and colour frames for the light appearance, remapped in place: a gray byte b becomes the
// green table at 255 - b; an exact gray pixel takes the three tables, any other the 64-level cube.
// `page` holds three 256-entry tables (red, green, blue); `cube` RGB triples indexed r, g, b.
void remapLightGray(std::uint8_t* bytes, std::size_t count, const std::vector<std::uint8_t>& page);
void remapLightColour(std::uint8_t* bytes, std::size_t pixels, const std::vector<std::uint8_t>& page,
                      const std::vector<std::uint8_t>& cube);

}  // namespace kelvo::app
