// Clearing the playback values.
#include "engine/playback_values.h"
#include "engine/dsp.h"

#include <limits>

namespace kelvo {

namespace {
using dsp::kNaN;
}

void clearPlayback(TrackPlayback& p) {
    p.touch.fill(kNaN);
    p.lock.fill(kNaN);
    p.automation.fill(kNaN);
    p.macroValue.fill(kNaN);
    // Offsets are sums, so none is 0; a NaN here would survive any addition.
    p.macroOffset.fill(0);
    p.macroMask = 0;
    p.macroTouch.fill(kNaN);
    p.macroPlain.fill(kNaN);
    p.engine.fill(0);
    p.engineTouched.fill(false);
    p.playbackMask = 0;
    p.lockMask = 0;
    // With bit t clear, automationValue returns the NaN as it stands, without calling
    // trackLaneUnits.
    p.normalizedMask = 0;
    p.macroLock.fill(kNaN);
    p.macroLocked.fill(kNaN);
    p.entryOffset.fill(0);
}

void clearPlayback(BusPlayback& p) {
    p.automation.fill(kNaN);
    p.touch.fill(kNaN);
    p.performance.fill(kNaN);
    p.eqAutomated = false;
    p.eqWasAutomated = false;
    // 0 dB in each band, not the 1e9 that asks for a redesign.
    p.lastEqGains.fill(0);
}

}  // namespace kelvo
