// Send effects: the 36 factory presets load and are recognised back; changes are noticed.
#include "sound/sendfx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace kelvo {
namespace sendfx_test {

// The types that have presets. OFF is left out and checked separately, since it has none to loop
// over.
constexpr FxType kKinds[] = {FxType::DELAY, FxType::TAPE_ECHO, FxType::HALL,
                             FxType::PLATE, FxType::SHIMMER,   FxType::CHORUS};

// Each preset is loaded on both buses. Afterwards presetOf must return its index and changed must
// be false, so stored values and comparison have to agree for all 36.
TEST(SendPresets, EveryPresetLoadsAndIsRecognised) {
    int total = 0;
    for (FxType type : kKinds) {
        // total counts presets and not loads, because it is raised here and not in the loop over
        // the buses: 7 + 6 + 6 + 6 + 6 + 5 = 36.
        for (int i = 0; i < sendfx::presetCount(type); ++i, ++total) {
            for (int bus = 0; bus < 2; ++bus) {
                auto p = std::make_unique<Project>();
                // An unusual return level, set before the load, shows that loading a preset keeps
                // the level of the bus.
                p->sends[bus].ret = 1.3f;
                // A copy of the other bus, compared byte for byte after the load to show that
                // nothing spilled over.
                const auto other = p->sends[1 - bus];
                ASSERT_TRUE(sendfx::load(*p, bus, type, i));
                EXPECT_EQ(sendfx::typeOf(*p, bus), type);
                EXPECT_EQ(sendfx::presetOf(*p, bus), i) << sendfx::typeName(type) << ' ' << i;
                EXPECT_FALSE(sendfx::changed(*p, bus)) << sendfx::typeName(type) << ' ' << i;
                EXPECT_EQ(p->sends[bus].ret, 1.3f);
                EXPECT_EQ(std::memcmp(&other, &p->sends[1 - bus], sizeof(SendEffect)), 0);
            }
            const sendfx::Preset* preset = sendfx::preset(type, i);
            ASSERT_NE(preset, nullptr);
            EXPECT_STREQ(preset->name, sendfx::presetNames(type)[i]);
            EXPECT_EQ(preset->type, type);
        }
        // Both ends of the index range: -1 and the count itself give null.
        EXPECT_EQ(sendfx::preset(type, -1), nullptr);
        EXPECT_EQ(sendfx::preset(type, sendfx::presetCount(type)), nullptr);
    }
    EXPECT_EQ(total, 36);
    EXPECT_EQ(sendfx::preset(FxType::OFF, 0), nullptr);
}

// Each kind keeps its own block of values and its own preset number inside a bus. Loading one kind
// therefore leaves the values of the others in place.
TEST(SendPresets, PresetValuesLandInTheirKind) {
    auto p = std::make_unique<Project>();
    ASSERT_TRUE(sendfx::load(*p, 0, FxType::DELAY, 5));  // SLAPBACK
    EXPECT_EQ(p->sends[0].delay.sync, 0);
    EXPECT_EQ(p->sends[0].delay.time, 0.19f);
    EXPECT_EQ(p->sends[0].delay.preset, 5);
    ASSERT_TRUE(sendfx::load(*p, 0, FxType::HALL, 4));  // DARK HALL
    EXPECT_EQ(p->sends[0].hall.highCut, 4500.0f);
    // The hall preset has been loaded over the delay, yet the delay time of SLAPBACK is still
    // there.
    EXPECT_EQ(p->sends[0].delay.time, 0.19f);
    // Going back to type 0, the delay, brings its remembered preset 5 back without a new load.
    p->sends[0].type = 0;
    EXPECT_EQ(sendfx::presetOf(*p, 0), 5);

    ASSERT_TRUE(sendfx::load(*p, 1, FxType::TAPE_ECHO, 2));  // DUB SIREN
    EXPECT_EQ(p->sends[1].tape.heads, 4);                    // 1+3
    EXPECT_EQ(p->sends[1].tape.intensity, 1.05f);
    ASSERT_TRUE(sendfx::load(*p, 1, FxType::SHIMMER, 4));  // UNDERWORLD
    EXPECT_EQ(p->sends[1].shimmer.pitch, 4);               // -12
    ASSERT_TRUE(sendfx::load(*p, 1, FxType::CHORUS, 4));   // STRINGS
    EXPECT_EQ(p->sends[1].chorus.mode, 1);
    ASSERT_TRUE(sendfx::load(*p, 1, FxType::PLATE, 2));  // NEON GATE
    EXPECT_EQ(p->sends[1].plate.gate, 0.15f);
    // The four loads on bus 1 must leave the type of bus 0 alone.
    EXPECT_EQ(p->sends[0].type, 0);
}

// A refused load returns false and writes nothing, which the comparison of the whole Project
// checks after all six refusals.
TEST(SendPresets, LoadRefusals) {
    auto p = std::make_unique<Project>();
    auto before = std::make_unique<Project>(*p);
    EXPECT_FALSE(sendfx::load(*p, 1, FxType::OFF, 1));
    EXPECT_FALSE(sendfx::load(*p, 2, FxType::HALL, 0));
    EXPECT_FALSE(sendfx::load(*p, -1, FxType::HALL, 0));
    EXPECT_FALSE(sendfx::load(*p, 0, FxType::CHORUS, 5));
    EXPECT_FALSE(sendfx::load(*p, 0, FxType::CHORUS, -1));
    EXPECT_FALSE(sendfx::load(*p, 0, static_cast<FxType>(7), 0));
    EXPECT_EQ(std::memcmp(before.get(), p.get(), sizeof(Project)), 0);
    // OFF accepts index 0 alone, although it has no presets; index 1 was refused above.
    EXPECT_TRUE(sendfx::load(*p, 1, FxType::OFF, 0));
    EXPECT_EQ(p->sends[1].type, 6);
    // Switching to OFF keeps the values of all kinds. The length counts on the delay block
    // starting 8 bytes into SendEffect, so new fields in front of it need a new number here.
    EXPECT_EQ(std::memcmp(&before->sends[1].delay, &p->sends[1].delay, sizeof(SendEffect) - 8), 0);
}

TEST(SendPresets, OffAndStrayTypes) {
    auto p = std::make_unique<Project>();
    // 9 is no type and reads as OFF, which gives preset -1 and no change to report.
    p->sends[1].type = 9;
    EXPECT_EQ(sendfx::typeOf(*p, 1), FxType::OFF);
    EXPECT_STREQ(sendfx::typeName(sendfx::typeOf(*p, 1)), "OFF");
    EXPECT_EQ(sendfx::presetCount(sendfx::typeOf(*p, 1)), 0);
    EXPECT_EQ(sendfx::presetOf(*p, 1), -1);
    EXPECT_FALSE(sendfx::changed(*p, 1));
    // HALL has presets 0 to 5, so 6 is one past the end. Without a preset to compare against,
    // changed stays false.
    p->sends[0].hall.preset = 6;
    p->sends[0].type = 2;
    EXPECT_EQ(sendfx::presetOf(*p, 0), -1);
    EXPECT_FALSE(sendfx::changed(*p, 0));
    EXPECT_EQ(sendfx::presetOf(*p, -4), -1);  // bus 0
}

// The tolerance grows with the value: around 300 Hz about 0.03 is allowed, which is 1e-4 of it.
// The time does not count while the delay is synced, nor do the return level and the values of
// another kind. NaN must count as a change, although an ordinary comparison with NaN is false.
TEST(SendPresets, ChangedComparesWithinTolerance) {
    struct Case {
        const char* what;
        void (*edit)(SendEffect&);
        bool changed;
    } cases[] = {
        {"synced time", [](SendEffect& s) { s.delay.time = 1.5f; }, false},
        {"return level", [](SendEffect& s) { s.ret = 0.1f; }, false},
        {"feedback within 1e-4", [](SendEffect& s) { s.delay.feedback = 0.32002f; }, false},
        {"feedback beyond 1e-4", [](SendEffect& s) { s.delay.feedback = 0.3202f; }, true},
        {"low cut within 0.03", [](SendEffect& s) { s.delay.lowCut = 300.02f; }, false},
        {"low cut beyond 0.03", [](SendEffect& s) { s.delay.lowCut = 300.04f; }, true},
        {"sync", [](SendEffect& s) { s.delay.sync = 9; }, true},
        {"free time",
         [](SendEffect& s) {
             // Turning sync off makes the free time count as well, so this edit differs from the
             // preset in two ways.
             s.delay.sync = 0;
             s.delay.time = 0.5f;
         },
         true},
        {"NaN wow", [](SendEffect& s) { s.delay.wow = std::nanf(""); }, true},
        {"other kind", [](SendEffect& s) { s.hall.decay = 0.99f; }, false},
    };
    for (const Case& c : cases) {
        // A new Project for each case, so that one edit cannot hide or cause the result of the
        // next.
        auto p = std::make_unique<Project>();
        ASSERT_TRUE(sendfx::load(*p, 0, FxType::DELAY, 0));  // EIGHTH
        c.edit(p->sends[0]);
        EXPECT_EQ(sendfx::changed(*p, 0), c.changed) << c.what;
    }
    auto p = std::make_unique<Project>();
    ASSERT_TRUE(sendfx::load(*p, 1, FxType::DELAY, 5));  // SLAPBACK is FREE: its time counts
    // The preset time is 0.19, and with sync at 0 a different time is a real change.
    p->sends[1].delay.time = 0.25f;
    EXPECT_TRUE(sendfx::changed(*p, 1));
}

TEST(SendKeys, BusPrefix) {
    EXPECT_EQ(sendfx::key(-1, "type"), "fx1_type");
    EXPECT_EQ(sendfx::key(0, "hall_decay"), "fx1_hall_decay");
    EXPECT_EQ(sendfx::key(7, "type"), "fx2_type");
}

}  // namespace sendfx_test
}  // namespace kelvo
