// The edit layer's note take, kept apart from the engine's declarations (see recorded_notes.h).
#include <cstring>

#include "edit/editor.h"
#include "edit/take.h"

namespace kelvo::app {

struct TakePlacementRaw {
    int pattern = -1;
    int step = 0;
    bool created = false;
};

struct NoteTakeHeld {
    record::Take take;
};

NoteTakeHeld* newNoteTake() { return new NoteTakeHeld; }
void deleteNoteTake(NoteTakeHeld* held) { delete held; }
void forgetNoteTake(NoteTakeHeld& held) {
    held.take = record::Take{};
    for (record::Growing& g : held.take.grow) g.pattern = -1;
}
bool noteTakeOn(const NoteTakeHeld& held) { return held.take.on; }

// The engine's note arrives field by field: the two declarations differ in their padding.
TakePlacementRaw placeTakeNote(Project& project, NoteTakeHeld& held, int track, std::uint32_t step, const Note& note) {
    RecordedNote recorded;
    recorded.track = std::uint8_t(track);
    recorded.step = step;
    recorded.note = note;
    const record::Placement placed = record::note(project, held.take, recorded, edit::capacity(project, track));
    return {placed.pattern, placed.step, placed.created};
}

}  // namespace kelvo::app
