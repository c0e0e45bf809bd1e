// The dragged gap sizes in the settings file, under "ColumnWidth", "RowsHeight" and "StripHeight".
#pragma once

#include "app/instrument_layout.h"

namespace kelvo::app::layout {

// Reads the three sizes (each at least 0, 0 automatic); a background QA run reads nothing.
void loadGaps(GapSizing& sizing, bool backgroundQA);
// Writes them back; a background QA run writes nothing.
void saveGaps(const GapSizing& sizing, bool backgroundQA);

}  // namespace kelvo::app::layout
