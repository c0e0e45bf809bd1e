/*
 * Draws spectrogram pictures into temporary folders as PNG files and reads them back in three
 * ways: the header for the size, the inflated rows for colours, and the raw bytes for equality.
 * The sound comes either from a buffer held whole or from a source that hands out the same buffer
 * in pieces, and both routes have to give the same file and the same refusals. Note names and the
 * small built-in font are tested directly, without a file.
 */
#include "analysis/spectrogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include <zlib.h>

#include "test_files.h"

namespace kelvo::analysis {
namespace spectrogram_test {

// Halves round away from zero: 59.5 becomes 60 (C4) and -12.5 becomes -13 (B-3), where -12 would
// be C-2. Octaves need a floored division below zero: -1 lies in octave floor(-1 / 12) - 1 = -2,
// while a truncating division would name it B-1.
TEST(NoteName, RoundsAndSpells) {
    struct Case {
        double pitch;
        bool flats;
        const char* name;
    };
    for (const Case c : {Case{60, false, "C4"}, Case{61, true, "Db4"}, Case{61, false, "C#4"}, Case{59.5, false, "C4"},
                         Case{-1, false, "B-2"}, Case{0, false, "C-1"}, Case{-12.5, false, "B-3"},
                         Case{70, true, "Bb4"}, Case{127, false, "G9"}})
        EXPECT_EQ(noteName(c.pitch, c.flats), c.name) << c.pitch;
}

// Both channels get the same samples, and a fraction of a sample at the end is dropped. The
// product with i is taken before the division, so the phase is computed in double throughout.
Audio sine(double hz, double seconds, float amplitude = 0.5f) {
    Audio a;
    const auto n = static_cast<std::size_t>(seconds * kAnalysisRate);
    for (std::size_t i = 0; i < n; ++i)
        a.left.push_back(amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / kAnalysisRate)));
    a.right = a.left;
    return a;
}

struct Png {
    int width = 0, height = 0;
};

// Width and height are big-endian numbers at bytes 16 and 20, after the 8-byte signature and the
// length and type of the first chunk. Bytes 00 00 02 88 give 2 * 256 + 136 = 648. A missing file
// leaves the zeros of the buffer, so the size reads as 0 by 0 and the comparison fails.
Png readHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b(24);
    in.read(reinterpret_cast<char*>(b.data()), 24);
    auto be = [&](int at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; };
    return {be(16), be(20)};
}

// Rows are rounded up: 30..400 Hz spans 44.8 semitones, which at 6 rows each is 269.1, so 270. The
// 22 rows are added once for each panel and the 12 once for the picture, which makes the second
// case 2 * 292 + 12 = 596 high.
TEST(Spectrogram, PictureSizeFollowsRangeSpanAndPanels) {
    test::TempDir dir;
    struct Case {
        double fmin, fmax, seconds;
        int panels;
        int width, height;
    };
    // 30..8000 Hz: 96.7 semitones at 4 rows = 387 rows; 30..400 Hz: under 60, 6 rows each.
    const Case cases[] = {
        {30, 8000, 3, 1, 600 + 48, 387 + 22 + 12},
        {30, 400, 3, 2, 600 + 48, 2 * (270 + 22) + 12},
        {30, 8000, 30, 1, 1800 + 48, 387 + 22 + 12},
    };
    for (const Case& c : cases) {
        SpectrogramOptions o;
        o.fmin = c.fmin;
        o.fmax = c.fmax;
        const std::vector<Audio> panels(std::size_t(c.panels), sine(220, c.seconds));
        const std::string path = dir.file("s.png");
        spectrogramImage(path, panels, {"REF", "RENDER"}, o);
        const Png png = readHeader(path);
        EXPECT_EQ(png.width, c.width) << c.fmax << " " << c.seconds;
        EXPECT_EQ(png.height, c.height) << c.fmax << " " << c.seconds;
        // This needs pngcheck on PATH. When it cannot be run the result is not 0, so the test
        // fails instead of passing unchecked.
        EXPECT_EQ(test::runProgram({"pngcheck", "-q", path}), 0);
    }
}

TEST(Spectrogram, Refusals) {
    test::TempDir dir;
    const std::string path = dir.file("s.png");
    // Turns the outcome into text, so a call that is not refused shows up as "written" in the
    // failed comparison. Exceptions of other types go through to the test.
    auto message = [&](const std::vector<Audio>& panels, SpectrogramOptions o) {
        try {
            spectrogramImage(path, panels, {}, o);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("written");
    };
    SpectrogramOptions o;
    EXPECT_EQ(message({}, o), "Nothing to draw");
    SpectrogramOptions late;
    // Starting at 5 s in a sound of 1 s leaves no span to draw, which gets the same refusal as a
    // span that is merely short.
    late.from = 5;
    EXPECT_EQ(message({sine(220, 1)}, late), "The time span is shorter than 50 ms");
    SpectrogramOptions narrow;
    // 36 Hz is above 30 Hz, yet the range is refused: 12 * log2(36 / 30) is just 3.2 semitones.
    narrow.fmin = 30;
    narrow.fmax = 36;
    EXPECT_EQ(message({sine(220, 1)}, narrow), "--fmax must be above --fmin");
    // The refused calls shared one path, so a single look at the end shows that none of them left
    // a file behind.
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST(Spectrogram, FontDrawsCapitalsAndSkipsOutside) {
    // Three bytes a pixel, row after row, starting black so that a lit pixel must come from the
    // text.
    Picture p{20, 12, std::vector<std::uint8_t>(20 * 12 * 3, 0)};
    drawText(p, 0, 0, "a?", 255, 0, 0);  // "A" then nothing
    // Looks at the red byte alone, which is enough because the text is drawn in pure red on black.
    auto lit = [&](int x, int y) { return p.pixels[(std::size_t(y) * 20 + std::size_t(x)) * 3] == 255; };
    // "A" is 010 / 101 / 111 / 101 / 101 at twice the size.
    EXPECT_FALSE(lit(0, 0));
    EXPECT_TRUE(lit(2, 0));
    EXPECT_TRUE(lit(3, 1));
    EXPECT_TRUE(lit(0, 2));
    EXPECT_FALSE(lit(2, 2));
    EXPECT_TRUE(lit(2, 4));
    int count = 0;
    // The "A" is three cells wide at twice the size, so it ends at x = 5. Scanning from x = 8
    // covers the place of the "?", which has no glyph and must leave nothing.
    for (int y = 0; y < 12; ++y)
        for (int x = 8; x < 20; ++x) count += lit(x, y);
    EXPECT_EQ(count, 0);
    // At twice the size this glyph would reach x = 21 and y = 17 in a picture that ends at 19 and
    // 11. The pixels outside have to be skipped, or the writes would wrap into other rows or leave
    // the buffer.
    drawText(p, 16, 8, "8", 0, 255, 0);  // cut at the right and bottom edges
    SUCCEED();
}

// The picture's pixels, read back through zlib.
Picture readPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto be = [&](std::size_t at) { return std::uint32_t(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]); };
    Picture p{int(be(16)), int(be(20)), {}};
    std::vector<unsigned char> z;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence the step
    // of 12 + length. The image data may be split over several IDAT chunks that form one zlib
    // stream, so they are joined before inflating.
    for (std::size_t at = 8; at + 8 <= b.size();) {
        const std::uint32_t length = be(at);
        if (std::string(b.begin() + std::ptrdiff_t(at + 4), b.begin() + std::ptrdiff_t(at + 8)) == "IDAT")
            z.insert(z.end(), b.begin() + std::ptrdiff_t(at + 8), b.begin() + std::ptrdiff_t(at + 8 + length));
        at += 12 + length;
    }
    // Every row is stored with one filter byte in front of its pixels, so a picture 148 wide takes
    // 445 bytes a row. A stream that inflates to more than this makes uncompress fail.
    std::vector<unsigned char> raw(std::size_t(p.height) * (std::size_t(p.width) * 3 + 1));
    uLongf size = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &size, z.data(), z.size()), Z_OK);
    for (int y = 0; y < p.height; ++y) {
        // Steps over the filter byte and takes the rest as plain colours, which holds only for
        // rows stored without a filter.
        const auto row = raw.begin() + std::ptrdiff_t(std::size_t(y) * (std::size_t(p.width) * 3 + 1) + 1);
        p.pixels.insert(p.pixels.end(), row, row + p.width * 3);
    }
    return p;
}

TEST(Spectrogram, LouderPanelIsBrighterOnTheSharedScale) {
    test::TempDir dir;
    SpectrogramOptions o;
    o.fmin = 100;
    o.fmax = 1000;
    o.width = 100;
    // One row a semitone in place of the 4 or 6 used by default keeps the row arithmetic below
    // simple.
    o.rowsPerSemitone = 1;
    const std::string path = dir.file("s.png");
    spectrogramImage(path, {sine(440, 1, 0.5f), sine(440, 1, 0.05f)}, {}, o);
    const Picture p = readPicture(path);
    // 100..1000 Hz is 39.9 semitones: 40 rows a panel. A4 lies 14.2 semitones below the top: row 13.
    // Column 70 stands for 0.305 s, away from the 0.25 s time lines.
    const int rows = 40, column = 40 + 30;
    auto brightness = [&](int y) {
        // y counts from the top of the whole picture. The plot of the first panel begins at 16,
        // and that of the second lies rows + 22 = 62 lower.
        const std::uint8_t* px = &p.pixels[(std::size_t(y) * std::size_t(p.width) + column) * 3];
        return px[0] + px[1] + px[2];
    };
    int row = 10;
    for (int r = 10; r < 18; ++r)
        if (brightness(16 + r) > brightness(16 + row)) row = r;
    EXPECT_NEAR(row, 13, 1);
    // The row found in the loud panel is used for the quiet one too, since both hold the same
    // tone, the second at a tenth of the amplitude.
    const int loud = brightness(16 + row), quiet = brightness(rows + 22 + 16 + row);
    EXPECT_EQ(loud, 252 + 255 + 164);  // the loudest cell takes the last colour
    EXPECT_LT(quiet, loud);
    EXPECT_GT(quiet, brightness(rows + 22 + 16 + 30));  // still above the empty rows of its panel
}

// Hands out a buffer in pieces of an odd size, as a file source would, whatever is asked.
class PiecewiseSource final : public AudioSource {
public:
    // The audio is kept by reference, so it must outlive the source. Both channels need the same
    // length, as the end is judged by the left one.
    PiecewiseSource(const Audio& audio, std::size_t piece) : audio_(audio), piece_(piece) {}
    std::size_t read(float* left, float* right, std::size_t most) override {
        // The last piece may be shorter, and after it the count is 0, which tells the reader that
        // the sound has ended.
        const std::size_t count = std::min({most, piece_, audio_.left.size() - at_});
        std::copy_n(audio_.left.begin() + std::ptrdiff_t(at_), count, left);
        std::copy_n(audio_.right.begin() + std::ptrdiff_t(at_), count, right);
        at_ += count;
        return count;
    }

private:
    const Audio& audio_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

// A missing file gives an empty string, so callers must rule that out before they take two equal
// results as proof.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Spectrogram, ASourceReadInBlocksDrawsThePictureOfTheBufferHeldWhole) {
    test::TempDir dir;
    // Eight seconds of unlike channels: a rising tone on the left, clicks and a low tone on the
    // right, so the mono mix of both is what each column reads.
    const std::size_t n = 8 * 48000;
    Audio audio;
    audio.left.resize(n);
    audio.right.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / 48000;
        // The phase 200t + 150t² has the slope 200 + 300t, so the tone climbs from 200 Hz to 2600
        // Hz over the eight seconds.
        audio.left[i] = float(0.4 * std::sin(2 * std::numbers::pi * (200 * t + 150 * t * t)));
        // A click lasts 60 samples, or 1.25 ms, and returns every 0.25 s.
        audio.right[i] = float(0.3 * std::sin(2 * std::numbers::pi * 55 * t) + (i % 12000 < 60 ? 0.8 : 0.0));
    }
    struct Case {
        const char* what;
        double from, to, fmin, fmax, bpm, downbeat;
        int width;
        std::size_t piece;
    };
    // An end of 0 means the end of the sound, so from 7 to 0 is the last second. A width of 0
    // leaves the choice to the drawing code.
    const Case cases[] = {
        {"the whole file", 0, 0, 30, 8000, 0, 0, 0, 8192},
        {"a span inside, bar lines, odd pieces", 2.3, 6.1, 30, 8000, 120, 0.25, 0, 777},
        {"the bass only, wide", 0, 0, 30, 400, 0, 0, 1500, 100000},
        {"the top only, the last second", 7, 0, 2000, 16000, 0, 0, 0, 4096},
    };
    for (const Case& c : cases) {
        SpectrogramOptions o;
        o.from = c.from;
        o.to = c.to;
        o.fmin = c.fmin;
        o.fmax = c.fmax;
        o.bpm = c.bpm;
        o.downbeat = c.downbeat;
        o.width = c.width;
        const std::string held = dir.file("held.png"), streamed = dir.file("streamed.png");
        spectrogramImage(held, {audio}, {"MIX.WAV"}, o);
        // A fresh source for each case, because reading moves its position forward and nothing
        // rewinds it.
        PiecewiseSource source(audio, c.piece);
        spectrogramImage(streamed, source, n, "MIX.WAV", o);
        const std::string a = fileBytes(held), b = fileBytes(streamed);
        ASSERT_FALSE(a.empty()) << c.what;
        // Comparing to a bool keeps a failure from printing both files in full.
        EXPECT_EQ(a == b, true) << c.what << ": the pictures differ";
    }
}

TEST(Spectrogram, ASourceIsRefusedLikeABuffer) {
    test::TempDir dir;
    const Audio audio = sine(220, 0.04);
    PiecewiseSource source(audio, 512);
    EXPECT_THROW(
        {
            try {
                // The source cannot tell its length, so the sample count is passed beside it. 40
                // ms is below the limit of 50 ms.
                spectrogramImage(dir.file("s.png"), source, audio.left.size(), "", SpectrogramOptions{});
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "The time span is shorter than 50 ms");
                // Thrown again so that EXPECT_THROW still sees the exception after its text was
                // checked.
                throw;
            }
        },
        std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.png")));
}

}  // namespace spectrogram_test
}  // namespace kelvo::analysis
