// The row under the piano roll: the Keys and Lanes tabs choosing the keyboard or the band strip,
// the keyboard's Chord and octave controls at its right end, the "+ Lane" button with its menu,
// the strip's resize gap, and the choice of the band the strip shows.
#pragma once

#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

#include "app/controller_roll.h"

class QMenu;

namespace kelvo {

class KelvoController::RollLink::UnderRoll {
public:
    UnderRoll(KelvoController& c, RollLink& roll);

    // The tabs, "+ Lane" and the octave readout, once at launch; the Keys tab is chosen.
    void create();
    // Every view of the row, the roll and the keyboard with their frames in root coordinates,
    // for the roll's frame from the window's layout.
    std::vector<std::pair<QWidget*, app::layout::Rect>> layout(const app::layout::Rect& frame);
    // Lights, enabled states and tips, and the row placed again in the last frame.
    void refresh();
    bool action(const app::ActionSender& sender);

    bool stripVisible() const;
    void showBandTab(int tab);
    // A knob's recorded Lane shows: the strip comes up on a Track row, laid out when it was hidden.
    void showStrip();
    void chooseLane(int kind, int target);
    void placeLaneAdd();
    // The "+ Lane" menu as a platform menu (owned by the parent given, else by the caller).
    QMenu* laneAddMenu(QWidget* parent = nullptr);
    bool laneMenuAsked() const { return menuAsked_; }
    // The strip's resize handle in root coordinates; empty while the strip is hidden.
    app::layout::Rect stripGap() const { return gap_; }
    double stripHeight();
    double stripMost();

private:
    using Places = std::vector<std::pair<QWidget*, app::layout::Rect>>;
    void placeKeyControls(Places& out, double x0, double y, double height);
    // The controls under the tags become one row of joined segments, keeping title, tip and label.
    void joinSegments(const std::vector<int>& tags);
    void apply(const Places& places);
    app::RollGestures* gestures() const { return roll_.gestures(); }

    KelvoController& c_;
    RollLink& roll_;
    app::layout::Rect frame_, rollFrame_;
    bool laidOut_ = false;
    app::layout::Rect gap_;
    QPointer<QWidget> readout_;
    bool menuAsked_ = false;
};

}  // namespace kelvo
