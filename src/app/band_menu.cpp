/*
 * Builds the band strip's menus as plain tables and carries out the item chosen from them.
 * bandMenuAt turns a press into a BandMenu with its own copy of the band and the point indices,
 * and chooseBandItem takes that menu back with a command, so both work on the same target.
 * laneAddMenu packs a choice into a tag, which chooseLaneItem unpacks. bandMenuAt and
 * laneAddButton call roll.geometry() before they read the strip's bands or addRow, since the
 * layout sets those.
 */
#include "app/band_menu.h"

#include <algorithm>
#include <numeric>

#include "edit/workspace.h"
#include "model/registry.h"
#include "model/targets.h"
#include "sound/knob_locks.h"
#include "sound/knobs.h"
#include "sound/paramlist.h"

namespace kelvo::app {

namespace {

// Added to a target to form its tag: 512 is 2 * 256, so tag / 256 gives band kind 2 and tag % 256
// the target. Target 17 becomes 529, which splits into 2 and 17 again. This holds for targets
// below 256.
constexpr int kTargetTag = 512;

// Bit 0 of flags marks a point at rest. An index outside the list counts as not resting, so
// callers need no range check.
bool isRest(const std::vector<LanePoint>& points, int i) {
    return i >= 0 && i < int(points.size()) && (points[i].flags & 1) != 0;
}

}  // namespace

// Tests the chip area first and the points second: the chip gives the items for the whole band, a
// point those for the pick.
std::optional<BandMenu> bandMenuAt(BandEditing& editing, Point at) {
    RollGestures& roll = editing.roll();
    BandStrip& strip = editing.strip();
    roll.geometry();
    if (!roll.stripShown() || at.y < roll.stripTop()) return std::nullopt;
    const int b = strip.bandAt(at);
    if (b < 0 || strip.bands[b].kind == 0) return std::nullopt;
    BandMenu menu;
    menu.band = strip.bands[b];
    if (at.x < roll.left || strip.chipRect(menu.band).contains(at)) {
        // Both items need a Lane slot, so a band that exists for its Locks alone shows them
        // disabled.
        const bool lane = strip.slotOf(menu.band) >= 0;
        menu.items.push_back({"Simplify", BandCommand::Simplify, lane});
        menu.items.push_back({"Clear lane", BandCommand::ClearLane, lane});
        if (strip.lockableBand(menu.band))
            menu.items.push_back({"Clear locks", BandCommand::ClearLocks, strip.locksOf(menu.band) > 0});
        return menu;
    }
    const int h = editing.pointAt(at, b);
    if (h < 0) return std::nullopt;
    // A press on a point of the current pick keeps the whole pick, another point replaces it. With
    // 2, 3 and 5 picked, a press on 3 hands all three to the menu, a press on 4 hands over 4
    // alone.
    const bool picked = editing.pickedBand(menu.band) &&
                        std::find(editing.pointPick.begin(), editing.pointPick.end(), h) != editing.pointPick.end();
    if (picked) {
        menu.points = editing.pointPick;
    } else {
        menu.points = {h};
        editing.pickPoints(menu.band, {h});
    }
    const std::vector<LanePoint> points = strip.pointsOf(menu.band);
    // A point counts as resting through its own flag or because withPartners returns more than the
    // point itself. For one point exactly one of Rest and Drive is enabled; for several both are,
    // as the pick may mix the two states.
    const bool rests = isRest(points, h) || editing.withPartners({h}, menu.band, false).size() > 1;
    const bool several = menu.points.size() > 1;
    menu.items.push_back({"Rest from here", BandCommand::Rest, !rests || several});
    menu.items.push_back({"Drive from here", BandCommand::Drive, rests || several});
    menu.items.push_back({"", BandCommand::Separator, true});
    menu.items.push_back({"Delete", BandCommand::Delete, true});
    return menu;
}

// Acts on the band and points stored in the menu, not on the current pick. Rest, Drive, Delete and
// Simplify go to the editing methods; the two clear commands do their own beginEdit, changed and
// endEdit.
void chooseBandItem(BandEditing& editing, const BandMenu& menu, BandCommand command) {
    RollGestures& roll = editing.roll();
    BandStrip& strip = editing.strip();
    ControllerState& s = roll.state();
    const StripBand& band = menu.band;
    switch (command) {
        case BandCommand::Rest: editing.restPoints(band, menu.points, true); return;
        // Drive widens the points by their partners first, which Rest does not, because partners
        // also make a point count as resting in bandMenuAt.
        case BandCommand::Drive:
            editing.restPoints(band, editing.withPartners(menu.points, band, false), false);
            return;
        case BandCommand::Delete: editing.deletePoints(band, menu.points); return;
        case BandCommand::Simplify:
            if (editing.simplifyBand(band.kind, band.target)) roll.owner().rollHint("Simplified", 2);
            return;
        case BandCommand::ClearLocks: {
            s.beginEdit();
            const edit::Result r = workspace::clearLocks(s.project, s.track, s.openPattern(), band.target);
            // changed() and the hint wait for a real change, while endEdit runs either way to
            // close the beginEdit above.
            if (r.changed) {
                s.changed();
                roll.owner().rollHint("Locks cleared", 2);
            }
            s.endEdit();
            return;
        }
        case BandCommand::ClearLane: {
            s.beginEdit();
            edit::Result r;
            if (band.kind == 3 && strip.moveOpen()) {
                // The Move keeps its Lane slot; only the points go.
                std::vector<int> all(strip.pointsOf(band).size());
                // Fills 0 to size - 1, so three points give 0, 1, 2 and the delete covers the
                // whole Lane. Without points the call is skipped and r keeps its default.
                std::iota(all.begin(), all.end(), 0);
                if (!all.empty()) r = workspace::deletePoints(s.project, -1, band.target, all);
            } else {
                r = workspace::clearLane(s.project, strip.row(), band.target);
            }
            if (r.changed) {
                s.changed();
                // The picked indices referred to points that are now gone.
                editing.clearPicked();
            }
            s.endEdit();
            return;
        }
        case BandCommand::Separator: return;
    }
}

// Goes by the enabled flag alone, so an enabled Lane without points still takes a slot although
// bandList shows no Lane band for it.
int lanesInUse(const Project& project, int row) {
    int n = 0;
    for (int i = 0; i < 8; ++i) n += project.lanes[workspace::laneSlot(row, i)].enabled;
    return n;
}

// Lists what is in use first, with a check on the chosen band, then the targets that could still
// be added. Track rows group these in submenus by section, bus rows list them flat.
LaneMenu laneAddMenu(ControllerState& s, const NoteEditing& e) {
    LaneMenu menu;
    const Project& p = s.project;
    const bool bus = s.bus >= 0;
    const int row = bus ? 16 + s.bus : s.track;
    const int pattern = s.openPattern();
    const bool drums =
        !bus && s.track >= 0 && s.track < kMaxTracks && p.tracks[s.track].kind == std::uint8_t(TrackKind::DRUMS);
    const auto shown = [&e](int t) { return e.laneKind == 2 && e.laneTarget == t; };
    const auto hasLane = [&](int t) { return workspace::laneFor(p, row, t) >= 0; };
    const auto locks = [&](int t) { return !bus && workspace::hasLocks(p, s.track, pattern, t); };
    // In use means a Lane, Locks in the open pattern, or being the band shown now. Such targets
    // are kept out of the offers.
    const auto inUse = [&](int t) { return hasLane(t) || locks(t) || shown(t); };
    const auto item = [](std::string title, int t, bool checked) {
        LaneMenuItem i;
        i.title = std::move(title), i.tag = t + kTargetTag, i.checked = checked;
        return i;
    };
    std::vector<int> offered;
    // Called before every offer, but adds the separator and heading only while offered is still
    // empty. The target must therefore be pushed to offered after the call, or the heading would
    // be missing.
    const auto addHeading = [&menu, &offered] {
        if (!offered.empty()) return;
        LaneMenuItem separator;
        separator.separator = true;
        menu.items.push_back(separator);
        LaneMenuItem heading;
        heading.title = "Add a Lane";
        heading.enabled = false;
        menu.items.push_back(heading);
    };
    if (!bus) {
        LaneMenuItem velocity;
        velocity.title = "VELOCITY", velocity.tag = 0, velocity.checked = e.laneKind == 0;
        menu.items.push_back(velocity);
        std::vector<int> targets;
        // Drum tracks leave out targets 0 to 3, here and in the offers below.
        for (int t = drums ? 4 : 0; t < automation::kTrackTargetCount; ++t) targets.push_back(t);
        const int macros = s.track >= 0 && s.track < kMaxTracks ? p.tracks[s.track].macroCount : 0;
        for (int t = automation::kFirstMacroTarget; t < automation::kFirstMacroTarget + macros; ++t)
            targets.push_back(t);
        for (const int t : targets) {
            if (!inUse(t)) continue;
            std::string title = laneTitle(p, row, 2, t);
            if (hasLane(t)) title += "  lane";
            if (locks(t)) title += "  locks";
            menu.items.push_back(item(title, t, shown(t)));
        }
        const std::string* section = nullptr;
        std::vector<paramlist::Row> rows = paramlist::rows(p, s.track);
        for (const paramlist::Row& r : rows) {
            // A negative Lane target falls back to the Lock target, so a parameter that takes
            // Locks but no Lane is offered too.
            int t = knobs::lane(p, r.code, row).second;
            if (t < 0) t = knobs::lockTarget(p, r.code, s.track);
            if (t < 0 || (drums && t < 4) || inUse(t)) continue;
            if (std::find(offered.begin(), offered.end(), t) != offered.end()) continue;
            addHeading();
            // A submenu opens when the section differs from that of the last offered row, so a
            // section whose rows are all skipped gets none. section points into rows, which must
            // stay unchanged during the loop.
            if (!section || *section != r.section) {
                LaneMenuItem sub;
                sub.title = validUtf8(r.section.data(), r.section.size()) ? r.section : "?";
                menu.items.push_back(sub);
            }
            section = &r.section;
            menu.items.back().submenu.push_back(item(laneTitle(p, row, 2, t), t, false));
            offered.push_back(t);
        }
        return menu;
    }
    for (int t = automation::kFirstMasterTarget; t <= automation::kLastBusTarget; ++t) {
        if (!hasLane(t) && !shown(t)) continue;
        std::string title = laneTitle(p, row, 2, t);
        if (hasLane(t)) title += "  lane";
        menu.items.push_back(item(title, t, shown(t)));
    }
    for (const paramlist::Row& r : paramlist::busRows(p, s.bus)) {
        const int t = automation::busTarget(p, s.bus, param::find(r.key.c_str()));
        if (t < 0 || hasLane(t) || shown(t)) continue;
        if (std::find(offered.begin(), offered.end(), t) != offered.end()) continue;
        addHeading();
        menu.items.push_back(item(laneTitle(p, row, 2, t), t, false));
        offered.push_back(t);
    }
    return menu;
}

// Tag 0 gives kind 0 and target 0, the velocity band.
void chooseLaneItem(RollOwner& owner, int tag) {
    if (owner.state().bus < 0) owner.editing().stripVisible = true;
    owner.chooseLane(tag / 256, tag % 256);
}

LaneAddButton laneAddButton(BandStrip& strip) {
    LaneAddButton out;
    RollGeometry& roll = strip.roll();
    roll.geometry();
    const Rect row = strip.addRow;
    // The layout leaves addRow empty when a Move is open or the space is too low; the button then
    // stays hidden and disabled.
    if (row.empty()) return out;
    out.shown = true;
    out.frame = {row.x + 3, row.y + 3, 64, row.height - 6};
    const int used = lanesInUse(strip.state().project, strip.row());
    // A full row keeps the button visible but disabled, and the tip says why.
    out.enabled = used < 8;
    if (used < 8) out.tip = "+ Lane\nAdds a Lane: choose its target, or touch a knob.";
    else if (strip.busRow()) out.tip = "+ Lane\nAll eight Lanes of this row are in use.\nClear one to add another.";
    else out.tip = "+ Lane\nAll eight Lanes of this Track are in use.\nClear one to add another.";
    return out;
}

}  // namespace kelvo::app
