// The answer of every edit of a Project: refused, accepted without change, or applied.
#pragma once

namespace kelvo::edit {

// Only three combinations occur: refused (false, false, why), accepted without change
// (true, false) and applied (true, true). A refused edit leaves the Project as it was.
struct Result {
    bool ok = true;
    bool changed = false;
    const char* message = "";  // static text, never null; empty when there is nothing to say

    static constexpr Result refused(const char* why) { return Result{false, false, why}; }
    static constexpr Result unchanged(const char* note = "") { return Result{true, false, note}; }
    static constexpr Result applied(const char* note = "") { return Result{true, true, note}; }
};

}  // namespace kelvo::edit
