/*
 * Turns a view's size into plot geometry, maps gains and pointer positions through it, and samples
 * the combined response as points to draw. Build the geometry with eqGeometry before asking for
 * the curve; the gain read-out and drag rules take plain numbers. Nothing here keeps state between
 * calls, and band indexes are clamped before a name or label is looked up.
 */
#include "ui/eq_graph_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/master_eq.h"
#include "model/registry.h"
#include "ui/look.h"

namespace kelvo::ui {

// With the default plot origin this leaves 8 points free on the right and 18 below. A width under
// 30 makes the columns negative, which bandAt answers with -1.
EqGeometry eqGeometry(double width, double height) {
    EqGeometry g;
    g.plotWidth = width - 30;
    g.plotHeight = std::max(height - 43, 20.0);
    return g;
}

double EqGeometry::yOf(double db) const {
    return plotY + plotHeight / 2 - (std::clamp(db, -13.0, 13.0) / 12) * (plotHeight / 2 - 5);
}

double EqGeometry::halfRange() const { return std::max(plotHeight / 2 - 5, 5.0); }

int EqGeometry::bandAt(double x) const {
    if (x < plotX - 4 || x > plotX + plotWidth + 4) return -1;
    const double c = column();
    if (c <= 0) return -1;
    return std::clamp(int(std::floor((x - plotX) / c)), 0, kEqBands - 1);
}

std::string eqBandName(int band) {
    static const char* const names[kEqBands] = {"31", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};
    return names[std::clamp(band, 0, kEqBands - 1)];
}

namespace {

bool validUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80                   ? 0
                          : (c >= 0xC2 && c <= 0xDF) ? 1
                          : (c >= 0xE0 && c <= 0xEF) ? 2
                          : (c >= 0xF0 && c <= 0xF4) ? 3
                                                     : -1;
        if (extra < 0 || i + extra >= text.size()) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::string eqBandLabel(int band) {
    const std::string label = param::masterEq(std::clamp(band, 0, kEqBands - 1)).label;
    return validUtf8(label) ? label : "?";
}

std::string eqReadout(int band, double db) {
    const double rounded = std::round(db * 10) / 10;
    char gain[32];
    // Also catches negative zero: -0.04 rounds to -0.0, which the signed format would print with a
    // minus.
    if (rounded == 0) {
        std::snprintf(gain, sizeof gain, "0.0 dB");
    } else {
        std::snprintf(gain, sizeof gain, "%+.1f dB", rounded);
    }
    return eqBandLabel(band) + "  " + gain;
}

// y grows downward, so moving up raises the gain: 25 points up at a half range of 50 adds 6 dB, or
// 1.2 with Shift. The dead zone tests the resulting gain, not the distance moved.
double eqDragGain(double originDb, double originY, double y, double halfRange, bool shift) {
    const double s = shift ? 0.2 : 1.0;
    const double d = std::clamp(originDb + s * 12 * (originY - y) / halfRange, -12.0, 12.0);
    if (std::fabs(d) < (shift ? 0.1 : 0.4)) return 0;
    return std::round(d * 10) / 10;
}

std::vector<EqPoint> eqResponseCurve(const EqGeometry& geometry, const std::array<float, kEqBands>& gains) {
    if (std::all_of(gains.begin(), gains.end(), [](float g) { return g == 0; })) return {};
    constexpr double rate = 48000;
    const dsp::MasterEqDesign design = dsp::designMasterEq(gains.data(), rate);
    std::vector<EqPoint> points;
    const double step = std::pow(2.0, 1.0 / 16);
    // The slack keeps accumulated rounding in f from dropping the last point.
    const double last = 16000 * std::sqrt(2.0) * (1 + 1e-6);
    for (double f = 31.25 / std::sqrt(2.0); f <= last; f *= step) {
        double db = 0;
        if (!design.flat) {
            // The sections run in series, so their gains in dB add up.
            for (const auto& s : design.sections)
                db += biquadGainDb(Biquad{s.b0, s.b1, s.b2, s.a1, s.a2}, std::min(f, 23000.0), rate);
        }
        points.push_back({geometry.plotX + (std::log2(f / 31.25) + 0.5) * geometry.column(), geometry.yOf(db)});
    }
    return points;
}

}  // namespace kelvo::ui
