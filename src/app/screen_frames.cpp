/*
 * Recycles pixel buffers between frames and converts sizes, points and colours for the screen.
 * PendingFrame draws its buffer from the pool, allocates when no spare fits, and gives it back
 * when dropped; a buffer taken to be shown belongs to the taker, who can return it with give. The
 * pool's mutex guards its list, while PendingFrame has no lock of its own.
 */
#include "app/screen_frames.h"

#include <algorithm>
#include <cmath>

namespace kelvo::app {

ScreenBufferPool& ScreenBufferPool::shared() {
    // Never destroyed: an image may hand its buffer back while the process ends.
    static ScreenBufferPool* pool = new ScreenBufferPool;
    return *pool;
}

std::unique_ptr<ScreenBuffer> ScreenBufferPool::take(std::size_t length) {
    const std::lock_guard lock(mutex_);
    // Only an exact length matches, so after a size change old spares stay until they are cleared
    // or fit again.
    const auto it =
        std::find_if(spares_.begin(), spares_.end(), [length](const auto& b) { return b->size() == length; });
    if (it == spares_.end()) return nullptr;
    std::unique_ptr<ScreenBuffer> found = std::move(*it);
    spares_.erase(it);
    return found;
}

void ScreenBufferPool::give(std::unique_ptr<ScreenBuffer> buffer) {
    if (!buffer) return;
    std::unique_ptr<ScreenBuffer> freed;
    {
        const std::lock_guard lock(mutex_);
        if (spares_.size() < kSpares) spares_.push_back(std::move(buffer));
        else freed = std::move(buffer);
    }
    // Freed outside the lock.
}

std::size_t ScreenBufferPool::spares() const {
    const std::lock_guard lock(mutex_);
    return spares_.size();
}

std::size_t ScreenBufferPool::bytes() const {
    const std::lock_guard lock(mutex_);
    std::size_t total = 0;
    // Counts capacity rather than size, which is the memory the spares really hold.
    for (const auto& b : spares_) total += b->capacity();
    return total;
}

void ScreenBufferPool::clear() {
    // Declared before the lock, so it is destroyed after the mutex is released and the freeing
    // happens outside it.
    std::vector<std::unique_ptr<ScreenBuffer>> gone;
    const std::lock_guard lock(mutex_);
    gone.swap(spares_);
}

std::uint8_t* PendingFrame::bytes(std::size_t length, int width, int height) {
    // A buffer of the wrong length goes back before a new one is sought. Only a fresh allocation
    // is zeroed; a reused one still holds old pixels, so the caller has to write the whole frame.
    if (buffer_ && buffer_->size() != length) drop();
    if (!buffer_) buffer_ = pool_.take(length);
    if (!buffer_) buffer_ = std::make_unique<ScreenBuffer>(length, 0);
    width_ = width;
    height_ = height;
    return buffer_->data();
}

void PendingFrame::drop() {
    if (buffer_) pool_.give(std::move(buffer_));
}

std::pair<int, int> backingPixels(double widthPoints, double heightPoints, double scale) {
    auto pixels = [scale](double points, int low) {
        const double v = std::round((points - 4) * scale);  // std::round is half away from zero
        // NaN and infinity must be caught before the conversion to int, which is undefined for
        // them. A normal width of 300 points at scale 2 gives 592.
        if (!std::isfinite(v)) return low;
        return int(std::clamp(v, double(low), 4096.0));
    };
    return {pixels(widthPoints, 8), pixels(heightPoints, 4)};
}

std::pair<double, double> devicePoint(double x, double y, double widthPoints, double heightPoints, int backingWidth,
                                      int backingHeight) {
    // The floor of 1 keeps the division valid for views of 4 points or less. In a view 104 wide
    // with 200 backing pixels, x 52 maps to 200 * 50 / 100 = 100; points in the margin fall
    // outside the frame and are not clamped.
    const double innerW = std::max(widthPoints - 4, 1.0);
    const double innerH = std::max(heightPoints - 4, 1.0);
    return {backingWidth * (x - 2) / innerW, backingHeight * (y - 2) / innerH};
}

void remapLightGray(std::uint8_t* bytes, std::size_t count, const std::vector<std::uint8_t>& page) {
    // Tables shorter than 3 * 256 entries leave the frame unchanged.
    if (page.size() < 768) return;
    const std::uint8_t* green = page.data() + 256;
    for (std::size_t i = 0; i < count; ++i) bytes[i] = green[255 - bytes[i]];
}

void remapLightColour(std::uint8_t* bytes, std::size_t pixels, const std::vector<std::uint8_t>& page,
                      const std::vector<std::uint8_t>& cube) {
    if (page.size() < 768 || cube.size() < 64 * 64 * 64 * 3) return;
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* p = bytes + i * 4;
        if (p[0] == p[1] && p[1] == p[2]) {
            // Read before p[0] is overwritten. The fourth byte of a pixel is left alone in both
            // branches.
            const int v = 255 - p[0];
            p[0] = page[std::size_t(v)];
            p[1] = page[256 + std::size_t(v)];
            p[2] = page[512 + std::size_t(v)];
        } else {
            // Dividing by 4 reduces each channel to 0..63. The pixel (255, 0, 8) becomes (63, 0,
            // 2), so its triple starts at ((63 * 64 + 0) * 64 + 2) * 3 = 774150.
            const std::size_t at =
                ((std::size_t(p[0] / 4) * 64 + std::size_t(p[1] / 4)) * 64 + std::size_t(p[2] / 4)) * 3;
            p[0] = cube[at];
            p[1] = cube[at + 1];
            p[2] = cube[at + 2];
        }
    }
}

}  // namespace kelvo::app
