// The band strip over a plain roll owner for tests: the roll, its strip and the strip's editing,
// with shorthands that write Lanes and Locks straight into the song (no transaction).
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/band_editing.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "support/roll_owner.h"

namespace kelvo::bandtest {

struct BandRig {
    rolltest::TestRollOwner owner;
    app::RollGestures roll{owner};
    app::BandEditing band{roll};

    explicit BandRig(double height = 400, int track = 1) : owner(track) { roll.setBounds(800, height); }

    app::ControllerState& state() { return owner.state(); }
    Project& project() { return owner.state().project; }
    app::BandStrip& strip() { return roll.strip(); }
    app::NoteEditing& editing() { return owner.editing(); }

    // A point on the open row's Lane of the target (claimed when missing).
    void point(int target, std::uint32_t time, float value) {
        int index = -1;
        const edit::Result r = workspace::addPoint(project(), row(), target, time, index, value);
        ASSERT_TRUE(r.ok && r.changed) << r.message;
    }
    void lock(int step, int slot, int target, float value) {
        const edit::Result r =
            workspace::setLock(project(), state().track, state().openPattern(), step, slot, target, value);
        ASSERT_TRUE(r.ok && r.changed) << r.message;
    }
    float lockAt(int step, int slot, int target) {
        return workspace::lockValue(project(), state().track, state().openPattern(), step, slot, target);
    }
    int row() { return state().bus >= 0 ? 16 + state().bus : state().track; }
    std::vector<LanePoint> points(int target) {
        const int index = workspace::laneFor(project(), row(), target);
        if (index < 0) return {};
        const Range r = lanePoints(project(), workspace::laneSlot(row(), index));
        return {project().lanePoints.begin() + r.first, project().lanePoints.begin() + r.second};
    }
    void choose(int kind, int target) {
        editing().laneKind = kind;
        editing().laneTarget = target;
    }
    // (kind, target) of the full list and of the visible bands, after a layout.
    std::vector<std::pair<int, int>> list() {
        roll.geometry();
        std::vector<std::pair<int, int>> out;
        for (const app::StripBand& b : strip().bandList()) out.push_back({b.kind, b.target});
        return out;
    }
    int visible(int kind, int target) {
        roll.geometry();
        app::StripBand b;
        b.kind = kind, b.target = target;
        return strip().bandIndexOf(b);
    }
    // A point in a visible band at a roll Step and value.
    app::Point at(int bandIndex, double step, double value) {
        roll.geometry();
        if (bandIndex < 0 || bandIndex >= int(strip().bands.size())) {
            ADD_FAILURE() << "no visible band " << bandIndex;
            return {};
        }
        return {roll.stepX(step), strip().yIn(value, strip().bands[bandIndex])};
    }
    app::RollPointer pointer(app::Point p, bool option = false, bool command = false, bool shift = false,
                             int clicks = 1) {
        app::RollPointer e;
        e.at = p, e.option = option, e.command = command, e.shift = shift, e.clicks = clicks;
        return e;
    }
    // A press, moves through the points, and a release at the last.
    void gesture(const std::vector<app::Point>& path, bool option = false, bool command = false, bool shift = false) {
        roll.press(pointer(path.front(), option, command));
        for (std::size_t i = 1; i < path.size(); ++i) roll.drag(pointer(path[i], option, command, shift));
        roll.release(pointer(path.back(), option, command, shift));
    }
};

}  // namespace kelvo::bandtest
