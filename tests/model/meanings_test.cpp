// Help texts of the registry rows and Engine parameters, and the perceptual units.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "model/meanings.h"
#include "model/perceptual.h"
#include "model/registry.h"

namespace kelvo {
namespace meanings_test {

using perceptual::Unit;

// Tests the help sentences attached to parameters and the perceptual scales on which values are
// moved. Rows are fetched by key through a small helper that throws when the key is unknown, so a
// renamed row ends the test with its key in the message instead of a null dereference. The text
// tests compare exact strings and then the edges where a lookup has to give null. The scale tests
// first fix which unit a row gets, then the conversion both ways, and last the offset near, on and
// beyond a row's bounds.
const param::Info& row(const char* key) {
    const param::Info* r = param::find(key);
    if (r == nullptr) throw std::runtime_error(std::string("no row ") + key);
    return *r;
}

// Walks the table itself instead of a list of keys, so a row added without a help text fails here
// under its own key.
TEST(Meanings, EveryRowHasOneSentence) {
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& r = param::info(i);
        const char* text = param::meaning(r);
        // Picks the seven-character keys that begin with "engine", such as engine3. Their text
        // depends on the Track's engine and comes from engineMeaning, so the general lookup has to
        // give null. The row "engine" has six characters and needs a sentence of its own.
        bool engineParam = std::strncmp(r.key, "engine", 6) == 0 && std::strlen(r.key) == 7;
        if (engineParam) {
            EXPECT_EQ(text, nullptr) << r.key;
            continue;
        }
        // Has to stop the test, not just record a failure, because strlen on the next line would
        // read through a null pointer.
        ASSERT_NE(text, nullptr) << r.key;
        std::size_t n = std::strlen(text);
        EXPECT_GT(n, 8u) << r.key;
        EXPECT_EQ(text[n - 1], '.') << r.key;
        EXPECT_EQ(std::strchr(text, '\n'), nullptr) << r.key;
    }
}

// Pins the wording itself, so a reworded sentence has to be changed here too. Rows that do the
// same job share one text: fx1_delay_time and fx2_delay_time read alike, and so do the two
// master_eq bands listed.
TEST(Meanings, FixedTexts) {
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"swing", "Delays every second sixteenth for a shuffle."},
        {"fx_chain", "How much of Send effect I feeds Send effect II."},
        {"humanize", "Loosens timing and velocity a little."},
        {"key_root", "The key's root note, for the roll and Compose."},
        {"key_scale", "The key's scale, for the roll and Compose."},
        {"track_kind", "Whether the Track plays Notes or Pads."},
        {"visual", "The picture the screen draws for this sound."},
        {"filter_adsr", "Gives the filter its own envelope."},
        {"voice_mode", "Chords or one Note at a time, and how Notes join."},
        {"poly_glide_mode", "Which Notes slide into each other."},
        {"key_sync", "Restarts the waves on every Note."},
        {"timbre_target", "The Engine parameter the timbre envelope moves."},
        {"sub_level", "A sine an octave below, for weight."},
        {"perc_model", "The drum PERC plays."},
        {"analog_mode", "Two free oscillators, or one synced to the other."},
        {"drawbar_custom", "Sets the eight drawbars by hand instead of TYPE."},
        {"drawbar_1", "The sub-octave drawbar: depth."},
        {"mod_side", "Moves only the sides; the centre stays clean."},
        {"trim", "The level into the Track's chain."},
        {"mono_below", "Keeps the lows under it in mono."},
        {"duck_source", "What makes the Track duck."},
        {"sample_mode", "Plays the whole Sample, or follows held keys."},
        {"sample_root", "The Note at which the Sample plays unchanged."},
        {"sample_speed", "How fast the Sample plays; the pitch stays."},
        {"pad_choke", "Pads in one group cut each other off."},
        {"pad_gate", "Cuts the Pad when its Note ends."},
        {"pad_note", "Tunes the Pad to a Note, like an 808."},
        {"pad_hold", "Holds the Pad at full level before it decays."},
        {"pad_drop", "A fast first fall before the decay."},
        {"level", "How loud the Track is."},
        {"cutoff", "How bright the sound is: where the filter closes."},
        {"fx1_tape_intensity", "How many echoes follow; past 100 % it runs away."},
        {"fx2_tape_rate", "How fast the tape runs: the echo spacing."},
        {"fx1_delay_duck", "Quietens the echoes while the dry sound plays."},
        {"fx2_plate_gate", "Cuts the tail short after this time."},
        {"fx1_shimmer_pitch", "The interval the tail climbs by."},
        {"fx2_shimmer_freeze", "Holds the tail as it is."},
        {"fx1_hall_decay", "How long the hall rings."},
        {"fx1_delay_time", "How far apart the echoes are."},
        {"fx2_delay_time", "How far apart the echoes are."},
        {"master_eq_16k", "Boosts or cuts the whole mix around this band."},
        {"master_eq_31", "Boosts or cuts the whole mix around this band."},
    };
    // EXPECT_STREQ compares the characters, not the pointers, and treats null against a text as a
    // mismatch, so a missing sentence is reported with its key.
    for (const auto& c : cases) EXPECT_STREQ(param::meaning(row(c.key)), c.text) << c.key;
    EXPECT_EQ(param::meaning(row("engine3")), nullptr);
}

TEST(Meanings, SendRowsUseOnlyTheSendTable) {
    // A key shaped like a send row never falls back to the general table.
    param::Info fake{.key = "fx1_cutoff"};
    // The general table does have a text for "cutoff", so null here shows that the prefix is not
    // simply stripped before the search.
    EXPECT_EQ(param::meaning(fake), nullptr);
    fake.key = "fx9_delay_time";
    // The bus digit plays no part in the lookup: with a 9 in place of 1 or 2, the suffix still
    // finds the text that both buses share.
    EXPECT_STREQ(param::meaning(fake), "How far apart the echoes are.");
    fake.key = "nothing";
    EXPECT_EQ(param::meaning(fake), nullptr);
}

// Each engine gives its four parameters their own sentences, so the lookup takes the engine and a
// parameter index from 0 to 3.
TEST(Meanings, EngineTexts) {
    EXPECT_STREQ(param::engineMeaning(SynthKind::ORGAN, 1), "The balance of the 16' and 8' bars.");
    EXPECT_STREQ(param::engineMeaning(SynthKind::ANALOG, 0), "The wave: sine to triangle to saw to pulse.");
    EXPECT_STREQ(param::engineMeaning(SynthKind::SAMPLER, 3), "Where in the Sample playing stops.");
    // An engine or index outside the tables gives null here. engineParamName behaves differently
    // and answers with a neighbouring name, so the two can't be swapped without changing what
    // callers see.
    EXPECT_EQ(param::engineMeaning(static_cast<SynthKind>(11), 0), nullptr);
    EXPECT_EQ(param::engineMeaning(SynthKind::FM, 4), nullptr);
    EXPECT_EQ(param::engineMeaning(SynthKind::FM, -1), nullptr);
    for (int k = 0; k < kSynthKindCount; ++k)
        for (int i = 0; i < 4; ++i) EXPECT_NE(param::engineMeaning(static_cast<SynthKind>(k), i), nullptr);
}

// The unit can't be read off a row's curve or display unit. cutoff and sample_speed are both
// logarithmic rows, yet one moves in octaves and the other in its own unit. Likewise level keeps
// its own unit while pad_level uses LEVEL.
TEST(Perceptual, UnitOfRows) {
    const struct {
        const char* key;
        Unit unit;
    } cases[] = {
        {"cutoff", Unit::OCTAVES},
        {"lfo_rate", Unit::OCTAVES},
        {"eq_mid_freq", Unit::OCTAVES},
        {"fx1_delay_low_cut", Unit::OCTAVES},
        {"pad_lowpass", Unit::OCTAVES},
        {"sample_speed", Unit::OWN},
        {"level", Unit::OWN},
        {"fine", Unit::OWN},
        {"fx1_tape_rate", Unit::OWN},
        {"pad_decay", Unit::OWN},
        {"pad_pitch", Unit::OWN},
        {"fx2_delay_time", Unit::OWN},
        {"bpm", Unit::OWN},
        {"attack", Unit::TIME},
        {"glide", Unit::TIME},
        {"fx1_hall_predelay", Unit::TIME},
        {"pad_drop_time", Unit::TIME},
        {"eq_low", Unit::DECIBELS},
        {"trim", Unit::DECIBELS},
        {"master_eq_1k", Unit::DECIBELS},
        {"pad_level", Unit::LEVEL},
        {"lfo_depth", Unit::LEVEL},
        {"lfo2_depth", Unit::LEVEL},
    };
    for (const auto& c : cases) EXPECT_EQ(perceptual::unitOf(row(c.key)), c.unit) << c.key;
}

TEST(Perceptual, ScalesAndTheirInverses) {
    EXPECT_FLOAT_EQ(perceptual::toPerc(Unit::OCTAVES, 440), std::log2(440.0f));
    // LEVEL runs from -24 at silence to 0 at full level. The finite floor lets a level of zero be
    // offset like other values, and a negative level is measured as silence.
    EXPECT_NEAR(perceptual::toPerc(Unit::LEVEL, 0), -24, 1e-4);
    EXPECT_NEAR(perceptual::toPerc(Unit::LEVEL, 1), 0, 1e-5);
    EXPECT_NEAR(perceptual::toPerc(Unit::LEVEL, -3), -24, 1e-4);
    // TIME adds 5 ms before taking the logarithm, so zero seconds lands at log2(0.005), about
    // -7.64, instead of at minus infinity.
    EXPECT_FLOAT_EQ(perceptual::toPerc(Unit::TIME, 0), std::log2(0.005f));
    EXPECT_EQ(perceptual::toPerc(Unit::DECIBELS, -7.5f), -7.5f);
    EXPECT_EQ(perceptual::toPerc(Unit::OWN, 3), 3);
    // log2(0) would be minus infinity. The test asks for a finite result without fixing which one.
    EXPECT_TRUE(std::isfinite(perceptual::toPerc(Unit::OCTAVES, 0)));
    for (Unit u : {Unit::OWN, Unit::OCTAVES, Unit::DECIBELS, Unit::LEVEL, Unit::TIME}) {
        for (float x : {0.01f, 0.25f, 0.5f, 1.0f, 2.0f}) {
            float back = perceptual::fromPerc(u, perceptual::toPerc(u, x));
            // The tolerance grows with the value because the trip through a logarithm loses
            // relative precision: 0.01 may be off by 0.000001, 2 by 0.0002.
            EXPECT_NEAR(back, x, x * 1e-4f) << static_cast<int>(u) << " " << x;
        }
    }
    // Positions below the scale's lowest point come back as exactly zero. For TIME, 2^-20 minus
    // 0.005 is negative, and a negative time must not come out.
    EXPECT_EQ(perceptual::fromPerc(Unit::LEVEL, -40), 0);
    EXPECT_EQ(perceptual::fromPerc(Unit::TIME, -20), 0);
}

TEST(Perceptual, OffsetMovesEvenlyAndEasesIntoTheBounds) {
    const param::Info& cutoff = row("cutoff");
    // A delta counts perceptual units, which for cutoff are octaves: +1 doubles 1000 Hz and -1
    // halves it.
    EXPECT_NEAR(perceptual::offset(cutoff, 1000, 1), 2000, 1);
    EXPECT_NEAR(perceptual::offset(cutoff, 1000, -1), 500, 0.5);
    // Two octaves above 15000 Hz would be 60000, far past the row's maximum of 20000. The result
    // has to rise and still stay below the bound instead of landing on it.
    float high = perceptual::offset(cutoff, 15000, 2);
    EXPECT_GT(high, 15000);
    EXPECT_LT(high, 20000);
    // The lower check accepts 20 itself, since after so large a push the remaining distance may be
    // lost to rounding.
    float low = perceptual::offset(cutoff, 1000, -100);
    EXPECT_GE(low, 20);
    EXPECT_LT(low, 20.5f);
    // Further pushes keep gliding toward the bound without passing it.
    float prev = 15000;
    for (int i = 0; i < 20; ++i) {
        // Each result is the next start, ten octaves in total. Equality is accepted because a step
        // close to the bound can be too small for a float to show.
        float next = perceptual::offset(cutoff, prev, 0.5f);
        EXPECT_GE(next, prev);
        EXPECT_LE(next, 20000);
        prev = next;
    }
    // Guards against the opposite error, an easing so strong that repeated pushes get stuck well
    // below the maximum.
    EXPECT_GT(prev, 19000);

    const param::Info& attack = row("attack");
    float doubled = perceptual::offset(attack, 0.1f, 1);
    EXPECT_NEAR(doubled, 0.205f, 1e-4);  // log2(x + 5 ms) up one: 2 × 0.105 - 0.005
    const param::Info& padLevel = row("pad_level");
    float quieter = perceptual::offset(padLevel, 1, -6);
    // Full level sits at 0 on this scale, so a delta of -6 has to read back as -6. Measuring with
    // toPerc avoids writing out the linear value.
    EXPECT_NEAR(perceptual::toPerc(Unit::LEVEL, quieter), -6, 1e-3);
    // level moves in its own unit, so the delta is simply added: 0.5 + 0.1 = 0.6.
    EXPECT_NEAR(perceptual::offset(row("level"), 0.5f, 0.1f), 0.6f, 1e-6);
}

TEST(Perceptual, OffsetEdges) {
    const param::Info& cutoff = row("cutoff");
    // A delta of zero returns the value as it came, even from outside the range of 20 to 20000, so
    // offset is no substitute for clamping.
    EXPECT_EQ(perceptual::offset(cutoff, 50000, 0), 50000);
    EXPECT_EQ(perceptual::offset(cutoff, 5, 0), 5);
    // A value already beyond a bound and pushed further out stays where it is; it is neither moved
    // nor pulled back.
    EXPECT_EQ(perceptual::offset(cutoff, 30000, 1), 30000);
    EXPECT_EQ(perceptual::offset(cutoff, 10, -1), 10);
    // A NaN delta counts as no move, while an infinite one runs to the bound on its side.
    EXPECT_EQ(perceptual::offset(cutoff, 1000, std::numeric_limits<float>::quiet_NaN()), 1000);
    EXPECT_NEAR(perceptual::offset(cutoff, 1000, std::numeric_limits<float>::infinity()), 20000, 0.01);
    EXPECT_NEAR(perceptual::offset(cutoff, 1000, -std::numeric_limits<float>::infinity()), 20, 1e-4);
    // Inside stays inside, for every row and a spread of deltas.
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& r = param::info(i);
        for (float t : {0.0f, 0.1f, 0.5f, 0.93f, 1.0f}) {
            float v = r.min + t * (r.max - r.min);
            for (float d : {-1000.0f, -3.0f, -0.2f, 0.01f, 0.7f, 5.0f, 1e6f}) {
                float out = perceptual::offset(r, v, d);
                // There is no tolerance in either comparison: rounding on the way through a scale
                // and back must not put a value even slightly past its row's bound.
                EXPECT_GE(out, r.min) << r.key;
                EXPECT_LE(out, r.max) << r.key;
            }
        }
    }
    // A span of zero never moves a value past its edge.
    param::Info flat{.key = "flat", .unit = "%", .min = 0.5f, .max = 0.5f};
    EXPECT_EQ(perceptual::offset(flat, 0.5f, 1), 0.5f);
    EXPECT_EQ(perceptual::offset(flat, 0.5f, -1), 0.5f);
    // Starting outside the range, a push toward it stops at the edge: 0.3 moved up and 0.7 moved
    // down both end on 0.5.
    EXPECT_EQ(perceptual::offset(flat, 0.3f, 1), 0.5f);
    EXPECT_EQ(perceptual::offset(flat, 0.7f, -1), 0.5f);
}

}  // namespace meanings_test
}  // namespace kelvo
