// The parameter registry: the table's shape, lookups, conversions, display text and the
// getters and setters of every row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/meanings.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/sendfx_names.h"
#include "support/alloc_counter.h"

namespace kelvo::param {
namespace registry_test {

// Tests the parameter registry from the table down to the stored bytes. The first tests fix the
// shape, order and identity of the rows and the lookups by key, id and index, including lookups
// made before main. Then come the conversion between values and knob positions, the range check,
// the display texts and the option labels. The access tests finally write through the setters into
// a Project and compare its memory, so a row that reaches a wrong or a second field is noticed.
// Listed cases pin exact values, while loops over the table pick up new rows by themselves.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Gives a reference to the table's own row. An unknown key throws and ends the test with the key
// in the message, where a null pointer would crash it.
const Info& row(const char* key) {
    const Info* r = find(key);
    if (r == nullptr) throw std::runtime_error(std::string("no row ") + key);
    return *r;
}

// The std::string returned is a copy made before the local buffer goes away. Without a Project,
// rows that could show Track names use their fixed labels.
std::string text(const char* key, float value, const Project* project = nullptr, int track = 0) {
    char buffer[64];
    format(row(key), value, buffer, sizeof buffer, project, track);
    return buffer;
}

// Gives how many places one row addresses: 1 for the song, 16 for a Track row, and 16 × 8 = 128
// for a Pad row.
int slotsOf(const Info& r) {
    return r.scope == Scope::PROJECT ? 1 : r.scope == Scope::TRACK ? kMaxTracks : kMaxTracks * kPadCount;
}

// The table is grouped by scope: rows 0 to 129 belong to the song, 130 to 242 to a Track and 243
// to 263 to a Pad. Other tests rely on this order, such as the loop that starts at
// kProjectRowCount. A new row has to go into its own group, and the numbers here move with it.
TEST(RegistryTable, RowCountsByScopeAndOrder) {
    ASSERT_EQ(count(), 264);
    int counts[3] = {};
    for (int i = 0; i < count(); ++i) {
        const Info& r = info(i);
        // Uses the scope as an index, which needs its three values to be 0, 1 and 2.
        ++counts[static_cast<int>(r.scope)];
        Scope want = i < 130 ? Scope::PROJECT : i < 243 ? Scope::TRACK : Scope::PAD;
        EXPECT_EQ(r.scope, want) << r.key;
    }
    EXPECT_EQ(counts[0], 130);
    EXPECT_EQ(counts[1], 113);
    EXPECT_EQ(counts[2], 21);
}

TEST(RegistryTable, KeysAndIdsUniqueAndFoundAgain) {
    std::set<std::string> keys;
    std::set<int> ids;
    for (int i = 0; i < count(); ++i) {
        const Info& r = info(i);
        // insert reports false when the key is already in the set, so the second of two equal rows
        // fails and is named.
        EXPECT_TRUE(keys.insert(r.key).second) << r.key;
        EXPECT_TRUE(ids.insert(r.id).second) << r.id;
        // Compares addresses: both lookups have to lead to the row in the table itself, not to a
        // copy or to another row with equal content.
        EXPECT_EQ(find(r.key), &r);
        EXPECT_EQ(find(r.id), &r);
        EXPECT_GE(r.id, 1);
        // 264 rows share the ids 1 to 553, so gaps are normal and an id can't be used as an index.
        // A row with an id above 553 needs this limit raised.
        EXPECT_LE(r.id, 553);
    }
}

TEST(RegistryTable, RowInvariants) {
    for (int i = 0; i < count(); ++i) {
        const Info& r = info(i);
        SCOPED_TRACE(r.key);
        EXPECT_NE(r.get, nullptr);
        EXPECT_NE(r.set, nullptr);
        // fieldPtr takes a Track, which a song row doesn't have, so the pointer is null for
        // exactly those rows. Callers have to look at the scope or the pointer before calling it.
        EXPECT_EQ(r.fieldPtr == nullptr, r.scope == Scope::PROJECT);
        EXPECT_EQ(r.applies == Applies::PADS, r.scope == Scope::PAD);
        if (r.scope == Scope::PROJECT) {
            EXPECT_EQ(r.applies, Applies::ANY);
        }
        EXPECT_LT(r.min, r.max);
        if (r.curve == Curve::OPTIONS) {
            // Stops here when the list is missing, because the loop below reads from it.
            ASSERT_NE(r.options, nullptr);
            EXPECT_EQ(r.min, 0);
            // The value of an options row is the index into its list, so it starts at 0 and the
            // list has one entry more than the maximum: fx1_type goes up to 6 and has 7 names.
            EXPECT_EQ(r.optionCount, r.max + 1);
            for (int o = 0; o < r.optionCount; ++o) {
                ASSERT_NE(r.options[o], nullptr);
                EXPECT_GT(std::strlen(r.options[o]), 0u);
            }
        } else {
            EXPECT_EQ(r.options, nullptr);
            EXPECT_EQ(r.optionCount, 0);
        }
        // The last entry is the multiplication sign in UTF-8, used by the speed row. A row with a
        // new unit has to be added to this set.
        static const std::set<std::string> units = {"", "%", "Hz", "s", "dB", "st", "ct", "beat", "note", "\xC3\x97"};
        EXPECT_TRUE(units.count(r.unit)) << r.unit;
        // The mix flag belongs to exactly these nine rows, so a new mix row has to be entered here
        // as well as in the table.
        bool mixRow = std::set<std::string>{"mute",   "solo",        "level",        "pan",        "send_1",
                                            "send_2", "duck_amount", "duck_release", "duck_source"}
                          .count(r.key) > 0;
        EXPECT_EQ(r.mix, mixRow);
    }
}

// One expected row, written out by hand so that a slip in the table has something independent to
// be compared with. floatField says whether fieldPtr gives an address; it is checked for Track and
// Pad rows only. It does not follow from the curve: transpose is a whole-number row stored in a
// float.
struct RowCase {
    const char* key;
    int id;
    const char* label;
    const char* group;
    const char* unit;
    Scope scope;
    Curve curve;
    Applies applies;
    float min, max;
    int optionCount;
    bool floatField;
    float fresh;  // the value a new Project holds (track and Pad 0)
};

TEST(RegistryTable, RowsAsListed) {
    using enum Scope;
    using enum Curve;
    using enum Applies;
    // A selection from the groups and curves, including the first and last rows of several groups.
    // Changing an id, range or default on purpose means changing it here too.
    const RowCase cases[] = {
        {"bpm", 1, "BPM", "TRANSPORT", "", PROJECT, LINEAR, ANY, 40, 240, 0, true, 120},
        {"swing", 2, "SWING", "TRANSPORT", "%", PROJECT, LINEAR, ANY, 0.5f, 0.75f, 0, true, 0.5f},
        {"track_count", 45, "TRACKS", "TRANSPORT", "", PROJECT, INTEGER, ANY, 1, 16, 0, false, 16},
        {"fx_chain", 22, "INTO II", "SEND FX", "%", PROJECT, LINEAR, ANY, 0, 1, 0, true, 0},
        {"fx1_type", 400, "TYPE", "SEND FX", "", PROJECT, OPTIONS, ANY, 0, 6, 7, false, 0},
        {"fx2_type", 500, "TYPE", "SEND FX", "", PROJECT, OPTIONS, ANY, 0, 6, 7, false, 2},
        {"fx1_delay_time", 404, "TIME", "DELAY", "beat", PROJECT, LINEAR, ANY, 0.0625f, 2, 0, true, 0.5f},
        {"fx1_delay_sync", 403, "SYNC", "DELAY", "", PROJECT, OPTIONS, ANY, 0, 15, 16, false, 7},
        {"fx1_tape_rate", 430, "RATE", "TAPE ECHO", "", PROJECT, LOG, ANY, 0.5f, 2, 0, true, 1},
        {"fx1_plate_diffusion", 439, "DIFFUSION", "PLATE", "", PROJECT, LINEAR, ANY, 0.3f, 0.8f, 0, true, 0.625f},
        {"fx2_shimmer_freeze", 553, "FREEZE", "SHIMMER", "%", PROJECT, LINEAR, ANY, 0, 1, 0, true, 0},
        {"fx2_chorus_low_cut", 526, "LOW CUT", "CHORUS", "Hz", PROJECT, LOG, ANY, 20, 1000, 0, true, 150},
        {"master_eq_31", 46, "31 Hz", "MASTER EQ", "dB", PROJECT, LINEAR, ANY, -12, 12, 0, true, 0},
        {"master_eq_16k", 55, "16 kHz", "MASTER EQ", "dB", PROJECT, LINEAR, ANY, -12, 12, 0, true, 0},
        {"comp_release", 29, "COMP RELEASE", "MASTER", "s", PROJECT, LOG, ANY, 0.02f, 1.5f, 0, true, 0.2f},
        {"key_root", 56, "KEY", "TRANSPORT", "", PROJECT, OPTIONS, ANY, 0, 13, 14, false, 0},
        {"key_scale", 57, "SCALE", "TRANSPORT", "", PROJECT, OPTIONS, ANY, 0, 10, 11, false, 1},
        {"track_kind", 214, "KIND", "TRACK", "", TRACK, OPTIONS, ANY, 0, 1, 2, false, 0},
        {"engine", 100, "ENGINE", "ENGINE", "", TRACK, OPTIONS, MELODIC, 0, 10, 11, false, 0},
        {"engine4", 104, "ENGINE 4", "ENGINE", "%", TRACK, LINEAR, MELODIC, 0, 1, 0, true, 0.5f},
        {"mute", 107, "MUTE", "MIX", "", TRACK, INTEGER, ANY, 0, 1, 0, false, 0},
        {"level", 109, "LEVEL", "MIX", "%", TRACK, LINEAR, ANY, 0, 1, 0, true, 0.7f},
        {"send_2", 112, "SEND II", "MIX", "%", TRACK, LINEAR, ANY, 0, 1, 0, true, 0.16f},
        {"cutoff", 114, "CUTOFF", "FILTER", "Hz", TRACK, LOG, MELODIC, 20, 20000, 0, true, 3000},
        {"glide", 128, "GLIDE", "VOICE", "s", TRACK, LINEAR, MELODIC, 0, 5, 0, true, 0},
        {"polyphony", 140, "POLYPHONY", "VOICE", "", TRACK, INTEGER, MELODIC, 1, 8, 0, false, 4},
        {"transpose", 144, "TRANSPOSE", "PITCH", "st", TRACK, INTEGER, MELODIC, -48, 48, 0, true, 0},
        {"velocity_amp", 150, "VEL > AMP", "VOICE", "%", TRACK, LINEAR, MELODIC, 0, 1, 0, true, 1},
        {"highpass", 156, "HIGH PASS", "MIX", "Hz", TRACK, LOG, ANY, 20, 4000, 0, true, 20},
        {"mod_feedback", 183, "FEEDBACK", "MOD FX", "", TRACK, LINEAR, ANY, -0.95f, 0.95f, 0, true, 0},
        {"visual", 239, "VISUAL", "VISUAL", "", TRACK, OPTIONS, MELODIC, 0, 17, 18, false, 0},
        {"duck_source", 189, "DUCK SOURCE", "DUCK", "", TRACK, OPTIONS, ANY, 0, 143, 144, false, 1},
        {"drawbar_3", 193, "5 1/3'", "DRAWBARS", "%", TRACK, LINEAR, MELODIC, 0, 1, 0, true, 0},
        {"drawbar_8", 198, "1 1/3'", "DRAWBARS", "%", TRACK, LINEAR, MELODIC, 0, 1, 0, true, 0},
        {"lowpass", 208, "LOW PASS", "INSERT", "Hz", TRACK, LOG, ANY, 200, 20000, 0, true, 20000},
        {"sample_root", 216, "ROOT", "SAMPLE", "note", TRACK, INTEGER, MELODIC, 0, 127, 0, false, 60},
        {"sample_speed", 234, "SPEED", "SAMPLE", "\xC3\x97", TRACK, LOG, MELODIC, 0.25f, 4, 0, true, 1},
        {"sample_lofi", 218, "LOFI", "SAMPLE", "%", TRACK, LINEAR, MELODIC, 0, 1, 0, true, 0},
        {"pad_pitch", 300, "PITCH", "PAD", "st", PAD, LINEAR, PADS, -24, 24, 0, true, 0},
        {"pad_model", 304, "MODEL", "PAD", "", PAD, OPTIONS, PADS, 0, 12, 13, false, 0},
        {"pad_choke", 305, "CHOKE", "PAD", "", PAD, OPTIONS, PADS, 0, 4, 5, false, 0},
        {"pad_note", 312, "NOTE", "PAD", "", PAD, INTEGER, PADS, -1, 127, 0, true, -1},
        {"pad_drop_time", 320, "DROP TIME", "PAD", "s", PAD, LOG, PADS, 0.003f, 0.5f, 0, true, 0.03f},
    };
    auto project = std::make_unique<Project>();
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.key);
        const Info* r = find(c.key);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->id, c.id);
        EXPECT_STREQ(r->label, c.label);
        EXPECT_STREQ(r->group, c.group);
        EXPECT_STREQ(r->unit, c.unit);
        EXPECT_EQ(r->scope, c.scope);
        EXPECT_EQ(r->curve, c.curve);
        EXPECT_EQ(r->applies, c.applies);
        EXPECT_EQ(r->min, c.min);
        EXPECT_EQ(r->max, c.max);
        EXPECT_EQ(r->optionCount, c.optionCount);
        // Read through the row's own getter from an untouched Project, so the default and the
        // getter are checked together.
        EXPECT_EQ(r->get(*project, 0, 0), c.fresh);
        if (r->fieldPtr != nullptr) {
            EXPECT_EQ(r->fieldPtr(project->tracks[0], 0) != nullptr, c.floatField);
        }
    }
}

TEST(RegistryTable, FindEdges) {
    // The key has to match in full and in case: one character less or more finds nothing, and null
    // or empty text is answered with null.
    EXPECT_EQ(find("CUTOFF"), nullptr);
    EXPECT_EQ(find(""), nullptr);
    EXPECT_EQ(find(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(find("cutof"), nullptr);
    EXPECT_EQ(find("cutoff_"), nullptr);
    ASSERT_NE(find("cutoff"), nullptr);
    EXPECT_EQ(find("cutoff")->id, 114);
    // The braces select the lookup by id. A bare 0 could also be taken as a null key pointer.
    EXPECT_EQ(find(std::uint16_t{0}), nullptr);
    EXPECT_EQ(find(std::uint16_t{999}), nullptr);
    // One past the highest id, the place where an index sized by that id would be overrun.
    EXPECT_EQ(find(std::uint16_t{554}), nullptr);
    EXPECT_STREQ(find(std::uint16_t{100})->key, "engine");
    EXPECT_STREQ(find(std::uint16_t{239})->key, "visual");
    EXPECT_STREQ(find(std::uint16_t{553})->key, "fx2_shimmer_freeze");
    // Reaching a row by index behaves differently from find: an index outside the table gives the
    // first or last row instead of null. masterEq holds its band to the ten rows in the same way.
    EXPECT_STREQ(info(-3).key, "bpm");
    EXPECT_STREQ(info(1000).key, "pad_drop_time");
    EXPECT_STREQ(masterEq(-1).key, "master_eq_31");
    EXPECT_STREQ(masterEq(12).key, "master_eq_16k");
    // The ten bands have consecutive ids from 46 to 55.
    for (int band = 0; band < 10; ++band) EXPECT_EQ(masterEq(band).id, 46 + band);
}

// Looked up while this file's globals are initialised, before main: the rows and indexes are
// constants, so no other file's initialisation has to run first.
const Info* const kFoundBeforeMain = find("fx2_type");
const Info* const kFoundByIdBeforeMain = find(std::uint16_t{239});

// The lookups have already run when the test starts; what is left is to look at their results. The
// null checks stop the test before the pointers are used.
TEST(RegistryTable, AvailableDuringStaticInitialisation) {
    ASSERT_NE(kFoundBeforeMain, nullptr);
    EXPECT_EQ(kFoundBeforeMain->id, 500);
    ASSERT_NE(kFoundByIdBeforeMain, nullptr);
    EXPECT_STREQ(kFoundByIdBeforeMain->key, "visual");
}

// Counts the allocations made while the scope object lives. find is called directly, with no
// std::string in between that could add its own.
TEST(RegistryTable, LookupsDoNotAllocate) {
    kelvo::test::AllocationScope scope;
    const Info* a = find("fx2_shimmer_low_cut");
    const Info* b = find(std::uint16_t{114});
    // 632.46 is the geometric mean of 20 and 20000, so on the logarithmic cutoff row it lies at
    // the middle of the knob.
    float t = toNormalized(*b, 632.46f);
    EXPECT_EQ(scope.count(), 0);
    EXPECT_NE(a, nullptr);
    EXPECT_NEAR(t, 0.5f, 1e-4);
}

TEST(RegistryTable, BusTwoRowsRepeatBusOne) {
    // Rows 5 to 58 are the 54 rows of bus I, and the same 54 follow for bus II at 59 to 112. A row
    // added to one bus has to be added to the other at the same place, and both 58 and 54 change.
    for (int i = 5; i <= 58; ++i) {
        const Info& one = info(i);
        const Info& two = info(i + 54);
        SCOPED_TRACE(one.key);
        // Skips the four characters of "fx1_" and puts the other prefix in front.
        EXPECT_EQ(std::string(two.key), "fx2_" + std::string(one.key + 4));
        EXPECT_EQ(std::string(one.key).substr(0, 4), "fx1_");
        EXPECT_EQ(two.id, one.id + 100);
        EXPECT_STREQ(two.label, one.label);
        EXPECT_STREQ(two.group, one.group);
        EXPECT_STREQ(two.unit, one.unit);
        EXPECT_EQ(two.curve, one.curve);
        EXPECT_EQ(two.min, one.min);
        EXPECT_EQ(two.max, one.max);
        // Both rows have to point to the very same list, so the names of the two buses can't drift
        // apart.
        EXPECT_EQ(two.options, one.options);
        EXPECT_EQ(two.optionCount, one.optionCount);
        // Each reaches its own bus: writing bus II leaves bus I alone.
        auto p = std::make_unique<Project>();
        float before = one.get(*p, 0, 0);
        float v = fromNormalized(one, 0.3f) == before ? fromNormalized(one, 0.7f) : fromNormalized(one, 0.3f);
        two.set(*p, 0, 0, v);
        EXPECT_EQ(two.get(*p, 0, 0), v);
        EXPECT_EQ(one.get(*p, 0, 0), before);
    }
}

TEST(RegistryTable, PresetRowsComeFromTheSendEffects) {
    const struct {
        const char* suffix;
        FxType type;
        int max;
    } cases[] = {{"delay_preset", FxType::DELAY, 6},     {"tape_preset", FxType::TAPE_ECHO, 5},
                 {"hall_preset", FxType::HALL, 5},       {"plate_preset", FxType::PLATE, 5},
                 {"shimmer_preset", FxType::SHIMMER, 5}, {"chorus_preset", FxType::CHORUS, 4}};
    for (const auto& c : cases) {
        for (int bus = 0; bus < 2; ++bus) {
            const Info& r = row(sendfx::key(bus, c.suffix).c_str());
            EXPECT_EQ(r.max, c.max) << r.key;
            // Compares pointers: the row has to use the effect's own list of names, so a preset
            // added there reaches the registry without a second copy.
            EXPECT_EQ(r.options, sendfx::presetNames(c.type));
            EXPECT_EQ(r.optionCount, sendfx::presetCount(c.type));
        }
    }
    EXPECT_STREQ(optionLabel(row("fx1_hall_preset"), 5, nullptr, 0), "CATHEDRAL");
    EXPECT_STREQ(optionLabel(row("fx2_type"), 1, nullptr, 0), "TAPE ECHO");
}

TEST(RegistryTable, DuckSourceOptionsAreTheFixedLabels) {
    const Info& r = row("duck_source");
    EXPECT_STREQ(r.options[0], "DRUMS");
    EXPECT_STREQ(r.options[9], "BASS");
    EXPECT_STREQ(r.options[10], "BASS PAD 1");
    EXPECT_STREQ(r.options[19], "SYNTH A PAD 1");
    EXPECT_STREQ(r.options[143], "SYNTH N PAD 8");
    // Index s is Track s / 9, and the remainder is 0 for the whole Track or the Pad's number. For
    // example 19 = 2 × 9 + 1 gives SYNTH A PAD 1, and 143 is the last Pad of the last Track.
    for (int s = 0; s < 144; ++s) {
        std::string want = starterTrackName(s / 9);
        if (s % 9 != 0) want += " PAD " + std::to_string(s % 9);
        // The right side is a std::string, so this compares characters and not addresses.
        EXPECT_EQ(r.options[s], want);
    }
}

TEST(RegistryNormalize, Cases) {
    const Info& cutoff = row("cutoff");
    EXPECT_FLOAT_EQ(toNormalized(cutoff, 20), 0);
    EXPECT_FLOAT_EQ(toNormalized(cutoff, 20000), 1);
    // A logarithmic row gives equal ratios equal travel: 632.46 / 20 is about 31.6, the square
    // root of the whole ratio of 1000, which makes 0.5.
    EXPECT_NEAR(toNormalized(cutoff, 632.46f), 0.5f, 1e-5);
    EXPECT_EQ(toNormalized(cutoff, 5), 0);
    EXPECT_EQ(toNormalized(cutoff, 1e9f), 1);
    EXPECT_EQ(toNormalized(cutoff, kNaN), 0);
    // Infinity is handled as an invalid number and gives 0, although a huge finite value such as
    // 1e9 is held to the maximum and gives 1.
    EXPECT_EQ(toNormalized(cutoff, kInf), 0);
    EXPECT_FLOAT_EQ(toNormalized(row("pan"), 0), 0.5f);

    const Info& transpose = row("transpose");
    EXPECT_EQ(fromNormalized(transpose, 0.5f), 0);
    // The value is rounded to a whole semitone: -48 + 0.26 × 96 = -23.04 becomes -23.
    EXPECT_EQ(fromNormalized(transpose, 0.26f), -23);
    for (int i = 0; i < count(); ++i) {
        const Info& r = info(i);
        // A position that is not a finite number falls to the row's minimum, while finite ones
        // outside 0 to 1 are held to the nearer end. The exact comparison means that the ends must
        // not suffer rounding, even on logarithmic rows.
        EXPECT_EQ(fromNormalized(r, kNaN), r.min) << r.key;
        EXPECT_EQ(fromNormalized(r, -kInf), r.min) << r.key;
        EXPECT_EQ(fromNormalized(r, -0.5f), r.min) << r.key;
        EXPECT_EQ(fromNormalized(r, 7), r.max) << r.key;
        // The speed row has its own conversion, so this expectation is not applied to it.
        if (!isSpeed(r)) {
            EXPECT_EQ(fromNormalized(r, kInf), r.min) << r.key;
        }
    }

    const Info& speed = row("sample_speed");
    EXPECT_TRUE(isSpeed(speed));
    EXPECT_FALSE(isSpeed(cutoff));
    // The speed runs from 0.25 to 4 as 2^(4t - 2), which puts normal speed exactly at the centre,
    // 2 at three quarters and 0.25 and 4 at the ends.
    EXPECT_EQ(fromNormalized(speed, 0.5f), 1);
    EXPECT_EQ(fromNormalized(speed, 0), 0.25f);
    EXPECT_EQ(fromNormalized(speed, 1), 4);
    EXPECT_EQ(fromNormalized(speed, 0.75f), 2);
    EXPECT_EQ(fromNormalized(speed, 0.6f), 1.32f);  // 2^0.4 = 1.3195 to hundredths
    EXPECT_EQ(toNormalized(speed, 1), 0.5f);
    EXPECT_EQ(toNormalized(speed, 0.2f), 0);
    EXPECT_EQ(toNormalized(speed, 4), 1);
}

// Every curve: a knob position survives the trip to a value and back; whole rows keep every
// whole value.
TEST(RegistryNormalize, RoundTripsPerCurve) {
    for (int i = 0; i < count(); ++i) {
        const Info& r = info(i);
        SCOPED_TRACE(r.key);
        if (r.curve == Curve::INTEGER || r.curve == Curve::OPTIONS) {
            // Goes through each whole value of the row. The comparison is exact, because an option
            // that came back as its neighbour would change the setting just by being shown on a
            // knob.
            for (float v = r.min; v <= r.max; v += 1) {
                EXPECT_EQ(fromNormalized(r, toNormalized(r, v)), v);
                EXPECT_TRUE(inRange(r, v));
            }
        } else if (isSpeed(r)) {
            for (float t = 0; t <= 1.0f; t += 0.05f) {
                float v = fromNormalized(r, t);
                // A position doesn't survive exactly here, since the speed is rounded to
                // hundredths. The rounded value, however, has to be stable and come back
                // unchanged.
                EXPECT_EQ(fromNormalized(r, toNormalized(r, v)), v);
                // Rounding weighs most at the slow end: half a hundredth at 0.25 is 2 %, which
                // shifts the position by about 0.007, still within 0.01.
                EXPECT_NEAR(toNormalized(r, v), t, 0.01);
            }
        } else {
            // Adding 0.05 again and again gathers rounding errors, so the last step may miss 1.
            // The exact ends are covered by the cases above.
            for (float t = 0; t <= 1.0f; t += 0.05f) {
                float v = fromNormalized(r, t);
                EXPECT_TRUE(inRange(r, v));
                // Logarithmic rows get the wider tolerance, because going through a logarithm and
                // a power loses more digits than scaling.
                EXPECT_NEAR(toNormalized(r, v), t, r.curve == Curve::LOG ? 2e-5 : 1e-6);
            }
        }
    }
}

TEST(RegistryNormalize, InRange) {
    const Info& polyphony = row("polyphony");
    // On a whole-number row a value between two steps is out of range even when it lies between
    // minimum and maximum; the same goes for option 1.5 below.
    EXPECT_FALSE(inRange(polyphony, 2.5f));
    EXPECT_TRUE(inRange(polyphony, 2));
    EXPECT_FALSE(inRange(polyphony, 9));
    EXPECT_FALSE(inRange(polyphony, 0));
    // Non-finite values are refused. This matters because the float setters store what they are
    // given, NaN included.
    EXPECT_FALSE(inRange(row("cutoff"), kInf));
    EXPECT_FALSE(inRange(row("cutoff"), kNaN));
    EXPECT_TRUE(inRange(row("cutoff"), 20));
    EXPECT_TRUE(inRange(row("cutoff"), 20000));
    EXPECT_TRUE(inRange(row("cutoff"), 1234.5f));
    EXPECT_FALSE(inRange(row("filter_type"), 1.5f));
    // -1 is a regular value of this row, whose range runs from -1 to 127.
    EXPECT_TRUE(inRange(row("pad_note"), -1));
}

// The number is shaped by the row as well as its size. Frequencies change to kHz at 1000, decided
// before rounding, so 999.6 reads "1000 Hz". Short times are shown in ms and those from one second
// in s. The master bands carry a sign and one decimal, whereas eq_low shows two decimals without a
// plus. A small negative that rounds to zero loses its minus sign.
TEST(RegistryFormat, Texts) {
    // The table also holds values no knob would give. Notes and speeds outside the range are held
    // to it, so note 300 reads as 127, "G9". NaN reads as note 0, as the first option, or as
    // normal speed. Note names follow from the number: 60 / 12 - 1 = 4 gives "C4".
    const struct {
        const char* key;
        float value;
        const char* text;
    } cases[] = {
        {"cutoff", 1500, "1.50 kHz"},
        {"cutoff", 999.6f, "1000 Hz"},
        {"cutoff", 20, "20 Hz"},
        {"lfo_rate", 0.25f, "0.25 Hz"},
        {"lfo_rate", 2.5f, "2.5 Hz"},
        {"lfo_rate", 1, "1 Hz"},
        {"lfo_rate", 9.999f, "10 Hz"},
        {"lfo_rate", 12.4f, "12 Hz"},
        {"lfo2_rate", 0.01f, "0.01 Hz"},
        {"fx1_chorus_rate", 0.02f, "0.02 Hz"},
        {"mod_rate", 7.25f, "7.25 Hz"},
        {"attack", 0.25f, "250 ms"},
        {"attack", 1, "1.00 s"},
        {"release", 2.5f, "2.50 s"},
        {"level", 0.8f, "80 %"},
        {"master_eq_1k", -0.04f, "0.0 dB"},
        {"master_eq_1k", 3.04f, "+3.0 dB"},
        {"master_eq_31", -3.06f, "-3.1 dB"},
        {"osc_b_shape", -0.2f, "MIRROR A"},
        {"osc_b_shape", 0.5f, "50 %"},
        {"sample_root", 60, "C4"},
        {"sample_root", 0, "C-1"},
        {"sample_root", 61.4f, "C#4"},
        {"sample_root", 300, "G9"},
        {"sample_root", kNaN, "C-1"},
        {"sample_speed", 1.001f, "1\xC3\x97"},
        {"sample_speed", 2, "2.00\xC3\x97"},
        {"sample_speed", 0.1f, "0.25\xC3\x97"},
        {"sample_speed", 9, "4.00\xC3\x97"},
        {"sample_speed", kNaN, "1\xC3\x97"},
        {"sample_speed", -kInf, "1\xC3\x97"},
        {"bpm", 120, "120.00"},
        {"fine", -12, "-12.00 ct"},
        {"eq_low", 3, "3.00 dB"},
        {"fx1_delay_time", 0.5f, "0.50 beat"},
        {"pad_pitch", -7, "-7.00 st"},
        {"filter_type", 7, "NOTCH"},
        {"filter_type", -2, "LADDER"},
        {"filter_type", 2.5f, "BANDPASS"},
        {"filter_type", kNaN, "LADDER"},
        {"key_root", 3, "C#"},
        {"duck_source", 10, "BASS PAD 1"},
        {"transpose", 7, "7 st"},
        {"transpose", -0.2f, "0 st"},
        {"track_count", 8, "8"},
        {"pad_note", -1, "-1"},
        {"mute", 1, "1"},
    };
    // No Project is passed, so duck_source 10 reads with its fixed label instead of a Track's
    // name.
    for (const auto& c : cases) EXPECT_EQ(text(c.key, c.value), c.text) << c.key << " " << c.value;
}

TEST(RegistryFormat, BufferLimitsAndProjectNames) {
    char buffer[8];
    // The filler shows which bytes format has written and which it has left alone.
    std::memset(buffer, 'x', sizeof buffer);
    // The size includes the terminating zero: 4 leaves room for "1.5", and the byte after it must
    // keep its filler.
    format(row("cutoff"), 1500, buffer, 4, nullptr, 0);
    EXPECT_STREQ(buffer, "1.5");
    EXPECT_EQ(buffer[4], 'x');
    // A size of 1 leaves room for the terminator alone, and a size of 0 must leave the buffer
    // untouched.
    format(row("cutoff"), 1500, buffer, 1, nullptr, 0);
    EXPECT_STREQ(buffer, "");
    std::memset(buffer, 'x', sizeof buffer);
    format(row("cutoff"), 1500, buffer, 0, nullptr, 0);
    EXPECT_EQ(buffer[0], 'x');
    // There is nothing to compare; the case passes when a null buffer with a nonzero size is not
    // written to.
    format(row("cutoff"), 1500, nullptr, 8, nullptr, 0);

    auto p = std::make_unique<Project>();
    setName(p->tracks[1].name, "Low end");
    // The value is rounded to the nearest source: 9.4 is the second Track, 9.6 its first Pad. With
    // a Project the text comes from duckSourceName and follows a renamed Track.
    EXPECT_EQ(text("duck_source", 9.4f, p.get()), duckSourceName(*p, 9));
    EXPECT_EQ(text("duck_source", 9.6f, p.get()), duckSourceName(*p, 10));
    EXPECT_EQ(text("duck_source", 9, p.get()), "LOW END");
    // NaN reads as source 0 and a huge value as the last one, 143, so the index stays within the
    // list.
    EXPECT_EQ(text("duck_source", kNaN, p.get()), duckSourceName(*p, 0));
    EXPECT_EQ(text("duck_source", 1e30f, p.get()), duckSourceName(*p, 143));

    // Huge values print whole, with no overflowing integer conversion on the way.
    EXPECT_EQ(text("polyphony", 1e12f), "999999995904");
}

TEST(RegistryOptions, Labels) {
    auto p = std::make_unique<Project>();
    // Sets up a melodic Track on ANALOG, a drums Track and a Track on FM, so that the same option
    // can be read against different engines.
    p->tracks[2].kind = 0;
    p->tracks[2].engine = static_cast<std::uint8_t>(SynthKind::ANALOG);
    p->tracks[3].kind = 1;
    p->tracks[4].engine = static_cast<std::uint8_t>(SynthKind::FM);
    const Info& lfo = row("lfo_target");
    // Options 4 to 7 of this row stand for the four Engine parameters and are shown under the name
    // the Track's engine gives them: 4 is the first parameter, "SHAPE" on ANALOG, and 7 the
    // fourth, "FEEDBACK" on FM.
    EXPECT_STREQ(optionLabel(lfo, 4, p.get(), 2), engineParamName(SynthKind::ANALOG, 0));
    EXPECT_STREQ(optionLabel(lfo, 4, p.get(), 2), "SHAPE");
    EXPECT_STREQ(optionLabel(row("lfo2_target"), 7, p.get(), 4), "FEEDBACK");
    EXPECT_STREQ(optionLabel(row("timbre_target"), 1, p.get(), 4), "RATIO");
    // The neutral label is used when there is no engine to ask: on a drums Track, without a
    // Project, or for a Track index outside 0 to 15.
    EXPECT_STREQ(optionLabel(lfo, 4, p.get(), 3), "ENGINE 1");
    EXPECT_STREQ(optionLabel(lfo, 4, nullptr, 2), "ENGINE 1");
    EXPECT_STREQ(optionLabel(lfo, 4, p.get(), 16), "ENGINE 1");
    EXPECT_STREQ(optionLabel(lfo, 4, p.get(), -1), "ENGINE 1");
    EXPECT_STREQ(optionLabel(lfo, 0, p.get(), 2), "CUTOFF");
    EXPECT_STREQ(optionLabel(lfo, 8, p.get(), 2), "RESONANCE");
    // An option outside the list, or a row without a list, gives an empty text and not null, so
    // the result can be printed without a check.
    EXPECT_STREQ(optionLabel(lfo, 9, p.get(), 2), "");
    EXPECT_STREQ(optionLabel(lfo, -1, p.get(), 2), "");
    EXPECT_STREQ(optionLabel(row("cutoff"), 0, p.get(), 2), "");
    // Only the target rows name Engine parameters.
    EXPECT_STREQ(optionLabel(row("engine"), 0, p.get(), 2), "ANALOG");
    // format has to pass Project and Track on to the labels, or this would read with the neutral
    // name.
    EXPECT_EQ(text("lfo_target", 5, p.get(), 2), "RATIO");
}

// The field each row reaches, for a sample across the record: set through the row, read by name.
TEST(RegistryAccess, RowsReachTheirFields) {
    auto p = std::make_unique<Project>();
    const struct {
        const char* key;
        int track, pad;
        float value;
        // Reads the field by its name in the record and not through the row. A getter and a setter
        // that shared the same wrong field would agree with each other and slip through.
        float (*read)(const Project&);
    } cases[] = {
        {"bpm", 0, 0, 133, [](const Project& q) { return q.bpm; }},
        {"fx1_return", 0, 0, 1.5f, [](const Project& q) { return q.sends[0].ret; }},
        {"fx2_shimmer_freeze", 0, 0, 0.4f, [](const Project& q) { return q.sends[1].shimmer.freeze; }},
        {"fx1_tape_heads", 0, 0, 3, [](const Project& q) { return float(q.sends[0].tape.heads); }},
        {"fx2_chorus_mode", 0, 0, 1, [](const Project& q) { return float(q.sends[1].chorus.mode); }},
        {"master_eq_16k", 0, 0, -4, [](const Project& q) { return q.eq[9]; }},
        {"master_eq_125", 0, 0, 2, [](const Project& q) { return q.eq[2]; }},
        {"key_scale", 0, 0, 4, [](const Project& q) { return float(q.keyScale); }},
        {"engine3", 5, 0, 0.9f, [](const Project& q) { return q.tracks[5].engineParams[2]; }},
        {"glide", 6, 0, 0.3f, [](const Project& q) { return q.tracks[6].glideSeconds; }},
        {"pitch_env", 7, 0, -5, [](const Project& q) { return q.tracks[7].pitchEnvAmount; }},
        {"drawbar_8", 8, 0, 0.25f, [](const Project& q) { return q.tracks[8].drawbars[7]; }},
        {"insert_drive", 9, 0, 0.6f, [](const Project& q) { return q.tracks[9].drive; }},
        {"visual", 10, 0, 5, [](const Project& q) { return float(q.tracks[10].scene); }},
        {"send_1", 15, 0, 0.5f, [](const Project& q) { return q.tracks[15].send1; }},
        {"pad_drop_time", 3, 7, 0.2f, [](const Project& q) { return q.tracks[3].drumDropTime[7]; }},
        {"pad_choke", 2, 4, 3, [](const Project& q) { return float(q.tracks[2].drumChoke[4]); }},
        {"pad_note", 1, 1, 36, [](const Project& q) { return q.tracks[1].drumNote[1]; }},
    };
    for (const auto& c : cases) {
        const Info& r = row(c.key);
        r.set(*p, c.track, c.pad, c.value);
        EXPECT_EQ(c.read(*p), c.value) << c.key;
        // Song rows have no fieldPtr to call. For the others it may still return null, as it does
        // for byte fields such as pad_choke.
        if (r.scope != Scope::PROJECT) {
            float* field = r.fieldPtr(p->tracks[c.track], c.pad);
            if (field != nullptr) {
                EXPECT_EQ(*field, c.value) << c.key;
            }
        }
    }
}

// Offsets of the bytes that differ, looking closely only at blocks memcmp finds changed.
std::vector<std::size_t> changedBytes(const Project& a, const Project& b) {
    // Viewing the records as unsigned char is allowed for objects of other types and makes padding
    // visible as well.
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    std::vector<std::size_t> changed;
    // With 130 song rows, 113 × 16 Track slots and 21 × 128 Pad slots, the test below compares
    // whole Projects 4626 times. Skipping equal blocks with memcmp keeps that affordable.
    constexpr std::size_t kBlock = 4096;
    for (std::size_t at = 0; at < sizeof(Project); at += kBlock) {
        // The last block may be shorter, so the length is cut to what is left of the Project.
        std::size_t n = std::min(kBlock, sizeof(Project) - at);
        if (std::memcmp(x + at, y + at, n) == 0) continue;
        for (std::size_t i = at; i < at + n; ++i)
            if (x[i] != y[i]) changed.push_back(i);
    }
    // The offsets are in rising order, and callers depend on it when they take front as the lowest
    // and back as the highest.
    return changed;
}

// Every row at every slot: what the setter writes the getter reads back, the write touches
// only that slot's own bytes, and no two rows share a field.
TEST(RegistryAccess, EveryRowAndSlotRoundTrips) {
    auto p = std::make_unique<Project>();
    auto before = std::make_unique<Project>();
    std::set<std::size_t> fieldOffsets;
    for (int i = 0; i < count(); ++i) {
        const Info& r = info(i);
        SCOPED_TRACE(r.key);
        for (int slot = 0; slot < slotsOf(r); ++slot) {
            // Pad slots count through the Pads of one Track before going to the next: slot 19 is
            // Track 2, Pad 3.
            int track = r.scope == Scope::PAD ? slot / 8 : slot;
            int pad = r.scope == Scope::PAD ? slot % 8 : 0;
            if (r.scope == Scope::PROJECT) track = 0;
            float current = r.get(*p, track, pad);
            // The new value has to differ from the current one, or no byte would change. An on/off
            // row at 0 stays 0 at position 0.37 and becomes 1 at 0.81.
            float v = fromNormalized(r, 0.37f);
            if (v == current) v = fromNormalized(r, 0.81f);
            ASSERT_NE(v, current);
            *before = *p;
            // The edits stay in the Project for later rows. Since the kind and engine setters also
            // clear pins, macros and scene, the one-byte check below needs those parts to be still
            // empty when these two rows run. The visual row, which writes the scene, therefore has
            // to come after them in the table.
            r.set(*p, track, pad, v);
            ASSERT_EQ(r.get(*p, track, pad), v) << "slot " << slot;
            std::vector<std::size_t> changed = changedBytes(*before, *p);
            ASSERT_FALSE(changed.empty());
            // One field: a byte, or the four bytes of a float.
            bool floatField = r.curve != Curve::OPTIONS && r.curve != Curve::INTEGER;
            if (r.scope != Scope::PROJECT) {
                float* field = r.fieldPtr(p->tracks[track], pad);
                // The curve alone would be wrong for transpose and pad_note, whole-number rows
                // stored as floats, so the pointer decides wherever there is one.
                floatField = field != nullptr;
                if (field != nullptr) {
                    EXPECT_EQ(*field, v);
                }
            }
            // Often only some of a float's bytes change, so the first changed byte need not be its
            // start. Rounding down to a multiple of 4 finds it: changes at 102 and 103 belong to
            // the float at 100.
            std::size_t start = floatField ? changed.front() & ~std::size_t{3} : changed.front();
            // From the field's start, the last change may be up to 3 bytes on for a float and 0
            // for a byte. Anything further away means that the setter has touched a second field.
            EXPECT_LT(changed.back() - start, floatField ? 4u : 1u) << "slot " << slot;
            // The set is kept across rows and slots, so two rows, or two Tracks of one row, that
            // end up at the same offset are caught.
            EXPECT_TRUE(fieldOffsets.insert(start).second) << "slot " << slot << " shares a field";
            if (r.scope != Scope::PROJECT && floatField) {
                auto* field = reinterpret_cast<const unsigned char*>(r.fieldPtr(p->tracks[track], pad));
                // Ties the pointer to the setter: the address given out has to be the place where
                // the bytes have just changed.
                EXPECT_EQ(field - reinterpret_cast<const unsigned char*>(p.get()), static_cast<std::ptrdiff_t>(start));
            }
        }
    }
}

TEST(RegistryAccess, FieldPtrNullExactlyForByteFields) {
    auto p = std::make_unique<Project>();
    // These two rows take whole values but are stored as floats, so they do have an address.
    // Another row of that sort has to be named here.
    const std::set<std::string> floatIntegerRows = {"transpose", "pad_note"};
    // Starts behind the song rows, whose fieldPtr is null and can't be called.
    for (int i = kProjectRowCount; i < count(); ++i) {
        const Info& r = info(i);
        bool byteField = r.curve == Curve::OPTIONS || (r.curve == Curve::INTEGER && !floatIntegerRows.count(r.key));
        EXPECT_EQ(r.fieldPtr(p->tracks[0], 0) == nullptr, byteField) << r.key;
    }
}

TEST(RegistryAccess, ByteSetterRules) {
    auto p = std::make_unique<Project>();
    Track& t = p->tracks[0];
    // Mode, kind and scene bytes drop the fraction, so 2.9 stays in mode 2, while filter_type
    // rounds and takes 2.5 to 3. A caller that passes fractions has to know which kind of row it
    // writes.
    row("voice_mode").set(*p, 0, 0, 2.9f);
    EXPECT_EQ(t.voiceMode, 2);
    row("analog_mode").set(*p, 0, 0, 1.99f);
    EXPECT_EQ(t.analogMode, 1);
    row("visual").set(*p, 0, 0, 3.7f);
    EXPECT_EQ(t.scene, 3);
    row("filter_type").set(*p, 0, 0, 2.5f);
    EXPECT_EQ(t.filterType, 3);
    row("filter_type").set(*p, 0, 0, 1.49f);
    EXPECT_EQ(t.filterType, 1);
    // A switch rounds first and then asks whether the result is zero: 0.4 becomes 0 and is off,
    // while -0.6 becomes -1 and is on.
    row("mute").set(*p, 0, 0, 0.4f);
    EXPECT_FALSE(t.mute);
    row("mute").set(*p, 0, 0, -0.6f);
    EXPECT_TRUE(t.mute);
    row("solo").set(*p, 0, 0, 37);
    EXPECT_TRUE(t.solo);
    // The switch keeps only on or off, so the 37 written above reads back as 1.
    EXPECT_EQ(row("solo").get(*p, 0, 0), 1);

    // Values outside 0..255 keep their low eight bits, however large.
    const Info& poly = row("polyphony");
    // The setter doesn't hold values to the row's range; it rounds and keeps the low byte. 300 -
    // 256 = 44, -2.5 rounds to -3 and gives 253, and 255.5 rounds to 256 and gives 0. Floats as
    // large as 1e30 are multiples of 256, so they give 0. Converting them straight to an integer
    // type would be undefined.
    const struct {
        float value;
        int stored;
    } wraps[] = {{300, 44},       {-1, 255},  {-2.5f, 253}, {255.5f, 0},
                 {16777215, 255}, {1e30f, 0}, {-1e30f, 0},  {3.4e38f, 0}};
    for (const auto& w : wraps) {
        poly.set(*p, 0, 0, w.value);
        EXPECT_EQ(t.polyphony, w.stored) << w.value;
    }
    // Non-finite values have no byte: the field keeps its value.
    poly.set(*p, 0, 0, 5);
    for (float bad : {kNaN, kInf, -kInf}) {
        poly.set(*p, 0, 0, bad);
        EXPECT_EQ(t.polyphony, 5);
        row("mute").set(*p, 0, 0, bad);
        EXPECT_TRUE(t.mute);
        row("voice_mode").set(*p, 0, 0, bad);
        EXPECT_EQ(t.voiceMode, 2);
        row("engine").set(*p, 0, 0, bad);
        EXPECT_EQ(t.engine, 0);
        row("pad_model").set(*p, 0, 3, bad);
        EXPECT_EQ(t.drumModel[3], 4);
    }
    // The Track count rounds as well, with the half going up to 4.
    row("track_count").set(*p, 0, 0, 3.5f);
    EXPECT_EQ(p->trackCount, 4);
    // Float fields store what they are given, unclamped.
    row("cutoff").set(*p, 0, 0, 1e6f);
    EXPECT_EQ(t.cutoff, 1e6f);
    // A float can hold NaN, so here it is stored, unlike in the byte fields. A caller that wants
    // to keep it out can ask inRange first, which refuses it.
    row("cutoff").set(*p, 0, 0, kNaN);
    EXPECT_TRUE(std::isnan(t.cutoff));
}

// Fills the parts of a Track that go with its current sound. Pins and macros are set at both a low
// and a high index, so that a reset which stops at the counted entries and leaves the later ones
// behind is caught.
void giveSoundBoundParts(Track& t) {
    t.pins[0] = 114;
    t.pins[31] = 1000;
    t.pinCount = 2;
    t.ownPins = 1;
    setName(t.macros[0].name, "GROWL");
    t.macros[0].targetCount = 1;
    t.macros[0].targets[0].param = 114;
    t.macros[0].targets[0].to = 0.5f;
    t.macros[15].value = 0.3f;
    t.macroCount = 1;
    t.scene = 4;
}

// Looks at whole arrays instead of trusting the counts, because bytes left behind a count of zero
// would still make two Tracks compare as different.
void expectSoundBoundPartsCleared(const Track& t) {
    const Macro kEmptyMacro{};  // all zero but each target's window end of 1
    for (auto pin : t.pins) EXPECT_EQ(pin, 0);
    EXPECT_EQ(t.pinCount, 0);
    EXPECT_EQ(t.ownPins, 0);
    EXPECT_EQ(t.macroCount, 0);
    EXPECT_EQ(t.scene, 0);
    // Compared with a default Macro and not with zeros, since an empty target's window ends at 1.
    for (const Macro& m : t.macros) EXPECT_EQ(std::memcmp(&m, &kEmptyMacro, sizeof m), 0);
}

TEST(RegistryAccess, KindAndEngineResetTheSoundBoundParts) {
    for (const char* key : {"track_kind", "engine"}) {
        SCOPED_TRACE(key);
        auto p = std::make_unique<Project>();
        Track& t = p->tracks[6];
        const Info& r = row(key);
        giveSoundBoundParts(t);
        // A full copy of the Track, used below to tell what the setter changed from what it left
        // alone.
        Track kept = t;
        // Moving a knob within the same option must not cost the user pins and macros, so the
        // setter has to compare the truncated byte before it clears anything. The whole Track is
        // checked for a change.
        r.set(*p, 6, 0, r.get(*p, 6, 0) + 0.7f);  // truncates to the byte it already holds
        EXPECT_EQ(std::memcmp(&t, &kept, sizeof t), 0);
        r.set(*p, 6, 0, 1.9f);
        EXPECT_EQ(r.get(*p, 6, 0), 1);
        expectSoundBoundPartsCleared(t);
        // The setter leaves the rest of the sound and the name alone. It does not write the
        // engine's start values, which is the work of setSynthKind.
        EXPECT_EQ(t.cutoff, kept.cutoff);
        EXPECT_EQ(std::memcmp(&t.name, &kept.name, sizeof t.name), 0);
        // Another track is untouched.
        giveSoundBoundParts(p->tracks[7]);
        // Changes Track 6 once more, now with Track 7 filled, to show that the clearing stays on
        // the Track that was addressed.
        r.set(*p, 6, 0, 0);
        EXPECT_EQ(p->tracks[7].macroCount, 1);
    }
}

}  // namespace registry_test
}  // namespace kelvo::param
