// Automation targets: the numbering against its tables, labels, bus membership and resting values.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lane_fixtures.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/targets.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace targets_test {

using namespace automation;

// The automation numbering is fixed here by number, name and registry key, so an entry that shifts
// by one place is noticed. Track targets take 0 to 45, the master 64 to 79, the two send effects
// 80 to 161 and the macros 176 to 191; numbers between these blocks have no name. Two tables drive
// the first tests. The later ones build a Project, because labels, bus membership and resting
// values depend on its Tracks, sends and master settings. Performance effects have a numbering of
// their own, from 0 to 11.
struct Named {
    int number;
    const char* name;
    const char* key;  // null: no registry row
    // Null means that the unit is not compared, not that the row lacks one.
    const char* unit;
};

// The key is written out because it does not always follow from the name: DRIVE is insert_drive
// and EQ_31 is master_eq_31. The numbers jump from 45 to 64, so a row's place in the table is not
// its number.
const Named kTrackAndMaster[] = {
    {0, "ENGINE1", "engine1", nullptr},
    {1, "ENGINE2", "engine2", nullptr},
    {2, "ENGINE3", "engine3", nullptr},
    {3, "ENGINE4", "engine4", nullptr},
    {4, "CUTOFF", "cutoff", "Hz"},
    {5, "RESONANCE", "resonance", "%"},
    {6, "LEVEL", "level", nullptr},
    {7, "PAN", "pan", nullptr},
    {8, "SEND_1", "send_1", nullptr},
    {9, "SEND_2", "send_2", nullptr},
    {10, "FILTER_ENV", "filter_env", nullptr},
    {11, "PITCH", nullptr, nullptr},
    {12, "DRIVE", "insert_drive", "%"},
    {13, "MOD_MIX", "mod_mix", nullptr},
    {14, "LFO_DEPTH", "lfo_depth", nullptr},
    {15, "LFO2_DEPTH", "lfo2_depth", nullptr},
    {16, "HIGHPASS", "highpass", "Hz"},
    {17, "DECAY", "decay", "s"},
    {18, "WIDTH", "width", nullptr},
    {19, "GLIDE", "glide", nullptr},
    {20, "LFO_RATE", "lfo_rate", nullptr},
    {21, "LFO2_RATE", "lfo2_rate", nullptr},
    {22, "MOD_RATE", "mod_rate", nullptr},
    {23, "MOD_DEPTH", "mod_depth", nullptr},
    {24, "MOD_FEEDBACK", "mod_feedback", nullptr},
    {25, "PITCH_ENV", "pitch_env", nullptr},
    {26, "PITCH_ENV_TIME", "pitch_env_time", nullptr},
    {27, "ATTACK", "attack", "s"},
    {28, "RELEASE", "release", nullptr},
    {29, "LOWPASS", "lowpass", nullptr},
    {30, "NOISE_MIX", "noise_mix", nullptr},
    {31, "CRUSH_BITS", "crush_bits", nullptr},
    {32, "CRUSH_RATE", "crush_rate", nullptr},
    {33, "EQ_LOW", "eq_low", nullptr},
    {34, "EQ_MID", "eq_mid", nullptr},
    {35, "EQ_MID_FREQ", "eq_mid_freq", nullptr},
    {36, "EQ_HIGH", "eq_high", nullptr},
    {37, "MOD_TONE", "mod_tone", nullptr},
    {38, "TRIM", "trim", nullptr},
    {39, "MONO_BELOW", "mono_below", nullptr},
    {40, "DUCK_AMOUNT", "duck_amount", nullptr},
    {41, "DUCK_RELEASE", "duck_release", nullptr},
    {42, "ROOM_SIZE", "room_size", nullptr},
    {43, "ROOM_DECAY", "room_decay", nullptr},
    {44, "ROOM_DAMP", "room_damp", nullptr},
    {45, "ROOM_MIX", "room_mix", nullptr},
    {64, "MASTER", "master", "%"},
    {65, "COMP_AMOUNT", "comp_amount", nullptr},
    {66, "COMP_RELEASE", "comp_release", "s"},
    {67, "SATURATION", "saturation", nullptr},
    {68, "LIMITER_CEILING", "limiter_ceiling", nullptr},
    {69, "EQ_31", "master_eq_31", "dB"},
    {70, "EQ_63", "master_eq_63", nullptr},
    {71, "EQ_125", "master_eq_125", nullptr},
    {72, "EQ_250", "master_eq_250", nullptr},
    {73, "EQ_500", "master_eq_500", nullptr},
    {74, "EQ_1K", "master_eq_1k", "dB"},
    {75, "EQ_2K", "master_eq_2k", nullptr},
    {76, "EQ_4K", "master_eq_4k", nullptr},
    {77, "EQ_8K", "master_eq_8k", nullptr},
    {78, "EQ_16K", "master_eq_16k", nullptr},
    {79, "FX_CHAIN", "fx_chain", "%"},
};

// The position is the offset inside a send's block of 41 numbers, so the order matters. DELAY_TIME
// at 1 is target 81 for the first send and 122 for the second.
const char* const kSuffixes[] = {
    "RETURN",         "DELAY_TIME",    "DELAY_FEEDBACK", "DELAY_PING_PONG", "DELAY_LOW_CUT",   "DELAY_HIGH_CUT",
    "DELAY_WOW",      "DELAY_DUCK",    "TAPE_RATE",      "TAPE_INTENSITY",  "TAPE_TONE",       "TAPE_WOW",
    "TAPE_AGE",       "TAPE_SPRING",   "HALL_DECAY",     "HALL_PREDELAY",   "HALL_DAMPING",    "HALL_MOD",
    "HALL_WIDTH",     "HALL_LOW_CUT",  "HALL_HIGH_CUT",  "PLATE_DECAY",     "PLATE_PREDELAY",  "PLATE_DIFFUSION",
    "PLATE_DAMPING",  "PLATE_MOD",     "PLATE_WIDTH",    "PLATE_LOW_CUT",   "PLATE_GATE",      "SHIMMER_DECAY",
    "SHIMMER_AMOUNT", "SHIMMER_BLOOM", "SHIMMER_TONE",   "SHIMMER_MOD",     "SHIMMER_LOW_CUT", "SHIMMER_FREEZE",
    "CHORUS_RATE",    "CHORUS_DEPTH",  "CHORUS_WIDTH",   "CHORUS_TONE",     "CHORUS_LOW_CUT",
};

std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(AutomationTargets, TrackAndMasterTargetsMatchTheirTable) {
    for (const Named& t : kTrackAndMaster) {
        SCOPED_TRACE(t.number);
        // An ASSERT ends the whole test, so the rows after a missing name are not checked in that
        // run.
        ASSERT_NE(targetName(t.number), nullptr);
        EXPECT_STREQ(targetName(t.number), t.name);
        const param::Info* row = targetInfo(t.number);
        // PITCH is the one entry of this kind: it has a name and a number but no registry row, so
        // there is nothing further to compare.
        if (!t.key) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->key, t.key);
        if (t.unit) {
            EXPECT_STREQ(row->unit, t.unit);
        }
        // targetOf leads from a row back to its number for Track rows only. Master rows give -1
        // here; their numbers come from busTarget, which needs the Project and the bus.
        if (t.number < kTrackTargetCount) {
            EXPECT_EQ(targetOf(row), t.number);
            EXPECT_EQ(row->scope, param::Scope::TRACK);
        } else {
            EXPECT_EQ(targetOf(row), -1);
            EXPECT_EQ(row->scope, param::Scope::PROJECT);
        }
    }
}

// The engine names the targets it reads by TrackTarget: each name must be the target of that name.
TEST(AutomationTargets, TrackTargetNamesMatchTheTable) {
    // Spelled out by hand, since C++ enumerators carry no names at run time. A wrong number in the
    // enum shows as the name of a different target.
    const struct {
        TrackTarget target;
        const char* name;
    } kNames[] = {
        {TrackTarget::ENGINE1, "ENGINE1"},
        {TrackTarget::ENGINE2, "ENGINE2"},
        {TrackTarget::ENGINE3, "ENGINE3"},
        {TrackTarget::ENGINE4, "ENGINE4"},
        {TrackTarget::CUTOFF, "CUTOFF"},
        {TrackTarget::RESONANCE, "RESONANCE"},
        {TrackTarget::LEVEL, "LEVEL"},
        {TrackTarget::PAN, "PAN"},
        {TrackTarget::SEND_1, "SEND_1"},
        {TrackTarget::SEND_2, "SEND_2"},
        {TrackTarget::FILTER_ENV, "FILTER_ENV"},
        {TrackTarget::PITCH, "PITCH"},
        {TrackTarget::DRIVE, "DRIVE"},
        {TrackTarget::MOD_MIX, "MOD_MIX"},
        {TrackTarget::LFO_DEPTH, "LFO_DEPTH"},
        {TrackTarget::LFO2_DEPTH, "LFO2_DEPTH"},
        {TrackTarget::HIGHPASS, "HIGHPASS"},
        {TrackTarget::DECAY, "DECAY"},
        {TrackTarget::WIDTH, "WIDTH"},
        {TrackTarget::GLIDE, "GLIDE"},
        {TrackTarget::LFO_RATE, "LFO_RATE"},
        {TrackTarget::LFO2_RATE, "LFO2_RATE"},
        {TrackTarget::MOD_RATE, "MOD_RATE"},
        {TrackTarget::MOD_DEPTH, "MOD_DEPTH"},
        {TrackTarget::MOD_FEEDBACK, "MOD_FEEDBACK"},
        {TrackTarget::PITCH_ENV, "PITCH_ENV"},
        {TrackTarget::PITCH_ENV_TIME, "PITCH_ENV_TIME"},
        {TrackTarget::ATTACK, "ATTACK"},
        {TrackTarget::RELEASE, "RELEASE"},
        {TrackTarget::LOWPASS, "LOWPASS"},
        {TrackTarget::NOISE_MIX, "NOISE_MIX"},
        {TrackTarget::CRUSH_BITS, "CRUSH_BITS"},
        {TrackTarget::CRUSH_RATE, "CRUSH_RATE"},
        {TrackTarget::EQ_LOW, "EQ_LOW"},
        {TrackTarget::EQ_MID, "EQ_MID"},
        {TrackTarget::EQ_MID_FREQ, "EQ_MID_FREQ"},
        {TrackTarget::EQ_HIGH, "EQ_HIGH"},
        {TrackTarget::MOD_TONE, "MOD_TONE"},
        {TrackTarget::TRIM, "TRIM"},
        {TrackTarget::MONO_BELOW, "MONO_BELOW"},
        {TrackTarget::DUCK_AMOUNT, "DUCK_AMOUNT"},
        {TrackTarget::DUCK_RELEASE, "DUCK_RELEASE"},
        {TrackTarget::ROOM_SIZE, "ROOM_SIZE"},
        {TrackTarget::ROOM_DECAY, "ROOM_DECAY"},
        {TrackTarget::ROOM_DAMP, "ROOM_DAMP"},
        {TrackTarget::ROOM_MIX, "ROOM_MIX"},
    };
    // Stops the build when the number of Track targets changes without a matching row here.
    static_assert(std::size(kNames) == kTrackTargetCount);
    for (const auto& n : kNames) EXPECT_STREQ(targetName(targetNumber(n.target)), n.name);
}

TEST(AutomationTargets, SendTargetsAreNamedAfterTheirSuffix) {
    // Checked first with ASSERT, because the loop below indexes the table up to 40.
    ASSERT_EQ(std::size(kSuffixes), 41u);
    for (int bus = 0; bus < 2; ++bus) {
        for (int offset = 0; offset < 41; ++offset) {
            // The first send holds 80 to 120 and the second 121 to 161, so offset 40 on the second
            // is 161, CHORUS_LOW_CUT.
            int number = (bus == 0 ? 80 : 121) + offset;
            std::string name = std::string(bus == 0 ? "FX1_" : "FX2_") + kSuffixes[offset];
            SCOPED_TRACE(name);
            ASSERT_NE(targetName(number), nullptr);
            EXPECT_EQ(targetName(number), name);
            const param::Info* row = targetInfo(number);
            ASSERT_NE(row, nullptr);
            // For send targets the key is simply the name in lower case, unlike some Track and
            // master entries.
            EXPECT_EQ(row->key, lower(name));
        }
    }
    // Literal numbers and keys, independent of the arithmetic and the lower-casing used in the
    // loop.
    EXPECT_STREQ(targetInfo(81)->key, "fx1_delay_time");
    EXPECT_STREQ(targetInfo(81)->unit, "beat");
    EXPECT_STREQ(targetInfo(161)->key, "fx2_chorus_low_cut");
}

TEST(AutomationTargets, GapsMacrosAndPerformanceEffects) {
    // The numbers just outside each block: 46 and 63 enclose the gap before the master, 162 and
    // 175 the one before the macros, and 192 follows the last macro.
    for (int gap : {-1, 46, 63, 162, 175, 192, 255}) {
        EXPECT_EQ(targetName(gap), nullptr) << gap;
        EXPECT_EQ(targetInfo(gap), nullptr) << gap;
    }
    // Macro names count from 1 while the numbers start at 176, so 191 is MACRO_16. Macros have no
    // registry row.
    EXPECT_STREQ(targetName(176), "MACRO_1");
    EXPECT_STREQ(targetName(191), "MACRO_16");
    EXPECT_EQ(targetInfo(176), nullptr);
    // The index is the effect's number. LOWPASS is 0 here but 29 among the Track targets, so the
    // two numberings must not be mixed.
    const char* effects[] = {"LOWPASS", "HIGHPASS", "REPEAT",   "TAPE_STOP", "SPIN_BACK", "GATE",
                             "GAIN",    "BOOST_I",  "BOOST_II", "WASHOUT",   "NOISE",     "CRUSH"};
    for (int e = 0; e < 12; ++e) {
        EXPECT_STREQ(performanceEffectName(e), effects[e]);
        // An effect rests at 0, except LOWPASS, which rests at 1, and GAIN, which rests at 0.5.
        EXPECT_FLOAT_EQ(masterBaseline(e), e == 0 ? 1.0f : (e == 6 ? 0.5f : 0.0f)) << e;
    }
    EXPECT_EQ(performanceEffectName(12), nullptr);
    EXPECT_EQ(performanceEffectName(-1), nullptr);
    // Outside the effects the value is 0 and the name null, and a null row has no target, so
    // callers may pass on a failed lookup.
    EXPECT_EQ(masterBaseline(-3), 0);
    EXPECT_EQ(targetOf(nullptr), -1);
}

TEST(AutomationTargets, QueriesFromManyThreadsAgree) {
    std::vector<std::thread> threads;
    // The threads only count mismatches, and the test thread checks the total once they have all
    // ended.
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Spreads the threads over the Track targets: 0, 7, 14, 21, 28, 35, 42 and, wrapped,
            // 3. PITCH at 11 is excluded below because it has no row.
            int t = (i * 7) % 46;
            if (t != 11 && targetInfo(t) == nullptr) ++wrong;
            if (targetOf(targetInfo(12)) != 12) ++wrong;
        });
    // The join has to come before wrong and the vector are destroyed: the threads hold a reference
    // to wrong, and destroying a joinable std::thread terminates the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(AutomationTargets, RenderThreadQueriesDoNotAllocate) {
    auto p = test::newProject();
    targetInfo(0);  // the table is built on first use
    // Opened after the Project and the table exist, so that only the queries in the loop are
    // counted.
    test::AllocationScope scope;
    float sum = 0;
    // Runs from below the first target to beyond the last macro, so the gaps and the paths for
    // unknown numbers are covered as well.
    for (int t = -1; t < 200; ++t) {
        if (const param::Info* row = targetInfo(t)) sum += row->min;
        // The mask keeps the engine control within 0 to 3, also for t = -1, which gives 3.
        sum += targetBaseline(*p, 2, t) + baseline(p->tracks[2], t & 3) + masterBaseline(t);
        if (targetName(t)) sum += 1;
    }
    EXPECT_EQ(scope.count(), 0u);
    // The sum uses the results of the queries, and one NaN or infinity among them would make it
    // fail.
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(AutomationTargets, NamesWithTheProjectUseTheTracksMacros) {
    auto p = test::newProject();
    Track& t = p->tracks[2];
    t.macroCount = 3;
    setName(t.macros[0].name, "SWEEP");
    setName(t.macros[1].name, "AIR");
    setName(t.macros[2].name, "WOBBLE");
    // 178 is the third macro, 178 - 176 = 2 as an index, and it takes the Track's own name while
    // that macro is in use.
    EXPECT_EQ(targetName(*p, 2, 178), "WOBBLE");
    EXPECT_EQ(targetLabel(*p, 2, 178), "WOBBLE");
    // The name WOBBLE is still in the array, but macros at or past macroCount do not count, so the
    // general name returns. The label writes it with a space instead of the underscore.
    t.macroCount = 2;
    EXPECT_EQ(targetName(*p, 2, 178), "MACRO_3");
    EXPECT_EQ(targetLabel(*p, 2, 178), "MACRO 3");
    EXPECT_EQ(targetName(*p, 2, 4), "CUTOFF");
    // For a number in a gap this overload gives an empty string, where the one without a Project
    // gives null.
    EXPECT_EQ(targetName(*p, 2, 50), "");
    // A Track that does not exist has no macros to name, so the general name is used.
    EXPECT_EQ(targetName(*p, 99, 176), "MACRO_1");
}

TEST(AutomationTargets, Labels) {
    auto p = test::newProject();
    p->tracks[1] = defaultTrack(TrackKind::DRUMS);
    setSynthKind(p->tracks[3], SynthKind::FM);
    struct Row {
        int track, target;
        std::string label;
    };
    // The label depends on the Track's engine. Target 1 is RATIO on Track 0 but ENGINE 2 on Drums,
    // and a missing Track gets the same general form. Targets 37 and 24 carry the prefix MOD FX on
    // the FM Track, which sets them apart from the engine's own controls, while 37 stays plain
    // TONE on Tracks 0 and 1.
    const Row rows[] = {
        {0, 1, "RATIO"},      // the engine's own name for its control
        {1, 1, "ENGINE 2"},   // Drums
        {20, 0, "ENGINE 1"},  // no such track
        {0, 8, sendName(*p, 0)},
        {0, 9, sendName(*p, 1)},
        {0, 11, "BEND"},
        {0, 4, "CUTOFF"},
        {0, 37, "TONE"},         // ANALOG has no TONE control
        {3, 37, "MOD FX TONE"},  // FM's first control is TONE
        {3, 24, "MOD FX FEEDBACK"},
        {1, 37, "TONE"},
        {0, 64, "LEVEL"},
        {0, 66, "RELEASE"},
        {0, 65, "COMP"},
        {0, 67, "SATURATE"},
        {0, 74, "1 KHZ"},
        {0, 81, "TIME"},
        {0, 50, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(targetLabel(*p, r.track, r.target), r.label) << r.track << "/" << r.target;
    // busLabel starts from a registry row instead of a number and gives the same texts as the rows
    // above. The result of find is dereferenced directly, so the key must exist.
    EXPECT_EQ(busLabel(*param::find("master_eq_1k")), "1 KHZ");
    EXPECT_EQ(busLabel(*param::find("comp_release")), "RELEASE");
    EXPECT_EQ(busLabel(*param::find("fx1_delay_time")), "TIME");
}

TEST(AutomationTargets, BusesHoldOnlyWhatTheyRun) {
    auto p = test::newProject();
    p->sends[0].type = 0;  // DELAY
    const param::Info* delayTime = param::find("fx1_delay_time");
    ASSERT_NE(delayTime, nullptr);
    // A send holds the rows of the effect it currently runs, and only under its own prefix: the
    // FX1 row is no target of bus 1, even though the parameter exists.
    EXPECT_EQ(busTarget(*p, 0, delayTime), 81);
    EXPECT_EQ(busTarget(*p, 1, delayTime), -1);
    p->sends[0].type = 2;  // HALL
    // Changing the type is enough to drop the delay rows and bring in the hall rows. HALL_DECAY is
    // at offset 14, so its number is 80 + 14 = 94.
    EXPECT_EQ(busTarget(*p, 0, delayTime), -1);
    EXPECT_EQ(busTarget(*p, 0, param::find("fx1_hall_decay")), 94);
    EXPECT_EQ(busTarget(*p, 0, nullptr), -1);

    const param::Info* chain = param::find("fx_chain");
    // The chain setting is numbered with the master targets, at 79, yet it belongs to bus 0 and
    // not to the master bus.
    EXPECT_TRUE(busHolds(*p, 0, *chain));
    EXPECT_FALSE(busHolds(*p, 1, *chain));
    EXPECT_FALSE(busHolds(*p, 2, *chain));
    EXPECT_EQ(busTarget(*p, 0, chain), 79);

    // Held, but without a target number.
    EXPECT_TRUE(busHolds(*p, 0, *param::find("fx1_type")));
    // Being held and being automatable are separate questions: the type belongs to the bus but
    // gives -1 as a target.
    EXPECT_EQ(busTarget(*p, 0, param::find("fx1_type")), -1);
    EXPECT_TRUE(busHolds(*p, 1, *param::find("fx2_return")));
    EXPECT_EQ(busTarget(*p, 1, param::find("fx2_return")), 121);

    // Bus 2 is the master. It holds the equalizer and limiter rows, but not every Project row: bpm
    // is left out. Bus 3 does not exist and holds nothing.
    EXPECT_TRUE(busHolds(*p, 2, *param::find("master_eq_16k")));
    EXPECT_EQ(busTarget(*p, 2, param::find("master_eq_16k")), 78);
    EXPECT_EQ(busTarget(*p, 2, param::find("limiter_ceiling")), 68);
    EXPECT_FALSE(busHolds(*p, 2, *param::find("bpm")));
    EXPECT_FALSE(busHolds(*p, 2, *param::find("cutoff")));  // a Track row
    EXPECT_FALSE(busHolds(*p, 3, *param::find("master")));

    p->sends[1].type = 6;  // OFF
    // With the effect off, neither the delay nor the hall rows belong to the bus.
    EXPECT_FALSE(busHolds(*p, 1, *param::find("fx2_delay_time")));
    EXPECT_FALSE(busHolds(*p, 1, *param::find("fx2_hall_decay")));
    EXPECT_EQ(busName(*p, 1), "II \u00b7 OFF");
    p->sends[1].type = 200;  // reads as OFF
    EXPECT_EQ(busName(*p, 1), "II \u00b7 OFF");
    EXPECT_EQ(busName(*p, 2), "MASTER");
    EXPECT_EQ(busName(*p, 0), "I \u00b7 HALL");
    p->sends[0].type = 0;
    // A bus number below the range is named like bus 0.
    EXPECT_EQ(busName(*p, -4), "I \u00b7 DELAY");
}

TEST(AutomationTargets, RestingValues) {
    auto p = test::newProject();
    Track& t = p->tracks[0];
    // Three of the four values are outside 0 to 1 or not a number. Resting values are clamped, so
    // 1.7 reads as 1 and -0.2 as 0, and NaN reads as 0 instead of spreading into the engine's
    // arithmetic.
    t.engineParams = {1.7f, -0.2f, std::numeric_limits<float>::quiet_NaN(), 0.25f};
    EXPECT_EQ(baseline(t, 0), 1);
    EXPECT_EQ(baseline(t, 1), 0);
    EXPECT_EQ(baseline(t, 2), 0);
    EXPECT_EQ(baseline(t, 3), 0.25f);
    // There are four engine controls, so index 4 is out of range and rests at 0.
    EXPECT_EQ(baseline(t, 4), 0);
    EXPECT_EQ(targetBaseline(*p, 0, 0), 1);
    EXPECT_EQ(targetBaseline(*p, 0, 1), 0);
    EXPECT_EQ(targetBaseline(*p, 0, 3), 0.25f);
    // PITCH has no registry row to take a value from. It rests at the middle, 0.5, provided that
    // the Track exists.
    EXPECT_EQ(targetBaseline(*p, 0, 11), 0.5f);
    EXPECT_EQ(targetBaseline(*p, 16, 11), 0);
    EXPECT_EQ(targetBaseline(*p, 0, 176), 0);
    EXPECT_EQ(targetBaseline(*p, 0, 50), 0);

    const param::Info* cutoff = param::find("cutoff");
    t.cutoff = 1234;
    // The expected value comes from toNormalized, so the test does not depend on the row's range
    // or curve.
    EXPECT_FLOAT_EQ(targetBaseline(*p, 0, 4), param::toNormalized(*cutoff, 1234));
    p->master = 0.4f;
    // A master target reads the Project's own field, whichever Track is passed.
    EXPECT_FLOAT_EQ(targetBaseline(*p, 5, 64), param::toNormalized(*param::find("master"), 0.4f));
    // Band 4 is the fifth one, and 69 + 4 = 73 is the 500 Hz target.
    p->eq[4] = 6;
    EXPECT_FLOAT_EQ(targetBaseline(*p, 0, 73), param::toNormalized(*param::find("master_eq_500"), 6));
    for (int target = -2; target < 200; ++target) {
        float v = targetBaseline(*p, 3, target);
        // Written as two comparisons that must both hold, so NaN fails too.
        EXPECT_TRUE(v >= 0 && v <= 1) << target;
    }
}

}  // namespace targets_test
}  // namespace kelvo
