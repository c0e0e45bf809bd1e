// Knob layers per page, kind, engine, Macro count and send type; reset values; inactive knobs.
#include "sound/layers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "edit/workspace.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/new_song.h"
#include "sound/sendfx.h"

namespace kelvo {
namespace layers_test {

// -1 is also the code of an empty knob place in a Layer, so a misspelt key could match one by
// accident; the EXPECT reports it first.
int code(const char* key) {
    const param::Info* info = param::find(key);
    EXPECT_NE(info, nullptr) << key;
    return info != nullptr ? knobs::codeOf(*info) : -1;
}

std::unique_ptr<Project> project() {
    auto p = std::make_unique<Project>();
    for (auto& t : p->tracks) t = defaultTrack(TrackKind::MELODIC);
    p->tracks[1] = defaultTrack(TrackKind::DRUMS);
    return p;
}

void addMacros(Project& p, int track, int n) {
    std::string message;
    for (int i = 0; i < n; ++i)
        ASSERT_GE(macros::add(p, track, std::string("M").append(std::to_string(i + 1)), false, 0.25f, message), 0) << message;
}

// The bus can change what a layer holds but not how many there are, so count takes no bus. Names
// are copied into strings so that the tests compare text and not pointers.
std::vector<std::string> names(const Project& p, Page page, int track, int bus = 0) {
    std::vector<std::string> out;
    for (int i = 0; i < layers::count(p, page, track); ++i) out.push_back(layers::layer(p, page, track, bus, i).name);
    return out;
}

using Names = std::vector<std::string>;

TEST(Layers, SoundPageByKindEngineAndMacros) {
    auto p = project();
    setSynthKind(p->tracks[0], SynthKind::ANALOG);
    // Three Macros share one layer in front of the engine's own six and leave its fourth place at
    // -1. A lone Macro layer carries no number in its name, unlike the four layers of Track 3
    // further down.
    addMacros(*p, 0, 3);
    EXPECT_EQ(names(*p, Page::SOUND, 0), (Names{"MACRO", "ENGINE", "OSC B", "SOURCE", "PITCH", "VOICE", "UNISON"}));
    EXPECT_EQ(layers::layer(*p, Page::SOUND, 0, 0, 0).codes, (std::array<std::int32_t, 4>{80, 81, 82, -1}));

    // Track 2 has no Macros, so these are the engines' own counts: ANALOG has 6 here and showed 7
    // names above because of its Macro layer.
    struct Case {
        SynthKind engine;
        int count;
    } cases[] = {{SynthKind::FM, 5},
                 {SynthKind::SAMPLER, 7},
                 {SynthKind::ORGAN, 7},
                 {SynthKind::ANALOG, 6},
                 {SynthKind::RIFT, 5}};
    for (const Case& c : cases) {
        setSynthKind(p->tracks[2], c.engine);
        EXPECT_EQ(layers::count(*p, Page::SOUND, 2), c.count) << int(c.engine);
    }
    // Needed because the loop leaves the Track on its last engine, RIFT.
    setSynthKind(p->tracks[2], SynthKind::SAMPLER);
    EXPECT_EQ(names(*p, Page::SOUND, 2), (Names{"ENGINE", "SAMPLE", "SPEED", "SOURCE", "PITCH", "VOICE", "UNISON"}));
    EXPECT_EQ(layers::find(*p, Page::SOUND, 2, "UNISON"), 6);
    // A name the engine lacks, or null, falls back to the first layer, so a result of 0 does not
    // prove that the name was found.
    EXPECT_EQ(layers::find(*p, Page::SOUND, 2, "BARS 1"), 0);
    EXPECT_EQ(layers::find(*p, Page::SOUND, 2, nullptr), 0);

    // Thirteen Macros at four to a layer need four layers. Layer i begins at code 80 + 4 * i:
    // index 2 holds 88 to 91, and index 3 holds 92 and three empty places.
    addMacros(*p, 3, 13);
    EXPECT_EQ(names(*p, Page::SOUND, 3).size(), 4u + 6u) << "four Macro layers and ANALOG's six";
    EXPECT_EQ(layers::layer(*p, Page::SOUND, 3, 0, 2).codes, (std::array<std::int32_t, 4>{88, 89, 90, 91}));
    const layers::Layer fourth = layers::layer(*p, Page::SOUND, 3, 0, 3);
    EXPECT_STREQ(fourth.name, "MACRO 4");
    EXPECT_EQ(fourth.codes, (std::array<std::int32_t, 4>{92, -1, -1, -1}));
    EXPECT_EQ(fourth.labels[0], nullptr);
}

TEST(Layers, DrumsPages) {
    auto p = project();
    EXPECT_EQ(names(*p, Page::SOUND, 1), (Names{"PAD", "TONE", "SWEEP", "MIX", "GATE"}));
    const layers::Layer pad = layers::layer(*p, Page::SOUND, 1, 0, 0);
    // One layer can mix both kinds of code: the Pad model is reached through the registry, the
    // other three knobs through panel codes below 1000.
    EXPECT_EQ(pad.codes, (std::array<std::int32_t, 4>{code("pad_model"), 0, 1, 3}));
    EXPECT_STREQ(pad.labels[3], "LEVEL");
    for (Page page : {Page::ENV, Page::FILTER, Page::LFO}) {
        EXPECT_EQ(layers::count(*p, page, 1), 0);
        // With no layers there is no last one to clamp index 2 to, so the result is a layer with
        // an empty name, not a null one, and four empty places.
        const layers::Layer empty = layers::layer(*p, page, 1, 0, 2);
        EXPECT_STREQ(empty.name, "");
        EXPECT_EQ(empty.codes, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
    }
    EXPECT_EQ(layers::count(*p, Page::MIX, 1), 7);
    EXPECT_EQ(layers::count(*p, Page::FX, 1), 6);
    EXPECT_EQ(layers::count(*p, static_cast<Page>(6), 1), 0);
}

TEST(Layers, CountsAndClamping) {
    auto p = project();
    EXPECT_EQ(layers::count(*p, Page::ENV, 0), 4);
    EXPECT_EQ(layers::count(*p, Page::FILTER, 0), 2);
    EXPECT_EQ(layers::count(*p, Page::LFO, 0), 3);
    EXPECT_EQ(names(*p, Page::MIX, 0), (Names{"MIX", "DRIVE", "EQ", "MOD FX", "ROOM", "STEREO", "DUCK"}));
    EXPECT_STREQ(layers::layer(*p, Page::MIX, 0, 0, 99).name, "DUCK") << "beyond the last: the last";
    EXPECT_STREQ(layers::layer(*p, Page::MIX, 0, 0, -4).name, "MIX");
    // Track numbers clamp as well: 99 is treated as Track 15.
    EXPECT_EQ(layers::count(*p, Page::SOUND, 99), layers::count(*p, Page::SOUND, 15));
    const layers::Layer filter = layers::layer(*p, Page::FILTER, 0, 0, 0);
    EXPECT_EQ(filter.codes, (std::array<std::int32_t, 4>{11, 12, 17, code("filter_type")}));
    EXPECT_EQ(filter.labels[0], nullptr);
    EXPECT_STREQ(filter.labels[2], "ENV AMT");
    // Every key of every table has a registry row.
    for (int page = 0; page < kPageCount; ++page)
        for (int i = 0; i < layers::count(*p, static_cast<Page>(page), 0); ++i)
            for (int c : layers::layer(*p, static_cast<Page>(page), 0, 0, i).codes)
                if (c >= 1000) {
                    // Checks only codes from 1000 up, because -1 marks an empty place and not
                    // every panel code has a registry row. The loops cover Track 0 with its
                    // default engine and bus 0.
                    EXPECT_NE(knobs::infoOf(c), nullptr) << page << " " << i;
                }
}

TEST(Layers, FxPageFollowsTheBusType) {
    auto p = project();
    ASSERT_TRUE(sendfx::load(*p, 0, FxType::DELAY, 0));
    const layers::Layer send = layers::layer(*p, Page::FX, 0, 0, 0);
    EXPECT_STREQ(send.name, "SEND");
    EXPECT_EQ(send.codes, (std::array<std::int32_t, 4>{code("fx1_delay_sync"), code("fx1_delay_time"),
                                                       code("fx1_delay_feedback"), code("fx1_return")}));
    EXPECT_STREQ(send.labels[3], "RETURN");
    const layers::Layer hall = layers::layer(*p, Page::FX, 0, 1, 0);  // bus II is HALL by default
    // Page and index are the same as for the DELAY layer; bus 1 selects both the other effect and
    // the fx2 rows.
    EXPECT_EQ(hall.codes[0], code("fx2_hall_decay"));

    // The two layers of the bus stay in the list with empty places, so the master layers behind
    // them keep their indices 2 to 5.
    p->sends[1].type = 9;  // reads as OFF
    for (int i : {0, 1}) {
        const layers::Layer l = layers::layer(*p, Page::FX, 0, 1, i);
        EXPECT_EQ(l.codes, (std::array<std::int32_t, 4>{-1, -1, -1, -1})) << l.name;
        EXPECT_EQ(l.labels[0], nullptr);
    }
    EXPECT_EQ(names(*p, Page::FX, 0, 1), (Names{"SEND", "TONE", "MASTER", "EQ 1", "EQ 2", "EQ 3"}));
    EXPECT_EQ(layers::layer(*p, Page::FX, 0, 1, 5).codes,
              (std::array<std::int32_t, 4>{code("master_eq_8k"), code("master_eq_16k"), -1, -1}));
    // These types must fill both bus layers with registry codes. The one exception is CHORUS,
    // whose second layer may have empty places.
    for (FxType type : {FxType::TAPE_ECHO, FxType::PLATE, FxType::SHIMMER, FxType::CHORUS}) {
        ASSERT_TRUE(sendfx::load(*p, 1, type, 0));
        for (int i : {0, 1})
            for (int c : layers::layer(*p, Page::FX, 0, 1, i).codes)
                if (!(type == FxType::CHORUS && i == 1 && c == -1)) {
                    EXPECT_GE(c, 1000) << int(type);
                }
    }
}

TEST(Layers, DefaultValues) {
    auto p = makeProject();
    const int track = 3;
    const float starterCutoff = starterTrack(track).cutoff;
    // Moves the cutoff away from the starter value, so that returning the Track's current cutoff
    // would not pass for a reset.
    p->tracks[track].cutoff = starterCutoff * 0.5f + 10;
    EXPECT_EQ(layers::defaultValue(*p, track, 0, 11), starterCutoff);
    EXPECT_EQ(layers::defaultValue(*p, track, 0, code("cutoff")), starterCutoff);
    EXPECT_EQ(layers::defaultValue(*p, track, 0, code("bpm")), 120) << "project rows reset to the new song's";

    // Picks an engine other than the Track's, whichever one the starter uses, so that the switch
    // below is a real change.
    const SynthKind other = p->tracks[track].engine == static_cast<std::uint8_t>(SynthKind::WAVETABLE)
                                ? SynthKind::FM
                                : SynthKind::WAVETABLE;
    setSynthKind(p->tracks[track], other);
    Track fresh = defaultTrack(TrackKind::MELODIC);
    setSynthKind(fresh, other);
    // After the switch the reset values split: the cutoff comes from a fresh Track of the new
    // engine, while the level, code 40, still comes from the starter Track.
    EXPECT_EQ(layers::defaultValue(*p, track, 0, 11), fresh.cutoff);
    EXPECT_EQ(layers::defaultValue(*p, track, 0, 40), starterTrack(track).level) << "the mix stays the origin's";

    EXPECT_EQ(layers::defaultValue(*p, track, 0, 80), 0) << "no Macro";
    addMacros(*p, track, 1);
    EXPECT_EQ(layers::defaultValue(*p, track, 0, 80), 0) << "neither its Preset nor its origin knows it";
    // The third argument picks the Pad for Pad knobs; the melodic checks above pass 0.
    EXPECT_EQ(layers::defaultValue(*p, 0, 5, 0), starterTrack(0).drumPitch[5]);
}

TEST(Layers, InactiveKnobs) {
    auto p = project();
    Track& t = p->tracks[0];
    t.lfoDepth = 0;
    // The answer has two parts: label is the short reason, and key names the parameter that causes
    // it.
    const layers::Inactive noDepth = layers::inactive(*p, 0, 18, 0);
    EXPECT_STREQ(noDepth.label, "NO DEPTH");
    EXPECT_STREQ(noDepth.key, "lfo_depth");
    const int pattern = addPattern(*p, 0, 16);
    ASSERT_GE(pattern, 0);
    // The Track's own depth is still 0 here. A Lane on target 14 can raise it while playing, so
    // that alone makes the knob active again.
    ASSERT_TRUE(workspace::drawLane(*p, 0, 14, 0, 0.5f, 4, 0.5f).ok);  // a Lane moves the depth
    EXPECT_EQ(layers::inactive(*p, 0, 18, 0).label, nullptr);
    // The Lane has to go before the Lock is tried, or it would keep the knob active by itself and
    // the Lock would prove nothing.
    ASSERT_TRUE(workspace::clearLane(*p, 0, 14).ok);
    Note n;
    n.velocity = 100;
    ASSERT_TRUE(setNote(*p, 0, pattern, 0, 0, n));
    ASSERT_TRUE(workspace::setLock(*p, 0, pattern, 0, 0, 14, 0.5f).ok);  // so does a Lock
    EXPECT_EQ(layers::inactive(*p, 0, code("lfo_shape"), 0).label, nullptr);

    auto q = project();
    // A depth above 0 removes the first reason, which leaves sync as the cause. Sync stops code 18
    // but not the shape.
    q->tracks[0].lfoDepth = 0.5f;
    q->tracks[0].lfoSync = 3;
    EXPECT_STREQ(layers::inactive(*q, 0, 18, 0).label, "SYNCED");
    EXPECT_EQ(layers::inactive(*q, 0, code("lfo_shape"), 0).label, nullptr);

    // set prepares the Track, and label and because are the expected reason and its parameter,
    // both null for a knob that stays active. set is a plain function pointer, so the lambdas
    // cannot capture anything.
    struct Case {
        const char* key;
        void (*set)(Track&);
        const char* label;
        const char* because;
    } cases[] = {
        {"timbre_decay", [](Track& x) { x.timbreAmount = 0; }, "NO TIMBRE", "timbre_amount"},
        {"glide", [](Track& x) { x.voiceMode = 0; }, "POLY", "voice_mode"},
        {"polyphony", [](Track& x) { x.voiceMode = 2; }, "MONO", "voice_mode"},
        {"unison_spread", [](Track& x) { x.unison = 1; }, "1 VOICE", "unison"},
        {"pitch_env_time", [](Track& x) { x.pitchEnvAmount = 0; }, "NO P.ENV", "pitch_env"},
        {"filter_decay", [](Track& x) { x.filterAdsr = 0; }, "AUTO", "filter_adsr"},
        {"poly_glide_mode",
         [](Track& x) {
             // Two things can stop this knob: in mode 3 a glide time of 0 does, and in mode 1, the
             // next case, the mode itself does.
             x.voiceMode = 3;
             x.glideSeconds = 0;
         },
         "NO GLIDE", "glide"},
        {"poly_glide_mode", [](Track& x) { x.voiceMode = 1; }, "MONO", "voice_mode"},
        {"insert_drive_type", [](Track& x) { x.drive = 0; }, "OFF", "insert_drive"},
        {"eq_mid_freq", [](Track& x) { x.eqMid = 0; }, "NO MID", "eq_mid"},
        {"mod_depth", [](Track& x) { x.modType = 0; }, "OFF", "mod_type"},
        {"mod_depth",
         [](Track& x) {
             // The type has to be on first, since type 0 gives the reason OFF as in the case
             // before, whatever the mix is.
             x.modType = 1;
             x.modMix = 0;
         },
         "NO MIX", "mod_mix"},
        {"mod_mix",
         [](Track& x) {
             // The same state as the case before, but mod_mix itself stays active at 0: it is the
             // knob that ends NO MIX for the others.
             x.modType = 1;
             x.modMix = 0;
         },
         nullptr, nullptr},
        {"mod_side", [](Track& x) { x.modType = 5; }, "VINYL", "mod_type"},
        {"mod_rate",
         [](Track& x) {
             // Type 5 stops mod_side in the case before, but mod_rate gets its reason from sync.
             x.modType = 5;
             x.modSync = 1;
         },
         "SYNCED", "mod_sync"},
        {"room_size", [](Track& x) { x.roomMix = 0; }, "OFF", "room_mix"},
        {"duck_source", [](Track& x) { x.duckAmount = 0; }, "OFF", "duck_amount"},
        {"engine2",
         [](Track& x) {
             setSynthKind(x, SynthKind::ANALOG);
             x.oscBLevel = 0;
         },
         "OSC B OFF", "osc_b_level"},
        {"engine2",
         [](Track& x) {
             // OSC B is silent as in the case before, yet analogMode 1 keeps engine2 active.
             setSynthKind(x, SynthKind::ANALOG);
             x.oscBLevel = 0;
             x.analogMode = 1;
         },
         nullptr, nullptr},
        {"osc_b_shape",
         [](Track& x) {
             setSynthKind(x, SynthKind::ANALOG);
             x.oscBLevel = 0;
         },
         "OSC B OFF", "osc_b_level"},
        {"engine1",
         [](Track& x) {
             // The two ORGAN cases mirror each other: custom drawbars stop engine1, and without
             // them the single drawbars are stopped instead.
             setSynthKind(x, SynthKind::ORGAN);
             x.drawbarCustom = 1;
         },
         "BARS", "drawbar_custom"},
        {"drawbar_4",
         [](Track& x) {
             setSynthKind(x, SynthKind::ORGAN);
             x.drawbarCustom = 0;
         },
         "TYPE", "drawbar_custom"},
        {"engine2",
         [](Track& x) {
             setSynthKind(x, SynthKind::SAMPLER);
             x.sampleMode = 0;
         },
         "ONE-SHOT", "sample_mode"},
        {"cutoff", [](Track&) {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Each case gets its own Project, so a setting of one cannot reach the next.
        auto r = project();
        c.set(r->tracks[2]);
        const layers::Inactive why = layers::inactive(*r, 2, code(c.key), 0);
        // Compares first whether there is a reason at all. The texts are compared only when both
        // sides have one, so a missing reason is reported once.
        EXPECT_EQ(why.label == nullptr, c.label == nullptr) << c.key;
        if (c.label != nullptr && why.label != nullptr) {
            EXPECT_STREQ(why.label, c.label) << c.key;
            EXPECT_STREQ(why.key, c.because) << c.key;
        }
    }
    auto d = project();
    // Pad values are kept per Pad, and the last argument of inactive picks which one is asked
    // about, here Pad 4.
    d->tracks[1].drumTailDrift[4] = 0;
    EXPECT_STREQ(layers::inactive(*d, 1, code("pad_tail_time"), 4).label, "NO DRIFT");
    d->tracks[1].drumTailDrift[4] = 2;
    EXPECT_EQ(layers::inactive(*d, 1, code("pad_tail_time"), 4).label, nullptr);
    EXPECT_STREQ(layers::inactive(*d, 1, code("pad_drop_time"), 4).label, "NO DROP");
    // The reason lies in the first send and not in the Track that is passed in.
    d->sends[0].delay.sync = 4;
    EXPECT_STREQ(layers::inactive(*d, 1, code("fx1_delay_time"), 0).label, "SYNCED");
    d->tracks[1].duckAmount = 0;
    EXPECT_STREQ(layers::inactive(*d, 1, code("duck_release"), 0).label, "OFF");
}

TEST(Layers, InactiveMacrosAndTips) {
    auto p = project();
    addMacros(*p, 0, 2);
    // No single parameter is to blame for a Macro without targets, so key is null and the tip uses
    // a sentence of its own.
    const layers::Inactive none = layers::inactive(*p, 0, 80, 0);
    EXPECT_STREQ(none.label, "NO TARGETS");
    EXPECT_EQ(none.key, nullptr);
    EXPECT_EQ(layers::inactiveTip(*p, 0, 0, none), "Moves nothing yet: it has no targets");
    // Code 83 would be the fourth Macro and only two exist. A missing knob gets no reason, so it
    // cannot be told from an active one here.
    EXPECT_EQ(layers::inactive(*p, 0, 83, 0).label, nullptr) << "no such Macro";
    EXPECT_EQ(layers::inactiveTip(*p, 0, 0, layers::Inactive{}), "");

    p->tracks[0].timbreAmount = 0;
    const layers::Inactive timbre = layers::inactive(*p, 0, 71, 0);
    ASSERT_STREQ(timbre.label, "NO TIMBRE");
    // The expected tip is built from the registry's label and formatted value, so it follows a
    // renamed parameter or a changed number format.
    const param::Info& amount = *param::find("timbre_amount");
    char text[48];
    param::format(amount, 0, text, sizeof text, p.get(), 0);
    EXPECT_EQ(layers::inactiveTip(*p, 0, 0, timbre), std::string("Does nothing while ") + amount.label + " is " + text);

    p->tracks[0].filterAdsr = 0;
    // The knob's own label for this state is AUTO, as in the table of InactiveKnobs, while the tip
    // spells out the value of the switch, OFF.
    const layers::Inactive automatic = layers::inactive(*p, 0, code("filter_attack"), 0);
    EXPECT_EQ(layers::inactiveTip(*p, 0, 0, automatic),
              std::string("Does nothing while ") + param::find("filter_adsr")->label + " is OFF");
}

}  // namespace layers_test
}  // namespace kelvo
