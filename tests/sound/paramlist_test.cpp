// Which parameters a Track lists, and which a sound of a kind and engine holds.
#include "sound/paramlist.h"

#include <gtest/gtest.h>

#include "model/registry.h"
#include "sound/preset.h"

namespace kelvo {
namespace {

TEST(ParamList, ListedAndHeldByKindAndEngine) {
    struct Case {
        const char* key;
        TrackKind kind;
        SynthKind engine;
        bool listed, held;
    } cases[] = {
        {"bpm", TrackKind::MELODIC, SynthKind::ANALOG, false, false},
        {"fx1_hall_decay", TrackKind::MELODIC, SynthKind::ANALOG, false, false},
        {"mute", TrackKind::MELODIC, SynthKind::ANALOG, false, false},
        {"solo", TrackKind::DRUMS, SynthKind::ANALOG, false, false},
        {"engine", TrackKind::MELODIC, SynthKind::ANALOG, false, false},
        {"track_kind", TrackKind::DRUMS, SynthKind::ANALOG, false, false},
        {"level", TrackKind::DRUMS, SynthKind::ANALOG, true, false},
        {"duck_source", TrackKind::MELODIC, SynthKind::FM, true, false},
        {"cutoff", TrackKind::MELODIC, SynthKind::FM, true, true},
        {"cutoff", TrackKind::DRUMS, SynthKind::FM, false, false},
        {"highpass", TrackKind::DRUMS, SynthKind::FM, true, true},
        {"pad_level", TrackKind::DRUMS, SynthKind::FM, true, true},
        {"pad_level", TrackKind::MELODIC, SynthKind::FM, false, false},
        {"osc_b_shape", TrackKind::MELODIC, SynthKind::ANALOG, true, true},
        {"analog_mode", TrackKind::MELODIC, SynthKind::FM, false, false},
        {"drawbar_custom", TrackKind::MELODIC, SynthKind::ORGAN, true, true},
        {"drawbar_3", TrackKind::MELODIC, SynthKind::TINE, false, false},
        {"perc_model", TrackKind::MELODIC, SynthKind::PERC, true, true},
        {"perc_model", TrackKind::MELODIC, SynthKind::RIFT, false, false},
        {"sample_root", TrackKind::MELODIC, SynthKind::SAMPLER, true, true},
        {"sample_root", TrackKind::MELODIC, SynthKind::SWARM, false, false},
        {"visual", TrackKind::MELODIC, SynthKind::SWARM, true, true},
        {"visual", TrackKind::DRUMS, SynthKind::SWARM, false, false},
    };
    for (const Case& c : cases) {
        const param::Info* info = param::find(c.key);
        ASSERT_NE(info, nullptr) << c.key;
        EXPECT_EQ(paramlist::listed(*info, c.kind, c.engine), c.listed) << c.key << " kind " << int(c.kind);
        EXPECT_EQ(preset::holds(*info, c.kind, c.engine), c.held) << c.key << " kind " << int(c.kind);
    }
}

}  // namespace
}  // namespace kelvo
