/*
 * Resolves a control tag to a list row through a table of row indices and reads the code or
 * caption from that row; tag 2203 looks up entry 3.
 */
#include "ui/parameter_list_rows.h"

namespace kelvo::ui {

namespace {

const ListRow* knobRow(int tag, const std::vector<ListRow>& rows, const std::vector<int>& knobRows) {
    if (tag < 2200 || tag > 2455) return nullptr;
    const std::size_t n = std::size_t(tag - 2200);
    if (n >= knobRows.size()) return nullptr;
    const int index = knobRows[n];
    if (index < 0 || std::size_t(index) >= rows.size()) return nullptr;
    return &rows[std::size_t(index)];
}

}  // namespace

int panelCode(int tag, const std::vector<ListRow>& rows, const std::vector<int>& knobRows) {
    const ListRow* row = knobRow(tag, rows, knobRows);
    return row ? row->code : -1;
}

// The pointer leads into the row's own string, so it holds only until that row changes or goes.
const char* panelCaption(int tag, const std::vector<ListRow>& rows, const std::vector<int>& knobRows) {
    const ListRow* row = knobRow(tag, rows, knobRows);
    return row ? row->title.c_str() : nullptr;
}

}  // namespace kelvo::ui
