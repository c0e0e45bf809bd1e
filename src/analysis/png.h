// The PNG writer: 8-bit RGB, one IDAT of stored (uncompressed) zlib blocks.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvo::analysis {

// The file could not be created, written or put in place (a full disk, say), as opposed to an
// image that cannot be made.
struct WriteFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Rows top to bottom, three bytes (red, green, blue) per pixel; reads width x height x 3 bytes
// of `pixels`. A negative size counts as 0. Replaces the file atomically; throws a runtime error
// (WriteFailure "Cannot write " + path [+ ": " + the reason]; "Image pixels are missing" when `pixels` is too short; "Image is too
// large" beyond 2 GB of image data).
void writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels);

// The whole file as bytes, as writePng writes it.
std::vector<std::uint8_t> pngBytes(int width, int height, const std::vector<std::uint8_t>& pixels);

}  // namespace kelvo::analysis
