// The Macro plan: entries shared between Macros, terms in Macro order, automation targets.
#include "sound/macro_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/defaults.h"
#include "model/registry.h"
#include "sound/macros.h"

namespace kelvo {
namespace macro_plan_test {

// Dereferences the lookup without a check, so the key must exist in the registry. It returns the
// registry's own row and no copy, which lets the tests compare entries by address.
const param::Info& row(const char* key) { return *param::find(key); }

TEST(MacroPlan, TrackWithoutMacrosIsEmpty) {
    auto p = std::make_unique<Project>();
    auto plan = std::make_unique<macros::Plan>();
    // Stale values go in first, so the zeros expected below can come only from buildPlan resetting
    // the plan it is given.
    plan->macroCount = 9;
    plan->targetMacros[4] = 7;
    macros::buildPlan(*p, 0, *plan);
    EXPECT_EQ(plan->macroCount, 0);
    EXPECT_EQ(plan->entryCount, 0);
    EXPECT_EQ(plan->termCount, 0);
    EXPECT_EQ(plan->targetMacros[4], 0);
    std::string m;
    macros::add(*p, 2, "A", false, 0, m);
    // One past the last track and -1 both give an empty plan, although the Project now holds a
    // Macro on track 2.
    macros::buildPlan(*p, 16, *plan);
    EXPECT_EQ(plan->macroCount, 0);
    macros::buildPlan(*p, -1, *plan);
    EXPECT_EQ(plan->macroCount, 0);
}

TEST(MacroPlan, MelodicTrackWithMacros) {
    auto p = std::make_unique<Project>();
    p->tracks[3] = defaultTrack(TrackKind::MELODIC);
    std::string m;
    ASSERT_EQ(macros::add(*p, 3, "BRIGHT", false, 0.25f, m), 0);
    ASSERT_EQ(macros::add(*p, 3, "SWAY", true, -0.5f, m), 1);
    // The order of these calls fixes the entry order: cutoff becomes entry 0, resonance entry 1,
    // the second cutoff mapping reuses entry 0, and send_2 becomes entry 2.
    ASSERT_TRUE(macros::map(*p, 3, 0, row("cutoff"), 0, 2, 0, 0, 1, m)) << m;
    ASSERT_TRUE(macros::map(*p, 3, 0, row("resonance"), 0, 0.3f, 0, 0.5f, 1, m)) << m;
    ASSERT_TRUE(macros::map(*p, 3, 1, row("cutoff"), 0, -1, 0.5f, 0.1f, 0.9f, m)) << m;
    // A NaN down amount on a bipolar Macro stands for the mirrored amount, so 0.4 is expected as
    // -0.4 in the last term.
    ASSERT_TRUE(macros::map(*p, 3, 1, row("send_2"), 0, 0.4f, std::nanf(""), 0, 1, m)) << m;
    // A target whose parameter the registry lacks plans nothing.
    Macro& sway = p->tracks[3].macros[1];
    // Written straight into the array because map takes a registry row and id 999 has none. SWAY
    // now counts three targets but still contributes two terms.
    sway.targets[sway.targetCount++] =
        MacroTarget{.param = 999, .pad = 0, .reserved = 0, .amount = 1, .amountDown = 0, .from = 0, .to = 1};

    auto plan = std::make_unique<macros::Plan>();
    macros::buildPlan(*p, 3, *plan);
    EXPECT_EQ(plan->macroCount, 2);
    EXPECT_EQ(plan->bipolar[0], 0);
    EXPECT_EQ(plan->bipolar[1], 1);
    EXPECT_EQ(plan->value[0], 0.25f);
    EXPECT_EQ(plan->value[1], -0.5f);

    // Four mappings touch three parameters. Bit m of an entry's mask stands for Macro m, so
    // cutoff, moved by both, carries 0b11.
    ASSERT_EQ(plan->entryCount, 3);
    EXPECT_EQ(plan->entries[0].info, &row("cutoff"));
    EXPECT_EQ(plan->entries[0].target, 4);
    EXPECT_EQ(plan->entries[0].mask, 0b11);
    EXPECT_EQ(plan->entries[1].info, &row("resonance"));
    EXPECT_EQ(plan->entries[1].target, 5);
    EXPECT_EQ(plan->entries[1].mask, 0b01);
    EXPECT_EQ(plan->entries[2].info, &row("send_2"));
    EXPECT_EQ(plan->entries[2].target, 9);
    EXPECT_EQ(plan->entries[2].mask, 0b10);

    ASSERT_EQ(plan->termCount, 4);
    // Terms run through Macro 0's targets and then Macro 1's, each in mapping order. The entry
    // index links a term to its parameter, so terms 0 and 2 both point at entry 0.
    struct Term {
        int macro, entry;
        float amount, amountDown, from, to;
    } terms[] = {{0, 0, 2, 0, 0, 1}, {0, 1, 0.3f, 0, 0.5f, 1}, {1, 0, -1, 0.5f, 0.1f, 0.9f}, {1, 2, 0.4f, -0.4f, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        const auto& t = plan->terms[i];
        EXPECT_EQ(t.macro, terms[i].macro) << i;
        EXPECT_EQ(t.entry, terms[i].entry) << i;
        EXPECT_EQ(t.amount, terms[i].amount) << i;
        EXPECT_EQ(t.amountDown, terms[i].amountDown) << i;
        EXPECT_EQ(t.from, terms[i].from) << i;
        EXPECT_EQ(t.to, terms[i].to) << i;
    }
    // The same masks indexed by target number, with zero wherever no Macro reaches.
    for (int target = 0; target < macros::kPlanTrackTargets; ++target) {
        const int expected = target == 4 ? 0b11 : target == 5 ? 0b01 : target == 9 ? 0b10 : 0;
        EXPECT_EQ(plan->targetMacros[target], expected) << target;
    }
}

TEST(MacroPlan, PadParametersPerPad) {
    auto p = std::make_unique<Project>();
    p->tracks[0] = defaultTrack(TrackKind::DRUMS);
    std::string m;
    macros::add(*p, 0, "PUNCH", false, 1, m);
    // A Pad parameter is planned per Pad: the two pad_decay mappings share a registry row but get
    // separate entries for Pads 2 and 5.
    ASSERT_TRUE(macros::map(*p, 0, 0, row("pad_decay"), 2, 0.5f, 0, 0, 1, m)) << m;
    ASSERT_TRUE(macros::map(*p, 0, 0, row("pad_decay"), 5, 0.25f, 0, 0, 1, m)) << m;
    ASSERT_TRUE(macros::map(*p, 0, 0, row("room_mix"), 0, 0.1f, 0, 0, 1, m)) << m;
    auto plan = std::make_unique<macros::Plan>();
    macros::buildPlan(*p, 0, *plan);
    ASSERT_EQ(plan->entryCount, 3);
    EXPECT_EQ(plan->entries[0].info, plan->entries[1].info);
    EXPECT_EQ(plan->entries[0].pad, 2);
    EXPECT_EQ(plan->entries[1].pad, 5);
    // Pad parameters have no track target, so they carry -1 and leave targetMacros alone. The loop
    // below finds just room_mix at 45.
    EXPECT_EQ(plan->entries[0].target, -1);
    EXPECT_EQ(plan->entries[1].target, -1);
    EXPECT_EQ(plan->entries[2].target, 45);
    for (int target = 0; target < macros::kPlanTrackTargets; ++target) {
        EXPECT_EQ(plan->targetMacros[target], target == 45 ? 1 : 0) << target;
    }
}

// The largest plan a track can ask for: 16 Macros with 16 targets each give 256 terms. They share
// 24 entries, since pad_decay, pad_level and pad_tone each appear on 8 Pads.
TEST(MacroPlan, FullTrackFitsTheArrays) {
    auto p = std::make_unique<Project>();
    p->tracks[0] = defaultTrack(TrackKind::DRUMS);
    std::string m;
    for (int i = 0; i < kMaxMacros; ++i) {
        ASSERT_EQ(macros::add(*p, 0, std::string("M").append(std::to_string(i)), false, 0, m), i) << m;
        for (int pad = 0; pad < kPadCount; ++pad) {
            ASSERT_TRUE(macros::map(*p, 0, i, row("pad_decay"), pad, 0.1f, 0, 0, 1, m)) << m;
            // Even Macros take pad_level and odd ones pad_tone, which fills each Macro's 16
            // targets without mapping one twice.
            ASSERT_TRUE(macros::map(*p, 0, i, row(i % 2 ? "pad_tone" : "pad_level"), pad, 0.1f, 0, 0, 1, m)) << m;
        }
    }
    auto plan = std::make_unique<macros::Plan>();
    macros::buildPlan(*p, 0, *plan);
    EXPECT_EQ(plan->termCount, 256);
    EXPECT_EQ(plan->entryCount, 24);
    // Entry 0 is pad_decay on Pad 0, moved by all 16 Macros, so the mask must be able to hold 16
    // bits.
    EXPECT_EQ(plan->entries[0].mask, 0xFFFF);
}

}  // namespace macro_plan_test
}  // namespace kelvo
