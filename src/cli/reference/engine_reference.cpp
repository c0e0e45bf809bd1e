// What sounds are built in: Engines, factory Presets and Pad models, from the tables that hold them.
#include "cli/reference/engine_reference.h"

#include <string>
#include <vector>

#include "cli/core/command_inputs.h"
#include "model/names.h"
#include "model/registry.h"
#include "sound/factory_presets.h"

namespace kelvo::cli {

namespace {

// Builds one JSON document of the built-in sounds from three sources: the synth kinds, the factory
// Presets and the option names of the registry row "pad_model". enginesJson collects each into its
// own array and adds this text under "about". Nothing is cached, so each call reads the tables
// again.
constexpr const char* kAbout =
    "Melodic tracks play one engine (track param \"engine\"); engine1..engine4 are its four Engine parameters "
    "(timbre controls), named here per engine. Drums tracks play eight Pads, each a synthesized pad_model. A "
    "Preset is a saved Track sound (Engine or Drums kit and its sound values, not the mix): `tarvel preset apply` "
    "or a spec track's \"preset\" loads one.";

}  // namespace

json::Json enginesJson() {
    json::Json engines = json::Json::array();
    // The cast needs the SynthKind values to run without gaps from 0 to kSynthKindCount - 1.
    for (int k = 0; k < kSynthKindCount; ++k) {
        const auto kind = static_cast<SynthKind>(k);
        json::Json params = json::Json::object();
        // Keys count from 1 and engineParamName from 0, so "engine1" gets the name at index 0 and
        // "engine4" the one at index 3.
        for (int n = 1; n <= 4; ++n) params.set("engine" + std::to_string(n), engineParamName(kind, n - 1));
        json::Json entry = json::Json::object();
        entry.set("name", synthKindName(kind));
        entry.set("concept", synthKindConcept(kind));
        entry.set("description", synthKindDescription(kind));
        entry.set("engine_params", std::move(params));
        engines.append(std::move(entry));
    }

    json::Json presets = json::Json::array();
    for (const preset::Preset& p : preset::factory()) {
        json::Json entry = json::Json::object();
        entry.set("name", p.name);
        entry.set("role", preset::roleName(p.role));
        entry.set("family", p.family);
        entry.set("tags", stringArray(p.tags));
        entry.set("style", stringArray(p.styles));
        entry.set("engine", preset::engineName(p));
        presets.append(std::move(entry));
    }

    json::Json pads = json::Json::array();
    // Without the row or its option names the array stays empty, and "pad_models" is still
    // written.
    if (const param::Info* row = param::find("pad_model"); row && row->options)
        for (int i = 0; i < row->optionCount; ++i) pads.append(row->options[i]);

    json::Json out = json::Json::object();
    out.set("engines", std::move(engines));
    out.set("factory_presets", std::move(presets));
    out.set("pad_models", std::move(pads));
    out.set("about", kAbout);
    return out;
}

json::Json runEngines(const Args&) { return enginesJson(); }

}  // namespace kelvo::cli
