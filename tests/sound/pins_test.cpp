// Pins of Tracks and buses: defaults per kind, pin, unpin, move, validity and bus type changes.
#include "sound/pins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "model/defaults.h"
#include "model/registry.h"
#include "sound/macros.h"
#include "sound/paramlist.h"
#include "sound/sendfx.h"

namespace kelvo {
namespace pins_test {

using Keys = pins::Keys;

TEST(TrackPins, DefaultsPerKind) {
    EXPECT_EQ(pins::keys(defaultTrack(TrackKind::MELODIC)), (Keys{"engine1", "engine2", "engine3", "engine4"}));
    EXPECT_EQ(pins::keys(defaultTrack(TrackKind::DRUMS)), (Keys{"pad_pitch", "pad_decay", "pad_tone", "pad_level"}));
    // Default keys have to pass the same validity rule as Pins chosen by hand; otherwise a new
    // Track would show fewer than its four.
    for (TrackKind kind : {TrackKind::MELODIC, TrackKind::DRUMS}) {
        for (const std::string& key : pins::defaultKeys(kind)) {
            EXPECT_TRUE(pins::valid(kind, SynthKind::FM, key)) << key;
        }
    }
}

// A key must match exactly, so CUTOFF is refused, and it must be a parameter that the Track lists.
// Mix values such as level count although a sound does not hold them. The drawbar needs both a
// MELODIC Track and the ORGAN engine.
TEST(TrackPins, Validity) {
    struct Case {
        TrackKind kind;
        SynthKind engine;
        const char* key;
        bool valid;
    } cases[] = {
        {TrackKind::MELODIC, SynthKind::FM, "cutoff", true},
        {TrackKind::MELODIC, SynthKind::FM, "level", true},
        {TrackKind::MELODIC, SynthKind::FM, "duck_source", true},
        {TrackKind::MELODIC, SynthKind::FM, "mute", false},
        {TrackKind::MELODIC, SynthKind::FM, "engine", false},
        {TrackKind::MELODIC, SynthKind::FM, "track_kind", false},
        {TrackKind::MELODIC, SynthKind::FM, "bpm", false},
        {TrackKind::MELODIC, SynthKind::FM, "CUTOFF", false},
        {TrackKind::MELODIC, SynthKind::FM, "", false},
        {TrackKind::MELODIC, SynthKind::FM, "pad_decay", false},
        {TrackKind::MELODIC, SynthKind::FM, "drawbar_1", false},
        {TrackKind::MELODIC, SynthKind::ORGAN, "drawbar_1", true},
        {TrackKind::MELODIC, SynthKind::SAMPLER, "sample_speed", true},
        {TrackKind::MELODIC, SynthKind::FM, "filter_type", true},
        {TrackKind::DRUMS, SynthKind::ORGAN, "drawbar_1", false},
        {TrackKind::DRUMS, SynthKind::FM, "pad_decay", true},
        {TrackKind::DRUMS, SynthKind::FM, "cutoff", false},
        {TrackKind::DRUMS, SynthKind::FM, "room_mix", true},
        {TrackKind::DRUMS, SynthKind::FM, "send_1", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pins::valid(c.kind, c.engine, c.key), c.valid) << c.key << " kind " << int(c.kind);
    }
}

TEST(TrackPins, PinUnpinMoveAndClear) {
    Track t = defaultTrack(TrackKind::MELODIC);
    EXPECT_TRUE(pins::pin(t, "cutoff"));
    // ownPins tells a Track's own list from the defaults. The first Pin turns the four defaults
    // into an own list and adds to its end, so nothing shown before is lost.
    EXPECT_EQ(t.ownPins, 1);
    EXPECT_EQ(pins::keys(t), (Keys{"engine1", "engine2", "engine3", "engine4", "cutoff"}));
    EXPECT_FALSE(pins::pin(t, "cutoff"));
    EXPECT_FALSE(pins::pin(t, "mute"));
    EXPECT_TRUE(pins::pinned(t, "engine3"));
    EXPECT_FALSE(pins::pinned(t, "resonance"));

    // The key is taken out and put back so that it ends at the target index: engine1 goes from 0
    // to 3 and the three after it step forward.
    EXPECT_TRUE(pins::move(t, 0, 3));
    EXPECT_EQ(pins::keys(t), (Keys{"engine2", "engine3", "engine4", "engine1", "cutoff"}));
    // A move onto itself, to index 5 of a list of five, or from -1 reports false.
    EXPECT_FALSE(pins::move(t, 2, 2));
    EXPECT_FALSE(pins::move(t, 0, 5));
    EXPECT_FALSE(pins::move(t, -1, 2));
    EXPECT_TRUE(pins::move(t, 4, 0));
    EXPECT_EQ(pins::keys(t).front(), "cutoff");

    EXPECT_TRUE(pins::unpin(t, "engine4"));
    EXPECT_FALSE(pins::unpin(t, "engine4"));
    EXPECT_EQ(t.pinCount, 4);
    // The last of the five slots is free after the removal and is set back to 0, so no old id
    // stays behind pinCount.
    EXPECT_EQ(t.pins[4], 0);

    pins::clear(t);
    EXPECT_EQ(t.ownPins, 0);
    EXPECT_EQ(pins::keys(t), pins::defaultKeys(TrackKind::MELODIC));

    // An empty own list differs from a cleared one: with ownPins at 1 the Track shows no Pins,
    // while clear above brought the defaults back.
    pins::setKeys(t, {});
    EXPECT_EQ(t.ownPins, 1);
    EXPECT_TRUE(pins::keys(t).empty());
}

TEST(TrackPins, AtMost32) {
    Track t = defaultTrack(TrackKind::MELODIC);
    Keys all;
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& info = param::info(i);
        if (paramlist::listed(info, TrackKind::MELODIC, SynthKind::ANALOG)) all.emplace_back(info.key);
    }
    // Makes sure that all[32], the first key past the limit, exists for the refusal below.
    ASSERT_GT(all.size(), 33u);
    pins::setKeys(t, all);
    EXPECT_EQ(t.pinCount, 32);
    EXPECT_FALSE(pins::pin(t, all[32]));
    EXPECT_EQ(pins::keys(t), Keys(all.begin(), all.begin() + 32));

    Track u = defaultTrack(TrackKind::MELODIC);
    // setKeys drops the repeated cutoff, the unknown key and the unpinnable mute, and keeps the
    // rest in the given order.
    pins::setKeys(u, {"cutoff", "cutoff", "bogus", "mute", "resonance"});
    EXPECT_EQ(pins::keys(u), (Keys{"cutoff", "resonance"}));
}

// A Macro is pinned by name in any letter case but stored by number, 1000 plus its index. GRIT has
// index 1 and is stored as 1001, and keys gives the name back as the Macro spells it.
TEST(TrackPins, MacroPins) {
    auto p = std::make_unique<Project>();
    p->tracks[0] = defaultTrack(TrackKind::MELODIC);
    std::string m;
    macros::add(*p, 0, "WARM", false, 0, m);
    macros::add(*p, 0, "GRIT", false, 0, m);
    Track& t = p->tracks[0];
    EXPECT_TRUE(pins::valid(t, "grit"));
    // This overload is given only a kind and an engine, so it cannot know the Macros of a Track.
    EXPECT_FALSE(pins::valid(TrackKind::MELODIC, SynthKind::ANALOG, "GRIT"));
    EXPECT_TRUE(pins::pin(t, "grit"));
    EXPECT_EQ(t.pins[4], 1001);
    EXPECT_EQ(pins::keys(t).back(), "GRIT");
    EXPECT_TRUE(pins::pinned(t, "Grit"));
    EXPECT_FALSE(pins::pin(t, "GRIT"));

    // Removing the Macro takes its Pin along, so the stored count drops from five to four.
    ASSERT_TRUE(macros::remove(*p, 0, 1));
    EXPECT_EQ(pins::keys(t), pins::defaultKeys(TrackKind::MELODIC));
    EXPECT_EQ(t.pinCount, 4);

    // A stored Pin of a Macro the Track no longer has stays stored but is not shown.
    t.pins[4] = 1003;
    t.pinCount = 5;
    EXPECT_EQ(pins::keys(t).size(), 4u);
}

TEST(TrackPins, HiddenWhenTheEngineChanges) {
    Track t = defaultTrack(TrackKind::MELODIC);
    setSynthKind(t, SynthKind::ORGAN);
    pins::setKeys(t, {"drawbar_1", "cutoff"});
    EXPECT_EQ(t.pinCount, 2);
    // Writes the field directly to change nothing but the engine. The drawbar Pin stays stored, as
    // pinCount shows, and keys leaves it out because validity is checked on reading.
    t.engine = static_cast<std::uint8_t>(SynthKind::FM);
    EXPECT_EQ(pins::keys(t), (Keys{"cutoff"}));
    EXPECT_EQ(t.pinCount, 2);
}

TEST(BusPins, DefaultsAndValidity) {
    auto p = std::make_unique<Project>();
    ASSERT_TRUE(pins::setBusType(*p, 0, FxType::HALL));
    // The defaults of a send follow its type and carry its number in the prefix; the master has a
    // fixed set.
    EXPECT_EQ(pins::busKeys(*p, 0), (Keys{"fx1_hall_decay", "fx1_hall_size", "fx1_hall_damping", "fx1_return"}));
    EXPECT_EQ(pins::busKeys(*p, 2), (Keys{"comp_amount", "comp_release", "saturation", "limiter_ceiling"}));
    EXPECT_TRUE(pins::busKeys(*p, 3).empty());
    EXPECT_TRUE(pins::busDefaultKeys(*p, -1).empty());
    p->sends[1].type = 6;
    EXPECT_TRUE(pins::busKeys(*p, 1).empty());

    // Refused in turn: a parameter of another type, the preset and type selectors, the chain on
    // the wrong send, and a Track parameter on the master.
    EXPECT_FALSE(pins::pinBus(*p, 0, "fx1_delay_time"));
    EXPECT_FALSE(pins::pinBus(*p, 0, "fx1_hall_preset"));
    EXPECT_FALSE(pins::pinBus(*p, 0, "fx1_type"));
    EXPECT_FALSE(pins::pinBus(*p, 1, "fx_chain"));
    EXPECT_FALSE(pins::pinBus(*p, 2, "cutoff"));
    EXPECT_FALSE(pins::pinBus(*p, 0, "fx1_hall_decay"));  // already shown
    EXPECT_TRUE(pins::validBus(*p, 0, "fx_chain"));
    EXPECT_TRUE(pins::validBus(*p, 2, "master_eq_1k"));
    EXPECT_TRUE(pins::validBus(*p, 1, "fx2_return"));
    EXPECT_FALSE(pins::validBus(*p, 1, "fx1_return"));

    EXPECT_TRUE(pins::pinBus(*p, 0, "fx_chain"));
    EXPECT_EQ(pins::busKeys(*p, 0).back(), "fx_chain");
    // The chain is the fifth Pin after the four defaults, hence index 4.
    EXPECT_TRUE(pins::moveBus(*p, 0, 4, 0));
    EXPECT_EQ(pins::busKeys(*p, 0).front(), "fx_chain");
    EXPECT_TRUE(pins::unpinBus(*p, 0, "fx1_return"));
    EXPECT_TRUE(pins::pinnedBus(*p, 0, "fx1_hall_size"));
    EXPECT_FALSE(pins::pinnedBus(*p, 0, "fx1_return"));

    // Another type hides the HALL Pins without forgetting them.
    p->sends[0].type = 0;
    EXPECT_EQ(pins::busKeys(*p, 0), (Keys{"fx_chain"}));
    p->sends[0].type = 2;
    EXPECT_EQ(pins::busKeys(*p, 0).size(), 4u);

    pins::clearBus(*p, 0);
    EXPECT_EQ(pins::busKeys(*p, 0).size(), 4u);
    // The defaults are four keys as well, so only the flag proves that the own list is gone.
    EXPECT_EQ(p->busPins[0].ownPins, 0);
}

TEST(BusPins, TypeChangesAndPresets) {
    auto p = std::make_unique<Project>();
    ASSERT_TRUE(pins::setBusType(*p, 1, FxType::DELAY));
    ASSERT_TRUE(pins::pinBus(*p, 1, "fx2_delay_time"));
    // Setting the type already in place reports false and keeps the own Pins; a real change, as to
    // PLATE below, drops them.
    EXPECT_FALSE(pins::setBusType(*p, 1, FxType::DELAY));
    EXPECT_EQ(p->busPins[1].ownPins, 1);
    ASSERT_TRUE(pins::setBusType(*p, 1, FxType::PLATE));
    EXPECT_EQ(p->busPins[1].ownPins, 0);
    EXPECT_EQ(pins::busKeys(*p, 1), (Keys{"fx2_plate_decay", "fx2_plate_damping", "fx2_plate_gate", "fx2_return"}));
    // The master has no type to set, and 7 is not a type that a send accepts.
    EXPECT_FALSE(pins::setBusType(*p, 2, FxType::HALL));
    EXPECT_FALSE(pins::setBusType(*p, 0, static_cast<FxType>(7)));

    // Bus 0 runs DELAY by default.
    ASSERT_TRUE(pins::loadBusPreset(*p, 0, FxType::HALL, 0));
    // Comes after the load because fx1_hall_mod is valid only while the bus runs HALL.
    ASSERT_TRUE(pins::pinBus(*p, 0, "fx1_hall_mod"));
    // A copy of the bus's Pin record, used to show that another preset of the same type leaves
    // every byte of it alone. A preset of another type drops the own Pins, as setBusType does.
    const auto own = p->busPins[0];
    EXPECT_TRUE(pins::loadBusPreset(*p, 0, FxType::HALL, 3));
    EXPECT_EQ(std::memcmp(&own, &p->busPins[0], sizeof(own)), 0);
    EXPECT_FALSE(pins::loadBusPreset(*p, 0, FxType::HALL, 3));  // already in place
    EXPECT_TRUE(pins::loadBusPreset(*p, 0, FxType::PLATE, 1));
    EXPECT_EQ(p->busPins[0].ownPins, 0);
    EXPECT_EQ(pins::busKeys(*p, 0), (Keys{"fx1_plate_decay", "fx1_plate_damping", "fx1_plate_gate", "fx1_return"}));

    // Each refused load, whether for the bus, the preset index or the type, has to leave the whole
    // Project as it was, not just return false.
    auto before = std::make_unique<Project>(*p);
    EXPECT_FALSE(pins::loadBusPreset(*p, 2, FxType::HALL, 0));
    EXPECT_FALSE(pins::loadBusPreset(*p, 0, FxType::HALL, 9));
    EXPECT_FALSE(pins::loadBusPreset(*p, 0, static_cast<FxType>(8), 0));
    EXPECT_EQ(std::memcmp(before.get(), p.get(), sizeof(Project)), 0);
    // OFF is accepted like any other type, and with it not even the return is shown.
    EXPECT_TRUE(pins::loadBusPreset(*p, 0, FxType::OFF, 0));
    EXPECT_TRUE(pins::busKeys(*p, 0).empty());
}

}  // namespace pins_test
}  // namespace kelvo
