/*
 * Reads a run of the Project's Lanes as slots and keeps no list of its own, so undo and loading
 * need no extra bookkeeping here. Each edit does its checks through moveTarget and moveKindUsed
 * before opening an undo step.
 */
#include "app/move_slots.h"

#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::app {

namespace {

constexpr int kPerformanceOwner = -1;

}  // namespace

int moveTarget(const Project& project, int slot) {
    if (slot < 0 || slot >= kMoveSlotCount) return -1;
    const AutomationLane& lane = project.lanes[kPerformanceLaneFirst + slot];
    if (!lane.enabled || lane.target == 0) return -1;
    // Lanes store the kind plus one so that 0 can mean no target: a stored 5 is kind 4.
    return lane.target - 1;
}

std::array<bool, kMoveSlotCount> moveSlotsInUse(const Project& project) {
    std::array<bool, kMoveSlotCount> used{};
    for (int s = 0; s < kMoveSlotCount; ++s) used[s] = moveTarget(project, s) >= 0;
    return used;
}

int movesInUse(const Project& project) {
    int n = 0;
    for (int s = 0; s < kMoveSlotCount; ++s) n += moveTarget(project, s) >= 0;
    return n;
}

bool moveKindUsed(const Project& project, int kind, int except) {
    for (int s = 0; s < kMoveSlotCount; ++s)
        if (s != except && moveTarget(project, s) == kind) return true;
    return false;
}

int addMove(ControllerState& state, MoveHost& host) {
    // With kinds 0, 1 and 3 taken the search stops at 2. Kinds and slots are equal in number and
    // kinds are unique, so running off the end means every slot is full.
    int kind = 0;
    while (kind < kMoveSlotCount && moveKindUsed(state.project, kind, -1)) ++kind;
    // Refused before any edit begins, so no undo step is left behind.
    if (kind == kMoveSlotCount) {
        host.hint(kMovesFullHint, kAddMoveTag, 1);
        host.beep();
        return -1;
    }
    int slot = -1;
    state.beginEdit();
    const edit::Result claim = workspace::claimLane(state.project, kPerformanceOwner, kind, slot);
    if (claim.ok && slot >= 0) state.changed();
    // Closes the edit whether or not the claim succeeded; the Move is opened after it.
    state.endEdit();
    if (claim.ok && slot >= 0) {
        host.openMove(slot);
        host.rollHint(kMoveAddedHint, 0);
        return slot;
    }
    host.hint(claim.message, kAddMoveTag, 1);
    return -1;
}

bool removeMove(ControllerState& state, int slot) {
    if (moveTarget(state.project, slot) < 0) return false;
    state.beginEdit();
    clearLane(state.project, kPerformanceLaneFirst + slot);
    state.changed();
    state.endEdit();
    return true;
}

bool setMoveKind(ControllerState& state, int slot, int kind) {
    const int current = moveTarget(state.project, slot);
    if (current < 0 || kind < 0 || kind >= kMoveSlotCount || kind == current) return false;
    // The slot itself is excepted, so its present kind cannot count as a clash.
    if (moveKindUsed(state.project, kind, slot)) return false;
    state.beginEdit();
    // Writing the target alone leaves the Lane's points in place; the largest value, 12, fits the
    // byte.
    state.project.lanes[kPerformanceLaneFirst + slot].target = std::uint8_t(kind + 1);
    state.changed();
    state.endEdit();
    return true;
}

}  // namespace kelvo::app
