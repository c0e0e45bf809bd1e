// Echo canceller: removes the speakers' sound from the microphone with a two-path partitioned
// frequency-domain adaptive filter and a residual-echo suppressor.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvo::dsp {

class EchoCanceller {
public:
    struct Config {
        double rate = 48000;  // Hz
        double tail = 0.25;   // seconds of echo the filter covers
        double delay = 0.02;  // seconds the near signal is held back, so a late reference still leads its echo
        float level = -12;    // dB, the lowest gain the suppressor applies
    };

    explicit EchoCanceller(const Config& config);

    // Forgets the signals but keeps what was learned about the echo path.
    void restart();
    // Consumes `count` near and far samples and writes `count` cleaned samples; `output` may be
    // `near` itself. Real-time safe: no allocation.
    void process(const float* near, const float* far, float* output, uint32_t count);

    const Config& config() const { return config_; }
    uint32_t blockSize() const { return n_; }
    uint32_t partitions() const { return k_; }
    uint32_t delaySamples() const { return d_; }
    // Samples from a near sample to its cleaned output: D + 2N - 1.
    uint32_t latency() const { return d_ + 2 * n_ - 1; }

private:
    struct Complex {
        float re = 0, im = 0;
    };

    void block();
    void resetLearning();
    void forward(const float* x, Complex* out);
    void inverse(const Complex* in, float* x);
    void complexFft();
    void filterEcho(const std::vector<Complex>& taps, std::vector<float>& echo);
    Complex& far(uint32_t partition, uint32_t bin) { return farSpectra_[((slot_ + partition) % k_) * b_ + bin]; }

    Config config_;
    uint32_t n_, b_, k_, d_;
    std::vector<float> delayLine_;
    uint32_t delayAt_ = 0;
    std::vector<float> nearBlock_, farBlock_, farPrev_;
    uint32_t fill_ = 0;
    std::vector<float> output_;
    uint32_t outRead_ = 0;
    int32_t outAhead_ = 0;
    std::vector<Complex> farSpectra_, background_, foreground_;
    std::vector<float> tapVariance_;
    std::vector<float> echoPower_, nearPower_, errorPower_;
    std::vector<Complex> gradient_, errorSpectrum_, echoSpectrum_;
    std::vector<float> scratch_;
    std::vector<float> echoB_, echoF_, errorB_, errorF_;
    double davg1_ = 0, davg2_ = 0, dvar1_ = 0, dvar2_ = 0;
    double pey_ = 0, pyy_ = 1;
    float leak_ = 0.005f;
    std::vector<float> errorSmooth_, echoSmooth_;
    std::vector<float> window_;
    std::vector<float> prevErrorF_, prevEchoF_, tail_;
    std::vector<float> gain_, residual_;
    std::vector<Complex> windowedError_, windowedEcho_;
    float floor_;
    uint32_t slot_ = 0;
    uint32_t constrainAt_ = 0;
    // Real FFT of size 2N through a complex FFT of size N.
    std::vector<uint32_t> bitReverse_;
    std::vector<Complex> twiddles_, splitTwiddles_, fftWork_;
};

}  // namespace kelvo::dsp
