// Small helpers the edit tests share: heap Projects, Lane contents and byte-for-byte snapshots.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/arena.h"
#include "model/project.h"
#include "model/validate.h"

namespace kelvo::test {

inline std::unique_ptr<Project> newProject() { return std::make_unique<Project>(); }

// One expected point. A rest is written with value 0, because setLane stores 0 for it and the
// comparison below includes the value.
struct P {
    std::uint32_t time;
    std::uint16_t value;
    bool rest = false;
};

// A value 0..1 as Lane and Lock units.
inline std::uint16_t toUnits(double v) { return static_cast<std::uint16_t>(std::lround(v * 65535.0)); }

// Returns a copy of the half-open range that the lane owns in the shared point array, so the
// result stays usable after later edits move points.
inline std::vector<LanePoint> lane(const Project& p, int l) {
    Range r = lanePoints(p, l);
    return std::vector<LanePoint>(p.lanePoints.begin() + r.first, p.lanePoints.begin() + r.second);
}

inline std::vector<P> shape(const Project& p, int l) {
    std::vector<P> out;
    // Bit 0 of the flags marks a rest; other flag bits and the reserved field are dropped, so
    // shape() cannot show a change in them.
    for (const LanePoint& q : lane(p, l)) out.push_back(P{q.time, q.value, (q.flags & 1) != 0});
    return out;
}

inline void setLane(Project& p, int l, const std::vector<P>& points, int target = 5) {
    std::vector<LanePoint> pts;
    for (const P& q : points)
        pts.push_back(LanePoint{.time = q.time,
                                .value = q.rest ? std::uint16_t{0} : q.value,
                                .flags = static_cast<std::uint8_t>(q.rest ? 1 : 0),
                                .reserved = 0});
    // A failed ASSERT leaves only this helper, not the calling test. The lane then keeps its old
    // enabled and target values.
    ASSERT_TRUE(setLanePoints(p, l, pts.data(), static_cast<int>(pts.size())));
    p.lanes[l].enabled = true;
    p.lanes[l].target = static_cast<std::uint8_t>(target);
}

// Comparison and printing sit in the namespace of P so that argument-dependent lookup finds them
// when gtest compares and prints vectors of P.
inline bool operator==(const P& a, const P& b) { return a.time == b.time && a.value == b.value && a.rest == b.rest; }
inline std::ostream& operator<<(std::ostream& os, const P& q) {
    return os << "{" << q.time << ", " << q.value << (q.rest ? ", rest}" : "}");
}

inline ::testing::AssertionResult valid(const Project& p) {
    std::string message;
    if (validateProject(p, message)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "validateProject: " << message;
}

// A byte copy taken before a refused edit, compared after it.
class Snapshot {
public:
    explicit Snapshot(const Project& p) : copy_(std::make_unique<Project>(p)) {}
    // Compares the whole object, so a change to another lane, to enabled or to target shows as
    // well as one to the points.
    bool same(const Project& p) const { return std::memcmp(copy_.get(), &p, sizeof(Project)) == 0; }

private:
    std::unique_ptr<Project> copy_;
};

}  // namespace kelvo::test
