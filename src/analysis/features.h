// The measurement of one recording: the Features record, analyze, and the BS.1770 loudness steps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/audio.h"

namespace kelvo::analysis {

// Known note times, seconds from the start, ascending; both empty means no score.
struct Score {
    std::vector<double> noteOns;
    std::vector<double> noteOffs;
};

// Frames are the 10 ms STFT frames (frame k at k / 100 s); every per-frame vector has one entry
// per frame. Defaults are the values a measure keeps when it finds nothing.
struct Features {
    double seconds = 0;                       // N / 48000, s
    double lufs = -70;                        // integrated loudness, LUFS
    double lraLu = 0;                         // loudness range, LU
    double peakDbfs = -200;                   // sample peak of both channels, dBFS
    double rmsDbfs = -200;                    // RMS of both channels, dBFS
    double crestDb = 0;                       // peak - RMS, dB
    std::array<double, 7> bandsDb{};          // share of each Bands band in the energy, dB (<= 0)
    std::vector<double> thirdOctaveDb;        // the same for the 30 ThirdOctaves bands
    double centroidHz = 0;                    // median centroid of active frames, Hz
    std::array<double, 2> centroidIqrHz{};    // 25th and 75th percentile of the centroids, Hz
    double rolloffHz = 0;                     // median 85 % roll-off, Hz
    double flatness = 0;                      // median spectral flatness, 0..1
    std::array<double, 13> mfcc{};            // mean cepstral coefficients c0..c12
    double sideMidDb = 0;                     // side over mid energy, dB, at least -60
    double correlation = 1;                   // left/right correlation, -1..1
    std::array<double, 3> sideMidDbByBand{};  // low, mid, high bins
    std::vector<double> onsetTimes;           // s, multiples of 0.01
    double onsetsPerS = 0;
    double tempoBpm = 0;
    double tempoConfidence = 0;  // 0..1
    double attackMs = 0;         // median 10-90 % attack, ms
    double decayMs = 0;          // median peak to -20 dB, ms
    std::int32_t measuredHits = 0;
    double decay40Ms = 0;
    double decay60Ms = 0;
    std::int32_t measuredDecays = 0;
    double onsetShareDb = -120;  // first 10 ms in the first 80 ms, dB
    double tail40Ms = 0;         // note-off to -40 dB, ms
    double tail60Ms = 0;
    std::int32_t measuredTails = 0;
    double centroidVariationOct = 0;  // centroid wobble on held sound, octaves
    double levelVariationDb = 0;      // level wobble on held sound, dB
    double fluxDb = 0;                // mean mel-band change per held frame, dB
    double heldS = 0;                 // held sound measured, s
    double spreadHz = 0;
    double roughness = 0;
    double inharmonicity = 0;      // 0..1
    double harmonicToNoiseDb = 0;  // at most 60
    double monoLossDb = 0;         // at least -60
    double lateEnergyDb = -120;
    std::array<double, 12> chroma{};  // C .. B, summing to 1
    std::string key = "C major";
    double keyStrength = 0;
    std::vector<float> frameLevelDb;
    std::vector<float> onsetCurve;                   // 0..1
    std::vector<std::array<float, 3>> frameBandsDb;  // low, mid, high
    std::vector<std::array<float, 12>> frameChroma;  // largest value 1
    std::vector<std::array<float, 64>> frameMelDb;
    std::vector<float> frameCentroidHz;       // 0 for inactive frames
    std::vector<float> frameUpperCentroidHz;  // bins at or above 250 Hz
    std::vector<double> envelope;             // RMS of mid over 5 ms, every 1 ms
};

// grid measures only what a beat grid is fitted from: seconds, the levels, frameLevelDb,
// frameBandsDb, frameMelDb, onsetCurve, onsetTimes, onsetsPerS, tempo and envelope.
enum class AnalysisScope { all, grid };

// Measures the audio; `tempo` enters no measurement. Throws "Audio shorter than 43 ms" below
// 2048 samples. Keeps no state; safe on several threads at once.
Features analyze(const Audio& audio, double tempo, const Score& score, AnalysisScope scope = AnalysisScope::all);
// The same, reading the source to its end; memory does not grow with the audio beyond the
// per-frame results.
Features analyze(AudioSource& source, double tempo, const Score& score, AnalysisScope scope = AnalysisScope::all);

// The BS.1770 K-weighting at 48 kHz, one channel.
std::vector<double> kWeighted(const std::vector<float>& samples);

// Mean-square power (sum of both channels) of blocks of blockSeconds, hop 100 ms.
std::vector<double> blockPowers(const std::vector<double>& first, const std::vector<double>& second,
                                double blockSeconds);

// Gated loudness of block powers, LUFS; -70 when nothing passes the gates.
double gatedLoudness(const std::vector<double>& powers);

}  // namespace kelvo::analysis
