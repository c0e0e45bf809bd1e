// Writing tracks, Pads, Macros and Pins into the project spec.
#include "files/spec_tracks.h"

#include <cstring>
#include <string>

#include "audio/sample.h"
#include "files/spec_write.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/registry.h"
#include "sound/factory_presets.h"
#include "sound/pins.h"

namespace kelvo::spec {

namespace {

// Describes a Track as its distance from a starting sound that the reader can rebuild. writeTrack
// builds up to five candidate Tracks, scores each with trackDifferences and keeps the nearest in
// `work`; it then writes the keys that select that baseline, followed by the values that differ
// from it. The score and the output use the same comparison helpers, so a difference that costs a
// point is also one that gets written. The chosen Track has to be in `work` before any value is
// written, because registry rows read their values through a Project.
bool pinsDiffer(const Track& a, const Track& b) {
    // The flags are reduced to zero or non-zero first, so two different non-zero values count as
    // equal.
    return (a.ownPins != 0) != (b.ownPins != 0) || pins::keys(a) != pins::keys(b);
}

bool samplesDiffer(const Track& a, const Track& b) {
    return a.sampleHash != b.sampleHash || a.sampleName != b.sampleName;
}

bool macrosDiffer(const Track& a, const Track& b) {
    // Compares the bytes of the whole array, slots past macroCount included, so two Tracks are
    // equal only if their unused slots match as well.
    return a.macroCount != b.macroCount || std::memcmp(a.macros.data(), b.macros.data(), sizeof a.macros) != 0;
}

bool hasSample(const Track& track) {
    for (std::uint8_t b : track.sampleHash) {
        if (b != 0) return true;
    }
    return false;
}

json::Json targetJson(const Macro& macro, const MacroTarget& target, const param::Info& row) {
    json::Json entry = json::Json::object();
    entry.set("key", row.key);
    // Other scopes have no Pad to name, and the reader fills in 0 for them.
    if (row.scope == param::Scope::PAD) entry.set("pad", static_cast<int>(target.pad));
    entry.set("amount", target.amount);
    // Left out when it is the exact mirror of `amount`: 0.5 with -0.5 writes nothing, 0.5 with
    // -0.25 writes the key. A unipolar Macro must not carry it, since the reader refuses the key
    // there.
    if (macro.bipolar != 0 && !sameBits(target.amountDown, -target.amount)) entry.set("amount_down", target.amountDown);
    // Bit for bit, so a window starting at -0 is written and builds back the same bytes.
    if (!sameBits(target.from, 0.0f) || !sameBits(target.to, 1.0f)) {
        // Both ends are written even if one has its default, because the reader accepts a window
        // of exactly two items.
        json::Json window = json::Json::array();
        window.append(target.from);
        window.append(target.to);
        entry.set("window", std::move(window));
    }
    return entry;
}

// A candidate baseline: the flags applied in order to a copy of the new song's Track.
struct Candidate {
    bool reset = false;
    bool engine = false;
    bool preset = false;
};

// The order of the steps matters: a reset replaces the whole Track, so it has to come before the
// engine and Preset changes or it would wipe them out. `factory` is dereferenced only for a Preset
// candidate, which writeTrack adds only when a factory Preset was found.
Track candidateTrack(const Track& start, const Track& written, const preset::Preset* factory, Candidate c) {
    Track t = start;
    if (c.reset) {
        t = defaultTrack(static_cast<TrackKind>(written.kind));
        // The default Track brings its own name, so the starting name is put back and a reset
        // alone does not count as a rename.
        t.name = start.name;
    }
    if (c.engine) setSynthKind(t, static_cast<SynthKind>(written.engine));
    if (c.preset) preset::applyTo(t, *factory);
    return t;
}

}  // namespace

json::Json sampleJson(const Track& track) {
    if (!hasSample(track)) return json::Json();
    json::Json entry = json::Json::object();
    entry.set("hash", sample::hex(track.sampleHash));
    entry.set("name", nameText(track.sampleName));
    return entry;
}

json::Json macrosJson(const Track& track) {
    json::Json list = json::Json::array();
    // The stored count is capped at the array size before it is used for indexing; the target
    // count below gets the same treatment.
    const int count = track.macroCount < kMaxMacros ? track.macroCount : kMaxMacros;
    for (int m = 0; m < count; ++m) {
        const Macro& macro = track.macros[m];
        json::Json entry = json::Json::object();
        entry.set("name", nameText(macro.name));
        entry.set("polarity", macro.bipolar != 0 ? "bi" : "uni");
        entry.set("value", macro.value);
        json::Json targets = json::Json::array();
        const int targetCount = macro.targetCount < kMaxMacroTargets ? macro.targetCount : kMaxMacroTargets;
        for (int i = 0; i < targetCount; ++i) {
            const param::Info* row = param::find(macro.targets[i].param);
            if (row != nullptr) targets.append(targetJson(macro, macro.targets[i], *row));
        }
        entry.set("targets", std::move(targets));
        list.append(std::move(entry));
    }
    return list;
}

json::Json pinsJson(const Track& track) {
    // Null means the Track has no Pins of its own. An empty array is a different statement: own
    // Pins, none of them set.
    if (track.ownPins == 0) return json::Json();
    json::Json list = json::Json::array();
    for (const std::string& key : pins::keys(track)) list.append(key);
    return list;
}

json::Json busPinsJson(const Project& project, int bus) {
    if (bus < 0 || bus > 2 || project.busPins[bus].ownPins == 0) return json::Json();
    json::Json list = json::Json::array();
    for (const std::string& key : pins::busKeys(project, bus)) list.append(key);
    return list;
}

int trackDifferences(const Project& a, const Project& b, int track) {
    int score = 0;
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        if (row.scope == param::Scope::TRACK) {
            // Each comparison adds 0 or 1. A Pad row that differs on three Pads adds 3, and
            // PROJECT rows add nothing.
            score += !sameBits(row.get(a, track, 0), row.get(b, track, 0));
        } else if (row.scope == param::Scope::PAD) {
            for (int pad = 0; pad < kPadCount; ++pad)
                score += !sameBits(row.get(a, track, pad), row.get(b, track, pad));
        }
    }
    const Track& ta = a.tracks[track];
    const Track& tb = b.tracks[track];
    score += ta.name != tb.name;
    score += ta.origin != tb.origin;
    score += ta.presetName != tb.presetName;
    score += pinsDiffer(ta, tb);
    score += samplesDiffer(ta, tb);
    score += macrosDiffer(ta, tb);
    return score;
}

void writeTrack(const Project& project, const Project& base, Project& work, int track, bool all, json::Json& tracks,
                json::Json& pads) {
    const Track& written = project.tracks[track];
    const bool drums = written.kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
    // Null when the Track's Preset name matches no factory Preset; the Preset candidate is then
    // left out.
    const preset::Preset* factory = preset::findFactory(nameText(written.presetName));

    // Five is the upper limit: unchanged, reset, engine, reset with engine, and Preset. A drum
    // Track skips both engine candidates and has at most three.
    Candidate candidates[5];
    int candidateCount = 0;
    candidates[candidateCount++] = {};
    candidates[candidateCount++] = {.reset = true};
    if (!drums) {
        candidates[candidateCount++] = {.engine = true};
        candidates[candidateCount++] = {.reset = true, .engine = true};
    }
    if (factory != nullptr) candidates[candidateCount++] = {.preset = true};

    Candidate chosen;
    int best = -1;
    Track bestTrack;
    for (int i = 0; i < candidateCount; ++i) {
        work.tracks[track] = candidateTrack(base.tracks[track], written, factory, candidates[i]);
        const int score = trackDifferences(work, project, track);
        // Only a strictly lower score replaces the best, so a tie goes to the earlier candidate.
        // The unchanged Track comes first, which avoids baseline keys that would gain nothing.
        if (best < 0 || score < best) {
            best = score;
            chosen = candidates[i];
            bestTrack = work.tracks[track];
        }
    }
    // The loop leaves the last candidate tried in the slot, so the best one is put back before
    // anything is compared with it.
    work.tracks[track] = bestTrack;
    const Track& ref = work.tracks[track];

    json::Json entry = json::Json::object();
    entry.set("index", track);
    if (chosen.reset) entry.set("kind", paramJson(*param::find("track_kind"), written.kind));
    if (chosen.engine) entry.set("engine_defaults", synthKindName(static_cast<SynthKind>(written.engine)));
    if (chosen.preset) entry.set("preset", factory->name);
    if (all || written.name != ref.name) entry.set("name", nameText(written.name));
    if (all || written.origin != ref.origin) entry.set("origin", static_cast<int>(written.origin));

    json::Json params = json::Json::object();
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        if (row.scope != param::Scope::TRACK) continue;
        const float v = row.get(project, track, 0);
        if (all || !sameBits(v, row.get(work, track, 0))) params.set(row.key, paramJson(row, v));
    }
    if (!params.members.empty()) entry.set("params", std::move(params));

    if (samplesDiffer(written, ref)) entry.set("sample", sampleJson(written));
    const bool presetName = all || written.presetName != ref.presetName;
    if (presetName) entry.set("preset_name", nameText(written.presetName));
    // A Track without Macros still writes an empty list when its baseline has some, and reading
    // that list clears them. With `all`, an empty list that matches the baseline is left out.
    if (macrosDiffer(written, ref) || (all && written.macroCount > 0)) entry.set("macros", macrosJson(written));
    // Without `pins` the builder takes the Pins of the factory Preset that `preset_name` names.
    if (all || presetName || pinsDiffer(written, ref)) entry.set("pins", pinsJson(written));

    // `index` is present in every entry, so a size of 1 means the Track equals its baseline and
    // needs no entry.
    if (entry.members.size() > 1) tracks.append(std::move(entry));

    for (int pad = 0; pad < kPadCount; ++pad) {
        json::Json padParams = json::Json::object();
        for (int i = 0; i < param::count(); ++i) {
            const param::Info& row = param::info(i);
            if (row.scope != param::Scope::PAD) continue;
            const float v = row.get(project, track, pad);
            // `all` forces Pad values out for drum Tracks only; on other kinds a Pad value appears
            // when it differs from the baseline.
            if ((all && drums) || !sameBits(v, row.get(work, track, pad))) padParams.set(row.key, paramJson(row, v));
        }
        if (padParams.members.empty()) continue;
        json::Json padEntry = json::Json::object();
        padEntry.set("track", track);
        padEntry.set("index", pad);
        padEntry.set("params", std::move(padParams));
        pads.append(std::move(padEntry));
    }
}

}  // namespace kelvo::spec
