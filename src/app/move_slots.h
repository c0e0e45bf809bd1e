// The Moves of the EFFECTS column without Qt: which of the twelve master performance Lanes are in
// use and with what kind, and adding, removing and retyping them as single undo steps. No two
// slots ever hold the same kind.
#pragma once

#include <array>
#include <string>

#include "app/controller_state.h"

namespace kelvo::app {

inline constexpr int kMoveSlotCount = 12;
inline constexpr int kAddMoveTag = 2815;
inline constexpr const char* kMovesFullHint = "All twelve Moves are in the Song · remove one to add another";
inline constexpr const char* kMoveAddedHint =
    "Click adds a Point · drag moves it · Ctrl-drag draws by hand · its kind is in the header";

// The kind 0..11 of the Move in a slot, -1 when the slot is out of range or not in use.
int moveTarget(const Project& project, int slot);
int movesInUse(const Project& project);
std::array<bool, kMoveSlotCount> moveSlotsInUse(const Project& project);
// Whether a slot other than `except` (-1 for none) holds the kind.
bool moveKindUsed(const Project& project, int kind, int except);

// What adding a Move asks of the window.
class MoveHost {
public:
    virtual ~MoveHost() = default;
    // A notice at a control; kind 0 information, 1 a refusal.
    virtual void hint(const std::string&, int tag, int kind) = 0;
    virtual void rollHint(const std::string&, int kind) = 0;
    virtual void beep() = 0;
    virtual void openMove(int slot) = 0;
};

// Adds a Move of the smallest free kind and opens it; the slot taken, -1 when refused (then the
// Project and the history are as they were).
int addMove(ControllerState& state, MoveHost& host);
// Frees the slot's Lane as one undo step; false for an unused slot.
bool removeMove(ControllerState& state, int slot);
// Gives the slot another kind, keeping its points; false when the kind is out of range, already the
// slot's or held by another slot.
bool setMoveKind(ControllerState& state, int slot, int kind);

}  // namespace kelvo::app
