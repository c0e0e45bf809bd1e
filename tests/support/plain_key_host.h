// A key host with nothing behind it, for the tests of played keys: no engine, no modes, nothing
// redraws. A test's host derives from it and answers what it looks at.
#pragma once

#include <vector>

#include "app/keyboard_notes.h"

namespace kelvo::test {

struct PlainKeyHost : app::KeyHost {
    void noteOn(int, int, int) override {}
    void noteOff(int, int) override {}
    void panic() override {}
    void perform(int) override {}
    void refresh() override {}
    bool markerKey(const app::KeyEvent&, bool) override { return false; }
    bool stepEntry() const override { return false; }
    bool chordInput() const override { return false; }
    bool chordKey(int) override { return true; }
    void followOff() override {}
    std::vector<int> configuredChord(int pitch) override { return {pitch}; }
    void toggleStepPitch(int) override {}
    void finishInput() override {}
    void redrawKeyboard() override {}
    void releaseNote() override {}
};

}  // namespace kelvo::test
