// Parameter pictures: which picture shows a parameter, a picture's knobs and their inks.
#include "sound/pictures.h"

#include <gtest/gtest.h>

#include <memory>

#include "model/defaults.h"
#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/pins.h"

namespace kelvo::paramlist {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Picture and outside pictures_test. The page is cast because a std::uint8_t would print as a
// character.
void PrintTo(const Picture& p, std::ostream* os) { *os << "{" << int(p.page) << ", " << p.variant << "}"; }

namespace pictures_test {

// Turns a key into its code. The key must be in the registry, as the result of find is
// dereferenced unchecked.
int code(const char* key) { return knobs::codeOf(*param::find(key)); }
Picture at(Page page, int variant) { return {.page = static_cast<std::uint8_t>(page), .variant = variant}; }
using Codes = std::array<std::int32_t, 4>;

std::unique_ptr<Project> project() {
    auto p = std::make_unique<Project>();
    for (auto& t : p->tracks) t = defaultTrack(TrackKind::MELODIC);
    p->tracks[1] = defaultTrack(TrackKind::DRUMS);
    return p;
}

// An effect parameter leads to its own bus whichever Track is asked, so fx2_delay_time gives FX
// variant 1 for the synth and for the kit. What belongs to no picture, such as -1, a Macro's code
// 81 or bpm, falls back to SOUND 0.
TEST(Pictures, WhichPictureShowsAParameter) {
    auto p = project();
    struct Case {
        int track, code;
        Picture want;
    } cases[] = {
        {0, 11, at(Page::FILTER, 0)},
        {0, code("cutoff"), at(Page::FILTER, 0)},
        {0, code("highpass"), at(Page::MIX, 0)},
        {0, code("lowpass"), at(Page::MIX, 0)},
        {0, 13, at(Page::ENV, 0)},
        {0, code("filter_decay"), at(Page::ENV, 1)},
        {0, 71, at(Page::ENV, 2)},
        {0, code("velocity_amp"), at(Page::ENV, 0)},
        {0, 18, at(Page::LFO, 0)},
        {0, code("lfo2_rate"), at(Page::LFO, 1)},
        {0, code("lfo2_sync"), at(Page::LFO, 1)},  // TIME layer, group LFO 2
        {0, code("room_mix"), at(Page::MIX, 0)},
        {0, 60, at(Page::SOUND, 0)},
        {0, code("glide"), at(Page::SOUND, 0)},
        {0, 75, at(Page::SOUND, 0)},  // on no page under this code: group VOICE
        {0, code("fx2_delay_time"), at(Page::FX, 1)},
        {1, code("fx2_delay_time"), at(Page::FX, 1)},
        {0, code("fx_chain"), at(Page::FX, 0)},
        {0, code("fx1_return"), at(Page::FX, 0)},
        {1, code("pad_decay"), at(Page::SOUND, 0)},
        {1, code("level"), at(Page::MIX, 0)},
        {1, 40, at(Page::MIX, 0)},
        {0, -1, at(Page::SOUND, 0)},
        {0, 81, at(Page::SOUND, 0)},
        {0, code("bpm"), at(Page::SOUND, 0)},
        {-5, 11, at(Page::FILTER, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(picture(*p, c.track, c.code), c.want) << c.track << " " << c.code;
}

// A variant out of range is clamped on ENV and LFO: ENV 7 becomes 2, ENV -3 becomes 0 and LFO 5
// becomes 1. FX does not clamp, and variant 3 gives four empty slots, each marked -1.
TEST(Pictures, CodesAndInks) {
    auto p = project();
    EXPECT_EQ(pictureCodes(*p, 0, at(Page::ENV, 7)), pictureCodes(*p, 0, at(Page::ENV, 2)));
    EXPECT_EQ(pictureCodes(*p, 0, at(Page::ENV, 2)), (Codes{70, 71, 72, 73}));
    EXPECT_EQ(pictureCodes(*p, 0, at(Page::ENV, -3)), (Codes{13, 14, 15, 16}));
    EXPECT_EQ(pictureCodes(*p, 0, at(Page::FX, 3)), (Codes{-1, -1, -1, -1}));
    EXPECT_EQ(pictureCodes(*p, 0, at(Page::SOUND, 0)), (Codes{-1, -1, -1, -1}));
    EXPECT_EQ(pictureCodes(*p, 1, at(Page::FILTER, 0)), (Codes{-1, -1, -1, -1})) << "a kit has no FILTER layer";
    EXPECT_EQ(pictureCodes(*p, 0, at(Page::MIX, 0)), (Codes{40, 41, 42, 43}));
    EXPECT_EQ(pictureCodes(*p, 0, at(Page::LFO, 5)), pictureCodes(*p, 0, at(Page::LFO, 1)));

    // Five Pins meet four slots, so the picture shows the first four in Pin order and leaves out
    // master_eq_125.
    pins::setBusKeys(*p, 2, {"comp_amount", "saturation", "master_eq_31", "master_eq_63", "master_eq_125"});
    EXPECT_EQ(pictureCodes(*p, 0, at(Page::FX, 2)),
              (Codes{code("comp_amount"), code("saturation"), code("master_eq_31"), code("master_eq_63")}));

    // An ink is the slot's position plus one, and 0 means that the code is not in the picture.
    // Code 12 sits in the second FILTER slot and gives 2, while 13 belongs to ENV and gives 0.
    EXPECT_EQ(pictureInk(*p, 0, at(Page::FILTER, 0), 12), 2);
    EXPECT_EQ(pictureInk(*p, 0, at(Page::FILTER, 0), code("resonance")), 2) << "same key, other code";
    EXPECT_EQ(pictureInk(*p, 0, at(Page::FILTER, 0), code("filter_type")), 4);
    EXPECT_EQ(pictureInk(*p, 0, at(Page::FILTER, 0), 13), 0);
    // A single Pin fills slot 0 and leaves the others at -1. The ASSERT makes sure of that, since
    // the next check means something only if an empty slot exists.
    pins::setBusKeys(*p, 1, {"fx2_return"});
    ASSERT_EQ(pictureCodes(*p, 0, at(Page::FX, 1))[1], -1);
    EXPECT_EQ(pictureInk(*p, 0, at(Page::FX, 1), -1), 0) << "empty slots never match -1";
    EXPECT_EQ(pictureInk(*p, 0, at(Page::FX, 1), code("fx2_return")), 1);
    // Still reads the master Pins set above, where saturation is second.
    EXPECT_EQ(pictureInk(*p, 0, at(Page::FX, 2), code("saturation")), 2);

    // The SOUND and FX pictures do not count as parameter pictures; the other four pages do.
    EXPECT_FALSE(parameterPicture(at(Page::SOUND, 0)));
    EXPECT_FALSE(parameterPicture(at(Page::FX, 2)));
    for (Page page : {Page::ENV, Page::FILTER, Page::LFO, Page::MIX}) EXPECT_TRUE(parameterPicture(at(page, 0)));
}

}  // namespace pictures_test
}  // namespace kelvo::paramlist
