// Note names and spectrogram pictures.
#include "analysis/spectrogram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "analysis/fft_plan.h"
#include "analysis/number_text.h"
#include "analysis/png.h"
#include "analysis/spectral.h"

namespace kelvo::analysis {

namespace {

// Level in dB of a cell nothing was measured for. levels() writes a cell only when its power is
// above 1e-30, which is -300 dB, so no measured cell lies below this floor.
constexpr float kSilent = -300.0f;

// Each glyph is 15 characters, row by row: character r * 3 + c is the cell in row r, column c, and
// '1' is lit. Letters are stored as capitals alone, so drawText folds lower case before it looks
// one up.
const std::map<char, std::string>& glyphs() {
    static const std::map<char, std::string> table = {
        {'0', "111101101101111"}, {'1', "010110010010111"}, {'2', "111001111100111"}, {'3', "111001111001111"},
        {'4', "101101111001001"}, {'5', "111100111001111"}, {'6', "111100111101111"}, {'7', "111001010010010"},
        {'8', "111101111101111"}, {'9', "111101111001111"}, {'A', "010101111101101"}, {'B', "110101110101110"},
        {'C', "011100100100011"}, {'D', "110101101101110"}, {'E', "111100110100111"}, {'F', "111100110100100"},
        {'G', "011100101101011"}, {'H', "101101111101101"}, {'I', "111010010010111"}, {'J', "001001001101010"},
        {'K', "101101110101101"}, {'L', "100100100100111"}, {'M', "101111111101101"}, {'N', "110101101101101"},
        {'O', "010101101101010"}, {'P', "110101110100100"}, {'Q', "010101101110011"}, {'R', "110101110101101"},
        {'S', "011100010001110"}, {'T', "111010010010010"}, {'U', "101101101101111"}, {'V', "101101101101010"},
        {'W', "101101111111101"}, {'X', "101101010101101"}, {'Y', "101101010010010"}, {'Z', "111001010100111"},
        {'#', "101111101111101"}, {'.', "000000000000010"}, {'-', "000000111000000"}, {':', "000010000010000"},
        {'/', "001001010100100"}, {'+', "000010111010000"}, {' ', "000000000000000"},
    };
    return table;
}

// Colours from the quietest to the loudest level, evenly spaced. drawPicture scales a level to
// 0..5; the whole part picks a stop and the fraction blends toward the next. A value of 2.5 lies
// midway between stops 2 and 3 and gives 166, 50, 87.
constexpr std::array<std::array<int, 3>, 6> kStops = {{
    {0, 0, 4},
    {40, 11, 84},
    {120, 28, 109},
    {212, 72, 66},
    {251, 155, 6},
    {252, 255, 164},
}};

// Longest first, in the order of windowFor's indices. levels() reads, releases and skips samples
// by 8192, half of the first length, so a longer window here needs those figures changed too.
constexpr std::array<int, 4> kWindowLengths = {16384, 8192, 4096, 2048};

// Low notes lie close together in Hz and need fine bins; high notes can take a short window, which
// places them better in time. Near 100 Hz a semitone is about 6 Hz, two bins of the 16384 window
// (2.93 Hz each) but a quarter of a 2048 bin (23.4 Hz).
int windowFor(double hz) { return hz < 130 ? 0 : hz < 500 ? 1 : hz < 1800 ? 2 : 3; }

// MIDI pitch to frequency, fractions allowed: 69 gives 440 Hz and 81 gives 880 Hz. It inverts the
// log2 formula that drawPicture uses for pLo and pHi.
double hzOf(double pitch) { return 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0); }

void setPixel(Picture& p, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Clipping here lets text and ticks run over the picture's edge without a check in each
    // caller.
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    std::uint8_t* px = &p.pixels[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 3];
    px[0] = r;
    px[1] = g;
    px[2] = b;
}

// Moves a pixel's channels `weight` of the way toward a colour.
void tint(Picture& p, int x, int y, double weight, int r, int g, int b) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    std::uint8_t* px = &p.pixels[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 3];
    const int target[3] = {r, g, b};
    // With a weight in 0..1 the result stays between the old channel and the target, so it fits a
    // byte. The fraction is cut off: 0 moved 0.75 of the way to 255 gives 191. Tinting the same
    // pixel again adds to the first tint.
    for (int i = 0; i < 3; ++i) px[i] = std::uint8_t(int(px[i] + weight * (target[i] - px[i])));
}

// The mono mix of a buffer held whole, sample by sample, as monoMix makes it.
class HeldMix {
public:
    // Borrows the sample pointers, so the audio must outlive the mix. When the right channel's
    // length differs from the left's, the left is used alone.
    explicit HeldMix(const Audio& audio)
        : left_(audio.left.data()), right_(audio.right.size() == audio.left.size() ? audio.right.data() : nullptr) {}
    // With everything in memory there is nothing to fetch or drop; these exist so that levels()
    // can treat both mixes alike.
    void reach(long long) {}
    void release(long long) {}
    // There is no bounds check: levels() asks only for indices from 0 up to the length it was
    // given, which is the left channel's size.
    float operator[](long long i) const {
        const auto k = static_cast<std::size_t>(i);
        return right_ != nullptr ? (left_[k] + right_[k]) * 0.5f : left_[k];
    }

private:
    const float* left_;
    const float* right_;
};

// The mono mix of a source, read a block at a time and kept only from the lowest sample a column
// still needs: memory stays flat in the recording's length.
class StreamedMix {
public:
    explicit StreamedMix(AudioSource& source) : source_(source) {}
    // Samples up to `end` (exclusive) are read, or the source has ended.
    void reach(long long end) {
        // base_ plus the size of mix_ is the number of samples read so far. Whole blocks are
        // appended, so the buffer may run past `end`.
        while (!ended_ && base_ + static_cast<long long>(mix_.size()) < end) {
            const std::size_t got = source_.read(left_.data(), right_.data(), left_.size());
            // A read of nothing marks the end for good, and later calls do not ask the source
            // again.
            if (got == 0) {
                ended_ = true;
                break;
            }
            for (std::size_t i = 0; i < got; ++i) mix_.push_back((left_[i] + right_[i]) * 0.5f);
        }
    }
    // Samples before `start` are no longer needed.
    void release(long long start) {
        // Negative when `start` lies before the buffer, as it does for the first columns of a
        // recording; the test below then returns. The limit to the buffer's size keeps base_ in
        // step with the source's read position.
        const long long drop = std::min<long long>(start - base_, static_cast<long long>(mix_.size()));
        // Erasing moves all the samples that are kept, so it waits until at least 65536 can go at
        // once.
        if (drop < (1 << 16)) return;
        mix_.erase(mix_.begin(), mix_.begin() + static_cast<std::ptrdiff_t>(drop));
        base_ += drop;
    }
    // A sample past what the source gave reads as silence.
    float operator[](long long i) const {
        const long long k = i - base_;
        return k >= 0 && k < static_cast<long long>(mix_.size()) ? mix_[static_cast<std::size_t>(k)] : 0.0f;
    }

private:
    AudioSource& source_;
    std::vector<float> left_ = std::vector<float>(8192), right_ = std::vector<float>(8192);
    std::vector<float> mix_;
    long long base_ = 0;
    bool ended_ = false;
};

// One panel's level grid: rows (highest pitch first) by columns, in dB; `length` samples of
// `samples` in all.
template <class Samples>
std::vector<float> levels(Samples& samples, long long length, double from, double span, int columns, int rows,
                          double pHi, int s) {
    // Row-major, with row 0 at the top. Cells that no column or bin reaches keep kSilent.
    std::vector<float> grid(std::size_t(columns) * std::size_t(rows), kSilent);

    std::array<std::vector<double>, 4> windows;
    std::array<std::vector<double>, 4> re, im;
    std::array<std::vector<double>, 4> powers;
    std::vector<FftPlan> plans;
    for (int w = 0; w < 4; ++w) {
        const int n = kWindowLengths[w];
        windows[w].resize(n);
        // Dividing by n rather than n - 1 makes the Hann window periodic; its values then sum to n
        // / 2, which the power scale below relies on.
        for (int i = 0; i < n; ++i) windows[w][i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
        re[w].resize(n);
        im[w].resize(n);
        powers[w].resize(n / 2 + 1);
        plans.emplace_back(std::size_t(n));
    }
    // The bin range and window of each row, the same for every column.
    struct RowBins {
        int window, lo, hi;
    };
    std::vector<RowBins> bins(rows);
    // Half a row in semitones. Rows are 1 / s high, so p - h to p + h meets the neighbouring rows
    // without a gap: with s = 4, row 0 reaches from pHi - 0.25 to pHi.
    const double h = 0.5 / s;
    for (int r = 0; r < rows; ++r) {
        const double p = pHi - (r + 0.5) / s;
        const int w = windowFor(hzOf(p));
        const int n = kWindowLengths[w];
        // Rounding outward lets neighbouring rows share a bin instead of missing one. For pitch 69
        // with s = 4 and the 8192 window, 436.8 to 443.2 Hz is bins 74.55 to 75.64, so the row
        // reads 74 to 76.
        int lo = int(std::floor(hzOf(p - h) * n / 48000.0));
        int hi = int(std::ceil(hzOf(p + h) * n / 48000.0));
        // Bin 0 is the constant offset and belongs to no pitch. The next two lines give a row at
        // least two bins, then stop at half the transform, the last bin held in `powers`.
        lo = std::max(lo, 1);
        hi = std::max(hi, lo + 1);
        hi = std::min(hi, n / 2);
        bins[r] = {w, lo, hi};
    }
    // A window no row reads is not transformed (a narrow --fmin/--fmax needs one or two).
    std::array<bool, 4> used{};
    std::array<int, 4> top{};  // highest bin a row reads from each window
    for (const RowBins& b : bins) {
        if (b.lo > b.hi) continue;
        used[std::size_t(b.window)] = true;
        top[std::size_t(b.window)] = std::max(top[std::size_t(b.window)], b.hi);
    }

    // Sample at the centre of column c, hence the 0.5. For 8 s from 0 over 1024 columns, column 0
    // is centred at 0.00390625 s, sample 187.
    auto startOf = [&](int c) { return static_cast<long long>((from + span * (c + 0.5) / columns) * 48000.0); };
    // True for the missing partner when the column count is odd, and for a column so far past the
    // end that even the longest window, 8192 to either side, holds no sample.
    auto outside = [&](int c) { return c >= columns || std::max(startOf(c), 0LL) >= length + 8192; };
    std::array<std::vector<double>, 4> second;  // the pair's second column
    for (int w = 0; w < 4; ++w) second[w].resize(kWindowLengths[w] / 2 + 1);
    // Two columns a transform: the first as the real part, the second as the imaginary part, parted
    // again by the transform's symmetry.
    for (int c = 0; c < columns; c += 2) {
        const bool skipFirst = outside(c), skipSecond = outside(c + 1);
        // Both columns keep the kSilent they were filled with.
        if (skipFirst && skipSecond) continue;
        const long long m0 = startOf(c), m1 = startOf(c + 1);
        // The longest window reaches half of 16384 either side of a column's centre.
        samples.release(m0 - 8192);
        // m1 is the later centre, so this covers both columns. Columns must be taken left to
        // right, since a streamed mix cannot bring back what it has released.
        samples.reach(m1 + 8192);
        for (int w = 0; w < 4; ++w) {
            // `top` is 0 for an unused window, and no row reads its powers.
            if (!used[std::size_t(w)]) continue;
            const int n = kWindowLengths[w];
            const double* window = windows[w].data();
            const long long a0 = m0 - n / 2, b0 = m1 - n / 2;
            // Hands the transform sample i of both columns, windowed. Positions outside the
            // recording become 0 here, before the mix is indexed, which the unchecked HeldMix
            // depends on.
            auto input = [&](std::size_t i, double& x, double& y) {
                const long long a = a0 + static_cast<long long>(i), b = b0 + static_cast<long long>(i);
                x = !skipFirst && a >= 0 && a < length ? window[i] * samples[a] : 0.0;
                y = !skipSecond && b >= 0 && b < length ? window[i] * samples[b] : 0.0;
            };
            // Bin k of a column needs bins k and n - k of the pair's transform.
            plans[w].forwardFrom(input, re[w].data(), im[w].data(), std::size_t(top[w]) + 1);
            // The window length cancels out, so rows read from different windows agree on a steady
            // tone. A sine of amplitude 1 centred on a bin has magnitude n / 4 there, hence power
            // 4 / 16 = 0.25, or about -6 dB.
            const double scale = 1.0 / (double(n) * n);  // each column is (z +- mirror) / 2, its power 4 / n^2
            for (int k = 0; k <= top[w]; ++k) {
                // Bin 0 mirrors onto itself; the remainder turns n into 0 and keeps the index
                // inside the array.
                const int j = (n - k) % n;
                // (mr, mi) is the conjugate of the mirror bin. A real input's spectrum equals its
                // own mirrored conjugate, so the sum leaves twice the first column and the
                // difference twice the second, turned by 90 degrees, which does not alter its
                // power.
                const double zr = re[w][k], zi = im[w][k], mr = re[w][j], mi = -im[w][j];
                powers[w][k] = ((zr + mr) * (zr + mr) + (zi + mi) * (zi + mi)) * scale;
                second[w][k] = ((zr - mr) * (zr - mr) + (zi - mi) * (zi - mi)) * scale;
            }
        }
        for (int half = 0; half < 2; ++half) {
            if (half == 0 ? skipFirst : skipSecond) continue;
            const int column = c + half;
            for (int r = 0; r < rows; ++r) {
                const RowBins& b = bins[r];
                if (b.lo > b.hi) continue;
                const std::vector<double>& p = half == 0 ? powers[b.window] : second[b.window];
                double best = 0;
                // The strongest bin, not the sum, so a tone's level does not grow with the number
                // of bins in the row. A NaN loses the comparison and never becomes `best`.
                for (int k = b.lo; k <= b.hi; ++k) best = std::max(best, p[k]);
                // The threshold keeps zero away from the logarithm.
                if (best > 1e-30) grid[std::size_t(r) * columns + column] = float(10.0 * std::log10(best));
            }
        }
    }
    return grid;
}

}  // namespace

std::string noteName(double pitch, bool flats) {
    static constexpr const char* kSharps[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static constexpr const char* kFlats[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    // Far outside MIDI a pitch has no meaningful name; the clamp keeps the conversion defined.
    const double bounded = std::isfinite(pitch) ? std::clamp(pitch, -1e6, 1e6) : 0.0;
    // std::round takes halves away from zero: 60.5 becomes 61.
    const auto n = static_cast<long long>(std::round(bounded));
    // The remainder of a negative number is negative in C++, so 12 is added and reduced again: -1
    // gives 11, a B.
    const long long pc = ((n % 12) + 12) % 12;
    // Division truncates toward zero, so negative pitches are rounded down by hand: for -1, (1 +
    // 11) / 12 = 1 gives octave -2 and the name B-2, just below C-1 at 0.
    const long long octave = (n >= 0 ? n / 12 : -((-n + 11) / 12)) - 1;
    return std::string(flats ? kFlats[pc] : kSharps[pc]) + std::to_string(octave);
}

void drawText(Picture& picture, int x, int y, const std::string& text, std::uint8_t red, std::uint8_t green,
              std::uint8_t blue) {
    const auto& table = glyphs();
    for (std::size_t k = 0; k < text.size(); ++k) {
        char ch = text[k];
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        const auto found = table.find(ch);
        // The position comes from k, so a skipped character still leaves its 8-pixel gap. Text is
        // taken byte by byte: a two-byte UTF-8 letter leaves two gaps.
        if (found == table.end()) continue;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c) {
                if (found->second[std::size_t(r * 3 + c)] != '1') continue;
                const int px = x + 8 * int(k) + 2 * c, py = y + 2 * r;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) setPixel(picture, px + dx, py + dy, red, green, blue);
            }
    }
}

namespace {

// A panel's level grid for the picture's span, columns and rows.
using PanelLevels = std::function<std::vector<float>(int panel, double from, double span, int columns, int rows,
                                                     double pHi, int s)>;

// The picture of `count` panels, the longest `longest` frames.
void drawPicture(const std::string& path, int count, std::size_t longest, const PanelLevels& levelsOf,
                 const std::vector<std::string>& names, const SpectrogramOptions& given,
                 const std::function<void(SpectrogramOptions&)>& settle) {
    // A copy, so that `settle` can change the options without touching the caller's.
    SpectrogramOptions o = given;
    if (count < 1) throw std::runtime_error("Nothing to draw");
    const double duration = double(longest) / 48000.0;
    // Written as a negation so that NaN also reads as 0. A start past the end is pulled back to
    // the end, leaves a span of 0 and fails the check below.
    const double from = !(o.from >= 0) ? 0.0 : std::min(o.from, duration);
    const double to = o.to > from ? std::min(o.to, duration) : duration;
    const double span = to - from;
    if (!(span >= 0.05)) throw std::runtime_error("The time span is shorter than 50 ms");

    const double lo = std::max(o.fmin, 20.0), hi = std::min(o.fmax, 20000.0);
    // The range must exceed a ratio of 1.2, a little over three semitones. The negated test also
    // turns away a NaN limit, which std::max and std::min pass on when it is their first argument.
    if (!(hi > 1.2 * lo)) throw std::runtime_error("--fmax must be above --fmin");
    const double pLo = 12.0 * std::log2(lo / 440.0) + 69.0, pHi = 12.0 * std::log2(hi / 440.0) + 69.0;
    // Past 64 rows a semitone the picture would be over 60,000 rows tall; an explicit value is kept to that.
    const int s = o.rowsPerSemitone >= 1 ? std::min(o.rowsPerSemitone, 64) : (pHi - pLo <= 60 ? 6 : 4);
    // With the default 30 to 16000 Hz the range is 108.7 semitones, so s is 4 and there are 435
    // rows.
    const int rows = int(std::ceil((pHi - pLo) * s));
    // 80 columns a second unless a width is given: 10 s gives 800, while spans under 7.5 s stay at
    // 600 and those over 22.5 s at 1800.
    const int columns =
        o.width >= 1 ? std::clamp(o.width, 100, 4000) : int(std::clamp(std::trunc(80.0 * span), 600.0, 1800.0));

    // All panels are measured before any is drawn, because the colour scale hangs on the loudest
    // cell among them.
    std::vector<std::vector<float>> grids;
    float peak = kSilent;
    for (int p = 0; p < count; ++p) {
        grids.push_back(levelsOf(p, from, span, columns, rows, pHi, s));
        for (float v : grids.back()) peak = std::max(peak, v);
    }

    if (settle) {
        // The grids and the span are already fixed by the given options, so whatever else `settle`
        // changed is put back; bpm and downbeat alone survive.
        settle(o);
        o.from = given.from;
        o.to = given.to;
        o.fmin = given.fmin;
        o.fmax = given.fmax;
        o.width = given.width;
        o.rowsPerSemitone = given.rowsPerSemitone;
        o.dbRange = given.dbRange;
    }

    Picture pic;
    const int P = count;
    // 40 pixels on the left hold the pitch axis and 8 are spare on the right. Each panel has 16
    // pixels of labels above its rows and 6 below, and the last 12 make room for the caption: one
    // panel of 435 rows is 469 tall.
    pic.width = columns + 48;
    pic.height = P * (rows + 22) + 12;
    pic.pixels.assign(std::size_t(pic.width) * std::size_t(pic.height) * 3, 0);
    const double range = o.dbRange;
    for (int p = 0; p < P; ++p) {
        const int top = p * (rows + 22);
        const std::vector<float>& grid = grids[std::size_t(p)];
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const double v = grid[std::size_t(r) * columns + c];
                // 1 at the peak and 0 at `range` dB below it. With a range of 80 and a peak of
                // -10, a cell at -50 gives 0.5, which becomes 2.5 on the scale of stops.
                double u = (range + v - peak) / range;
                // A ratio that is NaN or infinite, as from a zero range, takes the darkest colour;
                // converting it to an integer would be undefined.
                u = (std::isfinite(u) ? std::clamp(u, 0.0, 1.0) : 0.0) * 5.0;
                // The peak itself gives 5.0; held to 4 with f = 1 it reaches the last stop without
                // reading past it.
                const int i = std::min(int(u), 4);
                const double f = u - i;
                std::uint8_t rgb[3];
                for (int ch = 0; ch < 3; ++ch)
                    rgb[ch] = std::uint8_t(int(kStops[i][ch] + (kStops[i + 1][ch] - kStops[i][ch]) * f));
                setPixel(pic, 40 + c, top + 16 + r, rgb[0], rgb[1], rgb[2]);
            }

        for (int k = int(std::ceil(pLo)); k <= int(std::floor(pHi)); ++k) {
            // The row whose pitch range contains k, by the same scale that levels() used for its
            // rows.
            const int y = top + 16 + int((pHi - k) * s);
            if (y < 0 || y >= pic.height) continue;
            const bool isC = ((k % 12) + 12) % 12 == 0;
            // Ticks end against the plot's left edge at 40: eight pixels for a C, three for the
            // other semitones.
            for (int x = isC ? 32 : 37; x <= 39; ++x) setPixel(pic, x, y, 180, 180, 180);
            if (!isC) continue;
            for (int c = 0; c < columns; ++c) tint(pic, 40 + c, y, 0.35, 140, 200, 255);
            drawText(pic, 2, y - 4, noteName(k, false), 230, 230, 230);
        }

        auto line = [&](double t, double weight) {
            // A line at exactly `to` falls one pixel right of the plot, inside the margin. The -1
            // tells the caller to leave out the label.
            const int x = 40 + int((t - from) / span * columns);
            if (x < 0 || x >= pic.width) return -1;
            for (int r = 0; r < rows; ++r) tint(pic, x, top + 16 + r, weight, 255, 255, 255);
            return x;
        };
        if (o.bpm > 0) {
            // A sixteenth of a four-beat bar: at 120 bpm a bar lasts 2 s and a step 0.125 s.
            const double step = 240.0 / o.bpm / 16.0;
            // Sixteenths closer than 5 pixels would blur together, so then just beats and bars are
            // drawn.
            const bool stepLines = step / span * columns >= 5;
            // Steps are counted from the downbeat and are negative before it. Rounding outward may
            // add a step at either end, which the test on t drops.
            const auto first = static_cast<long long>(std::floor((from - o.downbeat) / step));
            const auto last = static_cast<long long>(std::ceil((to - o.downbeat) / step));
            for (long long k = first; k <= last; ++k) {
                const double t = o.downbeat + double(k) * step;
                if (t < from || t > to) continue;
                const bool bar = k % 16 == 0, beat = k % 4 == 0;
                if (!bar && !beat && !stepLines) continue;
                const int x = line(t, bar ? 0.75 : beat ? 0.4 : 0.15);
                // Step 0 is bar 1 and step 16 is bar 2; bars before the downbeat get a line but no
                // number.
                if (bar && k >= 0 && x >= 0) drawText(pic, x + 2, top + 4, std::to_string(k / 16 + 1), 255, 230, 150);
            }
        } else {
            const double interval = span > 40 ? 5.0 : span > 8 ? 1.0 : 0.25;
            // Starts at the first multiple of the interval not before `from`. The intervals 0.25,
            // 1 and 5 are exact in binary, so repeated adding does not drift.
            for (double t = interval * std::ceil(from / interval); t <= to; t += interval) {
                const int x = line(t, 0.3);
                if (x >= 0) drawText(pic, x + 2, top + 4, fixedText(t, interval < 1 ? 2 : 0), 255, 230, 150);
            }
        }
        if (std::size_t(p) < names.size() && !names[std::size_t(p)].empty()) {
            const std::string& name = names[std::size_t(p)];
            // Right-aligned, 8 pixels a byte, inside the plot's top right corner. Drawn after the
            // lines so that they do not tint it.
            drawText(pic, columns + 36 - 8 * int(name.size()), top + 20, name, 255, 255, 255);
        }
    }
    // Shows the limits after clamping, which may differ from the options given.
    const std::string caption = fixedText(from, 2) + "-" + fixedText(to, 2) + " S  " + fixedText(lo, 0) + "-" +
                                fixedText(hi, 0) + " HZ  " + fixedText(range, 0) + " DB" +
                                (o.bpm > 0 ? "  BAR NUMBERS ON TOP" : "  SECONDS ON TOP");
    drawText(pic, 40, P * (rows + 22) - 2, caption, 170, 170, 170);
    writePng(path, pic.width, pic.height, pic.pixels);
}

}  // namespace

void spectrogramImage(const std::string& path, const std::vector<Audio>& panels, const std::vector<std::string>& names,
                      const SpectrogramOptions& options) {
    // The longest panel sets the time axis for all; shorter ones stay silent after their own end.
    std::size_t longest = 0;
    for (const Audio& a : panels) longest = std::max(longest, a.left.size());
    const PanelLevels levelsOf = [&](int p, double from, double span, int columns, int rows, double pHi, int s) {
        const Audio& audio = panels[std::size_t(p)];
        HeldMix mix(audio);
        return levels(mix, static_cast<long long>(audio.left.size()), from, span, columns, rows, pHi, s);
    };
    drawPicture(path, int(panels.size()), longest, levelsOf, names, options, {});
}

void spectrogramImage(const std::string& path, AudioSource& source, std::size_t frames, const std::string& name,
                      const SpectrogramOptions& options, const std::function<void(SpectrogramOptions&)>& settle) {
    const PanelLevels levelsOf = [&](int, double from, double span, int columns, int rows, double pHi, int s) {
        // The source moves forward as it is read, so this can measure a single grid; drawPicture
        // calls it once for each panel, and the count passed below is 1.
        StreamedMix mix(source);
        return levels(mix, static_cast<long long>(frames), from, span, columns, rows, pHi, s);
    };
    drawPicture(path, 1, frames, levelsOf, {name}, options, settle);
}

}  // namespace kelvo::analysis
