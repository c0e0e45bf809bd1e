// The `examples` command, read from the example songs' own table.
#include "cli/reference/examples_command.h"

#include "sound/example_songs.h"

namespace kelvo::cli {

// Walks the example table from 0 to exampleCount() - 1 and writes one object per song. The loop
// counter is both the lookup key and the "index" reported, so the two cannot drift apart.
json::Json runExamples(const Args&) {
    json::Json list = json::Json::array();
    for (int i = 0; i < exampleCount(); ++i) {
        const auto& example = *exampleInfo(i);
        json::Json entry = json::Json::object();
        entry.set("index", i);
        entry.set("name", example.name);
        entry.set("style", example.style);
        entry.set("bpm", static_cast<float>(example.bpm));
        list.append(std::move(entry));
    }
    json::Json out = json::Json::object();
    out.set("examples", std::move(list));
    return out;
}

}  // namespace kelvo::cli
