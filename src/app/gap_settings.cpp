/*
 * Copies three gap sizes between GapSizing and stored text, one key each, leaving the number
 * parsing to storedSize and sizeText. Text that is missing or malformed loads as 0 and replaces
 * the size held.
 */
#include "app/gap_settings.h"

#include "app/stored_settings.h"

namespace kelvo::app::layout {

void loadGaps(GapSizing& sizing, bool backgroundQA) {
    if (backgroundQA) return;
    sizing.columnSet = storedSize(loadStoredText(kColumnWidthKey));
    sizing.rowsSet = storedSize(loadStoredText(kRowsHeightKey));
    sizing.stripSet = storedSize(loadStoredText(kStripHeightKey));
}

void saveGaps(const GapSizing& sizing, bool backgroundQA) {
    if (backgroundQA) return;
    storeSetting(kColumnWidthKey, sizeText(sizing.columnSet));
    storeSetting(kRowsHeightKey, sizeText(sizing.rowsSet));
    storeSetting(kStripHeightKey, sizeText(sizing.stripSet));
}

}  // namespace kelvo::app::layout
