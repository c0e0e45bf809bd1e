// The rows the sound controller keeps for the parameter list, which the list views read as the
// controller's model holds them. Free of Qt.
#pragma once

#include <vector>

#include "app/parameter_list_model.h"

namespace kelvo::ui {

// One row of the parameter list, in display order: the model's own record, read in place.
using ListRow = app::ListRow;

inline bool isMacroKnob(const ListRow& row) {
    return row.kind == app::kParameterRow && row.code >= 80 && row.code <= 95;
}

// The parameter code and caption of the list's knob row under a control tag 2200 + n: -1 and
// null outside 2200..2455 or past the knob rows.
int panelCode(int tag, const std::vector<ListRow>& rows, const std::vector<int>& knobRows);
const char* panelCaption(int tag, const std::vector<ListRow>& rows, const std::vector<int>& knobRows);

}  // namespace kelvo::ui
