// The common audio buffer (two float channels at 48 kHz) and the operations that make or combine it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::analysis {

// Always 48000 Hz; the rate is not stored. Both channels have the same length; full scale is
// -1..1 and values beyond are kept.
struct Audio {
    std::vector<float> left;
    std::vector<float> right;
};

inline constexpr int kAnalysisRate = 48000;

// Longest audio a file may yield, in 48 kHz frames (60 minutes). A header can claim any rate
// and length; this bound keeps a hostile file from making us allocate gigabytes.
inline constexpr std::size_t kMaxAudioFrames = std::size_t{60} * 60 * kAnalysisRate;

// Largest WAV file read into memory, in bytes (2 GiB).
inline constexpr std::size_t kMaxAudioFileBytes = std::size_t{2} << 30;

// 48 kHz stereo handed over in pieces, so a long recording is measured without being held whole.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Up to `most` frames into both channels; 0 only at the end.
    virtual std::size_t read(float* left, float* right, std::size_t most) = 0;
    // Frames expected in all, 0 when unknown; only sizes buffers.
    virtual std::size_t frameHint() const { return 0; }
};

// Reads a regular file: RIFF/WAVE by our own reader, anything else through the platform decoder.
// Throws std::runtime_error with the user-facing text.
Audio readAudio(const std::string& path);

// The same audio as readAudio, as a source: a WAV file is decoded and resampled a block at a
// time (what the header says is checked here, the samples as they are read); other formats are
// decoded whole first.
std::unique_ptr<AudioSource> openAudio(const std::string& path);

// (left + right) x 0.5 per sample; the left channel alone when the right one does not match it.
std::vector<float> monoMix(const Audio& audio);

// Windowed-sinc conversion of one channel between rates (Blackman window, 49 taps when
// upsampling), table-driven where the rates repeat within 4096 outputs; pure.
std::vector<float> resample(const std::vector<float>& samples, int fromRate, int toRate);

// Exactly `frames` frames; a positive offset delays, what falls outside is silence.
Audio shifted(const Audio& audio, double offsetSeconds, std::size_t frames);

// Sample-by-sample sum, as long as the longest input; no scaling or clipping.
Audio mixed(const std::vector<Audio>& audios);

// How much of `full` differs from `dry`, dB relative to `full`, at least -120.
double wetShareDb(const Audio& full, const Audio& dry);

// Mono feeds both channels; with more channels, 0 and 1 are kept. Resamples to 48 kHz.
Audio interleavedToAudio(const std::vector<float>& samples, unsigned channels, int rate);

}  // namespace kelvo::analysis
