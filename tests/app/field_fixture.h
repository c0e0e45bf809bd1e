// A new song (Track 0 Drums, Tracks 1 to 3 melodic, a 16-Step loop each) under the note fields
// and the Note panel, with a host that records what they report.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller_state.h"
#include "app/note_cells.h"
#include "app/note_fields.h"
#include "model/arena.h"
#include "sound/new_song.h"
#include "support/plain_field_host.h"

namespace kelvo::app::field_fixture {

inline constexpr int kDrumTrack = 0;
inline constexpr int kSynthTrack = 1;

// One fieldHint call. The members stand in the order of its arguments because the brace
// initialiser in fieldHint fills them by position.
struct Hint {
    int tag;
    std::string text;
    int kind;
};

// The fixture is the host itself: fields gets *this, so what the note fields report or ask for
// lands in the overrides below. Recorded calls pile up for the life of the fixture, so a test that
// counts calls after several actions has to clear the list or expect the sum.
struct FieldFixture : test::PlainFieldHost {
    // Members are built in declaration order, so state has to stand before fields, and fields
    // before cells. The records below are built later still: a host call made while fields is
    // being constructed would reach containers that do not exist yet.
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    NoteFields fields{*state, *this};
    NoteCells cells{fields};

    std::vector<edit::Result> results;
    std::vector<Hint> hints;
    std::vector<std::string> rollHints;
    std::vector<std::pair<int, double>> parameters, modeParameters;
    std::vector<int> loopSteps, drawLengths;
    int beeps = 0, refreshes = 0, auditions = 0, cancels = 0, latches = 0, writeMoves = 0;
    // Answer of cursorPlaced(); a test sets it by hand, nothing here changes it.
    bool placed = false;
    // Knob slot → parameter code, code → raw value.
    std::map<int, int> codes;
    std::map<int, float> raws;
    // The field's shown text and the text it showed when it took focus.
    std::map<int, std::string> texts;
    std::map<int, std::string> presented;
    int draft = 0;

    // The song has to exist before use(), which looks up a pattern in it. A failed ASSERT inside
    // use() leaves only use(), so the constructor still finishes and the test runs on with the
    // failure noted.
    FieldFixture() {
        state->resetSelection();
        makeProject(state->project);
        use(kSynthTrack);
    }

    // Opens a Track's loop in the note editor with nothing selected.
    void use(int track) {
        // Track and openClip come first because openPattern() takes no arguments and answers from
        // the state. The check stands after sanitize(), so it covers the pattern index the tests
        // will really work with.
        state->track = track;
        state->openClip = {track, 0};
        state->editor.state.track = track;
        state->editor.state.pattern = state->openPattern();
        state->editor.clearSelection();
        state->editor.sanitize(state->project);
        ASSERT_GE(state->editor.state.pattern, 0);
    }
    int pattern() const { return state->editor.state.pattern; }

    // Stores a note directly and selects it; answers its id.
    int put(int step, int slot, int pitch, int length = 192, int velocity = 100) {
        // The casts cut silently: a length of 65536 would be stored as 0, a velocity of 256 as 0.
        // The note is written past the undo stack, so undo steps a test counts later are not from
        // here.
        Note n{};
        n.pitch = std::uint8_t(pitch);
        n.velocity = std::uint8_t(velocity);
        n.length = std::uint16_t(length);
        EXPECT_TRUE(setNote(state->project, state->track, pattern(), step, slot, n));
        const int id = step * kSlotsPerStep + slot;
        // Adds to the selection without clearing it, so two calls leave both notes selected. The
        // id is step * kSlotsPerStep + slot, the numbering the selection bits use.
        state->editor.state.selected.set(std::size_t(id));
        state->editor.state.focus = -1;
        return id;
    }
    Note at(int step, int slot) const {
        return stepAt(state->project, state->track, pattern(), step).notes[std::size_t(slot)];
    }
    // Compares the whole song byte by byte, so even a float that is off in its last bit counts as
    // a change. Take the copy to compare with after the setup, or the setup itself shows up as a
    // difference.
    bool same(const Project& other) const { return std::memcmp(&state->project, &other, sizeof(Project)) == 0; }
    std::string lastHint() const { return hints.empty() ? std::string() : hints.back().text; }

    // A slot missing from codes answers -1, a code missing from raws answers 0. A knob test
    // therefore has to fill both maps.
    int parameterCode(int knob) const override {
        const auto it = codes.find(knob);
        return it == codes.end() ? -1 : it->second;
    }
    float rawValue(int code) const override {
        const auto it = raws.find(code);
        return it == raws.end() ? 0 : it->second;
    }
    // Only records the position; raws stays as it was. Two steps in a row thus start from the same
    // value instead of adding up.
    void setParameter(int knob, double position) override { parameters.emplace_back(knob, position); }
    void setModeParameter(int index, double position) override { modeParameters.emplace_back(index, position); }
    int draftPanel() const override { return draft; }
    void setLoopLength(int steps, bool) override { loopSteps.push_back(steps); }
    bool cursorPlaced() const override { return placed; }
    void setWriteMoved() override { ++writeMoves; }
    void cancelRollGesture() override { ++cancels; }
    void latchStepForControl() override { ++latches; }
    void rememberDrawLength(int length) override { drawLengths.push_back(length); }
    void auditionSelection() override { ++auditions; }
    // As the controller reports an edit: a change marks the song due.
    void editResult(const edit::Result& r) override {
        // Failed and unchanged results are kept too, so the size of results counts the editor's
        // answers, not the changes.
        results.push_back(r);
        if (r.ok && r.changed) state->changed();
    }
    void fieldHint(int tag, const std::string& text, int kind) override { hints.push_back({tag, text, kind}); }
    void rollHint(const std::string& text, int) override { rollHints.push_back(text); }
    std::string busTitle(int bus) const override { return bus == 2 ? "MASTER" : "SEND"; }
    void beep() override { ++beeps; }
    void refresh() override { ++refreshes; }
    std::string fieldText(int tag) const override {
        const auto it = texts.find(tag);
        return it == texts.end() ? std::string() : it->second;
    }
    // No entry gives nullopt, which differs from an entry holding an empty text. Tests that leave
    // both maps alone step a field with no typed text in the way.
    std::optional<std::string> fieldPresentedText(int tag) const override {
        const auto it = presented.find(tag);
        return it == presented.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

}  // namespace kelvo::app::field_fixture
