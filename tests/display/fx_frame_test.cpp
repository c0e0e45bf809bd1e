// The FX page's send frame: pin marks and looks, the frame at rest and in motion, the type cross-fade.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/page_picture_fixtures.h"
#include "display/pages/page_drawer.h"
#include "display/pictures/fx_frame.h"

namespace kelvo::display::visuals {
namespace fx_frame_test {

using test::canvasOver;
using test::InkRecorder;

TEST(FxFrame, PinMarksWithoutOwnPinsAreTheTypeDefaults) {
    const auto off = sendPinMarks(nullptr, 0, 6);
    for (int m : off) EXPECT_EQ(m, -1);
    struct Case {
        int type;
        int places[3];
    };
    const Case cases[] = {{0, {3, 5, 6}},    {1, {28, 31, 30}}, {2, {12, 13, 15}},
                          {3, {37, 40, 44}}, {4, {48, 46, 53}}, {5, {22, 23, 24}}};
    auto p = test::newSong();
    for (const Case& c : cases) {
        for (const Project* project : {static_cast<const Project*>(nullptr), static_cast<const Project*>(p.get())}) {
            const auto marks = sendPinMarks(project, 1, c.type);
            int given = 0;
            for (int m : marks) given += m >= 0;
            EXPECT_EQ(given, 4) << c.type;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(marks[c.places[i]], i) << c.type;
            EXPECT_EQ(marks[kReturnPlace], 3);
        }
    }
}

TEST(FxFrame, OwnPinsMarkOnlyTheShownTypeReturnAndChain) {
    auto p = test::newSong();
    Project::BusPins& row = p->busPins[0];
    const std::uint16_t pins[] = {414, 401, 422, 403, 403, 400, 22, 404, 405};
    for (std::size_t i = 0; i < std::size(pins); ++i) row.pins[i] = pins[i];
    row.pinCount = static_cast<std::uint8_t>(std::size(pins));
    row.ownPins = 1;
    const auto marks = sendPinMarks(p.get(), 0, 0);
    EXPECT_EQ(marks[14], -1);  // a HALL place on a DELAY
    EXPECT_EQ(marks[22], -1);  // a CHORUS place
    EXPECT_EQ(marks[0], -1);   // the type selector never gets a mark
    EXPECT_EQ(marks[1], 0);
    EXPECT_EQ(marks[3], 1);  // repeated: keeps its first number
    EXPECT_EQ(marks[kChainPlace], 2);
    EXPECT_EQ(marks[4], 3);
    EXPECT_EQ(marks[5], -1);  // a fifth accepted pin gets none
    // Send II reads its own keys and never takes the chain.
    Project::BusPins& two = p->busPins[1];
    const std::uint16_t pins2[] = {22, 512, 501};
    for (std::size_t i = 0; i < std::size(pins2); ++i) two.pins[i] = pins2[i];
    two.pinCount = 3;
    two.ownPins = 1;
    const auto marks2 = sendPinMarks(p.get(), 1, 2);
    EXPECT_EQ(marks2[kChainPlace], -1);
    EXPECT_EQ(marks2[12], 0);
    EXPECT_EQ(marks2[1], 1);
    // OFF accepts only RETURN and the chain.
    const auto offMarks = sendPinMarks(p.get(), 0, 6);
    EXPECT_EQ(offMarks[1], 0);
    EXPECT_EQ(offMarks[3], -1);
    EXPECT_EQ(offMarks[kChainPlace], 1);
}

TEST(FxFrame, PinLookStrengths) {
    SendFrame f;
    f.marks.fill(-1);
    f.marks[3] = 0;
    f.marks[5] = 1;
    f.colourMask = 0b0001;
    PinLook a = pinLook(f, 3), b = pinLook(f, 5), none = pinLook(f, 7), outside = pinLook(f, 99);
    EXPECT_EQ(a.ink, 1);
    EXPECT_FLOAT_EQ(a.mark, 1);
    EXPECT_FLOAT_EQ(a.element, 0.55f);
    EXPECT_EQ(b.ink, 6);
    EXPECT_FLOAT_EQ(b.mark, 0.55f);
    EXPECT_FLOAT_EQ(none.mark, 0.3f);
    EXPECT_FLOAT_EQ(none.element, 0.165f);
    EXPECT_FLOAT_EQ(outside.element, none.element);
    f.focus = 0;
    a = pinLook(f, 3), b = pinLook(f, 5), none = pinLook(f, 7);
    EXPECT_TRUE(a.focused);
    EXPECT_FLOAT_EQ(a.element, 1);
    EXPECT_FLOAT_EQ(b.mark, 0.35f * 0.55f);
    EXPECT_FLOAT_EQ(b.element, 0.35f * 0.55f * 0.55f);
    EXPECT_FLOAT_EQ(none.element, 0.105f * 0.55f);
}

TEST(FxFrame, TheFrameAtRestAndInMotion) {
    State s;
    SendFrame f = sendFrame(s);  // no FX snapshot: send I, OFF
    EXPECT_EQ(f.bus, 0);
    EXPECT_EQ(f.type, 6);
    EXPECT_EQ(f.weight[6], 1);
    EXPECT_EQ(f.history, nullptr);
    // Without a Project the default values at 120 BPM: a synced 1/8 delay is a quarter second.
    EXPECT_FLOAT_EQ(f.values[0][0], 0.25f);
    EXPECT_NEAR(f.values[2][0], 0.25f * std::pow(72.0f, 0.4f), 1e-4);
    EXPECT_FLOAT_EQ(f.ret, 0.8f);
    for (float v : f.values[6]) EXPECT_EQ(v, 0);

    auto p = test::newSong();
    auto fx = std::make_unique<FxSnapshot>();
    fx->typeI = 9;
    fx->typeII = 4;
    fx->send = 1;
    s.project = p.get();
    s.fx = fx.get();
    s.focusedKnob = 7;
    p->sends[1].shimmer.pitch = 4;
    f = sendFrame(s);
    EXPECT_EQ(f.bus, 1);
    EXPECT_EQ(f.type, 4);
    EXPECT_EQ(f.focus, 255);
    EXPECT_EQ(f.weight[4], 1);
    EXPECT_FLOAT_EQ(f.values[4][7], -12);
    fx->send = 0;
    EXPECT_EQ(sendFrame(s).type, 6);  // a type byte above 6 shows OFF

    // The send motion following the other bus leaves the frame at rest.
    auto m = std::make_unique<MotionSnapshot>();
    m->send.slot = 1;
    m->send.weight[0].value = 0.3f;
    m->send.flow = 0.5f;
    s.motion = m.get();
    f = sendFrame(s);
    EXPECT_EQ(f.history, nullptr);
    EXPECT_EQ(f.flow, 0);
    EXPECT_EQ(f.weight[6], 1);
    m->send.slot = 0;
    m->send.head[0] = 200;
    f = sendFrame(s);
    EXPECT_EQ(f.history, m->send.input[0].data());
    EXPECT_EQ(f.head, 200);
    EXPECT_FLOAT_EQ(f.weight[0], 0.3f);
    EXPECT_FLOAT_EQ(f.flow, 0.5f);
}

TEST(FxFrame, TypesAreDrawnAtTheirWeights) {
    SendFrame f = sendFrame(State{});
    f.type = 0;
    f.marks = sendPinMarks(nullptr, 0, 0);  // sync on knob 0: the first repeat in ink 1
    auto drawAt = [&](float delay, float off) {
        f.weight.fill(0);
        f.weight[0] = delay;
        f.weight[6] = off;
        auto r = std::make_unique<InkRecorder>();
        auto c = canvasOver(*r);
        drawSendEffect(*c, f);
        EXPECT_EQ(c->opacity, 1);
        return r;
    };
    const auto full = drawAt(1, 0), half = drawAt(0.5f, 0.5f), faint = drawAt(0.003f, 0.997f);
    const float a = full->strongest(1), b = half->strongest(1);
    EXPECT_GT(a, 0.3f);
    EXPECT_NEAR(b / a, 0.5f, 0.02f);
    EXPECT_EQ(faint->count(1, 0), 0);
    f.weight[0] = NAN;
    auto r = std::make_unique<InkRecorder>();
    auto c = canvasOver(*r);
    drawSendEffect(*c, f);
    EXPECT_EQ(r->count(1, 0), 0);
}

}  // namespace fx_frame_test
}  // namespace kelvo::display::visuals
