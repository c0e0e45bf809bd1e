// Recorded-note intake: notes the engine took while recording, placed into the song by the note
// take, every burst one undo step, and remembered a second for the roll's highlight.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/controller_state.h"

namespace kelvo::app {

// Where a placed note went, with the Clip it may have made.
struct TakePlacement {
    int pattern = -1;  // -1: the track had no room
    int step = 0;
    bool created = false;
};

// The running note take over the edit layer's take.
class NoteTake {
public:
    NoteTake();
    ~NoteTake();
    NoteTake(const NoteTake&) = delete;
    NoteTake& operator=(const NoteTake&) = delete;

    TakePlacement place(Project& project, const RecordedNote& note);
    // Off, every growing Clip forgotten.
    void forget();
    bool on() const;

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

class RecordedIntake {
public:
    // poll: the engine's queue (false when empty); absent without an engine.
    using Poll = std::function<bool(RecordedNote&)>;
    // Called once per drain with notes on the open Pattern, so the roll widens to show them.
    std::function<void()> fitInsertedNotes;
    std::function<void(const std::string&, int)> rollHint;

    void drain(ControllerState& state, const Poll& poll, double now, bool reduceMotion);
    // Forgets the notes in flight and the take (a new song).
    void forget();
    std::size_t waiting() const { return deferred_.size(); }
    NoteTake& take() { return take_; }

private:
    std::deque<RecordedNote> deferred_;
    NoteTake take_;
};

}  // namespace kelvo::app
