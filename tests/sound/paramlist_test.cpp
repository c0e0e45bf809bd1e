// Which parameters a Track lists, and which a sound of a kind and engine holds.
#include "sound/paramlist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/defaults.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/targets.h"
#include "sound/macros.h"
#include "sound/pins.h"
#include "sound/preset.h"
#include "sound/sendfx.h"

namespace kelvo {
namespace paramlist_test {

// Two separate questions about a parameter: whether the Track's list shows it, and whether a
// stored sound carries it. In this table whatever is held is also listed, but level and
// duck_source are listed without being held, so a sound does not bring them along.
TEST(ParamList, ListedAndHeldByKindAndEngine) {
    // The engine matters only for a MELODIC Track: perc_model is listed for PERC and not for RIFT,
    // while a kit refuses cutoff and visual and takes pad_level whatever its engine field says.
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

}  // namespace paramlist_test
}  // namespace kelvo

namespace kelvo {
namespace paramlist_test {

// Returns a pointer into the given vector, so the vector has to be a named one that outlives the
// pointer. Null means that the key has no row.
const paramlist::Row* rowOf(const std::vector<paramlist::Row>& rows, const std::string& key) {
    for (const paramlist::Row& r : rows)
        if (r.key == key) return &r;
    return nullptr;
}

// Gives the position of a key for the order checks, or -1 when it has no row.
int indexOf(const std::vector<paramlist::Row>& rows, const std::string& key) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key == key) return static_cast<int>(i);
    return -1;
}

// Track 1 is the only kit and the others are MELODIC defaults. The sends and buses stay as Project
// initialises them, so tests that need a certain effect load it themselves.
std::unique_ptr<Project> listProject() {
    auto p = std::make_unique<Project>();
    for (auto& t : p->tracks) t = defaultTrack(TrackKind::MELODIC);
    p->tracks[1] = defaultTrack(TrackKind::DRUMS);
    return p;
}

// Small codes are panel knobs, and 1000 plus a registry id reaches a parameter directly. Code 81
// belongs to a Macro; keyOf is given no Project to look its name up in, so the key is empty, as it
// is for -1.
TEST(ParamListRows, KeysOfCodes) {
    EXPECT_EQ(paramlist::keyOf(11), "cutoff");
    EXPECT_EQ(paramlist::keyOf(1000 + param::find("bpm")->id), "bpm");
    EXPECT_EQ(paramlist::keyOf(-1), "");
    EXPECT_EQ(paramlist::keyOf(81), "");
}

TEST(ParamListRows, TrackRows) {
    auto p = listProject();
    Track& t = p->tracks[0];
    std::string message;
    // The order of the two calls fixes the Macro indices, WOBBLE 0 and DARK 1, which the mappings
    // and the row codes below rely on.
    ASSERT_GE(macros::add(*p, 0, "WOBBLE", false, 0, message), 0) << message;
    ASSERT_GE(macros::add(*p, 0, "DARK", false, 0, message), 0) << message;
    const param::Info& cutoff = *param::find("cutoff");
    // Both Macros drive the same parameter in opposite directions, so that one row has to name two
    // of them.
    ASSERT_TRUE(macros::map(*p, 0, 0, cutoff, 0, 1, NAN, 0, 1, message)) << message;
    ASSERT_TRUE(macros::map(*p, 0, 1, cutoff, 0, -1, NAN, 0, 1, message)) << message;

    const std::vector<paramlist::Row> rows = paramlist::rows(*p, 0);
    ASSERT_GE(rows.size(), 2u);
    // Macro rows lead the list with code 80 plus the Macro's index, and their key is the Macro's
    // name.
    EXPECT_EQ(rows[0].code, 80);
    EXPECT_EQ(rows[0].label, "WOBBLE");
    EXPECT_EQ(rows[0].section, "MACROS");
    EXPECT_EQ(rows[1].key, "DARK");
    EXPECT_EQ(rows[1].code, 81);
    // A Macro's own row names no Macros; that column is for the parameters they drive, as in the
    // cutoff row below.
    EXPECT_EQ(rows[0].macros, "");

    const paramlist::Row* cut = rowOf(rows, "cutoff");
    ASSERT_NE(cut, nullptr);
    // Code 1000 plus the registry id would reach cutoff as well, but a row takes the panel code
    // where there is one.
    EXPECT_EQ(cut->code, 11) << "reached first by the FILTER layer's panel knob";
    EXPECT_EQ(cut->section, "FILTER");
    EXPECT_EQ(cut->macros, "WOBBLE DARK");

    const paramlist::Row* engine1 = rowOf(rows, "engine1");
    ASSERT_NE(engine1, nullptr);
    EXPECT_EQ(engine1->code, 60);
    // This label depends on the Track's engine and the send labels on the Project, so the expected
    // texts come from the same naming functions and are not spelled out.
    EXPECT_EQ(engine1->label, engineParamName(static_cast<SynthKind>(t.engine), 0));
    EXPECT_EQ(rowOf(rows, "send_1")->label, sendName(*p, 0));
    EXPECT_EQ(rowOf(rows, "send_2")->label, sendName(*p, 1));
    EXPECT_EQ(rowOf(rows, "lfo_sync")->section, param::find("lfo_sync")->group) << "TIME takes registry sections";
    EXPECT_EQ(rowOf(rows, "width")->section, "STEREO/OUT");
    EXPECT_EQ(rowOf(rows, "filter_env")->label, "ENV AMT");
    EXPECT_EQ(rowOf(rows, "highpass")->section, "FILTER");
    EXPECT_EQ(rowOf(rows, "mute"), nullptr);
    EXPECT_EQ(rowOf(rows, "bpm"), nullptr);

    // Each key once, sections in their order.
    std::set<std::string> keys;
    // insert reports false in second when the key is already in the set, so a repeated row fails
    // with its key.
    for (const paramlist::Row& r : rows) EXPECT_TRUE(keys.insert(r.key).second) << r.key;
    // Together these three give the order: the engine knobs and the attack come before cutoff, and
    // cutoff before level.
    EXPECT_LT(indexOf(rows, "engine1"), indexOf(rows, "cutoff"));
    EXPECT_LT(indexOf(rows, "cutoff"), indexOf(rows, "level"));
    EXPECT_LT(indexOf(rows, "attack"), indexOf(rows, "cutoff")) << "AMP ENV before FILTER";

    EXPECT_EQ(paramlist::rows(*p, -3).size(), rows.size()) << "below 0 reads Track 0";
    // Turning the last Track into a kit sets its list apart from the MELODIC Tracks before it, so
    // that the clamp of 99 to 15 can be told from a stop further down.
    p->tracks[15] = defaultTrack(TrackKind::DRUMS);
    EXPECT_EQ(paramlist::rows(*p, 99).size(), paramlist::rows(*p, 15).size());
}

// This kit has no Macros, so its list opens with the PAD section, and pad_pitch has panel code 0.
// Zero is therefore a real code and must not be read as no code.
TEST(ParamListRows, DrumsRows) {
    auto p = listProject();
    const std::vector<paramlist::Row> rows = paramlist::rows(*p, 1);
    EXPECT_EQ(rows.front().section, "PAD");
    EXPECT_EQ(rowOf(rows, "pad_pitch")->code, 0);
    EXPECT_EQ(rowOf(rows, "pad_pitch")->label, "PITCH");
    EXPECT_EQ(rowOf(rows, "pad_drop_time")->section, "PAD SWEEP");
    EXPECT_EQ(rowOf(rows, "pad_tail_time")->section, "PAD GATE");
    EXPECT_EQ(rowOf(rows, "cutoff"), nullptr);
    EXPECT_NE(rowOf(rows, "level"), nullptr);
}

// Buses 0 and 1 are the sends and 2 is the master. Another index gives an empty list and is not
// clamped, unlike the Track index of rows.
TEST(ParamListRows, BusRows) {
    auto p = listProject();
    EXPECT_TRUE(paramlist::busRows(*p, 3).empty());
    EXPECT_TRUE(paramlist::busRows(*p, -1).empty());

    const std::vector<paramlist::Row> master = paramlist::busRows(*p, 2);
    EXPECT_LE(master.size(), 15u);
    for (const paramlist::Row& r : master) {
        EXPECT_TRUE(pins::validBus(*p, 2, r.key)) << r.key;
        EXPECT_TRUE(r.section == "MASTER" || r.section == "EQ") << r.section;
        EXPECT_EQ(r.label, automation::busLabel(*param::find(r.key.c_str())));
    }
    EXPECT_EQ(master.back().key, "master_eq_16k");

    // The effect is loaded first because the rows of a send follow its current type: with DELAY in
    // place they show the delay parameters under that section name.
    ASSERT_TRUE(sendfx::load(*p, 0, FxType::DELAY, 0));
    const std::vector<paramlist::Row> send = paramlist::busRows(*p, 0);
    ASSERT_GE(send.size(), 3u);
    EXPECT_EQ(send[0].key, "fx1_delay_sync");
    EXPECT_EQ(send[0].label, "SYNC");
    EXPECT_EQ(send[0].section, "DELAY");
    // On send 0 the return and the chain follow the effect's own rows, in that order, so the
    // return is second to last.
    EXPECT_EQ(send[send.size() - 2].key, "fx1_return");
    EXPECT_EQ(send[send.size() - 2].section, "OUTPUT");
    EXPECT_EQ(send.back().key, "fx_chain");
    // Looks at all rows but the last two. Writing i + 2 < size() avoids subtracting from an
    // unsigned size.
    for (std::size_t i = 0; i + 2 < send.size(); ++i) EXPECT_EQ(send[i].section, "DELAY") << send[i].key;

    // The lambda runs at once, which loads the effect before the rows are read and lets the result
    // be const. It uses EXPECT because a failing ASSERT returns without a value, which does not
    // compile in a function that returns a vector.
    const std::vector<paramlist::Row> tape = [&] {
        EXPECT_TRUE(sendfx::load(*p, 1, FxType::TAPE_ECHO, 0));
        return paramlist::busRows(*p, 1);
    }();
    ASSERT_FALSE(tape.empty());
    EXPECT_EQ(tape.front().section, "TAPE ECHO");
    EXPECT_EQ(tape.back().key, "fx2_return");
    EXPECT_EQ(rowOf(tape, "fx_chain"), nullptr) << "only send I has the chain";

    // Writes a type number directly that setBusType refuses. The list then has no effect rows
    // beyond the OFF and OUTPUT sections.
    p->sends[1].type = 7;
    for (const paramlist::Row& r : paramlist::busRows(*p, 1))
        EXPECT_TRUE(r.section == "OFF" || r.section == "OUTPUT") << r.key;
}

}  // namespace paramlist_test
}  // namespace kelvo
