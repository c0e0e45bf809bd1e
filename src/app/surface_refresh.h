// The instrument face's rows brought in line with the Project and the selection, without Qt:
// which Track rows show, their titles, icons and labels, the open row's look, the bus and Move
// titles and the Move icons. Titles and icons compared before writing are written only on change.
#pragma once

#include <string>
#include <vector>

#include "app/controller_state.h"
#include "app/refresh.h"

namespace kelvo::preset {
class PresetLibrary;
}

namespace kelvo::app {

// Row numbers shared by the rows, the open-row logic and the knobs.
inline constexpr int kFirstBusRow = 16;
inline constexpr int kFirstMoveRow = 19;
inline constexpr int kRowCount = 31;

// The rows of the column as the refresh sees them, by row number.
class SurfaceRows {
public:
    virtual ~SurfaceRows() = default;
    // A Track row shows or hides with its button, mute, solo and fader; a Move row alone.
    virtual void setRowShown(int row, bool shown) = 0;
    virtual bool rowShown(int row) const = 0;
    virtual void setRowLook(int row, bool selected, bool marked) = 0;
};

// "MASTER", or "I · DELAY" and the like; "?" when not valid UTF-8.
std::string busTitle(const Project& project, int bus);
// Empty for an unused slot, else the title of its kind.
std::string moveTitle(const Project& project, int slot);
std::string moveKindTitle(const Project& project, int kind);
// The icon key of a Move kind; "lightning" above 11.
const char* moveIcon(int kind);
// The Track rows shown: the track count within 1..16.
int visibleTrackRows(const Project& project);
// The icon key of Track i: from its Preset's Role when the library resolves the Preset name.
std::string trackIconKey(const Project& project, int track, const preset::PresetLibrary* library);
std::string trackAccessibleLabel(int track, const std::string& title, bool drums);

inline constexpr const char* kChordDrumsTip =
    "Chord\nNo chords on Drums: each key plays one hit.\nOpen a melodic Track to play chords.";
inline constexpr const char* kChordTip =
    "Chord [Ctrl+Shift+C]\nEach key plays a triad on its degree in the Key.\nWith Key off, every triad is major.\nIts "
    "chevron chooses the Key, as the Idea panel does.\nNotes go in at the Cursor; ● records them.";

// One pass; true when the EFFECTS column needs another layout (a bus title that was not empty
// changed, or a Move row's visibility no longer matches its slot).
bool refreshSurface(const ControllerState& state, const preset::PresetLibrary* library, const ControlRegistry& controls,
                    SurfaceRows& rows);

}  // namespace kelvo::app
