// Send effects: the 36 factory presets, loading, recognising and comparing them.
#include "sound/sendfx.h"

#include <algorithm>
#include <cmath>

namespace kelvo::sendfx {

namespace {

// Option indexes of the byte fields.
enum Sync : std::uint8_t {
    // These numbers are what the sync bytes hold, so the order is part of the data: EIGHTH is 7
    // and EIGHTH_D is 14. Inserting an entry in the middle would shift the meaning of bytes
    // already stored. FREE has to stay 0 because changed() tests for a free-running delay with
    // sync == 0.
    FREE = 0,
    BARS_4,
    BARS_2,
    BAR_1,
    HALF,
    QUARTER,
    QUARTER_T,
    EIGHTH,
    EIGHTH_T,
    SIXTEENTH,
    SIXTEENTH_T,
    THIRTY_SECOND,
    HALF_D,
    QUARTER_D,
    EIGHTH_D,
    SIXTEENTH_D
};
// Stored in TapeValues::heads as a number from 0 (H1) to 6 (H123). It is an index into the
// combinations, not a bit mask, so H12 is 3 and cannot be built by joining H1 and H2.
enum Heads : std::uint8_t { H1 = 0, H2, H3, H12, H13, H23, H123 };
// Stored in ShimmerValues::pitch as an index, not as an interval: DOWN_12 is 4, not -12.
enum Pitch : std::uint8_t { UP_12 = 0, UP_7, UP_19, UP_24, DOWN_12 };
enum Mode : std::uint8_t { CHORUS_MODE = 0, ENSEMBLE_MODE };

// Builds a table row at compile time, leaving the records of the other kinds at their defaults.
// Seven floats follow each other in the parameter list, so the compiler cannot notice two swapped
// values; keep the calls in the order time, feedback, pingPong, lowCut, highCut, wow, duck.
constexpr Preset delayPreset(const char* name, const char* description, const char* styles, float time, float feedback,
                             float pingPong, float lowCut, float highCut, float wow, float duck, Sync sync) {
    return {.name = name,
            .description = description,
            .styles = styles,
            .type = FxType::DELAY,
            .delay = {.time = time,
                      .feedback = feedback,
                      .pingPong = pingPong,
                      .lowCut = lowCut,
                      .highCut = highCut,
                      .wow = wow,
                      .duck = duck,
                      .sync = sync,
                      .preset = 0,
                      .reserved = {}}};
}

// Here heads comes before sync. Both are separate enum types, so swapping these two arguments does
// not compile, unlike a swap among the six floats before them.
constexpr Preset tapePreset(const char* name, const char* description, const char* styles, float rate, float intensity,
                            float tone, float wow, float age, float spring, Heads heads, Sync sync) {
    return {.name = name,
            .description = description,
            .styles = styles,
            .type = FxType::TAPE_ECHO,
            .tape = {.rate = rate,
                     .intensity = intensity,
                     .tone = tone,
                     .wow = wow,
                     .age = age,
                     .spring = spring,
                     .heads = heads,
                     .sync = sync,
                     .preset = 0,
                     .reserved = 0}};
}

// The second and third values are size and predelay, while platePreset() takes predelay second and
// diffusion third. Rows therefore cannot be copied between the two tables without reordering their
// numbers.
constexpr Preset hallPreset(const char* name, const char* description, const char* styles, float decay, float size,
                            float predelay, float damping, float mod, float width, float lowCut, float highCut) {
    return {.name = name,
            .description = description,
            .styles = styles,
            .type = FxType::HALL,
            .hall = {.decay = decay,
                     .size = size,
                     .predelay = predelay,
                     .damping = damping,
                     .mod = mod,
                     .width = width,
                     .lowCut = lowCut,
                     .highCut = highCut,
                     .preset = 0,
                     .reserved = {}}};
}

// Has lowCut but no highCut; the last float is the gate, so a number moved over from a hall row
// would land in the wrong field.
constexpr Preset platePreset(const char* name, const char* description, const char* styles, float decay, float predelay,
                             float diffusion, float damping, float mod, float width, float lowCut, float gate) {
    return {.name = name,
            .description = description,
            .styles = styles,
            .type = FxType::PLATE,
            .plate = {.decay = decay,
                      .predelay = predelay,
                      .diffusion = diffusion,
                      .damping = damping,
                      .mod = mod,
                      .width = width,
                      .lowCut = lowCut,
                      .gate = gate,
                      .preset = 0,
                      .reserved = {}}};
}

// The freeze value sits just before the pitch option and is 0 in each factory row below.
constexpr Preset shimmerPreset(const char* name, const char* description, const char* styles, float decay,
                               float shimmer, float bloom, float tone, float mod, float lowCut, float freeze,
                               Pitch pitch) {
    return {.name = name,
            .description = description,
            .styles = styles,
            .type = FxType::SHIMMER,
            .shimmer = {.decay = decay,
                        .shimmer = shimmer,
                        .bloom = bloom,
                        .tone = tone,
                        .mod = mod,
                        .lowCut = lowCut,
                        .freeze = freeze,
                        .pitch = pitch,
                        .preset = 0,
                        .reserved = {}}};
}

// With five floats this is the shortest record; width comes before tone and lowCut, and the mode
// byte closes the list.
constexpr Preset chorusPreset(const char* name, const char* description, const char* styles, float rate, float depth,
                              float width, float tone, float lowCut, Mode mode) {
    return {.name = name,
            .description = description,
            .styles = styles,
            .type = FxType::CHORUS,
            .chorus = {.rate = rate,
                       .depth = depth,
                       .width = width,
                       .tone = tone,
                       .lowCut = lowCut,
                       .mode = mode,
                       .preset = 0,
                       .reserved = {}}};
}

// A row's position is the preset index that load() records and presetOf() reads back. Reordering
// rows, or inserting one before the end, would make recorded indexes name a different preset. The
// first row reads as time 0.5, feedback 0.32, ping-pong 0.5, low cut 300, high cut 5500, wow 0.1,
// duck 0, sync EIGHTH. SLAPBACK is the one FREE row, so it is the one whose time counts in
// changed() while the sync is untouched.
constexpr Preset kDelay[] = {
    delayPreset("EIGHTH", "A synced 1/8 echo with a little ping-pong", "HOUSE TECHNO", 0.5f, 0.32f, 0.5f, 300, 5500,
                0.1f, 0, EIGHTH),
    delayPreset("DOTTED THROW", "A dotted 1/8 thrown at the end of a phrase, ducked under the dry sound", "POP HIPHOP",
                0.5f, 0.3f, 0.7f, 400, 5500, 0.1f, 0.6f, EIGHTH_D),
    delayPreset("QUARTER THROW", "One word thrown on the 1/4, ducked", "HIPHOP", 0.5f, 0.25f, 0.3f, 300, 4000, 0.1f,
                0.7f, QUARTER),
    delayPreset("PING PONG", "Echoes bouncing fully left and right", "SYNTHWAVE TRANCE", 0.5f, 0.38f, 1, 300, 5500,
                0.15f, 0, EIGHTH),
    delayPreset("TRIPLET SKIP", "A triplet echo under a swung groove", "HOUSE", 0.5f, 0.35f, 0.6f, 300, 5500, 0.1f, 0,
                EIGHTH_T),
    delayPreset("SLAPBACK", "A short double with no tail", "POP", 0.19f, 0.05f, 0, 300, 6000, 0.1f, 0, FREE),
    delayPreset("RUNAWAY", "On the edge of feeding back: ride FEEDBACK on a Lane", "TECHNO DUBSTEP", 0.5f, 0.9f, 0.5f,
                500, 2500, 0.2f, 0, QUARTER_D),
};

// Rate is 1 in each row, and the timing differs through heads and sync. DUB SIREN has the one
// intensity above 1, so code that limits intensity to 1 would alter this preset and make changed()
// report it.
constexpr Preset kTape[] = {
    tapePreset("SPACE HEADS", "A classic tape echo with its spring", "HIPHOP TECHNO", 1, 0.45f, -0.2f, 0.3f, 0.3f, 0.2f,
               H23, QUARTER),
    tapePreset("BASEMENT DUB", "A dark dub echo on the dotted eighth", "TECHNO", 1, 0.7f, -0.5f, 0.3f, 0.4f, 0.35f, H3,
               EIGHTH_D),
    tapePreset("DUB SIREN", "Past the edge: it rings by itself, ride RATE on a Lane for the swoop", "TECHNO DUBSTEP", 1,
               1.05f, -0.3f, 0.3f, 0.5f, 0.2f, H13, QUARTER),
    tapePreset("BEDROOM TAPE", "A short, wobbly echo of an old cassette", "HIPHOP", 1, 0.25f, -0.2f, 0.6f, 0.7f, 0, H1,
               SIXTEENTH),
    tapePreset("GALLOP", "The galloping rhythm of all three heads", "TECHNO", 1, 0.5f, -0.2f, 0.3f, 0.3f, 0.2f, H123,
               QUARTER_D),
    tapePreset("SPRING TANK", "Almost only the spring, for a snare", "TECHNO HIPHOP", 1, 0, 0.2f, 0.3f, 0.3f, 0.9f, H1,
               THIRTY_SECOND),
};

// SOFT HALL has an empty style string, so code that splits styles must cope with no words at all.
// Its name and its place at index 0 are independent of that.
constexpr Preset kHall[] = {
    hallPreset("SOFT HALL", "A middle-sized hall for anything", "", 0.4f, 0.55f, 0.02f, 0.55f, 0.35f, 0.85f, 250, 9000),
    hallPreset("BOOTH", "A dry, tight little room for drums", "TECHNO HIPHOP", 0.12f, 0.18f, 0.005f, 0.6f, 0.35f, 0.85f,
               300, 8000),
    hallPreset("STUDIO", "A room around the sound that keeps it close", "HOUSE POP", 0.25f, 0.4f, 0.01f, 0.5f, 0.35f,
               0.85f, 250, 9000),
    hallPreset("CONCERT", "A concert hall for vocals and pads", "POP TRANCE", 0.5f, 0.65f, 0.035f, 0.45f, 0.35f, 0.9f,
               250, 9000),
    hallPreset("DARK HALL", "A dark tail that leaves the hats alone", "TECHNO", 0.6f, 0.7f, 0.03f, 0.85f, 0.35f, 0.85f,
               200, 4500),
    hallPreset("CATHEDRAL", "A huge, slow space", "AMBIENT", 0.8f, 1, 0.06f, 0.55f, 0.55f, 0.85f, 300, 9000),
};

// A gate of 0 appears in the four rows without a gated sound; NEON GATE uses 0.15 and TIGHT GATE
// 0.08.
constexpr Preset kPlate[] = {
    platePreset("VOCAL PLATE", "A plate that keeps a voice in front", "HIPHOP POP", 1.8f, 0.03f, 0.625f, 0.4f, 0.3f,
                0.9f, 200, 0),
    platePreset("SNARE PLATE", "A short bright plate for snares and claps", "HOUSE DNB", 1.1f, 0.008f, 0.625f, 0.25f,
                0.3f, 0.9f, 250, 0),
    platePreset("NEON GATE", "The 80s gated reverb: a long tail cut by the gate", "SYNTHWAVE", 4, 0, 0.625f, 0.4f, 0.3f,
                0.9f, 250, 0.15f),
    platePreset("TIGHT GATE", "A short burst on kicks and toms", "SYNTHWAVE TECHNO", 2.5f, 0, 0.625f, 0.4f, 0.3f, 0.9f,
                200, 0.08f),
    platePreset("SILVER PLATE", "A big shining plate for leads", "SYNTHWAVE TRANCE", 4, 0.03f, 0.625f, 0.3f, 0.55f, 1,
                200, 0),
    platePreset("DUB PLATE", "A dark plate after a TAPE ECHO through INTO II", "TECHNO", 2.5f, 0.03f, 0.5f, 0.75f, 0.3f,
                0.9f, 400, 0),
};

// BLOOM and SWELL have shimmer at 0 yet still carry a pitch. changed() compares that byte
// regardless, so choosing another pitch there counts as a change. Since freeze is 0 throughout, a
// stored freeze above the tolerance marks these presets as changed too.
constexpr Preset kShimmer[] = {
    shimmerPreset("CATHEDRAL GLASS", "An octave shimmer cathedral", "AMBIENT", 10, 0.5f, 0.2f, 0.55f, 0.4f, 300, 0,
                  UP_12),
    shimmerPreset("FIFTH HEAVEN", "A halo of fifths, softer than octaves", "AMBIENT TRANCE", 7, 0.4f, 0.3f, 0.55f, 0.4f,
                  300, 0, UP_7),
    shimmerPreset("BLOOM", "The tail grows after the attack and leaves the dry sound alone", "AMBIENT POP", 5, 0, 0.65f,
                  0.55f, 0.4f, 300, 0, UP_12),
    shimmerPreset("SWELL", "The wet sound swells in behind the dry, like a volume pedal", "AMBIENT", 3, 0, 1, 0.55f,
                  0.3f, 300, 0, UP_12),
    shimmerPreset("UNDERWORLD", "A dark tail sinking an octave", "AMBIENT TECHNO", 12, 0.35f, 0.2f, 0.3f, 0.4f, 300, 0,
                  DOWN_12),
    shimmerPreset("FREEZE PAD", "Made to be frozen: a FREEZE Lane over a break holds the chord", "AMBIENT", 20, 0.3f,
                  0.4f, 0.55f, 0.4f, 300, 0, UP_12),
};

constexpr Preset kChorus[] = {
    chorusPreset("JUNO I", "A slow, warm widening of pads and keys", "SYNTHWAVE HOUSE", 0.5f, 0.5f, 0.8f, 0.5f, 150,
                 CHORUS_MODE),
    chorusPreset("JUNO II", "A little faster and easier to hear", "SYNTHWAVE", 0.83f, 0.5f, 0.8f, 0.5f, 150,
                 CHORUS_MODE),
    chorusPreset("JUNO FAST", "A quick vibrato shimmer", "SYNTHWAVE IDM", 8, 0.25f, 0.8f, 0.5f, 150, CHORUS_MODE),
    chorusPreset("WIDE", "Wide with hardly any movement", "POP HOUSE", 0.25f, 0.3f, 1, 0.5f, 150, CHORUS_MODE),
    chorusPreset("STRINGS", "A string machine ensemble: a slow and a fast movement", "TRANCE AMBIENT", 0.4f, 0.5f, 1,
                 0.5f, 150, ENSEMBLE_MODE),
};

// preset() bounds its index by presetCount() and not by the array length. A table shorter than the
// count would be read past its end, and extra rows in a longer one could not be reached, so adding
// or removing a row means changing the count too.
static_assert(static_cast<int>(std::size(kDelay)) == presetCount(FxType::DELAY));
static_assert(static_cast<int>(std::size(kTape)) == presetCount(FxType::TAPE_ECHO));
static_assert(static_cast<int>(std::size(kHall)) == presetCount(FxType::HALL));
static_assert(static_cast<int>(std::size(kPlate)) == presetCount(FxType::PLATE));
static_assert(static_cast<int>(std::size(kShimmer)) == presetCount(FxType::SHIMMER));
static_assert(static_cast<int>(std::size(kChorus)) == presetCount(FxType::CHORUS));

// Hands out the first row without a length, so the caller has to check the index against
// presetCount() itself. OFF and unknown type values end in the default and give null.
const Preset* table(FxType type) {
    switch (type) {
        case FxType::DELAY: return kDelay;
        case FxType::TAPE_ECHO: return kTape;
        case FxType::HALL: return kHall;
        case FxType::PLATE: return kPlate;
        case FxType::SHIMMER: return kShimmer;
        case FxType::CHORUS: return kChorus;
        default: return nullptr;
    }
}

// The recorded index lives inside the values record of the kind, so the type decides which byte to
// read. The 0 for other types is a filler and not a hint that preset 0 is loaded; presetOf() sorts
// out OFF before calling.
std::uint8_t presetByte(const SendEffect& fx, FxType type) {
    switch (type) {
        case FxType::DELAY: return fx.delay.preset;
        case FxType::TAPE_ECHO: return fx.tape.preset;
        case FxType::HALL: return fx.hall.preset;
        case FxType::PLATE: return fx.plate.preset;
        case FxType::SHIMMER: return fx.shimmer.preset;
        case FxType::CHORUS: return fx.chorus.preset;
        default: return 0;
    }
}

// A NaN value has left every preset.
bool differs(float current, float preset) {
    // The tolerance is one ten-thousandth of the preset value, but at least 0.0001. A high cut of
    // 5500 may drift by 0.55, while a feedback of 0.32 or a value of 0 may drift by 0.0001. The
    // comparison is negated because a test with NaN is false, which makes NaN count as different;
    // writing it as a plain greater-than would lose that.
    return !(std::fabs(current - preset) <= std::max(std::fabs(preset), 1.0f) * 1e-4f);
}

// Folds the pairs with a logical or and stops at the first difference. A record's new float field
// has to be added to its call in changed() by hand, as nothing here checks that the list is
// complete.
template <typename... Pairs>
bool anyDiffers(Pairs... pairs) {
    return (differs(pairs.first, pairs.second) || ...);
}

// The current value goes first and the preset value second; the order matters because differs()
// takes its tolerance from the second.
std::pair<float, float> pair(float a, float b) { return {a, b}; }

}  // namespace

// The pointer refers to a constant table, so it stays valid for the whole run and must not be
// freed.
const Preset* preset(FxType type, int index) {
    const Preset* presets = table(type);
    // The null test covers OFF, and the range test must come before the indexing below.
    if (presets == nullptr || index < 0 || index >= presetCount(type)) return nullptr;
    return &presets[index];
}

// Runs its checks before the first write, so a refused call leaves the project as it was. An
// accepted call writes the type and one values record, whose preset byte is then set so that
// presetOf() and changed() can find the row again.
bool load(Project& project, int bus, FxType type, int index) {
    // Tests the bus before it is used to index sends. Unlike presetOf() and changed(), which map
    // other numbers onto a bus, loading refuses them.
    if (bus < 0 || bus > 1 || static_cast<std::uint8_t>(type) > 6) return false;
    SendEffect& fx = project.sends[bus];
    if (type == FxType::OFF) {
        if (index != 0) return false;
        // No values record is written here, and presetOf() answers -1 from the type alone.
        fx.type = static_cast<std::uint8_t>(FxType::OFF);
        return true;
    }
    const Preset* p = preset(type, index);
    // Must precede the type assignment below, or a bad index would leave the bus switched to a new
    // kind with values that do not belong to the request.
    if (p == nullptr) return false;
    fx.type = static_cast<std::uint8_t>(type);
    // The index has passed the range check, and the longest table has seven rows, so the narrowing
    // loses nothing.
    const auto i = static_cast<std::uint8_t>(index);
    switch (type) {
        case FxType::DELAY:
            fx.delay = p->delay;
            // Has to follow the copy, because the table row carries 0 in this byte and would
            // overwrite the index. Loading RUNAWAY, for example, copies 0 and then stores 6. The
            // other cases follow the same order.
            fx.delay.preset = i;
            break;
        case FxType::TAPE_ECHO:
            fx.tape = p->tape;
            fx.tape.preset = i;
            break;
        case FxType::HALL:
            fx.hall = p->hall;
            fx.hall.preset = i;
            break;
        case FxType::PLATE:
            fx.plate = p->plate;
            fx.plate.preset = i;
            break;
        case FxType::SHIMMER:
            fx.shimmer = p->shimmer;
            fx.shimmer.preset = i;
            break;
        case FxType::CHORUS:
            fx.chorus = p->chorus;
            fx.chorus.preset = i;
            break;
        default: break;
    }
    return true;
}

// Trusts the recorded byte and does not compare values, so an edited preset keeps its index;
// changed() tells whether it was edited.
int presetOf(const Project& project, int bus) {
    const FxType type = typeOf(project, bus);
    if (type == FxType::OFF) return -1;
    const int index = presetByte(project.sends[bus > 0 ? 1 : 0], type);
    // The byte can hold up to 255, so a value beyond the table, such as 9 for a kind with six
    // presets, is reported as no preset.
    return index < presetCount(type) ? index : -1;
}

// Compares the option bytes first and exactly, then the floats with the tolerance of differs().
// The answer is about the values now stored, so moving a value back to its preset makes it false
// again.
bool changed(const Project& project, int bus) {
    const int index = presetOf(project, bus);
    // Without a recognised preset there is nothing to compare with, so OFF and an unusable index
    // count as unchanged.
    if (index < 0) return false;
    const FxType type = typeOf(project, bus);
    // The dereference relies on presetOf() having applied the same index bound as preset(); keep
    // the two checks in step.
    const Preset& p = *preset(type, index);
    const SendEffect& fx = project.sends[bus > 0 ? 1 : 0];
    switch (type) {
        case FxType::DELAY: {
            const DelayValues& c = fx.delay;
            const DelayValues& q = p.delay;
            if (c.sync != q.sync) return true;
            // With a sync length chosen the time is ignored, so an EIGHTH preset whose time goes
            // from 0.5 to 0.3 is unchanged. The sync bytes are equal by this point, so testing the
            // current one is enough.
            if (c.sync == 0 && differs(c.time, q.time)) return true;
            return anyDiffers(pair(c.feedback, q.feedback), pair(c.pingPong, q.pingPong), pair(c.lowCut, q.lowCut),
                              pair(c.highCut, q.highCut), pair(c.wow, q.wow), pair(c.duck, q.duck));
        }
        case FxType::TAPE_ECHO: {
            const TapeValues& c = fx.tape;
            const TapeValues& q = p.tape;
            // These are option indexes and not amounts, so a tolerance would make no sense and a
            // step of one is already a change.
            if (c.heads != q.heads || c.sync != q.sync) return true;
            return anyDiffers(pair(c.rate, q.rate), pair(c.intensity, q.intensity), pair(c.tone, q.tone),
                              pair(c.wow, q.wow), pair(c.age, q.age), pair(c.spring, q.spring));
        }
        case FxType::HALL: {
            const HallValues& c = fx.hall;
            const HallValues& q = p.hall;
            return anyDiffers(pair(c.decay, q.decay), pair(c.size, q.size), pair(c.predelay, q.predelay),
                              pair(c.damping, q.damping), pair(c.mod, q.mod), pair(c.width, q.width),
                              pair(c.lowCut, q.lowCut), pair(c.highCut, q.highCut));
        }
        case FxType::PLATE: {
            const PlateValues& c = fx.plate;
            const PlateValues& q = p.plate;
            return anyDiffers(pair(c.decay, q.decay), pair(c.predelay, q.predelay), pair(c.diffusion, q.diffusion),
                              pair(c.damping, q.damping), pair(c.mod, q.mod), pair(c.width, q.width),
                              pair(c.lowCut, q.lowCut), pair(c.gate, q.gate));
        }
        case FxType::SHIMMER: {
            const ShimmerValues& c = fx.shimmer;
            const ShimmerValues& q = p.shimmer;
            if (c.pitch != q.pitch) return true;
            return anyDiffers(pair(c.decay, q.decay), pair(c.shimmer, q.shimmer), pair(c.bloom, q.bloom),
                              pair(c.tone, q.tone), pair(c.mod, q.mod), pair(c.lowCut, q.lowCut),
                              pair(c.freeze, q.freeze));
        }
        case FxType::CHORUS: {
            const ChorusValues& c = fx.chorus;
            const ChorusValues& q = p.chorus;
            if (c.mode != q.mode) return true;
            return anyDiffers(pair(c.rate, q.rate), pair(c.depth, q.depth), pair(c.width, q.width),
                              pair(c.tone, q.tone), pair(c.lowCut, q.lowCut));
        }
        default: return false;
    }
}

}  // namespace kelvo::sendfx
