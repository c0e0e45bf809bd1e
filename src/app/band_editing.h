// Editing in the band strip without Qt: Lane points (add, pick, drag, marquee, delete, rest,
// thinning, the pick's keys), the Locks of notes dragged by their handles, hand strokes that draw
// a Lane or Locks, and the hover over chips and points with the texts it shows. Every change is
// one undoable edit of the owner's transaction; a drag starts each move again from the press.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/band_strip.h"
#include "app/roll_gestures.h"

namespace kelvo::app {

class BandEditing : public StripGestures {
public:
    explicit BandEditing(RollGestures& roll);
    ~BandEditing() override;
    BandEditing(const BandEditing&) = delete;
    BandEditing& operator=(const BandEditing&) = delete;

    RollGestures& roll() const { return roll_; }
    BandStrip& strip() const { return roll_.strip(); }

    bool pressStrip(const RollPointer& e) override;
    void dragStrip(const RollPointer& e) override;
    void releaseStrip(const RollPointer& e) override;

    // Points.
    Point pointXY(const LanePoint& point, const StripBand& band, float own) const;
    std::vector<bool> handlesOf(const StripBand& band) const;
    int pointAt(Point p, int band) const;
    bool pickedBand(const StripBand& band) const;
    void pickPoints(const StripBand& band, std::vector<int> indices);
    void sanitizePicked();
    void clearPicked();
    bool hasPicked();
    std::vector<int> withPartners(const std::vector<int>& indices, const StripBand& band, bool both) const;
    int snapUnit() const;
    std::int64_t songTimeAt(Point p, bool free) const;
    void pressBand(int band, const RollPointer& e);
    void releasePoint();
    void dragPointTo(Point p, bool shift);
    void marqueePointsTo(Point p, bool shift);
    void addPointAt(Point p, bool free);
    void deletePoints(const StripBand& band, const std::vector<int>& indices);
    void restPoints(const StripBand& band, const std::vector<int>& indices, bool rest);
    void simplifyStroke();
    bool simplifyBand(int kind, int target);
    // The pick's keys; true when consumed.
    bool pointKey(const RollKey& key) override;

    // Locks and strokes.
    // Writes the handle rectangles of the chosen band's notes into the roll's velocityRects.
    void collectLockHandles();
    std::vector<int> lockHandleNotes(int id) const;
    void dragLockTo(Point p);
    void strokeLaneTo(Point p);
    double laneStepAt(Point p) const;
    float laneValueAt(Point p) const;
    float stripBase(int step, int slot) const;
    // The x of note w of count notes in a Step starting at x0, as the velocity stems stand.
    double noteX(double x0, int w, int count) const;

    // Hover over chips and points; true when something drawn changed.
    bool hoverStackAt(Point p);
    void exited();
    void showValue(int band, int point);
    void hideValue() { valueShown.reset(); }
    void showLabel(int band);
    void hideLabel() { labelShown.reset(); }
    // The label's second line: the description part and the Lock count.
    std::string labelDescription(int band) const;

    // The pick.
    std::vector<int> pointPick;
    int pickKind = -1, pickTarget = -1, pickRow = -1;
    std::vector<int> pickBefore;
    int justAdded = -1, toggleOff = -1, dragPoint = -1;
    std::uint32_t dragTime = 0;
    int pointBand = -1;
    StripBand gestureBand;
    int hoverBand = -1, hoverPoint = -1;
    // Strokes.
    bool laneLocks = false;
    double laneLastStep = 0;
    float laneLastValue = 0;
    double strokeFrom = 0, strokeTo = 0;
    // The chip under the pointer, the floating label and the value read-out.
    int labelBand = -1;
    std::optional<std::string> labelShown, valueShown;
    Rect labelRect, valueRect;
    // Text widths in the read-out's font; the view gives its own.
    std::function<double(const std::string&)> textWidth = [](const std::string& s) { return 5.4 * double(s.size()); };

private:
    int pointRow() const;
    void startStroke(Point p, bool locks);
    void redraw();

    RollGestures& roll_;
};

// Folds what the strip draws into the roll's content key: its height, the bands with their Lanes,
// the pick, the hover, the chip position (four times a Step) and the entry velocity.
std::uint64_t addStack(BandEditing& editing, std::uint64_t key);

}  // namespace kelvo::app
