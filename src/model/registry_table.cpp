// The 264 rows of the parameter registry in table order, their field accessors, and the
// id and key indexes. Everything here is a constant: no row depends on another file's
// dynamic initialisation, and lookups work from the first instruction of the program.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "model/meanings.h"
#include "model/registry.h"
#include "model/sendfx_names.h"

namespace kelvo::param {
namespace {

using enum Scope;
using enum Curve;
using enum Applies;
using sendfx::presetCount;

// How a setter stores into a byte field.
enum class Store : std::uint8_t {
    // The usual mode: the project and pad accessors and the plain track accessor use it, so 2.6
    // stores 3. The byte wraps rather than clamps: -1 becomes 255, and a signed one-byte field
    // given that byte reads it back as -1. Callers that need a value inside the row's bounds have
    // to check or clamp it before the setter runs.
    ROUND,     // nearest whole number, halves away from zero, low eight bits
    // Used by the voice_mode, visual and analog_mode rows. A value of 2.9 stores 2 here, where
    // ROUND would store 3, so moving a row from one mode to the other changes what a fractional
    // value selects.
    TRUNCATE,  // toward zero, low eight bits
    // Used by the track_kind and engine rows. It converts as TRUNCATE does, but goes through
    // storeResetting, because the reset needs the whole Track and not just the field being
    // written.
    RESET,     // toward zero; a changed byte also resets the Track's sound-bound parts
};

// Follows a path of member pointers and constant array indexes from an object to its field.
template <auto Step, auto... Rest, class T>
constexpr auto& walk(T& object) {
    // Each step is told apart by its type: an integer is an array index, anything else is taken as
    // a member pointer. So the path &Project::sends, 0, &SendEffect::delay, &DelayValues::time on
    // a project p ends at p.sends[0].delay.time. The choice is made at compile time, because an
    // index applied as a member pointer, or the reverse, would not compile.
    if constexpr (std::is_integral_v<decltype(Step)>) {
        // The last step ends the recursion. This has to be if constexpr: with a plain if, walk
        // with an empty path would still be instantiated, and no such overload exists. The result
        // is a reference to the field itself, so setters can write through it. When the object is
        // const, T is deduced as const and the reference is const too, which is how one walk
        // serves both getters and setters.
        if constexpr (sizeof...(Rest) == 0) return object[Step];
        else return walk<Rest...>(object[Step]);
    } else {
        // The same recursion for a member step. After it, the object passed on is the member, so
        // the next step must be a member pointer of that member's type or an index into it. A path
        // that does not fit the structures fails to compile and never reaches a wrong field at run
        // time.
        if constexpr (sizeof...(Rest) == 0) return object.*Step;
        else return walk<Rest...>(object.*Step);
    }
}

// The low eight bits of a whole number held in a double. fmod is exact, so huge values wrap
// as their two's-complement form would, without a float-to-integer conversion that overflows.
std::uint8_t lowByte(double whole) {
    // fmod keeps the sign of its first argument, so the remainder lies strictly between -256 and
    // 256: 300 gives 44 and -1 gives -1. The caller must pass a finite number, since the remainder
    // of infinity is NaN and converting NaN to an integer is undefined. Both callers return early
    // on non-finite values for this reason.
    double r = std::fmod(whole, 256.0);
    // Negative remainders move up by one full turn, so -1 becomes 255 and -48 becomes 208, the
    // bytes two's complement would give. A negative multiple of 256 leaves negative zero, which is
    // not below 0, skips this step and converts to 0.
    if (r < 0) r += 256.0;
    // For whole input the remainder is now a whole number from 0 to 255, so the conversion loses
    // nothing and cannot overflow. The callers round or truncate first, which keeps the input
    // whole.
    return static_cast<std::uint8_t>(r);
}

// Infinity and NaN have no byte: a byte field keeps its value.
template <Store S, class F>
void store(F& field, float value) {
    // The field's own type decides, not the row's curve or the Store mode. A float field takes the
    // value as it comes, NaN and out-of-range values included, and ignores S. This means that
    // rounding on an INTEGER row comes from the field being a byte; if its field were a float, a
    // fraction would be stored unchanged.
    if constexpr (std::is_same_v<F, float>) {
        field = value;
    } else {
        // This has to come before the rounding and lowByte: round and trunc pass infinity and NaN
        // through, and neither has a remainder that could be turned into a byte. Returning early
        // also covers bool fields, so NaN does not switch a flag on, although NaN != 0 is true.
        if (!std::isfinite(value)) return;
        // Every float converts to double exactly, so the widening changes no value. The rounding,
        // the remainder and the correction by 256 then all work in the type that lowByte takes.
        double v = static_cast<double>(value);
        // The two modes differ only for fractions. For 2.5, ROUND gives 3 and truncation gives 2;
        // for -0.5, ROUND gives -1, which lowByte turns into 255, while truncation gives a zero.
        double whole = S == Store::ROUND ? std::round(v) : std::trunc(v);
        // A flag is tested on the whole number, not on its low byte. A value of 256 sets it,
        // although its low byte is 0, and -1 sets it as well. Because the number was rounded
        // first, under ROUND 0.4 clears a flag and 0.5 sets it.
        if constexpr (std::is_same_v<F, bool>) field = whole != 0;
        else field = lowByte(whole);
    }
}

// Pins, Macros and the picture belong to one sound; a new engine or kind starts without them.
void resetSoundBound(Track& track) {
    // The arrays are cleared together with their counts, so no count is left describing entries of
    // the previous sound, and no old entries reappear if a count grows again later. Everything
    // else on the Track stays as it was, including the engine parameters, the filter, the
    // envelopes and the mix.
    track.pins.fill(0);
    track.pinCount = 0;
    track.ownPins = 0;
    track.macros.fill(Macro{});
    track.macroCount = 0;
    // This is the field behind the visual row, where 0 is the label AUTO. A picture chosen earlier
    // is therefore lost when the engine or kind changes. Code that writes several rows to one
    // Track should write track_kind and engine before visual; table order already does so.
    track.scene = 0;
}

// The setter body of the track_kind and engine rows. It takes the Track next to the field because
// a change has effects beyond that field. The field is a reference into the same Track, and its
// type is fixed to std::uint8_t, so a RESET row can only point at such a byte.
void storeResetting(Track& track, std::uint8_t& field, float value) {
    // The same rule as in store: a non-finite value changes nothing. Here that also means no
    // reset, so a NaN sent to the engine row leaves Pins, Macros and the picture alone.
    if (!std::isfinite(value)) return;
    std::uint8_t byte = lowByte(std::trunc(static_cast<double>(value)));
    // The comparison is made on the converted byte, not on the float that came in. With 3 stored,
    // both 3 and 3.7 count as no change, and so does 259, whose low byte is 3. Without this test,
    // writing the current engine again, as a caller that copies every row might, would wipe the
    // Track's Pins and Macros.
    if (byte == field) return;
    // The store comes after the comparison, which needs the old byte. resetSoundBound touches
    // neither the kind nor the engine, so the new byte survives the reset that follows.
    field = byte;
    resetSoundBound(track);
}

// The three functions that tie a row to its field, kept together so that one template argument
// list produces all of them and they cannot point at different fields. They are plain function
// pointers: the lambdas below capture nothing, which is what lets them convert, and what lets the
// whole table be a compile-time constant.
struct Access {
    Getter get;
    Setter set;
    FieldPtr fieldPtr;
};

// Accessors for a project row. The path starts at the Project, and the track and pad arguments are
// unnamed because nothing depends on them, so callers may pass any number there. For example,
// project<&Project::eq, 3> reads and writes eq[3]. The field pointer is null by design:
// rowsWellFormed requires that of project rows and forbids it on the others.
template <auto... Path>
constexpr Access project = {
    .get = [](const Project& p, int, int) { return static_cast<float>(walk<Path...>(p)); },
    .set = [](Project& p, int, int, float v) { store<Store::ROUND>(walk<Path...>(p), v); },
    .fieldPtr = nullptr,
};

// Accessors for a track row. The path starts at the Track, not the Project, so the same path
// serves the getter, the setter and the field pointer. S picks how the setter stores; the getter
// does not depend on it and converts the field to float, whatever its type. The track number
// indexes the array without a check, so the caller must keep it in range.
template <Store S, auto... Path>
constexpr Access trackAccess = {
    .get = [](const Project& p, int t, int) { return static_cast<float>(walk<Path...>(p.tracks[t])); },
    .set =
        [](Project& p, int t, int, float v) {
            // The Track is bound once because the RESET branch needs it twice: to find the field
            // and to clear what belongs to the old sound.
            Track& track = p.tracks[t];
            // The choice has to be made at compile time. storeResetting takes a reference to a
            // byte, so with a plain if, a row on a float field would fail to compile even though
            // it never resets. RESET never reaches store, which is why store has no case for it
            // and treats every mode other than ROUND as truncation.
            if constexpr (S == Store::RESET) storeResetting(track, walk<Path...>(track), v);
            else store<S>(walk<Path...>(track), v);
        },
    .fieldPtr =
        [](Track& track, int) -> float* {
            // The field is bound by reference, so the address returned below is the one inside the
            // caller's Track. It stays good only as long as that Track does, and a write through
            // it skips the setter.
            auto& field = walk<Path...>(track);
            // decltype of a reference variable is a reference type, so the reference is removed
            // before the comparison; without that, the test would be false for every field. The
            // constexpr form matters too, since the address of a byte field does not convert to
            // float* and the branch would not compile. For byte fields the function exists and
            // returns null, so callers have to check its result as well as the pointer to it.
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, float>) return &field;
            else return nullptr;
        },
};

// The ordinary track row. track<&Track::engineParams, 2> is the third engine parameter: path steps
// count from 0, while the key engine3 and its label count from 1. The drawbar rows are shifted by
// one in the same way.
template <auto... Path>
constexpr Access track = trackAccess<Store::ROUND, Path...>;
// For byte rows that drop the fraction. The row definitions look alike apart from this name, so
// the choice of accessor is the only sign that a row truncates.
template <auto... Path>
constexpr Access trackTruncated = trackAccess<Store::TRUNCATE, Path...>;
// For rows whose change starts a new sound. A row should use this only if losing the Track's Pins,
// Macros and picture on every real change is intended.
template <auto... Path>
constexpr Access trackResetting = trackAccess<Store::RESET, Path...>;

// Accessors for a Pad row. Array is a pointer to a member of Track that holds one element per Pad,
// so pad<&Track::drumPitch> reads drumPitch[i] of the given track. The parentheses around the
// member access are needed because indexing binds tighter than .*. Stores always round. Neither
// the track nor the pad number is checked here.
template <auto Array>
constexpr Access pad = {
    .get = [](const Project& p, int t, int i) { return static_cast<float>((p.tracks[t].*Array)[i]); },
    .set = [](Project& p, int t, int i, float v) { store<Store::ROUND>((p.tracks[t].*Array)[i], v); },
    .fieldPtr =
        [](Track& t, int i) -> float* {
            // As for track rows: the address of this Pad's own element when the array holds
            // floats, and null when it holds bytes, decided from the element type at compile time.
            auto& field = (t.*Array)[i];
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, float>) return &field;
            else return nullptr;
        },
};

// Joins the descriptive part of a row, written with named fields, to the accessors built from its
// path. The Info is taken by value, filled in and returned, which works at compile time. The three
// accessor fields are overwritten without a test, so setting them in the braces has no effect.
// Fields a row leaves out keep their defaults: no options, an option count of 0 and mix false.
constexpr Info row(Info info, Access access) {
    info.get = access.get;
    info.set = access.set;
    info.fieldPtr = access.fieldPtr;
    return info;
}

// Works for built-in arrays and for any list with a size() member. The count has to fit in eight
// bits: 255 labels is the limit, and 256 would turn into 0. That would not go unnoticed, because
// rowsWellFormed refuses an OPTIONS row with a count of 0. The longest list in the table is the
// duck sources, with 144.
template <class List>
constexpr std::uint8_t countOf(const List& list) {
    return static_cast<std::uint8_t>(std::size(list));
}

// The highest stored value is one less than the number of presets, since values start at 0: eight
// presets would give a max of 7. The bound follows the preset table by itself, so adding a preset
// there needs no edit in the rows here. An effect without presets would give -1 and a count of 0,
// which rowsWellFormed refuses at compile time.
constexpr float presetMax(FxType type) { return static_cast<float>(presetCount(type) - 1); }

// Option lists, index = stored value. The send types and presets come from the send-effect
// tables, the duck sources from the fixed labels.
constexpr const char* kAnalogModes[] = {"DUAL", "SYNC"};
// These counts guard the hand-written max of the rows. Changing a list stops the build here first,
// as a reminder that each row using it needs a new max; rowsWellFormed then checks that the two
// agree. They do not notice a change of order, which would silently give stored values a different
// meaning, so new labels belong at the end of a list.
static_assert(std::size(kAnalogModes) == 2);
// Value 0 means no group, so the stored number equals the group number in the label: 3 is GROUP 3.
constexpr const char* kChokeGroups[] = {"NONE", "GROUP 1", "GROUP 2", "GROUP 3", "GROUP 4"};
static_assert(std::size(kChokeGroups) == 5);
// Shared by the mode rows of both send slots. CHORUS is 0 here but 1 in kMovementTypes below, so a
// value from one list cannot be used with the other.
constexpr const char* kChorusModes[] = {"CHORUS", "ENSEMBLE"};
static_assert(std::size(kChorusModes) == 2);
// The labels of insert_drive_type, whose max is 3. Only this row uses the list; filter_drive and
// pad_drive are plain percentages without a type.
constexpr const char* kDriveTypes[] = {"SOFT", "TUBE", "HARD", "FOLD"};
static_assert(std::size(kDriveTypes) == 4);
// Shared by perc_model on melodic tracks and pad_model on Pads, so a number names the same model
// in both places. A new model means a new max, now 12, in both rows.
constexpr const char* kDrumModels[] = {
    "KICK", "SNARE", "CLAP", "CLOSED HAT", "OPEN HAT", "TOM", "RIM", "COWBELL", "SHAKER", "CYMBAL", "ZAP", "CONGA",
    "NOISE",
};
static_assert(std::size(kDrumModels) == 13);
// The order has to agree with the SynthKind enum, because optionLabel casts the byte stored by the
// engine row to that type to look up parameter names. If the two drifted apart, the LFO and timbre
// targets would show the parameter names of another engine.
constexpr const char* kEngines[] = {
    "ANALOG", "FM", "TINE", "ORGAN", "WAVETABLE", "SWARM", "VOICE", "MACHINE", "RIFT", "PERC", "SAMPLER",
};
static_assert(std::size(kEngines) == 11);
// Value 0, LADDER, is a filter like the others, not an off state; this list has no entry for no
// filter.
constexpr const char* kFilterTypes[] = {"LADDER", "LOWPASS", "HIGHPASS", "BANDPASS", "NOTCH"};
static_assert(std::size(kFilterTypes) == 5);
// The first two entries are not pitches, so a pitch class is the stored value minus 2: C is stored
// as 2, and G is stored as 9 for pitch class 7. This differs from kPitchClasses in registry.cpp,
// where C is 0, so the two lists cannot share an index.
constexpr const char* kKeyRoots[] = {"AUTO", "OFF", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
static_assert(std::size(kKeyRoots) == 14);
// The order is neither alphabetical nor grouped by family: MINOR PENTATONIC is 3 and MAJOR
// PENTATONIC is 10, the last. Sorting the list would change the scale that a stored number
// selects.
constexpr const char* kKeyScales[] = {
    "MAJOR", "MINOR", "DORIAN", "MINOR PENTATONIC", "PHRYGIAN", "LYDIAN", "MIXOLYDIAN", "LOCRIAN", "HARMONIC MINOR",
    "MELODIC MINOR", "MAJOR PENTATONIC",
};
static_assert(std::size(kKeyScales) == 11);
// Shared by lfo_shape and lfo2_shape, so both LFOs number their shapes alike, and a new shape
// needs a new max in both rows.
constexpr const char* kLfoShapes[] = {"SINE", "TRIANGLE", "SAW DOWN", "SAW UP", "SQUARE", "S&H", "SMOOTH RND"};
static_assert(std::size(kLfoShapes) == 7);
// The ENGINE entries are templates for optionLabel, which recognises them by the prefix "ENGINE "
// and reads the one character after it as a digit from 1. Value 6 is ENGINE 3 and asks for
// parameter index 2. Changing the wording, the space or the digit would leave the generic text on
// screen or ask for a wrong parameter. RESONANCE comes after them at 8, so the engine targets keep
// the values 4 to 7.
constexpr const char* kLfoTargets[] = {
    "CUTOFF", "PITCH", "AMP", "PAN", "ENGINE 1", "ENGINE 2", "ENGINE 3", "ENGINE 4", "RESONANCE",
};
static_assert(std::size(kLfoTargets) == 9);
// The labels of mod_type, the only row here that uses this list. OFF is 0, so CHORUS and ENSEMBLE
// are 1 and 2, one higher than in kChorusModes.
constexpr const char* kMovementTypes[] = {"OFF", "CHORUS", "ENSEMBLE", "FLANGER", "PHASER", "VINYL"};
static_assert(std::size(kMovementTypes) == 6);
// Used by poly_glide_mode, whose default accessor rounds: 0.5 already selects SLIDE NOTES. The
// two-way analog_mode row truncates instead and stays at 0 until the value reaches 1.
constexpr const char* kPolyGlideModes[] = {"ALL NOTES", "SLIDE NOTES"};
static_assert(std::size(kPolyGlideModes) == 2);
// Used by sample_mode. The row carries the SAMPLE group, but like the other melodic rows it exists
// for every Track; nothing in the table ties it to the SAMPLER engine.
constexpr const char* kSampleModes[] = {"ONE-SHOT", "KEYS"};
static_assert(std::size(kSampleModes) == 2);
// The stored value is the position in this list, not the interval: 0 means +12 and 4 means -12.
// The list is not in order of pitch either, so moving up by one step can lower the interval, as
// from 3 (+24) to 4 (-12).
constexpr const char* kShimmerPitches[] = {"+12", "+7", "+19", "+24", "-12"};
static_assert(std::size(kShimmerPitches) == 5);
// FREE is 0. Values 1 to 11 run from long to short, with triplets marked T after their plain
// length, but the dotted lengths marked D stand together at 12 to 15. A larger value is therefore
// not always a shorter length: 11 is 1/32 and 12 is 1/2D. Seven rows share the list: the delay and
// tape sync of both send slots, lfo_sync, lfo2_sync and mod_sync.
constexpr const char* kSyncDivisions[] = {
    "FREE", "4 BARS", "2 BARS", "1 BAR", "1/2", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/2D",
    "1/4D", "1/8D", "1/16D",
};
static_assert(std::size(kSyncDivisions) == 16);
// The value is a position in the list, not a bit mask of heads. Single heads come first, then
// pairs, then all three: 2 is head 3 alone, 3 is heads 1+2 and 6 is all of them. Code that needs
// the separate heads has to map the seven values one by one.
constexpr const char* kTapeHeads[] = {"1", "2", "3", "1+2", "1+3", "2+3", "1+2+3"};
static_assert(std::size(kTapeHeads) == 7);
// The same label form as in kLfoTargets, and optionLabel treats it the same way, but the numbers
// differ: ENGINE 1 is 0 here and 4 there. A target value cannot be copied between a timbre row and
// an LFO row without shifting it.
constexpr const char* kTimbreTargets[] = {"ENGINE 1", "ENGINE 2", "ENGINE 3", "ENGINE 4"};
static_assert(std::size(kTimbreTargets) == 4);
// The order has to agree with the TrackKind enum, since optionLabel compares the byte this row
// stores with TrackKind::DRUMS to decide whether a Track has engine parameter names to show.
constexpr const char* kTrackKinds[] = {"MELODIC", "DRUMS"};
static_assert(std::size(kTrackKinds) == 2);
// AUTO must stay at 0, because resetSoundBound writes 0 to this field when the engine or kind
// changes. The other entries do not line up with kEngines by number: SAMPLER is engine 10, while
// entry 10 here is WIND MACHINE.
constexpr const char* kVisuals[] = {
    "AUTO", "PRISM", "PILE DRIVER", "PUMP JACK", "PINBALL", "ROCKET", "TESLA COIL", "LEAD ORGAN", "SPIROGRAPH",
    "BELLS", "WIND MACHINE", "WAVETABLE PRISM", "MURMURATION", "MOUTH", "FORGE", "FILM REEL", "DRUM", "ARCADE",
};
static_assert(std::size(kVisuals) == 18);
// The labels of voice_mode. Its setter truncates, so 2.9 selects LEGATO, not POLY LEGATO.
constexpr const char* kVoiceModes[] = {"POLY", "RETRIGGER", "LEGATO", "POLY LEGATO"};
static_assert(std::size(kVoiceModes) == 4);

// Position and id are separate things. The position gives the order that info() walks and may
// shift when rows are added; the id and key identify a row for good and must not be reused or
// changed. The ids therefore do not run in order: track_count has id 45 at position 2. A new row
// has to go inside its scope's block, and the row counts in the header grow with it. The two send
// slots repeat the same 54 rows: an fx2 row stands 54 places after its fx1 twin, its id is 100
// higher and its path has index 1 instead of 0.
constexpr Info kTable[] = {
    row({.id = 1, .key = "bpm", .label = "BPM", .group = "TRANSPORT", .unit = "", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 40, .max = 240},
        project<&Project::bpm>),
    row({.id = 2, .key = "swing", .label = "SWING", .group = "TRANSPORT", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0.5f, .max = 0.75f},
        project<&Project::swing>),
    row({.id = 45, .key = "track_count", .label = "TRACKS", .group = "TRANSPORT", .unit = "", .scope = PROJECT,
        .curve = INTEGER, .applies = ANY, .min = 1, .max = 16},
        project<&Project::trackCount>),
    row({.id = 3, .key = "master", .label = "MASTER", .group = "MASTER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::master>),
    row({.id = 22, .key = "fx_chain", .label = "INTO II", .group = "SEND FX", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::fxChain>),
    row({.id = 400, .key = "fx1_type", .label = "TYPE", .group = "SEND FX", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 6,
        .options = sendfx::kTypeNames, .optionCount = countOf(sendfx::kTypeNames)},
        project<&Project::sends, 0, &SendEffect::type>),
    row({.id = 401, .key = "fx1_return", .label = "RETURN", .group = "SEND FX", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 2},
        project<&Project::sends, 0, &SendEffect::ret>),
    row({.id = 402, .key = "fx1_delay_preset", .label = "PRESET", .group = "DELAY", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::DELAY),
        .options = sendfx::presetNames(FxType::DELAY), .optionCount = presetCount(FxType::DELAY)},
        project<&Project::sends, 0, &SendEffect::delay, &DelayValues::preset>),
    row({.id = 403, .key = "fx1_delay_sync", .label = "SYNC", .group = "DELAY", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 15,
        .options = kSyncDivisions, .optionCount = countOf(kSyncDivisions)},
        project<&Project::sends, 0, &SendEffect::delay, &DelayValues::sync>),
    row({.id = 404, .key = "fx1_delay_time", .label = "TIME", .group = "DELAY", .unit = "beat", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0.0625f, .max = 2},
        project<&Project::sends, 0, &SendEffect::delay, &DelayValues::time>),
    row({.id = 405, .key = "fx1_delay_feedback", .label = "FEEDBACK", .group = "DELAY", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 0.95f},
        project<&Project::sends, 0, &SendEffect::delay, &DelayValues::feedback>),
    row({.id = 406, .key = "fx1_delay_ping_pong", .label = "PING PONG", .group = "DELAY", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::delay, &DelayValues::pingPong>),
    row({.id = 407, .key = "fx1_delay_low_cut", .label = "LOW CUT", .group = "DELAY", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 20, .max = 2000},
        project<&Project::sends, 0, &SendEffect::delay, &DelayValues::lowCut>),
    row({.id = 408, .key = "fx1_delay_high_cut", .label = "HIGH CUT", .group = "DELAY", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 500, .max = 20000},
        project<&Project::sends, 0, &SendEffect::delay, &DelayValues::highCut>),
    row({.id = 409, .key = "fx1_delay_wow", .label = "WOW", .group = "DELAY", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::delay, &DelayValues::wow>),
    row({.id = 410, .key = "fx1_delay_duck", .label = "DUCK", .group = "DELAY", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::delay, &DelayValues::duck>),
    row({.id = 411, .key = "fx1_hall_preset", .label = "PRESET", .group = "HALL", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::HALL),
        .options = sendfx::presetNames(FxType::HALL), .optionCount = presetCount(FxType::HALL)},
        project<&Project::sends, 0, &SendEffect::hall, &HallValues::preset>),
    row({.id = 412, .key = "fx1_hall_decay", .label = "DECAY", .group = "HALL", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::hall, &HallValues::decay>),
    row({.id = 413, .key = "fx1_hall_size", .label = "SIZE", .group = "HALL", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::hall, &HallValues::size>),
    row({.id = 414, .key = "fx1_hall_predelay", .label = "PREDELAY", .group = "HALL", .unit = "s", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 0.25f},
        project<&Project::sends, 0, &SendEffect::hall, &HallValues::predelay>),
    row({.id = 415, .key = "fx1_hall_damping", .label = "DAMPING", .group = "HALL", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::hall, &HallValues::damping>),
    row({.id = 416, .key = "fx1_hall_mod", .label = "MODULATION", .group = "HALL", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::hall, &HallValues::mod>),
    row({.id = 417, .key = "fx1_hall_width", .label = "WIDTH", .group = "HALL", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::hall, &HallValues::width>),
    row({.id = 418, .key = "fx1_hall_low_cut", .label = "LOW CUT", .group = "HALL", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 20, .max = 2000},
        project<&Project::sends, 0, &SendEffect::hall, &HallValues::lowCut>),
    row({.id = 419, .key = "fx1_hall_high_cut", .label = "HIGH CUT", .group = "HALL", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 1000, .max = 20000},
        project<&Project::sends, 0, &SendEffect::hall, &HallValues::highCut>),
    row({.id = 420, .key = "fx1_chorus_preset", .label = "PRESET", .group = "CHORUS", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::CHORUS),
        .options = sendfx::presetNames(FxType::CHORUS), .optionCount = presetCount(FxType::CHORUS)},
        project<&Project::sends, 0, &SendEffect::chorus, &ChorusValues::preset>),
    row({.id = 421, .key = "fx1_chorus_mode", .label = "MODE", .group = "CHORUS", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 1,
        .options = kChorusModes, .optionCount = countOf(kChorusModes)},
        project<&Project::sends, 0, &SendEffect::chorus, &ChorusValues::mode>),
    row({.id = 422, .key = "fx1_chorus_rate", .label = "RATE", .group = "CHORUS", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 0.02f, .max = 10},
        project<&Project::sends, 0, &SendEffect::chorus, &ChorusValues::rate>),
    row({.id = 423, .key = "fx1_chorus_depth", .label = "DEPTH", .group = "CHORUS", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::chorus, &ChorusValues::depth>),
    row({.id = 424, .key = "fx1_chorus_width", .label = "WIDTH", .group = "CHORUS", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::chorus, &ChorusValues::width>),
    row({.id = 425, .key = "fx1_chorus_tone", .label = "TONE", .group = "CHORUS", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::chorus, &ChorusValues::tone>),
    row({.id = 426, .key = "fx1_chorus_low_cut", .label = "LOW CUT", .group = "CHORUS", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 20, .max = 1000},
        project<&Project::sends, 0, &SendEffect::chorus, &ChorusValues::lowCut>),
    row({.id = 427, .key = "fx1_tape_preset", .label = "PRESET", .group = "TAPE ECHO", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::TAPE_ECHO),
        .options = sendfx::presetNames(FxType::TAPE_ECHO), .optionCount = presetCount(FxType::TAPE_ECHO)},
        project<&Project::sends, 0, &SendEffect::tape, &TapeValues::preset>),
    row({.id = 428, .key = "fx1_tape_heads", .label = "HEADS", .group = "TAPE ECHO", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 6,
        .options = kTapeHeads, .optionCount = countOf(kTapeHeads)},
        project<&Project::sends, 0, &SendEffect::tape, &TapeValues::heads>),
    row({.id = 429, .key = "fx1_tape_sync", .label = "SYNC", .group = "TAPE ECHO", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 15,
        .options = kSyncDivisions, .optionCount = countOf(kSyncDivisions)},
        project<&Project::sends, 0, &SendEffect::tape, &TapeValues::sync>),
    row({.id = 430, .key = "fx1_tape_rate", .label = "RATE", .group = "TAPE ECHO", .unit = "", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 0.5f, .max = 2},
        project<&Project::sends, 0, &SendEffect::tape, &TapeValues::rate>),
    row({.id = 431, .key = "fx1_tape_intensity", .label = "INTENSITY", .group = "TAPE ECHO", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1.1f},
        project<&Project::sends, 0, &SendEffect::tape, &TapeValues::intensity>),
    row({.id = 432, .key = "fx1_tape_tone", .label = "TONE", .group = "TAPE ECHO", .unit = "", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -1, .max = 1},
        project<&Project::sends, 0, &SendEffect::tape, &TapeValues::tone>),
    row({.id = 433, .key = "fx1_tape_wow", .label = "WOW", .group = "TAPE ECHO", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::tape, &TapeValues::wow>),
    row({.id = 434, .key = "fx1_tape_age", .label = "AGE", .group = "TAPE ECHO", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::tape, &TapeValues::age>),
    row({.id = 435, .key = "fx1_tape_spring", .label = "SPRING", .group = "TAPE ECHO", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::tape, &TapeValues::spring>),
    row({.id = 436, .key = "fx1_plate_preset", .label = "PRESET", .group = "PLATE", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::PLATE),
        .options = sendfx::presetNames(FxType::PLATE), .optionCount = presetCount(FxType::PLATE)},
        project<&Project::sends, 0, &SendEffect::plate, &PlateValues::preset>),
    row({.id = 437, .key = "fx1_plate_decay", .label = "DECAY", .group = "PLATE", .unit = "s", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 0.3f, .max = 10},
        project<&Project::sends, 0, &SendEffect::plate, &PlateValues::decay>),
    row({.id = 438, .key = "fx1_plate_predelay", .label = "PREDELAY", .group = "PLATE", .unit = "s", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 0.25f},
        project<&Project::sends, 0, &SendEffect::plate, &PlateValues::predelay>),
    row({.id = 439, .key = "fx1_plate_diffusion", .label = "DIFFUSION", .group = "PLATE", .unit = "", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0.3f, .max = 0.8f},
        project<&Project::sends, 0, &SendEffect::plate, &PlateValues::diffusion>),
    row({.id = 440, .key = "fx1_plate_damping", .label = "DAMPING", .group = "PLATE", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::plate, &PlateValues::damping>),
    row({.id = 441, .key = "fx1_plate_mod", .label = "MODULATION", .group = "PLATE", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::plate, &PlateValues::mod>),
    row({.id = 442, .key = "fx1_plate_width", .label = "WIDTH", .group = "PLATE", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::plate, &PlateValues::width>),
    row({.id = 443, .key = "fx1_plate_low_cut", .label = "LOW CUT", .group = "PLATE", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 20, .max = 2000},
        project<&Project::sends, 0, &SendEffect::plate, &PlateValues::lowCut>),
    row({.id = 444, .key = "fx1_plate_gate", .label = "GATE", .group = "PLATE", .unit = "s", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 0.6f},
        project<&Project::sends, 0, &SendEffect::plate, &PlateValues::gate>),
    row({.id = 445, .key = "fx1_shimmer_preset", .label = "PRESET", .group = "SHIMMER", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::SHIMMER),
        .options = sendfx::presetNames(FxType::SHIMMER), .optionCount = presetCount(FxType::SHIMMER)},
        project<&Project::sends, 0, &SendEffect::shimmer, &ShimmerValues::preset>),
    row({.id = 446, .key = "fx1_shimmer_decay", .label = "DECAY", .group = "SHIMMER", .unit = "s", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 1, .max = 30},
        project<&Project::sends, 0, &SendEffect::shimmer, &ShimmerValues::decay>),
    row({.id = 447, .key = "fx1_shimmer_pitch", .label = "PITCH", .group = "SHIMMER", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 4,
        .options = kShimmerPitches, .optionCount = countOf(kShimmerPitches)},
        project<&Project::sends, 0, &SendEffect::shimmer, &ShimmerValues::pitch>),
    row({.id = 448, .key = "fx1_shimmer_amount", .label = "SHIMMER", .group = "SHIMMER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::shimmer, &ShimmerValues::shimmer>),
    row({.id = 449, .key = "fx1_shimmer_bloom", .label = "BLOOM", .group = "SHIMMER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::shimmer, &ShimmerValues::bloom>),
    row({.id = 450, .key = "fx1_shimmer_tone", .label = "TONE", .group = "SHIMMER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::shimmer, &ShimmerValues::tone>),
    row({.id = 451, .key = "fx1_shimmer_mod", .label = "MODULATION", .group = "SHIMMER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::shimmer, &ShimmerValues::mod>),
    row({.id = 452, .key = "fx1_shimmer_low_cut", .label = "LOW CUT", .group = "SHIMMER", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 20, .max = 2000},
        project<&Project::sends, 0, &SendEffect::shimmer, &ShimmerValues::lowCut>),
    row({.id = 453, .key = "fx1_shimmer_freeze", .label = "FREEZE", .group = "SHIMMER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 0, &SendEffect::shimmer, &ShimmerValues::freeze>),
    row({.id = 500, .key = "fx2_type", .label = "TYPE", .group = "SEND FX", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 6,
        .options = sendfx::kTypeNames, .optionCount = countOf(sendfx::kTypeNames)},
        project<&Project::sends, 1, &SendEffect::type>),
    row({.id = 501, .key = "fx2_return", .label = "RETURN", .group = "SEND FX", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 2},
        project<&Project::sends, 1, &SendEffect::ret>),
    row({.id = 502, .key = "fx2_delay_preset", .label = "PRESET", .group = "DELAY", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::DELAY),
        .options = sendfx::presetNames(FxType::DELAY), .optionCount = presetCount(FxType::DELAY)},
        project<&Project::sends, 1, &SendEffect::delay, &DelayValues::preset>),
    row({.id = 503, .key = "fx2_delay_sync", .label = "SYNC", .group = "DELAY", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 15,
        .options = kSyncDivisions, .optionCount = countOf(kSyncDivisions)},
        project<&Project::sends, 1, &SendEffect::delay, &DelayValues::sync>),
    row({.id = 504, .key = "fx2_delay_time", .label = "TIME", .group = "DELAY", .unit = "beat", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0.0625f, .max = 2},
        project<&Project::sends, 1, &SendEffect::delay, &DelayValues::time>),
    row({.id = 505, .key = "fx2_delay_feedback", .label = "FEEDBACK", .group = "DELAY", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 0.95f},
        project<&Project::sends, 1, &SendEffect::delay, &DelayValues::feedback>),
    row({.id = 506, .key = "fx2_delay_ping_pong", .label = "PING PONG", .group = "DELAY", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::delay, &DelayValues::pingPong>),
    row({.id = 507, .key = "fx2_delay_low_cut", .label = "LOW CUT", .group = "DELAY", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 20, .max = 2000},
        project<&Project::sends, 1, &SendEffect::delay, &DelayValues::lowCut>),
    row({.id = 508, .key = "fx2_delay_high_cut", .label = "HIGH CUT", .group = "DELAY", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 500, .max = 20000},
        project<&Project::sends, 1, &SendEffect::delay, &DelayValues::highCut>),
    row({.id = 509, .key = "fx2_delay_wow", .label = "WOW", .group = "DELAY", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::delay, &DelayValues::wow>),
    row({.id = 510, .key = "fx2_delay_duck", .label = "DUCK", .group = "DELAY", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::delay, &DelayValues::duck>),
    row({.id = 511, .key = "fx2_hall_preset", .label = "PRESET", .group = "HALL", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::HALL),
        .options = sendfx::presetNames(FxType::HALL), .optionCount = presetCount(FxType::HALL)},
        project<&Project::sends, 1, &SendEffect::hall, &HallValues::preset>),
    row({.id = 512, .key = "fx2_hall_decay", .label = "DECAY", .group = "HALL", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::hall, &HallValues::decay>),
    row({.id = 513, .key = "fx2_hall_size", .label = "SIZE", .group = "HALL", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::hall, &HallValues::size>),
    row({.id = 514, .key = "fx2_hall_predelay", .label = "PREDELAY", .group = "HALL", .unit = "s", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 0.25f},
        project<&Project::sends, 1, &SendEffect::hall, &HallValues::predelay>),
    row({.id = 515, .key = "fx2_hall_damping", .label = "DAMPING", .group = "HALL", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::hall, &HallValues::damping>),
    row({.id = 516, .key = "fx2_hall_mod", .label = "MODULATION", .group = "HALL", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::hall, &HallValues::mod>),
    row({.id = 517, .key = "fx2_hall_width", .label = "WIDTH", .group = "HALL", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::hall, &HallValues::width>),
    row({.id = 518, .key = "fx2_hall_low_cut", .label = "LOW CUT", .group = "HALL", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 20, .max = 2000},
        project<&Project::sends, 1, &SendEffect::hall, &HallValues::lowCut>),
    row({.id = 519, .key = "fx2_hall_high_cut", .label = "HIGH CUT", .group = "HALL", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 1000, .max = 20000},
        project<&Project::sends, 1, &SendEffect::hall, &HallValues::highCut>),
    row({.id = 520, .key = "fx2_chorus_preset", .label = "PRESET", .group = "CHORUS", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::CHORUS),
        .options = sendfx::presetNames(FxType::CHORUS), .optionCount = presetCount(FxType::CHORUS)},
        project<&Project::sends, 1, &SendEffect::chorus, &ChorusValues::preset>),
    row({.id = 521, .key = "fx2_chorus_mode", .label = "MODE", .group = "CHORUS", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 1,
        .options = kChorusModes, .optionCount = countOf(kChorusModes)},
        project<&Project::sends, 1, &SendEffect::chorus, &ChorusValues::mode>),
    row({.id = 522, .key = "fx2_chorus_rate", .label = "RATE", .group = "CHORUS", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 0.02f, .max = 10},
        project<&Project::sends, 1, &SendEffect::chorus, &ChorusValues::rate>),
    row({.id = 523, .key = "fx2_chorus_depth", .label = "DEPTH", .group = "CHORUS", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::chorus, &ChorusValues::depth>),
    row({.id = 524, .key = "fx2_chorus_width", .label = "WIDTH", .group = "CHORUS", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::chorus, &ChorusValues::width>),
    row({.id = 525, .key = "fx2_chorus_tone", .label = "TONE", .group = "CHORUS", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::chorus, &ChorusValues::tone>),
    row({.id = 526, .key = "fx2_chorus_low_cut", .label = "LOW CUT", .group = "CHORUS", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 20, .max = 1000},
        project<&Project::sends, 1, &SendEffect::chorus, &ChorusValues::lowCut>),
    row({.id = 527, .key = "fx2_tape_preset", .label = "PRESET", .group = "TAPE ECHO", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::TAPE_ECHO),
        .options = sendfx::presetNames(FxType::TAPE_ECHO), .optionCount = presetCount(FxType::TAPE_ECHO)},
        project<&Project::sends, 1, &SendEffect::tape, &TapeValues::preset>),
    row({.id = 528, .key = "fx2_tape_heads", .label = "HEADS", .group = "TAPE ECHO", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 6,
        .options = kTapeHeads, .optionCount = countOf(kTapeHeads)},
        project<&Project::sends, 1, &SendEffect::tape, &TapeValues::heads>),
    row({.id = 529, .key = "fx2_tape_sync", .label = "SYNC", .group = "TAPE ECHO", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 15,
        .options = kSyncDivisions, .optionCount = countOf(kSyncDivisions)},
        project<&Project::sends, 1, &SendEffect::tape, &TapeValues::sync>),
    row({.id = 530, .key = "fx2_tape_rate", .label = "RATE", .group = "TAPE ECHO", .unit = "", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 0.5f, .max = 2},
        project<&Project::sends, 1, &SendEffect::tape, &TapeValues::rate>),
    row({.id = 531, .key = "fx2_tape_intensity", .label = "INTENSITY", .group = "TAPE ECHO", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1.1f},
        project<&Project::sends, 1, &SendEffect::tape, &TapeValues::intensity>),
    row({.id = 532, .key = "fx2_tape_tone", .label = "TONE", .group = "TAPE ECHO", .unit = "", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -1, .max = 1},
        project<&Project::sends, 1, &SendEffect::tape, &TapeValues::tone>),
    row({.id = 533, .key = "fx2_tape_wow", .label = "WOW", .group = "TAPE ECHO", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::tape, &TapeValues::wow>),
    row({.id = 534, .key = "fx2_tape_age", .label = "AGE", .group = "TAPE ECHO", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::tape, &TapeValues::age>),
    row({.id = 535, .key = "fx2_tape_spring", .label = "SPRING", .group = "TAPE ECHO", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::tape, &TapeValues::spring>),
    row({.id = 536, .key = "fx2_plate_preset", .label = "PRESET", .group = "PLATE", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::PLATE),
        .options = sendfx::presetNames(FxType::PLATE), .optionCount = presetCount(FxType::PLATE)},
        project<&Project::sends, 1, &SendEffect::plate, &PlateValues::preset>),
    row({.id = 537, .key = "fx2_plate_decay", .label = "DECAY", .group = "PLATE", .unit = "s", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 0.3f, .max = 10},
        project<&Project::sends, 1, &SendEffect::plate, &PlateValues::decay>),
    row({.id = 538, .key = "fx2_plate_predelay", .label = "PREDELAY", .group = "PLATE", .unit = "s", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 0.25f},
        project<&Project::sends, 1, &SendEffect::plate, &PlateValues::predelay>),
    row({.id = 539, .key = "fx2_plate_diffusion", .label = "DIFFUSION", .group = "PLATE", .unit = "", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0.3f, .max = 0.8f},
        project<&Project::sends, 1, &SendEffect::plate, &PlateValues::diffusion>),
    row({.id = 540, .key = "fx2_plate_damping", .label = "DAMPING", .group = "PLATE", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::plate, &PlateValues::damping>),
    row({.id = 541, .key = "fx2_plate_mod", .label = "MODULATION", .group = "PLATE", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::plate, &PlateValues::mod>),
    row({.id = 542, .key = "fx2_plate_width", .label = "WIDTH", .group = "PLATE", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::plate, &PlateValues::width>),
    row({.id = 543, .key = "fx2_plate_low_cut", .label = "LOW CUT", .group = "PLATE", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 20, .max = 2000},
        project<&Project::sends, 1, &SendEffect::plate, &PlateValues::lowCut>),
    row({.id = 544, .key = "fx2_plate_gate", .label = "GATE", .group = "PLATE", .unit = "s", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 0.6f},
        project<&Project::sends, 1, &SendEffect::plate, &PlateValues::gate>),
    row({.id = 545, .key = "fx2_shimmer_preset", .label = "PRESET", .group = "SHIMMER", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = presetMax(FxType::SHIMMER),
        .options = sendfx::presetNames(FxType::SHIMMER), .optionCount = presetCount(FxType::SHIMMER)},
        project<&Project::sends, 1, &SendEffect::shimmer, &ShimmerValues::preset>),
    row({.id = 546, .key = "fx2_shimmer_decay", .label = "DECAY", .group = "SHIMMER", .unit = "s", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 1, .max = 30},
        project<&Project::sends, 1, &SendEffect::shimmer, &ShimmerValues::decay>),
    row({.id = 547, .key = "fx2_shimmer_pitch", .label = "PITCH", .group = "SHIMMER", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 4,
        .options = kShimmerPitches, .optionCount = countOf(kShimmerPitches)},
        project<&Project::sends, 1, &SendEffect::shimmer, &ShimmerValues::pitch>),
    row({.id = 548, .key = "fx2_shimmer_amount", .label = "SHIMMER", .group = "SHIMMER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::shimmer, &ShimmerValues::shimmer>),
    row({.id = 549, .key = "fx2_shimmer_bloom", .label = "BLOOM", .group = "SHIMMER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::shimmer, &ShimmerValues::bloom>),
    row({.id = 550, .key = "fx2_shimmer_tone", .label = "TONE", .group = "SHIMMER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::shimmer, &ShimmerValues::tone>),
    row({.id = 551, .key = "fx2_shimmer_mod", .label = "MODULATION", .group = "SHIMMER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::shimmer, &ShimmerValues::mod>),
    row({.id = 552, .key = "fx2_shimmer_low_cut", .label = "LOW CUT", .group = "SHIMMER", .unit = "Hz", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 20, .max = 2000},
        project<&Project::sends, 1, &SendEffect::shimmer, &ShimmerValues::lowCut>),
    row({.id = 553, .key = "fx2_shimmer_freeze", .label = "FREEZE", .group = "SHIMMER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::sends, 1, &SendEffect::shimmer, &ShimmerValues::freeze>),
    row({.id = 46, .key = "master_eq_31", .label = "31 Hz", .group = "MASTER EQ", .unit = "dB", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -12, .max = 12},
        project<&Project::eq, 0>),
    row({.id = 47, .key = "master_eq_63", .label = "63 Hz", .group = "MASTER EQ", .unit = "dB", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -12, .max = 12},
        project<&Project::eq, 1>),
    row({.id = 48, .key = "master_eq_125", .label = "125 Hz", .group = "MASTER EQ", .unit = "dB", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -12, .max = 12},
        project<&Project::eq, 2>),
    row({.id = 49, .key = "master_eq_250", .label = "250 Hz", .group = "MASTER EQ", .unit = "dB", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -12, .max = 12},
        project<&Project::eq, 3>),
    row({.id = 50, .key = "master_eq_500", .label = "500 Hz", .group = "MASTER EQ", .unit = "dB", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -12, .max = 12},
        project<&Project::eq, 4>),
    row({.id = 51, .key = "master_eq_1k", .label = "1 kHz", .group = "MASTER EQ", .unit = "dB", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -12, .max = 12},
        project<&Project::eq, 5>),
    row({.id = 52, .key = "master_eq_2k", .label = "2 kHz", .group = "MASTER EQ", .unit = "dB", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -12, .max = 12},
        project<&Project::eq, 6>),
    row({.id = 53, .key = "master_eq_4k", .label = "4 kHz", .group = "MASTER EQ", .unit = "dB", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -12, .max = 12},
        project<&Project::eq, 7>),
    row({.id = 54, .key = "master_eq_8k", .label = "8 kHz", .group = "MASTER EQ", .unit = "dB", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -12, .max = 12},
        project<&Project::eq, 8>),
    row({.id = 55, .key = "master_eq_16k", .label = "16 kHz", .group = "MASTER EQ", .unit = "dB", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = -12, .max = 12},
        project<&Project::eq, 9>),
    row({.id = 28, .key = "comp_amount", .label = "COMPRESSOR", .group = "MASTER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::compAmount>),
    row({.id = 29, .key = "comp_release", .label = "COMP RELEASE", .group = "MASTER", .unit = "s", .scope = PROJECT,
        .curve = LOG, .applies = ANY, .min = 0.02f, .max = 1.5f},
        project<&Project::compRelease>),
    row({.id = 30, .key = "limiter_ceiling", .label = "CEILING", .group = "MASTER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0.5f, .max = 1},
        project<&Project::limiterCeiling>),
    row({.id = 31, .key = "saturation", .label = "SATURATOR", .group = "MASTER", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::saturation>),
    row({.id = 32, .key = "humanize", .label = "HUMANIZE", .group = "TRANSPORT", .unit = "%", .scope = PROJECT,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        project<&Project::humanize>),
    row({.id = 56, .key = "key_root", .label = "KEY", .group = "TRANSPORT", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 13, .options = kKeyRoots, .optionCount = countOf(kKeyRoots)},
        project<&Project::keyRoot>),
    row({.id = 57, .key = "key_scale", .label = "SCALE", .group = "TRANSPORT", .unit = "", .scope = PROJECT,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 10,
        .options = kKeyScales, .optionCount = countOf(kKeyScales)},
        project<&Project::keyScale>),

    row({.id = 214, .key = "track_kind", .label = "KIND", .group = "TRACK", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 1,
        .options = kTrackKinds, .optionCount = countOf(kTrackKinds)},
        trackResetting<&Track::kind>),
    row({.id = 100, .key = "engine", .label = "ENGINE", .group = "ENGINE", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 10,
        .options = kEngines, .optionCount = countOf(kEngines)},
        trackResetting<&Track::engine>),
    row({.id = 101, .key = "engine1", .label = "ENGINE 1", .group = "ENGINE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::engineParams, 0>),
    row({.id = 102, .key = "engine2", .label = "ENGINE 2", .group = "ENGINE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::engineParams, 1>),
    row({.id = 103, .key = "engine3", .label = "ENGINE 3", .group = "ENGINE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::engineParams, 2>),
    row({.id = 104, .key = "engine4", .label = "ENGINE 4", .group = "ENGINE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::engineParams, 3>),
    row({.id = 107, .key = "mute", .label = "MUTE", .group = "MIX", .unit = "", .scope = TRACK,
        .curve = INTEGER, .applies = ANY, .min = 0, .max = 1, .mix = true},
        track<&Track::mute>),
    row({.id = 108, .key = "solo", .label = "SOLO", .group = "MIX", .unit = "", .scope = TRACK,
        .curve = INTEGER, .applies = ANY, .min = 0, .max = 1, .mix = true},
        track<&Track::solo>),
    row({.id = 109, .key = "level", .label = "LEVEL", .group = "MIX", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1, .mix = true},
        track<&Track::level>),
    row({.id = 110, .key = "pan", .label = "PAN", .group = "MIX", .unit = "", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = -1, .max = 1, .mix = true},
        track<&Track::pan>),
    row({.id = 111, .key = "send_1", .label = "SEND I", .group = "MIX", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1, .mix = true},
        track<&Track::send1>),
    row({.id = 112, .key = "send_2", .label = "SEND II", .group = "MIX", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1, .mix = true},
        track<&Track::send2>),
    row({.id = 114, .key = "cutoff", .label = "CUTOFF", .group = "FILTER", .unit = "Hz", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 20, .max = 20000},
        track<&Track::cutoff>),
    row({.id = 115, .key = "resonance", .label = "RESONANCE", .group = "FILTER", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::resonance>),
    row({.id = 116, .key = "attack", .label = "ATTACK", .group = "AMP ENV", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.001f, .max = 5},
        track<&Track::attack>),
    row({.id = 117, .key = "decay", .label = "DECAY", .group = "AMP ENV", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.01f, .max = 5},
        track<&Track::decay>),
    row({.id = 118, .key = "sustain", .label = "SUSTAIN", .group = "AMP ENV", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::sustain>),
    row({.id = 119, .key = "release", .label = "RELEASE", .group = "AMP ENV", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.01f, .max = 8},
        track<&Track::release>),
    row({.id = 120, .key = "filter_env", .label = "ENV AMOUNT", .group = "FILTER", .unit = "", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = -1, .max = 1},
        track<&Track::filterEnv>),
    row({.id = 121, .key = "lfo_rate", .label = "RATE", .group = "LFO 1", .unit = "Hz", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.01f, .max = 30},
        track<&Track::lfoRate>),
    row({.id = 122, .key = "lfo_depth", .label = "DEPTH", .group = "LFO 1", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::lfoDepth>),
    row({.id = 126, .key = "voice_mode", .label = "VOICE MODE", .group = "VOICE", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 3,
        .options = kVoiceModes, .optionCount = countOf(kVoiceModes)},
        trackTruncated<&Track::voiceMode>),
    row({.id = 127, .key = "timbre_target", .label = "TIMBRE TARGET", .group = "TIMBRE", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 3,
        .options = kTimbreTargets, .optionCount = countOf(kTimbreTargets)},
        track<&Track::timbreTarget>),
    row({.id = 128, .key = "glide", .label = "GLIDE", .group = "VOICE", .unit = "s", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 5},
        track<&Track::glideSeconds>),
    row({.id = 129, .key = "velocity_brightness", .label = "VEL BRIGHT", .group = "VOICE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::velocityBrightness>),
    row({.id = 130, .key = "timbre_amount", .label = "TIMBRE AMOUNT", .group = "TIMBRE", .unit = "", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = -1, .max = 1},
        track<&Track::timbreAmount>),
    row({.id = 131, .key = "timbre_attack", .label = "TIMBRE ATTACK", .group = "TIMBRE", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.001f, .max = 5},
        track<&Track::timbreAttack>),
    row({.id = 132, .key = "timbre_decay", .label = "TIMBRE DECAY", .group = "TIMBRE", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.01f, .max = 5},
        track<&Track::timbreDecay>),
    row({.id = 133, .key = "timbre_sustain", .label = "TIMBRE SUSTAIN", .group = "TIMBRE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::timbreSustain>),
    row({.id = 134, .key = "timbre_release", .label = "TIMBRE RELEASE", .group = "TIMBRE", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.01f, .max = 8},
        track<&Track::timbreRelease>),
    row({.id = 140, .key = "polyphony", .label = "POLYPHONY", .group = "VOICE", .unit = "", .scope = TRACK,
        .curve = INTEGER, .applies = MELODIC, .min = 1, .max = 8},
        track<&Track::polyphony>),
    row({.id = 141, .key = "unison", .label = "UNISON", .group = "VOICE", .unit = "", .scope = TRACK,
        .curve = INTEGER, .applies = MELODIC, .min = 1, .max = 4},
        track<&Track::unison>),
    row({.id = 142, .key = "unison_detune", .label = "UNI DETUNE", .group = "VOICE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::unisonDetune>),
    row({.id = 143, .key = "unison_spread", .label = "UNI SPREAD", .group = "VOICE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::unisonSpread>),
    row({.id = 144, .key = "transpose", .label = "TRANSPOSE", .group = "PITCH", .unit = "st", .scope = TRACK,
        .curve = INTEGER, .applies = MELODIC, .min = -48, .max = 48},
        track<&Track::transpose>),
    row({.id = 145, .key = "fine", .label = "FINE", .group = "PITCH", .unit = "ct", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = -100, .max = 100},
        track<&Track::fine>),
    row({.id = 146, .key = "pitch_env", .label = "PITCH ENV", .group = "PITCH", .unit = "st", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = -48, .max = 48},
        track<&Track::pitchEnvAmount>),
    row({.id = 147, .key = "pitch_env_time", .label = "PITCH TIME", .group = "PITCH", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.002f, .max = 4},
        track<&Track::pitchEnvTime>),
    row({.id = 148, .key = "sub_level", .label = "SUB", .group = "SOURCE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::subLevel>),
    row({.id = 149, .key = "click", .label = "CLICK", .group = "SOURCE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::click>),
    row({.id = 150, .key = "velocity_amp", .label = "VEL > AMP", .group = "VOICE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::velocityAmp>),
    row({.id = 151, .key = "perc_model", .label = "PERC MODEL", .group = "ENGINE", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 12,
        .options = kDrumModels, .optionCount = countOf(kDrumModels)},
        track<&Track::percModel>),
    row({.id = 152, .key = "filter_type", .label = "TYPE", .group = "FILTER", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 4,
        .options = kFilterTypes, .optionCount = countOf(kFilterTypes)},
        track<&Track::filterType>),
    row({.id = 153, .key = "filter_adsr", .label = "ADSR", .group = "FILTER ENV", .unit = "", .scope = TRACK,
        .curve = INTEGER, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::filterAdsr>),
    row({.id = 154, .key = "filter_drive", .label = "DRIVE", .group = "FILTER", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::filterDrive>),
    row({.id = 155, .key = "key_track", .label = "KEY TRACK", .group = "FILTER", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::keyTrack>),
    row({.id = 156, .key = "highpass", .label = "HIGH PASS", .group = "MIX", .unit = "Hz", .scope = TRACK,
        .curve = LOG, .applies = ANY, .min = 20, .max = 4000},
        track<&Track::highpass>),
    row({.id = 157, .key = "filter_attack", .label = "F ATTACK", .group = "FILTER ENV", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.001f, .max = 5},
        track<&Track::filterAttack>),
    row({.id = 158, .key = "filter_decay", .label = "F DECAY", .group = "FILTER ENV", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.01f, .max = 5},
        track<&Track::filterDecay>),
    row({.id = 159, .key = "filter_sustain", .label = "F SUSTAIN", .group = "FILTER ENV", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::filterSustain>),
    row({.id = 160, .key = "filter_release", .label = "F RELEASE", .group = "FILTER ENV", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.01f, .max = 8},
        track<&Track::filterRelease>),
    row({.id = 161, .key = "lfo_shape", .label = "SHAPE", .group = "LFO 1", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 6,
        .options = kLfoShapes, .optionCount = countOf(kLfoShapes)},
        track<&Track::lfoShape>),
    row({.id = 162, .key = "lfo_sync", .label = "SYNC", .group = "LFO 1", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 15,
        .options = kSyncDivisions, .optionCount = countOf(kSyncDivisions)},
        track<&Track::lfoSync>),
    row({.id = 163, .key = "lfo_target", .label = "TARGET", .group = "LFO 1", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 8,
        .options = kLfoTargets, .optionCount = countOf(kLfoTargets)},
        track<&Track::lfoTarget>),
    row({.id = 164, .key = "lfo_retrigger", .label = "RETRIGGER", .group = "LFO 1", .unit = "", .scope = TRACK,
        .curve = INTEGER, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::lfoRetrigger>),
    row({.id = 165, .key = "lfo2_shape", .label = "SHAPE", .group = "LFO 2", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 6,
        .options = kLfoShapes, .optionCount = countOf(kLfoShapes)},
        track<&Track::lfo2Shape>),
    row({.id = 166, .key = "lfo2_sync", .label = "SYNC", .group = "LFO 2", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 15,
        .options = kSyncDivisions, .optionCount = countOf(kSyncDivisions)},
        track<&Track::lfo2Sync>),
    row({.id = 167, .key = "lfo2_target", .label = "TARGET", .group = "LFO 2", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 8,
        .options = kLfoTargets, .optionCount = countOf(kLfoTargets)},
        track<&Track::lfo2Target>),
    row({.id = 168, .key = "lfo2_retrigger", .label = "RETRIGGER", .group = "LFO 2", .unit = "", .scope = TRACK,
        .curve = INTEGER, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::lfo2Retrigger>),
    row({.id = 169, .key = "lfo2_rate", .label = "RATE", .group = "LFO 2", .unit = "Hz", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.01f, .max = 30},
        track<&Track::lfo2Rate>),
    row({.id = 170, .key = "lfo2_depth", .label = "DEPTH", .group = "LFO 2", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::lfo2Depth>),
    row({.id = 171, .key = "lfo2_fade", .label = "FADE IN", .group = "LFO 2", .unit = "s", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 4},
        track<&Track::lfo2Fade>),
    row({.id = 172, .key = "insert_drive_type", .label = "DRIVE TYPE", .group = "INSERT", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 3,
        .options = kDriveTypes, .optionCount = countOf(kDriveTypes)},
        track<&Track::driveType>),
    row({.id = 173, .key = "insert_drive", .label = "DRIVE", .group = "INSERT", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        track<&Track::drive>),
    row({.id = 174, .key = "crush_bits", .label = "BITS", .group = "INSERT", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        track<&Track::crushBits>),
    row({.id = 175, .key = "crush_rate", .label = "RATE CRUSH", .group = "INSERT", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        track<&Track::crushRate>),
    row({.id = 176, .key = "eq_low", .label = "LOW", .group = "EQ", .unit = "dB", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = -18, .max = 18},
        track<&Track::eqLow>),
    row({.id = 177, .key = "eq_mid", .label = "MID", .group = "EQ", .unit = "dB", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = -18, .max = 18},
        track<&Track::eqMid>),
    row({.id = 178, .key = "eq_mid_freq", .label = "MID FREQ", .group = "EQ", .unit = "Hz", .scope = TRACK,
        .curve = LOG, .applies = ANY, .min = 100, .max = 8000},
        track<&Track::eqMidFreq>),
    row({.id = 179, .key = "eq_high", .label = "HIGH", .group = "EQ", .unit = "dB", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = -18, .max = 18},
        track<&Track::eqHigh>),
    row({.id = 180, .key = "mod_type", .label = "TYPE", .group = "MOD FX", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 5,
        .options = kMovementTypes, .optionCount = countOf(kMovementTypes)},
        track<&Track::modType>),
    row({.id = 181, .key = "mod_rate", .label = "RATE", .group = "MOD FX", .unit = "Hz", .scope = TRACK,
        .curve = LOG, .applies = ANY, .min = 0.02f, .max = 10},
        track<&Track::modRate>),
    row({.id = 182, .key = "mod_depth", .label = "DEPTH", .group = "MOD FX", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        track<&Track::modDepth>),
    row({.id = 183, .key = "mod_feedback", .label = "FEEDBACK", .group = "MOD FX", .unit = "", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = -0.95f, .max = 0.95f},
        track<&Track::modFeedback>),
    row({.id = 184, .key = "mod_mix", .label = "MIX", .group = "MOD FX", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        track<&Track::modMix>),
    row({.id = 185, .key = "mod_tone", .label = "TONE", .group = "MOD FX", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        track<&Track::modTone>),
    row({.id = 186, .key = "width", .label = "WIDTH", .group = "MIX", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 2},
        track<&Track::width>),
    row({.id = 235, .key = "room_size", .label = "SIZE", .group = "ROOM", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        track<&Track::roomSize>),
    row({.id = 236, .key = "room_decay", .label = "DECAY", .group = "ROOM", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = ANY, .min = 0.1f, .max = 2},
        track<&Track::roomDecay>),
    row({.id = 237, .key = "room_damp", .label = "DAMP", .group = "ROOM", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        track<&Track::roomDamp>),
    row({.id = 238, .key = "room_mix", .label = "MIX", .group = "ROOM", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1},
        track<&Track::roomMix>),
    row({.id = 239, .key = "visual", .label = "VISUAL", .group = "VISUAL", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 17,
        .options = kVisuals, .optionCount = countOf(kVisuals)},
        trackTruncated<&Track::scene>),
    row({.id = 187, .key = "duck_amount", .label = "DUCK", .group = "DUCK", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = 0, .max = 1, .mix = true},
        track<&Track::duckAmount>),
    row({.id = 188, .key = "duck_release", .label = "DUCK RELEASE", .group = "DUCK", .unit = "s", .scope = TRACK,
        .curve = LOG, .applies = ANY, .min = 0.02f, .max = 1.5f, .mix = true},
        track<&Track::duckRelease>),
    row({.id = 189, .key = "duck_source", .label = "DUCK SOURCE", .group = "DUCK", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 143,
        .options = kDuckSourceLabels.data(), .optionCount = countOf(kDuckSourceLabels), .mix = true},
        track<&Track::duckSource>),
    row({.id = 190, .key = "drawbar_custom", .label = "CUSTOM BARS", .group = "DRAWBARS", .unit = "", .scope = TRACK,
        .curve = INTEGER, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::drawbarCustom>),
    row({.id = 191, .key = "drawbar_1", .label = "16'", .group = "DRAWBARS", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::drawbars, 0>),
    row({.id = 192, .key = "drawbar_2", .label = "8'", .group = "DRAWBARS", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::drawbars, 1>),
    row({.id = 193, .key = "drawbar_3", .label = "5 1/3'", .group = "DRAWBARS", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::drawbars, 2>),
    row({.id = 194, .key = "drawbar_4", .label = "4'", .group = "DRAWBARS", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::drawbars, 3>),
    row({.id = 195, .key = "drawbar_5", .label = "2 2/3'", .group = "DRAWBARS", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::drawbars, 4>),
    row({.id = 196, .key = "drawbar_6", .label = "2'", .group = "DRAWBARS", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::drawbars, 5>),
    row({.id = 197, .key = "drawbar_7", .label = "1 3/5'", .group = "DRAWBARS", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::drawbars, 6>),
    row({.id = 198, .key = "drawbar_8", .label = "1 1/3'", .group = "DRAWBARS", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::drawbars, 7>),
    row({.id = 200, .key = "noise_mix", .label = "NOISE", .group = "SOURCE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::noiseMix>),
    row({.id = 201, .key = "poly_glide_mode", .label = "POLY GLIDE", .group = "VOICE", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 1,
        .options = kPolyGlideModes, .optionCount = countOf(kPolyGlideModes)},
        track<&Track::polyGlideMode>),
    row({.id = 202, .key = "mod_sync", .label = "SYNC", .group = "MOD FX", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = ANY, .min = 0, .max = 15,
        .options = kSyncDivisions, .optionCount = countOf(kSyncDivisions)},
        track<&Track::modSync>),
    row({.id = 203, .key = "trim", .label = "TRIM", .group = "MIX", .unit = "dB", .scope = TRACK,
        .curve = LINEAR, .applies = ANY, .min = -24, .max = 24},
        track<&Track::trim>),
    row({.id = 204, .key = "mono_below", .label = "MONO BELOW", .group = "MIX", .unit = "Hz", .scope = TRACK,
        .curve = LOG, .applies = ANY, .min = 20, .max = 1000},
        track<&Track::monoBelow>),
    row({.id = 205, .key = "osc_b_level", .label = "OSC B LEVEL", .group = "ENGINE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::oscBLevel>),
    row({.id = 206, .key = "lfo_phase", .label = "PHASE", .group = "LFO 1", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::lfoPhase>),
    row({.id = 207, .key = "lfo2_phase", .label = "PHASE", .group = "LFO 2", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::lfo2Phase>),
    row({.id = 208, .key = "lowpass", .label = "LOW PASS", .group = "INSERT", .unit = "Hz", .scope = TRACK,
        .curve = LOG, .applies = ANY, .min = 200, .max = 20000},
        track<&Track::lowpass>),
    row({.id = 209, .key = "mod_side", .label = "SIDE ONLY", .group = "MOD FX", .unit = "", .scope = TRACK,
        .curve = INTEGER, .applies = ANY, .min = 0, .max = 1},
        track<&Track::modSide>),
    row({.id = 210, .key = "osc_b_shape", .label = "OSC B SHAPE", .group = "ENGINE", .unit = "", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = -1, .max = 1},
        track<&Track::oscBShape>),
    row({.id = 211, .key = "key_sync", .label = "KEY SYNC", .group = "VOICE", .unit = "", .scope = TRACK,
        .curve = INTEGER, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::keySync>),
    row({.id = 212, .key = "osc_level", .label = "OSC LEVEL", .group = "SOURCE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::oscLevel>),
    row({.id = 213, .key = "analog_mode", .label = "MODE", .group = "ENGINE", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 1,
        .options = kAnalogModes, .optionCount = countOf(kAnalogModes)},
        trackTruncated<&Track::analogMode>),
    row({.id = 215, .key = "sample_mode", .label = "MODE", .group = "SAMPLE", .unit = "", .scope = TRACK,
        .curve = OPTIONS, .applies = MELODIC, .min = 0, .max = 1,
        .options = kSampleModes, .optionCount = countOf(kSampleModes)},
        track<&Track::sampleMode>),
    row({.id = 216, .key = "sample_root", .label = "ROOT", .group = "SAMPLE", .unit = "note", .scope = TRACK,
        .curve = INTEGER, .applies = MELODIC, .min = 0, .max = 127},
        track<&Track::sampleRoot>),
    row({.id = 217, .key = "sample_tune", .label = "TUNE", .group = "SAMPLE", .unit = "ct", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = -100, .max = 100},
        track<&Track::sampleTune>),
    row({.id = 234, .key = "sample_speed", .label = "SPEED", .group = "SAMPLE", .unit = "×", .scope = TRACK,
        .curve = LOG, .applies = MELODIC, .min = 0.25f, .max = 4},
        track<&Track::sampleSpeed>),
    row({.id = 218, .key = "sample_lofi", .label = "LOFI", .group = "SAMPLE", .unit = "%", .scope = TRACK,
        .curve = LINEAR, .applies = MELODIC, .min = 0, .max = 1},
        track<&Track::sampleLofi>),

    row({.id = 300, .key = "pad_pitch", .label = "PITCH", .group = "PAD", .unit = "st", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = -24, .max = 24},
        pad<&Track::drumPitch>),
    row({.id = 301, .key = "pad_decay", .label = "DECAY", .group = "PAD", .unit = "%", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = 0, .max = 1},
        pad<&Track::drumDecay>),
    row({.id = 302, .key = "pad_tone", .label = "TONE", .group = "PAD", .unit = "%", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = 0, .max = 1},
        pad<&Track::drumTone>),
    row({.id = 303, .key = "pad_level", .label = "LEVEL", .group = "PAD", .unit = "%", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = 0, .max = 1},
        pad<&Track::drumLevel>),
    row({.id = 304, .key = "pad_model", .label = "MODEL", .group = "PAD", .unit = "", .scope = PAD,
        .curve = OPTIONS, .applies = PADS, .min = 0, .max = 12,
        .options = kDrumModels, .optionCount = countOf(kDrumModels)},
        pad<&Track::drumModel>),
    row({.id = 305, .key = "pad_choke", .label = "CHOKE", .group = "PAD", .unit = "", .scope = PAD,
        .curve = OPTIONS, .applies = PADS, .min = 0, .max = 4,
        .options = kChokeGroups, .optionCount = countOf(kChokeGroups)},
        pad<&Track::drumChoke>),
    row({.id = 306, .key = "pad_sweep", .label = "SWEEP", .group = "PAD", .unit = "%", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = 0, .max = 1},
        pad<&Track::drumSweep>),
    row({.id = 307, .key = "pad_snap", .label = "SNAP", .group = "PAD", .unit = "%", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = 0, .max = 1},
        pad<&Track::drumSnap>),
    row({.id = 308, .key = "pad_drive", .label = "DRIVE", .group = "PAD", .unit = "%", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = 0, .max = 1},
        pad<&Track::drumDrive>),
    row({.id = 309, .key = "pad_pan", .label = "PAN", .group = "PAD", .unit = "", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = -1, .max = 1},
        pad<&Track::drumPan>),
    row({.id = 310, .key = "pad_sweep_time", .label = "SWEEP TIME", .group = "PAD", .unit = "", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = -1, .max = 1},
        pad<&Track::drumSweepTime>),
    row({.id = 311, .key = "pad_gate", .label = "GATE RELEASE", .group = "PAD", .unit = "s", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = 0, .max = 2},
        pad<&Track::drumGate>),
    row({.id = 312, .key = "pad_note", .label = "NOTE", .group = "PAD", .unit = "", .scope = PAD,
        .curve = INTEGER, .applies = PADS, .min = -1, .max = 127},
        pad<&Track::drumNote>),
    row({.id = 313, .key = "pad_highpass", .label = "HIGH PASS", .group = "PAD", .unit = "Hz", .scope = PAD,
        .curve = LOG, .applies = PADS, .min = 20, .max = 4000},
        pad<&Track::drumHighpass>),
    row({.id = 314, .key = "pad_tail_drift", .label = "TAIL DRIFT", .group = "PAD", .unit = "st", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = -12, .max = 12},
        pad<&Track::drumTailDrift>),
    row({.id = 315, .key = "pad_tail_time", .label = "TAIL TIME", .group = "PAD", .unit = "s", .scope = PAD,
        .curve = LOG, .applies = PADS, .min = 0.05f, .max = 2},
        pad<&Track::drumTailTime>),
    row({.id = 316, .key = "pad_hold", .label = "HOLD", .group = "PAD", .unit = "s", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = 0, .max = 0.1f},
        pad<&Track::drumHold>),
    row({.id = 317, .key = "pad_sweep_hold", .label = "SWEEP HOLD", .group = "PAD", .unit = "s", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = 0, .max = 0.05f},
        pad<&Track::drumSweepHold>),
    row({.id = 318, .key = "pad_lowpass", .label = "LOW PASS", .group = "PAD", .unit = "Hz", .scope = PAD,
        .curve = LOG, .applies = PADS, .min = 200, .max = 20000},
        pad<&Track::drumLowpass>),
    row({.id = 319, .key = "pad_drop", .label = "DROP", .group = "PAD", .unit = "%", .scope = PAD,
        .curve = LINEAR, .applies = PADS, .min = 0, .max = 1},
        pad<&Track::drumDrop>),
    row({.id = 320, .key = "pad_drop_time", .label = "DROP TIME", .group = "PAD", .unit = "s", .scope = PAD,
        .curve = LOG, .applies = PADS, .min = 0.003f, .max = 0.5f},
        pad<&Track::drumDropTime>),

};
// The table takes its size from its rows, so a row added or lost without a change to kRowCount
// stops the build here. The index arrays below are sized by kRowCount and rely on this.
static_assert(std::size(kTable) == kRowCount);

// Proves that the three scopes form unbroken blocks, so a caller can walk the rows of one scope as
// a range of positions, without testing each row. It runs only at compile time, through the
// assertion that follows.
constexpr bool scopesInOrder() {
    for (int i = 0; i < kRowCount; ++i) {
        // The expected scope from the position alone: up to 129 PROJECT, from 130 to 242 TRACK,
        // from 243 on PAD. Only the first two counts are used, and the Pad rows are whatever
        // remains. A row added to the project block without raising kProjectRowCount would make
        // position 130 a project row, where a track row is expected.
        Scope want = i < kProjectRowCount ? PROJECT : i < kProjectRowCount + kTrackRowCount ? TRACK : PAD;
        if (kTable[i].scope != want) return false;
    }
    return true;
}
// Together with the row count above, this ties the block sizes in the header to the table. Adding
// a track row, for instance, needs both kRowCount and kTrackRowCount raised; raising only the
// first makes the last track row stand where a Pad row is expected.
static_assert(scopesInOrder(), "project rows, then track rows, then Pad rows");

// Checks at compile time the promises that other code builds on without testing again, such as
// calling get and set directly. One failing row makes the whole result false, and the assertion
// does not say which one, so the latest edit is the place to look first.
constexpr bool rowsWellFormed() {
    for (const Info& r : kTable) {
        // Both are filled in by row(), so this catches an Info put into the table without it,
        // where they would still have their null defaults.
        if (r.get == nullptr || r.set == nullptr) return false;
        // Both sides are compared as truth values, so the rule holds in both directions: a project
        // row must have no field pointer, and a track or Pad row must have one. This concerns the
        // function only; for a byte field the function is there and returns null when called.
        if ((r.scope == PROJECT) != (r.fieldPtr == nullptr)) return false;
        // Again in both directions: each Pad row is marked PADS, and nothing else is. A track row
        // is therefore either ANY or MELODIC, and code may filter by applies or by scope and find
        // the same Pad rows.
        if ((r.applies == PADS) != (r.scope == PAD)) return false;
        // A project row belongs to no track, so a restriction to one kind of track would mean
        // nothing there. A row copied from the track block and turned into a project row would be
        // caught here if it kept its MELODIC mark.
        if (r.scope == PROJECT && r.applies != ANY) return false;
        // Whether options is null cannot be asked here (GCC will not compare the address of an
        // inline variable at compile time); the tests check it.
        if ((r.curve == OPTIONS) != (r.optionCount != 0)) return false;
        // With min at 0 and the count at max + 1, the whole numbers that inRange accepts are
        // exactly the valid label positions. The sync rows show it: max 15 and 16 labels. A list
        // that grew without its row's max, or a max raised without a label, fails here. The
        // numbers are small enough for a float to hold exactly, so comparing for equality is
        // sound.
        if (r.curve == OPTIONS && (r.min != 0 || r.optionCount != r.max + 1)) return false;
        // Negated so that a NaN bound fails as well, since a comparison with NaN is false. Equal
        // bounds are allowed: a preset list with one entry gives a row from 0 to 0, for which
        // toNormalized returns 0 and avoids a division by zero. The clamps in registry.cpp need
        // min not to exceed max, as std::clamp is undefined otherwise.
        if (!(r.min <= r.max)) return false;
    }
    return true;
}
// Evaluated by the compiler, so the check costs nothing at run time, and a program with a
// malformed row cannot be built.
static_assert(rowsWellFormed());

// Table indexes sorted by id and by key; ids and keys are unique, so plain sorts give the
// same order a stable sort would.
constexpr std::array<std::uint16_t, kRowCount> sortedIndexes(bool byKey) {
    // Positions are kept, not ids or pointers: sixteen bits are enough for 264 rows, while eight
    // would stop at 255.
    std::array<std::uint16_t, kRowCount> order{};
    // Starts as the table's own order, with each position listed once. Sorting only moves entries,
    // so every row stays reachable through the result.
    for (int i = 0; i < kRowCount; ++i) order[i] = static_cast<std::uint16_t>(i);
    // Only the small index array is sorted; the table keeps its order, on which the scope blocks
    // and the position of the equaliser bands depend. std::sort can run in a constant expression
    // since C++20, so the work is done during compilation.
    std::sort(order.begin(), order.end(), [byKey](std::uint16_t a, std::uint16_t b) {
        // The keys are wrapped in string_view because comparing the bare pointers would compare
        // addresses, not text. The order is by character code, so lfo2_rate comes before lfo_rate:
        // the digit 2 has a lower code than the underscore. find has to compare in just this way,
        // or its binary search would look in the wrong half.
        return byKey ? std::string_view(kTable[a].key) < std::string_view(kTable[b].key) : kTable[a].id < kTable[b].id;
    });
    return order;
}

// Positions in order of id. The first four entries are 0, 1, 3 and 4, for the ids 1, 2, 3 and 22;
// track_count at position 2 comes later because its id is 45. Both arrays are constants built from
// the table, so a new row appears in them without further edits.
constexpr std::array<std::uint16_t, kRowCount> kById = sortedIndexes(false);
// Positions in order of key, beginning with the row of analog_mode, then attack, then bpm. It
// serves the search by key only; lists meant for people should follow the table order through
// info().
constexpr std::array<std::uint16_t, kRowCount> kByKey = sortedIndexes(true);

// Uses the sorted arrays, where equal ids or equal keys would stand side by side, so comparing
// neighbours finds every duplicate without testing all pairs.
constexpr bool unique() {
    // Starts at 1 because each step looks back at the entry before it.
    for (int i = 1; i < kRowCount; ++i) {
        // Two rows with one id would make find return just one of them, and a stored id could then
        // lead to the wrong parameter. This happens easily when a row is copied and only its key
        // is changed.
        if (kTable[kById[i - 1]].id == kTable[kById[i]].id) return false;
        // One side is a string_view, so the comparison is of the characters and not of the
        // pointers. Keys that differ only in case would pass as different, in line with the exact
        // match that find makes.
        if (std::string_view(kTable[kByKey[i - 1]].key) == kTable[kByKey[i]].key) return false;
    }
    return true;
}
// The comment on sortedIndexes relies on this as well: without equal elements, the result of the
// sort does not depend on how the library orders ties.
static_assert(unique(), "ids and keys are unique");

// Backs the fixed position used by masterEq, which adds a band number to 113 without looking at
// the row it gets. If the block moved, that function would return unrelated rows, so the build
// stops here instead.
constexpr bool masterEqRows() {
    for (int band = 0; band < 10; ++band) {
        // 113 is the number of rows before the first band: 5 general ones and 54 for each of the
        // two send slots. Adding a project row above the bands means changing the number both here
        // and in masterEq.
        const Info& r = kTable[113 + band];
        // The ids run with the bands, from 46 at position 113 to 55 at position 122, so two
        // swapped rows are noticed. The prefix is the one that format looks for when it gives
        // these rows their signed display, so a band under another name would also lose its plus
        // sign.
        if (r.id != 46 + band || !std::string_view(r.key).starts_with("master_eq_")) return false;
    }
    return true;
}
// This covers ids and key prefixes only. That each row's path uses the matching eq element, 0 for
// the first band and 9 for the last, is not tested here and needs care when editing the rows.
static_assert(masterEqRows());

}  // namespace

// The upper limit for loops over info(), whose valid positions run from 0 to one less than this.
int count() { return kRowCount; }

// Never fails: -5 gives the first row, bpm, and 1000 gives the last, pad_drop_time. A caller
// cannot tell from the result that its index was out of range, so loops have to stop at count().
// The reference is to the table itself and stays valid for the whole run.
const Info& info(int index) { return kTable[std::clamp(index, 0, kRowCount - 1)]; }

// Looks up a row by its stored number and returns null when no row has it, so an id read from a
// file has to be checked before use. The binary search over kById takes about nine steps for 264
// rows, allocates nothing and changes nothing.
const Info* find(std::uint16_t id) {
    // Finds the first position whose row has an id not below the one wanted. The array holds
    // positions, so the comparison first goes through the table to the id; it must use the same
    // order that sortedIndexes used.
    auto it = std::lower_bound(kById.begin(), kById.end(), id,
                               [](std::uint16_t index, std::uint16_t want) { return kTable[index].id < want; });
    // There are two ways to miss. An id above 553 ends past the last entry, which must not be
    // read, so that test comes first. An id in a gap stops at the next higher one: 4 lands on the
    // row with id 22, and the second test rejects it.
    if (it == kById.end() || kTable[*it].id != id) return nullptr;
    return &kTable[*it];
}

// The same search by text over kByKey, with the same null result for an unknown key. This is the
// overload for string literals, as in find("cutoff"); a number needs the other one.
const Info* find(const char* key) {
    // Must come before the string_view is made, since building one from a null pointer is
    // undefined.
    if (key == nullptr) return nullptr;
    // Measures the key's length once for the whole search. It only points at the caller's
    // characters, which is enough because nothing of it is kept after the return.
    std::string_view want(key);
    // The comparison takes an entry of the array first and the wanted key second, the order in
    // which lower_bound calls it. The two have different types, so swapping the parameters would
    // not compile.
    auto it = std::lower_bound(kByKey.begin(), kByKey.end(), want, [](std::uint16_t index, std::string_view w) {
        return std::string_view(kTable[index].key) < w;
    });
    // As with ids, the search only finds where the key would stand. "cut" lands on cutoff and is
    // refused, because the whole text has to match. "Cutoff" is refused too, as case counts.
    if (it == kByKey.end() || want != kTable[*it].key) return nullptr;
    return &kTable[*it];
}

// Table indexes 113..122 hold the ten bands in order (checked above).
const Info& masterEq(int band) { return kTable[113 + std::clamp(band, 0, 9)]; }

}  // namespace kelvo::param
