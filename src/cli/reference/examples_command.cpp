// The `examples` command, read from the example songs' own table.
#include "cli/reference/examples_command.h"

#include "cli/core/failure.h"

#if __has_include("model/examples.h")
#include "model/examples.h"
#define TARVEL_HAS_EXAMPLES 1
#elif __has_include("model/example_songs.h")
#include "sound/example_songs.h"
#define TARVEL_HAS_EXAMPLES 1
#else
#define TARVEL_HAS_EXAMPLES 0
#endif

namespace kelvo::cli {

bool examplesBuilt() { return TARVEL_HAS_EXAMPLES != 0; }

json::Json runExamples(const Args&) {
    json::Json list = json::Json::array();
#if TARVEL_HAS_EXAMPLES
    for (int i = 0; i < exampleCount(); ++i) {
        const auto& example = *exampleInfo(i);
        json::Json entry = json::Json::object();
        entry.set("index", i);
        entry.set("name", example.name);
        entry.set("style", example.style);
        entry.set("bpm", static_cast<float>(example.bpm));
        list.append(std::move(entry));
    }
#else
    throw Failure("not_built", "The example songs are not built yet", "", kExitInternal);
#endif
    json::Json out = json::Json::object();
    out.set("examples", std::move(list));
    return out;
}

}  // namespace kelvo::cli
