// The band strip under the piano roll without Qt: which bands exist and in which order, the
// strip's height, the layout of the visible bands and scrolling through them, the mapping
// between values and y, which bands take points and which take Locks, and the texts of the
// chips, titles, value read-outs and floating labels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/roll_geometry.h"

namespace kelvo::app {

// One band of the strip. Two bands are the same band when kind and target agree.
struct StripBand {
    std::int32_t kind = 0;    // 0 velocity, 2 a target band, 3 a Move band
    std::int32_t target = 0;  // automation target (kind 2), performance effect (kind 3), 0 for velocity
    double y0 = 0, y1 = 0;    // view coordinates, set by the layout
    bool chosen = false;      // the band the lane choice points at
    bool lane = false;        // it has an automation Lane
    bool same(const StripBand& other) const { return kind == other.kind && target == other.target; }
};

// A wheel event over the strip.
struct BandWheelEvent {
    Point at;
    double dx = 0, dy = 0;
    bool precise = false;  // trackpad deltas in points; otherwise wheel lines
    bool ended = false;    // the gesture (or its momentum) ended or was cancelled
};

class BandStrip {
public:
    explicit BandStrip(RollGeometry& roll) : roll_(roll) {}

    RollGeometry& roll() const { return roll_; }
    ControllerState& state() const { return roll_.state(); }

    // The row the strip addresses: 16 + bus on a bus row, else the track.
    int row() const;
    // Row given to the Lane operations for a band: -1 for a Move band with a Move slot open.
    int rowOf(const StripBand& band) const;
    bool busRow() const { return state().bus >= 0; }
    bool moveOpen() const { return state().move >= 0; }

    std::vector<StripBand> bandList() const;
    bool patternHasNotes() const;
    int strengthTarget() const;
    double stripHeightIn(double h) const;
    double stripMostIn(double h) const;
    double stripHeight() const { return stripHeightIn(roll_.height()); }
    double stripMost() const { return stripMostIn(roll_.height()); }

    // Fills bands and addRow; run after every geometry pass.
    void layoutBands();
    // Moves bandFirst; true when it changed (the caller redraws and places "+ Lane" again).
    bool walkBands(int n);
    // True when the wheel was consumed; *walked tells whether bandFirst moved.
    bool wheelBands(const BandWheelEvent& e, bool* walked = nullptr);

    double topOf(const StripBand& band) const;
    double baseOf(const StripBand& band) const;
    double yIn(double value, const StripBand& band) const;
    float valueIn(Point p, const StripBand& band) const;
    int bandAt(Point p) const;
    int chosenBand() const;
    int bandIndexOf(const StripBand& band) const;
    int slotOf(const StripBand& band) const;
    float ownValueOf(const StripBand& band) const;
    bool drawableBand(const StripBand& band) const;
    bool lockableBand(const StripBand& band) const;
    std::string nameOf(const StripBand& band) const;
    double xOfTime(std::uint32_t time) const;
    // The band's Lane points (empty without a Lane).
    std::vector<LanePoint> pointsOf(const StripBand& band) const;

    // Chips, values and read-outs.
    double chipStep() const;
    float valueNow(const StripBand& band) const;
    int locksOf(const StripBand& band) const;
    std::string valueText(float v, const StripBand& band) const;
    std::string rangeText(float v, const StripBand& band) const;
    std::string chipValue(const StripBand& band, bool& entry) const;
    std::string chipTitle(const StripBand& band) const;
    std::optional<std::string> chipLocks(const StripBand& band) const;
    // The chip column's Lock line, "◆ 2"; empty without Locks.
    std::string chipLockLine(const StripBand& band) const;
    Rect chipRect(const StripBand& band) const;
    // The point read-out's text; empty when band b or point k has none.
    std::string pointText(int b, int k) const;

    // Visible bands with y set, the "+ Lane" row (zero when not shown), the first visible band.
    std::vector<StripBand> bands;
    Rect addRow;
    int bandFirst = 0;
    int chosenShown = -1;
    double bandWheel = 0;
    // The user's strip height (0 none set).
    double stripSet = 0;
    // The list the last layout used.
    int listSize = 0;

private:
    RollGeometry& roll_;
};

// The title of a non-velocity band.
std::string laneTitle(const Project& project, int row, int kind, int target);
// The one-line description of a band's parameter; null for none.
const char* bandDescription(int kind, int target);
// A title cut until it fits: the title followed by "…", dropping characters while at least 3 stay.
std::string shortenTitle(const std::string& title, const std::function<bool(const std::string&)>& fits);

}  // namespace kelvo::app
