// The PNG writer: signature, IHDR, one IDAT of stored deflate blocks, IEND.
#include "analysis/png.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "files/crc32.h"
#include "platform/atomic_file.h"

namespace kelvo::analysis {
namespace {

// Builds a PNG wholly in memory, then puts it on disk in one step. pngBytes puts a filter byte
// before each pixel row, wraps the rows in a zlib stream of uncompressed blocks and frames that
// stream as chunks. The helpers supply big-endian numbers, the checksum that closes the zlib
// stream and the chunk framing. writePng calls pngBytes before it opens anything, so an image that
// cannot be made throws without touching the file.
constexpr std::size_t kStoredBlockMax = 65535;
// Chunk lengths are limited to 2^31 - 1; this leaves room for the zlib framing of the raw data.
constexpr std::size_t kRawMax = 0x7F000000;

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Reducing after every byte keeps both sums below 65521, so each fits its 16-bit half of the
// result. A single zero byte leaves a at 1 and makes b 1, giving 0x00010001; empty data gives 1.
std::uint32_t adler32(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Appends length, type, data and the CRC over type and data.
void appendChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    appendBigEndian(out, static_cast<std::uint32_t>(size));
    // Kept as an index, not a pointer, because the inserts below may move the buffer. The CRC
    // starts here and so leaves out the length field.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    appendBigEndian(out, crc32(out.data() + typeAt, out.size() - typeAt));
}

}  // namespace

std::vector<std::uint8_t> pngBytes(int width, int height, const std::vector<std::uint8_t>& pixels) {
    const auto columns = static_cast<std::size_t>(std::max(width, 0));
    const auto rows = static_cast<std::size_t>(std::max(height, 0));
    const std::size_t rowBytes = 3 * columns;
    // Dividing the limit avoids overflow in the product, and the test on rows keeps the division
    // from dividing by zero.
    if (rows != 0 && rowBytes + 1 > kRawMax / rows) throw std::runtime_error("Image is too large");
    // A longer buffer is accepted and its surplus ignored.
    if (pixels.size() < rowBytes * rows) throw std::runtime_error("Image pixels are missing");

    std::vector<std::uint8_t> raw;
    raw.reserve(rows * (rowBytes + 1));
    for (std::size_t r = 0; r < rows; ++r) {
        // Filter type 0: the row's bytes follow unchanged. A 2 x 2 image thus takes 2 * (1 + 6) =
        // 14 raw bytes.
        raw.push_back(0);
        const auto from = pixels.begin() + static_cast<std::ptrdiff_t>(r * rowBytes);
        raw.insert(raw.end(), from, from + static_cast<std::ptrdiff_t>(rowBytes));
    }

    // An image with no rows still gets one empty final stored block: zlib streams need a last block.
    const std::size_t blocks = std::max<std::size_t>((raw.size() + kStoredBlockMax - 1) / kStoredBlockMax, 1);
    std::vector<std::uint8_t> zlib;
    zlib.reserve(2 + raw.size() + 5 * blocks + 4);
    zlib.push_back(0x78);
    zlib.push_back(0x01);
    for (std::size_t k = 0; k < blocks; ++k) {
        const std::size_t at = k * kStoredBlockMax;
        // 70000 raw bytes make two blocks, of 65535 and 4465 bytes; empty data makes one of length
        // 0.
        const std::size_t length = std::min(kStoredBlockMax, raw.size() - at);
        const auto len = static_cast<std::uint16_t>(length);
        // The complement is computed as an int, so the cast drops its upper bits.
        const auto nlen = static_cast<std::uint16_t>(~len);
        zlib.push_back(k + 1 == blocks ? 1 : 0);
        zlib.push_back(static_cast<std::uint8_t>(len));
        zlib.push_back(static_cast<std::uint8_t>(len >> 8));
        zlib.push_back(static_cast<std::uint8_t>(nlen));
        zlib.push_back(static_cast<std::uint8_t>(nlen >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    // The checksum covers the raw rows, not the block headers added around them.
    appendBigEndian(zlib, adler32(raw));

    static constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> file(kSignature, kSignature + 8);
    // 57 is 8 signature bytes, 13 header bytes and 12 bytes of framing for each of three chunks.
    file.reserve(57 + zlib.size());
    std::vector<std::uint8_t> header;
    appendBigEndian(header, static_cast<std::uint32_t>(columns));
    appendBigEndian(header, static_cast<std::uint32_t>(rows));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter, no interlace
    appendChunk(file, "IHDR", header.data(), header.size());
    appendChunk(file, "IDAT", zlib.data(), zlib.size());
    appendChunk(file, "IEND", nullptr, 0);
    return file;
}

void writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels) {
    const std::vector<std::uint8_t> bytes = pngBytes(width, height, pixels);
    std::unique_ptr<AtomicFile> file;
    try {
        file = std::make_unique<AtomicFile>(path);
    } catch (const std::exception&) {
        throw WriteFailure("Cannot write " + path);
    }
    // A short write or a failing flush must not leave a cut picture under the name.
    try {
        // Thrown inside the try so that a short write and a failing commit leave by the same
        // handler, as WriteFailure.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file->file()) != bytes.size())
            throw std::runtime_error("Output write failed");
        file->commit();
    } catch (const std::exception& e) {
        throw WriteFailure("Cannot write " + path + ": " + e.what());
    }
}

}  // namespace kelvo::analysis
