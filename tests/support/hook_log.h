// The controller's hooks as a test sees them: every call is written down by name, and a test
// overrides the ones whose effect it needs.
#pragma once

#include <string>
#include <vector>

#include "app/controller_state.h"

namespace kelvo::test {

struct HookLog : app::ControllerHooks {
    std::vector<std::string> hookCalls;
    void refresh() override { hookCalls.push_back("refresh"); }
    void layout() override { hookCalls.push_back("layout"); }
    void syncLoop() override { hookCalls.push_back("syncLoop"); }
    void refreshActiveFields() override { hookCalls.push_back("refreshActiveFields"); }
    void hint(const std::string& text, int) override { hookCalls.push_back("hint " + text); }
    void endMap() override { hookCalls.push_back("endMap"); }
    void beginModeEdit() override { hookCalls.push_back("beginModeEdit"); }
    void endModeEdit() override { hookCalls.push_back("endModeEdit"); }
    void finishTouch() override { hookCalls.push_back("finishTouch"); }
    void leaveStep() override { hookCalls.push_back("leaveStep"); }
    void closeDraftPanel() override { hookCalls.push_back("closeDraftPanel"); }
    void releaseKeys() override { hookCalls.push_back("releaseKeys"); }
    void setTouch(int, int, float, bool) override { hookCalls.push_back("setTouch"); }
    app::shell::Rect rollHintRect() override {
        hookCalls.push_back("rollHintRect");
        return {};
    }
};

}  // namespace kelvo::test
