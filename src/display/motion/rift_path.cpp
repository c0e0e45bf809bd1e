// The RIFT film path: supply run, S-shaped loop and lower run to the cutter.
#include "display/motion/rift_path.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace kelvo::display::visuals::line {
namespace {

// Lays out the film's route as points with arc lengths and unit normals, then turns a film
// position and a sideways offset into a screen point. buildRiftPath appends level runs and curves,
// fills the lengths, then the normals, and last the gate and blade arcs, which read the lengths.
// initRiftPath stores one shared copy under a once flag and riftPath hands it out; pathPoint only
// reads the path it is given.
void append(RiftPath& p, float x, float y) {
    if (p.count > 0) {
        // A full array drops further points; pathPoint then carries on straight from the last
        // stored one.
        if (p.count > kRiftPathPoints - 1) return;
        const auto& last = p.points[p.count - 1];
        // Near duplicates are skipped, so neighbouring points stay at least 0.5 apart and give a
        // usable direction.
        if (std::hypot(x - last[0], y - last[1]) < 0.5f) return;
    }
    p.points[p.count] = {x, y};
    ++p.count;
}

void appendBezier(RiftPath& p, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
    for (int j = 1; j <= 28; ++j) {
        const float t = static_cast<float>(j) / 28.0f;
        const float u = 1 - t;
        const float a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
        append(p, x0 * a + x1 * b + x2 * c + x3 * d, y0 * a + y1 * b + y2 * c + y3 * d);
    }
}

// Arc length where the path first reaches x on a segment that does not climb steeply.
float arcAtX(const RiftPath& p, float x) {
    // Needs at least one point, or the index is negative; buildRiftPath calls this only with two
    // or more.
    const float total = p.lengths[p.count - 1];
    for (int k = 0; k + 1 < p.count; ++k) {
        const auto& a = p.points[k];
        const auto& b = p.points[k + 1];
        if (b[0] >= x && b[1] >= a[1] - 50) {
            // The divisor's floor covers a vertical segment, and the clamp turns an x left of the
            // path into arc 0.
            float u = (x - a[0]) / std::max(b[0] - a[0], 0.0001f);
            u = std::isfinite(u) ? std::clamp(u, 0.0f, 1.0f) : 0.0f;
            return p.lengths[k] + (p.lengths[k + 1] - p.lengths[k]) * u;
        }
    }
    return total;
}

// Beyond the ends the path reaches this far at most, so an infinite position stays finite.
constexpr float kReach = 1e7f;

RiftPath sharedPath;
std::once_flag sharedOnce;
std::atomic<bool> sharedBuilt{false};

}  // namespace

RiftPath buildRiftPath() {
    RiftPath p;
    for (int x = 66; x <= 202; x += 4) append(p, static_cast<float>(x), 71);
    append(p, 204, 71);
    // Both curves start and end with level control arms, so they join the straight runs without a
    // kink.
    appendBezier(p, 204, 71, 246, 71, 232, 148, 270, 148);
    appendBezier(p, 270, 148, 306, 148, 294, 112, 330, 112);
    for (int x = 334; x <= 519; x += 5) append(p, static_cast<float>(x), 112);

    p.lengths[0] = 0;
    for (int k = 1; k < p.count; ++k)
        p.lengths[k] =
            p.lengths[k - 1] + std::hypot(p.points[k][0] - p.points[k - 1][0], p.points[k][1] - p.points[k - 1][1]);
    for (int k = 0; k < p.count; ++k) {
        // Inner points take their direction from both neighbours, which smooths corners; the two
        // ends have only one neighbour to use.
        const int from = k == 0 ? 0 : k - 1;
        const int to = k == 0 ? std::min(1, p.count - 1) : std::min(k + 1, p.count - 1);
        const float dx = p.points[to][0] - p.points[from][0];
        const float dy = p.points[to][1] - p.points[from][1];
        const float len = std::max(std::hypot(dx, dy), 0.0001f);
        p.normals[k] = {-dy / len, dx / len};
    }
    if (p.count < 2) {
        p.gateArc = p.bladeArc = p.lengths[0];
    } else {
        // The upper run is level from x = 66, so the gate lies at arc 190 - 66 = 124.
        p.gateArc = arcAtX(p, 190);
        p.bladeArc = arcAtX(p, 376);
    }
    return p;
}

void initRiftPath() {
    if (sharedBuilt.load(std::memory_order_acquire)) return;
    std::call_once(sharedOnce, [] {
        sharedPath = buildRiftPath();
        // The release store comes after the path is complete and pairs with the acquire load
        // above, so the quick return never exposes a half-built path.
        sharedBuilt.store(true, std::memory_order_release);
    });
}

const RiftPath& riftPath() {
    initRiftPath();
    return sharedPath;
}

PathPoint pathPoint(const RiftPath& path, float s, float offset) {
    if (path.count < 1) return {s, 0};
    const auto& p0 = path.points[0];
    if (!(s > path.lengths[0])) {
        // Not above the start (a NaN too): straight on to the left of the first point.
        const float ds = std::isnan(s) ? 0.0f : std::max(s - path.lengths[0], -kReach);
        return {p0[0] + ds + path.normals[0][0] * offset, p0[1] + path.normals[0][1] * offset};
    }
    const int last = path.count - 1;
    if (s >= path.lengths[last]) {
        const auto& pl = path.points[last];
        // A lone point has no last segment, so the path runs on to the right.
        float dx = 1, dy = 0;
        if (last > 0) {
            dx = pl[0] - path.points[last - 1][0];
            dy = pl[1] - path.points[last - 1][1];
            const float len = std::max(std::hypot(dx, dy), 0.0001f);
            dx /= len;
            dy /= len;
        }
        const float ds = std::min(s - path.lengths[last], kReach);
        return {pl[0] + dx * ds + path.normals[last][0] * offset, pl[1] + dy * ds + path.normals[last][1] * offset};
    }
    int lo = 0, hi = last;
    // Keeps lengths[lo] <= s < lengths[hi]; the two end cases above make this true at the start.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (s >= path.lengths[mid]) lo = mid;
        else hi = mid;
    }
    const float u = (s - path.lengths[lo]) / std::max(path.lengths[hi] - path.lengths[lo], 0.0001f);
    const auto& a = path.points[lo];
    const auto& b = path.points[hi];
    float nx = path.normals[lo][0] + (path.normals[hi][0] - path.normals[lo][0]) * u;
    float ny = path.normals[lo][1] + (path.normals[hi][1] - path.normals[lo][1]) * u;
    // A blend of two unit normals is shorter than 1 in a bend, so it is rescaled to keep the full
    // offset.
    const float nl = std::max(std::hypot(nx, ny), 0.0001f);
    nx /= nl;
    ny /= nl;
    return {a[0] + (b[0] - a[0]) * u + nx * offset, a[1] + (b[1] - a[1]) * u + ny * offset};
}

}  // namespace kelvo::display::visuals::line
