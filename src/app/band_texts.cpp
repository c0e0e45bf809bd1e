// The one-line descriptions the strip's floating labels and bus headers show.
#include <iterator>

#include "app/band_strip.h"
#include "model/targets.h"

namespace kelvo::app {

namespace {

constexpr const char* kVelocity = "how hard each Note is played";

// Track targets 4..45.
constexpr const char* kTrack[] = {
    "how bright it is",                        // CUTOFF
    "how much the filter rings",               // RESONANCE
    "how loud the Track is",                   // LEVEL
    "where it sits, left to right",            // PAN
    "how much goes to effect I",               // SEND_1
    "how much goes to effect II",              // SEND_2
    "how far the filter opens per Note",       // FILTER_ENV
    "bends the pitch",                         // PITCH
    "how hard it is pushed into grit",         // DRIVE
    "how much of the modulator is heard",      // MOD_MIX
    "how far the first LFO sways it",          // LFO_DEPTH
    "how far the second LFO sways it",         // LFO2_DEPTH
    "thins out the lows",                      // HIGHPASS
    "how long each Note rings",                // DECAY
    "how wide it spreads",                     // WIDTH
    "how slowly Notes slide into each other",  // GLIDE
    "how fast the first LFO sways",            // LFO_RATE
    "how fast the second LFO sways",           // LFO2_RATE
    "how fast the modulator moves",            // MOD_RATE
    "how deep the modulator moves",            // MOD_DEPTH
    "how much the modulator feeds back",       // MOD_FEEDBACK
    "how far each Note's pitch sweeps",        // PITCH_ENV
    "how long the pitch sweep takes",          // PITCH_ENV_TIME
    "how slowly Notes come in",                // ATTACK
    "how long Notes fade after letting go",    // RELEASE
    "darkens it",                              // LOWPASS
    "how much noise is mixed in",              // NOISE_MIX
    "how coarse the crushed sound is",         // CRUSH_BITS
    "how grainy the crushed sound is",         // CRUSH_RATE
    "more or less bass",                       // EQ_LOW
    "more or less middle",                     // EQ_MID
    "where the middle band sits",              // EQ_MID_FREQ
    "more or less treble",                     // EQ_HIGH
    "how bright the modulator is",             // MOD_TONE
    "the level before the effects",            // TRIM
    "lows under it in mono",                   // MONO_BELOW
    "how far it ducks",                        // DUCK_AMOUNT
    "how fast it comes back after ducking",    // DUCK_RELEASE
    "how big the room is",                     // ROOM_SIZE
    "how long the room rings",                 // ROOM_DECAY
    "how dull the room's walls are",           // ROOM_DAMP
    "how much room is heard",                  // ROOM_MIX
};
static_assert(std::size(kTrack) == automation::kTrackTargetCount - 4);

// Master performance effects 0..11.
constexpr const char* kMove[] = {
    "lower darkens the whole mix",          // LOWPASS
    "higher thins the whole mix",           // HIGHPASS
    "repeats a slice of the beat",          // REPEAT
    "slows the whole mix down",             // TAPE STOP
    "pulls the mix back like a record",     // SPIN BACK
    "chops the mix in time",                // GATE
    "up louder, down quieter",              // GAIN
    "throws the mix into Send effect I",    // BOOST I
    "throws the mix into Send effect II",   // BOOST II
    "washes the dry mix into the effects",  // WASHOUT
    "a noise that rises and brightens",     // NOISE
    "crushes the mix into lo-fi",           // CRUSH
};
static_assert(std::size(kMove) == automation::kPerformanceEffectCount);

constexpr const char* kBand = "boosts or cuts this band";

// Bus targets 64..120: the master bus, FX_CHAIN and send I.
constexpr const char* kBus[] = {
    "how loud the whole song is",    // MASTER
    "squeezes the mix together",     // COMP_AMOUNT
    "how fast the squeeze lets go",  // COMP_RELEASE
    "warms and thickens the mix",    // SATURATION
    "the loudest it may get",        // LIMITER_CEILING
    kBand,
    kBand,
    kBand,
    kBand,
    kBand,
    kBand,
    kBand,
    kBand,
    kBand,
    kBand,                                   // EQ_31 .. EQ_16K
    "how much of I goes on into II",         // FX_CHAIN
    "how loud the effect is",                // FX1_RETURN
    "time between the echoes",               // DELAY_TIME
    "how many echoes follow",                // DELAY_FEEDBACK
    "echoes bounce left and right",          // DELAY_PING_PONG
    "keeps the lows out of the echoes",      // DELAY_LOW_CUT
    "darkens the echoes",                    // DELAY_HIGH_CUT
    "how much the echoes waver",             // DELAY_WOW
    "echoes wait for the pauses",            // DELAY_DUCK
    "how fast the tape runs",                // TAPE_RATE
    "how many echoes; past 100 % it rings",  // TAPE_INTENSITY
    "how bright the tape sounds",            // TAPE_TONE
    "how much the tape wavers",              // TAPE_WOW
    "worn tape: grit, dull top, hiss",       // TAPE_AGE
    "how much spring reverb joins in",       // TAPE_SPRING
    "how long the hall rings",               // HALL_DECAY
    "the gap before the hall answers",       // HALL_PREDELAY
    "how dull the hall's tail gets",         // HALL_DAMPING
    "how much the hall's tail shimmers",     // HALL_MOD
    "how wide the hall spreads",             // HALL_WIDTH
    "keeps the lows out of the hall",        // HALL_LOW_CUT
    "darkens the hall",                      // HALL_HIGH_CUT
    "how long the plate rings",              // PLATE_DECAY
    "the gap before the plate answers",      // PLATE_PREDELAY
    "how smooth the plate's tail is",        // PLATE_DIFFUSION
    "how dull the plate's tail gets",        // PLATE_DAMPING
    "how much the plate's tail moves",       // PLATE_MOD
    "how wide the plate spreads",            // PLATE_WIDTH
    "keeps the lows out of the plate",       // PLATE_LOW_CUT
    "cuts the plate's tail short",           // PLATE_GATE
    "how long the shimmer rings",            // SHIMMER_DECAY
    "how much of it climbs an octave",       // SHIMMER_AMOUNT
    "how slowly the shimmer swells",         // SHIMMER_BLOOM
    "how bright the shimmer is",             // SHIMMER_TONE
    "how much the shimmer moves",            // SHIMMER_MOD
    "keeps the lows out of the shimmer",     // SHIMMER_LOW_CUT
    "holds the tail as it is",               // SHIMMER_FREEZE
    "how fast the chorus sways",             // CHORUS_RATE
    "how deep the chorus sways",             // CHORUS_DEPTH
    "how wide the chorus spreads",           // CHORUS_WIDTH
    "how bright the chorus is",              // CHORUS_TONE
    "keeps the bass out of it",              // CHORUS_LOW_CUT
};
static_assert(std::size(kBus) == automation::kFirstSendIITarget - automation::kFirstMasterTarget);

}  // namespace

const char* bandDescription(int kind, int target) {
    if (kind == 0) return kVelocity;
    if (kind == 3) return target >= 0 && target < automation::kPerformanceEffectCount ? kMove[target] : nullptr;
    if (kind != 2) return nullptr;
    if (target >= 4 && target < automation::kTrackTargetCount) return kTrack[target - 4];
    if (target >= automation::kFirstMasterTarget && target < automation::kFirstSendIITarget)
        return kBus[target - automation::kFirstMasterTarget];
    if (target >= automation::kFirstSendIITarget && target <= automation::kLastBusTarget)
        return kBus[target - automation::kSendTargetCount - automation::kFirstMasterTarget];
    return nullptr;
}

}  // namespace kelvo::app
