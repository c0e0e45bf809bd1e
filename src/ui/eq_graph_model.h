// The Qt-free rules of the master EQ graph: its plot geometry, which band a point falls on, the
// drag's gain, the read-out and the response curve through the ten bands.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kelvo::ui {

inline constexpr int kEqBands = 10;

struct EqGeometry {
    double plotX = 22, plotY = 25, plotWidth = 0, plotHeight = 20;

    double column() const { return plotWidth / kEqBands; }
    double xOfBand(int band) const { return plotX + (band + 0.5) * column(); }
    // ±12 dB lie 5 points inside the plot; beyond ±13 dB a gain is drawn at ±13.
    double yOf(double db) const;
    // Points per 12 dB of a drag.
    double halfRange() const;
    // The band under x, or -1 more than 4 points beside the plot.
    int bandAt(double x) const;
};
EqGeometry eqGeometry(double width, double height);

// "31" .. "16k"; an index outside 0..9 is clamped.
std::string eqBandName(int band);
// The registry's label of the band ("1 kHz"), "?" when it is not UTF-8.
std::string eqBandLabel(int band);
// "1 kHz  +3.5 dB"; a gain that rounds to 0 reads "0.0 dB".
std::string eqReadout(int band, double db);

// The gain a drag sends: 12 dB per half range (2.4 with Shift), within ±12, 0 inside the dead
// zone (0.4 dB, 0.1 with Shift), else to 0.1 dB.
double eqDragGain(double originDb, double originY, double y, double halfRange, bool shift);

struct EqPoint {
    double x, y;
};
// The combined response at 161 frequencies, 16 a band, half a column beyond the end bands;
// empty when every gain is 0.
std::vector<EqPoint> eqResponseCurve(const EqGeometry& geometry, const std::array<float, kEqBands>& gains);

}  // namespace kelvo::ui
