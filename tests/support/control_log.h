// A tagged control as a test sees it: every setting is written down by name, the questions answered
// as a control that shows none of it; a test overrides what its control shows.
#pragma once

#include <string>
#include <vector>

#include "app/refresh.h"

namespace kelvo::test {

// Each setter appends its own name and drops its argument, so a test can check which settings were
// made, in what order and how often, but not their values. Nothing is stored either: after
// setText("a"), text() still answers the empty string, so a test that needs a value read back
// overrides both.
struct ControlLog : app::TaggedControl {
    // Nothing here empties this list, so a test that checks one step clears it first or compares
    // sizes.
    std::vector<std::string> controlCalls;
    void setLit(bool) override { controlCalls.push_back("setLit"); }
    void setFailed(bool) override { controlCalls.push_back("setFailed"); }
    void setTitle(const std::string&) override { controlCalls.push_back("setTitle"); }
    void setEnabled(bool) override { controlCalls.push_back("setEnabled"); }
    std::string text() const override { return {}; }
    void setText(const std::string&) override { controlCalls.push_back("setText"); }
    bool editing() const override { return false; }
    void setValue(double) override { controlCalls.push_back("setValue"); }
    std::vector<std::string> items() const override { return {}; }
    void setItems(const std::vector<std::string>&) override { controlCalls.push_back("setItems"); }
    void select(int) override { controlCalls.push_back("select"); }
    void setMarked(bool) override { controlCalls.push_back("setMarked"); }
    void setTip(const std::string&) override { controlCalls.push_back("setTip"); }
    bool textField() const override { return false; }
    // Fixed at true, as is enabled(), while the other yes/no questions answer false.
    bool typed() const override { return true; }
    // -1 agrees with the empty items(): 0 would point at an entry the list does not have.
    int selectedItem() const override { return -1; }
    double value() const override { return 0; }
    bool enabled() const override { return true; }
    std::string title() const override { return {}; }
    std::string tip() const override { return {}; }
    void setIconName(const std::string&) override { controlCalls.push_back("setIconName"); }
    std::string iconName() const override { return {}; }
    void setAccessibleLabel(const std::string&) override { controlCalls.push_back("setAccessibleLabel"); }
    // Dimmed and undimmed calls leave the same entry, since the flag is dropped with the text.
    void setDetail(const std::string&, bool /*dim*/) override { controlCalls.push_back("setDetail"); }
    bool segment() const override { return false; }
    void setChevron(bool) override { controlCalls.push_back("setChevron"); }
    double pointerFromRight() const override { return -1; }
    void setAutomatic(bool) override { controlCalls.push_back("setAutomatic"); }
    double contentWidth(double) const override { return 0; }
};

}  // namespace kelvo::test
