// Track icons from kind, engine, Role, sound values and the register of the notes.
#include "sound/track_icon.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "model/arena.h"
#include "model/defaults.h"

namespace kelvo {
namespace track_icon_test {

using preset::Role;

// A Project whose track 2 has fixed sound values and an empty Pattern, so that each test changes
// just the values its rule depends on. With these values an ANALOG track gives "synth".
struct Fixture {
    std::unique_ptr<Project> p = std::make_unique<Project>();
    int pattern = -1;

    explicit Fixture(SynthKind engine = SynthKind::ANALOG) {
        for (auto& t : p->tracks) t = defaultTrack(TrackKind::MELODIC);
        Track& t = track();
        // The engine is set first, so the values below hold whatever the switch writes to the
        // track.
        setSynthKind(t, engine);
        t.oscLevel = 1;
        t.noiseMix = 0;
        t.attack = 0.01f;
        t.sustain = 0.5f;
        t.decay = 0.3f;
        t.voiceMode = 0;
        t.polyphony = 4;
        t.transpose = 0;
        // Kept because notes() writes into this Pattern; without notes the track has no register.
        pattern = addPattern(*p, 2, 16);
    }
    Track& track() { return p->tracks[2]; }
    // Puts one note on each Step from 0 on, in the given order. A second call starts at Step 0
    // again. A failed ASSERT leaves this helper but not the calling test.
    void notes(std::initializer_list<int> pitches) {
        int step = 0;
        for (int pitch : pitches) {
            Note n;
            n.pitch = static_cast<std::uint8_t>(pitch);
            n.velocity = 100;
            ASSERT_TRUE(setNote(*p, 2, pattern, step++, 0, n));
        }
    }
    // Returns a std::string so that EXPECT_EQ compares the text and not the pointers. A null role
    // means that engine and sound decide.
    std::string icon(const Role* role = nullptr) { return trackIcon(*p, 2, role); }
};

// The edits on f build on each other, so their order matters: each step starts from the values the
// steps before it left.
TEST(TrackIcon, WithoutRoleByEngineAndSound) {
    Fixture f;
    EXPECT_EQ(f.icon(), "synth");
    f.track().attack = 0.5f;
    EXPECT_EQ(f.icon(), "violin") << "no register: m < 55 fails";
    // The slow attack is taken back first, since it would still decide the icon ahead of the
    // checks below.
    f.track().attack = 0.01f;
    // One voice makes it a bass sound even without notes. Sustain then picks the instrument: 0.3
    // gives the plucked one, 0.5 the blown one.
    f.track().polyphony = 1;
    f.track().sustain = 0.3f;
    EXPECT_EQ(f.icon(), "contrabasso");
    f.track().sustain = 0.5f;
    EXPECT_EQ(f.icon(), "tuba");
    f.track().polyphony = 4;
    f.track().sustain = 0.1f;
    EXPECT_EQ(f.icon(), "guitar");
    // Sustain is still 0.1 here, so the longer decay alone turns the guitar into a harp.
    f.track().decay = 0.8f;
    EXPECT_EQ(f.icon(), "harp");
    // Noise far above the oscillator wins over the short sustain and long decay that are still
    // set.
    f.track().oscLevel = 0.01f;
    f.track().noiseMix = 0.5f;
    EXPECT_EQ(f.icon(), "wind");

    struct Case {
        SynthKind engine;
        const char* icon;
    } cases[] = {{SynthKind::SAMPLER, "tape-reel"},   {SynthKind::VOICE, "microphone"}, {SynthKind::SWARM, "wind"},
                 {SynthKind::MACHINE, "tuning-fork"}, {SynthKind::RIFT, "lightning"},   {SynthKind::FM, "piano"},
                 {SynthKind::ORGAN, "accordion"}};
    for (const Case& c : cases) {
        // Uses the unchanged fixture values, so these icons come from the engine alone.
        Fixture g(c.engine);
        EXPECT_EQ(g.icon(), c.icon) << int(c.engine);
    }
    // Track numbers on both sides of 0 to 15 give the default icon and read no track.
    EXPECT_STREQ(trackIcon(*f.p, -1, nullptr), "synth");
    EXPECT_STREQ(trackIcon(*f.p, 16, nullptr), "synth");
    f.p->tracks[5] = defaultTrack(TrackKind::DRUMS);
    EXPECT_STREQ(trackIcon(*f.p, 5, nullptr), "drums");
}

// The register is the median pitch after transposing. With a slow attack, a median below 55 gives
// a cello and one from 55 up a violin.
TEST(TrackIcon, RegisterOfTheNotes) {
    Fixture low;
    low.notes({40, 41, 39});
    EXPECT_EQ(low.icon(), "tuba") << "the BASS rule";
    Fixture high;
    high.track().attack = 0.5f;
    high.notes({60, 61, 59});
    EXPECT_EQ(high.icon(), "violin");
    Fixture mid;
    mid.track().attack = 0.5f;
    mid.notes({50, 51, 49});
    EXPECT_EQ(mid.icon(), "cello");

    Fixture median;  // 40, 50, 60, 70: the upper median is 60
    median.track().attack = 0.5f;
    // Entered out of order on purpose: the third note is 60 only by chance of this order, and the
    // lower median 50 would give a cello.
    median.notes({70, 40, 60, 50});
    EXPECT_EQ(median.icon(), "violin");
    median.track().transpose = -12.7f;  // each lowered by 12: 48 is below 55
    EXPECT_EQ(median.icon(), "cello");
    median.track().transpose = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(median.icon(), "violin") << "a transpose that is not finite counts as 0";
    // Converting a float that does not fit an int is undefined in C++, so the value has to be
    // limited before the conversion.
    median.track().transpose = 1e30f;
    EXPECT_EQ(median.icon(), "violin") << "bounded, never converted unchecked";

    Fixture monoHigh;
    monoHigh.track().voiceMode = 1;
    monoHigh.notes({64, 65, 66});
    EXPECT_EQ(monoHigh.icon(), "trumpet") << "mono at or above 52 takes the LEAD rule (cutoff 3000)";
}

// A given role replaces the guess from the sound, but some engines still have a say: ORGAN is an
// accordion as PAD and a tuba as BASS, while VOICE stays a microphone as LEAD.
TEST(TrackIcon, WithRole) {
    struct Case {
        SynthKind engine;
        Role role;
        void (*set)(Track&);
        const char* icon;
    } cases[] = {
        {SynthKind::ORGAN, Role::PAD, [](Track&) {}, "accordion"},
        {SynthKind::ORGAN, Role::BASS, [](Track&) {}, "tuba"},
        {SynthKind::ANALOG, Role::BASS, [](Track& t) { t.sustain = 0.2f; }, "contrabasso"},
        {SynthKind::ANALOG, Role::LEAD, [](Track& t) { t.drive = 0.4f; }, "electric-guitar"},
        {SynthKind::ANALOG, Role::LEAD, [](Track& t) { t.cutoff = 1000; }, "saxophone"},
        {SynthKind::ANALOG, Role::LEAD, [](Track& t) { t.cutoff = 2500; }, "trumpet"},
        {SynthKind::TINE, Role::KEYS, [](Track&) {}, "piano"},
        {SynthKind::ANALOG, Role::KEYS, [](Track&) {}, "synth"},
        {SynthKind::MACHINE, Role::PLUCK, [](Track&) {}, "tuning-fork"},
        {SynthKind::FM, Role::PLUCK, [](Track&) {}, "bell"},
        {SynthKind::ANALOG, Role::PLUCK, [](Track& t) { t.decay = 0.7f; }, "harp"},
        {SynthKind::PERC, Role::PERC, [](Track& t) { t.percModel = 12; }, "wind"},
        {SynthKind::PERC, Role::PERC, [](Track& t) { t.percModel = 0; }, "bass-drum"},
        {SynthKind::PERC, Role::PERC, [](Track& t) { t.percModel = 9; }, "cymbal"},
        {SynthKind::PERC, Role::LEAD,
         [](Track& t) {
             // Model 12 would give "wind" with the PERC role. As LEAD the model is ignored and the
             // low cutoff leads to the saxophone.
             t.percModel = 12;
             t.cutoff = 100;
         },
         "saxophone"},
        {SynthKind::ANALOG, Role::PERC, [](Track&) {}, "bell"},
        {SynthKind::RIFT, Role::TEXTURE, [](Track&) {}, "tornado"},
        {SynthKind::ANALOG, Role::TEXTURE, [](Track&) {}, "wind"},
        {SynthKind::RIFT, Role::FX, [](Track&) {}, "lightning"},
        {SynthKind::ANALOG, Role::FX, [](Track&) {}, "magic-wand"},
        {SynthKind::VOICE, Role::LEAD, [](Track&) {}, "microphone"},
        {SynthKind::ANALOG, static_cast<Role>(9), [](Track&) {}, "synth"},
    };
    for (const Case& c : cases) {
        Fixture f(c.engine);
        // Notes at 60 and 62 keep the track out of the bass register, yet BASS rows still get bass
        // icons because the role decides.
        f.notes({60, 62});
        // Runs after the constructor, so the values of the case replace those of the fixture.
        c.set(f.track());
        EXPECT_EQ(f.icon(&c.role), c.icon) << int(c.engine) << " " << int(c.role);
    }
    // Without a role the PERC engine goes by its drum model, also when the track has no notes.
    Fixture perc(SynthKind::PERC);
    perc.track().percModel = 12;
    EXPECT_EQ(perc.icon(), "wind");
    perc.track().percModel = 3;
    EXPECT_EQ(perc.icon(), "hi-hat");
}

}  // namespace track_icon_test
}  // namespace kelvo
