// The sound panel's parameter list.
#include "sound/paramlist.h"

#include <string_view>

#include "sound/preset.h"

namespace kelvo::paramlist {

bool listed(const param::Info& info, TrackKind kind, SynthKind engine) {
    if (info.scope == param::Scope::PROJECT) return false;
    const std::string_view key = info.key != nullptr ? info.key : "";
    if (key == "mute" || key == "solo" || key == "engine" || key == "track_kind") return false;
    if (info.mix) {
        const bool kit = kind == TrackKind::DRUMS;
        return info.applies == param::Applies::ANY || (kit && info.applies == param::Applies::PADS) ||
               (!kit && info.applies == param::Applies::MELODIC);
    }
    return preset::holds(info, kind, engine);
}

}  // namespace kelvo::paramlist
