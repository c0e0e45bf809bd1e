// Applying a Preset to a song track.
#include "sound/preset_apply.h"

#include "sound/macros.h"
#include "sound/track_ops.h"

namespace kelvo::preset {

bool apply(Project& project, int track, const Preset& preset) {
    if (static_cast<unsigned>(track) > 15) return false;
    Track work = project.tracks[track];
    const Track before = work;
    if (work.kind != static_cast<std::uint8_t>(preset.kind)) {
        // The switch erases the track's notes and Lanes and may rename a default name; the rest
        // of the old track, its mix above all, carries over from the copy.
        workspace::switchTrackKind(project, track, preset.kind);
        work.name = project.tracks[track].name;
    }
    applyTo(work, preset);
    project.tracks[track] = work;
    macros::follow(project, track, before);
    return true;
}

}  // namespace kelvo::preset
