// A field host with nothing behind it, for the tests of the fields: no knobs, no Draft session,
// no roll, and nothing happens. A test's host derives from it and answers what it looks at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/note_fields.h"

namespace kelvo::test {

// Questions answer with constants whatever the argument, and commands have empty bodies, so no
// call affects a later one: after setParameter(), rawValue() is still 0. A test that needs a value
// to read back overrides both sides.
struct PlainFieldHost : app::FieldHost {
    // The same -1 for every index, so no index has a code here.
    int parameterCode(int) const override { return -1; }
    std::string parameterName(int) const override { return {}; }
    std::string parameterMeaning(int) const override { return {}; }
    float rawValue(int) const override { return 0; }
    void setParameter(int, double) override {}
    bool thresholdKnob() const override { return false; }
    // Returns false without writing the float, so the caller's variable keeps whatever it held.
    bool parseThreshold(std::string_view, float&) const override { return false; }
    float recordThreshold() const override { return 0; }
    void adjustThreshold(int, bool) override {}
    bool modeActive() const override { return false; }
    int draftPanel() const override { return 0; }
    // True for any text, even though modeActive() is false.
    bool modeFieldValue(int, std::string_view) const override { return true; }
    app::DraftStepping modeKnob(int) const override { return {}; }
    void setModeParameter(int, double) override {}
    void closeSession() override {}
    std::string captionText(int) const override { return {}; }
    bool lengthClipsChosen() const override { return false; }
    void setLoopLength(int, bool) override {}
    bool cursorPlaced() const override { return false; }
    void takeWriteStep() override {}
    void setWriteMoved() override {}
    void cancelRollGesture() override {}
    void latchStepForControl() override {}
    void focusRoll() override {}
    void rememberDrawLength(int) override {}
    bool stepEntry() const override { return false; }
    void followOff() override {}
    void fitInsertedNotes(int) override {}
    void pastePreviewOff() override {}
    void auditionSelection() override {}
    // The result is dropped, so a failed edit leaves no trace here; a test that checks its message
    // overrides this.
    void editResult(const edit::Result&) override {}
    void fieldHint(int, const std::string&, int) override {}
    void rollHint(const std::string&, int) override {}
    std::string busTitle(int) const override { return {}; }
    void beep() override {}
    void refresh() override {}
    void redrawCell(int) override {}
    // Every field counts as enabled although its text is empty.
    bool fieldEnabled(int) const override { return true; }
    std::string fieldText(int) const override { return {}; }
    // nullopt means there is no presented text at all, which a caller can tell apart from the
    // empty string that fieldText() gives.
    std::optional<std::string> fieldPresentedText(int) const override { return std::nullopt; }
    void applyFieldText(int, const std::string&) override {}
    void refreshActiveField(int) override {}
    void cancelScrubLabels() override {}
};

}  // namespace kelvo::test
