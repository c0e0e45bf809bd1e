// Spectral peaks of a stretch of audio and the harmonic series of one note, in a sound designer's terms.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/audio.h"
#include "files/json.h"

namespace kelvo::analysis {

struct Partials {
    double f0Hz = 0;                    // 0: no stable pitch (every other field keeps its initial value)
    std::vector<double> levelsDb;       // partial k = 1, 2, ... against the fundamental; -200 below the floor
    std::vector<double> frequenciesHz;  // 0 below the floor
    double subOctaveDb = -200;
    double fifthDb = -200;
    double oddMinusEvenDb = 0;
    double tiltDbPerOctave = 0;
    double harmonicToNoiseDb = 0;
    double inharmonicityCents = 0;
    std::int32_t otherNotes = 0;  // further pitch classes beside the note's own
};

// (Hz, dB against the strongest), strongest first: at most `count` between fmin and fmax Hz, none
// more than 60 dB under the strongest. Throws "The time span is empty or shorter than 20 ms".
std::vector<std::pair<double, double>> spectrumPeaks(const Audio& audio, double from, double to, int count, double fmin,
                                                     double fmax);

// The series of the note in the span; f0 above 0 gives the fundamental, otherwise the pitch track finds it.
Partials partials(const Audio& audio, double from, double to, double f0);

json::Json partialsJson(const Partials& p);

// Mean power of 16384-point Hann frames every 4096 samples over [first, end) of a mono signal:
// 8193 bins of 48000 / 16384 Hz.
std::vector<double> averagedSpectrum(const std::vector<float>& mono, long long first, long long end);

// Pitch classes of the peaks that are not harmonics of a stronger-or-similar lower peak.
int countPitchClasses(const std::vector<std::pair<double, double>>& peaks);

}  // namespace kelvo::analysis
