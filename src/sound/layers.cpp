// Knob layers of the six pages, knob reset values and the reasons a knob is inactive.
#include "sound/layers.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "edit/workspace.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/targets.h"
#include "sound/factory_presets.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/new_song.h"
#include "sound/sendfx.h"

namespace kelvo::layers {
namespace {

// One knob of a layer table: a fixed code, or a registry key (its code 1000 + id).
struct Knob {
    // A code set beside a key would never be read, because codeOf follows the key whenever there
    // is one. With neither set the knob stays at -1, the empty knob.
    int code = -1;
    const char* key = nullptr;
};
constexpr Knob K(const char* key) { return {.code = -1, .key = key}; }
constexpr Knob C(int code) { return {.code = code, .key = nullptr}; }
constexpr Knob kNone{};

// Short lists are allowed: knobs left out become empty knobs and labels left out become null. The
// names and labels point to string literals, so a Layer copied from this table may keep the
// pointers for good.
struct LayerDef {
    const char* name = "";
    std::array<Knob, 4> knobs{};
    std::array<const char*, 4> labels{};
};

// Keys are resolved at run time. One that the registry doesn't know gives -1, just like an empty
// knob, and nothing stops the build, so check a new key in these tables against the registry.
int codeOf(const Knob& k) {
    if (k.key == nullptr) return k.code;
    const param::Info* row = param::find(k.key);
    return row != nullptr ? knobs::codeOf(*row) : -1;
}

Layer make(const LayerDef& def) {
    Layer out;
    out.name = def.name;
    for (int i = 0; i < 4; ++i) out.codes[i] = codeOf(def.knobs[i]);
    out.labels = def.labels;
    return out;
}

// Pad knobs mix both kinds of code: 0..3 are the fixed Pad codes, the rest registry rows. The
// order here is the order on the SOUND page, where these layers follow the Macro layers.
constexpr LayerDef kPadLayers[] = {
    {"PAD", {K("pad_model"), C(0), C(1), C(3)}, {"MODEL", "PITCH", "DECAY", "LEVEL"}},
    {"TONE", {C(2), K("pad_snap"), K("pad_drive"), K("pad_note")}, {"TONE", "SNAP", "DRIVE", "NOTE"}},
    {"SWEEP",
     {K("pad_sweep"), K("pad_sweep_time"), K("pad_sweep_hold"), K("pad_drop")},
     {"SWEEP", "TIME", "HOLD", "DROP"}},
    {"MIX",
     {K("pad_pan"), K("pad_lowpass"), K("pad_highpass"), K("pad_choke")},
     {"PAN", "LOW PASS", "HIGH PASS", "CHOKE"}},
    {"GATE",
     {K("pad_gate"), K("pad_hold"), K("pad_tail_drift"), K("pad_tail_time")},
     {"GATE", "HOLD", "TAIL", "TAIL TIME"}},
};

// Every melodic Track gets this layer whatever its engine. Sampler, organ and analog Tracks get
// their own extra layers right after it, ahead of kMelodicLayers.
constexpr LayerDef kEngineLayer = {"ENGINE", {C(60), C(61), C(62), C(63)}, {}};
constexpr LayerDef kSamplerLayers[] = {
    {"SAMPLE",
     {K("sample_mode"), K("sample_root"), K("sample_tune"), K("sample_lofi")},
     {"MODE", "ROOT", "TUNE", "LOFI"}},
    {"SPEED", {K("sample_speed"), kNone, kNone, kNone}, {"SPEED"}},
};
constexpr LayerDef kOrganLayers[] = {
    {"BARS 1", {K("drawbar_1"), K("drawbar_2"), K("drawbar_3"), K("drawbar_4")}, {}},
    {"BARS 2", {K("drawbar_5"), K("drawbar_6"), K("drawbar_7"), K("drawbar_8")}, {}},
};
constexpr LayerDef kAnalogLayer = {
    "OSC B", {K("analog_mode"), K("osc_b_level"), K("osc_b_shape"), kNone}, {"MODE", "LEVEL", "SHAPE"}};
constexpr LayerDef kMelodicLayers[] = {
    {"SOURCE", {K("osc_level"), K("sub_level"), K("noise_mix"), K("click")}, {"OSC", "SUB", "NOISE", "CLICK"}},
    {"PITCH",
     {K("transpose"), K("fine"), K("pitch_env"), K("pitch_env_time")},
     {"TRANSPOSE", "FINE", "P.ENV", "P.TIME"}},
    {"VOICE", {K("voice_mode"), K("polyphony"), K("glide"), K("poly_glide_mode")}, {"MODE", "POLY", "GLIDE", "GLIDES"}},
    {"UNISON",
     {K("unison"), K("unison_detune"), K("unison_spread"), K("key_sync")},
     {"VOICES", "DETUNE", "SPREAD", "KEY SYNC"}},
};

// ENV, FILTER and LFO layers are added for melodic Tracks only; on a Drums Track these pages have
// no layers at all.
constexpr LayerDef kEnvLayers[] = {
    {"AMP", {C(13), C(14), C(15), C(16)}, {}},
    {"FILTER",
     {K("filter_attack"), K("filter_decay"), K("filter_sustain"), K("filter_release")},
     {"ATTACK", "DECAY", "SUSTAIN", "RELEASE"}},
    {"TIMBRE", {C(70), C(71), C(72), C(73)}, {}},
    {"VEL", {K("velocity_amp"), K("velocity_brightness"), kNone, kNone}, {"VEL > AMP", "VEL > TONE"}},
};

constexpr LayerDef kFilterLayers[] = {
    {"FILTER", {C(11), C(12), C(17), K("filter_type")}, {nullptr, nullptr, "ENV AMT", "TYPE"}},
    {"TONE",
     {K("filter_drive"), K("key_track"), K("highpass"), K("lowpass")},
     {"DRIVE", "KEY TRACK", "HIGH PASS", "LOW PASS"}},
};

constexpr LayerDef kLfoLayers[] = {
    {"LFO 1", {C(18), C(19), K("lfo_shape"), K("lfo_target")}, {"RATE", "DEPTH", "SHAPE", "TARGET"}},
    {"LFO 2",
     {K("lfo2_rate"), K("lfo2_depth"), K("lfo2_shape"), K("lfo2_target")},
     {"RATE", "DEPTH", "SHAPE", "TARGET"}},
    {"TIME",
     {K("lfo_sync"), K("lfo_retrigger"), K("lfo2_sync"), K("lfo2_fade")},
     {"SYNC 1", "RETRIG 1", "SYNC 2", "FADE 2"}},
};

// The two layers of a send bus for one effect type; keys are suffixes of the bus's own keys.
struct SendDef {
    std::array<const char*, 4> send{};
    std::array<const char*, 4> sendLabels{};
    std::array<const char*, 4> tone{};
    std::array<const char*, 4> toneLabels{};
};

// Indexed by the number of the effect type, so the rows must stay in the order of that enum. Each
// row ends its send layer with "return", which keeps the return knob in the fourth place when the
// effect type changes. A null suffix leaves its knob unassigned.
constexpr SendDef kSendDefs[] = {
    {.send = {"delay_sync", "delay_time", "delay_feedback", "return"},
     .sendLabels = {"SYNC", "TIME", "FEEDBACK", "RETURN"},
     .tone = {"delay_low_cut", "delay_high_cut", "delay_ping_pong", "delay_duck"},
     .toneLabels = {"LOW CUT", "HIGH CUT", "PING PONG", "DUCK"}},
    {.send = {"tape_sync", "tape_intensity", "tape_rate", "return"},
     .sendLabels = {"SYNC", "INTENSITY", "RATE", "RETURN"},
     .tone = {"tape_heads", "tape_tone", "tape_age", "tape_spring"},
     .toneLabels = {"HEADS", "TONE", "AGE", "SPRING"}},
    {.send = {"hall_decay", "hall_size", "hall_damping", "return"},
     .sendLabels = {"DECAY", "SIZE", "DAMPING", "RETURN"},
     .tone = {"hall_low_cut", "hall_high_cut", "hall_predelay", "hall_width"},
     .toneLabels = {"LOW CUT", "HIGH CUT", "PREDELAY", "WIDTH"}},
    {.send = {"plate_decay", "plate_damping", "plate_gate", "return"},
     .sendLabels = {"DECAY", "DAMPING", "GATE", "RETURN"},
     .tone = {"plate_low_cut", "plate_predelay", "plate_diffusion", "plate_width"},
     .toneLabels = {"LOW CUT", "PREDELAY", "DIFFUSION", "WIDTH"}},
    {.send = {"shimmer_amount", "shimmer_decay", "shimmer_freeze", "return"},
     .sendLabels = {"SHIMMER", "DECAY", "FREEZE", "RETURN"},
     .tone = {"shimmer_pitch", "shimmer_bloom", "shimmer_tone", "shimmer_low_cut"},
     .toneLabels = {"PITCH", "BLOOM", "TONE", "LOW CUT"}},
    {.send = {"chorus_rate", "chorus_depth", "chorus_width", "return"},
     .sendLabels = {"RATE", "DEPTH", "WIDTH", "RETURN"},
     .tone = {"chorus_mode", "chorus_tone", "chorus_low_cut", nullptr},
     .toneLabels = {"MODE", "TONE", "LOW CUT"}},
};
// This checks only how many rows there are. Two rows in the wrong order would still compile and
// put one effect's knobs on another's page.
static_assert(std::size(kSendDefs) == 6, "one row per effect type DELAY .. CHORUS");

constexpr LayerDef kMasterLayers[] = {
    {"MASTER",
     {K("comp_amount"), K("comp_release"), K("saturation"), K("limiter_ceiling")},
     {"COMP", "RELEASE", "SATURATE", "CEILING"}},
    {"EQ 1",
     {K("master_eq_31"), K("master_eq_63"), K("master_eq_125"), K("master_eq_250")},
     {"31 HZ", "63 HZ", "125 HZ", "250 HZ"}},
    {"EQ 2",
     {K("master_eq_500"), K("master_eq_1k"), K("master_eq_2k"), K("master_eq_4k")},
     {"500 HZ", "1 KHZ", "2 KHZ", "4 KHZ"}},
    {"EQ 3", {K("master_eq_8k"), K("master_eq_16k"), kNone, kNone}, {"8 KHZ", "16 KHZ"}},
};

// Used for Drums and melodic Tracks alike. With seven layers and no condition, the MIX page has
// the same layout for every Track.
constexpr LayerDef kMixLayers[] = {
    {"MIX", {C(40), C(41), C(42), C(43)}, {}},
    {"DRIVE",
     {K("insert_drive"), K("insert_drive_type"), K("crush_bits"), K("crush_rate")},
     {"DRIVE", "TYPE", "BITS", "RATE"}},
    {"EQ", {K("eq_low"), K("eq_mid"), K("eq_mid_freq"), K("eq_high")}, {"LOW", "MID", "MID FREQ", "HIGH"}},
    {"MOD FX", {K("mod_type"), K("mod_rate"), K("mod_depth"), K("mod_mix")}, {"TYPE", "RATE", "DEPTH", "MIX"}},
    {"ROOM", {K("room_size"), K("room_decay"), K("room_damp"), K("room_mix")}, {"SIZE", "DECAY", "DAMP", "MIX"}},
    {"STEREO", {K("width"), K("mono_below"), K("trim"), kNone}, {"WIDTH", "MONO BELOW", "TRIM"}},
    {"DUCK", {K("duck_source"), K("duck_amount"), K("duck_release"), kNone}, {"SOURCE", "AMOUNT", "RELEASE"}},
};

// One name per group of four Macros, indexed by k in build. Four names cover 16 Macros; a higher
// kMaxMacros needs more names here, or build reads past the end.
constexpr const char* kMacroNames[] = {"MACRO", "MACRO 2", "MACRO 3", "MACRO 4"};

// The public functions accept any Track or Pad number and bring it into range with these two
// before indexing, so -1 acts as the first and a number too high as the last.
int clampTrack(int track) { return std::clamp(track, 0, kMaxTracks - 1); }
int clampPad(int pad) { return std::clamp(pad, 0, kPadCount - 1); }
bool isDrums(const Track& t) { return t.kind == static_cast<std::uint8_t>(TrackKind::DRUMS); }
bool isEngine(const Track& t, SynthKind kind) { return t.engine == static_cast<std::uint8_t>(kind); }

// Collects the layers of one page in display order. Entries from count on are default Layers, and
// readers must stay below count.
struct Page12 {
    std::array<Layer, kMaxLayers> layers{};
    int count = 0;

    void add(const Layer& l) {
        // A layer that no longer fits is dropped without a sign. The longest SOUND page is a
        // sampler with 16 Macros: 4 Macro layers, 1 engine, 2 sampler and 4 melodic, 11 in all.
        // Count again before adding a table.
        if (count < kMaxLayers) layers[count++] = l;
    }
    template <class Defs>
    void addAll(const Defs& defs) {
        for (const LayerDef& d : defs) add(make(d));
    }
};

// Builds one send layer by turning each suffix into the full key of the given bus, so both buses
// share one table. A null suffix skips the lookup and keeps the code a new Layer starts with.
Layer sendLayer(int bus, const char* name, const std::array<const char*, 4>& suffixes,
                const std::array<const char*, 4>& labels) {
    Layer out;
    out.name = name;
    for (int i = 0; i < 4; ++i) {
        if (suffixes[i] == nullptr) continue;
        // The string made by sendfx::key lives until the end of this statement, which is long
        // enough for the lookup; don't keep its c_str() any longer.
        const param::Info* row = param::find(sendfx::key(bus, suffixes[i]).c_str());
        out.codes[i] = row != nullptr ? knobs::codeOf(*row) : -1;
    }
    out.labels = labels;
    return out;
}

// Builds the whole page anew from the project on each call and caches nothing, so a change of
// engine, Macro count or effect type shows at the next call. Layer indices shift with those
// changes, so an index kept from before may mean another layer; find looks one up by name instead.
Page12 build(const Project& project, Page page, int track, int bus) {
    Page12 out;
    const Track& t = project.tracks[clampTrack(track)];
    const bool drums = isDrums(t);
    switch (page) {
        case Page::SOUND: {
            const int macroCount = std::min<int>(t.macroCount, kMaxMacros);
            // With 6 Macros, k = 0 gives codes 80..83 and k = 1 gives 84 and 85 with its last two
            // knobs unassigned; k = 2 stops the loop, as 8 is not below 6. With no Macros the page
            // starts at PAD or ENGINE.
            for (int k = 0; k * 4 < macroCount; ++k) {
                Layer l;
                l.name = kMacroNames[k];
                for (int i = 0; i < 4; ++i)
                    if (4 * k + i < macroCount) l.codes[i] = knobs::kFirstMacroCode + 4 * k + i;
                out.add(l);
            }
            if (drums) {
                out.addAll(kPadLayers);
                break;
            }
            out.add(make(kEngineLayer));
            if (isEngine(t, SynthKind::SAMPLER)) out.addAll(kSamplerLayers);
            else if (isEngine(t, SynthKind::ORGAN)) out.addAll(kOrganLayers);
            else if (isEngine(t, SynthKind::ANALOG)) out.add(make(kAnalogLayer));
            out.addAll(kMelodicLayers);
            break;
        }
        case Page::ENV:
            if (!drums) out.addAll(kEnvLayers);
            break;
        case Page::FILTER:
            if (!drums) out.addAll(kFilterLayers);
            break;
        case Page::LFO:
            if (!drums) out.addAll(kLfoLayers);
            break;
        case Page::FX: {
            // Any bus number above 0 means the second bus, all others the first.
            const int b = bus > 0 ? 1 : 0;
            const auto type = static_cast<int>(sendfx::typeOf(project, b));
            if (type < static_cast<int>(std::size(kSendDefs))) {
                const SendDef& d = kSendDefs[type];
                out.add(sendLayer(b, "SEND", d.send, d.sendLabels));
                out.add(sendLayer(b, "TONE", d.tone, d.toneLabels));
            } else {
                // An effect type beyond the table still gets a SEND and a TONE layer, only without
                // knobs. That keeps MASTER at index 2 and the layer count of the page the same for
                // every type.
                Layer send, tone;
                send.name = "SEND";
                tone.name = "TONE";
                out.add(send);
                out.add(tone);
            }
            out.addAll(kMasterLayers);
            break;
        }
        case Page::MIX: out.addAll(kMixLayers); break;
    }
    return out;
}

// The new song, made once per process; each thread keeps its own scratch copy of it.
const Project& newSong() {
    // A local static is initialized once even if several threads arrive together, and the song is
    // only read afterwards, so threads may share it.
    static const std::unique_ptr<Project> song = makeProject();
    return *song;
}

// Between calls this copy equals newSong(). Whoever changes it must put the changed part back, as
// defaultValue does with its one Track.
Project& scratch() {
    thread_local const std::unique_ptr<Project> copy = std::make_unique<Project>(newSong());
    return *copy;
}

// Looks for the Macro by name, not by position, in the factory preset that the Track names. The
// preset must be of the same kind and, for melodic Tracks, the same engine, so a Track switched to
// another engine doesn't take values from its old preset. On false, value is left as it was; with
// equal names the first Macro wins.
bool presetMacroValue(const Track& t, const std::string& name, float& value) {
    const preset::Preset* p = preset::findFactory(nameText(t.presetName));
    if (p == nullptr || static_cast<std::uint8_t>(p->kind) != t.kind) return false;
    if (!isDrums(t) && static_cast<std::uint8_t>(p->engine) != t.engine) return false;
    for (const Macro& m : p->macros)
        if (nameText(m.name) == name) {
            value = m.value;
            return true;
        }
    return false;
}

std::string_view keyText(const param::Info* row) { return row != nullptr ? std::string_view(row->key) : ""; }

// Compares the text of the keys, not their pointers, so literals and registry keys can be mixed.
bool oneOf(std::string_view key, std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Whether the Track moves the parameter itself: a Lane, or a Lock in a Pattern not parked.
bool moved(const Project& project, int track, const char* key) {
    // The rules below ask this where a stored value of 0 doesn't settle the matter: a Lane or Lock
    // can raise the parameter while the Song plays, and then the knobs that depend on it do
    // matter. A parameter without an automation target can't be moved this way.
    const int target = automation::targetOf(param::find(key));
    if (target < 0) return false;
    if (workspace::laneFor(project, track, target) >= 0) return true;
    for (int i = 0; i < project.patternCount && i < kMaxPatterns; ++i) {
        const Pattern& p = project.patterns[i];
        if (p.track == track && p.isFront == 0 && workspace::hasLocks(project, track, p.id, target)) return true;
    }
    return false;
}

constexpr Inactive off(const char* label, const char* key) { return {.label = label, .key = key}; }
// inactiveTip reads a null label as active, so the label, not the key, tells whether a knob is
// inactive.
constexpr Inactive kActive{};

// Rules that hold for an LFO's knobs: no depth, then a synced rate.
Inactive lfoRule(const Project& project, int track, std::string_view key, float depth, std::uint8_t sync,
                 const char* depthKey, const char* syncKey, const char* rateKey) {
    // Depth is checked first, so at depth 0 a synced rate reports NO DEPTH. With depth 0.3 and
    // sync on, the rate reports SYNCED while shape and target stay active. The depth knob is in
    // neither key list of melodicRule, so it stays usable to bring the LFO back.
    if (depth <= 0 && !moved(project, track, depthKey)) return off("NO DEPTH", depthKey);
    if (key == rateKey && sync != 0 && !moved(project, track, rateKey)) return off("SYNCED", syncKey);
    return kActive;
}

// The rules of a melodic Track's own parameters; answered is set when one of them applies.
Inactive melodicRule(const Project& project, int track, const Track& t, std::string_view key, bool& answered) {
    // Set first and cleared only at the very end, so each early return counts as an answer. An
    // active result with answered set is final, while one with answered cleared sends the caller
    // on to commonRule.
    answered = true;
    if (oneOf(key, {"lfo_rate", "lfo_shape", "lfo_sync", "lfo_target", "lfo_retrigger", "lfo_phase"}))
        return lfoRule(project, track, key, t.lfoDepth, t.lfoSync, "lfo_depth", "lfo_sync", "lfo_rate");
    if (oneOf(key,
              {"lfo2_shape", "lfo2_sync", "lfo2_target", "lfo2_retrigger", "lfo2_rate", "lfo2_fade", "lfo2_phase"}))
        return lfoRule(project, track, key, t.lfo2Depth, t.lfo2Sync, "lfo2_depth", "lfo2_sync", "lfo2_rate");
    // Compared with 0 rather than by sign: a negative amount counts as in use. The pitch envelope
    // below does the same.
    if (oneOf(key, {"timbre_target", "timbre_attack", "timbre_decay", "timbre_sustain", "timbre_release"}))
        return t.timbreAmount == 0 ? off("NO TIMBRE", "timbre_amount") : kActive;
    // Voice modes as these rules treat them: in 0 glide and key sync do nothing, in 1 and 2
    // polyphony does nothing, and in 3 all of them are active.
    if (oneOf(key, {"glide", "key_sync"})) return t.voiceMode == 0 ? off("POLY", "voice_mode") : kActive;
    if (key == "polyphony") return t.voiceMode == 1 || t.voiceMode == 2 ? off("MONO", "voice_mode") : kActive;
    if (oneOf(key, {"unison_detune", "unison_spread"})) return t.unison < 2 ? off("1 VOICE", "unison") : kActive;
    if (key == "pitch_env_time")
        return t.pitchEnvAmount == 0 && !moved(project, track, "pitch_env") ? off("NO P.ENV", "pitch_env") : kActive;
    if (oneOf(key, {"filter_attack", "filter_decay", "filter_sustain", "filter_release"}))
        return t.filterAdsr == 0 ? off("AUTO", "filter_adsr") : kActive;
    // Only mode 3 can use this knob, and only with a glide time above 0. The mode is tested first,
    // so mode 0 with no glide reports POLY, not NO GLIDE.
    if (key == "poly_glide_mode") {
        if (t.voiceMode == 1 || t.voiceMode == 2) return off("MONO", "voice_mode");
        if (t.voiceMode == 0) return off("POLY", "voice_mode");
        if (t.voiceMode == 3 && t.glideSeconds <= 0) return off("NO GLIDE", "glide");
        return kActive;
    }
    answered = false;
    return kActive;
}

// Rules for parameters that Drums and melodic Tracks share, and for the delay times of the send
// buses. Keys without a rule are active.
Inactive commonRule(const Project& project, int track, const Track& t, std::string_view key) {
    if (key == "insert_drive_type")
        return t.drive <= 0 && !moved(project, track, "insert_drive") ? off("OFF", "insert_drive") : kActive;
    if (key == "eq_mid_freq") return t.eqMid == 0 ? off("NO MID", "eq_mid") : kActive;
    if (oneOf(key, {"mod_rate", "mod_depth", "mod_feedback", "mod_mix", "mod_tone", "mod_sync", "mod_side"})) {
        constexpr std::uint8_t kOff = 0, kVinyl = 5;
        if (t.modType == kOff) return off("OFF", "mod_type");
        // For ordinary types mod_mix is answered before the mix is tested, so it stays active at 0
        // and can be turned up again, while the other knobs report NO MIX. Vinyl skips the mix
        // test and rules out only mod_side.
        if (t.modType != kVinyl) {
            if (key == "mod_mix") return kActive;
            if (t.modMix <= 0 && !moved(project, track, "mod_mix")) return off("NO MIX", "mod_mix");
        } else if (key == "mod_side") {
            return off("VINYL", "mod_type");
        }
        // Reached only when the effect is on, so OFF and NO MIX take precedence over SYNCED.
        if (key == "mod_rate" && t.modSync != 0 && !moved(project, track, "mod_rate")) return off("SYNCED", "mod_sync");
        return kActive;
    }
    if (oneOf(key, {"room_size", "room_decay", "room_damp"}))
        return t.roomMix <= 0 && !moved(project, track, "room_mix") ? off("OFF", "room_mix") : kActive;
    if (oneOf(key, {"duck_release", "duck_source"})) return t.duckAmount <= 0 ? off("OFF", "duck_amount") : kActive;
    // The key numbers buses from 1 and the array from 0: fx1 is sends[0]. The track plays no part
    // in these two rules.
    if (key == "fx1_delay_time") return project.sends[0].delay.sync != 0 ? off("SYNCED", "fx1_delay_sync") : kActive;
    if (key == "fx2_delay_time") return project.sends[1].delay.sync != 0 ? off("SYNCED", "fx2_delay_sync") : kActive;
    return kActive;
}

}  // namespace

// Bus 0 stands for both, since the FX page has two send layers and the same master layers on
// either bus.
int count(const Project& project, Page page, int track) { return build(project, page, track, 0).count; }

Layer layer(const Project& project, Page page, int track, int bus, int index) {
    const Page12 p = build(project, page, track, bus);
    // The empty page must be caught before the clamp, whose upper bound would otherwise be -1,
    // below its lower bound. On other pages an index that is too high gives the last layer, for
    // example after a switch to a Track with fewer Macros.
    if (p.count == 0) return Layer{};
    return p.layers[std::clamp(index, 0, p.count - 1)];
}

// Returns 0 for a null or unknown name as well as for a match on the first layer, so the result
// can always be passed to layer but doesn't prove that the name exists. The names on the FX page
// don't depend on the bus, so bus 0 will do.
int find(const Project& project, Page page, int track, const char* name) {
    if (name == nullptr) return 0;
    const Page12 p = build(project, page, track, 0);
    for (int i = 0; i < p.count; ++i)
        if (std::strcmp(p.layers[i].name, name) == 0) return i;
    return 0;
}

// The value a knob resets to, in the units knobs::trackValue uses: a position 0..1 for a Macro,
// the parameter's own units otherwise. The project is only read; the work is done in this thread's
// scratch song.
float defaultValue(const Project& project, int track, int pad, int code) {
    track = clampTrack(track);
    pad = clampPad(pad);
    const Track& t = project.tracks[track];
    const Track origin = originTrack(t);
    if (knobs::isMacroCode(code)) {
        const int m = code - knobs::kFirstMacroCode;
        if (m >= std::min<int>(t.macroCount, kMaxMacros)) return 0;
        const std::string name = macros::name(t, m);
        float value = 0;
        // The factory preset comes first, then the Macro of the same name in the origin Track,
        // provided kind and engine still match. If neither has it, the Macro resets to 0 in its
        // own units, which is then turned into a knob position with the Track's present bipolar
        // flag.
        if (!presetMacroValue(t, name, value) && origin.kind == t.kind && origin.engine == t.engine) {
            const int i = macros::find(origin, name);
            if (i >= 0) value = origin.macros[i].value;
        }
        return macros::toNormalized(t.macros[m].bipolar != 0, value);
    }
    Project& song = scratch();
    Track& slot = song.tracks[track];
    // Once the engine differs from the origin's, the origin's sound settings no longer fit. The
    // slot then starts from the defaults of its kind and keeps only the origin's level, pan, sends
    // and voice settings. setSynthKind comes last, so whatever it sets wins over the copied
    // fields.
    if (!isDrums(t) && origin.engine != t.engine) {
        slot = defaultTrack(static_cast<TrackKind>(t.kind));
        slot.level = origin.level;
        slot.pan = origin.pan;
        slot.send1 = origin.send1;
        slot.send2 = origin.send2;
        slot.voiceMode = origin.voiceMode;
        slot.polyphony = origin.polyphony;
        setSynthKind(slot, static_cast<SynthKind>(t.engine));
    } else {
        slot = origin;
    }
    // Reading through the same function as the live knob gives the same units and covers panel and
    // registry codes alike. Codes that read a bus or the master rather than this Track get the new
    // song's values.
    const float value = knobs::trackValue(song, track, pad, code);
    // Restores the scratch song for the next call, which may be for another Track. The value has
    // to be read before this line.
    slot = newSong().tracks[track];
    return value;
}

// Gives the first reason that applies, so the order of the checks decides which label shows. Macro
// codes are handled first because infoOf has no row for them. An empty knob, having no row either,
// counts as active.
Inactive inactive(const Project& project, int track, int code, int pad) {
    track = clampTrack(track);
    pad = clampPad(pad);
    const Track& t = project.tracks[track];
    if (knobs::isMacroCode(code)) {
        // The range test also guards the array access after it; a Macro beyond the Track's count
        // is reported as active.
        const int m = code - knobs::kFirstMacroCode;
        if (m < std::min<int>(t.macroCount, kMaxMacros) && t.macros[m].targetCount == 0)
            return off("NO TARGETS", nullptr);
        return kActive;
    }
    // Panel codes get their key here too, so each rule below is written once and serves both the
    // panel knob and the registry knob of a parameter.
    const param::Info* row = knobs::infoOf(code);
    if (row == nullptr) return kActive;
    const std::string_view key = keyText(row);
    if (!isDrums(t)) {
        if (isEngine(t, SynthKind::ORGAN)) {
            // Exactly one of the two groups is inactive at any time: the engine knobs with custom
            // drawbars, the eight drawbars without them.
            if (t.drawbarCustom != 0 && oneOf(key, {"engine1", "engine2"})) return off("BARS", "drawbar_custom");
            if (t.drawbarCustom == 0 && oneOf(key, {"drawbar_1", "drawbar_2", "drawbar_3", "drawbar_4", "drawbar_5",
                                                    "drawbar_6", "drawbar_7", "drawbar_8"}))
                return off("TYPE", "drawbar_custom");
        } else if (isEngine(t, SynthKind::ANALOG) && t.oscBLevel <= 0) {
            // Returns either way, so with oscillator B down engine2 is inactive in mode 0 and
            // active in every other mode, while engine3 and osc_b_shape are inactive in all of
            // them.
            if (key == "engine2") return t.analogMode == 0 ? off("OSC B OFF", "osc_b_level") : kActive;
            if (oneOf(key, {"engine3", "osc_b_shape"})) return off("OSC B OFF", "osc_b_level");
        } else if (isEngine(t, SynthKind::SAMPLER) && t.sampleMode == 0 && key == "engine2") {
            return off("ONE-SHOT", "sample_mode");
        }
        bool answered = false;
        const Inactive rule = melodicRule(project, track, t, key, answered);
        if (answered) return rule;
    } else if (row->scope == param::Scope::PAD) {
        // On a Drums Track every row of Pad scope ends in this branch; its other rows, such as
        // insert and room, go on to commonRule. The values are kept per Pad, so the answer can
        // differ between Pads of one Track.
        if (key == "pad_tail_time" && t.drumTailDrift[pad] == 0) return off("NO DRIFT", "pad_tail_drift");
        if (key == "pad_drop_time" && t.drumDrop[pad] <= 0) return off("NO DROP", "pad_drop");
        return kActive;
    }
    return commonRule(project, track, t, key);
}

std::string inactiveTip(const Project& project, int track, int pad, const Inactive& why) {
    // Must come before param::find, as this reason carries no key to look up.
    if (why.label != nullptr && why.key == nullptr) return "Moves nothing yet: it has no targets";
    if (why.label == nullptr) return "";
    const param::Info* row = param::find(why.key);
    if (row == nullptr) return "";
    track = clampTrack(track);
    pad = clampPad(pad);
    // Reads the value as it is now, so ask for the tip with the same project, Track and Pad that
    // gave the reason; otherwise the text may name a setting that doesn't block the knob.
    const float value = row->get(project, track, pad);
    std::string text;
    // A whole-number parameter with the range 0..1 is a switch and reads as ON or OFF. All others
    // are written in the registry's own format.
    if (row->curve == param::Curve::INTEGER && row->min == 0 && row->max == 1) {
        text = value >= 0.5f ? "ON" : "OFF";
    } else {
        char buffer[48];
        param::format(*row, value, buffer, sizeof buffer, &project, track);
        text = buffer;
    }
    return std::string("Does nothing while ") + row->label + " is " + text;
}

}  // namespace kelvo::layers
