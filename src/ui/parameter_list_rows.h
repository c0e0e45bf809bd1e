// The rows the sound controller keeps for the parameter list, which the list views read. Free of
// Qt.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::ui {

// One row of the parameter list, in display order.
struct ListRow {
    // 0 group header, 1 parameter row, 2 and 4 Preset rows, 3 Sample row, 5 the row a Macro table
    // covers, 6 one target line of an open Macro table, 7 the add-a-Macro row.
    std::uint8_t kind = 0;
    std::int32_t macro = -1;  // kinds 5 and 6: the Macro the table belongs to
    std::int32_t code = -1;   // kind 1: the parameter code; 80..95 are the Macro knobs
    std::int32_t knob = -1;   // kind 1: 2200 + n for list knob n
    std::string title;
    std::string detail;      // result rows: the right-hand text
    bool automated = false;  // a Lane of the selected track automates it
    bool locked = false;     // the open Pattern has Locks on it
    bool movable = false;    // a pinned row with a drag handle
    bool groupPin = false;   // a header with a group pin
};

inline bool isMacroKnob(const ListRow& row) { return row.kind == 1 && row.code >= 80 && row.code <= 95; }

// The parameter code and caption of the list's knob row under a control tag 2200 + n: -1 and
// null outside 2200..2455 or past the knob rows.
int panelCode(int tag, const std::vector<ListRow>& rows, const std::vector<int>& knobRows);
const char* panelCaption(int tag, const std::vector<ListRow>& rows, const std::vector<int>& knobRows);

}  // namespace kelvo::ui
