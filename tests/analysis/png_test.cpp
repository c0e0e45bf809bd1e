// The PNG writer: byte layout and sizes, zlib decoding back to the pixels, pngcheck, the empty
// image, atomic replacement and the write errors.
#include "analysis/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "test_files.h"

namespace kelvo::analysis {
namespace png_test {

using Bytes = std::vector<std::uint8_t>;

// Reads four bytes with no bounds check, so at + 3 must lie inside b. Widening comes before the
// shift because a promoted byte of 0x80 or more would overflow a signed int at << 24.
std::uint32_t bigEndian(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

Bytes readAll(const std::string& path) {
    // Binary mode keeps the 0x0D 0x0A of the signature intact where text mode translates line
    // ends. A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes pattern(int width, int height) {
    Bytes pixels(static_cast<std::size_t>(width) * height * 3);
    // Neighbouring bytes differ by 7 or 8 modulo 256 (0, 7, 14, 22, ...), so data shifted by one
    // byte does not compare equal.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 3);
    return pixels;
}

struct Decoded {
    std::uint32_t width = 0, height = 0;
    Bytes raw;  // filter byte and pixels per row
};

// Walks the chunks, checks every CRC against zlib's and inflates the IDAT with zlib.
Decoded decode(const Bytes& file) {
    Decoded out;
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    std::size_t at = 8;
    Bytes zlibData;
    std::vector<std::string> types;
    // A chunk is length, type, data and CRC, 12 bytes besides the data, so fewer than 12 remaining
    // bytes cannot start another one.
    while (at + 12 <= file.size()) {
        const std::uint32_t length = bigEndian(file, at);
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        types.push_back(type);
        // The CRC covers the type and the data but not the length field, hence the start at + 4
        // and the extra 4 bytes.
        const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, file.data() + at + 4, length + 4));
        EXPECT_EQ(bigEndian(file, at + 8 + length), crc) << type;
        if (type == "IHDR") {
            out.width = bigEndian(file, at + 8);
            out.height = bigEndian(file, at + 12);
            // The five bytes after the dimensions: 8 bits a channel, colour type 2 (RGB), then
            // compression, filter and interlace methods 0.
            EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 16),
                            file.begin() + static_cast<std::ptrdiff_t>(at + 21)),
                      (Bytes{8, 2, 0, 0, 0}));
        }
        // A second IDAT would overwrite the first instead of joining it; the check of the chunk
        // types below demands exactly one.
        if (type == "IDAT")
            zlibData.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                            file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    // With no rows the spare byte also gives inflate a real output pointer, as zlib rejects a null
    // one.
    out.raw.resize(out.height * (3 * out.width + 1) + 1);  // one spare byte: inflate must stop short of it
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = zlibData.data();
    z.avail_in = static_cast<uInt>(zlibData.size());
    z.next_out = out.raw.data();
    z.avail_out = static_cast<uInt>(out.raw.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);  // also checks the Adler-32
    // Nothing may follow the Adler-32 inside the IDAT.
    EXPECT_EQ(z.avail_in, 0u);
    // Trimming to what inflate produced drops the spare byte and makes raw.size() the true decoded
    // length, which expectRawMatches relies on.
    out.raw.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Each decoded row is a filter byte 0 (bytes stored unchanged) and then 3 * width pixel bytes, so
// row r starts at r * (row + 1). A failed ASSERT leaves only this helper; the calling test goes
// on.
void expectRawMatches(const Decoded& d, const Bytes& pixels) {
    const std::size_t row = 3 * d.width;
    ASSERT_EQ(d.raw.size(), d.height * (row + 1));
    for (std::size_t r = 0; r < d.height; ++r) {
        ASSERT_EQ(d.raw[r * (row + 1)], 0) << "filter byte of row " << r;
        ASSERT_TRUE(std::equal(pixels.begin() + static_cast<std::ptrdiff_t>(r * row),
                               pixels.begin() + static_cast<std::ptrdiff_t>((r + 1) * row),
                               d.raw.begin() + static_cast<std::ptrdiff_t>(r * (row + 1) + 1)))
            << "row " << r;
    }
}

// 72 = 8 signature + 25 IHDR + (12 + 15) IDAT + 12 IEND. The Adler-32 of 0, 10, 20, 30 has the low
// half 1 + 60 = 61 (0x3D) and the high half 1 + 12 + 31 + 61 minus the overlap, 104 (0x68).
TEST(Png, OnePixelIsTheSeventyTwoBytesOfTheLayout) {
    const Bytes file = pngBytes(1, 1, {10, 20, 30});
    ASSERT_EQ(file.size(), 72u);
    EXPECT_EQ(bigEndian(file, 8), 13u);
    EXPECT_EQ(bigEndian(file, 33), 15u);  // L = 2 + 4 + 5 + 4
    // zlib header, one final stored block of 4 bytes, the Adler-32.
    EXPECT_EQ(Bytes(file.begin() + 41, file.begin() + 56),
              (Bytes{0x78, 0x01, 1, 4, 0, 0xFB, 0xFF, 0, 10, 20, 30, 0x00, 0x68, 0x00, 0x3D}));
    EXPECT_EQ(Bytes(file.end() - 12, file.end()), (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
    expectRawMatches(decode(file), {10, 20, 30});
}

TEST(Png, StoredBlocksSplitAt65535Bytes) {
    struct Case {
        int width, height;
        std::size_t raw, blocks;
    };
    // A stored block has a 16-bit length, so it holds at most 65535 bytes. The cases fill one
    // block exactly, pass it by one byte (256 rows of 256), and need a third block.
    for (const Case& c : {Case{1456, 15, 65535, 1}, Case{85, 256, 65536, 2}, Case{300, 200, 180200, 3}}) {
        ASSERT_EQ(static_cast<std::size_t>(c.height) * (3 * c.width + 1), c.raw);
        const Bytes pixels = pattern(c.width, c.height);
        const Bytes file = pngBytes(c.width, c.height, pixels);
        // The zlib header, the filtered rows, 5 header bytes for each stored block and the
        // Adler-32. For 65536 raw bytes that is 2 + 65536 + 10 + 4 = 65552.
        const std::size_t zlibLength = 2 + c.raw + 5 * c.blocks + 4;
        EXPECT_EQ(bigEndian(file, 33), zlibLength) << c.raw;
        EXPECT_EQ(file.size(), 57 + zlibLength) << c.raw;
        const Decoded d = decode(file);
        EXPECT_EQ(d.width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(d.height, static_cast<std::uint32_t>(c.height));
        expectRawMatches(d, pixels);
    }
}

TEST(Png, ReadsOnlyWidthTimesHeightPixels) {
    Bytes pixels = pattern(2, 2);
    const Bytes exact = pngBytes(2, 2, pixels);
    pixels.resize(pixels.size() + 9, 0xEE);
    EXPECT_EQ(pngBytes(2, 2, pixels), exact);
}

TEST(Png, NoRowsStillMakeAValidZlibStream) {
    // A negative height must come out as 0 in the IHDR, not as a huge unsigned number.
    for (int height : {0, -3}) {
        const Bytes file = pngBytes(4, height, {});
        // One empty final stored block: 2 + 5 + 4 bytes of zlib data.
        EXPECT_EQ(bigEndian(file, 33), 11u);
        EXPECT_EQ(file.size(), 68u);
        const Decoded d = decode(file);
        EXPECT_EQ(d.height, 0u);
        EXPECT_TRUE(d.raw.empty());
    }
}

// 3 x 3 pixels need 27 bytes, so 26 is the largest size that must be refused.
TEST(Png, TooFewPixelsAreRefused) { EXPECT_THROW(pngBytes(3, 3, Bytes(26)), std::runtime_error); }

TEST(Png, WrittenFilePassesPngcheck) {
    test::TempDir dir;
    const std::string path = dir.file("picture.png");
    const Bytes pixels = pattern(85, 256);
    writePng(path, 85, 256, pixels);
    expectRawMatches(decode(readAll(path)), pixels);
    // pngcheck is one of the packages scripts/deps installs.
    EXPECT_EQ(test::runProgram({"pngcheck", "-v", path}), 0);
}

TEST(Png, ReplacesAnExistingFileAndLeavesNoTemporary) {
    test::TempDir dir;
    const std::string path = dir.file("picture.png");
    test::writeBytes(path, {'o', 'l', 'd'});
    writePng(path, 1, 1, {1, 2, 3});
    EXPECT_EQ(readAll(path), pngBytes(1, 1, {1, 2, 3}));
    std::size_t entries = 0;
    // Counts what is in the picture's folder: a temporary left by the replacement would be a
    // second entry.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(Png, UnwritablePathIsReported) {
    test::TempDir dir;
    const std::string path = dir.file("missing/picture.png");
    try {
        writePng(path, 1, 1, {1, 2, 3});
        // ADD_FAILURE records the miss when writePng returns normally, which the catch below would
        // not notice.
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + path);
    }
    EXPECT_THROW(writePng("", 1, 1, {1, 2, 3}), std::runtime_error);
}

}  // namespace png_test
}  // namespace kelvo::analysis
