// Which registry parameters belong to the sound of a track kind and engine.
#include "sound/preset_holds.h"

#include <string_view>

namespace kelvo::preset {

bool holds(const param::Info& info, TrackKind kind, SynthKind engine) {
    if (info.scope == param::Scope::PROJECT || info.mix) return false;
    const std::string_view key = info.key != nullptr ? info.key : "";
    if (key == "engine" || key == "track_kind") return false;
    const bool kit = kind == TrackKind::DRUMS;
    if (info.scope == param::Scope::TRACK) {
        if (kit && info.applies == param::Applies::MELODIC) return false;
        if (!kit && info.applies == param::Applies::PADS) return false;
    } else if (!kit) {
        return false;
    }
    // A kit's rows are settled by the applies test; engine-bound rows matter to melodic sounds.
    if (kit) return true;
    if (key == "osc_b_level" || key == "osc_b_shape" || key == "analog_mode") return engine == SynthKind::ANALOG;
    if (key.starts_with("drawbar_")) return engine == SynthKind::ORGAN;
    if (key == "perc_model") return engine == SynthKind::PERC;
    if (key.starts_with("sample_")) return engine == SynthKind::SAMPLER;
    return true;
}

}  // namespace kelvo::preset
