// Every page picture draws without allocating: the screen calls them once per frame.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/page_picture_fixtures.h"
#include "display/pages/page_drawer.h"
#include "display/pages/page_visuals.h"
#include "engine/telemetry.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals {
namespace page_picture_alloc_test {

// Draws the envelope, filter, LFO, mix, master and send pictures while heap allocations are
// counted, and expects none. Everything that needs the heap, from the song to the canvas and the
// recorder's pixel planes, is made before the counting scope opens. The send frames are prepared
// in advance too, one for each type from 0 to 5.
TEST(PagePictureAllocation, NoPictureAllocates) {
    auto p = test::newSong();
    p->sends[0].type = 1;
    p->sends[1].type = 4;
    p->tracks[1].send1 = p->tracks[1].send2 = 0.8f;
    auto tel = std::make_unique<Telemetry>();
    tel->envelopeStages[1] = 2;
    auto motion = std::make_unique<MotionSnapshot>();
    motion->visibility = 1;
    motion->peaks[1] = 1;
    State s;
    s.project = p.get();
    s.track = 1;
    s.telemetry = tel.get();
    s.motion = motion.get();
    test::InkRecorder r;
    auto c = test::canvasOver(r);
    std::array<float, 256> history;
    history.fill(0.7f);
    std::array<SendFrame, 6> frames;
    for (int t = 0; t < 6; ++t) {
        auto fx = std::make_unique<FxSnapshot>();
        fx->typeI = static_cast<std::uint8_t>(t);
        State f = s;
        f.fx = fx.get();
        f.motion = nullptr;
        // The snapshot behind f.fx is freed at the end of this pass, so whatever the later draw
        // needs must already be in the frame.
        frames[t] = sendFrame(f);
        frames[t].history = history.data();
        frames[t].wet = 1;
    }
    const MasterFrame master;
    // Counting starts here; a setup line moved below this one would be charged to the pictures.
    kelvo::test::AllocationScope scope;
    drawEnvelope(*c, s, Box{0, 0, 480, 240});
    drawFilter(*c, s, Box{0, 0, 480, 240});
    drawLfo(*c, s, Box{0, 0, 480, 240});
    drawMix(*c, s, Box{0, 0, 480, 240});
    drawMaster(*c, master);
    for (const SendFrame& f : frames) drawSendEffect(*c, f);
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace page_picture_alloc_test
}  // namespace kelvo::display::visuals
