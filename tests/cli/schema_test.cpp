// The spec schema, examples, engines and docs commands: the schema's fragments, the commands as child
// processes of the real tarvel, and real specs checked against the schema by ajv.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../files/spec_fixture.h"
#include "../files/temp_dir.h"
#include "cli/reference/examples_command.h"
#include "cli/reference/reference_markdown.h"
#include "cli/reference/spec_schema.h"
#include "files/json.h"
#include "files/spec_build.h"
#include "files/spec_error.h"
#include "files/spec_write.h"
#include "registered.h"
#include "sound/new_song.h"
#include "support/node_packages.h"
#include "support/run_process.h"

namespace kelvo {
namespace schema_test {

namespace fs = std::filesystem;
using json::Json;

const Json& at(const Json& object, const char* key) {
    const Json* member = object.find(key);
    if (!member) throw std::runtime_error(std::string("missing ") + key);
    return *member;
}

std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& member : object.members) out.push_back(member.first);
    return out;
}

TEST(SpecSchemaFragments, IntegerRangesKeepSignAndWidth) {
    EXPECT_EQ(json::write(cli::schema::integerRange(-64, 63)), R"({"type":"integer","minimum":-64,"maximum":63})");
    EXPECT_EQ(json::write(cli::schema::integerRange(0, 4294967295u, "x")),
              R"({"type":"integer","minimum":0,"maximum":4294967295,"description":"x"})");
}

TEST(SpecSchemaFragments, TargetListsAndLaneForms) {
    EXPECT_EQ(at(cli::schema::targetNames(false), "enum").items.size(), 47u);
    EXPECT_TRUE(at(cli::schema::targetNames(false), "enum").items.back().isNull());
    EXPECT_EQ(at(cli::schema::targetNames(true), "enum").items.size(), 13u);

    const Json track = cli::schema::lane(false, "^x$");
    EXPECT_EQ(keys(track),
              (std::vector<std::string>{"type", "properties", "required", "additionalProperties", "oneOf"}));
    const Json& names = at(at(at(track, "properties"), "target"), "anyOf").items.at(0);
    const auto& list = at(names, "enum").items;
    ASSERT_EQ(list.size(), 145u);
    EXPECT_TRUE(list[46].isNull());
    EXPECT_EQ(list[47].text, "MASTER");
    EXPECT_EQ(list[0].text, "ENGINE1");
    EXPECT_EQ(list[11].text, "PITCH");

    const Json master = cli::schema::lane(true, "^x$");
    EXPECT_EQ(keys(at(master, "properties")), (std::vector<std::string>{"lane", "target", "enabled", "points"}));
    EXPECT_EQ(master.find("oneOf"), nullptr);
    EXPECT_EQ(at(at(at(master, "properties"), "lane"), "maximum").number, 11);
    EXPECT_EQ(at(at(at(master, "properties"), "target"), "enum").items.size(), 13u);
}

TEST(SpecSchemaFragments, ParameterValuesFollowTheRegistry) {
    EXPECT_EQ(at(cli::schema::paramValues(0), "properties").members.size(), 130u);
    EXPECT_EQ(at(cli::schema::paramValues(1), "properties").members.size(), 113u);
    EXPECT_EQ(at(cli::schema::paramValues(2), "properties").members.size(), 21u);
    EXPECT_EQ(json::write(cli::schema::paramValues(7)),
              R"({"type":"object","properties":{},"additionalProperties":false})");

    const Json project = cli::schema::paramValues(0);
    const Json& props = at(project, "properties");
    EXPECT_EQ(json::write(at(props, "track_count")),
              R"j({"type":"integer","minimum":1,"maximum":16,"description":"TRACKS (TRANSPORT)"})j");
    EXPECT_EQ(at(at(props, "swing"), "description").text, "SWING (TRANSPORT, %)");
    EXPECT_EQ(json::write(at(at(props, "fx1_type"), "enum")),
              R"(["DELAY","TAPE ECHO","HALL","PLATE","SHIMMER","CHORUS","OFF"])");
    EXPECT_EQ(at(props, "fx1_type").find("type"), nullptr);
    const Json track = cli::schema::paramValues(1);
    EXPECT_EQ(at(at(at(track, "properties"), "cutoff"), "description").text, "CUTOFF (FILTER, Hz, melodic tracks)");
    EXPECT_EQ(at(at(at(track, "properties"), "mute"), "description").text, "MUTE (MIX)");
    EXPECT_NE(json::write(track).find(R"("minimum":0.001,)"), std::string::npos);
    EXPECT_EQ(at(at(at(cli::schema::paramValues(2), "properties"), "pad_model"), "description").text,
              "MODEL (PAD, drums tracks)");
}

TEST(SpecSchemaFragments, LockValuesAppendAfterWhatIsThere) {
    Json start = Json::object();
    start.set("step", 1);
    EXPECT_EQ(keys(cli::schema::lockValueProperties(std::move(start), "^x$")),
              (std::vector<std::string>{"step", "target", "value", "value01"}));
}

TEST(SpecSchemaDocument, FrameAndBounds) {
    const Json schema = cli::specSchema();
    EXPECT_EQ(keys(schema), (std::vector<std::string>{"type", "$schema", "title", "description", "properties",
                                                      "additionalProperties"}));
    EXPECT_EQ(at(schema, "$schema").text, "https://json-schema.org/draft/2020-12/schema");
    const Json& props = at(schema, "properties");
    EXPECT_EQ(keys(props), (std::vector<std::string>{"name", "project", "tracks", "pads", "patterns", "clips", "lanes",
                                                     "master", "markers", "buses", "base", "clip_offset"}));
    for (const auto& [key, most] : std::vector<std::pair<const char*, int>>{
             {"patterns", 256}, {"clips", 1024}, {"lanes", 152}, {"master", 12}, {"markers", 64}})
        EXPECT_EQ(at(at(props, key), "maxItems").number, most) << key;
    for (const char* key : {"tracks", "pads", "buses"}) EXPECT_EQ(at(props, key).find("maxItems"), nullptr) << key;
    const Json& track = at(at(props, "tracks"), "items");
    EXPECT_EQ(keys(at(at(track, "properties"), "params")),
              (std::vector<std::string>{"type", "properties", "additionalProperties", "patternProperties"}));
    const auto& engines = at(at(at(track, "properties"), "engine_defaults"), "enum").items;
    ASSERT_EQ(engines.size(), 11u);
    EXPECT_EQ(engines.front().text, "ANALOG");
    EXPECT_EQ(engines.back().text, "SAMPLER");
    EXPECT_EQ(keys(at(at(track, "properties"), "sample")),
              (std::vector<std::string>{"type", "description", "properties", "required", "additionalProperties"}));
    EXPECT_EQ(json::write(cli::specSchema()), json::write(schema));
}

// ---- the commands as child processes ----

Json envelope(const test::ProcessResult& run) { return json::parse(run.out); }

TEST(ReferenceCommandsProcess, SchemaPrintsOneStableDocument) {
    const auto first = test::runTarvel({"schema"});
    const auto second = test::runTarvel({"schema"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    const Json doc = envelope(first);
    EXPECT_TRUE(at(doc, "ok").boolean);
    EXPECT_EQ(at(doc, "command").text, "schema");
    EXPECT_EQ(json::write(at(doc, "data")), json::write(cli::specSchema()));

    const auto compact = test::runTarvel({"--compact", "schema"});
    ASSERT_EQ(compact.exitCode, 0) << compact.err;
    EXPECT_EQ(compact.out.find('\n'), compact.out.size() - 1);

    const auto extra = test::runTarvel({"schema", "more"});
    EXPECT_EQ(extra.exitCode, 2);
    EXPECT_FALSE(at(envelope(extra), "ok").boolean);
}

TEST(ReferenceCommandsProcess, EnginesListsEveryEngineAndPreset) {
    const auto run = test::runTarvel({"engines"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json data = at(envelope(run), "data");
    EXPECT_EQ(keys(data), (std::vector<std::string>{"engines", "factory_presets", "pad_models", "about"}));
    EXPECT_EQ(at(data, "engines").items.size(), 11u);
    EXPECT_EQ(at(at(data, "engines").items.back(), "name").text, "SAMPLER");
    EXPECT_EQ(at(data, "about").text.size(), 353u);
    for (const Json& p : at(data, "factory_presets").items)
        EXPECT_EQ(keys(p), (std::vector<std::string>{"name", "role", "family", "tags", "style", "engine"}));
    EXPECT_FALSE(at(data, "pad_models").items.empty());
}

TEST(ReferenceCommandsProcess, ExamplesListsTheSongs) {
    const auto run = test::runTarvel({"examples"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json doc = envelope(run);
    const Json& list = at(at(doc, "data"), "examples");
    ASSERT_EQ(list.items.size(), 6u);
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        EXPECT_EQ(keys(list.items[i]), (std::vector<std::string>{"index", "name", "style", "bpm"}));
        EXPECT_EQ(at(list.items[i], "index").number, static_cast<double>(i));
    }
    EXPECT_NE(run.out.find("\"bpm\": 119.9}"), std::string::npos);
    EXPECT_NE(run.out.find("\"bpm\": 130.06}"), std::string::npos);
}

TEST(ReferenceCommandsProcess, DocsWritesFourReferencesBehindTheGuard) {
    test::ensureRegistered();
    test::TempDir temp;
    const fs::path folder = temp.path / "a" / "b";
    const auto run = test::runTarvel({"docs", folder.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const Json doc = envelope(run);
    const Json& wrote = at(at(doc, "data"), "wrote");
    ASSERT_EQ(wrote.items.size(), 4u);
    const std::string header = cli::referenceHeader();
    EXPECT_EQ(header,
              "<!-- Generated by `tarvel docs` (tarvel 0.1.0). Do not edit: regenerate after changing the "
              "CLI. -->\n\n");
    const std::vector<std::pair<const char*, std::string>> expected{{"commands.md", cli::commandsMarkdown()},
                                                                    {"params.md", cli::paramsMarkdown()},
                                                                    {"targets.md", cli::targetsMarkdown()},
                                                                    {"engines.md", cli::enginesMarkdown()}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(wrote.items[i].text, (folder / expected[i].first).string());
        EXPECT_EQ(test::slurp(folder / expected[i].first), header + expected[i].second) << expected[i].first;
    }

    const auto again = test::runTarvel({"docs", folder.string() + "/"});
    EXPECT_EQ(again.exitCode, 4);
    const Json refused = envelope(again);
    const Json& error = at(refused, "error");
    EXPECT_EQ(at(error, "code").text, "exists");
    EXPECT_EQ(at(error, "message").text, folder.string() + "/commands.md exists");
    EXPECT_EQ(at(error, "hint").text, "Pass --force to replace it (or write to another path)");

    test::spit(folder / "commands.md", "old");
    EXPECT_EQ(test::runTarvel({"docs", folder.string(), "--force"}).exitCode, 0);
    EXPECT_EQ(test::slurp(folder / "commands.md"), header + cli::commandsMarkdown());

    // Only params.md in the way: every path is checked first, so nothing is written.
    const fs::path partial = temp.path / "partial";
    fs::create_directories(partial);
    test::spit(partial / "params.md", "mine");
    EXPECT_EQ(test::runTarvel({"docs", partial.string()}).exitCode, 4);
    EXPECT_FALSE(fs::exists(partial / "commands.md"));
    EXPECT_EQ(test::slurp(partial / "params.md"), "mine");
    EXPECT_FALSE(fs::exists(partial / "targets.md"));

    const fs::path linked = temp.path / "linked";
    fs::create_directories(linked);
    fs::create_symlink(temp.path / "nowhere", linked / "commands.md");
    EXPECT_EQ(test::runTarvel({"docs", linked.string()}).exitCode, 4);
    EXPECT_FALSE(fs::exists(temp.path / "nowhere"));
    // --force replaces files only: a dangling link or a FIFO is refused, not written through.
    const fs::path odd = temp.path / "odd";
    fs::create_directories(odd);
    ASSERT_EQ(::mkfifo((odd / "params.md").c_str(), 0600), 0);
    for (const fs::path& folder : {linked, odd}) {
        const auto forced = test::runTarvel({"docs", folder.string(), "--force"});
        EXPECT_EQ(forced.exitCode, 4) << forced.out;
        EXPECT_EQ(at(at(envelope(forced), "error"), "code").text, "write_failed") << forced.out;
    }
    EXPECT_FALSE(fs::exists(temp.path / "nowhere"));
    EXPECT_TRUE(fs::is_fifo(odd / "params.md"));

    test::spit(temp.path / "file", "x");
    const auto blocked = test::runTarvel({"docs", (temp.path / "file" / "sub").string()});
    EXPECT_EQ(blocked.exitCode, 4);
    EXPECT_EQ(at(at(envelope(blocked), "error"), "code").text, "write_failed");
    EXPECT_EQ(at(at(envelope(blocked), "error"), "message").text,
              "Cannot create " + (temp.path / "file" / "sub").string());
}

TEST(CommandsMarkdown, OneFencedHelpPerCommandButHelp) {
    test::ensureRegistered();
    const std::string md = cli::commandsMarkdown();
    EXPECT_EQ(md.rfind("# tarvel commands\n\nEvery command prints one JSON envelope: `{ok, command, data}`", 0), 0u);
    std::size_t sections = 0;
    for (std::size_t at = md.find("\n## tarvel "); at != std::string::npos; at = md.find("\n## tarvel ", at + 1))
        ++sections;
    EXPECT_EQ(sections, cli::commandRegistry().size() - 1);
    EXPECT_EQ(md.find("## tarvel help\n"), std::string::npos);
    EXPECT_NE(md.find("\n## tarvel guide\n\n```\ntarvel guide"), std::string::npos);
    EXPECT_NE(md.find("## tarvel mcp serve\n"), std::string::npos);
    EXPECT_EQ(md.substr(md.size() - 4), "```\n");
}

// ---- real documents against the schema, with ajv ----

struct Case {
    std::string name;
    bool valid;
    Json doc;
};

bool builderRefuses(const Json& doc) {
    try {
        (void)spec::build(doc);
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

TEST(SpecSchemaValidation, WrittenSpecsPassAndMisshapenOnesFail) {
    const fs::path folder = test::nodeFolder();
    if (const std::string error = test::ensureNodePackages({"ajv"}); !error.empty()) GTEST_SKIP() << error;
    fs::copy_file(std::string(TARVEL_SOURCE_DIR) + "/tests/cli/schema_check/validate.mjs", folder / "validate.mjs",
                  fs::copy_options::overwrite_existing);

    std::vector<Case> cases;
    auto fresh = makeProject();
    auto rich = test::richSong();
    cases.push_back({"empty spec", true, json::parse("{}")});
    cases.push_back({"new song", true, spec::write(*fresh, false)});
    cases.push_back({"new song, all", true, spec::write(*fresh, true)});
    cases.push_back({"rich song", true, spec::write(*rich, false)});
    cases.push_back({"rich song, all", true, spec::write(*rich, true)});
    for (const char* text : {
             R"({"tracks":[{"index":0}]})",
             R"({"patterns":[{"track":1,"length":1024,"id":65535,"notes":[[0,60,100],{"step":3,"pitch":62}]}],)"
             R"("clips":[{"track":1,"at":0,"pattern":65535}]})",
             R"({"patterns":[{"track":1,"length":1}],"clips":[{"track":1,"at":1048575,"pattern":0}]})",
             R"({"patterns":[{"track":1}],"clips":[{"track":1,"at":0,"pattern":0,"length":1048576}]})",
             R"({"patterns":[{"track":1}],"clips":[{"track":1,"at":0,"pattern":0,"repeats":true}]})",
             R"({"markers":[{"at":0,"name":"ABCDEFGHIJKL"}]})",
             R"({"lanes":[{"track":1,"lane":0,"target":"CUTOFF","points":[]}]})",
             R"({"lanes":[{"track":1,"lane":0,"target":"CUTOFF","points":[[0,0.5],[1048575.9375,null]]}]})",
         })
        cases.push_back({text, true, json::parse(text)});

    // Shapes the builder refuses must be refused by the schema too.
    const char* misshapen[] = {
        R"({"bogus":1})",
        R"({"base":"v4"})",
        R"({"name":7})",
        R"({"tracks":[{"index":16}]})",
        R"({"tracks":[{"name":"x"}]})",
        R"({"tracks":[{"index":0,"params":{"no_such_key":1}}]})",
        R"({"tracks":[{"index":0,"kind":"GUITAR"}]})",
        R"({"tracks":[{"index":0,"sample":{"hash":"abc"}}]})",
        R"({"tracks":[{"index":0,"macros":[{"name":"1ABC"}]}]})",
        R"({"pads":[{"index":0}]})",
        R"({"pads":[{"index":8,"params":{}}]})",
        R"({"patterns":[{"track":0,"length":1025}]})",
        R"({"patterns":[{"length":16}]})",
        R"({"patterns":[{"track":1,"notes":[[0,60]]}],"clips":[{"track":1,"at":0,"pattern":0}]})",
        R"({"patterns":[{"track":1,"notes":[{"step":0,"pitch":60,"velocity":0}]}],"clips":[{"track":1,"at":0,"pattern":0}]})",
        R"({"patterns":[{"track":1,"notes":[{"step":0,"pitch":60,"nudge":64}]}],"clips":[{"track":1,"at":0,"pattern":0}]})",
        R"({"clips":[{"track":0,"at":1048576,"pattern":0}]})",
        R"({"clips":[{"track":0,"pattern":0}]})",
        R"({"project":{"bpm":"fast"}})",
        R"({"project":{"fx1_type":"WOBBLE"}})",
        R"({"lanes":[{"track":0,"lane":8,"target":"CUTOFF","points":[[0,0.5]]}]})",
        R"({"master":[{"lane":0,"target":"CUTOFF","points":[[0,0.5]]}]})",
        R"({"buses":[{"bus":"III"}]})",
        R"({"lanes":[{"track":1,"lane":0,"target":"CUTOFF","points":[[1048576,0.5]]}]})",
        R"({"lanes":[{"track":1,"lane":0,"target":"CUTOFF","points":[[3,1.5]]}]})",
        R"({"lanes":[{"track":1,"lane":0,"target":"CUTOFF","points":[3]}]})",
    };
    for (const char* text : misshapen) {
        const Json doc = json::parse(text);
        EXPECT_TRUE(builderRefuses(doc)) << "the builder accepts " << text;
        cases.push_back({text, false, doc});
    }
    // The schema holds these to the limits the Project's validation keeps, where the builder is lenient.
    const char* stricter = R"({"markers":[{"at":0,"name":"ABCDEFGHIJKLM"}]})";
    cases.push_back({stricter, false, json::parse(stricter)});
    for (const Case& c : cases) {
        if (!c.valid) continue;
        EXPECT_FALSE(builderRefuses(c.doc)) << "the builder refuses " << c.name;
    }

    Json list = Json::array();
    for (const Case& c : cases) {
        Json entry = Json::object();
        entry.set("name", c.name);
        entry.set("valid", c.valid);
        entry.set("doc", c.doc);
        list.append(std::move(entry));
    }
    test::TempDir temp;
    test::spit(temp.path / "cases.json", json::write(list));
    const auto schema = test::runTarvel({"--compact", "schema"});
    ASSERT_EQ(schema.exitCode, 0) << schema.err;
    test::spit(temp.path / "schema.json", schema.out);
    const auto node = test::runProcess({"/usr/bin/env", "node", (folder / "validate.mjs").string(),
                                        (temp.path / "schema.json").string(), (temp.path / "cases.json").string()});
    EXPECT_EQ(node.exitCode, 0) << node.out << node.err;
    EXPECT_EQ(node.out, "validation ok\n") << node.err;
}

}  // namespace schema_test
}  // namespace kelvo
