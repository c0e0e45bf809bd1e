// The real `tarvel params`, `targets` and `engines`: counts, member order, filters and their errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/json.h"
#include "support/run_process.h"

namespace kelvo {
namespace reference_lists_test {

// The data of a successful run, or a failed assertion.
json::Json dataOf(const std::vector<std::string>& args) {
    const test::ProcessResult r = test::runTarvel(args);
    // These checks are EXPECT and not ASSERT because a fatal assertion does a bare return, which
    // does not compile in a function that returns a value.
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const json::Json envelope = json::parse(r.out);
    const json::Json* data = envelope.find("data");
    EXPECT_NE(data, nullptr) << r.out;
    // Copies the member out, since the pointer leads into the local envelope, which ends with this
    // call. If "data" is absent the test has already failed and the caller gets a default value.
    return data ? *data : json::Json();
}

// Member names in their stored order, so comparing the result with a literal vector checks order,
// missing members and extra members at once.
std::vector<std::string> keysOf(const json::Json& object) {
    std::vector<std::string> keys;
    for (const auto& member : object.members) keys.push_back(member.first);
    return keys;
}

// First item whose `field` has exactly this text, or null if none has. Items without the field are
// passed over. The result points into `list`, so the list must outlive it.
const json::Json* named(const json::Json& list, const char* field, const std::string& value) {
    for (const json::Json& item : list.items)
        if (const json::Json* f = item.find(field); f && f->text == value) return &item;
    return nullptr;
}

TEST(ParamsCommand, ListsEveryRowWithTheCutoffDescription) {
    const json::Json data = dataOf({"params", "--compact"});
    EXPECT_EQ(keysOf(data), (std::vector<std::string>{"count", "params"}));
    EXPECT_EQ(data.find("count")->number, 264);
    const json::Json& params = *data.find("params");
    // Fatal, because the lines below index into the list. The reported count and the array length
    // are checked separately, so they cannot drift apart.
    ASSERT_EQ(params.items.size(), 264u);
    EXPECT_EQ(params.items[0].find("key")->text, "bpm");

    const json::Json* cutoff = named(params, "key", "cutoff");
    ASSERT_NE(cutoff, nullptr);
    // Comparing the written text of the whole row pins member order and number format too, and
    // shows that nothing extra is there.
    EXPECT_EQ(json::write(*cutoff),
              R"({"key":"cutoff","label":"CUTOFF","group":"FILTER","scope":"track","applies":"melodic","unit":"Hz",)"
              R"("curve":"log","min":20,"max":20000,"preset":true,"default":3000,"target":"CUTOFF"})");
    // An enum row's min and max are option indexes: seven options give 0..6. The default is the
    // option's text and not its index, and a row that is no target has no "target" member at all.
    EXPECT_EQ(json::write(*named(params, "key", "fx1_type")),
              R"({"key":"fx1_type","label":"TYPE","group":"SEND FX","scope":"project","applies":"any","unit":"",)"
              R"("curve":"enum","min":0,"max":6,"preset":false,"options":["DELAY","TAPE ECHO","HALL","PLATE",)"
              R"("SHIMMER","CHORUS","OFF"],"default":"DELAY"})");

    int targets = 0;
    for (const json::Json& p : params.items) targets += p.find("target") != nullptr;
    // This agrees with the targets test below: 46 track targets, of which PITCH alone has no
    // parameter, leave 45.
    EXPECT_EQ(targets, 45);

    // What one row must show. `defaultText` is the written JSON, so a string default carries its
    // quotes; an empty one leaves the default unchecked and does not claim that the member is
    // missing.
    struct Expect {
        const char* key;
        std::string defaultText;
        bool preset;
        bool target;
    };
    for (const Expect& e :
         {Expect{"engine", "\"ANALOG\"", true, false}, Expect{"track_kind", "\"MELODIC\"", true, false},
          Expect{"pad_note", "-1", true, false}, Expect{"pad_model", "\"KICK\"", true, false},
          Expect{"track_count", "4", false, false}, Expect{"level", "0.7", false, true}, Expect{"pan", "", false, true},
          Expect{"mute", "", false, false}, Expect{"engine1", "", true, true}, Expect{"sustain", "", true, false},
          Expect{"bpm", "120", false, false}, Expect{"fx1_return", "", false, false}}) {
        SCOPED_TRACE(e.key);
        const json::Json* p = named(params, "key", e.key);
        ASSERT_NE(p, nullptr);
        if (!e.defaultText.empty()) {
            EXPECT_EQ(json::write(*p->find("default")), e.defaultText);
        }
        EXPECT_EQ(p->find("preset")->boolean, e.preset);
        // Whether the member is there is all that counts here; its value goes unchecked.
        EXPECT_EQ(p->find("target") != nullptr, e.target);
    }
}

TEST(ParamsCommand, FiltersByScopeGroupKeyAndKind) {
    const json::Json lower = dataOf({"params", "--group", "filter", "--compact"});
    // Keeps the next comparison meaningful, as two empty results would be equal as well.
    EXPECT_GT(lower.find("count")->number, 0);
    // Group names match in either case, unlike the --scope and --key values in the error table
    // below.
    EXPECT_EQ(lower, dataOf({"params", "--group", "FILTER", "--compact"}));
    // A group that matches nothing is a success with an empty list, whereas an unmatched --key is
    // an error with exit code 3.
    EXPECT_EQ(json::write(dataOf({"params", "--group", "nothing"})), R"({"count":0,"params":[]})");
    EXPECT_EQ(dataOf({"params", "--key", "cutoff"}).find("count")->number, 1);

    const json::Json pads = dataOf({"params", "--scope", "pad", "--compact"});
    EXPECT_EQ(pads.find("count")->number, 21);
    for (const json::Json& p : pads.find("params")->items) EXPECT_EQ(p.find("applies")->text, "drums");

    const json::Json drums = dataOf({"params", "--applies", "drums", "--compact"});
    int project = 0;
    for (const json::Json& p : drums.find("params")->items) {
        // Filtering by drums also keeps rows that apply to any Track kind, so the check is that no
        // melodic row remains, not that all say "drums".
        EXPECT_NE(p.find("applies")->text, "melodic");
        project += p.find("scope")->text == "project";
    }
    EXPECT_EQ(project, 130);
    // Project rows number 130 under either kind. fx1_type, for one, applies to "any" and so passes
    // both filters.
    EXPECT_EQ(dataOf({"params", "--applies", "melodic", "--scope", "project"}).find("count")->number, 130);
}

// One refused command line and the exact error expected from it. `args` starts with the command
// name.
struct ParamsError {
    std::vector<std::string> args;
    int exitCode;
    const char* code;
    const char* message;
    const char* hint;  // null: no hint member
};

class ParamsErrors : public ::testing::TestWithParam<ParamsError> {};

TEST_P(ParamsErrors, RefusesWithTheEnvelope) {
    const ParamsError& c = GetParam();
    const test::ProcessResult r = test::runTarvel(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // A refusal is still JSON on standard output, so it is parsed just like a success.
    const json::Json envelope = json::parse(r.out);
    const json::Json& error = *envelope.find("error");
    EXPECT_EQ(error.find("code")->text, c.code);
    EXPECT_EQ(error.find("message")->text, c.message);
    if (c.hint) {
        ASSERT_NE(error.find("hint"), nullptr);
        EXPECT_EQ(error.find("hint")->text, c.hint);
    } else {
        // A null hint is itself an expectation: the member must be absent, not empty.
        EXPECT_EQ(error.find("hint"), nullptr);
    }
}

// Bad filter values exit with 2, an unmatched key with 3. The second case has two bad values and
// shows that --scope is reported first. In the last two the key exists but another filter excludes
// it (cutoff is melodic and of track scope), which gives the same error as an unknown key, with
// the key itself as the suggestion.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamsErrors,
    ::testing::Values(
        ParamsError{{"params", "--scope", "Track"}, 2, "usage", "--scope is project, track or pad", nullptr},
        ParamsError{
            {"params", "--scope", "bus", "--applies", "x"}, 2, "usage", "--scope is project, track or pad", nullptr},
        ParamsError{{"params", "--applies", "pads"}, 2, "usage", "--applies is drums or melodic", nullptr},
        ParamsError{
            {"params", "--key", "CUTOFF"}, 3, "unknown_parameter", "Unknown parameter CUTOFF", "Did you mean: cutoff?"},
        ParamsError{{"params", "--key", "cutoff", "--applies", "drums"},
                    3,
                    "unknown_parameter",
                    "Unknown parameter cutoff",
                    "Did you mean: cutoff?"},
        ParamsError{{"params", "--key", "cutoff", "--scope", "project"},
                    3,
                    "unknown_parameter",
                    "Unknown parameter cutoff",
                    "Did you mean: cutoff?"}));

TEST(TargetsCommand, ListsTrackBusAndMasterTargets) {
    const json::Json data = dataOf({"targets", "--compact"});
    EXPECT_EQ(keysOf(data),
              (std::vector<std::string>{"track_targets", "bus_targets", "master_targets", "about", "macro_targets"}));
    const json::Json& track = *data.find("track_targets");
    ASSERT_EQ(track.items.size(), 46u);
    // PITCH is the one track target without a "param", and it carries a note instead. Its midpoint
    // follows from the range: -24 + 0.5 * 48 = 0 semitones.
    EXPECT_EQ(json::write(track.items[11]),
              R"({"name":"PITCH","unit":"st","min":-24,"max":24,"note":"pitch bend; value01 0.5 is no bend"})");
    EXPECT_EQ(json::write(track.items[0]), R"({"name":"ENGINE1","param":"engine1","unit":"%","min":0,"max":1})");
    for (std::size_t i = 0; i < track.items.size(); ++i)
        if (i != 11) {
            EXPECT_EQ(keysOf(track.items[i]), (std::vector<std::string>{"name", "param", "unit", "min", "max"}));
        }
    // A target's name need not be its parameter's key in capitals, so look the key up in "param".
    EXPECT_EQ(named(track, "name", "DRIVE")->find("param")->text, "insert_drive");

    const json::Json& bus = *data.find("bus_targets");
    ASSERT_EQ(bus.items.size(), 98u);
    // The bus is given as an array even though it holds one name, so readers must index it.
    for (const json::Json& b : bus.items) EXPECT_EQ(b.find("buses")->items.size(), 1u) << json::write(b);
    struct Expect {
        const char* name;
        const char* bus;
    };
    for (const Expect& e :
         {Expect{"MASTER", "MASTER"}, Expect{"EQ_16K", "MASTER"}, Expect{"FX_CHAIN", "I"},
          Expect{"FX1_PLATE_DECAY", "I"}, Expect{"FX1_DELAY_TIME", "I"}, Expect{"FX2_CHORUS_RATE", "II"}}) {
        const json::Json* b = named(bus, "name", e.name);
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_EQ(b->find("buses")->items[0].text, e.bus) << e.name;
    }
    EXPECT_EQ(named(bus, "name", "EQ_1K")->find("param")->text, "master_eq_1k");
    // Written out as text to pin the printed digits: 0.95 held as a 32-bit float and printed at
    // full double precision would read 0.949999988...
    EXPECT_EQ(json::write(*named(bus, "name", "FX1_DELAY_TIME")->find("min")), "0.0625");
    EXPECT_EQ(json::write(*named(bus, "name", "FX1_DELAY_FEEDBACK")->find("max")), "0.95");

    EXPECT_EQ(json::write(*data.find("master_targets")),
              R"(["LOWPASS","HIGHPASS","REPEAT","TAPE_STOP","SPIN_BACK","GATE","GAIN","BOOST_I","BOOST_II",)"
              R"("WASHOUT","NOISE","CRUSH"])");
    EXPECT_EQ(data.find("macro_targets")->text, "a track's Macros by name, or MACRO_1 .. MACRO_16");
}

TEST(EnginesCommand, ListsEnginesPresetsAndPadModels) {
    const json::Json data = dataOf({"engines", "--compact"});
    EXPECT_EQ(keysOf(data), (std::vector<std::string>{"engines", "factory_presets", "pad_models", "about"}));
    const json::Json& engines = *data.find("engines");
    ASSERT_EQ(engines.items.size(), 11u);
    EXPECT_EQ(engines.items[10].find("name")->text, "SAMPLER");
    for (const json::Json& e : engines.items) {
        EXPECT_EQ(keysOf(e), (std::vector<std::string>{"name", "concept", "description", "engine_params"}));
        EXPECT_EQ(keysOf(*e.find("engine_params")),
                  (std::vector<std::string>{"engine1", "engine2", "engine3", "engine4"}));
    }
    EXPECT_EQ(json::write(*engines.items[0].find("engine_params")),
              R"({"engine1":"SHAPE","engine2":"RATIO","engine3":"DETUNE","engine4":"STEREO"})");

    const json::Json& presets = *data.find("factory_presets");
    // Without this, an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(presets.items.empty());
    for (const json::Json& p : presets.items) {
        EXPECT_EQ(keysOf(p), (std::vector<std::string>{"name", "role", "family", "tags", "style", "engine"}));
        EXPECT_TRUE(p.find("tags")->isArray());
        // A preset may have no style, as AFTERGLOW does in the Markdown reference; the member must
        // then still be an array.
        EXPECT_TRUE(p.find("style")->isArray());
    }
    EXPECT_EQ(data.find("pad_models")->items.at(0).text, "KICK");
    // Pins the length of the text, not its wording, so an edit that changes the length must change
    // this number too.
    EXPECT_EQ(data.find("about")->text.size(), 353u);

    // The command takes no positional argument, and a stray one is refused with the usage exit
    // code.
    const test::ProcessResult extra = test::runTarvel({"engines", "more"});
    EXPECT_EQ(extra.exitCode, 2);
}

}  // namespace reference_lists_test
}  // namespace kelvo
