// The Preset record's operations: holds, normalisation, capture, application and comparison.
#include "sound/preset.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>

#include "model/defaults.h"
#include "model/names.h"
#include "sound/macros.h"
#include "sound/pins.h"

namespace kelvo::preset {

namespace {

// Turns a Track's sound into a Preset and back, storing only values that differ from a freshly
// made Track of the same kind and engine. capture reads the differences, normalize brings a Preset
// into canonical form, applyTo rebuilds a Track from it, and matches compares a capture with a
// normalized Preset. These work in Track slots 0 and 1 of one scratch Project per thread, so each
// call overwrites what the last one left there. Whatever must outlive a call is copied out.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

bool isKit(TrackKind kind) { return kind == TrackKind::DRUMS; }

bool hasSample(const std::array<std::uint8_t, 32>& hash) {
    return std::any_of(hash.begin(), hash.end(), [](std::uint8_t b) { return b != 0; });
}

void clearSampleOf(Preset& preset) {
    preset.sampleHash.fill(0);
    preset.sampleName.clear();
}

// Table position of a row, for the canonical value order; rows the registry lacks sort last.
int tableIndex(const std::string& key) {
    const param::Info* row = param::find(key.c_str());
    // One past the last valid index, hence the place at the end.
    if (row == nullptr) return param::kRowCount;
    // The distance from row 0 is the index, which relies on the rows lying in one contiguous
    // table.
    return static_cast<int>(row - &param::info(0));
}

bool padFits(const param::Info& row, int pad) {
    // Pad rows need a real Pad number, all others a negative one; a Track value carrying Pad 0 is
    // refused.
    return row.scope == param::Scope::PAD ? (pad >= 0 && pad < kPadCount) : pad < 0;
}

// Negative Pads all mean "a track value".
int padGroup(int pad) { return pad < 0 ? -1 : pad; }

bool isKindKey(const param::Info& row) {
    return std::strcmp(row.key, "engine") == 0 || std::strcmp(row.key, "track_kind") == 0;
}

// Written so that NaN fails every comparison and is refused. 0.25 to 0.75 passes; an empty window
// such as 0.5 to 0.5 does not.
bool windowOk(float from, float to) { return 0.0f <= from && from < to && to <= 1.0f; }

// The Macros of a Preset rebuilt by the naming, value and target rules for its kind and engine.
std::vector<Macro> rebuiltMacros(const std::vector<Macro>& input, TrackKind kind, SynthKind engine) {
    std::vector<Macro> taken;
    for (const Macro& in : input) {
        if (static_cast<int>(taken.size()) >= kMaxPresetMacros) break;
        const std::string name = macros::cleanName(nameText(in.name));
        if (name.empty()) continue;
        // Each Macro is built from a blank one and gets only checked fields, so unused targets
        // hold the same bytes in each result; matches compares Macros byte by byte.
        Macro m{};
        setName(m.name, name);
        // Compared after setName, as the stored field sees it, so names that become equal in the
        // field count as repeats. The first one stays.
        const bool dup = std::any_of(taken.begin(), taken.end(), [&](const Macro& t) { return t.name == m.name; });
        if (dup) continue;
        const bool bipolar = in.bipolar != 0;
        m.bipolar = bipolar ? 1 : 0;
        m.value = macros::clampValue(bipolar, in.value);
        const int targets = std::min<int>(in.targetCount, kMaxMacroTargets);
        for (int i = 0; i < targets; ++i) {
            const MacroTarget& t = in.targets[i];
            const param::Info* row = param::find(t.param);
            if (row == nullptr || !macros::targetable(*row, kind, engine)) continue;
            // A target on a Track parameter must have Pad 0, which gives each such target one
            // spelling and lets the repeat test below work.
            const bool padOk = row->scope == param::Scope::PAD ? t.pad < kPadCount : t.pad == 0;
            if (!padOk || !std::isfinite(t.amount)) continue;
            const auto end = m.targets.begin() + m.targetCount;
            const bool twice = std::any_of(m.targets.begin(), end,
                                           [&](const MacroTarget& o) { return o.param == t.param && o.pad == t.pad; });
            if (twice) continue;
            MacroTarget& out = m.targets[m.targetCount++];
            out.param = t.param;
            out.pad = t.pad;
            out.reserved = 0;
            out.amount = t.amount;
            // A bipolar Macro without a finite lower amount mirrors the upper one: amount 0.4
            // gives -0.4. One that is not bipolar gets 0, whatever was stored.
            out.amountDown = bipolar ? (std::isfinite(t.amountDown) ? t.amountDown : -t.amount) : 0.0f;
            // A refused window leaves the defaults of the blank target and does not cost the
            // target itself.
            if (windowOk(t.from, t.to)) {
                out.from = t.from;
                out.to = t.to;
            }
        }
        taken.push_back(m);
    }
    return taken;
}

}  // namespace

bool settingsOnly(const Preset& preset) {
    return !isKit(preset.kind) && preset.engine == SynthKind::SAMPLER && !hasSample(preset.sampleHash);
}

Project& scratchProject() {
    // Made on a thread's first use and then reused, so threads do not share it. A reference into
    // it goes stale in content as soon as normalize, capture or applyTo runs on the same thread.
    thread_local std::unique_ptr<Project> scratch = newScratchProject();
    return *scratch;
}

std::unique_ptr<Project> newScratchProject() { return newProject(); }

Track initTrack(TrackKind kind, SynthKind engine) {
    // The engine is ignored for kits, so every kit starts from the same drum Track.
    if (isKit(kind)) return defaultTrack(TrackKind::DRUMS);
    Track track = defaultTrack(TrackKind::MELODIC);
    setSynthKind(track, engine);
    return track;
}

bool familyValid(const Preset& preset) {
    if (preset.family.empty() || familyIndex(preset.role, preset.family) < 0) return false;
    // Both sides must agree: a kit accepts only the family KIT, and KIT is refused for anything
    // else.
    return (preset.family == "KIT") == isKit(preset.kind);
}

void keepKnownWords(std::vector<std::string>& list, Words vocabulary, int limit) {
    std::vector<std::string> kept;
    // Walking the vocabulary, not the list, sorts the words and drops repeats in one pass: B, A, B
    // against A, B, C gives A, B. The limit therefore cuts by vocabulary order, not by the order
    // given.
    for (std::string_view word : vocabulary) {
        if (static_cast<int>(kept.size()) >= limit) break;
        if (std::find(list.begin(), list.end(), word) != list.end()) kept.emplace_back(word);
    }
    list = std::move(kept);
}

bool valueBefore(const Value& a, const Value& b) {
    const bool aTrack = a.pad < 0, bTrack = b.pad < 0;
    if (aTrack != bTrack) return aTrack;
    if (a.pad != b.pad) return a.pad < b.pad;
    return tableIndex(a.key) < tableIndex(b.key);
}

std::string macroPinName(const Preset& preset, std::string_view pin) {
    // Only the pin is put in upper case, so a match relies on the Macro names being stored that
    // way. An empty result means no Macro has the name.
    std::string upper = upperCased(std::string(pin));
    for (const Macro& m : preset.macros) {
        if (nameText(m.name) == upper) return upper;
    }
    return {};
}

std::string shortName(const std::string& text) {
    // The trip through the fixed field gives the text exactly as a Track would store it, so Preset
    // and Track names can be compared.
    Name16 field{};
    setName(field, text);
    return nameText(field);
}

std::string presetNameOf(const std::string& text) {
    Name24 field{};
    setName(field, text);
    return nameText(field);
}

void normalize(Preset& preset) {
    preset.name = presetNameOf(preset.name);
    preset.sampleName = shortName(preset.sampleName);
    preset.family = upperCased(trimmed(preset.family));
    if (!familyValid(preset)) preset.family.clear();
    for (std::string& t : preset.tags) t = upperCased(trimmed(t));
    for (std::string& s : preset.styles) s = upperCased(trimmed(s));
    keepKnownWords(preset.tags, characterTags(), kMaxTags);
    keepKnownWords(preset.styles, styles(), kMaxStyles);

    if (isKit(preset.kind)) {
        // Kits have no engine of their own, so one fixed value is set, the same as capture uses.
        preset.engine = SynthKind::ANALOG;
        clearSampleOf(preset);
    } else if (preset.engine != SynthKind::SAMPLER || !hasSample(preset.sampleHash)) {
        clearSampleOf(preset);
    }

    Project& scratch = scratchProject();
    // The kind and engine must be settled by now: this Track supplies the initial values, and the
    // value, Macro and Pin rules below depend on both.
    scratch.tracks[0] = initTrack(preset.kind, preset.engine);

    // From the back, so the last of several values of one key and Pad wins. Each kept value carries
    // its table position, so the sort (valueBefore's order) looks no key up per comparison: the
    // factory list is read this way by every command that names a Preset.
    struct Ranked {
        bool onPad;
        std::int32_t pad;
        int index;
        Value value;
    };
    std::vector<Ranked> kept;
    for (auto it = preset.values.rbegin(); it != preset.values.rend(); ++it) {
        const param::Info* row = param::find(it->key.c_str());
        if (row == nullptr || !holds(*row, preset.kind, preset.engine) || !padFits(*row, it->pad)) continue;
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const Ranked& k) {
            return k.value.key == it->key && padGroup(k.pad) == padGroup(it->pad);
        });
        if (seen) continue;
        const float init = row->get(scratch, 0, it->pad < 0 ? 0 : it->pad);
        if (bitsOf(init) == bitsOf(it->value)) continue;
        kept.push_back({.onPad = it->pad >= 0, .pad = it->pad, .index = int(row - &param::info(0)), .value = *it});
    }
    std::reverse(kept.begin(), kept.end());
    // False sorts before true, so Track values come first, then Pads in rising order, and within
    // each the registry order.
    std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.onPad, a.pad, a.index) < std::tie(b.onPad, b.pad, b.index);
    });
    preset.values.clear();
    for (Ranked& r : kept) preset.values.push_back(std::move(r.value));

    // Macros are rebuilt before the Pins, which may name them; a Pin naming a Macro dropped here
    // is then judged as a parameter key.
    preset.macros = rebuiltMacros(preset.macros, preset.kind, preset.engine);

    std::vector<std::string> pins;
    if (preset.ownPins) {
        for (const std::string& pin : preset.pins) {
            if (static_cast<int>(pins.size()) >= kMaxPresetPins) break;
            // The Macro's spelling replaces the pin's own, so two pins that differ only in case
            // become one entry.
            std::string text = macroPinName(preset, pin);
            if (text.empty()) {
                if (!pins::valid(preset.kind, preset.engine, pin)) continue;
                text = pin;
            }
            if (std::find(pins.begin(), pins.end(), text) != pins.end()) continue;
            pins.push_back(std::move(text));
        }
    }
    // Without own Pins the list ends empty, even if the Preset came with some.
    preset.pins = std::move(pins);
}

std::string searchText(const Preset& preset) {
    std::string text = preset.name;
    auto add = [&](std::string_view word) {
        if (!text.empty()) text += ' ';
        text += word;
    };
    add(roleName(preset.role));
    if (!preset.family.empty()) add(preset.family);
    for (const std::string& t : preset.tags) add(t);
    for (const std::string& s : preset.styles) add(s);
    add(engineName(preset));
    return text;
}

Preset capture(const Project& project, int track) {
    const Track& t = project.tracks[std::clamp(track, 0, kMaxTracks - 1)];
    Preset p;
    p.name = nameText(t.presetName);
    p.kind = static_cast<TrackKind>(t.kind);
    const bool kit = isKit(p.kind);
    p.engine = kit ? SynthKind::ANALOG : static_cast<SynthKind>(t.engine);
    if (!kit && p.engine == SynthKind::SAMPLER && hasSample(t.sampleHash)) {
        p.sampleHash = t.sampleHash;
        p.sampleName = nameText(t.sampleName);
    }
    if (t.ownPins != 0) {
        p.ownPins = true;
        p.pins = pins::keys(t);
    }
    const int macroCount = std::min<int>(t.macroCount, kMaxMacros);
    p.macros.assign(t.macros.begin(), t.macros.begin() + macroCount);

    Project& scratch = scratchProject();
    // The registry getters read from a Project and a Track number, so the Track and its fresh
    // counterpart are put side by side in slots 0 and 1.
    scratch.tracks[0] = t;
    scratch.tracks[1] = initTrack(p.kind, p.engine);
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        if (row.scope != param::Scope::TRACK || !holds(row, p.kind, p.engine)) continue;
        const float value = row.get(scratch, 0, 0);
        // Bits are compared instead of floats: 0.0 and -0.0 count as different, and a NaN equals
        // the same NaN.
        if (bitsOf(value) != bitsOf(row.get(scratch, 1, 0))) p.values.push_back({row.key, -1, value});
    }
    if (kit) {
        // Pads outside, rows inside: this yields the order normalize sorts into, Track values
        // first and then Pad by Pad, which matches needs.
        for (int pad = 0; pad < kPadCount; ++pad) {
            for (int i = 0; i < param::count(); ++i) {
                const param::Info& row = param::info(i);
                // A Pad's mix values stay out of the Preset, as do the keys that name kind and
                // engine, which have fields of their own.
                if (row.scope != param::Scope::PAD || row.mix || isKindKey(row)) continue;
                const float value = row.get(scratch, 0, pad);
                if (bitsOf(value) != bitsOf(row.get(scratch, 1, pad))) p.values.push_back({row.key, pad, value});
            }
        }
    }
    return p;
}

Preset forTrack(const Preset& preset, const Track& track) {
    // Only a sampler Preset without a sample borrows one, and only from a melodic Track that has
    // one. All other cases return the Preset as it came, not normalized.
    if (!settingsOnly(preset) || isKit(static_cast<TrackKind>(track.kind)) || !hasSample(track.sampleHash)) {
        return preset;
    }
    Preset p = preset;
    p.sampleHash = track.sampleHash;
    p.sampleName = nameText(track.sampleName);
    // The root and tuning belong to the sample, so the Preset's own are replaced by the Track's.
    // normalize then drops them if they equal the initial values and puts them in order.
    std::erase_if(p.values, [](const Value& v) { return v.key == "sample_root" || v.key == "sample_tune"; });
    p.values.push_back({"sample_root", -1, static_cast<float>(track.sampleRoot)});
    p.values.push_back({"sample_tune", -1, track.sampleTune});
    normalize(p);
    return p;
}

void applyTo(Track& track, const Preset& preset) {
    // This must come before the scratch Tracks are filled, since forTrack may call normalize,
    // which overwrites slot 0.
    const Preset p = forTrack(preset, track);
    Project& scratch = scratchProject();
    // Slot 0 keeps the old Track as the source of the mix; slot 1 is the new one, started fresh so
    // that nothing else of the old sound remains.
    scratch.tracks[0] = track;
    scratch.tracks[1] = initTrack(p.kind, p.engine);
    Track& out = scratch.tracks[1];

    // The mix belongs to the song, not to the sound.
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        if (row.scope == param::Scope::TRACK && row.mix) row.set(scratch, 1, 0, row.get(scratch, 0, 0));
    }
    for (const Value& v : p.values) {
        const param::Info* row = param::find(v.key.c_str());
        // The Preset may arrive without normalize, so each value is checked again. The finite test
        // matters because clamp would pass a NaN through.
        if (row == nullptr || !holds(*row, p.kind, p.engine) || !padFits(*row, v.pad) || !std::isfinite(v.value)) {
            continue;
        }
        row->set(scratch, 1, v.pad < 0 ? 0 : v.pad, std::clamp(v.value, row->min, row->max));
    }
    out.name = track.name;
    out.origin = track.origin;
    setName(out.presetName, p.name);

    out.macros.fill(Macro{});
    out.macroCount = 0;
    std::string message;
    for (const Macro& m : p.macros) {
        if (out.macroCount >= kMaxMacros) break;
        out.macros[out.macroCount++] = m;
        // Each Macro is added first and then judged with those before it. A refused one is taken
        // out and its slot reused, so the accepted ones stay without gaps.
        if (!macros::valid(out, message)) out.macros[--out.macroCount] = Macro{};
    }
    if (p.ownPins) {
        // Macros must be in place first: setKeys turns a Macro name into its index here, which
        // differs from the Preset's if an earlier Macro was refused.
        pins::setKeys(out, p.pins);
    } else {
        pins::clear(out);
    }
    if (!isKit(p.kind) && p.engine == SynthKind::SAMPLER && hasSample(p.sampleHash)) {
        out.sampleHash = p.sampleHash;
        setName(out.sampleName, p.sampleName);
    }
    // The only write to the caller's Track, made once the new one is complete.
    track = out;
}

bool matches(const Project& project, int track, const Preset& preset) {
    // The cast turns a negative number into a very large one, so one test refuses both ends.
    // capture would clamp instead and compare the wrong Track.
    if (static_cast<unsigned>(track) > 15u) return false;
    const Preset c = capture(project, track);
    Preset p = forTrack(preset, project.tracks[track]);
    // capture writes canonical order and only differences, so the Preset needs the same form
    // before lists can be compared by position.
    normalize(p);
    if (c.kind != p.kind) return false;
    if (!isKit(c.kind) && c.engine != p.engine) return false;
    if (c.sampleHash != p.sampleHash) return false;
    // Names, tags, family and Pins take no part, so renaming or repinning a Track does not end the
    // match.
    if (c.values.size() != p.values.size() || c.macros.size() != p.macros.size()) return false;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        const Value& a = c.values[i];
        const Value& b = p.values[i];
        if (a.key != b.key || a.pad != b.pad || bitsOf(a.value) != bitsOf(b.value)) return false;
    }
    for (std::size_t i = 0; i < c.macros.size(); ++i) {
        if (std::memcmp(&c.macros[i], &p.macros[i], sizeof(Macro)) != 0) return false;
    }
    return true;
}

}  // namespace kelvo::preset
