/*
 * Works out the marks beside a parameter row and words their hints. rowMarks looks up the blocker
 * and the moving Macros, then gives the caption what width is left. chainText takes its click
 * target from chainMacro, so the hint follows the same choice of Macro.
 */
#include "app/row_marks.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "app/macro_values.h"
#include "model/registry.h"
#include "model/sound_rules.h"
#include "sound/layers.h"

namespace kelvo::app {

namespace {

// Null becomes an empty string and text that is not valid UTF-8 becomes "?".
std::string utf8(const char* text) {
    const std::string s = text ? text : "";
    return validUtf8(s.data(), s.size()) ? s : "?";
}

}  // namespace

RowMarks rowMarks(const ControllerState& state, const MacroValues& macros, const ListRow& row,
                  const std::string& caption, const std::string& why, int lit, double measured) {
    RowMarks marks;
    if (!why.empty() && state.bus < 0) {
        const layers::Inactive off = layers::inactive(state.project, state.track, row.code, state.pad);
        const param::Info* blocker = off.key ? param::find(off.key) : nullptr;
        // Both a label and a registered parameter are needed; otherwise the block texts stay empty
        // and no room is reserved for them.
        if (off.label && blocker) {
            const std::string label = utf8(blocker->label);
            marks.blockText = label;
            marks.because = utf8(blocker->key);
            marks.blockTip = caption + "\n" + why + ".\nClick shows " + label + ".";
            std::string reason = why;
            // `why` is not empty in this branch, so a first character exists to lower for use
            // after the colon.
            reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
            marks.why = caption + ": " + reason + " \u00b7 click shows " + label;
        }
    }
    // Only Macro bits 0 to 15 are kept.
    marks.macros = macros.macrosMoving(row.code) & 0xffffu;
    marks.chainLit = lit >= 0 && (marks.macros >> lit & 1u) != 0;
    marks.changed = row.changed;
    // With all three marks, 100 - 13 - 13 - 6 leaves 68. A caption measured at 50 then takes 56,
    // and one at 80 is held to 68.
    const double room = 100 - (marks.blockText.empty() ? 0 : 13) - (marks.macros ? 13 : 0) - (marks.changed ? 6 : 0);
    marks.captionWidth = std::min(room, measured + 6);
    return marks;
}

int chainMacro(std::uint32_t mask, int lit) {
    if (mask == 0) return -1;
    // A lit index outside 0..31 is ignored before the shift. Mask 0b1010 gives 3 when 3 is lit,
    // and 1 when 0 is.
    if (lit >= 0 && lit < 32 && (mask >> lit & 1u)) return lit;
    for (int i = 0; i < 32; ++i)
        if (mask >> i & 1u) return i;
    return -1;
}

std::string chainText(const Track& track, std::uint32_t mask, int lit) {
    std::vector<std::string> names;
    // Bits at or above the Track's Macro count add no name to the list.
    const int count = std::min<int>(track.macroCount, kMaxMacros);
    for (int i = 0; i < count; ++i)
        if (mask >> i & 1u) {
            const std::string name = macros::name(track, i);
            names.push_back(validUtf8(name.data(), name.size()) ? name : "?");
        }
    const int m = chainMacro(mask, lit);
    if (m < 0 || names.empty()) return "";
    if (names.size() == 1) return "Moved by " + names[0] + " \u00b7 click shows it";
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
    return "Moved by " + joined + " \u00b7 click shows " + macros::name(track, m);
}

}  // namespace kelvo::app
